// The CSV export as dataframes read it: the readings docs/export.md shows,
// run on an export of names that readers take for missing values by
// default, give back every name, every empty text and every missing value
// as it is (tests/kest/csv_readers.py).
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "dataset/model.h"
#include "harness.h"

namespace {

std::string Python() { return std::ifstream("/usr/bin/python3").good() ? "/usr/bin/python3" : "python3"; }

TEST(CsvReaders, TheDocumentedReadingsKeepEveryNameAndEveryMissingValue) {
    dataset::DataSet ds;
    const char* names[] = {"NA", "null", "", "N/A", "a,\"b\"", "1.5"};
    const char* readings[] = {"null", "", nullptr, "NaN", "x", "NA"};
    for (int i = 0; i < 6; ++i) {
        dataset::Station st{names[i], std::nullopt};
        if (readings[i]) st.yomi = readings[i];
        ds.stations.push_back(st);
    }
    // The last station is in neither order table: its ranks are missing.
    ds.name_order = std::vector<int16_t>{2, 1, 0, 3, 4, 4};
    ds.routes = {{"NA", 2, 0, 0, 0, {{0, 0}, {1, 1}}}};
    ds.links = {{0, 0, {{1, 1}}}, {1, 0, {{0, 1}}}};
    const std::string file = kesttest::WriteData("na.dat", ds);
    const kesttest::RunResult r = kesttest::RunKest({"export", file, "--format", "csv", "-o", "na-csv"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string dir = kesttest::TempDir() + "/na-csv";
    const kesttest::RunResult py = kesttest::RunProgram(
        Python(), {std::string(KEST_SOURCE_DIR) + "/tests/kest/csv_readers.py",
                   std::string(KEST_SOURCE_DIR) + "/docs/export.md", dir});
    EXPECT_EQ(py.status, 0) << py.out << py.err;
    if (py.out.find("NOTE") != std::string::npos) std::printf("[  NOTE    ] %s", py.out.c_str());
}

}  // namespace
