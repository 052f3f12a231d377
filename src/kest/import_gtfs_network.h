// What the importer gathers from the kept trips, route by route, before it
// writes the data set: the stop patterns with how often they run, the
// minutes of every pair of stations that follow one another, and the
// stations served.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "kest/import_gtfs_map.h"

namespace kest::gtfs {

// A trip's call at a station (the index of the station's own stop), with
// its times in whole minutes.
struct Call {
    int32_t station = 0;
    int32_t arrival = 0, departure = 0;
};

bool TripCalls(const Feed& feed, const std::vector<int32_t>& station_of, const uint32_t* rows, size_t n,
               std::vector<Call>* calls, Problem* p);

struct PatternHash {
    size_t operator()(const std::vector<int32_t>& v) const {
        uint64_t h = 1469598103934665603ull;
        for (int32_t x : v) h = (h ^ static_cast<uint32_t>(x)) * 1099511628211ull;
        return static_cast<size_t>(h);
    }
};

struct RouteTrips {
    struct Pattern {
        uint32_t count = 0, count_direction0 = 0;
        int32_t first_trip = 0, first_trip_direction0 = -1;  // -1: no trip of direction 0
    };
    size_t trips = 0;
    bool direction0 = false;  // some trip gives direction_id 0
    std::unordered_map<std::vector<int32_t>, Pattern, PatternHash> patterns;
    // Minutes between two stations, per trip that runs from the one to the
    // other; keyed by (from << 32) | to.
    std::unordered_map<uint64_t, std::vector<int32_t>> segments;
    std::vector<int32_t> stations;  // served, in the order first seen, each once
    std::unordered_map<int32_t, bool> served;

    static uint64_t Key(int32_t from, int32_t to) {
        return (static_cast<uint64_t>(static_cast<uint32_t>(from)) << 32) | static_cast<uint32_t>(to);
    }
};

class Network {
  public:
    explicit Network(size_t routes) : routes_(routes) {}
    void AddTrip(const Feed::Trip& trip, int32_t index, const std::vector<Call>& calls);
    const std::vector<RouteTrips>& routes() const { return routes_; }

  private:
    std::vector<RouteTrips> routes_;
    std::vector<int32_t> pattern_;
};

// The median of the minutes, half a minute rounded up, at least 1.
int32_t MedianMinutes(std::vector<int32_t> minutes);

// The data set of what the network gathered; station_of gives each stop's
// station (-1 for none).
std::optional<Imported> BuildSet(const Feed& feed, const std::vector<int32_t>& station_of, const Network& net,
                                 const MapOptions& options, Problem* problem);

// The nodes of every link of out->set: along the routes of the kept route
// trips (one per route of the set, in its order), and the transfers.
// link_of finds a link by Key(route, station) of the set; links_at holds
// each station's links in link order.
bool AddEntries(const Feed& feed, const std::vector<int32_t>& station_of, const std::vector<int32_t>& station_index,
                const std::vector<const RouteTrips*>& routes, const std::unordered_map<uint64_t, int32_t>& link_of,
                const std::vector<std::vector<int32_t>>& links_at, const MapOptions& options, Imported* out);

}  // namespace kest::gtfs
