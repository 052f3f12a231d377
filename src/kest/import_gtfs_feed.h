// A transit feed as the importer uses it: its tables read and their
// references resolved to indexes, with only the trips that the options keep
// (and their stop times) held in memory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "kest/import_gtfs_files.h"

namespace kest::gtfs {

// What is kept of the feed.
struct Selection {
    std::optional<int32_t> date;       // YYYYMMDD: the trips that run that day
    std::vector<std::string> routes;   // route_id; empty: every route
    std::vector<std::string> agencies;  // agency_id; empty: every agency
};

// A place in the feed: the file and the line, from 1 (0: the whole file).
struct Where {
    const char* file = "";
    uint32_t line = 0;
};

// What went wrong, where.
struct Problem {
    Where where;
    std::string message;
};

struct Feed {
    struct Agency {
        std::string id, name;
        uint32_t line = 0;
    };
    struct Stop {
        std::string id, name;
        int type = 0;        // location_type
        int32_t parent = -1;  // stop index of parent_station
        uint32_t line = 0;
    };
    struct Route {
        std::string id, short_name, long_name;
        int32_t agency = -1;  // agency index; -1: the feed names none
        int type = 0;
        uint32_t line = 0;
        bool kept = true;  // named by --route and --agency (or no such option given)
    };
    struct Trip {
        std::string id;
        int32_t route = 0;
        int direction = -1;  // direction_id, -1 where not given
        uint32_t line = 0;
    };
    // Times in seconds after midnight of the service day; -1: none given.
    struct StopTime {
        int32_t trip = 0;  // index of kept trips
        int32_t sequence = 0;
        int32_t arrival = -1, departure = -1;
        int32_t stop = 0;
        uint32_t line = 0;
    };
    struct Transfer {
        int32_t from = 0, to = 0;  // stop indexes
        int type = 0;
        int32_t seconds = -1;  // min_transfer_time, -1 where not given
        uint32_t line = 0;
    };

    std::vector<Agency> agencies;
    std::vector<Stop> stops;
    std::vector<Route> routes;
    std::vector<Trip> trips;  // the kept trips only, in the order of trips.txt
    std::vector<StopTime> stop_times;  // of kept trips, in file order
    std::vector<Transfer> transfers;
    // Readings (ja-Hrkt translations of stop_name), by stop_id and by the
    // name they translate, with their line of translations.txt.
    struct Reading {
        std::string text;
        uint32_t line = 0;
    };
    std::unordered_map<std::string, Reading> reading_by_stop, reading_by_name;

    // What was left out, for the summary.
    size_t trips_in_feed = 0;
    size_t trips_not_running = 0;  // on --date
    size_t trips_of_routes_left_out = 0;
    size_t stop_times_in_feed = 0;
    size_t transfers_of_trips = 0;  // rows about routes or trips, not stations
};

// Reads the feed's tables. No value, and *problem set, when a file is
// missing or malformed or a reference is unknown.
std::optional<Feed> ReadFeed(const FeedFiles& files, const Selection& selection, Problem* problem);

}  // namespace kest::gtfs
