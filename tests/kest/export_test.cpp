// kest export end to end: the real kest on files made by the builder, its
// output read back with a JSON parser, an RFC 4180 reader and the sqlite3
// shell, and held against the sample's description, against the data sets
// themselves and against what kestview prints for them.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "dataset/desc.h"
#include "testkit/testkit.h"
#include "export_support.h"
#include "fixtures.h"
#include "harness.h"
#include "malformed_cases.h"

namespace {

namespace fs = std::filesystem;
using kesttest::RunKest;
using kesttest::RunResult;
using nlohmann::json;
namespace exp = kesttest::exp;

// The tests pass kest bare file names and look for the results under TempDir, so they count on
// kest running with TempDir as its working directory.
std::string InTemp(const std::string& name) { return kesttest::TempDir() + "/" + name; }

// Runs the export without -o, so that the JSON comes on stdout, and parses it. The checks are
// EXPECTs because an ASSERT cannot be used in a function that returns a value; when the output is
// not JSON, json::parse throws and the calling test fails. stderr must be empty, also when `more`
// holds --lenient.
json ExportJson(const std::string& data, std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"export", data, "--format", "json"};
    args.insert(args.end(), more.begin(), more.end());
    const RunResult r = RunKest(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    return json::parse(r.out);
}

std::string Hex(const std::string& bytes) {
    static const char* d = "0123456789abcdef";
    std::string s;
    // The bytes are taken as unsigned: a signed char above 0x7F would give a negative index into
    // the digits. 0x8C gives d[8] and d[12], "8c".
    for (unsigned char c : bytes) {
        s += d[c >> 4];
        s += d[c & 15];
    }
    return s;
}

// What kestview's reports 6, 7 and 2 print for the data set in the JSON
// export, from its texts (utf8) or from its bytes.
struct Reports {
    std::string stations, routes, chains;
};
// Builds the three reports from the JSON alone. With `bytes` the texts come from the hex fields
// whose keys end in _sjis and the headings are converted to match, so that the result can be held
// against kestview's raw output; without it all is UTF-8. The numbers, commas and brackets are
// ASCII and the same in both.
Reports Render(const json& j, bool bytes) {
    // A null text prints as nothing, which is how a station without a reading stands in report 6:
    // its line ends in the comma.
    auto text = [&](const json& rec, const char* key) -> std::string {
        if (!bytes) return rec[key].is_null() ? "" : rec[key].get<std::string>();
        const json& hex = rec[std::string(key) + "_sjis"];
        return hex.is_null() ? "" : exp::Unhex(hex.get<std::string>());
    };
    Reports r;
    r.stations = bytes ? kesttest::Sjis("[駅名 情報2]\n") : "[駅名 情報2]\n";
    for (const json& s : j["stations"])
        r.stations += std::to_string(s["id"].get<int>()) + "," + text(s, "name") + "," +
                      text(s, "reading") + "\n";
    r.routes = bytes ? kesttest::Sjis("[路線 情報2]\n") : "[路線 情報2]\n";
    for (const json& ro : j["routes"]) {
        r.routes +=
            "#" + text(ro, "name") + "," + std::to_string(ro["transfer_cost"].get<int>()) + "\n";
        // A member holds the index of its station, so its name is looked up in the stations array.
        // Its position is no part of this report.
        for (const json& m : ro["members"])
            r.routes += text(j["stations"][m["station"].get<int>()], "name") + "\n";
    }
    r.chains = bytes ? kesttest::Sjis("[Node 情報]\n") : "[Node 情報]\n";
    // One end of a connection as "station, route, ". A chain line is the link's own end, the
    // target's end and the cost, as in "原宿, JR山手線, 新宿, JR山手線, 2".
    auto ends = [&](const json& link) {
        return text(j["stations"][link["station"].get<int>()], "name") + ", " +
               text(j["routes"][link["route"].get<int>()], "name") + ", ";
    };
    for (const json& l : j["links"]) {
        // A link without nodes has no heading in the report either.
        if (l["nodes"].empty()) continue;
        char head[16];
        // At least four digits, so link 9 is "[0009]". The longest int takes 11 characters, which
        // with the brackets, the newline and the final NUL makes 15 of the 16 bytes.
        std::snprintf(head, sizeof head, "[%04d]\n", l["id"].get<int>());
        r.chains += head;
        // Cancelled nodes are printed like the others, and the flag leaves no trace in these
        // lines. It is checked against the data set in ExpectJsonHoldsTheDataSet.
        for (const json& n : l["nodes"])
            r.chains += ends(l) + ends(j["links"][n["target"].get<int>()]) +
                        std::to_string(n["cost"].get<int>()) + "\n";
    }
    return r;
}

// kestview's report without the banner.
std::string Kestview(const std::string& data, const char* kind) {
    // The banner is checked and then cut off by its length. The check does not stop the function,
    // so output shorter than the banner makes the last substr throw, which also fails the test.
    const RunResult r = kesttest::RunKestview({data, kind});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.substr(0, kesttest::Banner().size()), kesttest::Banner());
    return r.out.substr(kesttest::Banner().size());
}

TEST(Export, TheSampleAsItsDescriptionSaysInJson) {
    const json j = ExportJson(KEST_SAMPLE_DATA);
    EXPECT_EQ(j["format"], "kest-export");
    EXPECT_EQ(j["format_version"], 1);
    // The size is that of the input file on disk, not of the export.
    EXPECT_EQ(j["source"]["size"], fs::file_size(KEST_SAMPLE_DATA));
    EXPECT_EQ(j["header"]["magic"], "4144341a");
    EXPECT_EQ(j["header"]["num_node"], 134);
    ASSERT_EQ(j["stations"].size(), 45u);
    ASSERT_EQ(j["routes"].size(), 6u);
    ASSERT_EQ(j["links"].size(), 56u);
    // The nodes are spread over the links; together they must come to the number in the header,
    // 134.
    std::size_t nodes = 0;
    for (const json& l : j["links"]) nodes += l["nodes"].size();
    EXPECT_EQ(nodes, 134u);
    // Notices of a lower severity may be there. An error would have refused the export, since it
    // runs without --lenient.
    for (const json& n : j["notices"]) EXPECT_NE(n["severity"], "error") << n.dump();

    const json& tokyo = j["stations"][0];
    EXPECT_EQ(tokyo["name"], "東京");
    EXPECT_EQ(tokyo["name_sjis"], Hex(dataset::ToSjis("東京")));
    EXPECT_EQ(tokyo["reading"], "とうきょう");
    EXPECT_EQ(tokyo["reading_sjis"], Hex(dataset::ToSjis("とうきょう")));
    // The reading order lists stations 1 .. 44 and then 0.
    EXPECT_EQ(tokyo["reading_rank"], 44);
    // A rank is the place in the order counted from 0, so the 45 stations have ranks 0 to 44, and
    // station 1, first in the list, has 0.
    EXPECT_EQ(j["stations"][1]["reading_rank"], 0);
    // The first three in name order: 永福町, 荻窪, 下北沢.
    EXPECT_EQ(j["stations"][43]["name"], "永福町");
    EXPECT_EQ(j["stations"][43]["name_rank"], 0);
    EXPECT_EQ(j["stations"][17]["name_rank"], 1);
    EXPECT_EQ(j["stations"][41]["name_rank"], 2);
    // A station without a reading has null in both fields, not an empty text.
    for (int s : {37, 40}) {
        EXPECT_TRUE(j["stations"][s]["reading"].is_null()) << s;
        EXPECT_TRUE(j["stations"][s]["reading_sjis"].is_null()) << s;
    }
    EXPECT_EQ(j["stations"][37]["name"], "京急蒲田");

    const json& loop = j["routes"][0];
    EXPECT_EQ(loop["name"], "JR山手線");
    EXPECT_EQ(loop["transfer_cost"], 10);
    EXPECT_EQ(loop["ring"], 14);
    // The length counts CP932 bytes, not characters: "JR" is 2, 京急 below is 4 and 東京メトロ, five
    // characters, is 10.
    EXPECT_EQ(loop["company_len"], 2);
    EXPECT_EQ(loop["flags"], 1);
    ASSERT_EQ(loop["members"].size(), 14u);
    // The whole object is compared, so a key added to the members or dropped from them fails here
    // too.
    EXPECT_EQ(loop["members"][13], json({{"seq", 13}, {"station", 13}, {"station_id", 13}, {"position", 13}}));
    const json& keikyu = j["routes"][4];
    EXPECT_EQ(keikyu["name"], "京急本線");
    EXPECT_EQ(keikyu["company_len"], 4);
    EXPECT_EQ(keikyu["flags"], 2);
    // Positions are values of their own and not the running number: the six members of this route
    // stand at 0, 1, 4, 8, 11 and 18.
    std::vector<int> positions;
    for (const json& m : keikyu["members"]) positions.push_back(m["position"]);
    EXPECT_EQ(positions, (std::vector<int>{0, 1, 4, 8, 11, 18}));
    EXPECT_EQ(j["routes"][3]["company_len"], 10);  // 東京メトロ

    // 原宿 on the loop line: its neighbours, then the walk to 表参道.
    const json& harajuku = j["links"][9];
    EXPECT_EQ(harajuku["station"], 9);
    EXPECT_EQ(harajuku["route"], 0);
    ASSERT_EQ(harajuku["nodes"].size(), 3u);
    // Writes a node as station@route=cost, with an x at the end if it is cancelled. The target is
    // the index of a link, and the station and route are that link's. The texts expected below
    // have no x, so they also say that none of the three nodes is cancelled.
    auto end_of = [&](const json& n) {
        const json& t = j["links"][n["target"].get<int>()];
        return j["stations"][t["station"].get<int>()]["name"].get<std::string>() + "@" +
               j["routes"][t["route"].get<int>()]["name"].get<std::string>() + "=" +
               std::to_string(n["cost"].get<int>()) + (n["cancelled"].get<bool>() ? "x" : "");
    };
    EXPECT_EQ(end_of(harajuku["nodes"][0]), "新宿@JR山手線=2");
    EXPECT_EQ(end_of(harajuku["nodes"][1]), "渋谷@JR山手線=2");
    EXPECT_EQ(end_of(harajuku["nodes"][2]), "表参道@東京メトロ銀座線=12");
}

// The CSV files of an export, each read back: file name -> rows.
std::map<std::string, std::vector<exp::Row>> ReadCsvDir(const std::string& dir) {
    // A file that is missing reads as empty text and gives no rows, which the check in
    // ExpectCsvHoldsTheJson reports by the table's name. Text that breaks the CSV rules throws in
    // ParseCsv.
    std::map<std::string, std::vector<exp::Row>> files;
    for (const char* name :
         {"stations", "routes", "route_members", "links", "nodes", "meta", "notices"})
        files[name] = exp::ParseCsv(exp::ReadText(dir + "/" + name + ".csv"));
    return files;
}

// Brings CSV fields and JSON values to one form, so that whole rows can be compared as strings. An
// empty field without quotes is "NULL", while a quoted empty one stays an empty string.
std::string Cell(const exp::Field& f) { return f.IsNull() ? "NULL" : f.text; }
// The same form for a JSON value: null is "NULL", and true and false are the 1 and 0 that the CSV
// holds. Strings are taken as they are because dump() would add quotes and escapes; numbers go
// through dump().
std::string Cell(const json& v) {
    if (v.is_null()) return "NULL";
    if (v.is_boolean()) return v.get<bool>() ? "1" : "0";
    if (v.is_string()) return v.get<std::string>();
    return v.dump();
}

// Every record of the JSON export, row for row in the CSV files.
void ExpectCsvHoldsTheJson(const std::string& dir, const json& j) {
    auto files = ReadCsvDir(dir);
    // Checks the header of a table and returns its data rows. An empty table returns before f[0]
    // is read, as there is no header row to look at.
    auto rows = [&](const std::string& table, std::initializer_list<const char*> header) {
        std::vector<std::vector<std::string>> out;
        const std::vector<exp::Row>& f = files[table];
        EXPECT_FALSE(f.empty()) << table;
        if (f.empty()) return out;
        std::vector<std::string> h;
        for (const exp::Field& c : f[0]) h.push_back(c.text);
        EXPECT_EQ(h, std::vector<std::string>(header.begin(), header.end())) << table;
        for (std::size_t i = 1; i < f.size(); ++i) {
            std::vector<std::string> r;
            for (const exp::Field& c : f[i]) r.push_back(Cell(c));
            out.push_back(r);
        }
        return out;
    };
    std::vector<std::vector<std::string>> want;
    for (const json& s : j["stations"])
        want.push_back({Cell(s["id"]), Cell(s["name"]), Cell(s["reading"]), Cell(s["name_rank"]),
                        Cell(s["reading_rank"])});
    EXPECT_EQ(rows("stations", {"id", "name", "reading", "name_rank", "reading_rank"}), want);
    want.clear();
    std::vector<std::vector<std::string>> members;
    for (const json& r : j["routes"]) {
        want.push_back({Cell(r["id"]), Cell(r["name"]), Cell(r["transfer_cost"]), Cell(r["ring"]),
                        Cell(r["company_len"]), Cell(r["flags"])});
        // The CSV's seq is the place in the JSON array, counted from 0 for each route.
        for (std::size_t k = 0; k < r["members"].size(); ++k)
            members.push_back({Cell(r["id"]), std::to_string(k), Cell(r["members"][k]["station"]),
                               Cell(r["members"][k]["position"])});
    }
    EXPECT_EQ(rows("routes", {"id", "name", "transfer_cost", "ring", "company_len", "flags"}),
              want);
    EXPECT_EQ(rows("route_members", {"route_id", "seq", "station_id", "position"}), members);
    want.clear();
    // The JSON keeps nodes under their links, while the CSV is one table in the order of the ids.
    // The map, keyed by id, puts the expected rows in that order whatever the order of the links.
    std::map<int, std::vector<std::string>> nodes;
    for (const json& l : j["links"]) {
        want.push_back({Cell(l["id"]), Cell(l["station"]), Cell(l["route"])});
        for (std::size_t k = 0; k < l["nodes"].size(); ++k) {
            const json& n = l["nodes"][k];
            nodes[n["id"].get<int>()] = {Cell(n["id"]),     Cell(l["id"]),   std::to_string(k),
                                         Cell(n["target"]), Cell(n["cost"]), Cell(n["cancelled"])};
        }
    }
    EXPECT_EQ(rows("links", {"id", "station_id", "route_id"}), want);
    want.clear();
    for (auto& [id, row] : nodes) want.push_back(row);
    EXPECT_EQ(rows("nodes", {"id", "link_id", "seq", "target_link_id", "cost", "cancelled"}), want);
    const auto meta = rows("meta", {"key", "value"});
    std::map<std::string, std::string> m;
    // at() throws for a row with fewer than two cells, so a broken meta row fails the test instead
    // of being read past its end.
    for (const auto& r : meta) m[r.at(0)] = r.at(1);
    EXPECT_EQ(m["format"], "kest-export");
    EXPECT_EQ(m["source_size"], Cell(j["source"]["size"]));
    // Each header field of the JSON must be in meta under the same key. A key that is missing
    // there is read as an empty string, which differs from any number.
    for (auto& [key, value] : j["header"].items()) EXPECT_EQ(m[key], Cell(value)) << key;
    EXPECT_EQ(
        rows("notices", {"seq", "code", "severity", "section", "record", "file_offset", "message"})
            .size(),
        j["notices"].size());
}

TEST(Export, TheCsvFilesHoldEveryRecord) {
    const json sample = ExportJson(KEST_SAMPLE_DATA);
    RunResult r = RunKest({"export", KEST_SAMPLE_DATA, "--format", "csv", "-o", "sample-csv"});
    ASSERT_EQ(r.status, 0) << r.err;
    ExpectCsvHoldsTheJson(InTemp("sample-csv"), sample);
    // Names that need quoting: a comma, a quote, CR LF, an empty name and
    // one without a reading.
    dataset::DataSet ds = kesttest::Small();
    // The names are changed one at a time so that each needs a different rule of quoting; the
    // exact text of these rows is checked below, after the comparison with the JSON.
    ds.stations[0].name = "a,b";
    ds.stations[1].name = "say \"hi\"";
    ds.stations[1].yomi = "two\r\nlines";
    ds.stations[2].name = "";
    const std::string file = kesttest::WriteData("quoting.dat", ds);
    r = RunKest({"export", file, "--format", "csv", "-o", "quoting-csv"});
    ASSERT_EQ(r.status, 0) << r.err;
    const json j = ExportJson(file);
    ExpectCsvHoldsTheJson(InTemp("quoting-csv"), j);
    const std::string text = exp::ReadText(InTemp("quoting-csv/stations.csv"));
    EXPECT_NE(text.find("\r\n0,\"a,b\",あおやま,"), std::string::npos) << text;
    // A quote inside a field is doubled, and the CR LF of the reading stays inside its quotes,
    // where it does not end the row.
    EXPECT_NE(text.find("\r\n1,\"say \"\"hi\"\"\",\"two\r\nlines\","), std::string::npos) << text;
    // The empty name is written as "" and the missing reading as nothing at all, which is how a
    // reader can tell an empty text from NULL.
    EXPECT_NE(text.find("\r\n2,\"\",,"), std::string::npos) << text;
    for (int seed = 1; seed <= 5; ++seed) {
        const std::string f =
            kesttest::WriteData("csv" + std::to_string(seed) + ".dat", exp::Generate(seed));
        const std::string dir = "csv" + std::to_string(seed);
        ASSERT_EQ(RunKest({"export", f, "--format", "csv", "-o", dir}).status, 0);
        ExpectCsvHoldsTheJson(InTemp(dir), ExportJson(f));
    }
}

// The data set itself is the oracle: every record, each node where the
// viewer's loader puts it (first-stored order, last value, its cancel bit).
void ExpectJsonHoldsTheDataSet(const json& j, const dataset::DataSet& ds) {
    ASSERT_EQ(j["stations"].size(), ds.stations.size());
    for (std::size_t i = 0; i < ds.stations.size(); ++i) {
        const json& s = j["stations"][i];
        // The name is compared by its CP932 bytes, the form in which the file stores it.
        EXPECT_EQ(s["name_sjis"], Hex(dataset::ToSjis(ds.stations[i].name)));
        if (ds.stations[i].yomi) {
            EXPECT_EQ(s["reading"], *ds.stations[i].yomi);
        } else {
            EXPECT_TRUE(s["reading"].is_null());
        }
        // The rank expected is the place at which the order lists station i: in an order {2, 0, 1}
        // station 0 has rank 1. It is null when the order does not list the station.
        auto rank = [&](const std::optional<std::vector<int16_t>>& order) -> json {
            if (!order) return nullptr;
            for (std::size_t p = 0; p < order->size(); ++p)
                if ((*order)[p] == static_cast<int16_t>(i)) return p;
            return nullptr;
        };
        // Generate leaves out each order in about half of its data sets. Ranks are compared only
        // where the data set gives the order itself.
        if (ds.name_order) {
            EXPECT_EQ(s["name_rank"], rank(ds.name_order)) << i;
        }
        if (ds.yomi_order) {
            EXPECT_EQ(s["reading_rank"], rank(ds.yomi_order)) << i;
        }
    }
    ASSERT_EQ(j["routes"].size(), ds.routes.size());
    for (std::size_t i = 0; i < ds.routes.size(); ++i) {
        const json& r = j["routes"][i];
        const dataset::Route& d = ds.routes[i];
        EXPECT_EQ(r["name"], d.name);
        // The data set holds the cost as a signed 16-bit number, and the export gives it unsigned:
        // 40000 is held as -25536, and the cast brings 40000 back.
        EXPECT_EQ(r["transfer_cost"], static_cast<uint16_t>(d.xfer_cost));
        EXPECT_EQ(r["ring"], d.ring);
        EXPECT_EQ(r["company_len"], d.kaisya_len);
        EXPECT_EQ(r["flags"], d.flags);
        ASSERT_EQ(r["members"].size(), d.members.size());
        for (std::size_t k = 0; k < d.members.size(); ++k) {
            EXPECT_EQ(r["members"][k]["station"], d.members[k].station);
            EXPECT_EQ(r["members"][k]["position"], d.members[k].pos);
        }
    }
    ASSERT_EQ(j["links"].size(), ds.links.size());
    std::set<int> node_ids;
    for (std::size_t i = 0; i < ds.links.size(); ++i) {
        const json& l = j["links"][i];
        EXPECT_EQ(l["station"], ds.links[i].s_id);
        EXPECT_EQ(l["route"], ds.links[i].r_id);
        // `order` keeps the targets as they first appear and `last` the latest entry for each.
        // Entries 5 at cost 10, 7 at 20 and 5 at 30 give two nodes: 5 at 30, then 7 at 20.
        std::vector<uint16_t> order;
        std::map<uint16_t, dataset::Entry> last;
        for (const dataset::Entry& e : ds.links[i].entries) {
            // The low 15 bits are the target and the top bit cancels: 0x8005 is target 5,
            // cancelled. The bit must be masked off first, or 5 and 0x8005 would count as two
            // targets.
            const uint16_t t = e.a_idx & 0x7FFF;
            if (!last.count(t)) order.push_back(t);
            last[t] = e;
        }
        ASSERT_EQ(l["nodes"].size(), order.size()) << "link " << i;
        for (std::size_t k = 0; k < order.size(); ++k) {
            const json& n = l["nodes"][k];
            EXPECT_EQ(n["target"], order[k]);
            EXPECT_EQ(n["cost"], last[order[k]].value);
            // The cancel bit is that of the last entry for the target, like the cost, so a later
            // entry without the bit undoes an earlier one that had it.
            EXPECT_EQ(n["cancelled"], (last[order[k]].a_idx & 0x8000) != 0) << "link " << i;
            node_ids.insert(n["id"].get<int>());
        }
    }
    // Node ids are 0 .. count - 1, each once.
    EXPECT_TRUE(node_ids.empty() || (*node_ids.begin() == 0 &&
                                     *node_ids.rbegin() + 1 == static_cast<int>(node_ids.size())));
}

TEST(Export, JsonEqualsWhatKestviewPrintsAndTheDataSet) {
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const dataset::DataSet ds = exp::Generate(seed);
        const std::string file = kesttest::WriteData("gen.dat", ds);
        const json j = ExportJson(file);
        ExpectJsonHoldsTheDataSet(j, ds);
        // One export is rendered twice. The bytes are held against what kestview wrote, and the
        // texts against that output put through iconv, so a mistake in kest's own decoding cannot
        // hide on both sides.
        const Reports bytes = Render(j, true), text = Render(j, false);
        const std::string kv6 = Kestview(file, "6"), kv7 = Kestview(file, "7"),
                          kv2 = Kestview(file, "2");
        EXPECT_EQ(bytes.stations, kv6);
        EXPECT_EQ(bytes.routes, kv7);
        EXPECT_EQ(bytes.chains, kv2);
        EXPECT_EQ(text.stations, exp::Utf8(kv6));
        EXPECT_EQ(text.routes, exp::Utf8(kv7));
        EXPECT_EQ(text.chains, exp::Utf8(kv2));
        // Stops at the first seed that fails, before the next one writes over gen.dat.
        if (HasFailure()) break;
    }
}

// The documented example queries, from docs/export.md and the README: each
// a ```sql example block followed by a ```text block with the result.
struct Example {
    std::string query, result;
};
// Cuts each query and its result out of the document's text. The result keeps the newline before
// its closing fence, which matches the newline at the end of the shell's output.
std::vector<Example> DocumentedExamples(const std::string& path) {
    const std::string text = exp::ReadText(path);
    std::vector<Example> out;
    const std::string open = "```sql example\n", close = "```\n", result = "```text\n";
    for (std::size_t at = text.find(open); at != std::string::npos; at = text.find(open, at + 1)) {
        const std::size_t q = at + open.size(), q_end = text.find(close, q);
        const std::size_t r = q_end + close.size();
        // The result block must follow on the line right after the query's closing fence. With
        // anything between them, even an empty line, the example is passed over.
        if (text.compare(r, result.size(), result) != 0) continue;
        const std::size_t r_end = text.find(close, r + result.size());
        out.push_back(
            {text.substr(q, q_end - q), text.substr(r + result.size(), r_end - r - result.size())});
    }
    return out;
}

TEST(Export, TheDocumentedQueriesAnswerAsDocumentedInTheSqliteShell) {
    const RunResult r =
        RunKest({"export", KEST_SAMPLE_DATA, "--format", "sqlite", "-o", "sample.db"});
#ifndef KEST_HAVE_SQLITE
    GTEST_SKIP() << "kest built without SQLite";
#endif
    ASSERT_EQ(r.status, 0) << r.err;
    std::size_t examples = 0;
    for (const char* doc : {"/docs/export.md", "/README.md"}) {
        for (const Example& e : DocumentedExamples(std::string(KEST_SOURCE_DIR) + doc)) {
            const RunResult q = kesttest::RunProgram("sqlite3", {"sample.db", e.query});
            EXPECT_EQ(q.status, 0) << e.query << q.err;
            EXPECT_EQ(q.out, e.result) << e.query;
            ++examples;
        }
    }
    // Without a least number the test would pass with nothing compared if the fences in the
    // documents were changed and no example was found.
    EXPECT_GE(examples, 8u);
    const RunResult fk = kesttest::RunProgram("sqlite3", {"sample.db", "PRAGMA foreign_key_check"});
    EXPECT_EQ(fk.status, 0);
    EXPECT_EQ(fk.out, "");
}

// A station whose link names a station that does not exist (kestview's
// report 1 ends there) and a route whose name number is outside the pool.
dataset::DataSet WithErrors() {
    dataset::DataSet ds = kesttest::Small();
    ds.links[3].s_id = 9;
    ds.routes[0].name_no = 77;
    return ds;
}

TEST(Export, AFileWithErrorsIsRefusedUnlessLenient) {
    const std::string file = kesttest::WriteData("errors.dat", WithErrors());
    for (const char* format : {"json", "csv", "sqlite"}) {
        SCOPED_TRACE(format);
        const std::string out = std::string("refused.") + format;
        RunResult r = RunKest({"export", file, "--format", format, "-o", out});
#ifndef KEST_HAVE_SQLITE
        if (std::string(format) == "sqlite") continue;
#endif
        // Status 1 stands for errors in the data, 2 for errors of use or of files, as the tests
        // below expect.
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("kest check"), std::string::npos) << r.err;
        // The refused run must leave nothing behind. The lenient run next uses the same name
        // without --force, so a leftover would make it fail as well.
        EXPECT_FALSE(fs::exists(InTemp(out)));
        r = RunKest({"export", file, "--format", format, "-o", out, "--lenient"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(fs::exists(InTemp(out)));
    }
    const json j = ExportJson(file, {"--lenient"});
    bool error = false;
    for (const json& n : j["notices"]) error |= n["severity"] == "error";
    EXPECT_TRUE(error) << j["notices"].dump();
    EXPECT_EQ(j["links"][3]["station"], 9);
    // The name the viewer cannot fetch: no text, no bytes; the rest goes on.
    EXPECT_EQ(j["routes"][0]["name"], "");
    // The null bytes tell a name that could not be fetched from one that is empty, whose bytes are
    // an empty string.
    EXPECT_TRUE(j["routes"][0]["name_sjis"].is_null());
    EXPECT_EQ(j["routes"][0]["members"].size(), 3u);
    EXPECT_EQ(j["stations"][2]["name"], "白金");
    // The notices beside the data in the other formats.
    const auto csv = exp::ParseCsv(exp::ReadText(InTemp("refused.csv/notices.csv")));
    // One row more than there are notices, for the header.
    EXPECT_EQ(csv.size(), j["notices"].size() + 1);
#ifdef KEST_HAVE_SQLITE
    const RunResult q =
        kesttest::RunProgram("sqlite3", {"refused.sqlite",
                                         "SELECT COUNT(*) FROM notices WHERE severity = 'error';"
                                         "SELECT name IS NULL, name_sjis IS NULL FROM routes"});
    // The shell prints the count on the first line and then a row for the one route. After the
    // first newline, "0|1" says that the name is not NULL but its bytes are.
    EXPECT_EQ(q.out.substr(q.out.find('\n') + 1), "0|1\n");
    // Two characters are compared so that a count such as 10 is not taken for 0.
    EXPECT_NE(q.out.substr(0, 2), "0\n");
#endif
}

// Whatever the damage, --lenient exports what the reader decoded in every
// format, and the JSON parses and holds the notices.
TEST(Export, EveryMalformedFileExportsLeniently) {
    int row = 0;
    for (const kesttest::malformed::Row& m : kesttest::malformed::Table()) {
        SCOPED_TRACE(m.what);
        const std::string file = kesttest::WriteBytes("malformed.dat", m.file);
        const RunResult r = RunKest({"export", file, "--format", "json", "--lenient"});
        ASSERT_EQ(r.status, 0) << r.err;
        // Parsing without exceptions gives a discarded value for bad JSON, so the failure is
        // reported by the assert under the trace that names the case.
        const json j = json::parse(r.out, nullptr, false);
        ASSERT_FALSE(j.is_discarded());
        EXPECT_TRUE(j["notices"].is_array());
        // The input file is written over for every case, but each output has the case's number in
        // its name, because an existing output is refused without --force.
        const std::string n = std::to_string(row++);
        const char* formats[] = {"csv", "sqlite"};
        for (const char* format : formats) {
#ifndef KEST_HAVE_SQLITE
            if (std::string(format) == "sqlite") continue;
#endif
            const RunResult w = RunKest({"export", file, "--format", format, "--lenient", "-o",
                                         "malformed-" + n + "." + format});
            EXPECT_EQ(w.status, 0) << format << ": " << w.err;
        }
    }
}

TEST(Export, AnExistingOutputIsReplacedOnlyWithForce) {
    const std::string small = kesttest::WriteData("small.dat", kesttest::Small());
    struct Case {
        const char* format;
        const char* out;
    };
    // The slash at the end names the same kind of output directory, and replacing it must work as
    // it does without the slash.
    for (const Case& c : {Case{"json", "out.json"}, Case{"sqlite", "out.db"},
                          Case{"csv", "out-csv"}, Case{"csv", "slash-csv/"}}) {
        SCOPED_TRACE(c.format);
#ifndef KEST_HAVE_SQLITE
        if (std::string(c.format) == "sqlite") continue;
#endif
        const std::vector<std::string> args = {"export", small, "--format", c.format, "-o", c.out};
        ASSERT_EQ(RunKest(args).status, 0);
        const std::string path = InTemp(c.out);
        // An unchanged time after the refused run shows that the output was not written again,
        // even with the same content.
        const auto before = fs::last_write_time(path);
        const std::string first =
            fs::is_directory(path) ? exp::ReadText(path + "/stations.csv") : exp::ReadText(path);
        RunResult r = RunKest(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("--force"), std::string::npos) << r.err;
        EXPECT_EQ(fs::last_write_time(path), before);
        std::vector<std::string> forced = args;
        forced.push_back("--force");
        r = RunKest(forced);
        EXPECT_EQ(r.status, 0) << r.err;
        const std::string again =
            fs::is_directory(path) ? exp::ReadText(path + "/stations.csv") : exp::ReadText(path);
        // The text formats must come out byte for byte the same from the same data. For a database
        // only the status of the forced run is checked.
        if (std::string(c.format) != "sqlite") {
            EXPECT_EQ(again, first);
        }
    }
    // Nothing but the outputs is left: no temporaries, no set-aside copies.
    for (const fs::directory_entry& e : fs::directory_iterator(kesttest::TempDir()))
        EXPECT_EQ(e.path().filename().string().find(".kest-"), std::string::npos) << e.path();
    // A directory that holds more than an export's files is never replaced.
    fs::create_directories(InTemp("mine"));
    // One foreign file is enough to make the directory more than an export, and --force does not
    // change that.
    kesttest::WriteBytes("mine/notes.txt", {'x'});
    RunResult r = RunKest({"export", small, "--format", "csv", "-o", "mine", "--force"});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(fs::exists(InTemp("mine/notes.txt")));
    // The refusal comes before anything is written, so no table lies next to the foreign file.
    EXPECT_FALSE(fs::exists(InTemp("mine/stations.csv")));
    // Nor is a directory replaced by a file.
    r = RunKest({"export", small, "--format", "json", "-o", "mine", "--force"});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(fs::is_directory(InTemp("mine")));
}

TEST(Export, UsageErrorsEndWithStatus2AndNoOutput) {
    const std::string small = kesttest::WriteData("usage.dat", kesttest::Small());
    // In order: an unknown format, no format, the two formats that need -o because they do not go
    // to stdout, an input that does not exist, and an output in a directory that does not exist.
    const std::vector<std::vector<std::string>> cases = {
        {"export", small, "--format", "xml"},
        {"export", small},
        {"export", small, "--format", "csv"},
        {"export", small, "--format", "sqlite"},
        {"export", "missing.dat", "--format", "json", "-o", "missing.json"},
        {"export", small, "--format", "json", "-o", "no/such/dir/out.json"},
    };
    for (const auto& args : cases) {
        const RunResult r = RunKest(args);
        EXPECT_EQ(r.status, 2) << args.back();
        EXPECT_EQ(r.out, "") << args.back();
        // rfind with position 0 can match only at the start, so this says that the message begins
        // with the program's name.
        EXPECT_EQ(r.err.rfind("kest: ", 0), 0u) << r.err;
    }
    // An input that cannot be read must not leave an empty output file behind.
    EXPECT_FALSE(fs::exists(InTemp("missing.json")));
#ifndef KEST_HAVE_SQLITE
    // A build without the SQLite library says so, and writes nothing.
    const RunResult r = RunKest({"export", small, "--format", "sqlite", "-o", "none.db"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("no SQLite"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(InTemp("none.db")));
#endif
}

}  // namespace
