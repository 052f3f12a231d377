// Route finding over the transfer graph as the viewer builds it: the links
// are the vertices, and each node of a link's chain is a directed edge from
// that link to its target, costing the node's value.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/reader.h"

namespace dataset {

// The edges that a route may follow, per link in chain order: nodes whose
// cancel bit is set are left out, and so are nodes whose target is not a
// link of the file (which only a file with errors has).
struct TransferGraph {
    struct Edge {
        uint16_t target = 0;
        uint16_t cost = 0;
    };
    std::vector<uint32_t> first;  // per link, its first edge; one more entry ends the last link's
    std::vector<Edge> edges;      // a link's target and cost side by side: the search reads both

    size_t links() const { return first.empty() ? 0 : first.size() - 1; }
};
TransferGraph BuildTransferGraph(const Data& d);

struct PathStep {
    uint16_t link = 0;
    uint32_t cost = 0;  // from the start of the path up to this link
};

struct Path {
    uint32_t cost = 0;
    std::vector<PathStep> steps;  // the first at cost 0, the last at `cost`
};

// The cheapest path that starts at any of the links `from` at cost 0 and ends
// at a link for which is_target holds (one flag per link); no value when none
// is reachable. Costs add up in 32 bits, which no path can overflow: it has
// fewer than 32768 edges of at most 65535 each.
//
// Ties are broken by link index, so the answer is the same on every run:
// links are settled in increasing order of (cost so far, link index), the
// order of the search's heap; a link's predecessor is the first settled link
// that reaches it at its final cost (a later one at the same cost does not
// replace it); and the path ends at the first target link settled. With
// several links of the start station, the path thus begins at the lowest one
// that leads to the answer.
std::optional<Path> CheapestPath(const TransferGraph& g, std::span<const uint16_t> from,
                                 const std::vector<bool>& is_target);

// The cheapest path from a link of station `from` to a link of station `to`.
// Equal stations give the path of the station's lowest link alone, at cost 0.
std::optional<Path> FindRoute(const Data& d, const TransferGraph& g, int32_t from, int32_t to);

// A station as a user names it: "#INDEX", or a text matched exactly against
// the names in UTF-8 and, when no name matches, against the readings.
struct StationMatch {
    enum class Kind {
        kFound,      // station
        kNone,       // no station bears the text, or #INDEX is outside the table
        kAmbiguous,  // candidates: every station that bears it, in index order
    };
    Kind kind = Kind::kNone;
    int32_t station = -1;
    bool by_index = false;    // the text was #INDEX
    bool by_reading = false;  // matched the reading (no name matched)
    std::vector<int32_t> candidates;
};
StationMatch FindStation(const Data& d, std::string_view text);

}  // namespace dataset
