#include "route_search.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <queue>

#include "labels.h"

namespace dataset {

TransferGraph BuildTransferGraph(const Data& d) {
    TransferGraph g;
    const size_t n = std::min(d.links.size(), d.node_head.size());
    g.first.reserve(n + 1);
    g.target.reserve(d.nodes.size());
    g.cost.reserve(d.nodes.size());
    for (size_t l = 0; l < n; ++l) {
        g.first.push_back(static_cast<uint32_t>(g.target.size()));
        // A well-formed chain visits each node once; the bound keeps a
        // damaged one from looping.
        size_t steps = 0;
        for (uint16_t i = d.node_head[l]; i != 0xFFFF && i < d.nodes.size() && steps < d.nodes.size();
             i = d.nodes[i].next, ++steps) {
            const GraphNode& node = d.nodes[i];
            if (node.cancelled || node.target >= n) continue;
            g.target.push_back(node.target);
            g.cost.push_back(node.value);
        }
    }
    g.first.push_back(static_cast<uint32_t>(g.target.size()));
    return g;
}

std::optional<Path> CheapestPath(const TransferGraph& g, std::span<const uint16_t> from,
                                 const std::vector<bool>& is_target) {
    const size_t n = g.links();
    constexpr uint32_t kUnreached = std::numeric_limits<uint32_t>::max();
    constexpr uint32_t kNoLink = std::numeric_limits<uint32_t>::max();
    std::vector<uint32_t> dist(n, kUnreached);
    std::vector<uint32_t> pred(n, kNoLink);
    // Heap keys: the cost in the high half, the link in the low half, so that
    // the smallest key is the cheapest link and, among equals, the lowest.
    std::priority_queue<uint64_t, std::vector<uint64_t>, std::greater<>> heap;
    for (uint16_t l : from) {
        if (l >= n || dist[l] == 0) continue;
        dist[l] = 0;
        heap.push(l);
    }
    while (!heap.empty()) {
        const uint64_t key = heap.top();
        heap.pop();
        const auto u = static_cast<uint32_t>(key & 0xFFFFFFFFu);
        const auto c = static_cast<uint32_t>(key >> 32);
        if (c != dist[u]) continue;  // superseded by a cheaper entry
        if (u < is_target.size() && is_target[u]) {
            Path p;
            p.cost = c;
            for (uint32_t l = u; l != kNoLink; l = pred[l])
                p.steps.push_back({static_cast<uint16_t>(l), dist[l]});
            std::reverse(p.steps.begin(), p.steps.end());
            return p;
        }
        for (uint32_t e = g.first[u]; e < g.first[u + 1]; ++e) {
            const uint16_t v = g.target[e];
            const uint32_t nd = c + g.cost[e];
            if (nd < dist[v]) {
                dist[v] = nd;
                pred[v] = u;
                heap.push(static_cast<uint64_t>(nd) << 32 | v);
            }
        }
    }
    return std::nullopt;
}

std::vector<uint16_t> LinksOfStation(const Data& d, int32_t s) {
    std::vector<uint16_t> out;
    for (size_t l = 0; l < d.links.size(); ++l)
        if (d.links[l].s_id == s) out.push_back(static_cast<uint16_t>(l));
    return out;
}

std::optional<Path> FindRoute(const Data& d, const TransferGraph& g, int32_t from, int32_t to) {
    const std::vector<uint16_t> sources = LinksOfStation(d, from);
    std::vector<bool> is_target(g.links(), false);
    bool any = false;
    for (size_t l = 0; l < g.links(); ++l)
        if (d.links[l].s_id == to) is_target[l] = any = true;
    if (sources.empty() || !any) return std::nullopt;
    return CheapestPath(g, sources, is_target);
}

StationMatch FindStation(const Data& d, std::string_view text) {
    StationMatch m;
    const auto count = static_cast<int32_t>(d.stations.size());
    if (text.size() > 1 && text[0] == '#' &&
        text.find_first_not_of("0123456789", 1) == std::string_view::npos) {
        // Leading zeros and overlong numbers are read as numbers too.
        m.by_index = true;
        int64_t k = 0;
        for (char c : text.substr(1)) k = std::min<int64_t>(k * 10 + (c - '0'), INT32_MAX);
        if (k < count) {
            m.kind = StationMatch::Kind::kFound;
            m.station = static_cast<int32_t>(k);
        }
        return m;
    }
    Labels labels(d);
    for (int pass = 0; pass < 2 && m.candidates.empty(); ++pass) {
        for (int32_t s = 0; s < count; ++s) {
            const std::optional<std::string>& t =
                pass == 0 ? labels.StationName(s) : labels.StationReading(s);
            if (t && *t == text) m.candidates.push_back(s);
        }
        m.by_reading = pass == 1;
    }
    if (m.candidates.size() == 1) {
        m.kind = StationMatch::Kind::kFound;
        m.station = m.candidates[0];
        m.candidates.clear();
    } else if (m.candidates.size() > 1) {
        m.kind = StationMatch::Kind::kAmbiguous;
    } else {
        m.by_reading = false;
    }
    return m;
}

}  // namespace dataset
