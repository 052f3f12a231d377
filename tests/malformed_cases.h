// The malformed suite's files: damaged and hostile data files, each with the
// arguments of the run that meets the damage and how the viewer ends it (its
// last line and its status). The suite itself runs them through kestview;
// other end-to-end tests run the same files through their own commands.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dataset/model.h"
#include "fixtures.h"

namespace kesttest::malformed {

using dataset::DataSet;
using Bytes = std::vector<uint8_t>;

// No stations; one route "R" without members; one link with one entry. The
// route section is followed only by 6 bytes (name index, text, flag).
inline DataSet Tiny() {
    DataSet ds;
    ds.routes = {{"R", 0, 0, 0, 0, {}}};
    ds.links = {{0, 0, {{0, 1}}}};
    return ds;
}

// 150 stations with readings: 300 names, an index of 512 + 88 bytes.
inline DataSet ManyNames() {
    DataSet ds;
    for (int i = 0; i < 150; ++i) ds.stations.push_back({"駅" + std::to_string(i), "えき" + std::to_string(i)});
    ds.routes = {{"線", 0, 0, 0, 0, {{0, 0}}}};
    ds.links = {{0, 0, {{0, 1}}}};
    return ds;
}

inline DataSet With(DataSet ds, const std::function<void(DataSet&)>& change) {
    change(ds);
    return ds;
}

inline Bytes File(const DataSet& ds) { return dataset::Build(ds)->bytes; }
inline dataset::Layout At(const DataSet& ds) { return dataset::Build(ds)->layout; }

inline Bytes Cut(const DataSet& ds, uint32_t size) {
    Bytes b = File(ds);
    b.resize(size);
    return b;
}

// The name text of Small() as built, for raw edits at its end.
inline std::string SmallText() {
    const dataset::Image img = *dataset::Build(Small());
    return std::string(img.bytes.begin() + img.layout.name_text, img.bytes.begin() + img.layout.flags);
}

// The name index of Small() as built: the offsets of names 0 to 5.
inline std::vector<uint16_t> SmallIndex() {
    const dataset::Image img = *dataset::Build(Small());
    std::vector<uint16_t> index;
    for (uint32_t at = img.layout.name_index; at < img.layout.name_text; at += 2)
        index.push_back(static_cast<uint16_t>(img.bytes[at] | (img.bytes[at + 1] << 8)));
    return index;
}

inline DataSet WithIndexEntry(std::size_t k, uint16_t off) {
    DataSet ds = Small();
    ds.raw_name_index = SmallIndex();
    ds.raw_name_index->at(k) = off;
    return ds;
}

inline std::string Assert(const std::string& expr, const std::string& file, int line) {
    return "Assertion failed: " + expr + ", file " + file + ", line " + std::to_string(line) + "\n";
}
inline std::string Loader(const std::string& expr, int line) { return Assert(expr, "datcom.cpp", line); }

struct Row {
    std::string what;
    Bytes file;
    std::vector<std::string> args;  // after the file name
    std::string last;               // readable text of the last line
    int status;
};

inline std::vector<Row> Table() {
    const std::string station_read = Loader("FreadBuf( DatTmp, 6 ) == 6", 427);
    const std::string order_read = Loader("FreadBuf( DatTmp, 4 ) == 4", 439);
    const std::string route_read = Loader("FreadBuf( DatTmp, 10 ) == 10", 450);
    const std::string member_read = Loader("FreadBuf( DatTmp, 4 ) == 4", 464);
    const std::string index_read = Loader("FreadBuf( DatTmp, rsize ) == rsize", 479);
    const std::string text_read = Loader("FreadBuf( DatTmp, rsize ) == rsize", 494);
    const std::string flag_read = Loader("FreadBuf( DatTmp, 2 ) == 2", 505);
    const std::string head_read = Loader("FreadBuf( DatTmp, 6 ) == 6", 524);
    const std::string entry_read = Loader("FreadBuf( DatTmp, 4 ) == 4", 535);
    const std::string budget = Loader("num_n", 541);
    const std::string no_nodes = Loader("DatHeader.num_node > 0", 517);
    const std::string no_table = Assert("FarPtr[ Num_fardata ]", "ltool.cpp", 191);
    const std::string not_station = Assert("index < Num_s", "base.cpp", 214);
    const std::string negative_station = Assert("index >= 0", "base.cpp", 214);
    const std::string not_route = Assert("index < Num_r", "base.cpp", 221);
    const std::string negative_route = Assert("index >= 0", "base.cpp", 221);
    const std::string no_name = Assert("k >= 0 && k < Num_name", "namepool.cpp", 61);
    const std::string no_text = Assert("off < Size_name", "namepool.cpp", 63);
    const std::string no_target = Assert("(a_idx & 0x7FFF) < Num_adj", "graph.cpp", 1702);
    const std::string pool = "E000:Out of near-memory(-m)";
    const std::string counts = "    駅数 = 3, 路線数 = 1, Adj-Link数 = 4, Node数 = 6\n";
    const std::string last_member = "白金\n";  // kind 7 of Small()

    const dataset::Layout at = At(Small());
    const dataset::Layout many = At(ManyNames());
    const DataSet long_text = With(Small(), [](DataSet& d) { d.routes[0].name = std::string(1000, 'R'); });
    const dataset::Layout text_at = At(long_text);
    const uint32_t text_size = static_cast<uint32_t>(SmallText().size());

    Bytes appended = File(Small());
    appended.insert(appended.end(), {0x41, 0x44, 0x34, 0x1A, 0xFF, 0xFF, 0x00});

    std::vector<Row> rows = {
        // --- Truncation at the section boundaries: the first read that
        // comes up short names its section.
        {"cut after the header", Cut(Small(), 64), {"0"}, station_read, 1},
        {"cut at the station orders", Cut(Small(), at.station_order), {"0"}, order_read, 1},
        {"cut inside a route head", Cut(Small(), at.route + 5), {"0"}, route_read, 1},
        {"cut after a route head", Cut(Small(), at.route + 10), {"0"}, member_read, 1},
        {"cut at the name index", Cut(Small(), at.name_index), {"0"}, index_read, 1},
        {"cut after the first index piece", Cut(ManyNames(), many.name_index + 512), {"0"}, index_read, 1},
        {"cut at the name text", Cut(Small(), at.name_text), {"0"}, text_read, 1},
        {"cut after the first text piece", Cut(long_text, text_at.name_text + 512), {"0"}, text_read, 1},
        {"cut after the second text piece", Cut(long_text, text_at.name_text + 1024), {"0"}, text_read, 1},
        {"cut at the route flags", Cut(Small(), at.flags), {"0"}, flag_read, 1},
        {"cut at the adjacency section", Cut(LinksOnly(), 64), {"0"}, head_read, 1},
        {"cut between two entries", Cut(LinksOnly(), 64 + 6 + 4), {"0"}, entry_read, 1},
        {"bytes after the flags are never read", appended, {"7"}, last_member, 0},

        // --- Header counts at 0, -1, -32768 and 32767. Negative counts read
        // nothing, tables take the count as unsigned; a count beyond the file
        // is a short read in its own section.
        {"num_adj 0", File(With(Small(), [](DataSet& d) { d.header.num_adj = 0; })), {"1"}, "[Adj 情報]\n", 0},
        {"num_adj -1", File(With(Small(), [](DataSet& d) { d.header.num_adj = -1; })), {"0"},
         "    駅数 = 3, 路線数 = 1, Adj-Link数 = 65535, Node数 = 0\n", 0},
        {"num_adj -32768", File(With(Small(), [](DataSet& d) { d.header.num_adj = -32768; })), {"2"},
         "[Node 情報]\n", 0},
        {"num_adj 32767", File(With(LinksOnly(), [](DataSet& d) { d.header.num_adj = 32767; })), {"0"}, head_read, 1},
        {"num_adj -20: no adjacency table", File(With(Small(), [](DataSet& d) { d.header.num_adj = -20; })), {"0"},
         no_table, 1},
        // Without stations, the route run starts on the station records; the
        // first link's station is then beyond the count.
        {"num_s 0", File(With(Small(), [](DataSet& d) { d.header.num_s = 0; })), {"1"},
         "0000, " + not_station, 1},
        {"num_s -1", File(With(Small(), [](DataSet& d) { d.header.num_s = -1; })), {"0"},
         "    駅数 = 65535, 路線数 = 1, Adj-Link数 = 4, Node数 = 6\n", 0},
        {"num_s -32768", File(With(Small(), [](DataSet& d) { d.header.num_s = -32768; })), {"3"}, "[駅名 情報]\n", 0},
        {"num_s 32767", File(With(Small(), [](DataSet& d) { d.header.num_s = 32767; })), {"0"}, station_read, 1},
        {"num_s -100: no station table", File(With(Small(), [](DataSet& d) { d.header.num_s = -100; })), {"0"},
         no_table, 1},
        {"num_r 0", File(With(Small(), [](DataSet& d) { d.header.num_r = 0; })), {"4"}, "[路線 情報]\n", 0},
        {"num_r -1: no route table", File(With(Small(), [](DataSet& d) { d.header.num_r = -1; })), {"0"}, no_table, 1},
        {"num_r -32768", File(With(Small(), [](DataSet& d) { d.header.num_r = -32768; })), {"7"}, "[路線 情報2]\n", 0},
        {"num_r 32767", File(With(Tiny(), [](DataSet& d) { d.header.num_r = 32767; })), {"0"}, route_read, 1},
        {"num_name -1", File(With(Small(), [](DataSet& d) { d.header.num_name = -1; })), {"6"}, "0," + no_name, 1},
        {"num_name -32768", File(With(Small(), [](DataSet& d) { d.header.num_name = -32768; })), {"4"}, no_name, 1},
        {"num_name 32767", File(With(Small(), [](DataSet& d) { d.header.num_name = 32767; })), {"0"}, index_read, 1},
        {"size_name 0xFFFF", File(With(Small(), [](DataSet& d) { d.header.size_name = 0xFFFF; })), {"0"}, text_read, 1},
        {"size_name 0x8000", File(With(Small(), [](DataSet& d) { d.header.size_name = 0x8000; })), {"0"}, text_read, 1},
        {"size_name 0x7FFF", File(With(Small(), [](DataSet& d) { d.header.size_name = 0x7FFF; })), {"0"}, text_read, 1},
        {"num_node -32768", File(With(Small(), [](DataSet& d) { d.header.num_node = -32768; })), {"0"}, no_nodes, 1},
        {"num_node 32767", File(With(Small(), [](DataSet& d) { d.header.num_node = 32767; })), {"2"},
         "青山, 中央線, 青山, 中央線, 7\n", 0},

        // --- Offsets. A seek before the start fails and leaves the stream
        // at the end of this small file (the header's read took it whole).
        {"ofs_station -1", File(With(Small(), [](DataSet& d) { d.header.ofs_station = -1; })), {"0"}, station_read, 1},
        {"ofs_station INT32_MIN", File(With(Small(), [](DataSet& d) { d.header.ofs_station = INT32_MIN; })), {"0"},
         station_read, 1},
        {"ofs_station at the end", File(With(Small(), [&](DataSet& d) {
             d.header.ofs_station = static_cast<int32_t>(at.end); })), {"0"}, station_read, 1},
        {"ofs_station INT32_MAX", File(With(Small(), [](DataSet& d) { d.header.ofs_station = INT32_MAX; })), {"0"},
         station_read, 1},
        {"ofs_station on the route flags", File(With(Small(), [&](DataSet& d) {
             d.header.ofs_station = static_cast<int32_t>(at.flags); })), {"0"}, station_read, 1},
        // Stations read from the header: the first name number is the magic's
        // first two bytes, far beyond the six names.
        {"ofs_station on the header", File(With(Small(), [](DataSet& d) { d.header.ofs_station = 0; })), {"6"},
         "0," + no_name, 1},
        {"ofs_flags -1", File(With(Small(), [](DataSet& d) { d.header.ofs_flags = -1; })), {"0"}, flag_read, 1},
        {"ofs_flags INT32_MAX", File(With(Small(), [](DataSet& d) { d.header.ofs_flags = INT32_MAX; })), {"0"},
         flag_read, 1},
        {"ofs_flags on the header", File(With(Small(), [](DataSet& d) { d.header.ofs_flags = 0; })), {"7"},
         last_member, 0},
        {"ofs_name_index is not read", File(With(Small(), [](DataSet& d) { d.header.ofs_name_index = -1; })), {"3"},
         "白金, \n", 0},
        {"ofs_name_text is not read", File(With(Small(), [](DataSet& d) { d.header.ofs_name_text = INT32_MAX; })),
         {"3"}, "白金, \n", 0},

        // --- Indexes in records at both extremes, met by the report that
        // resolves them.
        {"member 32767", File(With(Small(), [](DataSet& d) { d.routes[0].members[1].station = 32767; })), {"7"},
         not_station, 1},
        {"member -32768", File(With(Small(), [](DataSet& d) { d.routes[0].members[1].station = -32768; })), {"7"},
         negative_station, 1},
        {"s_id 32767", File(With(Small(), [](DataSet& d) { d.links[0].s_id = 32767; })), {"1"}, "0000, " + not_station, 1},
        {"s_id -32768", File(With(Small(), [](DataSet& d) { d.links[0].s_id = -32768; })), {"1"},
         "0000, " + negative_station, 1},
        {"r_id 32767", File(With(Small(), [](DataSet& d) { d.links[0].r_id = 32767; })), {"1"},
         "0000, 青山, " + not_route, 1},
        {"r_id -32768", File(With(Small(), [](DataSet& d) { d.links[0].r_id = -32768; })), {"1"},
         "0000, 青山, " + negative_route, 1},
        {"target's s_id -32768", File(With(Small(), [](DataSet& d) { d.links[1].s_id = -32768; })), {"2"},
         "青山, 中央線, " + negative_station, 1},
        {"target's r_id 32767", File(With(Small(), [](DataSet& d) { d.links[2].r_id = 32767; })), {"2"},
         "青山, 中央線, 白金, " + not_route, 1},
        {"name order 32767", File(With(Small(), [](DataSet& d) { d.name_order = std::vector<int16_t>{32767, 1, 2}; })),
         {"3"}, not_station, 1},
        {"name order -32768", File(With(Small(), [](DataSet& d) { d.name_order = std::vector<int16_t>{0, -32768, 2}; })),
         {"3"}, negative_station, 1},
        {"reading order is not read", File(With(Small(), [](DataSet& d) {
             d.yomi_order = std::vector<int16_t>{32767, -32768, -1}; })), {"3"}, "白金, \n", 0},
        // The first record behind the adjacency table (4 links and 20 spare).
        {"target behind the table", File(With(Small(), [](DataSet& d) { d.links[0].entries[1].a_idx = 24; })), {"2"},
         "青山, 中央線, " + no_target, 1},
        {"station name = Num_name", File(With(Small(), [](DataSet& d) { d.stations[0].name_no = 6; })), {"6"},
         "0," + no_name, 1},
        {"station name -32768", File(With(Small(), [](DataSet& d) { d.stations[0].name_no = -32768; })), {"1"},
         "0000, " + no_name, 1},
        {"reading = Num_name", File(With(Small(), [](DataSet& d) { d.stations[0].yomi_no = 6; })), {"3"},
         "青山, " + no_name, 1},
        {"reading -32768 is no reading", File(With(Small(), [](DataSet& d) { d.stations[0].yomi_no = -32768; })),
         {"3", "0", "0"}, "青山, \n", 0},
        {"route name 32767", File(With(Small(), [](DataSet& d) { d.routes[0].name_no = 32767; })), {"4"}, no_name, 1},
        {"route name -1", File(With(Small(), [](DataSet& d) { d.routes[0].name_no = -1; })), {"7"}, "#" + no_name, 1},
        {"index entry = Size_name", File(WithIndexEntry(0, static_cast<uint16_t>(text_size))), {"6"},
         "0," + no_text, 1},
        {"index entry 0xFFFF", File(WithIndexEntry(5, 0xFFFF)), {"4"}, no_text, 1},
        {"index entry on the last NUL", File(WithIndexEntry(0, static_cast<uint16_t>(text_size - 1))),
         {"6", "0", "0"}, "0,,あおやま\n", 0},

        // --- Names at the end of the table and at NameBuf's length (99
        // bytes and the NUL).
        {"last name without NUL", File(With(Small(), [&](DataSet& d) {
             d.raw_name_text = SmallText().substr(0, text_size - 1); })), {"4"}, "中央線 3\n", 0},
        {"lead byte cut by the table's end", File(With(Small(), [&](DataSet& d) {
             d.raw_name_text = SmallText().substr(0, text_size - 2); })), {"4"}, "中央 3\n", 0},
        {"name of 99 bytes", File(With(Small(), [](DataSet& d) { d.stations[0].name = std::string(99, 'A'); })),
         {"6", "0", "0"}, "0," + std::string(99, 'A') + ",あおやま\n", 0},
        {"name of 100 bytes", File(With(Small(), [](DataSet& d) { d.stations[0].name = std::string(100, 'A'); })),
         {"6", "0", "0"}, "0," + std::string(99, 'A') + ",あおやま\n", 0},
        {"name of 200 bytes", File(With(Small(), [](DataSet& d) { d.stations[0].name = std::string(200, 'A'); })),
         {"6", "0", "0"}, "0," + std::string(99, 'A') + ",あおやま\n", 0},
        {"100 bytes of two-byte characters", File(With(Small(), [](DataSet& d) {
             d.stations[0].name.clear();
             for (int i = 0; i < 50; ++i) d.stations[0].name += "駅"; })),
         {"6", "0", "0"}, [] { std::string s; for (int i = 0; i < 49; ++i) s += "駅"; return "0," + s + ",あおやま\n"; }(),
         0},
        // Two names of 200 bytes in the node report's line prefix.
        {"long names in a node line", File(With(Small(), [](DataSet& d) {
             d.stations[0].name = std::string(200, 'S');
             d.routes[0].name = std::string(200, 'R'); })), {"2", "3"},
         [] {
             const std::string own = std::string(99, 'S') + ", " + std::string(99, 'R') + ", ";
             return own + own + "7\n";
         }(), 0},

        // --- Chains: one node per target, the last value wins, bit 15 is
        // not part of the target; every entry counts against the budget.
        // max 2 shows link 0 only while its chain keeps two nodes.
        {"duplicate target", File(With(Small(), [](DataSet& d) { d.links[0].entries.push_back({2, 8}); })),
         {"2", "0", "0", "2"}, "青山, 中央線, 白金, 中央線, 8\n", 0},
        {"masked duplicate target", File(With(Small(), [](DataSet& d) { d.links[0].entries.push_back({0x8002, 4}); })),
         {"2", "0", "0", "2"}, "青山, 中央線, 白金, 中央線, 4\n", 0},
        {"masked new target", File(With(Small(), [](DataSet& d) { d.links[3].entries.push_back({0x8001, 6}); })),
         {"2", "3", "3"}, "青山, 中央線, 赤坂, 中央線, 6\n", 0},
        // num_node 1: a budget of 101 entries, 4 of them on links 1 to 3.
        {"budget met by duplicates", File(With(Small(), [](DataSet& d) {
             d.header.num_node = 1;
             d.links[0].entries.assign(97, {1, 1}); })), {"0"},
         "    駅数 = 3, 路線数 = 1, Adj-Link数 = 4, Node数 = 5\n", 0},
        {"duplicates count against the budget", File(With(Small(), [](DataSet& d) {
             d.header.num_node = 1;
             d.links[0].entries.assign(98, {1, 1}); })), {"0"}, budget, 1},

        // --- Counts inside records.
        {"entry count -1", File(With(Small(), [](DataSet& d) {
             d.links[2].entries.clear();
             d.links[2].count = -1; })), {"2", "2", "2"}, "[Node 情報]\n", 0},
        {"entry count 32767", File(With(LinksOnly(), [](DataSet& d) { d.links[0].count = 32767; })), {"0"},
         entry_read, 1},
        {"member count -1", File(With(Small(), [](DataSet& d) { d.routes[0].num_sta = -1; })), {"7"}, pool, 1},
        {"member count 32767", File(With(Small(), [](DataSet& d) { d.routes[0].num_sta = 32767; })), {"7"}, pool, 1},
        // Two lists of 4096 units fill the pool exactly; the members are not there.
        {"member count 8190", File(With(Small(), [](DataSet& d) { d.routes[0].num_sta = 8190; })), {"7"},
         member_read, 1},
        {"member count 8191", File(With(Small(), [](DataSet& d) { d.routes[0].num_sta = 8191; })), {"7"}, pool, 1},
        {"member count -32768", File(With(Tiny(), [](DataSet& d) { d.routes[0].num_sta = -32768; })), {"7"},
         "#R,0\n", 0},
    };
    // num_member is not read: any value loads the same.
    for (int16_t v : {int16_t{0}, int16_t{-1}, int16_t{-32768}, int16_t{32767}}) {
        rows.push_back({"num_member " + std::to_string(v),
                        File(With(Small(), [v](DataSet& d) { d.header.num_member = v; })), {"7"}, last_member, 0});
    }
    rows.push_back({"well-formed", File(Small()), {}, counts, 0});
    return rows;
}

}  // namespace kesttest::malformed
