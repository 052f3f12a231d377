// The program's front end, run as a user runs it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "harness.h"

namespace {

using kesttest::Banner;
using kesttest::Out;
using kesttest::RunKestview;
using kesttest::Sjis;

const char* const kUsage =
    "Usage:\n\t"
    "kestview 中間ファイル名 [kind [from [to [...]]]]\n\n"
    "\t    kestview ?????.dat 0\n"
    "\t\t\t: データ数表示\n"
    "\t    kestview ?????.dat 1 [from [to]]\n"
    "\t\t\t: 乗換駅一覧\n"
    "\t    kestview ?????.dat 2 [from [to [max [min]]]]\n"
    "\t\t\t: 全乗換情報(max は 最大ノード数)\n"
    "\t    kestview ?????.dat 3 [from [to]]\n"
    "\t\t\t: 駅名一覧\n";

TEST(Front, NoFileNameGivesTheUsageText) {
    // The banner first, as iconv writes its readable text: two blanks
    // before "Ver", none after it, then two line ends.
    const auto r = RunKestview({});
    EXPECT_EQ(r.out, Sjis("KESTO用 中間ファイル表示プログラム  Ver2.62\n\n") + Sjis(kUsage));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "");
}

TEST(Front, AFileThatDoesNotOpenIsNamedAsNotFound) {
    mkdir((kesttest::TempDir() + "/adir").c_str(), 0755);
    const struct { const char* name; } cases[] = {{"x.dat"}, {"adir"}, {"-h"}, {"no/such/dir/f.dat"}};
    for (const auto& c : cases) {
        const auto r = RunKestview({c.name, "3"});
        EXPECT_EQ(r.out, Out(std::string(c.name) + " -- 見つかりません\n")) << c.name;
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_EQ(r.err, "") << c.name;
    }
}

TEST(Front, ANameLongerThanTheOutputBlockIsRepeatedWhole) {
    // 70,000 bytes, Shift_JIS and ASCII, written back as they stand.
    std::string name;
    while (name.size() < 70000) name += Sjis("長い名前") + std::to_string(name.size()) + "_";
    const auto r = RunKestview({name, "2"});
    const std::string want = Banner() + name + Sjis(" -- 見つかりません\n");
    EXPECT_EQ(r.out.size(), want.size());
    EXPECT_TRUE(r.out == want);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "");
}

}  // namespace
