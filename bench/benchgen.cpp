// kest_benchgen OUTDIR: writes the two large data files that the benchmark
// times kestview on.
//
//   limits.dat    every table as full as the file format and the viewer's
//                 memory allow: 32767 stations, 32767 adjacency links with
//                 32867 node entries (the header's 32767 plus the 100 spare
//                 nodes the loader budgets), 32767 name numbers over a name
//                 text just under 64 KiB, and routes whose member arrays fill
//                 the 8192-unit near work pool exactly.
//   limits-changed.dat  limits.dat with about 1 % of its records changed:
//                 readings of stations, transfer costs and member orders of
//                 routes, costs of nodes (what kest diff is timed on).
//   onechain.dat  the same size and the same counts, but link 0 holds as
//                 many entries as one link's count allows, 32767, naming
//                 every link once as its target; the last link holds the
//                 other 100. Loading it costs as much as loading limits.dat
//                 only if storing an entry does not walk the chain.
//   network.dat   a network as a city's might be drawn: 2,000 stations on a
//                 50 by 40 grid, 60 routes that wander across it without
//                 passing a station twice, one link per route and station,
//                 chains to the neighbours along the route and to the other
//                 routes at the same station. It is what `kest graph` is
//                 timed on at a size that people draw.
//
// Everything is derived from fixed formulas, so every run writes the same
// bytes.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dataset/model.h"
#include "testkit/testkit.h"

namespace {

using dataset::DataSet;

constexpr int kStations = 32767;
constexpr int kLinks = 32767;
constexpr int kFileNodes = 32767;           // num_node in the header
constexpr int kEntries = kFileNodes + 100;  // the loader's budget
constexpr int kNameNumbers = 32767;
constexpr int kNameTextMax = 65535;
constexpr int kPoolUnits = 8192;

[[noreturn]] void Die(const std::string& msg) {
    std::fprintf(stderr, "kest_benchgen: %s\n", msg.c_str());
    std::exit(1);
}

struct Part {
    const char* kanji;  // UTF-8
    const char* kana;
};

// Station names are built from three parts; each part's reading follows it,
// so a name and its reading agree.
constexpr Part kFirst[] = {
    {"東", "ひがし"}, {"西", "にし"}, {"南", "みなみ"}, {"北", "きた"}, {"上", "かみ"},
    {"下", "しも"},   {"中", "なか"}, {"新", "しん"},   {"大", "おお"}, {"小", "こ"},
    {"高", "たか"},   {"本", "ほん"}, {"若", "わか"},   {"青", "あお"}, {"赤", "あか"},
    {"白", "しろ"},   {"黒", "くろ"}, {"金", "かな"},   {"石", "いし"}, {"松", "まつ"},
};
constexpr Part kSecond[] = {
    {"山", "やま"}, {"川", "かわ"}, {"田", "た"},   {"野", "の"},   {"原", "はら"},
    {"沢", "さわ"}, {"島", "しま"}, {"浜", "はま"}, {"橋", "はし"}, {"井", "い"},
    {"森", "もり"}, {"谷", "や"},   {"坂", "さか"}, {"町", "まち"}, {"崎", "さき"},
    {"岡", "おか"}, {"瀬", "せ"},   {"宮", "みや"}, {"台", "だい"}, {"丘", "おか"},
};
constexpr Part kThird[] = {
    {"", ""},
    {"前", "まえ"},
    {"口", "ぐち"},
    {"台", "だい"},
    {"公園", "こうえん"},
    {"本町", "ほんちょう"},
    {"中央", "ちゅうおう"},
    {"寺", "でら"},
    {"港", "みなと"},
    {"温泉", "おんせん"},
};
constexpr const char* kLineKind[] = {"線", "本線", "支線"};

constexpr int kNumFirst = sizeof kFirst / sizeof kFirst[0];
constexpr int kNumSecond = sizeof kSecond / sizeof kSecond[0];
constexpr int kNumThird = sizeof kThird / sizeof kThird[0];
constexpr int kNumLineKind = sizeof kLineKind / sizeof kLineKind[0];

// Member counts cycle through these even sizes: a route of n members costs
// two pool blocks of n / 2 + 1 units, n + 2 units in all, so 1024 routes of
// 6 members on average (6144 members) fill the pool to its last unit.
constexpr int kMemberCycle[] = {2, 4, 6, 8, 10};
constexpr int kRoutes = 1024;

int PoolUnits(int members) { return 2 * ((2 * members + 3) / 4 + 1); }

// Stations, routes and the name pool, shared by both files.
DataSet Common() {
    DataSet ds;
    std::string text;
    std::vector<uint16_t> route_text, pair_text;  // text offsets

    auto add_text = [&](const std::string& sjis) {
        const auto at = static_cast<uint16_t>(text.size());
        text += sjis;
        text += '\0';
        return at;
    };

    for (int r = 0; r < kRoutes; ++r) {
        // Distinct for up to 20 * 20 * 3 routes.
        const std::string name = std::string(kFirst[r % kNumFirst].kanji) +
                                 kSecond[(r / kNumFirst) % kNumSecond].kanji +
                                 kLineKind[(r / (kNumFirst * kNumSecond)) % kNumLineKind];
        route_text.push_back(add_text(dataset::ToSjis(name)));
    }
    // Station name and reading pairs, as many as fit in the name text.
    for (int p = 0; p < kNumFirst * kNumSecond * kNumThird; ++p) {
        const Part& a = kFirst[p % kNumFirst];
        const Part& b = kSecond[(p / kNumFirst) % kNumSecond];
        const Part& c = kThird[(p / (kNumFirst * kNumSecond)) % kNumThird];
        const std::string name = dataset::ToSjis(std::string(a.kanji) + b.kanji + c.kanji);
        const std::string yomi = dataset::ToSjis(std::string(a.kana) + b.kana + c.kana);
        if (text.size() + name.size() + yomi.size() + 2 > static_cast<size_t>(kNameTextMax)) break;
        pair_text.push_back(add_text(name));
        add_text(yomi);
    }

    // Name numbers: the routes' first, then (name, reading) pairs, each used
    // by two or three stations and pointing into the distinct texts, which
    // many pairs share; one spare number fills the index to its limit.
    std::vector<uint16_t> index(route_text);
    const int pairs = (kNameNumbers - kRoutes) / 2;
    for (int h = 0; h < pairs; ++h) {
        const uint16_t at = pair_text[static_cast<size_t>(h) % pair_text.size()];
        index.push_back(at);
        const size_t name_len = text.find('\0', at) - at;
        index.push_back(static_cast<uint16_t>(at + name_len + 1));
    }
    if (index.size() == static_cast<size_t>(kNameNumbers) - 1) index.push_back(route_text[0]);
    if (index.size() != static_cast<size_t>(kNameNumbers)) Die("name index size");
    ds.raw_name_index = index;
    ds.raw_name_text = text;

    std::vector<std::string> station_sjis;  // for the name order
    for (int i = 0; i < kStations; ++i) {
        const int h = i % pairs;
        dataset::Station st;
        st.name_no = static_cast<int16_t>(kRoutes + 2 * h);
        // Every sixteenth station has no reading.
        st.yomi_no = static_cast<int16_t>(i % 16 == 15 ? -1 : kRoutes + 2 * h + 1);
        st.work = static_cast<int16_t>(i & 0xFF);
        ds.stations.push_back(st);
        station_sjis.push_back(text.c_str() + index[static_cast<size_t>(kRoutes + 2 * h)]);
    }
    std::vector<int16_t> order(kStations);
    for (int i = 0; i < kStations; ++i) order[static_cast<size_t>(i)] = static_cast<int16_t>(i);
    std::stable_sort(order.begin(), order.end(), [&](int16_t x, int16_t y) {
        const std::string& a = station_sjis[static_cast<size_t>(x)];
        const std::string& b = station_sjis[static_cast<size_t>(y)];
        return std::lexicographical_compare(
            a.begin(), a.end(), b.begin(), b.end(), [](char u, char v) {
                return static_cast<unsigned char>(u) < static_cast<unsigned char>(v);
            });
    });
    ds.name_order = order;

    int units = 0;
    for (int r = 0; r < kRoutes; ++r) {
        dataset::Route ro;
        ro.xfer_cost = static_cast<int16_t>(3 + r % 9);
        ro.flags = static_cast<uint16_t>(r & 7);
        ro.name_no = static_cast<int16_t>(r);
        // The last route takes what the others leave of the pool.
        const int n = r < kRoutes - 1
                          ? kMemberCycle[r % (sizeof kMemberCycle / sizeof kMemberCycle[0])]
                          : kPoolUnits - units - 2;
        for (int j = 0; j < n; ++j)
            ro.members.push_back(
                {static_cast<int16_t>((r * 31 + j * 7) % kStations), static_cast<int16_t>(j * 2)});
        units += PoolUnits(n);
        ds.routes.push_back(ro);
    }
    if (units != kPoolUnits) Die("routes take " + std::to_string(units) + " pool units");
    return ds;
}

uint16_t Value(int link, int j) { return static_cast<uint16_t>(1 + (link * 7 + j * 13) % 240); }

// Chains of 0 to 4 nodes in a repeating pattern of mean 1, topped up at the
// start to the full entry budget.
void SpreadLinks(DataSet& ds) {
    constexpr int kPattern[] = {1, 0, 2, 1, 0, 1, 3, 0};
    std::vector<int> len(kLinks);
    int total = 0;
    for (int i = 0; i < kLinks; ++i) total += len[static_cast<size_t>(i)] = kPattern[i % 8];
    for (int i = 0; total < kEntries; ++i)
        if (len[static_cast<size_t>(i)] < 4) ++len[static_cast<size_t>(i)], ++total;
    for (int i = 0; total > kEntries; ++i)
        if (len[static_cast<size_t>(i)] > 0) --len[static_cast<size_t>(i)], --total;
    for (int i = 0; i < kLinks; ++i) {
        dataset::Link l;
        l.s_id = static_cast<int16_t>(i);
        l.r_id = static_cast<int16_t>(i % kRoutes);
        // Targets 4099 apart: distinct within a chain of up to 7.
        for (int j = 0; j < len[static_cast<size_t>(i)]; ++j)
            l.entries.push_back({static_cast<uint16_t>((i + 1 + j * 4099) % kLinks), Value(i, j)});
        ds.links.push_back(l);
    }
}

void OneChain(DataSet& ds) {
    for (int i = 0; i < kLinks; ++i) {
        dataset::Link l;
        l.s_id = static_cast<int16_t>(i);
        l.r_id = static_cast<int16_t>(i % kRoutes);
        ds.links.push_back(l);
    }
    // A link's entry count is a signed 16-bit field: one chain holds at most
    // 32767 entries, which here name every link once (7919 is prime to
    // 32767 = 7 * 31 * 151). The other 100 go to the last link.
    std::vector<dataset::Entry>& e = ds.links[0].entries;
    for (int k = 0; k < kLinks; ++k)
        e.push_back({static_cast<uint16_t>((k * 7919) % kLinks), Value(0, k)});
    std::vector<dataset::Entry>& rest = ds.links[kLinks - 1].entries;
    for (int k = 0; k < kEntries - kLinks; ++k)
        rest.push_back({static_cast<uint16_t>(k * 300), Value(kLinks - 1, k)});
}

// Every hundredth station reads as another pair's reading, every hundredth
// route costs one more to change to and has its first two members swapped,
// and the first entry of every hundredth link costs one more: counts, and
// so the layout, stay those of the file changed.
DataSet OnePercentChanged(DataSet ds) {
    for (size_t i = 50; i < ds.stations.size(); i += 100) {
        dataset::Station& st = ds.stations[i];
        if (!st.yomi_no || *st.yomi_no < 0) continue;
        const int pairs = (kNameNumbers - kRoutes) / 2;
        const int h = (*st.yomi_no - kRoutes - 1) / 2;
        st.yomi_no = static_cast<int16_t>(kRoutes + 2 * ((h + 1) % pairs) + 1);
    }
    for (size_t r = 50; r < ds.routes.size(); r += 100) {
        dataset::Route& ro = ds.routes[r];
        ++ro.xfer_cost;
        std::swap(ro.members[0].station, ro.members[1].station);
    }
    for (size_t l = 50; l < ds.links.size(); l += 100)
        if (!ds.links[l].entries.empty()) ++ds.links[l].entries[0].value;
    return ds;
}

void Write(const std::string& path, DataSet ds) {
    ds.header.num_node = kFileNodes;
    const dataset::Image img = *dataset::Build(ds);
    dataset::WriteFile(path, img.bytes);
    size_t members = 0;
    for (const auto& r : ds.routes) members += r.members.size();
    std::printf(
        "%s: %zu bytes; %zu stations, %zu routes with %zu members, %zu links, "
        "%d node entries, %d name numbers, %zu name text bytes\n",
        path.c_str(), img.bytes.size(), ds.stations.size(), ds.routes.size(), members,
        ds.links.size(), kEntries, kNameNumbers, ds.raw_name_text->size());
}


// The grid network: each route a walk from a starting point of its own,
// turning now and then and where it would meet itself or leave the grid,
// that stops after kNetMaxMembers stations or where it cannot go on.
constexpr int kNetWidth = 50, kNetHeight = 40, kNetRoutes = 60, kNetMaxMembers = 88;

DataSet Network() {
    DataSet ds;
    for (int i = 0; i < kNetWidth * kNetHeight; ++i) {
        const Part& a = kFirst[i % kNumFirst];
        const Part& b = kSecond[(i / kNumFirst) % kNumSecond];
        const Part& c = kThird[(i / (kNumFirst * kNumSecond)) % kNumThird];
        dataset::Station st;
        st.name = std::string(a.kanji) + b.kanji + c.kanji;
        st.yomi = std::string(a.kana) + b.kana + c.kana;
        ds.stations.push_back(st);
    }
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    constexpr int kDx[] = {1, 1, 0, -1, -1, -1, 0, 1}, kDy[] = {0, 1, 1, 1, 0, -1, -1, -1};
    std::vector<std::vector<int>> at_station(ds.stations.size());  // link ids
    for (int r = 0; r < kNetRoutes; ++r) {
        dataset::Route ro;
        ro.name = std::string(kFirst[r % kNumFirst].kanji) + kSecond[r / kNumFirst].kanji + "線";
        ro.xfer_cost = static_cast<int16_t>(3 + r % 5);
        int x = static_cast<int>(next(kNetWidth)), y = static_cast<int>(next(kNetHeight));
        int dir = static_cast<int>(next(8));
        std::vector<bool> seen(ds.stations.size(), false);
        for (int j = 0; j < kNetMaxMembers; ++j) {
            const int s = y * kNetWidth + x;
            seen[static_cast<size_t>(s)] = true;
            ro.members.push_back({static_cast<int16_t>(s), static_cast<int16_t>(2 * j)});
            if (next(4) == 0) dir = (dir + (next(2) == 0 ? 1 : 7)) % 8;
            // Straight on if it can, else the smallest turn that leads to a
            // station not yet passed.
            bool moved = false;
            for (int turn : {0, 1, 7, 2, 6, 3, 5}) {
                const int d = (dir + turn) % 8, nx = x + kDx[d], ny = y + kDy[d];
                if (nx < 0 || ny < 0 || nx >= kNetWidth || ny >= kNetHeight ||
                    seen[static_cast<size_t>(ny * kNetWidth + nx)])
                    continue;
                dir = d;
                x = nx;
                y = ny;
                moved = true;
                break;
            }
            if (!moved) break;
        }
        const int first = static_cast<int>(ds.links.size());
        for (const dataset::Member& m : ro.members) {
            at_station[static_cast<size_t>(m.station)].push_back(static_cast<int>(ds.links.size()));
            ds.links.push_back({m.station, static_cast<int16_t>(r), {}, {}});
        }
        const int last = static_cast<int>(ds.links.size()) - 1;
        for (int l = first; l <= last; ++l) {
            auto& e = ds.links[static_cast<size_t>(l)].entries;
            if (l > first) e.push_back({static_cast<uint16_t>(l - 1), 2});
            if (l < last) e.push_back({static_cast<uint16_t>(l + 1), 2});
        }
        ds.routes.push_back(ro);
    }
    for (const std::vector<int>& links : at_station)
        for (int a : links)
            for (int b : links)
                if (a != b)
                    ds.links[static_cast<size_t>(a)].entries.push_back(
                        {static_cast<uint16_t>(b),
                         static_cast<uint16_t>(ds.routes[static_cast<size_t>(ds.links[static_cast<size_t>(b)].r_id)].xfer_cost)});
    return ds;
}

void WriteNetwork(const std::string& path) {
    const DataSet ds = Network();
    const dataset::Image img = *dataset::Build(ds);
    dataset::WriteFile(path, img.bytes);
    size_t members = 0, nodes = 0;
    for (const auto& r : ds.routes) members += r.members.size();
    for (const auto& l : ds.links) nodes += l.entries.size();
    std::printf("%s: %zu bytes; %zu stations, %zu routes with %zu members, %zu links, %zu nodes\n",
                path.c_str(), img.bytes.size(), ds.stations.size(), ds.routes.size(), members,
                ds.links.size(), nodes);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kest_benchgen OUTDIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    const DataSet common = Common();
    DataSet a = common;
    SpreadLinks(a);
    Write(dir + "/limits.dat", a);
    Write(dir + "/limits-changed.dat", OnePercentChanged(a));
    DataSet b = common;
    OneChain(b);
    Write(dir + "/onechain.dat", b);
    WriteNetwork(dir + "/network.dat");
    return 0;
}
