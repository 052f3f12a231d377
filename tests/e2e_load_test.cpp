// Loading whole data files: the count report, and every way the loader
// refuses a file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures.h"
#include "harness.h"

namespace {

using dataset::DataSet;
using kesttest::LinksOnly;
using kesttest::Out;
using kesttest::Small;
using kesttest::RunKestview;

// The line number is part of the expected text, so a case passes only when the file is refused by
// exactly that check, not by a neighbour with the same expression. Callers put the banner in
// front.
std::string AssertLine(const std::string& expr, int line) {
    return kesttest::Sjis("Assertion failed: " + expr + ", file datcom.cpp, line " +
                          std::to_string(line) + "\n");
}

// n is the number of nodes the loader has built, not the num_node of the header: a file without
// entries reports 0 although its header says 1.
std::string Counts(int s, int r, int a, int n) {
    return "    駅数 = " + std::to_string(s) + ", 路線数 = " + std::to_string(r) +
           ", Adj-Link数 = " + std::to_string(a) + ", Node数 = " + std::to_string(n) + "\n";
}

TEST(Load, CountReportOfSmallFiles) {
    DataSet empty_route = Small();
    // A route without members raises only the route count, from 1 to 2.
    empty_route.routes.push_back({"空線", 1, 0, 0, 0, {}});
    DataSet no_entries = Small();
    for (auto& l : no_entries.links) l.entries.clear();
    no_entries.header.num_node = 1;  // the loader insists on at least one
    DataSet duplicates = Small();
    // Bit 15 is the cancel flag and no part of the target, so 0x8001 leads to link 1. SetNode
    // finds that target in the chain and overwrites its value, which leaves 6 nodes for 7 entries.
    duplicates.links[0].entries.push_back({0x8001, 9});  // same target as the first entry
    const struct { const char* what; DataSet ds; std::string want; } cases[] = {
        {"small", Small(), Counts(3, 1, 4, 6)},
        {"empty route", empty_route, Counts(3, 2, 4, 6)},
        {"no link entries", no_entries, Counts(3, 1, 4, 0)},
        {"repeated target", duplicates, Counts(3, 1, 4, 6)},
    };
    for (const auto& c : cases) {
        const std::string file = kesttest::WriteData("count.dat", c.ds);
        const auto r = RunKestview({file});
        EXPECT_EQ(r.out, Out(c.want)) << c.what;
        EXPECT_EQ(r.status, 0) << c.what;
    }
}

TEST(Load, KindsWithoutAReportOfTheirOwnCount) {
    const std::string file = kesttest::WriteData("kinds.dat", Small());
    // Numbers without a report, numbers beyond the signed 16-bit range and a word that is no
    // number all end in the count report, and the arguments after the kind change nothing.
    for (const char* kind : {"0", "5", "8", "9", "65535", "-1", "abc", "32768"}) {
        const auto r = RunKestview({file, kind, "1", "2", "3", "4", "extra"});
        EXPECT_EQ(r.out, Out(Counts(3, 1, 4, 6))) << kind;
        EXPECT_EQ(r.status, 0) << kind;
    }
}

// Takes its vector by value, so one built image serves many cuts. The size has to lie within the
// image, as resize would otherwise append zeros.
std::vector<uint8_t> Cut(std::vector<uint8_t> bytes, uint32_t size) {
    bytes.resize(size);
    return bytes;
}

TEST(Load, EveryRefusalOfTheLoader) {
    const dataset::Image img = *dataset::Build(Small());
    const dataset::Layout& at = img.layout;
    // Here the links follow the 64-byte header directly, so the cuts below are counted by hand: 64
    // + 3 is inside the first 6-byte link head, 64 + 6 + 2 inside its first 4-byte entry, and 64 +
    // 6 + 8 behind two entries, where the next head is due.
    const dataset::Image links = *dataset::Build(LinksOnly());
    auto patched = [&](DataSet ds) { return dataset::Build(ds)->bytes; };
    DataSet bad_magic = Small();
    bad_magic.header.magic = std::array<uint8_t, 4>{0x41, 0x44, 0x33, 0x1A};
    DataSet no_nodes = Small();
    no_nodes.header.num_node = 0;
    DataSet negative_nodes = Small();
    negative_nodes.header.num_node = -5;
    DataSet over_budget = Small();
    // 6 - 101 = -95, which meets the same check as 0 and -5.
    over_budget.header.num_node = 6 - 101;  // wraps negative: refused as below 1
    DataSet no_names = Small();
    no_names.header.num_name = 0;
    DataSet no_text = Small();
    no_text.header.size_name = 0;
    // Without names or name text the run ends in a check of ltool.cpp and not in one of the
    // loader's own.
    const std::string far =
        kesttest::Sjis("Assertion failed: FarPtr[ Num_fardata ], file ltool.cpp, line 191\n");

    // The cuts leave part of a record or nothing of it. With 6-byte stations, station + 8 keeps
    // one whole and 2 bytes of the second; with 4-byte order records, station_order + 5 keeps one
    // and 1 byte; route + 12 keeps the 10-byte route head and half a member. A layout change moves
    // these offsets, and a change to the loader's checks moves the expected line numbers.
    const struct { const char* what; std::vector<uint8_t> bytes; std::string want; } cases[] = {
        {"wrong magic", patched(bad_magic), "E005:Obsolete Data"},
        {"empty file", {}, AssertLine("FreadBuf( (char*) &DatHeader, sizeof DatHeader ) == sizeof DatHeader", 405)},
        {"cut in the header", Cut(img.bytes, 63), AssertLine("FreadBuf( (char*) &DatHeader, sizeof DatHeader ) == sizeof DatHeader", 405)},
        {"cut at the stations", Cut(img.bytes, at.station), AssertLine("FreadBuf( DatTmp, 6 ) == 6", 427)},
        {"cut in a station", Cut(img.bytes, at.station + 8), AssertLine("FreadBuf( DatTmp, 6 ) == 6", 427)},
        {"cut in the orders", Cut(img.bytes, at.station_order + 5), AssertLine("FreadBuf( DatTmp, 4 ) == 4", 439)},
        {"cut at the routes", Cut(img.bytes, at.route), AssertLine("FreadBuf( DatTmp, 10 ) == 10", 450)},
        {"cut in a member", Cut(img.bytes, at.route + 12), AssertLine("FreadBuf( DatTmp, 4 ) == 4", 464)},
        {"cut in the name index", Cut(img.bytes, at.name_index + 1), AssertLine("FreadBuf( DatTmp, rsize ) == rsize", 479)},
        {"cut in the name text", Cut(img.bytes, at.flags - 1), AssertLine("FreadBuf( DatTmp, rsize ) == rsize", 494)},
        {"cut in the flags", Cut(img.bytes, at.end - 1), AssertLine("FreadBuf( DatTmp, 2 ) == 2", 505)},
        {"num_node 0", patched(no_nodes), AssertLine("DatHeader.num_node > 0", 517)},
        {"num_node negative", patched(negative_nodes), AssertLine("DatHeader.num_node > 0", 517)},
        {"num_node wrapped", patched(over_budget), AssertLine("DatHeader.num_node > 0", 517)},
        {"cut in a link head", Cut(links.bytes, 64 + 3), AssertLine("FreadBuf( DatTmp, 6 ) == 6", 524)},
        {"cut at a link head", Cut(links.bytes, 64 + 6 + 8), AssertLine("FreadBuf( DatTmp, 6 ) == 6", 524)},
        {"cut in an entry", Cut(links.bytes, 64 + 6 + 2), AssertLine("FreadBuf( DatTmp, 4 ) == 4", 535)},
        {"num_name 0", patched(no_names), far},
        {"size_name 0", patched(no_text), far},
    };
    for (const auto& c : cases) {
        const std::string file = kesttest::WriteBytes("refused.dat", c.bytes);
        const auto r = RunKestview({file, "7"});
        // Kind 7 asks for a report, yet nothing of it may appear: the output is the banner and the
        // refusal alone.
        EXPECT_EQ(r.out, kesttest::Banner() + c.want) << c.what;
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.err, "") << c.what;
    }
}

TEST(Load, TheNodeBudgetIsNumNodePlusOneHundred) {
    // 150 entries on distinct targets; num_node 50 gives a budget of exactly
    // 150, num_node 49 one entry too few.
    DataSet ds;
    ds.stations = {{"駅", "えき"}};
    ds.routes = {{"線", 0, 0, 0, 0, {{0, 0}}}};
    ds.links.resize(150, dataset::Link{0, 0, {}});
    // All entries hang on link 0, and their targets are distinct because a repeated one would
    // reuse its node and not use up the budget. The 150 links make each target from 0 to 149 an
    // existing link.
    for (uint16_t i = 0; i < 150; ++i) ds.links[0].entries.push_back({i, i});
    ds.header.num_node = 50;
    auto r = RunKestview({kesttest::WriteData("budget.dat", ds)});
    EXPECT_EQ(r.out, Out(Counts(1, 1, 150, 150)));
    ds.header.num_node = 49;
    r = RunKestview({kesttest::WriteData("budget.dat", ds)});
    // The refusal is the loader's own assertion, not the node overflow message of GraphError.
    EXPECT_EQ(r.out, kesttest::Banner() + AssertLine("num_n", 541));
    EXPECT_EQ(r.status, 1);
}

TEST(Load, TheBudgetHoldsAtTheLargestNodeCount) {
    // num_node 32767: 32867 entries load, one more is refused, although
    // num_node + 100 does not fit a signed 16-bit number.
    DataSet ds;
    ds.stations = {{"駅", "えき"}};
    ds.routes = {{"線", 0, 0, 0, 0, {{0, 0}}}};
    ds.links.resize(32767, dataset::Link{0, 0, {}});
    // One node per link, each link leading to itself: 32767 nodes.
    for (uint16_t i = 0; i < 32767; ++i) ds.links[i].entries.push_back({i, 1});
    // Link 0 already holds target 0, so targets 1 to 100 are new to its chain and bring the total
    // to 32767 + 100 = 32867.
    for (uint16_t i = 0; i < 100; ++i) ds.links[0].entries.push_back({static_cast<uint16_t>(i + 1), 2});
    ds.header.num_node = 32767;
    auto r = RunKestview({kesttest::WriteData("limit.dat", ds)});
    EXPECT_EQ(r.out, Out(Counts(1, 1, 32767, 32867)));
    // Link 1 holds only target 1, so target 5 needs a new node, the 32868th.
    ds.links[1].entries.push_back({5, 3});
    r = RunKestview({kesttest::WriteData("limit.dat", ds)});
    EXPECT_EQ(r.out, kesttest::Banner() + AssertLine("num_n", 541));
}

TEST(Load, NamesReadInPiecesComeOutWhole) {
    // 150 stations with readings: 300 names, an index of 512 + 88 bytes;
    // and a route name that makes the text 4 x 512 + 1 bytes long.
    DataSet ds;
    std::string want = "[駅名 情報2]\n";
    std::size_t text = 0;
    for (int i = 0; i < 150; ++i) {
        const std::string name = "駅" + std::to_string(i);
        const std::string yomi = "えき" + std::to_string(i);
        ds.stations.push_back({name, yomi});
        want += std::to_string(i) + "," + name + "," + yomi + "\n";
        // The 2 counts the terminators of the name and the reading.
        text += dataset::ToSjis(name).size() + dataset::ToSjis(yomi).size() + 2;
    }
    // The stations' texts come to 1880 bytes, so the route name gets 2049 - 1880 - 1 = 168
    // letters, and its terminator is the last byte of the 2049.
    ds.routes = {{std::string(2049 - text - 1, 'R'), 0, 0, 0, 0, {}}};
    ds.links = {{0, 0, {{0, 1}}}};
    const dataset::Image img = *dataset::Build(ds);
    // If the layout missed these sizes, the report could still be right without a read crossing
    // the piece borders, so the test stops here. The route's name is the 301st index entry.
    ASSERT_EQ(img.layout.flags - img.layout.name_text, 2049u);
    ASSERT_EQ(img.layout.name_text - img.layout.name_index, 2u * 301);
    const auto r = RunKestview({kesttest::WriteBytes("names.dat", img.bytes), "6"});
    EXPECT_EQ(r.out, Out(want));
}

TEST(Load, AFileAtTheFormatsLimitsLoadsInEveryTable) {
    // 32767 stations sharing 300 names, 32767 links each with one entry,
    // nodes beyond 64 KB, a long route: the last record of each table.
    DataSet ds;
    std::string text;
    std::vector<uint16_t> index;
    for (int i = 0; i < 300; ++i) {
        // Taken before the name is appended, so that entry i is the offset at which name i starts.
        index.push_back(static_cast<uint16_t>(text.size()));
        text += dataset::ToSjis("駅" + std::to_string(i)) + std::string(1, '\0');
    }
    // Sharing the names keeps the text small: the index holds 16-bit offsets, and 32767 names of
    // at least 4 bytes each would run past 65535.
    ds.raw_name_index = index;
    ds.raw_name_text = text;
    for (int i = 0; i < 32767; ++i) {
        dataset::Station st{"", std::nullopt};
        st.name_no = static_cast<int16_t>(i % 300);
        ds.stations.push_back(st);
    }
    dataset::Route ro{"", 7, 0, 0, 0, {}};
    ro.name_no = 299;
    // The members run backwards from the last station, so the route reaches station 32766 first
    // and ends at 32766 - 7999 = 24767.
    for (int i = 0; i < 8000; ++i) ro.members.push_back({static_cast<int16_t>(32766 - i), 0});
    ds.routes = {ro};
    for (int i = 0; i < 32767; ++i)
        ds.links.push_back({static_cast<int16_t>(i), 0, {{static_cast<uint16_t>(32766 - i), 9}}});

    const std::string file = kesttest::WriteData("big.dat", ds);
    auto r = RunKestview({file});
    EXPECT_EQ(r.out, Out(Counts(32767, 1, 32767, 32767)));
    r = RunKestview({file, "6", "32766"});
    EXPECT_EQ(r.out, Out("[駅名 情報2]\n32766,駅66,\n"));  // 32766 % 300 = 66
    r = RunKestview({file, "1", "32766"});
    EXPECT_EQ(r.out, Out("[Adj 情報]\n32766, 駅66, 駅299\n"));
    // The last link leads to link 32766 - 32766 = 0, so the line pairs the last station's name
    // with that of station 0, then gives the entry's value, 9.
    r = RunKestview({file, "2", "32766"});
    EXPECT_EQ(r.out, Out("[Node 情報]\n[32766]\n駅66, 駅299, 駅0, 駅299, 9\n"));
    r = RunKestview({file, "7"});
    // Keeps the subtraction below from wrapping when the output is unexpectedly short.
    ASSERT_GT(r.out.size(), 20u);
    // Station 24767 has name 24767 % 300 = 167, so the report must end in 駅167, the route's last
    // member.
    const std::string tail = kesttest::Sjis("駅" + std::to_string((32766 - 7999) % 300) + "\n");
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
}

}  // namespace
