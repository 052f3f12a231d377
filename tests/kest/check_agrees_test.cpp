// The law of kest check: a file has an error if and only if kestview, on at
// least one of the report kinds 0, 1, 2, 3, 4, 6 and 7 without a range, ends
// with a fatal message or an assertion report. Checked on generated files,
// well formed and damaged in every way the malformed suite knows, against
// the real kestview; on each kind, dataset::ViewerOutcome must also name the
// very message that kestview ends with.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "../../fuzz/regress_case.h"
#include "dataset/check.h"
#include "dataset/reader.h"
#include "fixtures.h"
#include "harness.h"
#include "malformed_cases.h"

namespace {

using dataset::DataSet;
using Bytes = std::vector<uint8_t>;

// A fixed-seed generator whose numbers do not depend on the library's
// distributions.
class Rng {
  public:
    explicit Rng(uint32_t seed) : g_(seed) {}
    // 0 .. n-1
    uint32_t Below(uint32_t n) { return n == 0 ? 0 : static_cast<uint32_t>(g_() % n); }
    bool OneIn(uint32_t n) { return Below(n) == 0; }
    template <class T>
    T Pick(const std::vector<T>& v) {
        return v[Below(static_cast<uint32_t>(v.size()))];
    }

  private:
    std::mt19937 g_;
};

// Names, short and long, with two-byte, half-width and extension characters.
const std::vector<std::string> kNames = {
    "東京", "神田", "新宿", "渋谷", "池袋", "上野", "品川", "A", "ｱｷﾊﾞ", "①番町", "髙島屋前", "駅",
    std::string(99, 'N'), std::string(100, 'L'), "JR山手線", "東急東横線", "京王井の頭線",
    // A name may look like the viewer's own messages.
    "Assertion failed: X",
};

DataSet Network(Rng& rng) {
    DataSet ds;
    const uint32_t ns = rng.Below(7);
    for (uint32_t i = 0; i < ns; ++i) {
        dataset::Station st;
        st.name = rng.Pick(kNames);
        if (!rng.OneIn(3)) st.yomi = rng.Pick(kNames);
        ds.stations.push_back(st);
    }
    const uint32_t nr = rng.Below(4);
    for (uint32_t r = 0; r < nr; ++r) {
        dataset::Route ro;
        ro.name = rng.Pick(kNames);
        ro.xfer_cost = static_cast<int16_t>(rng.Below(20));
        ro.flags = static_cast<uint16_t>(rng.Below(4));
        const uint32_t nm = ns == 0 ? 0 : rng.Below(ns + 1);
        for (uint32_t j = 0; j < nm; ++j)
            ro.members.push_back({static_cast<int16_t>(rng.Below(ns)), static_cast<int16_t>(j)});
        if (rng.OneIn(4)) ro.ring = static_cast<uint8_t>(nm);
        ds.routes.push_back(ro);
    }
    // Links for some members, then entries between them.
    for (uint32_t r = 0; r < nr; ++r)
        for (const dataset::Member& m : ds.routes[r].members)
            if (!rng.OneIn(4)) ds.links.push_back({m.station, static_cast<int16_t>(r), {}});
    if (ds.links.empty() && !rng.OneIn(4)) ds.links.push_back({0, 0, {}});
    const auto nl = static_cast<uint32_t>(ds.links.size());
    for (dataset::Link& l : ds.links) {
        const uint32_t ne = rng.Below(4);
        for (uint32_t k = 0; k < ne; ++k)
            l.entries.push_back({static_cast<uint16_t>(rng.Below(nl)), static_cast<uint16_t>(rng.Below(30))});
    }
    // Mostly at least one entry: a file without any does not load.
    if (nl > 0 && ds.links[0].entries.empty() && !rng.OneIn(8)) ds.links[0].entries.push_back({0, 1});
    return ds;
}

// A value from the edges: 0, -1, both extremes, and numbers beside a count.
int16_t Edge(Rng& rng, int32_t near) {
    const std::vector<int32_t> v = {0, -1, -32768, 32767, near, near - 1, near + 1, -100, -20, 8190, 8191};
    return static_cast<int16_t>(rng.Pick(v));
}

// Damage to the model, each of a kind the malformed suite has.
void DamageModel(DataSet& ds, Rng& rng) {
    const auto ns = static_cast<int32_t>(ds.stations.size());
    const auto nr = static_cast<int32_t>(ds.routes.size());
    const auto nl = static_cast<int32_t>(ds.links.size());
    dataset::HeaderOverride& h = ds.header;
    switch (rng.Below(24)) {
        case 0: h.num_adj = Edge(rng, nl); break;
        case 1: h.num_s = Edge(rng, ns); break;
        case 2: h.num_r = Edge(rng, nr); break;
        case 3: h.num_name = Edge(rng, 2 * ns + nr); break;
        case 4: h.size_name = static_cast<uint16_t>(rng.Pick(std::vector<int>{0, 0xFFFF, 0x8000, 0x7FFF, 1, 5})); break;
        case 5: h.num_node = Edge(rng, 3); break;
        case 6: h.num_member = Edge(rng, 5); break;
        case 7:
            h.ofs_station = rng.Pick(std::vector<int32_t>{-1, INT32_MIN, INT32_MAX, 0, 7, 20, 64, 100});
            break;
        case 8: h.ofs_flags = rng.Pick(std::vector<int32_t>{-1, INT32_MAX, 0, 64, 200}); break;
        case 9: h.ofs_name_index = -1; break;
        case 10: h.magic = std::array<uint8_t, 4>{0x41, 0x44, 0x34, static_cast<uint8_t>(rng.Below(256))}; break;
        case 11:
            if (nr > 0 && !ds.routes[0].members.empty())
                ds.routes[static_cast<std::size_t>(rng.Below(static_cast<uint32_t>(nr)))].members.at(0).station =
                    Edge(rng, ns);
            break;
        case 12:
            if (nl > 0) ds.links[rng.Below(static_cast<uint32_t>(nl))].s_id = Edge(rng, ns);
            break;
        case 13:
            if (nl > 0) ds.links[rng.Below(static_cast<uint32_t>(nl))].r_id = Edge(rng, nr);
            break;
        case 14:
            if (ns > 0) ds.stations[rng.Below(static_cast<uint32_t>(ns))].name_no = Edge(rng, 2 * ns + nr);
            break;
        case 15:
            if (ns > 0) ds.stations[rng.Below(static_cast<uint32_t>(ns))].yomi_no = Edge(rng, 2 * ns + nr);
            break;
        case 16:
            if (nr > 0) ds.routes[rng.Below(static_cast<uint32_t>(nr))].name_no = Edge(rng, 2 * ns + nr);
            break;
        case 17:
            if (ns > 0) {
                std::vector<int16_t> order(static_cast<std::size_t>(ns));
                for (int32_t i = 0; i < ns; ++i) order[static_cast<std::size_t>(i)] = static_cast<int16_t>(i);
                order[rng.Below(static_cast<uint32_t>(ns))] = Edge(rng, ns);
                if (rng.OneIn(2))
                    ds.name_order = order;
                else
                    ds.yomi_order = order;
            }
            break;
        case 18:
            // A target out of range, among the spare records, or with bit 15.
            if (nl > 0) {
                dataset::Link& l = ds.links[rng.Below(static_cast<uint32_t>(nl))];
                const std::vector<uint16_t> t = {static_cast<uint16_t>(nl), static_cast<uint16_t>(nl + 19),
                                                 0x7FFF, 0x8000, 0x8001, 0xFFFF, 0};
                l.entries.push_back({rng.Pick(t), 9});
            }
            break;
        case 19:
            // Repeated targets, up to the node budget and past it.
            if (nl > 0) {
                h.num_node = 1;
                ds.links[0].entries.assign(rng.Pick(std::vector<std::size_t>{1, 99, 101, 102}), {0, 1});
            }
            break;
        case 20:
            if (nr > 0)
                ds.routes[rng.Below(static_cast<uint32_t>(nr))].num_sta =
                    rng.Pick(std::vector<int16_t>{-1, 32767, 8190, 8191, -32768, 0, 1, 3});
            break;
        case 21:
            if (nl > 0) ds.links[rng.Below(static_cast<uint32_t>(nl))].count = rng.Pick(std::vector<int16_t>{-1, 32767, 0, 5});
            break;
        case 22: {
            // Name index entries at and past the text's end, or a text cut.
            const dataset::Image img = *dataset::Build(ds);
            std::vector<uint16_t> index;
            for (uint32_t at = img.layout.name_index; at < img.layout.name_text; at += 2)
                index.push_back(static_cast<uint16_t>(img.bytes[at] | (img.bytes[at + 1] << 8)));
            const auto size = img.layout.flags - img.layout.name_text;
            if (!index.empty() && rng.OneIn(2)) {
                index[rng.Below(static_cast<uint32_t>(index.size()))] =
                    rng.Pick(std::vector<uint16_t>{static_cast<uint16_t>(size), 0xFFFF, static_cast<uint16_t>(size - 1)});
                ds.raw_name_index = index;
            } else if (size > 2) {
                std::string text(img.bytes.begin() + img.layout.name_text, img.bytes.begin() + img.layout.flags);
                text.resize(text.size() - 1 - rng.Below(2));
                ds.raw_name_text = text;
            }
            break;
        }
        default:
            if (nl > 1) ds.links[1].entries.push_back({static_cast<uint16_t>(rng.Below(static_cast<uint32_t>(nl))), 3});
            break;
    }
}

// Damage to the bytes: cut, appended to, patched.
void DamageBytes(Bytes& b, const dataset::Layout& at, Rng& rng) {
    switch (rng.Below(5)) {
        case 0: {
            const std::vector<uint32_t> cuts = {0, 10, 63, 64, at.station, at.station_order, at.route, at.name_index,
                                                at.name_text, at.flags};
            const uint32_t cut = rng.Pick(cuts) + rng.Below(6);
            if (cut < b.size()) b.resize(cut);
            break;
        }
        case 1:
            for (uint32_t n = 1 + rng.Below(8); n > 0; --n) b.push_back(static_cast<uint8_t>(rng.Below(256)));
            break;
        case 2:
            if (!b.empty()) b[rng.Below(static_cast<uint32_t>(b.size()))] ^= static_cast<uint8_t>(1 + rng.Below(255));
            break;
        case 3:
            // A count or offset field of the header.
            if (b.size() >= 64) {
                const std::vector<uint32_t> fields = {4, 8, 46, 48, 50, 52, 54, 56, 58};
                const uint32_t f = rng.Pick(fields);
                b[f] = static_cast<uint8_t>(rng.Below(256));
                b[f + 1] = static_cast<uint8_t>(rng.Below(256));
            }
            break;
        default: break;
    }
}

struct Case {
    std::string what;
    Bytes file;
};

std::vector<Case> Cases() {
    std::vector<Case> cases;
    cases.push_back({"the small network", dataset::Build(kesttest::Small())->bytes});
    cases.push_back({"the links-only file", dataset::Build(kesttest::LinksOnly())->bytes});
    Rng rng(20240601);
    // 40 files as built, 160 damaged once or twice.
    for (int i = 0; i < 200; ++i) {
        DataSet ds = Network(rng);
        const uint32_t model_damage = i < 40 ? 0 : rng.Below(3);
        for (uint32_t d = 0; d < model_damage; ++d) DamageModel(ds, rng);
        dataset::Image img = *dataset::Build(ds);
        if (i >= 40 && (model_damage == 0 || rng.OneIn(3))) DamageBytes(img.bytes, img.layout, rng);
        cases.push_back({"generated file " + std::to_string(i), std::move(img.bytes)});
    }
    // Every file of the viewer's malformed suite.
    for (const kesttest::malformed::Row& row : kesttest::malformed::Table())
        cases.push_back({"malformed: " + row.what, row.file});
    // The inputs the viewer's fuzz target keeps.
    for (const auto& path : kestfuzz::RegressFiles(std::string(KEST_SOURCE_DIR) + "/fuzz/regress")) {
        kestfuzz::RegressCase c;
        std::string error;
        if (kestfuzz::LoadRegressCase(path, &c, &error)) cases.push_back({c.name, c.file});
        else ADD_FAILURE() << error;
    }
    return cases;
}

// The output's last line without its line end.
std::string LastLine(const std::string& out) {
    const std::size_t end = !out.empty() && out.back() == '\n' ? out.size() - 1 : out.size();
    const std::size_t nl = end == 0 ? std::string::npos : out.rfind('\n', end - 1);
    const std::size_t from = nl == std::string::npos ? 0 : nl + 1;
    return out.substr(from, end - from);
}

bool EndsWith(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

TEST(CheckAgrees, AnErrorExactlyWhenKestviewDoesNotGetThrough) {
    const std::vector<Case> cases = Cases();
    std::vector<std::string> names;
    std::vector<bool> stops;
    int with_errors = 0;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const std::string name = kesttest::WriteBytes("agree" + std::to_string(i) + ".dat", c.file);
        const dataset::ReadResult read = dataset::Read(c.file);
        bool any = false;
        // Kind 0 first: where it stops, the loader stops, whatever the kind;
        // one more kind, a different one from file to file, is run to see
        // it, and ViewerOutcome must give every kind that stop.
        std::optional<std::string> load_stop;
        for (std::size_t ki = 0; ki < dataset::kViewerKinds.size(); ++ki) {
            const int kind = dataset::kViewerKinds[ki];
            if (load_stop && ki != 1 + i % (dataset::kViewerKinds.size() - 1)) {
                const std::optional<dataset::ViewerStop> same = dataset::ViewerOutcome(read.data, kind);
                EXPECT_EQ(same ? same->text : "a whole report", *load_stop) << "kind " << kind;
                continue;
            }
            const kesttest::RunResult r = kesttest::RunKestview({name, std::to_string(kind)});
            ASSERT_TRUE(r.status == 0 || r.status == 1) << "kind " << kind << ": " << r.err;
            // Not getting through: status 1, after a fatal message or an
            // assertion report, which ends the last line (a report may have
            // written part of the line before it).
            const bool stopped = r.status == 1;
            const std::string last = LastLine(r.out);
            const std::optional<dataset::ViewerStop> predicted = dataset::ViewerOutcome(read.data, kind);
            if (stopped) {
                ASSERT_TRUE(predicted.has_value()) << "kind " << kind << " ends with " << last;
                EXPECT_TRUE(EndsWith(last, predicted->text)) << "kind " << kind << " ends with " << last
                                                              << ", predicted " << predicted->text;
                EXPECT_TRUE(predicted->text.rfind("Assertion failed: ", 0) == 0 ||
                            (predicted->text.size() > 4 && predicted->text[0] == 'E' && predicted->text[4] == ':'))
                    << predicted->text;
            } else {
                EXPECT_FALSE(predicted.has_value()) << "kind " << kind << " gets through, not " << predicted->text;
            }
            any |= stopped;
            if (kind == 0 && stopped && predicted) load_stop = predicted->text;
        }
        const bool errors = dataset::HasErrors(dataset::Check(read));
        EXPECT_EQ(errors, any);
        with_errors += any;
        names.push_back(name);
        stops.push_back(any);
    }
    // Both sides of the law are well represented.
    EXPECT_GT(with_errors, 60);
    EXPECT_GT(static_cast<int>(cases.size()) - with_errors, 60);

    // The command says the same, file by file, in one run.
    std::vector<std::string> args = {"check", "--json"};
    args.insert(args.end(), names.begin(), names.end());
    const kesttest::RunResult r = kesttest::RunKest(args);
    EXPECT_EQ(r.status, with_errors > 0 ? 1 : 0) << r.err;
    const nlohmann::json doc = nlohmann::json::parse(r.out);
    ASSERT_EQ(doc["files"].size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const nlohmann::json& f = doc["files"][i];
        EXPECT_EQ(f["file"], names[i]);
        EXPECT_EQ(f["errors"].get<int>() > 0, stops[i]) << cases[i].what;
    }
}

}  // namespace
