// The six listing reports, end to end: their exact text, the index range,
// the chain-length filter of the node report, and how a broken index in a
// record stops a report part-way through a line.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "harness.h"

namespace {

using dataset::DataSet;
using kesttest::Out;
using kesttest::RunKestview;

std::string Assert(const std::string& expr, const char* file, int line) {
    return "Assertion failed: " + expr + ", file " + file + ", line " + std::to_string(line) + "\n";
}

// Six stations, one without a reading; four routes, one without members and
// one with a transfer cost of -1; three stations on two routes each. Six
// links with chains of 2, 1, 2, 0, 4 and 1 nodes, filled with repeated
// targets so that chain order is first-stored order and the last value wins.
DataSet Net() {
    DataSet ds;
    ds.stations = {{"東京", "とうきょう"}, {"神田", "かんだ"},   {"御茶ノ水", "おちゃのみず"},
                   {"四ツ谷", "よつや"},   {"新宿", "しんじゅく"}, {"代々木", std::nullopt}};
    ds.routes = {{"中央線", 3, 0, 0, 0, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}}},
                 {"空線", 7, 0, 0, 0, {}},
                 {"山手線", -1, 4, 0, 1, {{0, 0}, {1, 1}, {4, 2}, {5, 3}}},
                 {"総武線", 0, 0, 0, 0, {{2, 0}}}};
    ds.links = {{0, 0, {{2, 5}, {1, 2}, {2, 7}}},
                {1, 0, {{0, 2}}},
                {0, 2, {{3, 1}, {0, 4}, {3, 0xFFFF}}},
                {4, 2, {}},
                {2, 3, {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {0x8001, 6}}},  // bit 15 names target 1
                {5, 2, {{3, 8}}}};
    // Neither table order nor the order of the names' bytes: the report
    // must follow the file.
    ds.name_order = std::vector<int16_t>{4, 0, 5, 2, 1, 3};
    return ds;
}

// One report on Net(): its heading and the text of each entry in order
// (a link with an empty chain has no block in the node report).
struct Listing {
    const char* kind;
    std::string heading;
    std::vector<std::string> entries;
};

const std::vector<Listing>& NetListings() {
    static const std::vector<Listing> all = {
        {"1", "[Adj 情報]\n",
         {"0000, 東京, 中央線\n", "0001, 神田, 中央線\n", "0002, 東京, 山手線\n",
          "0003, 新宿, 山手線\n", "0004, 御茶ノ水, 総武線\n", "0005, 代々木, 山手線\n"}},
        {"2", "[Node 情報]\n",
         {"[0000]\n"
          "東京, 中央線, 東京, 山手線, 7\n"
          "東京, 中央線, 神田, 中央線, 2\n",
          "[0001]\n"
          "神田, 中央線, 東京, 中央線, 2\n",
          "[0002]\n"
          "東京, 山手線, 新宿, 山手線, 65535\n"
          "東京, 山手線, 東京, 中央線, 4\n",
          "",
          "[0004]\n"
          "御茶ノ水, 総武線, 東京, 中央線, 1\n"
          "御茶ノ水, 総武線, 神田, 中央線, 6\n"
          "御茶ノ水, 総武線, 東京, 山手線, 1\n"
          "御茶ノ水, 総武線, 新宿, 山手線, 1\n",
          "[0005]\n"
          "代々木, 山手線, 新宿, 山手線, 8\n"}},
        {"3", "[駅名 情報]\n",
         {"新宿, しんじゅく\n", "東京, とうきょう\n", "代々木, \n", "御茶ノ水, おちゃのみず\n",
          "神田, かんだ\n", "四ツ谷, よつや\n"}},
        {"6", "[駅名 情報2]\n",
         {"0,東京,とうきょう\n", "1,神田,かんだ\n", "2,御茶ノ水,おちゃのみず\n", "3,四ツ谷,よつや\n",
          "4,新宿,しんじゅく\n", "5,代々木,\n"}},
        {"4", "[路線 情報]\n", {"中央線 3\n", "空線 7\n", "山手線 65535\n", "総武線 0\n"}},
        {"7", "[路線 情報2]\n",
         {"#中央線,3\n東京\n神田\n御茶ノ水\n四ツ谷\n新宿\n", "#空線,7\n",
          "#山手線,65535\n東京\n神田\n新宿\n代々木\n", "#総武線,0\n御茶ノ水\n"}},
    };
    return all;
}

const Listing& NetListing(const std::string& kind) {
    for (const auto& l : NetListings())
        if (kind == l.kind) return l;
    ADD_FAILURE() << "no listing of kind " << kind;
    return NetListings().front();
}

// Heading and entries first..last of a listing; last -1 means the last
// entry, and first > last gives the heading alone.
std::string Select(const Listing& l, int first, int last) {
    if (last == -1) last = static_cast<int>(l.entries.size()) - 1;
    std::string s = l.heading;
    for (int i = first; i <= last; ++i) s += l.entries[static_cast<std::size_t>(i)];
    return s;
}

TEST(Reports, EveryReportInFull) {
    const std::string file = kesttest::WriteData("net.dat", Net());
    for (const auto& l : NetListings()) {
        const auto r = RunKestview({file, l.kind});
        EXPECT_EQ(r.out, Out(Select(l, 0, -1))) << "kind " << l.kind;
        EXPECT_EQ(r.status, 0) << "kind " << l.kind;
        EXPECT_EQ(r.err, "") << "kind " << l.kind;
    }
}

TEST(Reports, TheRangeRuleOfEveryReport) {
    constexpr int kEnd = -1, kNone = 99;  // last entry; first of an empty selection
    const struct {
        std::vector<std::string> range;
        int first, last;
    } cases[] = {
        {{}, 0, kEnd},
        {{"2"}, 2, kEnd},
        {{"2", "2"}, 2, 2},
        {{"1", "3"}, 1, 3},
        {{"1", "99"}, 1, kEnd},        // beyond the end
        {{"1", "65535"}, 1, kEnd},     // reads as -1
        {{"1", "32767"}, 1, kEnd},
        {{"3", "1"}, kNone, kEnd},     // from > to
        {{"40"}, kNone, kEnd},         // from beyond every table
        {{"0", "65534"}, kNone, kEnd}, // -2 is not corrected
        {{"0", "32768"}, kNone, kEnd}, // nor is -32768
        {{"65530", "1"}, 0, 1},        // from wraps to -6
        {{"32768"}, 0, kEnd},          // from wraps to -32768
    };
    const std::string file = kesttest::WriteData("net.dat", Net());
    for (const auto& l : NetListings()) {
        for (const auto& c : cases) {
            std::vector<std::string> args = {file, l.kind};
            args.insert(args.end(), c.range.begin(), c.range.end());
            std::string what = "kind " + std::string(l.kind) + " range";
            for (const auto& a : c.range) what += " " + a;
            const bool negative_from = !c.range.empty() && std::stoi(c.range[0]) > 32767;
            const auto r = RunKestview(args);
            if (negative_from && std::string(l.kind) == "3") {
                // The name order refuses a position below 0 like one beyond its end.
                EXPECT_EQ(r.out, Out(l.heading + Assert("index >= 0 && index < Num_s", "base.cpp", 235)))
                    << what;
                EXPECT_EQ(r.status, 1) << what;
                continue;
            }
            const std::string want = c.first == kNone ? l.heading : Select(l, c.first, c.last);
            EXPECT_EQ(r.out, Out(want)) << what;
            EXPECT_EQ(r.status, 0) << what;
        }
    }
}

// No stations, routes or links: a name pool of one empty name and the
// smallest node count the loader takes.
DataSet Empty() {
    DataSet ds;
    ds.raw_name_index = std::vector<uint16_t>{0};
    ds.raw_name_text = std::string(1, '\0');
    ds.header.num_node = 1;
    return ds;
}

TEST(Reports, EmptyTablesGiveTheHeadingAlone) {
    const std::string empty = kesttest::WriteData("empty.dat", Empty());
    for (const auto& l : NetListings()) {
        for (const std::vector<std::string>& range :
             std::vector<std::vector<std::string>>{{}, {"0", "0"}, {"0", "65535"}}) {
            std::vector<std::string> args = {empty, l.kind};
            args.insert(args.end(), range.begin(), range.end());
            const auto r = RunKestview(args);
            EXPECT_EQ(r.out, Out(l.heading)) << "kind " << l.kind << " with " << range.size();
            EXPECT_EQ(r.status, 0) << "kind " << l.kind;
        }
    }
    // Links without a single entry: no node table, every chain empty, while
    // the adjacency report still lists every link.
    DataSet no_entries = Net();
    for (auto& link : no_entries.links) link.entries.clear();
    no_entries.header.num_node = 1;
    const std::string file = kesttest::WriteData("no_entries.dat", no_entries);
    auto r = RunKestview({file, "2"});
    EXPECT_EQ(r.out, Out("[Node 情報]\n"));
    r = RunKestview({file, "1"});
    EXPECT_EQ(r.out, Out(Select(NetListing("1"), 0, -1)));
}

TEST(Reports, TheNodeFilterByChainLength) {
    // Chain lengths on Net(): link 0: 2, 1: 1, 2: 2, 3: 0, 4: 4, 5: 1.
    const struct {
        std::vector<std::string> args;  // from, to, max, min
        std::vector<int> blocks;
    } cases[] = {
        {{}, {0, 1, 2, 4, 5}},                        // absent: only empty chains are skipped
        {{"0", "65535", "0", "0"}, {0, 1, 2, 4, 5}},  // 0 sets no limit
        {{"0", "65535", "65535", "65535"}, {0, 1, 2, 4, 5}},
        {{"0", "65535", "40000", "40000"}, {0, 1, 2, 4, 5}},  // below 0: no limit
        {{"0", "65535", "4"}, {0, 1, 2, 4, 5}},       // max equal to the longest chain
        {{"0", "65535", "3"}, {0, 1, 2, 5}},          // one below it
        {{"0", "65535", "2"}, {0, 1, 2, 5}},
        {{"0", "65535", "1"}, {1, 5}},
        {{"0", "65535", "0", "1"}, {0, 1, 2, 4, 5}},  // min 1 sets no limit either
        {{"0", "65535", "0", "2"}, {0, 2, 4}},
        {{"0", "65535", "0", "4"}, {4}},              // min equal to the longest chain
        {{"0", "65535", "0", "5"}, {}},               // one beyond it
        {{"0", "65535", "2", "2"}, {0, 2}},
        {{"0", "65535", "1", "2"}, {}},               // max < min
        {{"1", "4", "0", "2"}, {2, 4}},               // within a range
    };
    const std::string file = kesttest::WriteData("net.dat", Net());
    const Listing& l = NetListing("2");
    for (const auto& c : cases) {
        std::vector<std::string> args = {file, "2"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::string what = "node report";
        for (const auto& a : c.args) what += " " + a;
        std::string want = l.heading;
        for (int b : c.blocks) want += l.entries[static_cast<std::size_t>(b)];
        const auto r = RunKestview(args);
        EXPECT_EQ(r.out, Out(want)) << what;
        EXPECT_EQ(r.status, 0) << what;
    }
}

TEST(Reports, WideIndexesAndLongNamesAreWrittenInFull) {
    // Link 10000 on a station and a route whose names fill the name buffer
    // (99 bytes each), with two nodes; every other link is empty.
    const std::string long_station = "長" + std::string(97, 'S');
    const std::string long_route = std::string(97, 'R') + "線";
    DataSet ds;
    ds.stations = {{"北", "きた"}, {long_station, std::nullopt}};
    ds.routes = {{"本線", 0, 0, 0, 0, {{0, 0}}}, {long_route, 0, 0, 0, 0, {{1, 0}}}};
    ds.links.assign(10003, dataset::Link{0, 0, {}});
    ds.links[10000] = {1, 1, {{10001, 0xFFFF}, {9999, 12345}}};
    const std::string file = kesttest::WriteData("wide.dat", ds);
    const std::string own = long_station + ", " + long_route + ", ";

    auto r = RunKestview({file, "1", "9998", "10001"});
    EXPECT_EQ(r.out, Out("[Adj 情報]\n9998, 北, 本線\n9999, 北, 本線\n10000, " + long_station + ", " + long_route +
                         "\n10001, 北, 本線\n"));
    r = RunKestview({file, "2"});
    EXPECT_EQ(r.out, Out("[Node 情報]\n[10000]\n" + own + "北, 本線, 65535\n" + own + "北, 本線, 12345\n"));
    EXPECT_EQ(r.status, 0);
}

// 7000 stations, 40 routes of 175 members and 7000 links: every listing
// is several times the size of the program's output block. Names are of
// many lengths (ASCII, kanji, half-width kana, a few of 99 bytes), only
// some stations have a reading, and link 0 holds a chain longer than any
// other, with repeated targets.
DataSet Big() {
    const char* const kanji[] = {"東", "西", "南", "北", "中", "新", "大", "小", "高", "本"};
    const char* const kana[] = {"ｱ", "ｶ", "ｻ", "ﾀ", "ﾅ", "ﾊ", "ﾏ", "ﾔ", "ﾗ", "ﾜ"};
    DataSet ds;
    for (int i = 0; i < 7000; ++i) {
        std::string name;
        if (i % 1000 == 999) {
            name = "長" + std::string(97, static_cast<char>('A' + i / 1000));
        } else if (i % 3 == 0) {
            name = "S" + std::to_string(i);
        } else if (i % 3 == 1) {
            name = std::string(kanji[i % 10]) + kanji[(i / 10) % 10] + (i % 7 == 1 ? "台" : "");
        } else {
            name = std::string(kana[i % 10]) + kana[(i / 7) % 10] + "ｰ";
        }
        std::optional<std::string> yomi;
        if (i % 5 == 0) yomi = "よみ" + std::to_string(i % 100);
        ds.stations.push_back({name, yomi});
    }
    for (int r = 0; r < 40; ++r) {
        dataset::Route ro{"線" + std::to_string(r), static_cast<int16_t>(r * 37 - 100)};
        for (int j = 0; j < 175; ++j)
            ro.members.push_back({static_cast<int16_t>((r * 175 + j * 13) % 7000), static_cast<int16_t>(j)});
        ds.routes.push_back(ro);
    }
    for (int i = 0; i < 7000; ++i) {
        dataset::Link link{static_cast<int16_t>(i), static_cast<int16_t>(i % 40), {}};
        for (int k = 0; k < i % 4; ++k)
            link.entries.push_back({static_cast<uint16_t>((i + 1 + 1000 * k) % 7000),
                                    static_cast<uint16_t>(i * 11 + k)});
        ds.links.push_back(link);
    }
    for (int k = 0; k < 30; ++k) ds.links[0].entries.push_back({static_cast<uint16_t>(k * 7 % 20), static_cast<uint16_t>(k)});
    std::vector<int16_t> order;
    for (int i = 0; i < 7000; ++i) order.push_back(static_cast<int16_t>((i * 4999) % 7000));
    ds.name_order = order;
    return ds;
}

std::string Pad4(int i) {
    std::string d = std::to_string(i);
    return std::string(d.size() < 4 ? 4 - d.size() : 0, '0') + d;
}

// The listings of Big(), written from the data set by the rules of each report.
std::string BigListing(const DataSet& ds, const std::string& kind) {
    auto station = [&](int s) { return ds.stations[static_cast<std::size_t>(s)].name; };
    auto yomi = [&](int s) { return ds.stations[static_cast<std::size_t>(s)].yomi.value_or(""); };
    auto route = [&](int r) { return ds.routes[static_cast<std::size_t>(r)].name; };
    std::string out;
    if (kind == "1") {
        out = "[Adj 情報]\n";
        for (std::size_t i = 0; i < ds.links.size(); ++i)
            out += Pad4(static_cast<int>(i)) + ", " + station(ds.links[i].s_id) + ", " + route(ds.links[i].r_id) + "\n";
    } else if (kind == "2") {
        out = "[Node 情報]\n";
        for (std::size_t i = 0; i < ds.links.size(); ++i) {
            const auto& l = ds.links[i];
            // The chain: targets in the order first stored, the last value of each.
            std::vector<std::pair<uint16_t, uint16_t>> chain;
            for (const auto& e : l.entries) {
                auto it = std::find_if(chain.begin(), chain.end(), [&](auto& c) { return c.first == e.a_idx; });
                if (it == chain.end()) chain.push_back({e.a_idx, e.value});
                else it->second = e.value;
            }
            if (chain.empty()) continue;
            out += "[" + Pad4(static_cast<int>(i)) + "]\n";
            for (const auto& [t, v] : chain) {
                const auto& tl = ds.links[t];
                out += station(l.s_id) + ", " + route(l.r_id) + ", " + station(tl.s_id) + ", " + route(tl.r_id) +
                       ", " + std::to_string(v) + "\n";
            }
        }
    } else if (kind == "3") {
        out = "[駅名 情報]\n";
        for (int16_t s : *ds.name_order) out += station(s) + ", " + yomi(s) + "\n";
    } else if (kind == "6") {
        out = "[駅名 情報2]\n";
        for (std::size_t s = 0; s < ds.stations.size(); ++s)
            out += std::to_string(s) + "," + station(static_cast<int>(s)) + "," + yomi(static_cast<int>(s)) + "\n";
    } else if (kind == "7") {
        out = "[路線 情報2]\n";
        for (const auto& ro : ds.routes) {
            out += "#" + ro.name + "," + std::to_string(static_cast<uint16_t>(ro.xfer_cost)) + "\n";
            for (const auto& m : ro.members) out += station(m.station) + "\n";
        }
    } else if (kind == "4") {
        out = "[路線 情報]\n";
        for (const auto& ro : ds.routes) out += ro.name + " " + std::to_string(static_cast<uint16_t>(ro.xfer_cost)) + "\n";
    }
    return out;
}

TEST(Reports, ReportsManyTimesTheOutputBlockComeWhole) {
    const DataSet ds = Big();
    const std::string file = kesttest::WriteData("big.dat", ds);
    for (const char* kind : {"1", "2", "3", "4", "6", "7"}) {
        const std::string want = Out(BigListing(ds, kind));
        const auto r = RunKestview({file, kind});
        EXPECT_EQ(r.out.size(), want.size()) << "kind " << kind;
        EXPECT_TRUE(r.out == want) << "kind " << kind << ": first difference at byte "
                                   << std::mismatch(r.out.begin(), r.out.end(), want.begin(), want.end()).first -
                                          r.out.begin();
        EXPECT_EQ(r.status, 0) << "kind " << kind;
    }
    // Stopped late in a report: everything before the bad record is there,
    // in order, and the assertion report comes after it.
    DataSet bad = ds;
    bad.links[6990].r_id = 40;
    const std::string bad_file = kesttest::WriteData("big_bad.dat", bad);
    std::string before = BigListing(ds, "1");
    before = before.substr(0, before.find("6990, "));
    const auto r = RunKestview({bad_file, "1"});
    const std::string want =
        Out(before + "6990, " + ds.stations[6990].name + ", " + Assert("index < Num_r", "base.cpp", 221));
    EXPECT_TRUE(r.out == want) << r.out.size() << " bytes, " << want.size() << " expected";
    EXPECT_EQ(r.status, 1);
}

// Net() with one change, for the failure cases.
template <typename F>
DataSet NetWith(F change) {
    DataSet ds = Net();
    change(ds);
    return ds;
}

TEST(Reports, ABadIndexStopsTheReportWhereItIsMet) {
    const std::string not_station = Assert("index < Num_s", "base.cpp", 214);
    const std::string negative_station = Assert("index >= 0", "base.cpp", 214);
    const std::string not_route = Assert("index < Num_r", "base.cpp", 221);
    const std::string negative_route = Assert("index >= 0", "base.cpp", 221);
    const std::string no_target = Assert("(a_idx & 0x7FFF) < Num_adj", "graph.cpp", 1702);
    const std::string adj_before = Select(NetListing("1"), 0, 1);
    const std::string node_before = Select(NetListing("2"), 0, 1);
    const std::string rosen2_before = Select(NetListing("7"), 0, 1);

    const struct {
        const char* what;
        DataSet ds;
        const char* kind;
        std::string want;
    } cases[] = {
        // Adjacency report: the index, then each name as it is resolved.
        {"link station beyond", NetWith([](DataSet& d) { d.links[2].s_id = 6; }), "1",
         adj_before + "0002, " + not_station},
        {"link station negative", NetWith([](DataSet& d) { d.links[2].s_id = -1; }), "1",
         adj_before + "0002, " + negative_station},
        {"link route beyond", NetWith([](DataSet& d) { d.links[2].r_id = 4; }), "1",
         adj_before + "0002, 東京, " + not_route},
        {"link route negative", NetWith([](DataSet& d) { d.links[2].r_id = -3; }), "1",
         adj_before + "0002, 東京, " + negative_route},
        // Node report: a bad own index stops right after the block header
        // (link 4 is no node's target), a bad target after the line's prefix.
        {"own station beyond", NetWith([](DataSet& d) { d.links[4].s_id = 6; }), "2",
         Select(NetListing("2"), 0, 3) + "[0004]\n" + not_station},
        {"own route negative", NetWith([](DataSet& d) { d.links[4].r_id = -1; }), "2",
         Select(NetListing("2"), 0, 3) + "[0004]\n" + negative_route},
        // Link 3 has no chain of its own, so only link 2's node reaches it.
        {"target station beyond", NetWith([](DataSet& d) { d.links[3].s_id = 6; }), "2",
         node_before + "[0002]\n東京, 山手線, " + not_station},
        {"target route beyond", NetWith([](DataSet& d) { d.links[3].r_id = 4; }), "2",
         node_before + "[0002]\n東京, 山手線, 新宿, " + not_route},
        // Targets at and beyond the link count: the spare records behind the
        // last link must not be taken for links.
        {"target is the link count", NetWith([](DataSet& d) { d.links[1].entries.push_back({6, 1}); }), "2",
         Select(NetListing("2"), 0, 0) + "[0001]\n神田, 中央線, 東京, 中央線, 2\n神田, 中央線, " + no_target},
        {"target 0x7FFF", NetWith([](DataSet& d) { d.links[1].entries.push_back({0xFFFF, 1}); }), "2",
         Select(NetListing("2"), 0, 0) + "[0001]\n神田, 中央線, 東京, 中央線, 2\n神田, 中央線, " + no_target},
        // Station names in name order: the entry is tested when it is used.
        {"name order beyond", NetWith([](DataSet& d) { d.name_order = std::vector<int16_t>{4, 0, 6, 2, 1, 3}; }),
         "3", "[駅名 情報]\n新宿, しんじゅく\n東京, とうきょう\n" + not_station},
        {"name order negative", NetWith([](DataSet& d) { d.name_order = std::vector<int16_t>{4, 0, -1, 2, 1, 3}; }),
         "3", "[駅名 情報]\n新宿, しんじゅく\n東京, とうきょう\n" + negative_station},
        // Routes with members: the route's own line and earlier members stay.
        {"member beyond", NetWith([](DataSet& d) { d.routes[2].members[2].station = 6; }), "7",
         rosen2_before + "#山手線,65535\n東京\n神田\n" + not_station},
        {"member negative", NetWith([](DataSet& d) { d.routes[2].members[2].station = -2; }), "7",
         rosen2_before + "#山手線,65535\n東京\n神田\n" + negative_station},
    };
    for (const auto& c : cases) {
        const auto r = RunKestview({kesttest::WriteData("bad.dat", c.ds), c.kind});
        EXPECT_EQ(r.out, Out(c.want)) << c.what;
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.err, "") << c.what;
    }
}

}  // namespace
