// Route finding in process: the cheapest path against plain reference
// searches on generated graphs, the tie rule, and how stations are named.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "dataset/model.h"
#include "dataset/reader.h"
#include "dataset/route_search.h"

namespace {

using dataset::DataSet;
using dataset::Path;

dataset::ReadResult ReadBuilt(const DataSet& ds) { return dataset::Read(dataset::Build(ds)->bytes); }

// The stations and one route that every generated set needs around its links.
DataSet Frame(int stations) {
    DataSet ds;
    for (int s = 0; s < stations; ++s) ds.stations.push_back({"駅" + std::to_string(s), std::nullopt});
    ds.routes = {{"線", 1, 0, 0, 1, {{0, 0}}}};
    return ds;
}

struct Edge {
    uint16_t to;
    uint32_t cost;
};

// The graph as the loader makes it, worked out from the entries themselves:
// per link and target the last entry wins, value and cancel bit alike;
// cancelled entries and targets that are not links are left out.
std::vector<std::vector<Edge>> ReferenceEdges(const DataSet& ds) {
    std::vector<std::vector<Edge>> out(ds.links.size());
    for (size_t l = 0; l < ds.links.size(); ++l) {
        std::map<uint16_t, dataset::Entry> last;
        for (const dataset::Entry& e : ds.links[l].entries) last[e.a_idx & 0x7FFF] = e;
        for (const auto& [target, e] : last)
            if (!(e.a_idx & 0x8000) && target < ds.links.size()) out[l].push_back({target, e.value});
    }
    return out;
}

// Bellman-Ford from every link of `from`: the cheapest cost to a link of `to`.
std::optional<uint64_t> ReferenceCost(const DataSet& ds, const std::vector<std::vector<Edge>>& g,
                                      int from, int to) {
    constexpr uint64_t kInf = UINT64_MAX;
    std::vector<uint64_t> dist(ds.links.size(), kInf);
    for (size_t l = 0; l < ds.links.size(); ++l)
        if (ds.links[l].s_id == from) dist[l] = 0;
    for (size_t round = 0; round < ds.links.size(); ++round)
        for (size_t u = 0; u < g.size(); ++u)
            if (dist[u] != kInf)
                for (const Edge& e : g[u]) dist[e.to] = std::min(dist[e.to], dist[u] + e.cost);
    uint64_t best = kInf;
    for (size_t l = 0; l < ds.links.size(); ++l)
        if (ds.links[l].s_id == to) best = std::min(best, dist[l]);
    if (best == kInf) return std::nullopt;
    return best;
}

// The path that the tie rule picks, found the slow way: settle one link at a
// time, always the reached one of the lowest cost and, among equal costs, of
// the lowest index; a link keeps the first settled link that reached it at
// its cost.
std::vector<uint16_t> ReferencePath(const DataSet& ds, const std::vector<std::vector<Edge>>& g, int from,
                                    int to) {
    constexpr uint64_t kInf = UINT64_MAX;
    const size_t n = ds.links.size();
    std::vector<uint64_t> dist(n, kInf);
    std::vector<int> pred(n, -1);
    std::vector<bool> settled(n, false);
    for (size_t l = 0; l < n; ++l)
        if (ds.links[l].s_id == from) dist[l] = 0;
    for (;;) {
        size_t u = n;
        for (size_t l = 0; l < n; ++l)
            if (!settled[l] && dist[l] != kInf && (u == n || dist[l] < dist[u])) u = l;
        if (u == n) return {};
        settled[u] = true;
        if (ds.links[u].s_id == to) {
            std::vector<uint16_t> path;
            for (int l = static_cast<int>(u); l >= 0; l = pred[static_cast<size_t>(l)])
                path.insert(path.begin(), static_cast<uint16_t>(l));
            return path;
        }
        for (const Edge& e : g[u])
            if (dist[u] + e.cost < dist[e.to]) {
                dist[e.to] = dist[u] + e.cost;
                pred[e.to] = static_cast<int>(u);
            }
    }
}

// A path must start at `from` at cost 0, end at `to`, follow edges of the
// graph and add up their costs.
void ExpectValidPath(const DataSet& ds, const std::vector<std::vector<Edge>>& g, int from, int to,
                     const Path& p) {
    ASSERT_FALSE(p.steps.empty());
    EXPECT_EQ(ds.links[p.steps.front().link].s_id, from);
    EXPECT_EQ(p.steps.front().cost, 0u);
    EXPECT_EQ(ds.links[p.steps.back().link].s_id, to);
    EXPECT_EQ(p.steps.back().cost, p.cost);
    for (size_t i = 1; i < p.steps.size(); ++i) {
        const uint16_t a = p.steps[i - 1].link, b = p.steps[i].link;
        bool edge = false;
        for (const Edge& e : g[a]) edge |= e.to == b && p.steps[i - 1].cost + e.cost == p.steps[i].cost;
        EXPECT_TRUE(edge) << "step " << i << ": link " << a << " -> " << b << " at cost "
                          << p.steps[i].cost;
    }
}

TEST(RouteSearch, CheapestCostsAgreeWithBellmanFordOnGeneratedGraphs) {
    std::mt19937 rng(20261230);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    int paths = 0, unreachable = 0;
    for (int trial = 0; trial < 200; ++trial) {
        const int stations = 1 + pick(8);
        DataSet ds = Frame(stations);
        const int links = 1 + pick(24);
        for (int l = 0; l < links; ++l) {
            dataset::Link k{static_cast<int16_t>(pick(stations)), 0, {}};
            const int entries = pick(6);
            for (int e = 0; e < entries; ++e) {
                // Repeated targets, targets past the last link, zero and
                // small costs (for ties) beside the whole 16-bit range.
                uint16_t target = !k.entries.empty() && pick(4) == 0
                                      ? k.entries[static_cast<size_t>(pick(static_cast<int>(k.entries.size())))].a_idx & 0x7FFF
                                      : static_cast<uint16_t>(pick(links + (pick(10) == 0 ? 3 : 0)));
                if (pick(6) == 0) target |= 0x8000;
                const int kind = pick(5);
                const auto value = static_cast<uint16_t>(kind == 0 ? 0 : kind == 1 ? rng() : pick(8));
                k.entries.push_back({target, value});
            }
            ds.links.push_back(k);
        }
        if (ds.links[0].entries.empty()) ds.links[0].entries.push_back({0, 1});
        const dataset::ReadResult r = ReadBuilt(ds);
        ASSERT_FALSE(r.data.load_stop) << "trial " << trial;
        const dataset::TransferGraph tg = dataset::BuildTransferGraph(r.data);
        const std::vector<std::vector<Edge>> g = ReferenceEdges(ds);
        for (int from = 0; from < stations; ++from) {
            for (int to = 0; to < stations; ++to) {
                SCOPED_TRACE("trial " + std::to_string(trial) + ", " + std::to_string(from) + " -> " +
                             std::to_string(to));
                const std::optional<uint64_t> want = ReferenceCost(ds, g, from, to);
                const std::optional<Path> got = dataset::FindRoute(r.data, tg, from, to);
                ASSERT_EQ(got.has_value(), want.has_value());
                if (!got) {
                    ++unreachable;
                    continue;
                }
                ++paths;
                EXPECT_EQ(got->cost, *want);
                ExpectValidPath(ds, g, from, to, *got);
                // And it is the one path of that cost that the tie rule picks.
                std::vector<uint16_t> links;
                for (const dataset::PathStep& step : got->steps) links.push_back(step.link);
                EXPECT_EQ(links, ReferencePath(ds, g, from, to));
                // The same answer on a second run over the same graph.
                const std::optional<Path> again = dataset::FindRoute(r.data, tg, from, to);
                ASSERT_TRUE(again);
                ASSERT_EQ(again->steps.size(), got->steps.size());
                for (size_t i = 0; i < got->steps.size(); ++i)
                    EXPECT_EQ(again->steps[i].link, got->steps[i].link);
            }
        }
    }
    // The generator must give both outcomes plenty of times to mean anything.
    EXPECT_GT(paths, 500);
    EXPECT_GT(unreachable, 100);
}

TEST(RouteSearch, EqualCostsGoTheWayOfTheLowerLinks) {
    // Two ways of cost 2 from link 0 to link 3: through link 2, whose entry
    // comes first in link 0's chain, and through link 1. Link 1 is settled
    // before link 2, so it becomes link 3's predecessor.
    DataSet ds = Frame(4);
    ds.links = {{0, 0, {{2, 1}, {1, 1}}}, {1, 0, {{3, 1}}}, {2, 0, {{3, 1}}}, {3, 0, {}}};
    const dataset::ReadResult r = ReadBuilt(ds);
    const dataset::TransferGraph g = dataset::BuildTransferGraph(r.data);
    std::optional<Path> p = dataset::FindRoute(r.data, g, 0, 3);
    ASSERT_TRUE(p);
    ASSERT_EQ(p->steps.size(), 3u);
    EXPECT_EQ(p->steps[1].link, 1);

    // With a second link at the start station that reaches link 3 at the
    // same cost in one step, that link is settled (at cost 0) before link 1,
    // so the path starts there.
    ds.stations.push_back({"駅4", std::nullopt});
    ds.links.push_back({0, 0, {{3, 2}}});
    const dataset::ReadResult r2 = ReadBuilt(ds);
    p = dataset::FindRoute(r2.data, dataset::BuildTransferGraph(r2.data), 0, 3);
    ASSERT_TRUE(p);
    ASSERT_EQ(p->steps.size(), 2u);
    EXPECT_EQ(p->steps[0].link, 4);
    EXPECT_EQ(p->cost, 2u);

    // From a station to itself: its lowest link alone.
    p = dataset::FindRoute(r2.data, dataset::BuildTransferGraph(r2.data), 0, 0);
    ASSERT_TRUE(p);
    ASSERT_EQ(p->steps.size(), 1u);
    EXPECT_EQ(p->steps[0].link, 0);
    EXPECT_EQ(p->cost, 0u);
}

TEST(RouteSearch, FollowsOnlyTheNodesTheViewerKeepsUncancelled) {
    // Link 0 -> 1 is stored twice; the last entry decides. Link 0 -> 2 names
    // a link past the end and is not followed.
    DataSet ds = Frame(2);
    ds.links = {{0, 0, {{1, 5}, {0x8001, 1}, {40, 0}}}, {1, 0, {}}};
    dataset::ReadResult r = ReadBuilt(ds);
    EXPECT_FALSE(dataset::FindRoute(r.data, dataset::BuildTransferGraph(r.data), 0, 1));
    ds.links[0].entries = {{0x8001, 1}, {1, 5}};
    r = ReadBuilt(ds);
    const std::optional<Path> p = dataset::FindRoute(r.data, dataset::BuildTransferGraph(r.data), 0, 1);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->cost, 5u);
}

TEST(RouteSearch, CostsAddUpBeyondSixteenBits) {
    DataSet ds = Frame(4);
    ds.links = {{0, 0, {{1, 65535}}}, {1, 0, {{2, 65535}}}, {2, 0, {{3, 65535}}}, {3, 0, {}}};
    const dataset::ReadResult r = ReadBuilt(ds);
    const std::optional<Path> p = dataset::FindRoute(r.data, dataset::BuildTransferGraph(r.data), 0, 3);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->cost, 3u * 65535u);
}

TEST(RouteSearch, StationsAreFoundByNameThenReadingOrIndex) {
    DataSet ds;
    ds.stations = {{"本町", "ほんまち"}, {"本町", "もとまち"}, {"栄", "さかえ"},
                   {"榮", "さかえ"},     {"みなと", std::nullopt}, {"港", "みなと"}};
    ds.routes = {{"線", 1, 0, 0, 1, {{0, 0}}}};
    ds.links = {{0, 0, {{0, 1}}}};
    const dataset::ReadResult r = ReadBuilt(ds);
    using Kind = dataset::StationMatch::Kind;
    const struct {
        std::string text;
        Kind kind;
        int32_t station;
        bool by_reading;
        std::vector<int32_t> candidates;
    } cases[] = {
        {"本町", Kind::kAmbiguous, -1, false, {0, 1}},
        {"もとまち", Kind::kFound, 1, true, {}},
        {"さかえ", Kind::kAmbiguous, -1, true, {2, 3}},
        {"榮", Kind::kFound, 3, false, {}},
        // A name wins over another station's reading.
        {"みなと", Kind::kFound, 4, false, {}},
        {"#5", Kind::kFound, 5, false, {}},
        {"#005", Kind::kFound, 5, false, {}},
        {"#6", Kind::kNone, -1, false, {}},
        {"#99999999999999999999", Kind::kNone, -1, false, {}},
        {"#", Kind::kNone, -1, false, {}},
        {"#-1", Kind::kNone, -1, false, {}},
        {"本", Kind::kNone, -1, false, {}},
        {"", Kind::kNone, -1, false, {}},
    };
    for (const auto& c : cases) {
        const dataset::StationMatch m = dataset::FindStation(r.data, c.text);
        EXPECT_EQ(m.kind, c.kind) << c.text;
        EXPECT_EQ(m.station, c.station) << c.text;
        EXPECT_EQ(m.by_reading, c.by_reading) << c.text;
        EXPECT_EQ(m.candidates, c.candidates) << c.text;
    }
    EXPECT_TRUE(dataset::FindStation(r.data, "#2").by_index);
    EXPECT_FALSE(dataset::FindStation(r.data, "#").by_index);
}

}  // namespace
