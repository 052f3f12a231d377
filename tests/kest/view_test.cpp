// kest view against the real viewer: for the same arguments, exactly
// kestview's output converted from CP932 to UTF-8 (by the system's iconv,
// wherever iconv takes the bytes), and the same exit status.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dataset/model.h"
#include "fixtures.h"
#include "harness.h"
#include "malformed_cases.h"

namespace {

using kesttest::Lines;
using kesttest::RunKest;
using kesttest::RunKestview;

struct Converted {
    bool ok = false;   // iconv took every byte
    std::string text;  // what it wrote (up to the first byte it refused)
};

// kestview's bytes through `iconv -f CP932 -t UTF-8`.
Converted Iconv(const std::string& bytes) {
    const std::string in = kesttest::WriteBytes("iconv.in", std::vector<uint8_t>(bytes.begin(), bytes.end()));
    const std::string command =
        "iconv -f CP932 -t UTF-8 < '" + kesttest::TempDir() + "/" + in + "' 2>/dev/null";
    std::FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) {
        ADD_FAILURE() << "cannot run iconv";
        return {};
    }
    Converted c;
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) c.text.append(buf, n);
    const int status = pclose(p);
    c.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return c;
}

const std::string kBanner = "KESTO用 中間ファイル表示プログラム  Ver2.62\n\n";

// Runs both programs on the same arguments and compares. Returns whether
// iconv took kestview's whole output (elsewhere only the part it converted
// is compared).
bool ExpectSameAsViewer(const std::vector<std::string>& args, const std::string& what) {
    const kesttest::RunResult viewer = RunKestview(args);
    std::vector<std::string> view_args = {"view", "--"};
    view_args.insert(view_args.end(), args.begin(), args.end());
    const kesttest::RunResult view = RunKest(view_args);
    const Converted expected = Iconv(viewer.out);
    if (expected.ok) {
        EXPECT_EQ(view.out, expected.text) << what;
    } else {
        EXPECT_EQ(view.out.substr(0, expected.text.size()), expected.text) << what;
    }
    EXPECT_EQ(view.status, viewer.status) << what;
    EXPECT_EQ(view.err, "") << what;
    return expected.ok;
}

TEST(View, EveryReportOfTheSampleIsTheViewersInUtf8) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"0"},
        {"1"},
        {"1", "9", "11"},
        {"1", "40", "2"},  // an empty range: the heading alone
        {"2"},
        {"2", "9", "10"},
        {"2", "-3"},  // no sign: -3 reads as 0
        {"2", "0", "65535", "1"},
        {"2", "0", "65535", "5", "5"},
        {"3"},
        {"3", "0", "2"},
        {"4"},
        {"6", "37", "40"},
        {"7"},
        {"7", "4", "4"},
        {"5"},
        {"8"},
        {"-1"},
        {" 3x", "--", "-h"},  // blanks, a stop at a non-digit, options as numbers
        {"65537"},            // wraps to 1
        {"7", "0", "65535", "1", "2", "3", "4"},  // the viewer ignores what follows MIN
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {KEST_SAMPLE_DATA};
        args.insert(args.end(), c.begin(), c.end());
        std::string what = "view";
        for (const std::string& a : c) what += " '" + a + "'";
        EXPECT_TRUE(ExpectSameAsViewer(args, what)) << what << ": iconv refused the sample's output";
    }
}

TEST(View, TheMalformedSuiteEndsAsTheViewerEnds) {
    int converted = 0;
    for (const kesttest::malformed::Row& row : kesttest::malformed::Table()) {
        std::vector<std::string> args = {kesttest::WriteBytes("malformed.dat", row.file)};
        args.insert(args.end(), row.args.begin(), row.args.end());
        converted += ExpectSameAsViewer(args, row.what) ? 1 : 0;
    }
    // Most of the suite's output is text iconv takes whole.
    EXPECT_GT(converted, 50);
}

TEST(View, AFileThatDoesNotOpenIsNamedAsTheUserWroteIt) {
    mkdir((kesttest::TempDir() + "/adir").c_str(), 0755);
    const std::string names[] = {
        "x.dat", "adir", "-h", "no/such/dir/f.dat",
        "駅.dat",              // UTF-8, which read as CP932 would be other characters
        "\xFF\x81\x93.dat",  // bytes that are text in neither
        "\x93",              // a CP932 lead byte, last in the name
    };
    for (const std::string& name : names) {
        const kesttest::RunResult r = RunKest({"view", "--", name, "3"});
        EXPECT_EQ(r.out, Lines(kBanner) + name + Lines(" -- 見つかりません\n")) << name;
        EXPECT_EQ(r.status, 1) << name;
        EXPECT_EQ(r.err, "") << name;
    }
}

TEST(View, EveryByteThatDoesNotDecodeIsOneReplacementCharacter) {
    // One station without a reading, named by raw bytes; the route's name is
    // name 1.
    const std::string bad =
        "\x80"        // no character
        "A\xFF"       // no character between text
        "\x81\x20"    // a lead byte before a byte that cannot follow it
        "\x85\x40"    // a pair that no character has: the second byte is '@'
        "\x93\x8C"    // 東
        "\xA0\x93";   // no character, then a lead byte that the name's end cuts
    dataset::DataSet ds;
    ds.stations = {{"X", std::nullopt}};
    ds.routes = {{"R", 0, 0, 0, 0, {{0, 0}}}};
    ds.links = {{0, 0, {{0, 1}}}};
    ds.raw_name_index = std::vector<uint16_t>{0, static_cast<uint16_t>(bad.size() + 1)};
    ds.raw_name_text = bad + std::string(1, '\0') + "R" + std::string(1, '\0');
    const std::string file = kesttest::WriteData("badbytes.dat", ds);
    const kesttest::RunResult r = RunKest({"view", file, "6"});
    const std::string r_ch = "\xEF\xBF\xBD";  // U+FFFD
    EXPECT_EQ(r.out, Lines(kBanner + "[駅名 情報2]\n0," + r_ch + "A" + r_ch + r_ch + " " + r_ch + "@東" +
                           r_ch + r_ch + ",\n"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

TEST(View, ALongReportIsConvertedWhole) {
    // About 50 KB of two-byte names: the output reaches the host in more
    // than one block.
    dataset::DataSet ds;
    for (int i = 0; i < 1500; ++i)
        ds.stations.push_back({"東京駅" + std::to_string(i) + "新宿", "とうきょう" + std::to_string(i % 7)});
    ds.routes = {{"線", 0, 0, 0, 0, {{0, 0}}}};
    ds.links = {{0, 0, {{0, 1}}}};
    const std::string file = kesttest::WriteData("long.dat", ds);
    for (const char* kind : {"3", "6"}) EXPECT_TRUE(ExpectSameAsViewer({file, kind}, kind));
}

TEST(View, UsageErrorsAreKestsOwn) {
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"view"}, "kest: view: missing file operand\nTry 'kest view --help' for more information.\n"},
        {{"view", "--json", "f.dat"}, nullptr},
    };
    for (const auto& c : cases) {
        const kesttest::RunResult r = RunKest(c.args);
        EXPECT_EQ(r.status, 2) << c.args.size();
        EXPECT_EQ(r.out, "");
        if (c.message != nullptr) {
            EXPECT_EQ(r.err, c.message);
        }
        EXPECT_EQ(r.err.rfind("kest: view: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find("\nTry 'kest view --help' for more information.\n"), std::string::npos) << r.err;
    }
}

}  // namespace
