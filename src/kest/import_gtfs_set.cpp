// The data set of the network: stations in the order of stops.txt, routes
// in the order of routes.txt, a link per station a route serves, and the
// members of each route from its chosen pattern.
#include <algorithm>
#include <unordered_map>

#include "kest/import_gtfs_network.h"

namespace kest::gtfs {

// Sums up the trips of each route and builds the flat data set from the sums. AddTrip counts, per
// route, its trips, the stations they call at, the running times between neighbouring calls and
// how often each sequence of stations occurs. BuildSet reads those sums through net.routes(), so
// the trips must have been added before it runs. It fixes the station numbers first, since the
// members and links of the routes are written in them, and leaves the entries to AddEntries at the
// end. A problem ends the build with no value, while warnings travel with the result.
void Network::AddTrip(const Feed::Trip& trip, int32_t index, const std::vector<Call>& calls) {
    if (calls.empty()) return;
    RouteTrips& r = routes_[static_cast<size_t>(trip.route)];
    ++r.trips;
    r.direction0 |= trip.direction == 0;
    pattern_.clear();
    for (size_t i = 0; i < calls.size(); ++i) {
        pattern_.push_back(calls[i].station);
        if (r.served.emplace(calls[i].station, true).second) r.stations.push_back(calls[i].station);
        if (i > 0)
            r.segments[RouteTrips::Key(calls[i - 1].station, calls[i].station)].push_back(calls[i].arrival -
                                                                                          calls[i - 1].departure);
    }
    auto [it, added] = r.patterns.try_emplace(pattern_);
    RouteTrips::Pattern& p = it->second;
    if (added) p.first_trip = index;
    ++p.count;
    if (trip.direction == 0) {
        if (p.count_direction0++ == 0) p.first_trip_direction0 = index;
    }
}

// The median of the running times, a half rounded up and the result held to 1 to 65535: 3 and 4
// give twice = 7 and so 4, and a lone 0 gives 1. The list must not be empty. It is taken by value
// because the selection reorders it.
int32_t MedianMinutes(std::vector<int32_t> minutes) {
    const size_t mid = minutes.size() / 2;
    std::nth_element(minutes.begin(), minutes.begin() + static_cast<std::ptrdiff_t>(mid), minutes.end());
    int64_t twice = 2 * static_cast<int64_t>(minutes[mid]);
    if (minutes.size() % 2 == 0) {
        // After nth_element nothing before mid is greater than minutes[mid], so the largest of
        // that part is the lower of the two middle values.
        twice = minutes[mid] + static_cast<int64_t>(*std::max_element(minutes.begin(), minutes.begin() + static_cast<std::ptrdiff_t>(mid)));
    }
    const int64_t m = (twice + 1) / 2;
    return static_cast<int32_t>(std::clamp<int64_t>(m, 1, 65535));
}

namespace {

// The pattern a route's members are: the most frequent (of direction 0
// where the feed gives directions), then the longer, then the one whose
// first trip comes first.
const std::vector<int32_t>& ChosenPattern(const RouteTrips& r) {
    const std::vector<int32_t>* best = nullptr;
    uint32_t best_count = 0;
    int32_t best_first = 0;
    for (const auto& [pattern, p] : r.patterns) {
        const uint32_t count = r.direction0 ? p.count_direction0 : p.count;
        const int32_t first = r.direction0 ? p.first_trip_direction0 : p.first_trip;
        // Where the route has trips of direction 0, a pattern run only in the other direction has
        // no count here and cannot be chosen.
        if (count == 0) continue;
        // The first trip settles what count and length leave equal, so the choice does not hang on
        // the order in which the patterns are walked. With 5 trips each, a pattern of 10 stations
        // beats one of 8.
        const bool better = best == nullptr || count > best_count ||
                            (count == best_count && (pattern.size() > best->size() ||
                                                     (pattern.size() == best->size() && first < best_first)));
        if (better) {
            best = &pattern;
            best_count = count;
            best_first = first;
        }
    }
    // Not null for a route with at least one trip: direction0 is set only by a trip that also
    // raises count_direction0 of its pattern. BuildSet skips routes without trips before it calls
    // this.
    return *best;
}

// Longer names the viewer's name buffer cuts (its 100 bytes hold 99 and the end).
constexpr size_t kViewerNameBytes = 99;

void WarnIfLong(const std::string& sjis, std::string_view utf8, Where where, const char* what,
                std::vector<Problem>* warnings) {
    // 99 bytes pass and 100 warn; the name is stored whole either way.
    if (sjis.size() <= kViewerNameBytes) return;
    warnings->push_back({where, std::string("the ") + what + " \"" + std::string(utf8) + "\" is " +
                                    std::to_string(sjis.size()) + " bytes in Shift_JIS, more than the " +
                                    std::to_string(kViewerNameBytes) + " that the viewer shows"});
}

// Encodes the names of stations and routes and adds them to the set. A false return means that the
// build has to stop.
struct Names {
    const Feed& feed;
    const MapOptions& options;
    Imported* out;
    Problem* problem;

    bool Station(const Feed::Stop& stop) {
        std::vector<Problem>* w = &out->warnings;
        const Where at{"stops.txt", stop.line};
        std::optional<std::string> name = EncodeName(stop.name, at, "stop_name", options.lenient, w, problem);
        if (!name) return false;
        WarnIfLong(*name, stop.name, at, "stop_name", w);
        dataset::FlatSet::Station st;
        st.name = out->set.Add(*name);
        const Feed::Reading* reading = nullptr;
        // A reading given for the stop's id goes before one given for its name.
        if (auto it = feed.reading_by_stop.find(stop.id); it != feed.reading_by_stop.end())
            reading = &it->second;
        else if (auto it2 = feed.reading_by_name.find(stop.name); it2 != feed.reading_by_name.end())
            reading = &it2->second;
        if (reading != nullptr) {
            const Where rat{"translations.txt", reading->line};
            std::optional<std::string> y = EncodeName(reading->text, rat, "reading", options.lenient, w, problem);
            if (!y) return false;
            WarnIfLong(*y, reading->text, rat, "reading", w);
            st.yomi = out->set.Add(*y);
            st.has_yomi = true;
        }
        // Stations are appended in the order of the calls, which has to be that of station_index,
        // as members and links refer to them by that number.
        out->set.stations.push_back(st);
        return true;
    }

    // The route's name and the length of its company prefix.
    bool Route(const Feed::Route& r, dataset::FlatSet::Route* fr) {
        std::vector<Problem>* w = &out->warnings;
        std::string name;
        std::string utf8;
        if (options.company && r.agency >= 0) {
            const Feed::Agency& a = feed.agencies[static_cast<size_t>(r.agency)];
            std::optional<std::string> prefix =
                EncodeName(a.name, {"agency.txt", a.line}, "agency_name", options.lenient, w, problem);
            if (!prefix) return false;
            if (prefix->size() > 255) {
                *problem = {{"agency.txt", a.line}, "the agency_name \"" + a.name + "\" is " +
                                                         std::to_string(prefix->size()) +
                                                         " bytes in Shift_JIS, more than a company prefix holds (255)"};
                return false;
            }
            name = *prefix;
            utf8 = a.name;
        }
        // The length is taken before the route's own name is appended, and is 0 without a company.
        // The check above keeps it within the 255 that the cast can hold. A prefix of 10 bytes and
        // a name of 8 give 18 bytes with kaisya_len 10.
        fr->kaisya_len = static_cast<uint8_t>(name.size());
        const bool short_name = !r.short_name.empty();
        const std::string& own = short_name ? r.short_name : r.long_name;
        const char* what = short_name ? "route_short_name" : "route_long_name";
        std::optional<std::string> rest = EncodeName(own, {"routes.txt", r.line}, what, options.lenient, w, problem);
        if (!rest) return false;
        name += *rest;
        utf8 += own;
        // The joined name is measured, so a long prefix can cause the warning by itself.
        WarnIfLong(name, utf8, {"routes.txt", r.line}, "route name", w);
        fr->name = out->set.Add(name);
        return true;
    }
};

}  // namespace

std::optional<Imported> BuildSet(const Feed& feed, const std::vector<int32_t>& station_of, const Network& net,
                                 const MapOptions& options, Problem* problem) {
    Imported out;
    dataset::FlatSet& fs = out.set;
    const std::vector<RouteTrips>& routes = net.routes();

    // Stations: those some kept trip calls at, in the order of stops.txt.
    std::vector<int32_t> station_index(feed.stops.size(), -1);
    // The 0 is only a mark for a served stop; the next loop replaces it with the final number. Of
    // four stops with the second and fourth served, station_index ends as -1, 0, -1, 1.
    for (const RouteTrips& r : routes)
        for (int32_t s : r.stations) station_index[static_cast<size_t>(s)] = 0;
    std::vector<int32_t> stations;
    for (size_t i = 0; i < feed.stops.size(); ++i) {
        if (station_index[i] < 0) {
            // Only a stop that stands for itself in station_of counts here, not one that is
            // represented by another.
            out.stops_without_trips += station_of[i] == static_cast<int32_t>(i);
            continue;
        }
        station_index[i] = static_cast<int32_t>(stations.size());
        stations.push_back(static_cast<int32_t>(i));
    }
    Names names{feed, options, &out, problem};
    for (int32_t s : stations)
        if (!names.Station(feed.stops[static_cast<size_t>(s)])) return std::nullopt;

    // Routes, their members and their links.
    std::unordered_map<uint64_t, int32_t> link_of;  // Key(route, station) of the data set
    std::vector<std::vector<int32_t>> links_at(stations.size());
    std::vector<const RouteTrips*> kept;
    // Links a route and a station once; a repeated pair changes nothing. The value in link_of is
    // the position of the link in fs.links, so it is taken before the push.
    const auto add_link = [&](int32_t route, int32_t station) {
        const auto [it, added] = link_of.try_emplace(RouteTrips::Key(route, station), static_cast<int32_t>(fs.links.size()));
        if (!added) return;
        dataset::FlatSet::Link l;
        l.s_id = static_cast<int16_t>(station);
        l.r_id = static_cast<int16_t>(route);
        fs.links.push_back(l);
        links_at[static_cast<size_t>(station)].push_back(it->second);
    };
    for (size_t g = 0; g < feed.routes.size(); ++g) {
        const RouteTrips& rt = routes[g];
        if (rt.trips == 0) continue;
        // Routes without trips are left out, so ri can be smaller than g. Links use ri, while the
        // feed and the sums use g.
        const int32_t ri = static_cast<int32_t>(fs.routes.size());
        const Feed::Route& gr = feed.routes[g];
        dataset::FlatSet::Route fr;
        if (!names.Route(gr, &fr)) return std::nullopt;
        fr.xfer_cost = static_cast<int16_t>(options.transfer_minutes);
        fr.flags = static_cast<uint16_t>(gr.type);
        std::vector<int32_t> pattern = ChosenPattern(rt);
        const bool loop = pattern.size() >= 3 && pattern.front() == pattern.back();
        // at() finds every pair, because AddTrip recorded a time for each neighbouring pair of
        // each pattern. The median covers all trips of the route that run this pair, not just
        // those of the chosen pattern.
        const auto cost = [&](int32_t a, int32_t b) { return MedianMinutes(rt.segments.at(RouteTrips::Key(a, b))); };
        int64_t pos = 0;
        fr.first_member = static_cast<uint32_t>(fs.members.size());
        for (size_t i = 0; i < pattern.size(); ++i) {
            if (i > 0) pos += cost(pattern[i - 1], pattern[i]);
            // Checked before the cast to int16_t below, and also for the closing leg of a loop,
            // which adds no member.
            if (pos > 32767) {
                *problem = {{"routes.txt", gr.line}, "route \"" + gr.id + "\" runs " + std::to_string(pos) +
                                                         " minutes along its stations, more than a position holds (32767)"};
                return std::nullopt;
            }
            // The last call of a loop is its first station again, so it is not written as a
            // member, but pos already includes the way back. A, B, C, A with 3, 4 and 5 minutes
            // gives members at 0, 3 and 7 and a ring of 12.
            if (loop && i + 1 == pattern.size()) break;
            fs.members.push_back({static_cast<int16_t>(station_index[static_cast<size_t>(pattern[i])]),
                                  static_cast<int16_t>(pos)});
        }
        fr.members = static_cast<uint32_t>(fs.members.size()) - fr.first_member;
        if (loop) {
            if (pos > 255) {
                out.warnings.push_back({{"routes.txt", gr.line}, "route \"" + gr.id + "\" is a loop of " +
                                                                     std::to_string(pos) +
                                                                     " minutes, longer than a loop line's closing position holds (255); written as a line"});
            } else {
                fr.ring = static_cast<uint8_t>(pos);
            }
        }
        fs.routes.push_back(fr);
        // Runs parallel to fs.routes: kept[ri] holds the sums of route ri. The pointers lead into
        // net, which owns them.
        kept.push_back(&rt);
        // The members are linked first, in the order of the pattern. The other stations that the
        // route's trips call at follow by station number, and add_link passes over those already
        // linked.
        for (uint32_t m = fr.first_member; m < fs.members.size(); ++m) add_link(ri, fs.members[m].station);
        std::vector<int32_t> rest;
        for (int32_t s : rt.stations) rest.push_back(station_index[static_cast<size_t>(s)]);
        std::sort(rest.begin(), rest.end());
        for (int32_t s : rest) add_link(ri, s);
    }
    // Comes last because it takes the links of all the routes, complete only after the loop.
    if (!AddEntries(feed, station_of, station_index, kept, link_of, links_at, options, &out)) return std::nullopt;
    return out;
}

}  // namespace kest::gtfs
