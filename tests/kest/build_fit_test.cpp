// kest build refuses a plain description whose file the header cannot hold
// or kestview cannot load, and builds one with raw statements with the same
// findings as warnings.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"

namespace {

using kesttest::RunKest;

// Numbers run from from to from + n - 1: Stations(0, 2, true) gives "station s0 y0" and "station
// s1 y1", each on its own line.
std::string Stations(int from, int n, bool readings) {
    std::string s;
    for (int i = from; i < from + n; ++i)
        s += "station s" + std::to_string(i) + (readings ? " y" + std::to_string(i) : "") + "\n";
    return s;
}

// Two stations on a route, with the links auto derives: a file kestview loads.
const std::string kSmall = "station a\nstation b\nroute R\nsta a b\nauto\n";

// extra_route_line is repeated after each route and must bring its own newline; left empty, the
// routes have no members and auto has nothing to derive transfers from.
std::string ManyRoutes(int n, const std::string& extra_route_line) {
    std::string s = "station a\nstation b\n";
    for (int r = 0; r < n; ++r) s += "route R" + std::to_string(r) + "\n" + extra_route_line;
    return s + "auto\n";
}

// Puts all n stations on a single route through one long sta line.
std::string LongRoute(int n) {
    std::string s = Stations(0, n, false) + "route R\nsta";
    for (int i = 0; i < n; ++i) s += " s" + std::to_string(i);
    return s + "\nauto\n";
}

TEST(BuildFit, APlainDescriptionBeyondTheFormatIsRefusedWithWhatToChange) {
    struct Case {
        const char* what;
        std::string desc;
        std::vector<std::string> lines;  // the lines of stderr, in order
    };
    // The totals can be worked out by hand. 20,000 stations with readings and one route make 40001
    // names; the digits of 0 to 19999 come to 88890, a letter and a NUL for each add 40000,
    // doubling for the readings gives 257780, and "R" with its NUL makes 257782. For 32768 routes,
    // two stations bring the names to 32770.
    const Case cases[] = {
        {"empty", "",
         {"in.txt: 0 names (a station's name and its reading, a route's name), but kestview needs at least 1: "
          "add a station: kestview cannot load a file without names",
          "in.txt: 0 node entries (transfers between links), but kestview needs at least 1: add a link with a "
          "transfer (auto derives them from routes of two members or more): kestview cannot load a file "
          "without node entries"}},
        {"20,000 stations with readings", Stations(0, 20000, true) + "route R\nsta s0 s1\nauto\n",
         {"in.txt: 40001 names (a station's name and its reading, a route's name), but num_name holds at most "
          "32767: drop readings or split the network into several files",
          "in.txt: 257782 bytes of name text (every name with its NUL), but size_name holds at most 65535: "
          "shorten names, drop readings or split the network into several files"}},
        {"32768 routes", ManyRoutes(32768, ""),
         {"in.txt: 32768 routes, but num_r holds at most 32767: split the network into several files",
          "in.txt: 32770 names (a station's name and its reading, a route's name), but num_name holds at most "
          "32767: drop readings or split the network into several files",
          "in.txt: 218270 bytes of name text (every name with its NUL), but size_name holds at most 65535: "
          "shorten names, drop readings or split the network into several files",
          "in.txt: 0 node entries (transfers between links), but kestview needs at least 1: add a link with a "
          "transfer (auto derives them from routes of two members or more): kestview cannot load a file "
          "without node entries"}},
        // 400 links, each to its neighbour and to the 199 other routes' links at its station.
        {"80,000 transfers", ManyRoutes(200, "sta a b\n"),
         {"in.txt: 80000 node entries (transfers between links), but num_node holds at most 32767: derive "
          "fewer transfers or split the network into several files"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kesttest::WriteBytes("in.txt", std::vector<uint8_t>(c.desc.begin(), c.desc.end()));
        const kesttest::RunResult r = RunKest({"build", "in.txt", "-o", "out.dat"});
        EXPECT_EQ(r.status, 1);
        std::string want;
        for (const std::string& l : c.lines) want += l + "\n";
        // The whole of stderr is compared, so a case must list each finding, and one finding too
        // many fails it as well.
        EXPECT_EQ(r.err, want);
        EXPECT_FALSE(std::filesystem::exists(kesttest::TempDir() + "/out.dat"));
    }
}

TEST(BuildFit, AFileKestviewCannotLoadIsRefusedWithKestChecksErrors) {
    // 9000 members ask the viewer's work pool for more than it has.
    const kesttest::RunResult r = RunKest({"build", "-", "-o", "out.dat"}, LongRoute(9000));
    EXPECT_EQ(r.status, 1);
    // Searching backwards from position 0 can match only at the very start, so this pins the
    // opening of the report and leaves the findings after it free.
    EXPECT_EQ(r.err.rfind("<stdin>: kestview cannot load the file this describes; kest check finds:\n"
                          "<stdin>: error K005: routes #0, offset 216060: route 0 \"R\" has a member count of 9000",
                          0),
              0u)
        << r.err;
    EXPECT_FALSE(std::filesystem::exists(kesttest::TempDir() + "/out.dat"));
}

TEST(BuildFit, RawStatementsBuildWhatTheySayWithTheFindingsAsWarnings) {
    // The header statement overrides only the count; auto still derives the transfers of kSmall.
    // As a raw statement it also turns what would be a refusal into a warning with status 0.
    const kesttest::RunResult r = RunKest({"build", "-", "-o", "raw.dat"}, kSmall + "header num_node=0\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err,
              "<stdin>: warning: kestview cannot load the file this describes; kest check finds:\n"
              "<stdin>: warning: K006: header, offset 58: num_node is 0: the loader takes only files with at least "
              "one node entry; kestview stops here with \"Assertion failed: DatHeader.num_node > 0, file "
              "datcom.cpp, line 517\", whatever the report kind\n");
    EXPECT_TRUE(std::filesystem::exists(kesttest::TempDir() + "/raw.dat"));

    // A field beyond its width is a warning too, and what the loader needs is said by the check alone.
    const kesttest::RunResult wide =
        RunKest({"build", "-", "-o", "wide.dat"}, Stations(0, 20000, true) + "name_order" + [] {
            // Lists the stations in their given order, "#0 #1 #2" and so on. The order itself
            // changes nothing of interest: name_order is there as the raw statement that lets the
            // oversized description be built.
            std::string order;
            for (int i = 0; i < 20000; ++i) order += " #" + std::to_string(i);
            return order;
        }() + "\n");
    EXPECT_EQ(wide.status, 0);
    // No route is described here, so the count is 40000, one less than in the refused case above.
    EXPECT_NE(wide.err.find("<stdin>: warning: 40000 names (a station's name and its reading, a route's name), "
                            "but num_name holds at most 32767"),
              std::string::npos)
        << wide.err;
    // Without routes there are no node entries either, but that is reported once, as K006, and not
    // a second time in the wording used for plain descriptions.
    EXPECT_EQ(wide.err.find("needs at least"), std::string::npos);
    EXPECT_NE(wide.err.find("<stdin>: warning: K006: "), std::string::npos);

    // So does a reference beyond the tables, which a description makes on purpose.
    const kesttest::RunResult beyond = RunKest({"build", "-", "-o", "beyond.dat"}, kSmall + "link #7@R\n");
    EXPECT_EQ(beyond.status, 0);
    // Auto gives kSmall links #0 and #1, one for each station on R, so the added link is #2; its
    // station #7 lies beyond the two that exist. The newline at the front of the pattern requires
    // the finding to begin a line after the first.
    EXPECT_NE(beyond.err.find("\n<stdin>: warning: K101: links #2, offset "), std::string::npos) << beyond.err;

    // The counterpart to the runs above: kSmall alone builds without a word, so their warnings
    // come from the statements added to it.
    const kesttest::RunResult small = RunKest({"build", "-", "-o", "small.dat"}, kSmall);
    EXPECT_EQ(small.status, 0);
    EXPECT_EQ(small.err, "");
}

}  // namespace
