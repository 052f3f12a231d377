// The service days, the trips and their stop times: what runs, and when.
#include <string_view>

#include "kest/import_gtfs_table.h"

namespace kest::gtfs {
namespace {

// calendar.txt: the weekdays of each service between its two dates.
bool ReadCalendar(const FeedFiles& files, const Selection& sel, Services* services, Problem* p) {
    auto t = Load(files, "calendar.txt", false, p);
    if (!t) return p->message.empty();
    // Set as soon as the file is there, even if it has no rows: from then on ReadTrips demands
    // that every trip's service_id be listed.
    services->given = true;
    // The position in this list is the index into day and on, so Weekday has to count from Monday
    // as 0.
    static const char* const kDays[] = {"monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday"};
    int id, start, end, day[7];
    if (!t->Require("service_id", &id, p) || !t->Require("start_date", &start, p) ||
        !t->Require("end_date", &end, p))
        return false;
    for (int d = 0; d < 7; ++d)
        if (!t->Require(kDays[d], &day[d], p)) return false;
    // The 0 without a date is never used, because the test of runs below stops at !sel.date.
    const int weekday = sel.date ? Weekday(*sel.date) : 0;
    while (t->Next(p)) {
        int32_t from = 0, to = 0;
        if (!ParseDate((*t)[start], &from)) return t->Fail(p, "start_date " + Quoted((*t)[start]) + " is no date YYYYMMDD");
        if (!ParseDate((*t)[end], &to)) return t->Fail(p, "end_date " + Quoted((*t)[end]) + " is no date YYYYMMDD");
        // All seven flags are parsed even when no date is selected, so a malformed one is always
        // reported.
        int on[7];
        for (int d = 0; d < 7; ++d)
            if (!ParseSmall((*t)[day[d]], 0, 1, &on[d]))
                return t->Fail(p, std::string(kDays[d]) + " " + Quoted((*t)[day[d]]) + " is neither 0 nor 1");
        // Without a date every service counts as running. With one, both end dates are included: a
        // service that starts and ends on the selected day runs if that weekday's flag is 1.
        const bool runs = !sel.date || (from <= *sel.date && *sel.date <= to && on[weekday] == 1);
        if (!services->runs.emplace(std::string((*t)[id]), runs).second)
            return t->Fail(p, "service_id " + Quoted((*t)[id]) + " is given twice");
    }
    return p->message.empty();
}

// calendar_dates.txt: services added (1) or removed (2) on single days.
bool ReadCalendarDates(const FeedFiles& files, const Selection& sel, Services* services, Problem* p) {
    // Builds on the entries that ReadCalendar left in services->runs, and overrides them for the
    // selected date only.
    auto t = Load(files, "calendar_dates.txt", false, p);
    if (!t) return p->message.empty();
    services->given = true;
    int id, date, type;
    if (!t->Require("service_id", &id, p) || !t->Require("date", &date, p) ||
        !t->Require("exception_type", &type, p))
        return false;
    while (t->Next(p)) {
        int32_t day = 0;
        int exception = 0;
        if (!ParseDate((*t)[date], &day)) return t->Fail(p, "date " + Quoted((*t)[date]) + " is no date YYYYMMDD");
        if (!ParseSmall((*t)[type], 1, 2, &exception))
            return t->Fail(p, "exception_type " + Quoted((*t)[type]) + " is neither 1 nor 2");
        // An entry from calendar.txt stays untouched by emplace. A service known only from this
        // table starts as running when no date is selected, and otherwise as not running until a
        // row for that date adds it.
        auto [it, added] = services->runs.emplace(std::string((*t)[id]), !sel.date);
        (void)added;
        // If calendar.txt has a service off on the selected day, a row of type 1 for that day
        // turns it on; rows for other days change nothing. Without a date, removals have no
        // effect.
        if (sel.date && day == *sel.date) it->second = exception == 1;
    }
    return p->message.empty();
}

}  // namespace

// The order of the two calls matters: with the exceptions read first, their service_ids would
// already be in the map, and ReadCalendar would report them as given twice.
bool ReadServices(const FeedFiles& files, const Selection& sel, Services* services, Problem* p) {
    if (!ReadCalendar(files, sel, services, p) || !ReadCalendarDates(files, sel, services, p)) return false;
    // Without either table ReadTrips keeps trips regardless of service, so a selected date would
    // be ignored if this did not fail.
    if (sel.date && !services->given) {
        *p = {{"calendar.txt", 0}, "--date needs calendar.txt or calendar_dates.txt, and the feed has neither"};
        return false;
    }
    return true;
}

// Stores only the trips that run on a kept route, but enters every trip_id in trips, with -1 for
// those left out.
bool ReadTrips(const FeedFiles& files, const Services& services, const Index& routes, Feed* feed, Index* trips,
               Problem* p) {
    auto t = Load(files, "trips.txt", true, p);
    if (!t) return false;
    int route, service, id;
    if (!t->Require("route_id", &route, p) || !t->Require("service_id", &service, p) ||
        !t->Require("trip_id", &id, p))
        return false;
    const int direction = t->Optional("direction_id");
    while (t->Next(p)) {
        ++feed->trips_in_feed;
        const auto r = routes.find(std::string((*t)[route]));
        if (r == routes.end()) return t->Fail(p, "route_id " + Quoted((*t)[route]) + " is no route of routes.txt");
        bool runs = true;
        if (services.given) {
            const auto s = services.runs.find(std::string((*t)[service]));
            // Checked for trips on left-out routes too, so the selection does not hide an unknown
            // service.
            if (s == services.runs.end())
                return t->Fail(p, "service_id " + Quoted((*t)[service]) +
                                      " is in neither calendar.txt nor calendar_dates.txt");
            runs = s->second;
        }
        // Direction -1 means none given, which must stay distinct from a given direction 0.
        int dir = -1;
        if (!(*t)[direction].empty() && !ParseSmall((*t)[direction], 0, 1, &dir))
            return t->Fail(p, "direction_id " + Quoted((*t)[direction]) + " is neither 0 nor 1");
        const bool kept = runs && feed->routes[static_cast<size_t>(r->second)].kept;
        // Each trip left out is counted once, the route going before the service. Of 10 trips, 3
        // on left-out routes and 2 others not running leave 5 kept.
        if (!feed->routes[static_cast<size_t>(r->second)].kept)
            ++feed->trips_of_routes_left_out;
        else if (!runs)
            ++feed->trips_not_running;
        // A trip left out is still known, so that its stop times are no unknown references.
        const int32_t index = kept ? static_cast<int32_t>(feed->trips.size()) : -1;
        if (!trips->emplace(std::string((*t)[id]), index).second)
            return t->Fail(p, "trip_id " + Quoted((*t)[id]) + " is given twice");
        // The index entered above is the size before this push, so it matches the trip's position.
        // RouteTrips and stop times rely on such positions.
        if (kept) feed->trips.push_back({std::string((*t)[id]), r->second, dir, t->Here().line});
    }
    return p->message.empty();
}

// Rows of left-out trips go through the same checks as the others and are dropped only at the end.
bool ReadStopTimes(const FeedFiles& files, const Index& stops, const Index& trips, Feed* feed, Problem* p) {
    auto t = Load(files, "stop_times.txt", true, p);
    if (!t) return false;
    int trip, arrival, departure, stop, sequence;
    if (!t->Require("trip_id", &trip, p) || !t->Require("arrival_time", &arrival, p) ||
        !t->Require("departure_time", &departure, p) || !t->Require("stop_id", &stop, p) ||
        !t->Require("stop_sequence", &sequence, p))
        return false;
    // The rows of one trip come one after another in every feed seen: the
    // last trip's id is looked up once for all of them.
    std::string last_trip;
    int32_t last_index = -1;
    // Needed because last_trip starts empty: a first row with an empty trip_id would otherwise
    // match it and skip the lookup.
    bool have_last = false;
    // One buffer reused for every lookup, which spares building a new string for each row of what
    // is often the largest table.
    std::string key;
    while (t->Next(p)) {
        ++feed->stop_times_in_feed;
        const std::string_view trip_id = (*t)[trip];
        // Rows of different trips may still be interleaved; that costs more lookups but gives the
        // same result.
        if (!have_last || trip_id != last_trip) {
            const auto it = trips.find(key.assign(trip_id));
            if (it == trips.end()) return t->Fail(p, "trip_id " + Quoted(trip_id) + " is no trip of trips.txt");
            last_trip.assign(trip_id);
            last_index = it->second;
            have_last = true;
        }
        const auto s = stops.find(key.assign((*t)[stop]));
        if (s == stops.end()) return t->Fail(p, "stop_id " + Quoted((*t)[stop]) + " is no stop of stops.txt");
        Feed::StopTime st{last_index, 0, -1, -1, s->second, t->Here().line};
        int seq = 0;
        // An empty value is refused outright, so it cannot pass as sequence 0.
        if ((*t)[sequence].empty() || !ParseSmall((*t)[sequence], 0, 999999999, &seq))
            return t->Fail(p, "stop_sequence " + Quoted((*t)[sequence]) + " is not a whole number");
        st.sequence = seq;
        if (!ParseTime((*t)[arrival], &st.arrival))
            return t->Fail(p, "arrival_time " + Quoted((*t)[arrival]) + " is no time HH:MM:SS");
        if (!ParseTime((*t)[departure], &st.departure))
            return t->Fail(p, "departure_time " + Quoted((*t)[departure]) + " is no time HH:MM:SS");
        // One given time serves for both: with no arrival and a departure of 28800 seconds, both
        // become 28800. Afterwards either both are set or both are -1, and TripCalls, which tests
        // only the arrival, relies on that.
        if (st.arrival < 0) st.arrival = st.departure;
        if (st.departure < 0) st.departure = st.arrival;
        // A row without times compares -1 with -1 and passes; TripCalls later places it between
        // its timed neighbours.
        if (st.departure < st.arrival) return t->Fail(p, "departure_time is before arrival_time");
        // RowsByTrip uses the trip index as an array position, so no row with -1 may be stored.
        // The rows keep the file's order here and are sorted by stop_sequence there.
        if (last_index >= 0) feed->stop_times.push_back(st);
    }
    return p->message.empty();
}

}  // namespace kest::gtfs
