// Which part of the network a graph draws: the routes named, the stations
// near one, or everything.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dataset/labels.h"
#include "kest/graph_dot.h"

namespace kest::graph {

struct Selection {
    // Nothing left out: every station, route, link and node, also those that
    // refer to records that do not exist (a file with errors).
    bool whole = true;
    std::vector<uint8_t> station;  // by station index: drawn
    std::vector<uint8_t> route;    // by route index: drawn
    std::string error;             // not empty: a name that matches nothing

    bool Station(int32_t s) const { return s >= 0 && static_cast<size_t>(s) < station.size() && station[static_cast<size_t>(s)]; }
    bool Route(int32_t r) const { return r >= 0 && static_cast<size_t>(r) < route.size() && route[static_cast<size_t>(r)]; }
};

Selection Select(const dataset::Data& d, dataset::Labels& labels, const DotOptions& o);

}  // namespace kest::graph
