// kest graph end to end: the DOT text for names that need quoting, the
// shape of the sample's two graphs, writing to a file, and Graphviz
// accepting every graph made here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dataset/model.h"
#include "harness.h"

namespace {

using kesttest::RunKest;

bool HaveDot() { return std::system("command -v dot >/dev/null 2>&1") == 0; }

// Graphviz lays out and renders the graph without a complaint.
void ExpectDotAccepts(const std::string& dot, const std::string& what) {
    if (!HaveDot()) {
        std::printf("[  NOTE    ] dot is not installed (apt-get install graphviz): %s not rendered\n",
                    what.c_str());
        return;
    }
    const std::string base = kesttest::TempDir() + "/render";
    std::ofstream(base + ".dot", std::ios::binary) << dot;
    const std::string cmd = "dot -Tsvg '" + base + ".dot' -o '" + base + ".svg' 2>'" + base + ".err'";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << what;
    std::ifstream err(base + ".err");
    std::stringstream msg;
    msg << err.rdbuf();
    // Warnings about fonts depend on the machine; a fault in the text shows
    // as an error or a syntax warning.
    EXPECT_EQ(msg.str().find("rror"), std::string::npos) << what << ": " << msg.str();
    EXPECT_EQ(msg.str().find("syntax"), std::string::npos) << what << ": " << msg.str();
    std::ifstream svg(base + ".svg");
    std::stringstream text;
    text << svg.rdbuf();
    EXPECT_NE(text.str().find("<svg"), std::string::npos) << what;
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Names that DOT and the legend's HTML must escape: a quote and a backslash,
// a byte that does not decode, the HTML specials, a tab. Route 0 is a loop.
dataset::DataSet Awkward() {
    dataset::DataSet ds;
    const std::string names[] = {"a\"b\\c", "X\xFFY", "\x8D\x60" /* 港 */,
                                 "\x8A\xC2<\x8F\xF3>&\x90\xFC" /* 環<状>&線 */,
                                 "\x8E\x78\t\x90\xFC" /* 支\t線 */};
    std::vector<uint16_t> index;
    std::string text;
    for (const std::string& n : names) {
        index.push_back(static_cast<uint16_t>(text.size()));
        text += n + '\0';
    }
    ds.raw_name_index = index;
    ds.raw_name_text = text;
    for (int16_t k = 0; k < 3; ++k) {
        dataset::Station st;
        st.name_no = k;
        st.yomi_no = -1;
        ds.stations.push_back(st);
    }
    ds.routes = {{"", 2, 3, 0, 1, {{0, 0}, {1, 1}, {2, 2}}}, {"", 3, 0, 0, 1, {{2, 0}, {0, 1}}}};
    ds.routes[0].name_no = 3;
    ds.routes[1].name_no = 4;
    // Link 1's entry to link 2 is cancelled; link 2's target is no link.
    ds.links = {{0, 0, {{1, 2}}}, {1, 0, {{0, 2}, {0x8002, 5}}}, {2, 1, {{9, 1}}}};
    return ds;
}

const char kLegend[] =
    "  label=<<table border=\"0\" cellspacing=\"2\" cellpadding=\"2\"><tr><td colspan=\"2\" "
    "align=\"left\"><b>Routes</b></td></tr><tr><td bgcolor=\"#1f77b4\" width=\"30\"></td><td "
    "align=\"left\">環&lt;状&gt;&amp;線</td></tr><tr><td bgcolor=\"#d62728\" width=\"30\"></td><td "
    "align=\"left\">支\\x09線</td></tr></table>>;\n";

TEST(KestGraph, QuotesEveryNameForDotAndTheLegend) {
    const std::string file = kesttest::WriteData("awkward.dat", Awkward());
    // Link 2's node to link 9 is an error: refused without --lenient.
    const kesttest::RunResult refused = RunKest({"graph", file});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_NE(refused.err.find("see `kest check awkward.dat`"), std::string::npos) << refused.err;

    const kesttest::RunResult stations = RunKest({"graph", file, "--lenient"});
    EXPECT_EQ(stations.status, 0) << stations.err;
    EXPECT_EQ(stations.out,
              std::string("// No layout engine named: neato suits this graph's size (dot -Kneato -Tsvg).\n"
                          "graph network {\n"
                          "  graph [fontname=\"sans-serif\", labelloc=b, labeljust=l, outputorder=edgesfirst, "
                          "overlap=false, splines=true];\n"
                          "  node [fontname=\"sans-serif\", fontsize=10];\n"
                          "  edge [fontname=\"sans-serif\", fontsize=8];\n") +
                  kLegend +
                  "  s0 [label=\"a\\\"b\\\\c\"];\n"
                  "  s1 [label=\"X\\\\xFFY\"];\n"
                  "  s2 [label=\"港\"];\n"
                  "  s0 -- s1 [color=\"#1f77b4\"];\n"
                  "  s1 -- s2 [color=\"#1f77b4\"];\n"
                  "  s2 -- s0 [color=\"#1f77b4\"];\n"
                  "  s2 -- s0 [color=\"#d62728\"];\n"
                  "}\n");
    ExpectDotAccepts(stations.out, "awkward stations");

    const kesttest::RunResult links = RunKest({"graph", file, "--links", "--lenient"});
    EXPECT_EQ(links.status, 0) << links.err;
    EXPECT_EQ(links.out,
              std::string("// No layout engine named: dot suits this graph's size (dot -Kdot -Tsvg).\n"
                          "digraph links {\n"
                          "  graph [fontname=\"sans-serif\", labelloc=b, labeljust=l, outputorder=edgesfirst, "
                          "overlap=false, splines=true];\n"
                          "  node [fontname=\"sans-serif\", fontsize=10, shape=box];\n"
                          "  edge [fontname=\"sans-serif\", fontsize=8];\n") +
                  kLegend +
                  "  l0 [label=\"a\\\"b\\\\c\\n環<状>&amp;線\\nlink 0\", color=\"#1f77b4\"];\n"
                  "  l1 [label=\"X\\\\xFFY\\n環<状>&amp;線\\nlink 1\", color=\"#1f77b4\"];\n"
                  "  l2 [label=\"港\\n支\\\\x09線\\nlink 2\", color=\"#d62728\"];\n"
                  "  l0 -> l1 [label=\"2\"];\n"
                  "  l1 -> l0 [label=\"2\"];\n"
                  "  l1 -> l2 [label=\"5 (cancelled)\", style=dashed];\n"
                  "  l9 [label=\"link 9\\n(missing)\", style=dashed, color=red];\n"
                  "  l2 -> l9 [label=\"1\"];\n"
                  "}\n");
    ExpectDotAccepts(links.out, "awkward links");
}

// A route whose name is there but empty is shown by its empty name in the
// legend; "route #0" is only for a route without a name. Here it is the
// first name the graph decodes (no stations; no links, so --lenient).
TEST(KestGraph, AnEmptyRouteNameStaysEmpty) {
    dataset::DataSet ds;
    ds.routes = {{"", 0, 0, 0, 1, {}}};
    const std::string file = kesttest::WriteData("emptyroute.dat", ds);
    for (const char* mode : {"", "--links"}) {
        SCOPED_TRACE(mode);
        std::vector<std::string> args = {"graph", file, "--lenient"};
        if (*mode) args.push_back(mode);
        const kesttest::RunResult r = RunKest(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("<td bgcolor=\"#1f77b4\" width=\"30\"></td><td align=\"left\"></td></tr></table>"),
                  std::string::npos)
            << r.out;
        EXPECT_EQ(r.out.find("route #"), std::string::npos) << r.out;
    }
}

TEST(KestGraph, SampleHasAVertexPerStationOrLinkAndAnEdgePerSegmentOrNode) {
    const kesttest::RunResult stations = RunKest({"graph", KEST_SAMPLE_DATA});
    EXPECT_EQ(stations.status, 0) << stations.err;
    EXPECT_EQ(Count(stations.out, "\n  s"), 45u + 51u);
    // Segments: 13 + the loop's closing one, 8, 7, 10, 5 and 7.
    EXPECT_EQ(Count(stations.out, " -- "), 51u);
    // The closing segment of JR山手線, 新橋 back to 東京.
    EXPECT_NE(stations.out.find("  s13 -- s0 [color=\"#1f77b4\""), std::string::npos);
    EXPECT_EQ(Count(stations.out, "<tr><td bgcolor="), 6u);
    ExpectDotAccepts(stations.out, "sample stations");

    const kesttest::RunResult links = RunKest({"graph", KEST_SAMPLE_DATA, "--links"});
    EXPECT_EQ(links.status, 0) << links.err;
    EXPECT_EQ(Count(links.out, " [label=\"") - Count(links.out, " -> "), 56u);
    EXPECT_EQ(Count(links.out, " -> "), 134u);
    // 原宿 on JR山手線 (link 9): its chain, with the walk to 表参道 (link 32).
    EXPECT_NE(links.out.find("  l9 -> l8 [label=\"2\"];\n"
                             "  l9 -> l10 [label=\"2\"];\n"
                             "  l9 -> l32 [label=\"12\"];\n"),
              std::string::npos);
    ExpectDotAccepts(links.out, "sample links");
}

TEST(KestGraph, WritesTheFileWhole) {
    namespace fs = std::filesystem;
    const std::string dir = kesttest::TempDir() + "/graph-out";
    fs::create_directories(dir);
    const std::string out = dir + "/network.dot";
    std::ofstream(out) << "old";
    const kesttest::RunResult to_file = RunKest({"graph", KEST_SAMPLE_DATA, "--links", "-o", out, "--force"});
    EXPECT_EQ(to_file.status, 0) << to_file.err;
    EXPECT_EQ(to_file.out, "");
    std::ifstream in(out, std::ios::binary);
    std::stringstream written;
    written << in.rdbuf();
    EXPECT_EQ(written.str(), RunKest({"graph", KEST_SAMPLE_DATA, "--links"}).out);
    // Nothing else is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

    const std::string nowhere = dir + "/missing/network.dot";
    const kesttest::RunResult fail = RunKest({"graph", KEST_SAMPLE_DATA, "-o", nowhere});
    EXPECT_EQ(fail.status, 2);
    EXPECT_EQ(fail.err, "kest: " + nowhere + ": No such file or directory\n");
    EXPECT_FALSE(fs::exists(dir + "/missing"));
}

}  // namespace
