// The limits of the file format over the editable model: each count at its
// largest value fits, one more does not, and a field the data set gives
// itself is not held to the count.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dataset/file_limits.h"
#include "dataset/flat.h"

namespace {

using dataset::FlatSet;

// n stations with the given name (and a reading as long, with readings),
// one route "R" and one link with one entry, so that only the counts under
// test vary.
FlatSet Stations(size_t n, bool readings = false, const std::string& name = "") {
    FlatSet fs;
    fs.stations.resize(n);
    for (FlatSet::Station& st : fs.stations) {
        st.name = fs.Add(name);
        if (readings) {
            st.yomi = fs.Add(name);
            st.has_yomi = true;
        }
    }
    FlatSet::Route& ro = fs.routes.emplace_back();
    ro.name = fs.Add("R");
    fs.links.push_back({.s_id = 0, .r_id = 0, .count = {}, .first_entry = 0, .entries = 1});
    fs.entries.push_back({.a_idx = 0, .value = 1});
    return fs;
}

std::vector<std::string> Fields(const FlatSet& fs) {
    std::vector<std::string> out;
    for (const dataset::LimitExceeded& e : dataset::ExceededLimits(fs))
        out.push_back(std::string(e.field) + (e.at_least ? ">=" : "<=") + std::to_string(e.limit) + ":" +
                      std::to_string(e.count));
    return out;
}

using V = std::vector<std::string>;

TEST(FileLimits, EachCountFitsUpToItsFieldAndNotBeyond) {
    // Names: stations (and readings) and the route's.
    EXPECT_EQ(Fields(Stations(32766)), V{});
    EXPECT_EQ(Fields(Stations(32767)), V{"num_name<=32767:32768"});
    EXPECT_EQ(Fields(Stations(16383, true)), V{});
    EXPECT_EQ(Fields(Stations(16384, true)), V{"num_name<=32767:32769"});
    // Text: every name with its NUL ("R" takes two bytes); size_name is unsigned.
    EXPECT_EQ(Fields(Stations(1, false, std::string(65532, 'a'))), V{});
    EXPECT_EQ(Fields(Stations(1, false, std::string(65533, 'a'))), V{"size_name<=65535:65536"});

    FlatSet nodes = Stations(2);
    nodes.links[0].entries = 32767;
    nodes.entries.resize(32767);
    EXPECT_EQ(Fields(nodes), V{});
    nodes.links[0].entries = 32768;
    nodes.entries.resize(32768);
    EXPECT_EQ(Fields(nodes), V{"num_node<=32767:32768"});

    FlatSet members = Stations(2);
    members.routes[0].members = 32768;
    members.members.resize(32768);
    EXPECT_EQ(Fields(members), V{"num_member<=32767:32768"});
}

TEST(FileLimits, TheLoaderNeedsANameAndANodeEntry) {
    EXPECT_EQ(Fields(FlatSet{}), (V{"num_name>=1:0", "num_node>=1:0"}));
    FlatSet no_entry = Stations(2);
    no_entry.links[0].entries = 0;
    no_entry.entries.clear();
    EXPECT_EQ(Fields(no_entry), V{"num_node>=1:0"});
    const dataset::LimitExceeded e = dataset::ExceededLimits(no_entry)[0];
    EXPECT_EQ(dataset::Describe(e).rfind("0 node entries (transfers between links), but kestview needs at least 1: ", 0),
              0u);
}

TEST(FileLimits, AFieldTheDataSetGivesIsItsOwn) {
    FlatSet fs = Stations(32767);
    fs.header.num_name = 5;
    fs.header.num_node = 0;
    EXPECT_EQ(Fields(fs), V{});
    FlatSet whole;
    whole.file = std::string("AD4\x1A");
    EXPECT_EQ(Fields(whole), V{});
}

}  // namespace

// Whether a set makes a file that loads: strict refuses at the first kind
// of finding and builds nothing past a limit; otherwise only the builder's
// refusal refuses, and the lower limits are left to kestview's errors.
TEST(FileLimits, CheckFitRefusesStrictlyOrOnlyWhatCannotBeBuilt) {
    FlatSet no_nodes = Stations(2);
    no_nodes.links[0].entries = 0;
    no_nodes.entries.clear();
    FlatSet bad_order = Stations(2);
    bad_order.name_order = std::vector<int16_t>{0};
    struct Case {
        const char* what;
        FlatSet set;
        bool strict;
        bool refused;
        size_t over;
        bool build_error, viewer_errors, file;
    };
    const Case cases[] = {
        {"fits", Stations(3), true, false, 0, false, false, true},
        {"too many names", Stations(32767), true, true, 1, false, false, false},
        {"too many names, raw", Stations(32767), false, false, 1, false, true, true},
        {"no node", no_nodes, true, true, 1, false, false, false},
        {"no node, raw", no_nodes, false, false, 0, false, true, true},
        {"order of the wrong length", bad_order, true, true, 0, true, false, false},
        {"order of the wrong length, raw", bad_order, false, true, 0, true, false, false},
    };
    for (const Case& c : cases) {
        const dataset::FitReport r = dataset::CheckFit(c.set, c.strict);
        EXPECT_EQ(r.refused, c.refused) << c.what;
        EXPECT_EQ(r.over.size(), c.over) << c.what;
        EXPECT_EQ(!r.build_error.empty(), c.build_error) << c.what << ": " << r.build_error;
        EXPECT_EQ(!r.viewer_errors.empty(), c.viewer_errors) << c.what;
        EXPECT_EQ(!r.file.empty(), c.file) << c.what;
    }
}
