// Laws of the diff on random data sets, their random edits and damaged
// files: a file against itself is no change; the diff is empty exactly when
// the bytes are the same; and the diff of NEW against OLD adds what that of
// OLD against NEW removes, and changes as much, station for station, route
// for route, link for link and node for node.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "dataset/diff.h"
#include "dataset/model.h"
#include "dataset/reader.h"

namespace {

using Bytes = std::vector<uint8_t>;

int Pick(std::mt19937& rng, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

// Few names, so that some repeat.
std::string Name(std::mt19937& rng) { return std::string("駅") + std::to_string(Pick(rng, 0, 6)); }

dataset::DataSet Random(std::mt19937& rng) {
    dataset::DataSet ds;
    const int stations = Pick(rng, 1, 12), routes = Pick(rng, 1, 4);
    for (int i = 0; i < stations; ++i) {
        dataset::Station st{Name(rng)};
        if (Pick(rng, 0, 3) > 0) st.yomi = "よみ" + std::to_string(Pick(rng, 0, 2));
        ds.stations.push_back(st);
    }
    for (int r = 0; r < routes; ++r) {
        dataset::Route ro{"線" + std::to_string(Pick(rng, 0, 5))};
        ro.xfer_cost = static_cast<int16_t>(Pick(rng, 0, 9));
        for (int k = Pick(rng, 0, 6); k > 0; --k)
            ro.members.push_back({static_cast<int16_t>(Pick(rng, 0, stations - 1)), static_cast<int16_t>(k)});
        ds.routes.push_back(ro);
    }
    const int links = Pick(rng, 0, 10);
    for (int l = 0; l < links; ++l) {
        dataset::Link link{static_cast<int16_t>(Pick(rng, 0, stations - 1)), static_cast<int16_t>(Pick(rng, 0, routes - 1))};
        for (int k = Pick(rng, 0, 3); k > 0; --k)
            link.entries.push_back({static_cast<uint16_t>(Pick(rng, 0, links) | (Pick(rng, 0, 5) == 0 ? 0x8000 : 0)),
                                    static_cast<uint16_t>(Pick(rng, 1, 20))});
        ds.links.push_back(link);
    }
    return ds;
}

// One to three edits of the kinds a maintainer makes.
dataset::DataSet Edited(dataset::DataSet ds, std::mt19937& rng) {
    for (int k = Pick(rng, 1, 3); k > 0; --k) {
        switch (Pick(rng, 0, 6)) {
        case 0:
            ds.stations[static_cast<size_t>(Pick(rng, 0, static_cast<int>(ds.stations.size()) - 1))].name = Name(rng);
            break;
        case 1:
            ds.stations.push_back({Name(rng), "よみ"});
            break;
        case 2: {
            auto& m = ds.routes[static_cast<size_t>(Pick(rng, 0, static_cast<int>(ds.routes.size()) - 1))].members;
            if (!m.empty()) m.erase(m.begin() + Pick(rng, 0, static_cast<int>(m.size()) - 1));
            break;
        }
        case 3: {
            auto& m = ds.routes[static_cast<size_t>(Pick(rng, 0, static_cast<int>(ds.routes.size()) - 1))].members;
            m.insert(m.begin() + Pick(rng, 0, static_cast<int>(m.size())),
                     {static_cast<int16_t>(Pick(rng, 0, static_cast<int>(ds.stations.size()) - 1)), 9});
            break;
        }
        case 4:
            ds.routes[static_cast<size_t>(Pick(rng, 0, static_cast<int>(ds.routes.size()) - 1))].xfer_cost += 1;
            break;
        case 5:
            if (!ds.links.empty()) ds.links.pop_back();
            break;
        default:
            for (dataset::Link& l : ds.links)
                if (!l.entries.empty()) l.entries.back().value ^= 3;
            ds.trailer += static_cast<char>(Pick(rng, 0, 255));
        }
    }
    return ds;
}

Bytes Damaged(Bytes b, std::mt19937& rng) {
    for (int k = Pick(rng, 1, 6); k > 0 && !b.empty(); --k)
        b[static_cast<size_t>(Pick(rng, 0, static_cast<int>(b.size()) - 1))] = static_cast<uint8_t>(Pick(rng, 0, 255));
    if (Pick(rng, 0, 3) == 0) b.resize(static_cast<size_t>(Pick(rng, 0, static_cast<int>(b.size()))));
    return b;
}

dataset::DiffResult DiffOf(const Bytes& a, const Bytes& b, bool by_index) {
    const dataset::ReadResult ra = dataset::Read(a), rb = dataset::Read(b);
    return dataset::Diff(ra.data, a, rb.data, b, {.by_index = by_index});
}

// Per section other than the members (whose shortest edit may take another
// of the equally short ones the other way round): added, removed, changed.
std::map<std::string, std::array<int, 3>> Counts(const dataset::DiffResult& r, bool reversed) {
    std::map<std::string, std::array<int, 3>> n;
    for (const dataset::DiffChange& c : r.changes) {
        if (c.section == "members") continue;
        const int op = c.op == '~' ? 2 : (c.op == '+') != reversed ? 0 : 1;
        ++n[c.section][static_cast<size_t>(op)];
    }
    return n;
}

void ExpectLaws(const Bytes& a, const Bytes& b, const std::string& what) {
    for (const bool by_index : {false, true}) {
        SCOPED_TRACE(what + (by_index ? ", by index" : ""));
        const dataset::DiffResult same = DiffOf(a, a, by_index);
        EXPECT_TRUE(same.same_bytes && same.same_data && same.changes.empty());
        const dataset::DiffResult ab = DiffOf(a, b, by_index), ba = DiffOf(b, a, by_index);
        EXPECT_EQ(ab.changes.empty(), a == b);
        EXPECT_EQ(ab.same_bytes, a == b);
        EXPECT_EQ(ab.same_data, ba.same_data);
        EXPECT_EQ(Counts(ab, false), Counts(ba, true));
    }
}

TEST(DiffLaws, RandomDataSetsTheirEditsAndDamage) {
    std::mt19937 rng(2412);
    for (int i = 0; i < 300; ++i) {
        const dataset::DataSet ds = Random(rng);
        const Bytes a = dataset::Build(ds)->bytes;
        ASSERT_FALSE(a.empty());
        const Bytes b = dataset::Build(Edited(ds, rng))->bytes;
        ExpectLaws(a, b, "data set " + std::to_string(i) + ", edited");
        ExpectLaws(a, Damaged(a, rng), "data set " + std::to_string(i) + ", damaged");
    }
}

}  // namespace
