// kest import gtfs end to end, on small feeds written here: the mapping as
// the description shows it, the laws every import keeps (the file checks
// clean, its description builds back to it, a route costs no more than the
// trip that runs it), the options, and how a bad feed is refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"

namespace {

using kesttest::RunKest;
using kesttest::RunResult;
namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string InTemp(const std::string& name) { return kesttest::TempDir() + "/" + name; }

// Writes the feed's files into a directory of that name in the scratch
// directory; returns the name, by which a run reaches it.
std::string WriteFeed(const std::string& name, const Files& files) {
    fs::remove_all(InTemp(name));
    fs::create_directories(InTemp(name));
    for (const auto& [file, text] : files) std::ofstream(InTemp(name + "/" + file), std::ios::binary) << text;
    return name;
}

// A line with a branch: station 中央 with two platforms and an entrance,
// one stop on no trip, a stop without times, times past midnight, readings
// by record_id and by field_value.
const Files kLine = {
    {"agency.txt", "agency_id,agency_name\nA,東都\n"},
    {"stops.txt",
     "stop_id,stop_name,location_type,parent_station\n"
     "S1,中央,1,\nP1,中央 1番線,0,S1\nP2,中央 2番線,0,S1\nE1,中央 北口,2,S1\n"
     "S2,北町,0,\nS3,西町,0,\nS4,東町,0,\nS5,南町,0,\nS6,旧駅,0,\n"},
    {"routes.txt",
     "route_id,agency_id,route_short_name,route_long_name,route_type\n"
     "R1,A,本線,Main Line,2\nR2,A,,\"南町支線\",3\n"},
    {"trips.txt",
     "route_id,service_id,trip_id,direction_id\n"
     "R1,D,T1,0\nR1,D,T2,0\nR1,D,T3,0\nR1,D,T4,1\nR2,D,T5,\nR2,D,T6,\n"},
    {"stop_times.txt",
     "trip_id,arrival_time,departure_time,stop_id,stop_sequence\n"
     "T1,07:00:00,07:00:00,P1,1\nT1,07:04:00,07:05:00,S2,2\nT1,07:09:00,07:09:00,S3,3\n"
     "T2,07:30:00,07:30:00,P2,1\nT2,07:34:00,07:35:00,S2,2\nT2,07:41:00,07:41:00,S3,3\n"
     "T3,08:00:00,08:00:00,P1,10\nT3,,,S2,20\nT3,08:06:00,08:06:00,S4,30\n"
     "T4,24:50:00,24:50:00,S3,1\nT4,24:55:00,24:55:00,S2,2\nT4,25:02:00,25:02:00,P2,3\n"
     "T5,23:58:00,23:58:00,S2,1\nT5,24:03:00,24:03:00,S5,2\n"
     "T6,09:00:00,09:00:00,S2,1\nT6,09:04:00,09:04:00,S5,2\n"},
    {"translations.txt",
     "table_name,field_name,language,translation,record_id,record_sub_id,field_value\n"
     "stops,stop_name,ja-Hrkt,ちゅうおう,S1,,\n"
     "stops,stop_name,JA-HRKT,きたまち,,,北町\n"
     "stops,stop_name,en,Nishimachi,S3,,\n"
     "routes,route_long_name,ja-Hrkt,なんちょうしせん,R2,,\n"},
};

// The description's body, after its heading line.
std::string Body(const std::string& desc) { return desc.substr(desc.find('\n') + 1); }

RunResult Import(const std::string& feed, const std::string& out, std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"import", "gtfs", feed, "-o", out, "--force"};
    args.insert(args.end(), more.begin(), more.end());
    return RunKest(args);
}

TEST(ImportGtfs, ALineWithABranchPlatformsAndReadings) {
    const std::string feed = WriteFeed("line", kLine);
    const RunResult r = Import(feed, "line.txt", {"--desc"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "kest: import gtfs: line: 5 stations, 2 routes, 6 links, 8 nodes from 6 trips and 16 stop times; "
              "left out: 1 station that no kept trip calls at\n");
    // 中央→北町: 4, 4 and 3 (the stop without times halfway to 東町), median 4;
    // 北町→西町: 4 and 6, median 5; the way back only as trip T4 runs it,
    // past midnight; the branch's 東町 has a link but is no member.
    EXPECT_EQ(Body(Slurp(InTemp("line.txt"))),
              "\n# Stations: name, reading\n"
              "station 中央 ちゅうおう\n"
              "station 北町 きたまち\n"
              "station 西町\n"
              "station 東町\n"
              "station 南町\n"
              "\n# Routes and their members\n"
              "route 東都本線 xfer=3 flags=0x0002 company=東都\n"
              "sta 中央 北町:4 西町:9\n"
              "route 東都南町支線 xfer=3 flags=0x0003 company=東都\n"
              "sta 北町 南町:5\n"
              "\n# Links: STATION@ROUTE, then each transfer as TARGET=COST\n"
              "link 中央@東都本線 北町@東都本線=4\n"
              "link 北町@東都本線 中央@東都本線=7 西町@東都本線=5 東町@東都本線=3 北町@東都南町支線=3\n"
              "link 西町@東都本線 北町@東都本線=5\n"
              "link 東町@東都本線\n"
              "link 北町@東都南町支線 南町@東都南町支線=5 北町@東都本線=3\n"
              "link 南町@東都南町支線\n");
}

// Every import keeps these: the file checks without an error, the
// description builds to the same bytes, and the check's own verdict.
void ExpectLaws(const std::string& feed, const std::vector<std::string>& options = {}) {
    SCOPED_TRACE(feed);
    ASSERT_EQ(Import(feed, feed + ".dat", options).status, 0);
    std::vector<std::string> desc_options = options;
    desc_options.push_back("--desc");
    ASSERT_EQ(Import(feed, feed + ".desc", desc_options).status, 0);
    const RunResult check = RunKest({"check", feed + ".dat"});
    EXPECT_EQ(check.status, 0) << check.out;
    EXPECT_EQ(check.out.find(": error "), std::string::npos) << check.out;
    const RunResult build = RunKest({"build", feed + ".desc", "-o", feed + ".built", "--force"});
    ASSERT_EQ(build.status, 0) << build.err;
    EXPECT_EQ(Slurp(InTemp(feed + ".built")), Slurp(InTemp(feed + ".dat")));
}

TEST(ImportGtfs, ALineKeepsTheLaws) { ExpectLaws(WriteFeed("line-laws", kLine)); }

// A loop line, with a short trip of the same route, and readings in the
// older GTFS-JP form (the translated text as trans_id); no agency.txt.
const Files kLoop = {
    {"stops.txt", "stop_id,stop_name\nA,甲\nB,乙\nC,丙\nD,丁\n"},
    {"routes.txt", "route_id,route_short_name,route_type\nL,環状線,0\n"},
    {"trips.txt", "route_id,service_id,trip_id\nL,D,1\nL,D,2\nL,D,3\n"},
    {"stop_times.txt",
     "trip_id,stop_sequence,stop_id,arrival_time,departure_time\n"
     "1,1,A,6:00:00,6:00:00\n1,2,B,6:03:00,6:03:00\n1,3,C,6:05:00,6:05:00\n1,4,D,6:10:00,6:10:00\n"
     "1,5,A,6:12:00,6:12:00\n"
     // The rows of a trip in any order: stop_sequence orders them.
     "2,5,A,7:12:00,7:12:00\n2,4,D,7:10:00,7:10:00\n2,3,C,7:05:00,7:05:00\n2,2,B,7:03:00,7:03:00\n"
     "2,1,A,7:00:00,7:00:00\n"
     "3,1,A,8:00:00,8:00:00\n3,2,B,8:03:00,8:03:00\n"},
    {"translations.txt", "trans_id,lang,translation\n甲,ja-Hrkt,こう\n乙,ja-Hrkt,おつ\n乙,en,Otsu\n"},
};

TEST(ImportGtfs, ALoopLineClosesWhereItBegan) {
    const std::string feed = WriteFeed("loop", kLoop);
    const RunResult r = Import(feed, "loop.txt", {"--desc"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Body(Slurp(InTemp("loop.txt"))),
              "\n# Stations: name, reading\n"
              "station 甲 こう\n"
              "station 乙 おつ\n"
              "station 丙\n"
              "station 丁\n"
              "\n# Routes and their members\n"
              "route 環状線 xfer=3 ring=12\n"
              "sta 甲 乙:3 丙:5 丁:10\n"
              "\n# Links: STATION@ROUTE, then each transfer as TARGET=COST\n"
              "link 甲@環状線 乙@環状線=3\n"
              "link 乙@環状線 丙@環状線=2\n"
              "link 丙@環状線 丁@環状線=5\n"
              "link 丁@環状線 甲@環状線=2\n");
    ExpectLaws(feed);
}

// Transfers of each kind: X, Y and Z on three routes, W a walk from X.
Files TransferFeed(const std::string& transfers) {
    return {
        {"stops.txt", "stop_id,stop_name,parent_station,location_type\n"
                      "X,エックス,,\nY,ワイ,,1\nY1,ワイ1,Y,0\nY2,ワイ2,Y,0\nZ,ゼット,,\nW,ダブリュー,,\n"},
        {"routes.txt", "route_id,route_short_name,route_type\nR1,一号線,1\nR2,二号線,1\nR3,三号線,1\nR4,四号線,1\n"},
        {"trips.txt", "route_id,service_id,trip_id\nR1,D,a\nR2,D,b\nR3,D,c\nR4,D,d\n"},
        {"stop_times.txt", "trip_id,arrival_time,departure_time,stop_id,stop_sequence\n"
                           "a,10:00:00,10:00:00,X,1\na,10:05:00,10:05:00,Y1,2\n"
                           "b,10:00:00,10:00:00,Y2,1\nb,10:04:00,10:04:00,Z,2\n"
                           "c,10:00:00,10:00:00,Z,1\nc,10:06:00,10:06:00,X,2\n"
                           "d,10:00:00,10:00:00,W,1\nd,10:02:00,10:02:00,Y,2\n"},
        {"transfers.txt", transfers},
    };
}

TEST(ImportGtfs, TransfersAtAndBetweenStations) {
    // At Y from platform to platform 150 s (3 minutes, rounded up) and the
    // other way 240 s: the larger; at Z none (type 3); X to W a walk of 60 s,
    // W to X without a time (the default); a row between trips is left out.
    const std::string feed = WriteFeed(
        "transfers", TransferFeed("from_stop_id,to_stop_id,transfer_type,min_transfer_time,from_trip_id\n"
                                  "Y1,Y2,2,150,\nY2,Y1,2,240,\nZ,Z,3,,\nX,W,2,60,\nW,X,0,,\nX,X,1,,a\n"));
    const RunResult r = Import(feed, "transfers.txt", {"--desc", "--transfer-minutes", "5", "--no-company"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("; left out: 1 transfer between routes or trips\n"), std::string::npos) << r.err;
    const std::string desc = Slurp(InTemp("transfers.txt"));
    const std::string links = desc.substr(desc.find("link "));
    EXPECT_EQ(links,
              "link エックス@一号線 ワイ@一号線=5 エックス@三号線=5 ダブリュー@四号線=1\n"
              "link ワイ@一号線 ワイ@二号線=4 ワイ@四号線=4\n"
              "link ワイ@二号線 ゼット@二号線=4 ワイ@一号線=4 ワイ@四号線=4\n"
              "link ゼット@二号線\n"
              "link ゼット@三号線 エックス@三号線=6\n"
              "link エックス@三号線 エックス@一号線=5 ダブリュー@四号線=1\n"
              "link ダブリュー@四号線 ワイ@四号線=2 エックス@一号線=5 エックス@三号線=5\n"
              "link ワイ@四号線 ワイ@一号線=4 ワイ@二号線=4\n");
    EXPECT_NE(desc.find("route 一号線 xfer=5 flags=0x0001\n"), std::string::npos);
    ExpectLaws(feed);
}

// kLine with one file replaced (an empty text removes it).
Files LineWith(const std::string& file, const std::string& text) {
    Files f = kLine;
    if (text.empty())
        f.erase(file);
    else
        f[file] = text;
    return f;
}

TEST(ImportGtfs, ABadFeedIsRefusedAtItsLineAndNothingIsWritten) {
    const std::string stops = kLine.at("stops.txt");
    struct Case {
        const char* name;
        Files files;
        std::string err;  // after "FEED/"
    } cases[] = {
        {"no-stops", LineWith("stops.txt", ""), "stops.txt: the feed has no stops.txt, which every feed must have\n"},
        {"no-column", LineWith("trips.txt", "route_id,trip_id\nR1,T1\n"),
         "trips.txt:1: the header has no column service_id\n"},
        {"open-quote", LineWith("routes.txt", "route_id,route_short_name,route_type\nR1,\"本線,2\nR2,支線,3\n"),
         "routes.txt:2: a quoted field is not closed\n"},
        {"fields", LineWith("trips.txt", "route_id,service_id,trip_id\nR1,D,T1\nR1,D\n"),
         "trips.txt:3: the line has 2 fields, the header 3\n"},
        {"unknown-stop", LineWith("stop_times.txt", "trip_id,arrival_time,departure_time,stop_id,stop_sequence\n"
                                                    "T1,07:00:00,07:00:00,P1,1\nT1,07:04:00,07:05:00,S9,2\n"),
         "stop_times.txt:3: stop_id \"S9\" is no stop of stops.txt\n"},
        // The feed's text cannot command the terminal: ESC is shown as an escape.
        {"escape", LineWith("stop_times.txt", "trip_id,arrival_time,departure_time,stop_id,stop_sequence\n"
                                              "T1,07:00:00,07:00:00,P1,1\nT1,07:04:00,07:05:00,\x1B[2J,2\n"),
         "stop_times.txt:3: stop_id \"\\x1B[2J\" is no stop of stops.txt\n"},
        {"unknown-route", LineWith("trips.txt", "route_id,service_id,trip_id\nR1,D,T1\nR7,D,T2\n"),
         "trips.txt:3: route_id \"R7\" is no route of routes.txt\n"},
        {"bad-time", LineWith("stop_times.txt", "trip_id,arrival_time,departure_time,stop_id,stop_sequence\n"
                                                "T1,07:00:00,07:00:00,P1,1\nT1,7:4,07:05:00,S2,2\n"),
         "stop_times.txt:3: arrival_time \"7:4\" is no time HH:MM:SS\n"},
        {"backwards", LineWith("stop_times.txt", "trip_id,arrival_time,departure_time,stop_id,stop_sequence\n"
                                                 "T1,07:00:00,07:10:00,P1,1\nT1,07:04:00,07:05:00,S2,2\n"),
         "stop_times.txt:3: trip \"T1\" arrives here before it leaves its stop before\n"},
        {"untimed-end", LineWith("stop_times.txt", "trip_id,arrival_time,departure_time,stop_id,stop_sequence\n"
                                                   "T1,07:00:00,07:00:00,P1,1\nT1,,,S2,2\n"),
         "stop_times.txt:3: the last stop of trip \"T1\" has no time\n"},
        {"twice", LineWith("stop_times.txt", "trip_id,arrival_time,departure_time,stop_id,stop_sequence\n"
                                             "T1,07:00:00,07:00:00,P1,1\nT1,07:04:00,07:05:00,S2,1\n"),
         "stop_times.txt:3: trip \"T1\" has stop_sequence 1 twice\n"},
        // 🚃 (U+1F683) has no Shift_JIS form.
        {"no-cp932", LineWith("stops.txt", stops + "S7,北町\xF0\x9F\x9A\x83,0,\n"), ""},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string(c.name) == "no-cp932") {
            // The stop must be served to be a station.
            c.files["stop_times.txt"] += "T6,09:06:00,09:06:00,S7,3\n";
            c.err = "stops.txt:11: the stop_name \"北町\xF0\x9F\x9A\x83\" holds U+1F683 \"\xF0\x9F\x9A\x83\", which "
                    "CP932 cannot hold (--lenient writes 〓 in its place)\n";
        }
        const std::string feed = WriteFeed(c.name, c.files);
        const RunResult r = Import(feed, std::string(c.name) + ".dat");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, feed + "/" + c.err);
        EXPECT_FALSE(fs::exists(InTemp(std::string(c.name) + ".dat")));
    }
}

TEST(ImportGtfs, LenientWritesTheStandInWithAWarning) {
    Files f = LineWith("stops.txt", kLine.at("stops.txt") + "S7,北町\xF0\x9F\x9A\x83,0,\n");
    f["stop_times.txt"] += "T6,09:06:00,09:06:00,S7,3\n";
    const std::string feed = WriteFeed("lenient", f);
    const RunResult r = Import(feed, "lenient.txt", {"--desc", "--lenient"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1),
              "lenient/stops.txt:11: warning: the stop_name \"北町\xF0\x9F\x9A\x83\" holds U+1F683 "
              "\"\xF0\x9F\x9A\x83\", which CP932 cannot hold; written with 〓 in its place\n");
    EXPECT_NE(Slurp(InTemp("lenient.txt")).find("\nstation 北町〓\n"), std::string::npos);
    ExpectLaws(feed, {"--lenient"});
}

TEST(ImportGtfs, ANameLongerThanTheViewerShowsIsAWarning) {
    std::string name;
    for (int i = 0; i < 50; ++i) name += "長";  // 100 bytes in Shift_JIS
    Files f = LineWith("stops.txt", kLine.at("stops.txt") + "S7," + name + ",0,\n");
    f["stop_times.txt"] += "T6,09:06:00,09:06:00,S7,3\n";
    const std::string feed = WriteFeed("long-name", f);
    const RunResult r = Import(feed, "long-name.dat");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), "long-name/stops.txt:11: warning: the stop_name \"" + name +
                                                        "\" is 100 bytes in Shift_JIS, more than the 99 that the "
                                                        "viewer shows\n");
}

// Two agencies and two services; on 2025-01-02 (a Thursday) the weekday
// service is taken out and the Saturday one added.
const Files kDays = {
    {"agency.txt", "agency_id,agency_name\nK,甲社\nO,乙社\n"},
    {"stops.txt", "stop_id,stop_name\nA,あ駅\nB,い駅\nC,う駅\n"},
    {"routes.txt", "route_id,agency_id,route_short_name,route_type\nR1,K,線,2\nR2,O,線,2\n"},
    {"trips.txt", "route_id,service_id,trip_id\nR1,WD,1\nR1,SA,2\nR2,WD,3\n"},
    {"stop_times.txt", "trip_id,arrival_time,departure_time,stop_id,stop_sequence\n"
                       "1,10:00:00,10:00:00,A,1\n1,10:05:00,10:05:00,B,2\n"
                       "2,10:00:00,10:00:00,A,1\n2,10:05:00,10:05:00,B,2\n2,10:07:00,10:07:00,C,3\n"
                       "3,11:00:00,11:00:00,B,1\n3,11:03:00,11:03:00,C,2\n"},
    {"calendar.txt", "service_id,monday,tuesday,wednesday,thursday,friday,saturday,sunday,start_date,end_date\n"
                     "WD,1,1,1,1,1,0,0,20250101,20251231\nSA,0,0,0,0,0,1,0,20250101,20251231\n"},
    {"calendar_dates.txt", "service_id,date,exception_type\nWD,20250102,2\nSA,20250102,1\n"},
};

TEST(ImportGtfs, OptionsChooseTheTripsAndTheNames) {
    const std::string feed = WriteFeed("days", kDays);
    struct Case {
        std::vector<std::string> options;
        std::string routes;   // the route lines of the description
        std::string summary;  // the summary's end, after the counts
    } cases[] = {
        {{}, "route 甲社線 xfer=3 flags=0x0002 company=甲社\nsta あ駅 い駅:5 う駅:7\n"
             "route 乙社線 xfer=3 flags=0x0002 company=乙社\nsta い駅 う駅:3\n",
         "from 3 trips and 7 stop times\n"},
        {{"--date", "20250102"}, "route 甲社線 xfer=3 flags=0x0002 company=甲社\nsta あ駅 い駅:5 う駅:7\n",
         "from 1 trip and 3 stop times; left out: 2 trips not running on 20250102\n"},
        {{"--date", "20250103"}, "route 甲社線 xfer=3 flags=0x0002 company=甲社\nsta あ駅 い駅:5\n"
                                 "route 乙社線 xfer=3 flags=0x0002 company=乙社\nsta い駅 う駅:3\n",
         "from 2 trips and 4 stop times; left out: 1 trip not running on 20250103\n"},
        {{"--agency", "O", "--no-company", "--transfer-minutes", "9"}, "route 線 xfer=9 flags=0x0002\nsta い駅 う駅:3\n",
         "from 1 trip and 2 stop times; left out: 2 trips of routes not named by --route or --agency, 1 station "
         "that no kept trip calls at\n"},
        {{"--route", "R2,R1", "--date", "20250104"}, "route 甲社線 xfer=3 flags=0x0002 company=甲社\nsta あ駅 い駅:5 う駅:7\n",
         "from 1 trip and 3 stop times; left out: 2 trips not running on 20250104\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.empty() ? "none" : c.options[0] + c.options[1]);
        std::vector<std::string> options = c.options;
        options.push_back("--desc");
        const RunResult r = Import(feed, "days.txt", options);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.substr(r.err.find(" from ")), " " + c.summary);
        const std::string desc = Slurp(InTemp("days.txt"));
        const size_t from = desc.find("route "), to = desc.find("\n\n# Links");
        EXPECT_EQ(desc.substr(from, to + 1 - from), c.routes);
        ExpectLaws(feed, c.options);
    }
}

TEST(ImportGtfs, WrongOptionsAndAnExistingOutput) {
    const std::string feed = WriteFeed("days-wrong", kDays);
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    } cases[] = {
        {{"--route", "R9"}, 1, "days-wrong/routes.txt: --route names \"R9\", which is no route_id of it\n"},
        {{"--agency", "Q"}, 1, "days-wrong/agency.txt: --agency names \"Q\", which is no agency_id of it\n"},
        {{"--date", "2025-01-02"}, 2, "kest: import gtfs: --date 2025-01-02 is no date YYYYMMDD\n"},
        {{"--date", "20240102"}, 1, "days-wrong: no trip of the feed is kept (see --date, --route and --agency), "
                                    "and a data file needs at least one\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        const RunResult r = Import(feed, "wrong.dat", c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
        EXPECT_FALSE(fs::exists(InTemp("wrong.dat")));
    }
    // An output that exists stays as it was, unless --force.
    std::ofstream(InTemp("kept.dat")) << "mine";
    const RunResult kept = RunKest({"import", "gtfs", feed, "-o", "kept.dat"});
    EXPECT_EQ(kept.status, 2);
    EXPECT_EQ(Slurp(InTemp("kept.dat")), "mine");
    ASSERT_EQ(RunKest({"import", "gtfs", feed, "-o", "kept.dat", "--force"}).status, 0);
    EXPECT_EQ(Slurp(InTemp("kept.dat")).substr(0, 4), "AD4\x1A");
    // Nor does a file of the feed become the output, --force or not.
    const std::string stops = Slurp(InTemp(feed + "/stops.txt"));
    const RunResult into = RunKest({"import", "gtfs", feed, "-o", feed + "/stops.txt", "--force"});
    EXPECT_EQ(into.status, 2);
    EXPECT_EQ(Slurp(InTemp(feed + "/stops.txt")), stops);
}

TEST(ImportGtfs, AZippedFeedGivesTheSameFileAsItsDirectory) {
    const std::string feed = WriteFeed("zipped", kLine);
    std::vector<std::string> args = {"-q", "-j", "zipped.zip"};
    for (const auto& [file, text] : kLine) args.push_back(feed + "/" + file);
    ASSERT_EQ(kesttest::RunProgram("/usr/bin/zip", args).status, 0) << "zip (Debian package zip) is needed";
    ASSERT_EQ(Import(feed, "from-dir.dat").status, 0);
    const RunResult r = Import("zipped.zip", "from-zip.dat");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.substr(0, r.err.find(": 5 stations")), "kest: import gtfs: zipped.zip");
    EXPECT_EQ(Slurp(InTemp("from-zip.dat")), Slurp(InTemp("from-dir.dat")));

    // Its files inside a folder of the archive are not the feed's.
    ASSERT_EQ(kesttest::RunProgram("/usr/bin/zip", {"-q", "-r", "nested.zip", feed}).status, 0);
    const RunResult nested = Import("nested.zip", "nested.dat");
    EXPECT_EQ(nested.status, 1);
    EXPECT_EQ(nested.err, "nested.zip/stops.txt: the feed has no stops.txt, which every feed must have\n");
    // A file whose bytes changed in the archive (stored, so that the change
    // is one of its text) fails its checksum.
    ASSERT_EQ(kesttest::RunProgram("/usr/bin/zip", {"-q", "-0", "-j", "damaged.zip", feed + "/stops.txt"}).status, 0);
    std::string damaged = Slurp(InTemp("damaged.zip"));
    const size_t at = damaged.find("旧駅");
    ASSERT_NE(at, std::string::npos);
    damaged[at + 1] = 'x';
    std::ofstream(InTemp("damaged.zip"), std::ios::binary) << damaged;
    const RunResult bad = Import("damaged.zip", "damaged.dat");
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err, "damaged.zip/stops.txt: the file is damaged in the archive (its checksum does not match)\n");
    EXPECT_FALSE(fs::exists(InTemp("damaged.dat")));
    // Nor is a file that is no archive a feed.
    std::ofstream(InTemp("plain.zip")) << "stop_id,stop_name\n";
    const RunResult plain = Import("plain.zip", "plain.dat");
    EXPECT_EQ(plain.status, 2);
    EXPECT_EQ(plain.err, "kest: plain.zip: not a zip archive\n");
    EXPECT_FALSE(fs::exists(InTemp("plain.dat")));
}

// A generated network: routes over shared stations, each route's trips
// running to one timetable (forwards from morning and from just before
// midnight, backwards, and a short trip), some stops untimed; calls at
// least two minutes apart.
struct Generated {
    Files files;
    struct Trip {
        std::vector<int> stations;
        std::vector<int> arrival, departure;  // minutes; -1 untimed
    };
    std::vector<Trip> trips;
};

Generated Generate(unsigned seed) {
    std::mt19937 rng(seed);
    const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    constexpr int kStations = 12, kRoutes = 4;
    Generated g;
    std::string stops = "stop_id,stop_name\n", routes = "route_id,route_short_name,route_type\n",
                trips = "route_id,service_id,trip_id\n",
                times = "trip_id,arrival_time,departure_time,stop_id,stop_sequence\n";
    for (int s = 0; s < kStations; ++s) stops += "s" + std::to_string(s) + ",駅" + std::to_string(s) + "\n";
    const auto clock = [](int m) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%02d:%02d:00", m / 60, m % 60);
        return std::string(buf);
    };
    for (int r = 0; r < kRoutes; ++r) {
        routes += "r" + std::to_string(r) + ",線" + std::to_string(r) + ",2\n";
        std::vector<int> path(kStations);
        for (int s = 0; s < kStations; ++s) path[s] = s;
        std::shuffle(path.begin(), path.end(), rng);
        path.resize(static_cast<size_t>(pick(4, 7)));
        std::vector<int> gap(path.size(), 0), dwell(path.size(), 0);
        std::vector<bool> untimed(path.size(), false);
        for (size_t i = 1; i < path.size(); ++i) gap[i] = pick(2, 6);
        for (size_t i = 1; i + 1 < path.size(); ++i) {
            // The short trip ends at the third call, timed as in every other trip.
            untimed[i] = i != 2 && pick(0, 2) == 0;
            dwell[i] = untimed[i] ? 0 : pick(0, 1);
        }
        // Forwards at 6:00, at 23:50 and (short) at 9:00; backwards at 7:00.
        const struct {
            int start;
            bool back;
            size_t calls;
        } runs[] = {{360, false, path.size()}, {1430, false, path.size()}, {540, false, 3}, {420, true, path.size()}};
        int n = 0;
        for (const auto& run : runs) {
            const std::string id = "t" + std::to_string(r) + "_" + std::to_string(n++);
            trips += "r" + std::to_string(r) + ",D," + id + "\n";
            Generated::Trip t;
            int clock_at = run.start;
            for (size_t k = 0; k < run.calls; ++k) {
                const size_t i = run.back ? path.size() - 1 - k : k;
                if (k > 0) clock_at += run.back ? gap[i + 1] : gap[i];
                const int arrive = clock_at;
                clock_at += dwell[i];
                const bool timed = !untimed[i] || k == 0 || k + 1 == run.calls;
                t.stations.push_back(path[i]);
                t.arrival.push_back(timed ? arrive : -1);
                t.departure.push_back(timed ? clock_at : -1);
                times += id + "," + (timed ? clock(arrive) : "") + "," + (timed ? clock(clock_at) : "") + ",s" +
                         std::to_string(path[i]) + "," + std::to_string(k + 1) + "\n";
            }
            g.trips.push_back(t);
        }
    }
    g.files = {{"stops.txt", stops}, {"routes.txt", routes}, {"trips.txt", trips}, {"stop_times.txt", times}};
    return g;
}

TEST(ImportGtfs, ARouteCostsNoMoreThanTheTripThatRunsIt) {
    for (unsigned seed : {1u, 2u}) {
        SCOPED_TRACE(seed);
        const Generated g = Generate(seed);
        const std::string feed = WriteFeed("generated" + std::to_string(seed), g.files);
        ExpectLaws(feed);
        for (const Generated::Trip& t : g.trips)
            // From the trip's first station to each later one it gives a time for
            // (one run of kest route each, so not every pair).
            for (size_t j = 1; j < t.stations.size(); ++j) {
                if (t.arrival[j] < 0) continue;
                const std::string from = "駅" + std::to_string(t.stations[0]),
                                  to = "駅" + std::to_string(t.stations[j]);
                const RunResult r = RunKest({"route", feed + ".dat", from, to, "--json"});
                ASSERT_EQ(r.status, 0) << from << " " << to << r.err;
                EXPECT_LE(nlohmann::json::parse(r.out).at("cost").get<int>(), t.arrival[j] - t.departure[0])
                    << from << " to " << to;
            }
    }
}

// n stations on one line, run by one trip or by two trips each over half
// of it, calls a minute apart.
Files LongLines(int n, bool halves) {
    std::string stops = "stop_id,stop_name\n", times = "trip_id,arrival_time,departure_time,stop_id,stop_sequence\n";
    for (int i = 0; i < n; ++i) {
        stops += std::to_string(i) + ",s" + std::to_string(i) + "\n";
        const int m = halves ? i % (n / 2) : i;
        char at[32];
        std::snprintf(at, sizeof at, "%02d:%02d:00", m / 60, m % 60);
        times += (!halves || i < n / 2 ? "a," : "b,") + std::string(at) + "," + at + "," + std::to_string(i) + "," +
                 std::to_string(i) + "\n";
    }
    return {{"stops.txt", stops},
            {"routes.txt", "route_id,route_short_name,route_type\nr,line,3\n"},
            {"trips.txt", "route_id,service_id,trip_id\nr,d,a\nr,d,b\n"},
            {"stop_times.txt", times}};
}

TEST(ImportGtfs, AFeedBeyondTheFormatsLimitsIsRefusedWithEachLimit) {
    const std::string less = ": the feed does not fit a data file; --route, --agency or --date keep less of it\n";
    struct Case {
        int stations;
        bool halves;
        std::vector<std::string> lines;  // each on stderr, after "FEED: "
    } cases[] = {
        // The stations and the links of one route beyond the header's 16 bits.
        {33000, true, {"33000 links, but num_adj holds at most 32767", "33000 stations, but num_s holds at most 32767"}},
        // Fits the header, but its member lists outgrow the viewer's work pool.
        {8200, false, {"kestview cannot load the file: K005: routes #0: "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stations);
        const std::string feed = WriteFeed("long" + std::to_string(c.stations), LongLines(c.stations, c.halves));
        for (const char* form : {"--desc", "--no-company"}) {
            const RunResult r = Import(feed, feed + ".out", {form});
            EXPECT_EQ(r.status, 1);
            for (const std::string& line : c.lines)
                EXPECT_NE(("\n" + r.err).find("\n" + feed + ": " + line), std::string::npos) << line << " in\n" << r.err;
            EXPECT_EQ(r.err.substr(r.err.size() - less.size() - feed.size()), feed + less);
            EXPECT_FALSE(fs::exists(InTemp(feed + ".out")));
        }
    }
}

}  // namespace
