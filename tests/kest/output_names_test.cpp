// Outputs to names beyond ASCII, in a directory of such a name, from every
// command that writes a file: new, kept without --force and replaced with
// it, each read back and compared with what the native build writes. Run
// against kest.exe under wine too (make test-windows), where the names go
// through the system's wide-character calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"

namespace {

namespace fs = std::filesystem;
using kesttest::RunKest;
using kesttest::RunResult;

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A file's bytes, or a directory's files and their bytes.
std::string Contents(const fs::path& path) {
    if (!fs::is_directory(path)) return Slurp(path);
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(path)) files[e.path().filename().string()] = Slurp(e.path());
    std::string all;
    for (const auto& [name, bytes] : files) all += "== " + name + "\n" + bytes;
    return all;
}

std::string Names(const fs::path& dir) {
    std::string all;
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) all += n + " ";
    return all;
}

// The names of temporaries left in a directory.
std::string Leftovers(const fs::path& dir) {
    std::string all;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name.rfind(".kest-", 0) == 0 || name.find(".kest-tmp-") != std::string::npos) all += name + " ";
    }
    return all;
}

// The native kest, whatever binary and runner the tests are pointed at.
RunResult RunNative(const std::vector<std::string>& args) {
    const char* runner = std::getenv("KEST_TEST_RUNNER");
    const std::string saved = runner != nullptr ? runner : "";
    unsetenv("KEST_TEST_RUNNER");
    RunResult r = kesttest::RunProgram(KEST_BINARY, args);
    if (!saved.empty()) setenv("KEST_TEST_RUNNER", saved.c_str(), 1);
    return r;
}

struct Writer {
    const char* name;
    const char* output;
    std::vector<std::string> args;  // OUT stands for the output
};

std::vector<std::string> With(const Writer& w, const std::string& out, bool force = false) {
    std::vector<std::string> args;
    for (const std::string& a : w.args) args.push_back(a == "OUT" ? out : a);
    if (force) args.push_back("--force");
    return args;
}

TEST(OutputNames, EveryWriterMakesAndReplacesAFileOfAnyName) {
    const std::string dir = "出力①";
    fs::create_directories(kesttest::TempDir() + "/" + dir);
    fs::copy_file(KEST_SAMPLE_DATA, kesttest::TempDir() + "/" + dir + "/駅.dat",
                  fs::copy_options::overwrite_existing);
    fs::copy_file(KEST_SAMPLE_DESC, kesttest::TempDir() + "/" + dir + "/記述.txt",
                  fs::copy_options::overwrite_existing);
    const std::string dat = dir + "/駅.dat";
    const std::string desc = dir + "/記述.txt";
    const std::vector<Writer> writers = {
        {"dump", "路線.txt", {"dump", dat, "-o", "OUT"}},
        {"build", "路線.dat", {"build", desc, "-o", "OUT"}},
        {"graph", "路線.dot", {"graph", dat, "--links", "-o", "OUT"}},
        {"json", "路線.json", {"export", dat, "--format", "json", "-o", "OUT"}},
        {"csv", "路線表", {"export", dat, "--format", "csv", "-o", "OUT"}},
    };
    const fs::path here = fs::path(kesttest::TempDir()) / dir;
    for (const Writer& w : writers) {
        SCOPED_TRACE(w.name);
        const std::string out = dir + "/" + w.output;
        const std::string ref = std::string("ref-") + w.name;
        fs::remove_all(kesttest::TempDir() + "/" + ref);
        ASSERT_EQ(RunNative(With(w, ref)).status, 0);
        const std::string expected = Contents(fs::path(kesttest::TempDir()) / ref);
        const std::string before = Names(here);

        RunResult r = RunKest(With(w, out));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(Contents(here / w.output) == expected);
        // Nothing but the new output is added: no temporary beside it.
        EXPECT_EQ(Leftovers(here), "");

        // Kept without --force (the existing file is recognised by its
        // name), replaced with it.
        const fs::path changed = fs::is_directory(here / w.output) ? here / w.output / "stations.csv" : here / w.output;
        std::ofstream(changed, std::ios::binary) << "old";
        const std::string old = Contents(here / w.output);
        r = RunKest(With(w, out));
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("--force"), std::string::npos) << r.err;
        EXPECT_TRUE(Contents(here / w.output) == old);
        r = RunKest(With(w, out, true));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(Contents(here / w.output) == expected);

        // A run that fails (its directory missing) makes nothing.
        r = RunKest(With(w, dir + "/無い/" + w.output));
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err.rfind("kest: ", 0), 0u) << r.err;
        EXPECT_FALSE(fs::exists(here / "無い"));
        EXPECT_EQ(Leftovers(here), "");
        fs::remove_all(here / w.output);
        EXPECT_EQ(Names(here), before);
        fs::remove_all(kesttest::TempDir() + "/" + ref);
    }
}

}  // namespace
