// Reading a feed's tables into a Feed, file by file in the order in which
// their references run (agencies, stops and routes before the trips that
// name them, trips before their stop times), so that every reference is
// resolved, or found unknown, on the line that makes it.
#include <algorithm>
#include <memory>
#include <string_view>

#include "kest/import_gtfs_table.h"

namespace kest::gtfs {
namespace {

// An absent file and a failure both end in an empty Load, and only a message in p tells them
// apart, so a feed without agency.txt passes with no agencies. ids receives each agency_id with
// its position in feed->agencies, which ReadRoutes uses to resolve references.
bool ReadAgencies(const FeedFiles& files, Feed* feed, Index* ids, Problem* p) {
    auto t = Load(files, "agency.txt", false, p);
    if (!t) return p->message.empty();
    int id = t->Optional("agency_id"), name;
    if (!t->Require("agency_name", &name, p)) return false;
    while (t->Next(p)) {
        Feed::Agency a{std::string((*t)[id]), std::string((*t)[name]), t->Here().line};
        // The size is taken before the push below, so it is the position this agency is about to
        // get. Two rows with an empty agency_id collide here as well.
        if (!ids->emplace(a.id, static_cast<int32_t>(feed->agencies.size())).second)
            return t->Fail(p, "agency_id " + Quoted(a.id) + " is given twice");
        feed->agencies.push_back(std::move(a));
    }
    // The loop ends both after the last row and on a row that cannot be read; the message tells
    // which.
    return p->message.empty();
}

// Works in two passes: the first stores the stops and sets aside their parent_station texts, the
// second turns those texts into positions in feed->stops.
bool ReadStops(const FeedFiles& files, Feed* feed, Index* ids, Problem* p) {
    auto t = Load(files, "stops.txt", true, p);
    if (!t) return false;
    int id, name;
    if (!t->Require("stop_id", &id, p) || !t->Require("stop_name", &name, p)) return false;
    const int type = t->Optional("location_type"), parent = t->Optional("parent_station");
    std::vector<std::string> parents;
    while (t->Next(p)) {
        // Parent -1 stands for no parent; StationsOfStops then takes a stop of type 0 as its own
        // station.
        Feed::Stop s{std::string((*t)[id]), std::string((*t)[name]), 0, -1, t->Here().line};
        if (s.id.empty()) return t->Fail(p, "a stop without a stop_id");
        if (!ParseSmall((*t)[type], 0, 4, &s.type))
            return t->Fail(p, "location_type " + Quoted((*t)[type]) + " is not 0 to 4");
        if (!ids->emplace(s.id, static_cast<int32_t>(feed->stops.size())).second)
            return t->Fail(p, "stop_id " + Quoted(s.id) + " is given twice");
        feed->stops.push_back(std::move(s));
        // Added for every stop, even when empty, so that parents[i] belongs to feed->stops[i] in
        // the second pass.
        parents.emplace_back((*t)[parent]);
    }
    if (!p->message.empty()) return false;
    // Parents may come after their children: resolved once all are read.
    for (size_t i = 0; i < parents.size(); ++i) {
        if (parents[i].empty()) continue;
        const auto it = ids->find(parents[i]);
        if (it == ids->end()) {
            *p = {{"stops.txt", feed->stops[i].line}, "parent_station " + Quoted(parents[i]) + " is no stop_id of stops.txt"};
            return false;
        }
        // Only the existence of the parent is settled here. Whether a platform's parent has
        // location_type 1 is checked later by StationsOfStops.
        feed->stops[i].parent = it->second;
    }
    return true;
}

// Routes outside the selection are stored too, with kept false, so that ReadTrips can still
// resolve their trips and count them as left out.
bool ReadRoutes(const FeedFiles& files, const Selection& sel, const Index& agencies, Feed* feed, Index* ids,
                Problem* p) {
    auto t = Load(files, "routes.txt", true, p);
    if (!t) return false;
    int id, type;
    if (!t->Require("route_id", &id, p) || !t->Require("route_type", &type, p)) return false;
    const int agency = t->Optional("agency_id"), short_name = t->Optional("route_short_name"),
              long_name = t->Optional("route_long_name");
    while (t->Next(p)) {
        Feed::Route r{std::string((*t)[id]), std::string((*t)[short_name]), std::string((*t)[long_name]), -1, 0,
                      t->Here().line};
        if (!ParseSmall((*t)[type], 0, 65535, &r.type))
            return t->Fail(p, "route_type " + Quoted((*t)[type]) + " is not a number from 0 to 65535");
        if (r.short_name.empty() && r.long_name.empty())
            return t->Fail(p, "route " + Quoted(r.id) + " has neither a route_short_name nor a route_long_name");
        const std::string_view a = (*t)[agency];
        // An agency_id that is given must be known. Without one, a single agency is the obvious
        // owner, several are ambiguous and fail, and none leaves r.agency at -1.
        if (!a.empty()) {
            const auto it = agencies.find(std::string(a));
            if (it == agencies.end()) return t->Fail(p, "agency_id " + Quoted(a) + " is no agency of agency.txt");
            r.agency = it->second;
        } else if (feed->agencies.size() == 1) {
            r.agency = 0;
        } else if (feed->agencies.size() > 1) {
            return t->Fail(p, "route " + Quoted(r.id) + " names no agency_id, and agency.txt has " +
                                  std::to_string(feed->agencies.size()) + " agencies");
        }
        // An empty list selects everything, so a feed read without a selection keeps all its
        // routes.
        const auto named = [](const std::vector<std::string>& list, const std::string& v) {
            return list.empty() || std::find(list.begin(), list.end(), v) != list.end();
        };
        // Both lists must agree: with route R1 and agency A selected, an R1 that belongs to agency
        // B is left out. A route without an agency is compared as the empty id.
        r.kept = named(sel.routes, r.id) &&
                 named(sel.agencies, r.agency >= 0 ? feed->agencies[static_cast<size_t>(r.agency)].id : "");
        if (!ids->emplace(r.id, static_cast<int32_t>(feed->routes.size())).second)
            return t->Fail(p, "route_id " + Quoted(r.id) + " is given twice");
        feed->routes.push_back(std::move(r));
    }
    if (!p->message.empty()) return false;
    // Checked once all ids are known, so that a mistyped selection is reported instead of quietly
    // leaving nothing. The comma expression fills *p first and then returns false.
    for (const std::string& r : sel.routes)
        if (!ids->count(r)) return *p = {{"routes.txt", 0}, "--route names " + Quoted(r) + ", which is no route_id of it"}, false;
    for (const std::string& a : sel.agencies)
        if (!agencies.count(a))
            return *p = {{"agency.txt", 0}, "--agency names " + Quoted(a) + ", which is no agency_id of it"}, false;
    return true;
}

}  // namespace

// The problem is cleared first because the readers judge success by an empty message; text left
// from an earlier call would make them report failure.
std::optional<Feed> ReadFeed(const FeedFiles& files, const Selection& selection, Problem* problem) {
    *problem = {};
    Feed feed;
    // These lookups last only for the read. The Feed itself refers to agencies, stops, routes and
    // trips by their positions, so its vectors must not be reordered afterwards.
    Index agencies, stops, routes, trips;
    Services services;
    // The chain stops at the first failure, so *problem keeps the message of the table that caused
    // it.
    if (!ReadAgencies(files, &feed, &agencies, problem) || !ReadStops(files, &feed, &stops, problem) ||
        !ReadRoutes(files, selection, agencies, &feed, &routes, problem) ||
        !ReadServices(files, selection, &services, problem) ||
        !ReadTrips(files, services, routes, &feed, &trips, problem) ||
        !ReadStopTimes(files, stops, trips, &feed, problem) || !ReadTransfers(files, stops, &feed, problem) ||
        !ReadTranslations(files, &feed, problem))
        return std::nullopt;
    return feed;
}

}  // namespace kest::gtfs
