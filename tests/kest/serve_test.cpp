// kest serve end to end: the real server on a loopback port, asked over a
// real socket. What it serves must be what the other commands say: a plan
// is kest route's path, a report kest view's output, the check kest
// check's notices, an export kest export's file.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <map>
#include <string>
#include <vector>

#include "fixtures.h"
#include "harness.h"
#include "serve_support.h"

namespace {

using json = nlohmann::json;
using kesttest::RunKest;
using kesttest::ServeProcess;

json Get(httplib::Client& c, const std::string& path, int want = 200) {
    const httplib::Result r = c.Get(path.c_str());
    EXPECT_TRUE(r) << path;
    if (!r) return nullptr;
    EXPECT_EQ(r->status, want) << path << "\n" << r->body;
    EXPECT_EQ(r->get_header_value("Content-Type"), "application/json") << path;
    return json::parse(r->body, nullptr, false);
}

// Every byte but the unreserved ones as %XX.
std::string Encode(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    return out;
}

class ServeSample : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { server_ = new ServeProcess({"--port", "0", KEST_SAMPLE_DATA}); }
    static void TearDownTestSuite() {
        EXPECT_EQ(server_->Stop(SIGINT), 0);
        EXPECT_NE(server_->Out().find("stopped"), std::string::npos);
        delete server_;
    }
    void SetUp() override { ASSERT_TRUE(server_->started()) << server_->Err(); }
    static ServeProcess* server_;
};
ServeProcess* ServeSample::server_ = nullptr;

TEST_F(ServeSample, SummaryCountsTheRecords) {
    httplib::Client c = server_->Client();
    const json s = Get(c, "/api/summary");
    EXPECT_EQ(s["stations"], 45);
    EXPECT_EQ(s["routes"], 6);
    EXPECT_EQ(s["links"], 56);
    EXPECT_EQ(s["nodes"], 134);
    EXPECT_EQ(s["errors"], 0);
    EXPECT_EQ(s["generation"], 1);
    EXPECT_EQ(s["kestview"]["7"], nullptr);  // every report gets through
    const json f = Get(c, "/api/files");
    ASSERT_EQ(f["files"].size(), 1u);
    EXPECT_EQ(f["files"][0]["name"], KEST_SAMPLE_DATA);
}

// The search folds kana: a reading in hiragana is found by katakana, half
// width and voiced marks typed apart; names by any part of them.
TEST_F(ServeSample, SearchFindsNamesAndReadingsInEitherKana) {
    httplib::Client c = server_->Client();
    struct Case {
        std::string q;
        std::vector<int> ids;  // best first
    };
    const Case cases[] = {
        {"しぶや", {10}},
        {"シブヤ", {10}},
        {"ｼﾌﾞﾔ", {10}},
        {"しふ\xE3\x82\x99", {10}},  // ふ and a combining voiced mark
        {"渋谷", {10}},
        {"しん", {8, 13, 39}},  // しんじゅく, しんばし, しんせん
        {"宿", {8, 9}},       // 新宿, 原宿: inside the name
        {"xyz", {}},
    };
    for (const Case& k : cases) {
        const json r = Get(c, "/api/stations?q=" + Encode(k.q));
        std::vector<int> ids;
        for (const json& h : r["stations"]) ids.push_back(h["station_id"]);
        std::sort(ids.begin(), ids.end());
        std::vector<int> want = k.ids;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(ids, want) << k.q;
        EXPECT_EQ(r["total"], k.ids.size()) << k.q;
    }
    // Whole before start before inside; a route by part of its name.
    const json best = Get(c, "/api/stations?q=" + Encode("しながわ"));
    EXPECT_EQ(best["stations"][0]["match"], "whole");
    const json routes = Get(c, "/api/routes?q=" + Encode("銀座"));
    ASSERT_EQ(routes["routes"].size(), 1u);
    EXPECT_EQ(routes["routes"][0]["name"], "東京メトロ銀座線");
    EXPECT_EQ(Get(c, "/api/stations?limit=5&offset=40")["stations"].size(), 5u);
    EXPECT_EQ(Get(c, "/api/stations")["total"], 45);
}

TEST_F(ServeSample, StationRouteAndLink) {
    httplib::Client c = server_->Client();
    const json s = Get(c, "/api/station/10");
    EXPECT_EQ(s["name"], "渋谷");
    EXPECT_EQ(s["reading"], "しぶや");
    ASSERT_EQ(s["routes"].size(), 4u);
    EXPECT_EQ(s["routes"][0]["route"], "JR山手線");
    EXPECT_EQ(s["routes"][0]["position"], 10);
    ASSERT_EQ(s["links"].size(), 4u);
    // 渋谷@JR山手線 has the longest chain of the sample: five nodes.
    EXPECT_EQ(s["links"][0]["link"], 10);
    EXPECT_EQ(s["links"][0]["nodes"].size(), 5u);
    std::vector<std::string> near;
    for (const json& n : s["neighbours"]) near.push_back(n["station"]);
    for (const char* want : {"原宿", "五反田", "表参道", "代官山"})
        EXPECT_NE(std::find(near.begin(), near.end(), want), near.end()) << want;
    EXPECT_EQ(Get(c, "/api/station/37")["reading"], nullptr);  // 京急蒲田 has none

    const json r = Get(c, "/api/route/0");
    EXPECT_EQ(r["name"], "JR山手線");
    EXPECT_EQ(r["loop"], true);
    EXPECT_EQ(r["transfer_cost"], 10);
    EXPECT_EQ(r["company"], "JR");
    EXPECT_EQ(r["members"].size(), 14u);
    EXPECT_EQ(r["members"][13]["station"], "新橋");
    EXPECT_EQ(r["links"].size(), 14u);
    EXPECT_EQ(Get(c, "/api/route/3")["loop"], false);

    const json l = Get(c, "/api/link/39");
    EXPECT_EQ(l["station"], "神田");
    EXPECT_EQ(l["route"], "東京メトロ銀座線");
}

// The law of the planner: the same path and cost as kest route, every pair.
TEST_F(ServeSample, PlansAreTheRoutesOfKestRoute) {
    httplib::Client c = server_->Client();
    for (int from = 0; from < 45; from += 4) {
        for (int to = 1; to < 45; to += 5) {
            const std::string a = "#" + std::to_string(from), b = "#" + std::to_string(to);
            const kesttest::RunResult want = RunKest({"route", KEST_SAMPLE_DATA, a, b, "--json"});
            json plan = Get(c, "/api/plan?from=" + Encode(a) + "&to=" + Encode(b));
            EXPECT_EQ(plan["from_id"], from);
            EXPECT_EQ(plan["to_id"], to);
            for (json& step : plan["steps"])
                EXPECT_EQ(step["station"], Get(c, "/api/station/" + step["station_id"].dump())["name"]);
            // kest route's document, ids and all, but for what says which document it is.
            json route = json::parse(want.out);
            route.erase("format");
            route.erase("format_version");
            EXPECT_EQ(plan, route) << a << " " << b;
        }
    }
    EXPECT_EQ(Get(c, "/api/plan?from=" + Encode("渋谷") + "&to=" + Encode("浅草"))["cost"], 19);
}

// A plan is written out as every answer is: compact JSON in the documented
// order of keys, names escaped, and a link whose station or route is not in
// the tables (a damaged file) named as kest names it. Two parts of the
// network and a one-way link give plans with and without a path.
TEST(Serve, PlansAreWrittenAsEveryAnswer) {
    dataset::DataSet ds;
    ds.stations = {{"\"quoted\" back\\slash", std::nullopt}, {"<img src=x onerror=alert(1)>", std::nullopt},
                   {"one\tway", std::nullopt}, {"島", std::nullopt}, {"岬", std::nullopt}};
    ds.routes = {{"本線", 3, 0, 0, 1, {{0, 0}, {1, 1}, {2, 2}}}, {"島線", 3, 0, 0, 1, {{3, 0}, {4, 1}}}};
    // 0 and 1 both ways, 1 to 2 one way, and from 0 through a link of
    // station 9 and route 7 (neither exists) to 2; 3 and 4 apart from them.
    ds.links = {{0, 0, {{1, 2}, {5, 1}}}, {1, 0, {{0, 2}, {2, 9}}}, {2, 0, {}},
                {3, 1, {{4, 1}}},         {4, 1, {{3, 1}}},         {9, 7, {{2, 1}}}};
    const std::string file = kesttest::TempDir() + "/" + kesttest::WriteData("serve-plans.dat", ds);
    ServeProcess server({"--port", "0", file});
    ASSERT_TRUE(server.started()) << server.Err();
    httplib::Client c = server.Client();
    const std::vector<std::string> keys = {"from", "to", "cost", "steps", "from_id", "to_id"};
    const std::vector<std::string> step_keys = {"link", "station", "route", "cost", "station_id", "route_id"};
    const auto names = [](const nlohmann::ordered_json& o) {
        std::vector<std::string> out;
        for (const auto& [k, v] : o.items()) out.push_back(k);
        return out;
    };
    int with_path = 0, without = 0;
    for (int from = 0; from < 5; ++from) {
        for (int to = 0; to < 5; ++to) {
            const std::string a = "#" + std::to_string(from), b = "#" + std::to_string(to);
            const httplib::Result r = c.Get(("/api/plan?from=" + Encode(a) + "&to=" + Encode(b)).c_str());
            ASSERT_TRUE(r);
            ASSERT_EQ(r->status, 200) << r->body;
            const auto plan = nlohmann::ordered_json::parse(r->body);
            EXPECT_EQ(plan.dump() + "\n", r->body);
            EXPECT_EQ(names(plan), keys);
            for (const auto& step : plan["steps"]) EXPECT_EQ(names(step), step_keys);
            // The file has errors (the link of no station): kest route reads it leniently.
            const kesttest::RunResult want = RunKest({"route", file, a, b, "--json", "--lenient"});
            ASSERT_EQ(want.status, plan["cost"].is_null() ? 1 : 0) << want.err;
            json route = json::parse(want.out);
            route.erase("format");
            route.erase("format_version");
            EXPECT_EQ(json::parse(r->body), route) << a << " " << b;
            ++(plan["cost"].is_null() ? without : with_path);
        }
    }
    EXPECT_EQ(with_path, 11);  // 0, 1, 2 among themselves but 2 to 0 and 1; 3 and 4
    EXPECT_EQ(without, 14);
    const json odd = Get(c, "/api/plan?from=%230&to=%232");
    EXPECT_EQ(odd["cost"], 2);
    ASSERT_EQ(odd["steps"].size(), 3u);
    EXPECT_EQ(odd["steps"][1]["station"], "station #9");
    EXPECT_EQ(odd["steps"][1]["route"], "route #7");
    EXPECT_EQ(server.Stop(), 0);
}

// A report is kest view's output and status; its ranges reach the viewer.
TEST_F(ServeSample, ReportsAreKestView) {
    httplib::Client c = server_->Client();
    const std::vector<std::vector<std::string>> cases = {
        {"0"}, {"1"}, {"2", "3", "5"}, {"2", "0", "65535", "3", "2"}, {"3"}, {"4"}, {"6", "40"}, {"7", "1", "2"}, {"5"}};
    const char* names[] = {"kind", "from", "to", "max", "min"};
    for (const std::vector<std::string>& args : cases) {
        std::string query;
        for (std::size_t i = 0; i < args.size(); ++i) query += (i ? "&" : "?") + std::string(names[i]) + "=" + args[i];
        std::vector<std::string> view = {"view", KEST_SAMPLE_DATA};
        view.insert(view.end(), args.begin(), args.end());
        const kesttest::RunResult want = RunKest(view);
        const httplib::Result r = c.Get(("/api/report" + query).c_str());
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200);
        EXPECT_EQ(r->get_header_value("Content-Type"), "text/plain; charset=utf-8");
        EXPECT_EQ(r->body, want.out) << query;
        EXPECT_EQ(r->get_header_value("X-Kestview-Status"), std::to_string(want.status)) << query;
    }
}

// The files of a zip archive stored without compression.
std::map<std::string, std::string> Unzip(const std::string& zip) {
    std::map<std::string, std::string> files;
    auto le = [&](std::size_t at, int n) {
        uint32_t v = 0;
        for (int i = n - 1; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(zip[at + i]);
        return v;
    };
    std::size_t at = 0;
    while (at + 30 <= zip.size() && le(at, 4) == 0x04034b50) {
        EXPECT_EQ(le(at + 8, 2), 0u);  // stored
        const uint32_t size = le(at + 18, 4), name = le(at + 26, 2), extra = le(at + 28, 2);
        files[zip.substr(at + 30, name)] = zip.substr(at + 30 + name + extra, size);
        at += 30 + name + extra + size;
    }
    return files;
}

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(ServeSample, ExportsAreKestExport) {
    httplib::Client c = server_->Client();
    const httplib::Result j = c.Get("/api/export.json");
    ASSERT_TRUE(j);
    EXPECT_EQ(j->get_header_value("Content-Disposition"), "attachment; filename=\"network.json\"");
    EXPECT_EQ(j->body, RunKest({"export", KEST_SAMPLE_DATA, "--format", "json"}).out);

    const std::string dir = kesttest::TempDir() + "/serve-csv";
    ASSERT_EQ(RunKest({"export", KEST_SAMPLE_DATA, "--format", "csv", "-o", dir}).status, 0);
    const httplib::Result z = c.Get("/api/export.zip");
    ASSERT_TRUE(z);
    EXPECT_EQ(z->get_header_value("Content-Type"), "application/zip");
    const std::map<std::string, std::string> files = Unzip(z->body);
    EXPECT_EQ(files.size(), 7u);
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        ASSERT_TRUE(files.count(name)) << name;
        EXPECT_EQ(files.at(name), Slurp(entry.path().string())) << name;
    }
#ifdef KEST_HAVE_SQLITE
    const httplib::Result q = c.Get("/api/export.sqlite");
    ASSERT_TRUE(q);
    EXPECT_EQ(q->body.substr(0, 16), std::string("SQLite format 3\0", 16));
#endif
}

// Every bad request gets a JSON error and a 4xx status, and names no file.
TEST_F(ServeSample, BadRequestsGetJsonErrors) {
    httplib::Client c = server_->Client();
    const std::pair<std::string, int> cases[] = {
        {"/api/nothing", 404},
        {"/api/", 404},
        {"/api/summary?file=1", 404},
        {"/api/summary?file=-1", 400},
        {"/api/summary?file=x", 400},
        {"/api/summary?colour=red", 400},
        {"/api/station/45", 404},
        {"/api/station/-1", 400},
        {"/api/station/1x", 400},
        {"/api/station/", 400},
        {"/api/route/6", 404},
        {"/api/link/56", 404},
        {"/api/stations?limit=0", 400},
        {"/api/stations?q=a&q=b", 400},
        {"/api/plan?from=" + Encode("渋谷"), 400},
        {"/api/plan?from=%23999&to=%230", 404},
        {"/api/plan?from=nowhere&to=%230", 404},
        {"/api/report?kind=8", 400},
        {"/api/report?kind=1&from=65536", 400},
        {"/api/report?kind=1&file=../../etc/passwd", 400},
        {"/api/export.tar", 404},
        {"/../etc/passwd", 404},
        {"/index.html?x=1", 404},
        {"/api/stations?q=%FF%FE", 400},    // not UTF-8
        {"/api/stations?q=%C0%80", 400},    // an overlong NUL
        {"/api/stations?q=%ED%A0%80", 400}, // a surrogate
        {"/api/stations?q=%FF=a", 400},     // '=' belongs to the value
        {"/api/stations?q=%zz", 400},
        {"/api/stations?q=%4", 400},
        {"/api/stations?q=" + Encode("しぶ") + "&&", 200},
    };
    for (const auto& [path, status] : cases) {
        const json e = Get(c, path, status);
        if (status != 200) {
            EXPECT_TRUE(e.contains("error")) << path;
        }
    }
    const httplib::Result post = c.Post("/api/summary", "x", "text/plain");
    ASSERT_TRUE(post);
    EXPECT_EQ(post->status, 405);
    EXPECT_EQ(post->get_header_value("Allow"), "GET, HEAD");
    const httplib::Result del = c.Delete("/api/summary");
    ASSERT_TRUE(del);
    EXPECT_EQ(del->status, 405);
    const httplib::Result head = c.Head("/api/summary");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);
    EXPECT_TRUE(head->body.empty());
}

// Only requests made to our own address are answered (a page elsewhere
// cannot read the data through a name made to point here), and every answer
// carries the headers that keep the page's scripts its own.
TEST_F(ServeSample, HostsAndHeaders) {
    httplib::Client c = server_->Client();
    const std::string port = std::to_string(server_->port());
    const std::pair<std::string, int> hosts[] = {
        {"127.0.0.1:" + port, 200}, {"localhost:" + port, 200}, {"localhost", 200},   {"[::1]:" + port, 200},
        {"evil.example:" + port, 403}, {"127.0.0.1.evil.example", 403}, {"", 403}, {"localhost.:" + port, 403},
    };
    for (const auto& [host, status] : hosts) {
        const httplib::Result r = c.Get("/api/summary", {{"Host", host}});
        ASSERT_TRUE(r) << host;
        EXPECT_EQ(r->status, status) << host;
    }
    for (const char* path : {"/", "/app.js", "/api/summary", "/api/nothing"}) {
        const httplib::Result r = c.Get(path);
        ASSERT_TRUE(r) << path;
        const std::string csp = r->get_header_value("Content-Security-Policy");
        EXPECT_NE(csp.find("script-src 'self'"), std::string::npos) << path;
        EXPECT_EQ(csp.find("unsafe"), std::string::npos) << path;
        EXPECT_EQ(r->get_header_value("X-Content-Type-Options"), "nosniff") << path;
        EXPECT_FALSE(r->has_header("Set-Cookie")) << path;
    }
}

// Request lines and headers longer than the server takes are refused.
TEST_F(ServeSample, OverlongRequestsAreRefused) {
    httplib::Client c = server_->Client();
    const httplib::Result line = c.Get(("/api/stations?q=" + std::string(20000, 'a')).c_str());
    EXPECT_TRUE(!line || line->status == 414 || line->status == 400);
    const httplib::Result header = c.Get("/api/summary", {{"X-Long", std::string(20000, 'b')}});
    EXPECT_TRUE(!header || (header->status >= 400 && header->status < 500));
    EXPECT_EQ(Get(c, "/api/summary")["stations"], 45);  // and it still answers
}

// The stations a map shows, by the titles Graphviz gives their vertices.
std::vector<int> MapStations(const std::string& svg) {
    std::vector<int> ids;
    const std::string open = "class=\"node\">\n<title>s";
    for (std::size_t at = svg.find(open); at != std::string::npos; at = svg.find(open, at + 1))
        ids.push_back(std::stoi(svg.substr(at + open.size())));
    std::sort(ids.begin(), ids.end());
    return ids;
}

// The map is laid out and rendered in the server: the whole of a small
// network, or the part around what is asked for.
TEST_F(ServeSample, MapsTheNetworkOrAPartOfIt) {
    httplib::Client c = server_->Client();
    struct Case {
        std::string query;
        std::vector<int> stations;  // empty: every station
    };
    const Case cases[] = {
        {"", {}},
        // 渋谷 and the stations one stop away on its four routes.
        {"?station=10&hops=1", {9, 10, 11, 20, 27, 39}},
        // 京急本線's own stations.
        {"?route=4", {12, 34, 35, 36, 37, 38}},
        // The routes the cheapest path 品川 -> 京急川崎 rides: 京急本線 alone.
        {"?from=" + Encode("品川") + "&to=" + Encode("京急川崎"), {12, 34, 35, 36, 37, 38}},
    };
    for (const Case& k : cases) {
        const httplib::Result r = c.Get(("/api/graph.svg" + k.query).c_str());
        ASSERT_TRUE(r) << k.query;
        ASSERT_EQ(r->status, 200) << k.query << r->body;
        EXPECT_EQ(r->get_header_value("Content-Type"), "image/svg+xml");
        EXPECT_NE(r->body.find("<svg"), std::string::npos);
        std::vector<int> want = k.stations;
        if (want.empty())
            for (int i = 0; i < 45; ++i) want.push_back(i);
        EXPECT_EQ(MapStations(r->body), want) << k.query;
        EXPECT_EQ(r->get_header_value("X-Kest-Stations-Shown"), std::to_string(want.size())) << k.query;
        EXPECT_EQ(r->get_header_value("X-Kest-Stations"), "45");
    }
    const std::pair<std::string, int> errors[] = {
        {"?station=45", 404}, {"?route=6", 404}, {"?hops=11", 400}, {"?from=%230", 400},
        {"?from=%230&to=nowhere", 404}, {"?around=1", 400}};
    for (const auto& [query, status] : errors) Get(c, "/api/graph.svg" + query, status);
}

// A file with notices: the check is kest check's, each notice with the
// record it is about where its section is a table of records.
TEST(Serve, CheckIsKestCheckWithTheRecords) {
    const std::string file = kesttest::TempDir() + "/" + kesttest::WriteData("serve-small.dat", kesttest::Small());
    ServeProcess server({"--port", "0", file});
    ASSERT_TRUE(server.started()) << server.Err();
    httplib::Client c = server.Client();
    json check = Get(c, "/api/check");
    ASSERT_FALSE(check["notices"].empty());
    bool linked = false;
    for (json& n : check["notices"]) {
        if (n["section"] == "links") {
            EXPECT_EQ(n["record"]["kind"], "link");
            EXPECT_EQ(n["record"]["id"], n["index"]);
            linked = true;
        }
        n.erase("record");
    }
    EXPECT_TRUE(linked);
    const json want = json::parse(RunKest({"check", file, "--json"}).out)["files"][0];
    EXPECT_EQ(check, want);
    EXPECT_EQ(server.Stop(), 0);
}

// A file rebuilt on disk is read again by the next request.
TEST(Serve, ReadsAFileAgainWhenItChanges) {
    const std::string dir = kesttest::TempDir();
    const std::string file = dir + "/" + kesttest::WriteData("serve-changing.dat", kesttest::Clean());
    ServeProcess server({"--port", "0", file});
    ASSERT_TRUE(server.started()) << server.Err();
    httplib::Client c = server.Client();
    EXPECT_EQ(Get(c, "/api/summary")["stations"], 3);
    std::filesystem::copy_file(KEST_SAMPLE_DATA, file + ".new");
    std::filesystem::rename(file + ".new", file);  // as kest build replaces a file
    const json s = Get(c, "/api/summary");
    EXPECT_EQ(s["stations"], 45);
    EXPECT_EQ(s["generation"], 2);
    EXPECT_EQ(Get(c, "/api/station/10")["name"], "渋谷");
    // Gone: the last reading is served, and says so.
    std::filesystem::remove(file);
    const json gone = Get(c, "/api/summary");
    EXPECT_EQ(gone["stations"], 45);
    EXPECT_TRUE(gone["stale"].is_string());
    EXPECT_EQ(server.Stop(), 0);
}

// A network too large to read as one picture is drawn only in part.
TEST(Serve, ALargeNetworkIsMappedInPart) {
    dataset::DataSet ds;
    dataset::Route line{"長い線", 3, 0, 0, 1, {}};
    for (int16_t i = 0; i < 450; ++i) {
        ds.stations.push_back({"駅" + std::to_string(i), std::nullopt});
        line.members.push_back({i, i});
    }
    ds.routes = {line};
    const std::string file = kesttest::TempDir() + "/" + kesttest::WriteData("serve-large.dat", ds);
    ServeProcess server({"--port", "0", file});
    ASSERT_TRUE(server.started()) << server.Err();
    httplib::Client c = server.Client();
    EXPECT_NE(Get(c, "/api/graph.svg", 413)["error"].get<std::string>().find("450 stations"), std::string::npos);
    const httplib::Result part = c.Get("/api/graph.svg?station=200&hops=3");
    ASSERT_TRUE(part);
    ASSERT_EQ(part->status, 200);
    EXPECT_EQ(MapStations(part->body), (std::vector<int>{197, 198, 199, 200, 201, 202, 203}));
    EXPECT_EQ(server.Stop(), 0);
}

TEST(Serve, SeveralFilesByIndex) {
    const std::string small = kesttest::TempDir() + "/" + kesttest::WriteData("serve-two.dat", kesttest::Clean());
    ServeProcess server({"--port", "0", KEST_SAMPLE_DATA, small});
    ASSERT_TRUE(server.started()) << server.Err();
    httplib::Client c = server.Client();
    EXPECT_EQ(Get(c, "/api/files")["files"].size(), 2u);
    EXPECT_EQ(Get(c, "/api/summary?file=0")["stations"], 45);
    EXPECT_EQ(Get(c, "/api/summary?file=1")["stations"], 3);
    EXPECT_EQ(Get(c, "/api/station/0?file=1")["name"], "青山");
    Get(c, "/api/summary?file=2", 404);
    EXPECT_EQ(server.Stop(), 0);
}

TEST(Serve, CommandLine) {
    // A port that is taken, asked for by number, is an error.
    httplib::Server holder;
    const int taken = holder.bind_to_any_port("127.0.0.1");
    ASSERT_GT(taken, 0);
    {
        ServeProcess server({"--port", std::to_string(taken), KEST_SAMPLE_DATA});
        EXPECT_FALSE(server.started());
        EXPECT_EQ(server.Stop(), 2);  // it has ended by itself
    }
    const kesttest::RunResult missing = RunKest({"serve", "--port", "0", "no-such.dat"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("no-such.dat"), std::string::npos);
    EXPECT_EQ(RunKest({"serve"}).status, 2);
    // Its input as every command reads it: a FIFO refused at once, "-"
    // standard input (read once).
    const std::string fifo = kesttest::TempDir() + "/serve.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    const kesttest::RunResult refused = RunKest({"serve", "--port", "0", fifo});
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("a FIFO, not a regular file"), std::string::npos) << refused.err;
    {
        ServeProcess piped({"--port", "0", "-"}, ".", KEST_SAMPLE_DATA);
        ASSERT_TRUE(piped.started()) << piped.Err();
        httplib::Client c = piped.Client();
        EXPECT_EQ(Get(c, "/api/summary")["stations"], 45);
        EXPECT_EQ(Get(c, "/api/summary")["generation"], 1);
        EXPECT_EQ(piped.Stop(), 0);
    }
    EXPECT_EQ(RunKest({"serve", "--port", "70000", KEST_SAMPLE_DATA}).status, 2);

    // --open hands the URL to the desktop's opener (here one that notes it).
    {
        const std::string bin = kesttest::TempDir() + "/opener";
        std::filesystem::create_directories(bin);
        {
            std::ofstream script(bin + "/xdg-open");
            script << "#!/bin/sh\necho \"$1\" > " << bin << "/opened\n";
        }
        std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
        const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
        setenv("PATH", (bin + ":" + path).c_str(), 1);
        ServeProcess opened({"--open", "--port", "0", KEST_SAMPLE_DATA});
        setenv("PATH", path.c_str(), 1);
        ASSERT_TRUE(opened.started()) << opened.Err();
        std::string noted;
        for (int i = 0; i < 500 && noted.empty(); ++i) {
            noted = Slurp(bin + "/opened");
            if (noted.empty()) usleep(10000);
        }
        EXPECT_EQ(noted, opened.url() + "\n");
        EXPECT_EQ(opened.Stop(), 0);
    }

    // Another address than the loopback's: a warning, and still only
    // requests to an address of ours (any address literal on a wildcard).
    ServeProcess open_server({"--listen", "0.0.0.0", "--port", "0", KEST_SAMPLE_DATA});
    ASSERT_TRUE(open_server.started());
    EXPECT_NE(open_server.Err().find("readable by anyone"), std::string::npos);
    httplib::Client c = open_server.Client();
    EXPECT_EQ(c.Get("/api/summary", {{"Host", "10.1.2.3"}})->status, 200);
    EXPECT_EQ(c.Get("/api/summary", {{"Host", "evil.example"}})->status, 403);
    EXPECT_EQ(open_server.Stop(SIGINT), 0);
}

}  // namespace
