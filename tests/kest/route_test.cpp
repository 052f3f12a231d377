// kest route end to end: cheapest paths on the sample network, worked out
// by hand from sample/network.txt, and how stations that cannot be used are
// answered.
//
// The sample's graph (auto): the links are numbered route by route in
// member order (JR山手線 0-13, JR中央線 14-22, 東急東横線 23-30,
// 東京メトロ銀座線 31-41, 京急本線 42-47, 京王井の頭線 48-55); a segment
// costs its (N) or the route's seg, both ways; changing to another route at
// the same station costs that route's xfer (山手線 10, 中央線 8, 東横線 5,
// 銀座線 3, 京急 6, 井の頭線 5); 原宿 <-> 表参道 is a walk of 12.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dataset/model.h"
#include "harness.h"

namespace {

using kesttest::RunKest;

struct Case {
    std::vector<std::string> args;  // after "route FILE"
    std::string out;
};

TEST(KestRoute, CheapestPathsOnTheSample) {
    const Case cases[] = {
        // One route, segments 2 2 2 3 2 4.
        {{"代官山", "武蔵小杉"},
         "   0  代官山  東急東横線  (link 24)\n"
         "   2  中目黒  東急東横線  (link 25)\n"
         "   4  祐天寺  東急東横線  (link 26)\n"
         "   6  学芸大学  東急東横線  (link 27)\n"
         "   9  自由が丘  東急東横線  (link 28)\n"
         "  11  田園調布  東急東横線  (link 29)\n"
         "  15  武蔵小杉  東急東横線  (link 30)\n"
         "total 15\n"},
        // The loop line the short way, over its closing segment (新橋 -> 東京,
        // 3): 5 against 24 the other way round.
        {{"東京", "品川"},
         "  0  東京  JR山手線  (link 0)\n"
         "  3  新橋  JR山手線  (link 13)\n"
         "  5  品川  JR山手線  (link 12)\n"
         "total 5\n"},
        // A transfer: 山手線 to 神田 (9 + 2), change to 銀座線 (3), on to 浅草
        // (2 + 3): 19, against 22 on 銀座線 alone, 20 changing at 上野 after
        // the other way round, 21 changing at 新橋.
        {{"渋谷", "浅草"},
         "   0  渋谷  JR山手線  (link 10)\n"
         "   2  五反田  JR山手線  (link 11)\n"
         "   4  品川  JR山手線  (link 12)\n"
         "   6  新橋  JR山手線  (link 13)\n"
         "   9  東京  JR山手線  (link 0)\n"
         "  11  神田  JR山手線  (link 1)\n"
         "* 14  神田  東京メトロ銀座線  (link 39)\n"
         "  16  上野  東京メトロ銀座線  (link 40)\n"
         "  19  浅草  東京メトロ銀座線  (link 41)\n"
         "total 19\n"},
        // Changing at 渋谷 (2 + 3 + 2) beats the walk of 12.
        {{"原宿", "表参道"},
         "  0  原宿  JR山手線  (link 9)\n"
         "  2  渋谷  JR山手線  (link 10)\n"
         "* 5  渋谷  東京メトロ銀座線  (link 31)\n"
         "  7  表参道  東京メトロ銀座線  (link 32)\n"
         "total 7\n"},
        // Two changes; the total needs two digits more than its first line.
        {{"京急川崎", "三鷹"},
         "   0  京急川崎  京急本線  (link 47)\n"
         "   3  京急蒲田  京急本線  (link 46)\n"
         "   6  平和島  京急本線  (link 45)\n"
         "   9  青物横丁  京急本線  (link 44)\n"
         "  12  北品川  京急本線  (link 43)\n"
         "  15  品川  京急本線  (link 42)\n"
         "* 25  品川  JR山手線  (link 12)\n"
         "  27  五反田  JR山手線  (link 11)\n"
         "  29  渋谷  JR山手線  (link 10)\n"
         "  31  原宿  JR山手線  (link 9)\n"
         "  33  新宿  JR山手線  (link 8)\n"
         "* 41  新宿  JR中央線  (link 18)\n"
         "  45  中野  JR中央線  (link 19)\n"
         "  48  荻窪  JR中央線  (link 20)\n"
         "  52  吉祥寺  JR中央線  (link 21)\n"
         "  54  三鷹  JR中央線  (link 22)\n"
         "total 54\n"},
        // 東京 -> 神田 costs 2 on 山手線 (links 0, 1) and on 中央線 (14, 15):
        // the lower links win.
        {{"東京", "神田"},
         "  0  東京  JR山手線  (link 0)\n"
         "  2  神田  JR山手線  (link 1)\n"
         "total 2\n"},
        // The start may be any link of the station: 渋谷 on 銀座線.
        {{"渋谷", "表参道"},
         "  0  渋谷  東京メトロ銀座線  (link 31)\n"
         "  2  表参道  東京メトロ銀座線  (link 32)\n"
         "total 2\n"},
        // The same stations by reading and by index.
        {{"しぶや", "おもてさんどう"},
         "  0  渋谷  東京メトロ銀座線  (link 31)\n"
         "  2  表参道  東京メトロ銀座線  (link 32)\n"
         "total 2\n"},
        {{"#10", "#27"},
         "  0  渋谷  東京メトロ銀座線  (link 31)\n"
         "  2  表参道  東京メトロ銀座線  (link 32)\n"
         "total 2\n"},
        // FROM equal to TO: the station's first link alone.
        {{"渋谷", "渋谷"},
         "  0  渋谷  JR山手線  (link 10)\n"
         "total 0\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"route", KEST_SAMPLE_DATA};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const kesttest::RunResult r = RunKest(args);
        EXPECT_EQ(r.out, c.out) << c.args[0] << " -> " << c.args[1] << "\n" << r.err;
        EXPECT_EQ(r.status, 0) << c.args[0] << " -> " << c.args[1];
        EXPECT_EQ(r.err, "");
    }
}

TEST(KestRoute, JsonHasTheStepsWithTheCostSoFar) {
    const kesttest::RunResult r = RunKest({"route", KEST_SAMPLE_DATA, "原宿", "表参道", "--json"});
    EXPECT_EQ(r.out,
              "{\n"
              "\"format\":\"kest-route\",\n"
              "\"format_version\":1,\n"
              "\"from\":\"原宿\",\n"
              "\"from_id\":9,\n"
              "\"to\":\"表参道\",\n"
              "\"to_id\":27,\n"
              "\"cost\":7,\n"
              "\"steps\":[\n"
              "{\"link\":9,\"station\":\"原宿\",\"station_id\":9,\"route\":\"JR山手線\",\"route_id\":0,\"cost\":0},\n"
              "{\"link\":10,\"station\":\"渋谷\",\"station_id\":10,\"route\":\"JR山手線\",\"route_id\":0,\"cost\":2},\n"
              "{\"link\":31,\"station\":\"渋谷\",\"station_id\":10,\"route\":\"東京メトロ銀座線\",\"route_id\":3,"
              "\"cost\":5},\n"
              "{\"link\":32,\"station\":\"表参道\",\"station_id\":27,\"route\":\"東京メトロ銀座線\",\"route_id\":3,"
              "\"cost\":7}\n"
              "]\n"
              "}\n");
    EXPECT_EQ(r.status, 0);
}

// Two stations named 本町; 岬 has no link; 丘 has a link that nothing leads
// to; the one entry from 本町 (もとまち) to 港 is cancelled, its way back is not.
dataset::DataSet Harbour() {
    dataset::DataSet ds;
    ds.stations = {{"本町", "ほんまち"}, {"本町", "もとまち"}, {"港", "みなと"},
                   {"岬", "みさき"},     {"丘", "おか"}};
    ds.routes = {{"海線", 4, 0, 0, 1, {{0, 0}, {1, 1}, {2, 2}}}, {"山線", 2, 0, 0, 1, {{4, 0}}}};
    ds.links = {{0, 0, {{1, 2}}}, {1, 0, {{0, 2}, {0x8002, 3}}}, {2, 0, {{1, 3}}}, {4, 1, {{3, 1}}}};
    return ds;
}

TEST(KestRoute, StationsThatCannotBeUsed) {
    const std::string file = kesttest::WriteData("harbour.dat", Harbour());
    const struct {
        std::vector<std::string> args;
        int status;
        std::string out, err;
    } cases[] = {
        // The way back from 港 is open.
        {{"港", "#0"}, 0,
         "  0  港  海線  (link 2)\n"
         "  3  本町  海線  (link 1)\n"
         "  5  本町  海線  (link 0)\n"
         "total 5\n",
         ""},
        {{"#0", "港"}, 1, "no path leads from #0 本町 to #2 港\n", ""},
        {{"港", "丘"}, 1, "no path leads from #2 港 to #4 丘\n", ""},
        {{"岬", "港"}, 1, "station #3 岬 has no link, so no path starts or ends there\n", ""},
        {{"港", "みさき"}, 1, "station #3 岬 has no link, so no path starts or ends there\n", ""},
        {{"港", "丘", "--json"}, 1,
         "{\n\"format\":\"kest-route\",\n\"format_version\":1,\n\"from\":\"港\",\n\"from_id\":2,\n\"to\":\"丘\",\n"
         "\"to_id\":4,\n\"cost\":null,\n\"steps\":[]\n}\n",
         ""},
        {{"本町", "港"}, 2, "",
         "kest: route: \"本町\" is the name of 2 stations (#0 本町 ほんまち, #1 本町 もとまち); "
         "name one as #INDEX\n"},
        {{"港", "もとまち"}, 0,
         "  0  港  海線  (link 2)\n"
         "  3  本町  海線  (link 1)\n"
         "total 3\n",
         ""},
        {{"港", "浜"}, 2, "", "kest: route: no station is named or read \"浜\"\n"},
        {{"港", "#5"}, 2, "", "kest: route: there is no station #5 (the file has 5 stations)\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"route", file};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const kesttest::RunResult r = RunKest(args);
        EXPECT_EQ(r.status, c.status) << c.args[0] << " -> " << c.args[1] << "\n" << r.err;
        EXPECT_EQ(r.out, c.out) << c.args[0] << " -> " << c.args[1];
        EXPECT_EQ(r.err, c.err) << c.args[0] << " -> " << c.args[1];
    }
}

TEST(KestRoute, RefusesAFileWithErrorsUnlessLenient) {
    // A node to link 20 of 4: an error, and a node the lenient search does
    // not follow.
    dataset::DataSet ds = Harbour();
    ds.links[2].entries.insert(ds.links[2].entries.begin(), {20, 0});
    const std::string file = kesttest::WriteData("harbour-bad.dat", ds);
    const kesttest::RunResult refused = RunKest({"route", file, "港", "#0"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "kest: " + file + ": the file has 1 error that kestview does not get through; "
                           "see `kest check " + file + "`, or give --lenient to go on with what can be read\n");
    const kesttest::RunResult lenient = RunKest({"route", file, "港", "#0", "--lenient"});
    EXPECT_EQ(lenient.status, 0) << lenient.err;
    EXPECT_EQ(lenient.out,
              "  0  港  海線  (link 2)\n"
              "  3  本町  海線  (link 1)\n"
              "  5  本町  海線  (link 0)\n"
              "total 5\n");
}

}  // namespace
