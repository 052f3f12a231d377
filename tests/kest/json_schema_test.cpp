// Every JSON document of kest against its schema in docs/schema, through a
// validator from Debian (python3-jsonschema): the export of the sample, of
// generated data sets and, leniently, of every malformed file; kest check
// on all of them and on a file that is not there; kest route with a path and
// without one. And the one layout they share.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "export_support.h"
#include "harness.h"
#include "malformed_cases.h"

namespace {

using kesttest::RunKest;
using kesttest::RunResult;

// Debian's python3 where there is one: the validator the tests hold to is
// the one its package list installs.
std::string Python() { return std::ifstream("/usr/bin/python3").good() ? "/usr/bin/python3" : "python3"; }

class JsonSchema : public ::testing::Test {
  protected:
    // Saves a document for the validator; the name says what it is.
    void Save(const std::string& schema, const std::string& what, const RunResult& r) {
        ASSERT_FALSE(r.out.empty()) << what << ": " << r.err;
        const std::string path = kesttest::TempDir() + "/schema-" + std::to_string(saved_++) + ".json";
        std::ofstream(path, std::ios::binary) << r.out;
        files_[schema].push_back(path);
        docs_.push_back(r.out);
    }

    void Validate() {
        for (const auto& [schema, files] : files_) {
            std::vector<std::string> args = {std::string(KEST_SOURCE_DIR) + "/tests/kest/validate_json.py",
                                             std::string(KEST_SOURCE_DIR) + "/docs/schema", schema};
            args.insert(args.end(), files.begin(), files.end());
            const RunResult v = kesttest::RunProgram(Python(), args);
            if (v.status == 77) GTEST_SKIP() << v.out;
            EXPECT_EQ(v.status, 0) << schema << " (" << files.size() << " documents):\n" << v.out << v.err;
        }
    }

    std::map<std::string, std::vector<std::string>> files_;
    std::vector<std::string> docs_;
    int saved_ = 0;
};

TEST_F(JsonSchema, EveryDocumentMatchesItsSchema) {
    std::vector<std::string> data = {KEST_SAMPLE_DATA};
    for (uint32_t seed = 1; seed <= 12; ++seed)
        data.push_back(kesttest::WriteData("gen" + std::to_string(seed) + ".dat", kesttest::exp::Generate(seed)));
    std::vector<std::string> malformed;
    int n = 0;
    for (const kesttest::malformed::Row& m : kesttest::malformed::Table())
        malformed.push_back(kesttest::WriteBytes("bad" + std::to_string(n++) + ".dat", m.file));

    for (const std::string& f : data) Save("kest-export", f, RunKest({"export", f, "--format", "json"}));
    for (const std::string& f : malformed)
        Save("kest-export", f, RunKest({"export", f, "--format", "json", "--lenient"}));
    std::vector<std::string> all = {"check", "--json", "--all", "missing.dat"};
    all.insert(all.end(), data.begin(), data.end());
    all.insert(all.end(), malformed.begin(), malformed.end());
    Save("kest-check", "check of every file", RunKest(all));
    Save("kest-check", "check of the sample", RunKest({"check", "--json", KEST_SAMPLE_DATA}));
    Save("kest-route", "a path", RunKest({"route", KEST_SAMPLE_DATA, "渋谷", "浅草", "--json"}));
    Save("kest-route", "from a station to itself", RunKest({"route", KEST_SAMPLE_DATA, "#0", "#0", "--json"}));
    // 京急蒲田 leads nowhere but along its line; a file where no path leads
    // is the route tests' own, here a generated one: some pair has none.
    Save("kest-route", "a path of one route", RunKest({"route", KEST_SAMPLE_DATA, "京急蒲田", "品川", "--json"}));
    bool none = false;
    for (int to = 1; to < 24 && !none; ++to) {
        const RunResult r = RunKest({"route", data[1], "#0", "#" + std::to_string(to), "--json"});
        if (r.status == 1 && r.out.find("\"cost\":null") != std::string::npos) {
            Save("kest-route", "no path", r);
            none = true;
        }
    }
    EXPECT_TRUE(none) << "no pair without a path in " << data[1];

    // The shared layout: the format first, a member a line, and every
    // line but the braces' a member or one record.
    for (const std::string& doc : docs_) {
        EXPECT_EQ(doc.rfind("{\n\"format\":\"kest-", 0), 0u) << doc.substr(0, 80);
        EXPECT_NE(doc.find("\",\n\"format_version\":1,\n"), std::string::npos) << doc.substr(0, 80);
        EXPECT_EQ(doc.substr(doc.size() - 3), "\n}\n");
        std::istringstream lines(doc);
        for (std::string line; std::getline(lines, line);) {
            if (line == "{" || line == "}" || line == "]" || line == "]," || line.back() == '[') continue;
            std::string record = line;
            if (record.back() == ',') record.pop_back();
            if (record.front() == '"') record = "{" + record + "}";
            EXPECT_FALSE(nlohmann::json::parse(record, nullptr, false).is_discarded()) << line.substr(0, 120);
        }
    }
    Validate();
}

}  // namespace
