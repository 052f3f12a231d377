// kest on the sample network, as the README and the manual page show it, and
// on a copy of it whose name is not ASCII (the Windows build runs these too).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "harness.h"

namespace {

using kesttest::Lines;
using kesttest::RunKest;

// Heads what kest view prints, even when the file is not found, so the view expectations below all
// start with it. The second newline is the blank line before the report.
const std::string kBanner = "KESTO用 中間ファイル表示プログラム  Ver2.62\n\n";

TEST(KestSample, CheckFindsNothingToReport) {
    const kesttest::RunResult r = RunKest({"check", KEST_SAMPLE_DATA});
    EXPECT_EQ(r.out, Lines(std::string(KEST_SAMPLE_DATA) + ": ok\n"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");

    const kesttest::RunResult j = RunKest({"check", "--json", KEST_SAMPLE_DATA});
    EXPECT_EQ(j.status, 0);
    // parse throws on malformed JSON, which fails the test. The size is an ASSERT because doc is
    // const, and indexing [0] into an empty const array is undefined.
    const nlohmann::json doc = nlohmann::json::parse(j.out);
    ASSERT_EQ(doc["files"].size(), 1u);
    EXPECT_EQ(doc["files"][0]["file"], KEST_SAMPLE_DATA);
    EXPECT_EQ(doc["files"][0]["errors"], 0);
}

TEST(KestSample, ViewShowsTheReportsInUtf8) {
    // Kind 1 with a range whose ends both count: 9 to 11 gives three lines, 0009, 0010 and 0011.
    const kesttest::RunResult r = RunKest({"view", KEST_SAMPLE_DATA, "1", "9", "11"});
    EXPECT_EQ(r.out, Lines(kBanner +
                           "[Adj 情報]\n"
                           "0009, 原宿, JR山手線\n"
                           "0010, 渋谷, JR山手線\n"
                           "0011, 五反田, JR山手線\n"));
    EXPECT_EQ(r.status, 0);
    // Station 37 has no reading, so its line must still end with the second comma.
    const kesttest::RunResult s = RunKest({"view", KEST_SAMPLE_DATA, "6", "37", "38"});
    EXPECT_EQ(s.out, Lines(kBanner +
                           "[駅名 情報2]\n"
                           "37,京急蒲田,\n"
                           "38,京急川崎,けいきゅうかわさき\n"));
}

TEST(KestSample, AFileOfAnyNameOpens) {
    std::ifstream in(KEST_SAMPLE_DATA, std::ios::binary);
    // Braces, since parentheses here would declare a function instead of a vector.
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // An unreadable sample leaves bytes empty; stopping here keeps that from showing up as a
    // naming failure.
    ASSERT_FALSE(bytes.empty());
    // Kanji, an NEC special character, and a letter that CP932 lacks.
    const std::string name = kesttest::WriteBytes("駅 ① é.dat", bytes);

    const kesttest::RunResult check = RunKest({"check", name});
    EXPECT_EQ(check.out, Lines(name + ": ok\n"));
    EXPECT_EQ(check.status, 0);
    EXPECT_EQ(check.err, "");

    const kesttest::RunResult view = RunKest({"view", name});
    EXPECT_EQ(view.out, Lines(kBanner + "    駅数 = 45, 路線数 = 6, Adj-Link数 = 56, Node数 = 134\n"));
    EXPECT_EQ(view.status, 0);

    // The message belongs on standard output, after the banner, and must repeat the é unchanged.
    const kesttest::RunResult missing = RunKest({"view", "無い é.dat"});
    EXPECT_EQ(missing.out, Lines(kBanner + "無い é.dat -- 見つかりません\n"));
    EXPECT_EQ(missing.status, 1);
}

}  // namespace
