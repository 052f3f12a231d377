// Every Shift_JIS constant of the program against iconv's conversion of its
// readable text.
#include <gtest/gtest.h>

#include "dataset/model.h"
#include "testkit/testkit.h"
#include "memtext/texts.h"

namespace {

using namespace kest::text;

// The two columns meet as bytes: the readable text is converted to Shift_JIS when the test runs
// and must equal the constant exactly, tabs, double spaces and line ends included. The two E0xx
// messages and E999 have no line end, so one added to either column fails the row.
TEST(Texts, EveryConstantIsTheShiftJisOfItsText) {
    const struct { const char* constant; const char* utf8; } cases[] = {
        {kBanner, "KESTO用 中間ファイル表示プログラム  Ver"},
        {kUsage1, "Usage:\n\t"},
        {kUsage2, "kestview 中間ファイル名 [kind [from [to [...]]]]\n\n"},
        {kUsage3, "\t    kestview ?????.dat 0\n"},
        {kUsage4, "\t\t\t: データ数表示\n"},
        {kUsage5, "\t    kestview ?????.dat 1 [from [to]]\n"},
        {kUsage6, "\t\t\t: 乗換駅一覧\n"},
        {kUsage7, "\t    kestview ?????.dat 2 [from [to [max [min]]]]\n"},
        {kUsage8, "\t\t\t: 全乗換情報(max は 最大ノード数)\n"},
        {kUsage9, "\t    kestview ?????.dat 3 [from [to]]\n"},
        {kUsage10, "\t\t\t: 駅名一覧\n"},
        {kNotFound, " -- 見つかりません\n"},
        {kNodeOverflow, "E009:NODE数超過です(-n)"},
        {kAdjOverflow, "E020:ADJLINK数超過です(-a)"},
        {kUnknownError, "E999:不明エラーです"},
        {kCountStations, "    駅数 = "},
        {kCountRoutes, ", 路線数 = "},
        {kCountAdj, ", Adj-Link数 = "},
        {kCountNodes, ", Node数 = "},
        {kAdjHeading, "[Adj 情報]\n"},
        {kNodeHeading, "[Node 情報]\n"},
        {kStationHeading, "[駅名 情報]\n"},
        {kStation2Heading, "[駅名 情報2]\n"},
        {kRosenHeading, "[路線 情報]\n"},
        {kRosen2Heading, "[路線 情報2]\n"},
    };
    // Wrapping the constant in std::string compares contents, not addresses. The readable text is
    // the failure label, since the constant's own bytes would be unreadable in a UTF-8 log.
    for (const auto& c : cases) {
        EXPECT_EQ(std::string(c.constant), dataset::ToSjis(c.utf8)) << c.utf8;
    }
}

}  // namespace
