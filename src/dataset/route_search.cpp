#include "dataset/route_search.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "dataset/labels.h"

namespace dataset {

TransferGraph BuildTransferGraph(const Data& d) {
    TransferGraph g;
    const size_t n = std::min(d.links.size(), d.node_head.size());
    const size_t nodes = d.nodes.size();
    const GraphNode* node = d.nodes.data();
    // Every node is an edge at most: the tables are cut to size at the end.
    g.first.resize(n + 1);
    g.edges.resize(nodes);
    uint32_t* first = g.first.data();
    TransferGraph::Edge* edge = g.edges.data();
    uint32_t e = 0;
    for (size_t l = 0; l < n; ++l) {
        first[l] = e;
        // A well-formed chain visits each node once; the bound keeps a
        // damaged one from looping.
        size_t steps = 0;
        for (uint16_t i = d.node_head[l]; i != 0xFFFF && i < nodes && steps < nodes; i = node[i].next, ++steps) {
            if (node[i].cancelled || node[i].target >= n) continue;
            edge[e++] = {node[i].target, node[i].value};
        }
    }
    first[n] = e;
    g.edges.resize(e);
    return g;
}

namespace {

// The search's frontier: keys of (cost << 32 | link), popped smallest first.
// A binary heap, and beside it the smallest key that the link settled last
// gave, which is often the next to settle (the search runs along a chain):
// that one skips the heap.
class Frontier {
  public:
    bool empty() const { return next_ == kNone && keys_.empty(); }

    void push(uint64_t key) {
        if (key < next_) std::swap(key, next_);
        if (key != kNone) Push(key);
    }

    uint64_t pop() {
        if (next_ != kNone && (keys_.empty() || next_ < keys_[0])) {
            const uint64_t key = next_;
            next_ = kNone;
            return key;
        }
        return Pop();
    }

  private:
    static constexpr uint64_t kNone = UINT64_MAX;  // no key: a link of 2^32 is none

    void Push(uint64_t key) {
        keys_.push_back(key);
        SiftUp(keys_.size() - 1, key);
    }

    // Puts key at the hole i or above it, where its parent is no larger.
    void SiftUp(size_t i, uint64_t key) {
        uint64_t* k = keys_.data();
        while (i > 0) {
            const size_t parent = (i - 1) / 2;
            if (k[parent] <= key) break;
            k[i] = k[parent];
            i = parent;
        }
        k[i] = key;
    }

    // The top goes; the hole it leaves moves down along the smaller child
    // to the bottom, and the last key moves up from there to its place
    // (seldom far: it comes from the bottom).
    uint64_t Pop() {
        uint64_t* k = keys_.data();
        const uint64_t top = k[0];
        const uint64_t last = keys_.back();
        keys_.pop_back();
        const size_t n = keys_.size();
        if (n == 0) return top;
        size_t i = 0;
        for (size_t child = 1; child < n; child = 2 * i + 1) {
            // The smaller child without a branch: which one it is cannot be
            // foreseen, and a wrong guess costs more than the comparison.
            const uint64_t right = child + 1 < n ? k[child + 1] : kNone;
            child += static_cast<size_t>(right < k[child]);
            k[i] = k[child];
            i = child;
        }
        SiftUp(i, last);
        return top;
    }

    uint64_t next_ = kNone;
    std::vector<uint64_t> keys_;
};

}  // namespace

std::optional<Path> CheapestPath(const TransferGraph& g, std::span<const uint16_t> from,
                                 const std::vector<bool>& is_target) {
    const size_t n = g.links();
    constexpr uint32_t kUnreached = std::numeric_limits<uint32_t>::max();
    constexpr uint32_t kNoLink = std::numeric_limits<uint32_t>::max();
    // Per link its cost so far and the link it is reached from, side by
    // side: a relaxation reads the one and writes the other.
    struct Reach {
        uint32_t dist = kUnreached;
        uint32_t pred = kNoLink;
    };
    std::vector<Reach> reach(n);
    // Heap keys: the cost in the high half, the link in the low half, so that
    // the smallest key is the cheapest link and, among equals, the lowest.
    Frontier heap;
    for (uint16_t l : from) {
        if (l >= n || reach[l].dist == 0) continue;
        reach[l].dist = 0;
        heap.push(l);
    }
    const uint32_t* first = g.first.data();
    const TransferGraph::Edge* edge = g.edges.data();
    while (!heap.empty()) {
        const uint64_t key = heap.pop();
        const auto u = static_cast<uint32_t>(key & 0xFFFFFFFFu);
        const auto c = static_cast<uint32_t>(key >> 32);
        if (c != reach[u].dist) continue;  // superseded by a cheaper entry
        if (u < is_target.size() && is_target[u]) {
            Path p;
            p.cost = c;
            for (uint32_t l = u; l != kNoLink; l = reach[l].pred)
                p.steps.push_back({static_cast<uint16_t>(l), reach[l].dist});
            std::reverse(p.steps.begin(), p.steps.end());
            return p;
        }
        for (uint32_t e = first[u]; e < first[u + 1]; ++e) {
            const uint16_t v = edge[e].target;
            const uint32_t nd = c + edge[e].cost;
            if (nd < reach[v].dist) {
                reach[v] = {nd, u};
                heap.push(static_cast<uint64_t>(nd) << 32 | v);
            }
        }
    }
    return std::nullopt;
}

std::optional<Path> FindRoute(const Data& d, const TransferGraph& g, int32_t from, int32_t to) {
    std::vector<uint16_t> sources;
    std::vector<bool> is_target(g.links(), false);
    bool any = false;
    const size_t n = d.links.size();
    const StoredLink* link = d.links.data();
    for (size_t l = 0; l < n; ++l) {
        if (link[l].s_id == from) sources.push_back(static_cast<uint16_t>(l));
        if (link[l].s_id == to && l < is_target.size()) is_target[l] = any = true;
    }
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
            const std::optional<std::string_view> t =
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
