// A feed's network as a data set: its stations, its routes with the
// stations of their most frequent stop pattern, one link per station a
// route serves, nodes along the routes costing the scheduled minutes, and
// transfers at and between stations (docs/import.md).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dataset/flat.h"
#include "kest/import_gtfs_feed.h"

namespace kest::gtfs {

struct MapOptions {
    int transfer_minutes = 3;  // where transfers.txt gives no time
    bool company = true;       // the agency's name as the route names' company prefix
    bool lenient = false;      // a character without a CP932 form becomes 〓, with a warning
};

struct Imported {
    dataset::FlatSet set;
    std::vector<Problem> warnings;
    // Of the feed, for the summary.
    size_t trips = 0, stop_times = 0;
    size_t stops_without_trips = 0;      // stations and stops that no kept trip serves
    size_t transfers_left_out = 0;       // rows at a station without kept trips, or of type 3
};

// The data set of the feed; no value, and *problem set, when a kept trip
// cannot be timed or a name cannot be written.
std::optional<Imported> MapFeed(const Feed& feed, const MapOptions& options, Problem* problem);

// The name pieces in the file's encoding: the UTF-8 text as CP932. A
// character that CP932 lacks (or a byte that is no UTF-8) is a problem at
// `where`, or with lenient 〓 and a warning; a text longer than the viewer
// shows is a warning.
std::optional<std::string> EncodeName(std::string_view utf8, Where where, const char* what, bool lenient,
                                      std::vector<Problem>* warnings, Problem* problem);

}  // namespace kest::gtfs
