// kest graph beyond the sample's size and in part: the layout engine named
// only when asked, the attributes that keep a large graph quick to lay out,
// a line of its own for each of 60 routes, drawing part of a network, and
// a name that Graphviz would read as an entity.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "dataset/model.h"
#include "harness.h"

namespace {

using kesttest::RunKest;

bool Have(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Lays the graph out with engine and renders it as SVG, bounded in time so
// that a layout that never ends fails the test instead of hanging it. The
// SVG, or "" when Graphviz is not installed.
std::string Render(const std::string& dot, const std::string& engine, int seconds) {
    if (!Have(engine.c_str())) {
        std::printf("[  NOTE    ] %s is not installed (apt-get install graphviz): not rendered\n", engine.c_str());
        return "";
    }
    const std::string base = kesttest::TempDir() + "/layout-" + engine;
    std::ofstream(base + ".dot", std::ios::binary) << dot;
    const std::string cmd = "timeout " + std::to_string(seconds) + " " + engine + " -Tsvg '" + base + ".dot' -o '" +
                            base + ".svg' 2>'" + base + ".err'";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << engine << ": " << Slurp(base + ".err");
    return Slurp(base + ".svg");
}

std::vector<std::string> Lines(const std::string& text, const std::string& start) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(start, 0) == 0) out.push_back(line);
    return out;
}

// A route of `served` stations in a row, then `loose` stations no route
// serves; `routes` routes of two stations each share the first stations.
dataset::DataSet Row(int served, int loose, int routes) {
    dataset::DataSet ds;
    for (int i = 0; i < served + loose; ++i) ds.stations.push_back({"駅" + std::to_string(i), "えき", 0, {}, {}, {}, {}});
    dataset::Route line{"本線", 2, 0, 0, 0, {}};
    for (int i = 0; i < served; ++i) line.members.push_back({static_cast<int16_t>(i), static_cast<int16_t>(i)});
    ds.routes.push_back(line);
    for (int r = 1; r < routes; ++r)
        ds.routes.push_back({"支線" + std::to_string(r), 2, 0, 0, 0,
                             {{static_cast<int16_t>(r % served), 0}, {static_cast<int16_t>((r + 1) % served), 1}}});
    // Every station a route serves has a link, joined to the next and the
    // previous link of its route, so that the file has no error.
    for (size_t r = 0; r < ds.routes.size(); ++r) {
        const size_t first = ds.links.size(), n = ds.routes[r].members.size();
        for (size_t j = 0; j < n; ++j) {
            std::vector<dataset::Entry> chain;
            if (j > 0) chain.push_back({static_cast<uint16_t>(first + j - 1), 1});
            if (j + 1 < n) chain.push_back({static_cast<uint16_t>(first + j + 1), 1});
            ds.links.push_back({ds.routes[r].members[j].station, static_cast<int16_t>(r), chain, {}});
        }
    }
    return ds;
}

TEST(KestGraphLayout, NamesAnEngineOnlyWhenAsked) {
    const std::string file = kesttest::WriteData("row.dat", Row(10, 0, 1));
    ASSERT_EQ(RunKest({"check", file}).status, 0);
    const std::regex engine("layout=([a-z]+)");
    struct Case {
        std::vector<std::string> args;
        std::string layout;  // "" when none is named
    } cases[] = {
        {{}, ""},
        {{"--layout", "sfdp"}, "sfdp"},
        {{"--layout", "dot"}, "dot"},
        {{"--layout", "auto"}, "neato"},
        {{"--links", "--layout", "auto"}, "dot"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"graph", file};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const kesttest::RunResult r = RunKest(args);
        ASSERT_EQ(r.status, 0) << r.err;
        std::smatch m;
        const bool named = std::regex_search(r.out, m, engine);
        EXPECT_EQ(named ? m[1].str() : "", c.layout) << args.back();
        // The suggestion comment is there exactly when no engine is named.
        EXPECT_EQ(r.out.rfind("// No layout engine named", 0) == 0, c.layout.empty()) << args.back();
    }
    const kesttest::RunResult bad = RunKest({"graph", file, "--layout", "ranks"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.out, "");
}

// A graph of a thousand stations, half of them served by no route: straight
// edges, no overlap removal needed to finish, the loose stations tied in one
// invisible grid, and sfdp (the engine suggested) lays it out in bounded time.
TEST(KestGraphLayout, ALargeGraphIsStraightAndItsLooseStationsAreTied) {
    const std::string file = kesttest::WriteData("large.dat", Row(600, 400, 60));
    const kesttest::RunResult r = RunKest({"graph", file});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("// No layout engine named: sfdp suits", 0), 0u) << r.out.substr(0, 100);
    EXPECT_NE(r.out.find(", splines=false];"), std::string::npos);
    EXPECT_EQ(r.out.find("label=\"本線\""), std::string::npos);  // no edge labels by default
    // 400 loose stations in rows of 20, chained along each row and each
    // column by invisible edges.
    EXPECT_EQ(Lines(r.out, "  s").size(), 1000u + 599u + 59u + 1u);
    const std::vector<std::string> chains = Lines(r.out, "    s");
    ASSERT_EQ(chains.size(), 40u);
    std::string row = "    s600", column = "    s600";
    for (int k = 1; k < 20; ++k) {
        row += " -- s" + std::to_string(600 + k);
        column += " -- s" + std::to_string(600 + 20 * k);
    }
    EXPECT_EQ(chains[0], row + ";");
    EXPECT_EQ(chains[20], column + ";");
    EXPECT_NE(r.out.find("  subgraph loose {\n    edge [style=invis];\n    s600 -- "), std::string::npos);
    const std::string svg = Render(r.out, "sfdp", 120);
    if (!svg.empty()) {
        EXPECT_NE(svg.find("駅999"), std::string::npos);
    }
}

// 60 routes, each drawn in a colour and line style that no other has, and
// the legend saying the style of each that is not solid.
TEST(KestGraphLayout, SixtyRoutesEachHaveTheirOwnLine) {
    const std::string file = kesttest::WriteData("sixty.dat", Row(61, 0, 60));
    const kesttest::RunResult r = RunKest({"graph", file, "--edge-labels"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::regex attrs("\\[color=\"(#[0-9a-f]{6})\"(, style=[a-z\",]+)?, fontcolor=\"#[0-9a-f]{6}\", label=\"([^\"]+)\"\\];");
    std::set<std::string> lines_of_route[60];
    std::set<std::string> looks;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (!std::regex_search(line, m, attrs)) continue;
        const std::string name = m[3].str();
        const int route = name == "本線" ? 0 : std::stoi(name.substr(std::string("支線").size()));
        lines_of_route[route].insert(m[1].str() + m[2].str());
        looks.insert(m[1].str() + m[2].str());
    }
    for (int k = 0; k < 60; ++k) EXPECT_EQ(lines_of_route[k].size(), 1u) << k;
    EXPECT_EQ(looks.size(), 60u);
    EXPECT_NE(r.out.find("支線59 (bold, dashed)</td>"), std::string::npos);
    EXPECT_NE(r.out.find("支線12 (dashed)</td>"), std::string::npos);
    EXPECT_NE(r.out.find(">支線11</td>"), std::string::npos);
    if (Have("neato")) Render(r.out, "neato", 120);
}

// The sample in part: a route's stations, or the stations within some hops of
// one along the routes drawn, with only the routes that serve them.
TEST(KestGraphLayout, DrawsPartOfTheNetwork) {
    struct Case {
        std::vector<std::string> args;
        size_t stations, edges;
        std::vector<std::string> must;
    } cases[] = {
        // 京急本線: six stations, five segments, one route in the legend.
        {{"--route", "京急本線"}, 6, 5, {"<td align=\"left\">京急本線</td>", "  s37 [label=\"京急蒲田\"];"}},
        // By index, and two routes at once.
        {{"--route", "#4", "#5"}, 6 + 8, 5 + 7, {"京王井の頭線"}},
        // 渋谷 and its neighbours on the four routes that serve it.
        {{"--around", "渋谷", "--hops", "1"}, 6, 5, {"  s10 -- s11 [color=\"#1f77b4\"];"}},
        {{"--around", "#10", "--hops", "0"}, 1, 0, {"  s10 [label=\"渋谷\"];"}},
        // Around a station along one route only.
        {{"--route", "JR山手線", "--around", "渋谷", "--hops", "2"}, 5, 4, {"  s8 [label=\"新宿\"];"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"graph", KEST_SAMPLE_DATA};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const kesttest::RunResult r = RunKest(args);
        SCOPED_TRACE(args[2] + " " + args[3]);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(Lines(r.out, "  s").size(), c.stations + c.edges);
        size_t edges = 0;
        for (const std::string& l : Lines(r.out, "  s")) edges += l.find(" -- ") != std::string::npos;
        EXPECT_EQ(edges, c.edges);
        for (const std::string& m : c.must) EXPECT_NE(r.out.find(m), std::string::npos) << m << "\n" << r.out;
    }
    // The links of a part: those of the routes drawn at the stations drawn.
    const kesttest::RunResult links = RunKest({"graph", KEST_SAMPLE_DATA, "--links", "--route", "京急本線"});
    ASSERT_EQ(links.status, 0) << links.err;
    // Six links, each joined to its neighbours, and the legend's line.
    EXPECT_EQ(Lines(links.out, "  l").size(), 6u + 10u + 1u);
}

TEST(KestGraphLayout, AnUnknownPartIsAUsageErrorAndWritesNothing) {
    const std::string out = kesttest::TempDir() + "/part.dot";
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--route", "山手線"}, "kest: graph: no route is named \"山手線\"\n"},
        {{"--route", "#6"}, "kest: graph: there is no route #6 (the file has 6 routes)\n"},
        {{"--around", "大阪"}, "kest: graph: no station is named or read \"大阪\"\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"graph", KEST_SAMPLE_DATA, "-o", out};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const kesttest::RunResult r = RunKest(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, c.message);
        EXPECT_FALSE(std::ifstream(out).good()) << "left " << out;
    }
}

// Graphviz reads "&amp;" in any label as "&": a station named so is written
// "&amp;amp;" and drawn as it is named.
TEST(KestGraphLayout, AnEntityInANameIsDrawnAsWritten) {
    dataset::DataSet ds = Row(2, 0, 1);
    ds.stations[0].name = "<tag>&amp;駅";
    ds.routes[0].name = "&lt;線";
    const std::string file = kesttest::WriteData("entity.dat", ds);
    const kesttest::RunResult r = RunKest({"graph", file, "--edge-labels"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("  s0 [label=\"<tag>&amp;amp;駅\"];"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("<td align=\"left\">&amp;lt;線</td>"), std::string::npos) << r.out;
    const std::string svg = Render(r.out, "neato", 60);
    if (svg.empty()) return;
    // In the SVG's XML the name's '<' and '&' are escaped once each.
    EXPECT_NE(svg.find(">&lt;tag&gt;&amp;amp;駅</text>"), std::string::npos) << svg;
    EXPECT_NE(svg.find(">&amp;lt;線</text>"), std::string::npos) << svg;
}

}  // namespace
