// From the feed's trips to the network: each kept trip as the stations it
// calls at with whole-minute times, each route's most frequent pattern of
// stations, and the minutes between stations that follow one another.
#include "kest/import_gtfs_map.h"

#include <algorithm>
#include <unordered_map>

#include "kest/import_gtfs_network.h"

namespace kest::gtfs {
namespace {

// The station a stop belongs to (the index of the station's own stop), or
// -1 for entrances and nodes, which no trip calls at.
bool StationsOfStops(const Feed& feed, std::vector<int32_t>* station_of, Problem* p) {
    const auto& stops = feed.stops;
    station_of->assign(stops.size(), -1);
    const auto platform_station = [&](size_t i) -> int32_t {
        const int32_t parent = stops[i].parent;
        if (parent < 0) return static_cast<int32_t>(i);
        if (stops[static_cast<size_t>(parent)].type != 1) return -2;
        return parent;
    };
    for (size_t i = 0; i < stops.size(); ++i) {
        const Feed::Stop& s = stops[i];
        int32_t st = -1;
        if (s.type == 1) {
            st = static_cast<int32_t>(i);
        } else if (s.type == 0) {
            st = platform_station(i);
        } else if (s.type == 4 && s.parent >= 0 && stops[static_cast<size_t>(s.parent)].type == 0) {
            st = platform_station(static_cast<size_t>(s.parent));
        }
        if (st == -2) {
            *p = {{"stops.txt", s.line},
                  "the parent_station of stop \"" + s.id + "\" is no station (location_type 1)"};
            return false;
        }
        (*station_of)[i] = st;
    }
    return true;
}

// The rows of each kept trip, in stop_sequence order: trip t's are
// order[first[t]] to order[first[t + 1] - 1].
bool RowsByTrip(const Feed& feed, std::vector<uint32_t>* first, std::vector<uint32_t>* order, Problem* p) {
    const auto& rows = feed.stop_times;
    first->assign(feed.trips.size() + 1, 0);
    for (const auto& r : rows) ++(*first)[static_cast<size_t>(r.trip) + 1];
    for (size_t t = 0; t < feed.trips.size(); ++t) (*first)[t + 1] += (*first)[t];
    order->resize(rows.size());
    std::vector<uint32_t> next(first->begin(), first->end() - 1);
    for (uint32_t i = 0; i < rows.size(); ++i) (*order)[next[static_cast<size_t>(rows[i].trip)]++] = i;
    for (size_t t = 0; t < feed.trips.size(); ++t) {
        const auto b = order->begin() + (*first)[t], e = order->begin() + (*first)[t + 1];
        const auto by_sequence = [&](uint32_t x, uint32_t y) { return rows[x].sequence < rows[y].sequence; };
        if (!std::is_sorted(b, e, by_sequence)) std::stable_sort(b, e, by_sequence);
        for (auto it = b; e - it > 1; ++it)  // a trip without rows has no pair
            if (rows[*it].sequence == rows[*(it + 1)].sequence) {
                *p = {{"stop_times.txt", rows[*(it + 1)].line},
                      "trip \"" + feed.trips[t].id + "\" has stop_sequence " + std::to_string(rows[*it].sequence) +
                          " twice"};
                return false;
            }
    }
    return true;
}

// Whole minutes of a time in seconds, half a minute rounded up.
int32_t Minutes(int32_t seconds) { return (seconds + 30) / 60; }

}  // namespace

// The calls of one trip at stations, with its stops without times placed
// evenly between the timed ones around them; a station called at twice in
// a row is one call, from the first arrival to the last departure.
bool TripCalls(const Feed& feed, const std::vector<int32_t>& station_of, const uint32_t* rows, size_t n,
               std::vector<Call>* calls, Problem* p) {
    calls->clear();
    const auto& st = feed.stop_times;
    const auto at = [&](size_t k) -> const Feed::StopTime& { return st[rows[k]]; };
    if (n == 0) return true;
    for (size_t k : {size_t{0}, n - 1})
        if (at(k).arrival < 0) {
            *p = {{"stop_times.txt", at(k).line},
                  "the " + std::string(k == 0 ? "first" : "last") + " stop of trip \"" +
                      feed.trips[static_cast<size_t>(at(0).trip)].id + "\" has no time"};
            return false;
        }
    size_t prev = 0;  // the last timed row
    for (size_t k = 0; k < n; ++k) {
        const Feed::StopTime& r = at(k);
        int32_t arrival = r.arrival, departure = r.departure;
        if (arrival < 0) {
            size_t next = k + 1;
            while (at(next).arrival < 0) ++next;
            const int64_t from = at(prev).departure, span = at(next).arrival - from;
            arrival = departure = static_cast<int32_t>(from + span * static_cast<int64_t>(k - prev) /
                                                                  static_cast<int64_t>(next - prev));
        } else {
            if (k > 0 && arrival < at(prev).departure) {
                *p = {{"stop_times.txt", r.line},
                      "trip \"" + feed.trips[static_cast<size_t>(r.trip)].id +
                          "\" arrives here before it leaves its stop before"};
                return false;
            }
            prev = k;
        }
        const int32_t station = station_of[static_cast<size_t>(r.stop)];
        if (station < 0) {
            *p = {{"stop_times.txt", r.line},
                  "stop \"" + feed.stops[static_cast<size_t>(r.stop)].id + "\" is an entrance or a node, where no trip calls"};
            return false;
        }
        if (!calls->empty() && calls->back().station == station) {
            calls->back().departure = Minutes(departure);
        } else {
            calls->push_back({station, Minutes(arrival), Minutes(departure)});
        }
    }
    return true;
}

std::optional<Imported> MapFeed(const Feed& feed, const MapOptions& options, Problem* problem) {
    std::vector<int32_t> station_of;
    std::vector<uint32_t> first, order;
    if (!StationsOfStops(feed, &station_of, problem) || !RowsByTrip(feed, &first, &order, problem))
        return std::nullopt;

    Network net(feed.routes.size());
    std::vector<Call> calls;
    for (size_t t = 0; t < feed.trips.size(); ++t) {
        if (!TripCalls(feed, station_of, order.data() + first[t], first[t + 1] - first[t], &calls, problem))
            return std::nullopt;
        net.AddTrip(feed.trips[t], static_cast<int32_t>(t), calls);
    }
    std::optional<Imported> out = BuildSet(feed, station_of, net, options, problem);
    if (!out) return std::nullopt;
    out->trips = feed.trips.size();
    out->stop_times = feed.stop_times.size();
    return out;
}

}  // namespace kest::gtfs
