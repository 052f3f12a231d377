// The SQLite export as its users query it, through the sqlite3 shell: a
// lookup by name is a search of an index, not a scan of a table, also
// through the views; the tables are STRICT where the library has them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"

namespace {

using kesttest::RunKest;
using kesttest::RunResult;

RunResult Sql(const std::string& db, const std::string& query) {
    return kesttest::RunProgram("sqlite3", {db, query});
}

class SqlitePlan : public ::testing::Test {
  protected:
    void SetUp() override {
#ifndef KEST_HAVE_SQLITE
        GTEST_SKIP() << "kest built without SQLite";
#endif
        if (Sql(":memory:", "SELECT 1").status != 0) GTEST_SKIP() << "no sqlite3 shell (apt-get install sqlite3)";
        const RunResult r = RunKest({"export", KEST_SAMPLE_DATA, "--format", "sqlite", "-o", db_, "--force"});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    const std::string db_ = "plan.db";
};

TEST_F(SqlitePlan, ALookupByNameSearchesAnIndex) {
    struct Case {
        std::string query, index;  // the plan searches this index
    } cases[] = {
        {"SELECT * FROM stations WHERE name = '渋谷'", "stations_name"},
        {"SELECT id FROM stations WHERE reading = 'しぶや'", "stations_reading"},
        {"SELECT * FROM routes WHERE name = '京急本線'", "routes_name"},
        {"SELECT * FROM transfers WHERE station = '渋谷'", "stations_name"},
        {"SELECT * FROM route_stations WHERE station = '新宿'", "stations_name"},
        {"SELECT * FROM route_stations WHERE route = '京急本線'", "routes_name"},
    };
    for (const Case& c : cases) {
        const RunResult plan = Sql(db_, "EXPLAIN QUERY PLAN " + c.query);
        ASSERT_EQ(plan.status, 0) << plan.err;
        EXPECT_NE(plan.out.find("INDEX " + c.index + " ("), std::string::npos) << c.query << "\n" << plan.out;
        // Every table is reached by a search: no SCAN anywhere.
        EXPECT_EQ(plan.out.find("SCAN"), std::string::npos) << c.query << "\n" << plan.out;
    }
    // The searching view gives what a scan of the nodes gives.
    const RunResult by_view = Sql(db_, "SELECT * FROM transfers WHERE station = '渋谷'");
    const RunResult by_scan = Sql(db_, "SELECT * FROM transfers NOT INDEXED WHERE station || '' = '渋谷'");
    EXPECT_EQ(by_view.out, by_scan.out);
    EXPECT_FALSE(by_view.out.empty());
}

TEST_F(SqlitePlan, TablesAreStrictWhereTheLibraryHasThem) {
    const RunResult version = Sql(":memory:", "SELECT sqlite_version() >= '3.37'");
    if (version.out != "1\n") GTEST_SKIP() << "sqlite3 older than 3.37: no STRICT tables";
    EXPECT_EQ(Sql(db_, "SELECT name FROM pragma_table_list WHERE strict ORDER BY name").out,
              "links\nmeta\nnodes\nnotices\nroute_members\nroutes\nstations\n");
    // A value of the wrong type is refused, not stored as it comes.
    const RunResult wrong = Sql(db_, "INSERT INTO stations (id, name_rank) VALUES (100, 'first')");
    EXPECT_NE(wrong.status, 0);
    EXPECT_NE(wrong.err.find("cannot store TEXT value in INTEGER column"), std::string::npos) << wrong.err;
    // meta holds numbers and texts side by side, each as it is.
    EXPECT_EQ(Sql(db_, "SELECT typeof(value) FROM meta WHERE key IN ('format', 'num_s') ORDER BY key").out,
              "text\ninteger\n");
}

}  // namespace
