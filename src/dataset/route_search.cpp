#include "route_search.h"

#include <algorithm>
#include <bit>
#include <functional>
#include <limits>
#include <utility>

#include "labels.h"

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

// The search's frontier: (cost, link) pairs, given back smallest first and,
// among equal costs, lowest link first, exactly as one heap of both would.
// A link waits at its settler's cost plus one node's cost, so every waiting
// cost lies within the dearest node's cost of the cost being settled: the
// costs map onto a ring of buckets, one per cost, and a two-level bitmap
// finds the next bucket that holds any. Only the links of the cost being
// settled need an order among themselves; a small heap gives it. Each push
// and pop is a few steps, not a climb through a heap of the whole frontier.
class Frontier {
  public:
    // step: the dearest cost of one edge.
    explicit Frontier(uint32_t step) {
        size_t ring = 64;
        while (ring <= step) ring *= 2;
        mask_ = ring - 1;
        head_.assign(ring, kNil);
        bits_.assign(ring / 64, 0);
        summary_.assign((bits_.size() + 63) / 64, 0);
    }

    // cost is at least the cost being settled and at most step above it.
    void push(uint32_t cost, uint32_t link) {
        if (cost == now_cost_) {
            now_.push_back(link);
            std::push_heap(now_.begin(), now_.end(), std::greater<>());
            return;
        }
        const size_t b = cost & mask_;
        uint32_t cell;
        if (free_ != kNil) {
            cell = free_;
            free_ = cells_[cell].next;
        } else {
            cell = static_cast<uint32_t>(cells_.size());
            cells_.push_back({});
        }
        cells_[cell] = {link, head_[b]};
        if (head_[b] == kNil) Mark(b);
        head_[b] = cell;
    }

    // The smallest pair, or false when none waits.
    bool pop(uint32_t* cost, uint32_t* link) {
        if (now_.empty() && !Advance()) return false;
        std::pop_heap(now_.begin(), now_.end(), std::greater<>());
        *cost = now_cost_;
        *link = now_.back();
        now_.pop_back();
        return true;
    }

  private:
    static constexpr uint32_t kNil = UINT32_MAX;
    struct Cell {
        uint32_t link;
        uint32_t next;  // the next cell of the same bucket, or of the free list
    };

    void Mark(size_t b) {
        const size_t w = b / 64;
        bits_[w] |= uint64_t{1} << (b % 64);
        summary_[w / 64] |= uint64_t{1} << (w % 64);
    }

    // The first marked bucket at b or after it, or the ring's size for none.
    size_t FirstFrom(size_t b) const {
        const size_t words = bits_.size();
        size_t w = b / 64;
        if (w >= words) return mask_ + 1;
        if (const uint64_t here = bits_[w] & (~uint64_t{0} << (b % 64)))
            return w * 64 + static_cast<size_t>(std::countr_zero(here));
        for (size_t s = (w + 1) / 64, from = (w + 1) % 64; s < summary_.size(); ++s, from = 0) {
            if (const uint64_t any = summary_[s] & (~uint64_t{0} << from)) {
                w = s * 64 + static_cast<size_t>(std::countr_zero(any));
                return w * 64 + static_cast<size_t>(std::countr_zero(bits_[w]));
            }
        }
        return mask_ + 1;
    }

    // Moves the links of the next cost that has any into now_.
    bool Advance() {
        const size_t ring = mask_ + 1;
        const size_t here = now_cost_ & mask_;
        size_t b = FirstFrom(here + 1);
        if (b == ring) b = FirstFrom(0);
        if (b == ring) return false;
        now_cost_ += static_cast<uint32_t>((b - here) & mask_);
        for (uint32_t cell = head_[b]; cell != kNil;) {
            now_.push_back(cells_[cell].link);
            const uint32_t next = cells_[cell].next;
            cells_[cell].next = free_;
            free_ = cell;
            cell = next;
        }
        head_[b] = kNil;
        const size_t w = b / 64;
        bits_[w] &= ~(uint64_t{1} << (b % 64));
        if (bits_[w] == 0) summary_[w / 64] &= ~(uint64_t{1} << (w % 64));
        std::make_heap(now_.begin(), now_.end(), std::greater<>());
        return true;
    }

    size_t mask_ = 0;
    uint32_t now_cost_ = 0;      // the cost being settled
    std::vector<uint32_t> now_;  // its links waiting, a heap of the lowest first
    std::vector<uint32_t> head_;      // per bucket its first cell
    std::vector<uint64_t> bits_;      // per bucket: it holds a cell
    std::vector<uint64_t> summary_;   // per word of bits_: it is not 0
    std::vector<Cell> cells_;
    uint32_t free_ = kNil;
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
    const uint32_t* first = g.first.data();
    const TransferGraph::Edge* edge = g.edges.data();
    uint32_t step = 0;
    for (const TransferGraph::Edge& e : g.edges) step = std::max<uint32_t>(step, e.cost);
    Frontier frontier(step);
    for (uint16_t l : from) {
        if (l >= n || reach[l].dist == 0) continue;
        reach[l].dist = 0;
        frontier.push(0, l);
    }
    uint32_t c = 0, u = 0;
    while (frontier.pop(&c, &u)) {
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
                // The search waits on memory more than on anything else:
                // the edges of a link just reached are fetched while the
                // links before it settle.
                __builtin_prefetch(&edge[first[v]]);
                frontier.push(nd, v);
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
