// kest export --format csv --spreadsheet: what a spreadsheet would run as a
// formula is made text with a leading ', and each file has the UTF-8 byte
// order mark; without the option the CSV is the data's exact characters.
#include <gtest/gtest.h>

#include <string>

#include "export_support.h"
#include "fixtures.h"
#include "harness.h"

namespace {

using kesttest::RunKest;
using kesttest::RunResult;

std::string Csv(const std::string& dir, const char* table) {
    return kesttest::exp::ReadText(kesttest::TempDir() + "/" + dir + "/" + table + ".csv");
}

TEST(ExportSpreadsheet, AFormulaBecomesTextAndEveryFileHasTheByteOrderMark) {
    dataset::DataSet ds = kesttest::Clean();
    ds.stations[0].name = "=1+2";
    ds.stations[0].yomi = "@SUM(A1)";
    ds.stations[1].name = "-x";
    ds.stations[1].yomi = "\tt";
    ds.stations[2].name = "+a,b";  // quoted for its comma, the ' inside the quotes
    ds.routes[0].name = "a=b";     // only a leading sign makes a formula
    const std::string file = kesttest::WriteData("formula.dat", ds);

    RunResult r = RunKest({"export", file, "--format", "csv", "-o", "plain"});
    ASSERT_EQ(r.status, 0) << r.err;
    r = RunKest({"export", file, "--format", "csv", "-o", "sheet", "--spreadsheet"});
    ASSERT_EQ(r.status, 0) << r.err;

    const std::string plain = Csv("plain", "stations"), sheet = Csv("sheet", "stations");
    EXPECT_EQ(plain.rfind("id,", 0), 0u) << plain;
    EXPECT_NE(plain.find("\r\n0,=1+2,@SUM(A1),"), std::string::npos) << plain;
    EXPECT_EQ(sheet.rfind("\xEF\xBB\xBFid,", 0), 0u) << sheet;
    EXPECT_NE(sheet.find("\r\n0,'=1+2,'@SUM(A1),"), std::string::npos) << sheet;
    EXPECT_NE(sheet.find("\r\n1,'-x,'\tt,"), std::string::npos) << sheet;
    EXPECT_NE(sheet.find("\r\n2,\"'+a,b\","), std::string::npos) << sheet;
    const std::string routes = Csv("sheet", "routes");
    EXPECT_NE(routes.find("\r\n0,a=b,"), std::string::npos) << routes;
    // Apart from the mark and the quotes, the files are the same.
    for (const char* t : {"stations", "routes", "route_members", "links", "nodes", "meta", "notices"}) {
        std::string s = Csv("sheet", t);
        ASSERT_EQ(s.rfind("\xEF\xBB\xBF", 0), 0u) << t;
        s.erase(0, 3);
        for (const char* q : {"'=", "'@", "'-", "'\t", "'+"}) {
            for (std::size_t at = s.find(q); at != std::string::npos; at = s.find(q, at)) s.erase(at, 1);
        }
        EXPECT_EQ(s, Csv("plain", t)) << t;
    }

    r = RunKest({"export", file, "--format", "json", "--spreadsheet"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "kest: export: --spreadsheet is for --format csv\n");
    EXPECT_EQ(r.out, "");
}

}  // namespace
