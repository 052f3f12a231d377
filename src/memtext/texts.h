// The program's Japanese texts, as the Shift_JIS bytes it writes. The source
// stays ASCII: a raw Shift_JIS file would hold second bytes equal to a
// backslash. The readable text stands beside each one; a test compares every
// constant with iconv's conversion of that text.
#pragma once

namespace kest::text {

// Banner and usage.
inline constexpr char kBanner[] =  // "KESTO用 中間ファイル表示プログラム  Ver"
    "KESTO\x97p \x92\x86\x8A\xD4\x83t\x83@\x83"
    "C\x83\x8B\x95\\\x8E\xA6\x83v\x83\x8D\x83O\x83\x89\x83\x80  Ver";
inline constexpr char kVersion[] = "2.62";
inline constexpr char kBannerEnd[] = "\n\n";

inline constexpr char kUsage1[] = "Usage:\n\t";
inline constexpr char kUsage2[] =  // "kestview 中間ファイル名 [kind [from [to [...]]]]\n\n"
    "kestview \x92\x86\x8A\xD4\x83t\x83@\x83"
    "C\x83\x8B\x96\xBC [kind [from [to [...]]]]\n\n";
inline constexpr char kUsage3[] = "\t    kestview ?????.dat 0\n";
inline constexpr char kUsage4[] =  // "\t\t\t: データ数表示\n"
    "\t\t\t: \x83"
    "f\x81[\x83^\x90\x94\x95\\\x8E\xA6\n";
inline constexpr char kUsage5[] = "\t    kestview ?????.dat 1 [from [to]]\n";
inline constexpr char kUsage6[] =  // "\t\t\t: 乗換駅一覧\n"
    "\t\t\t: \x8F\xE6\x8A\xB7\x89w\x88\xEA\x97\x97\n";
inline constexpr char kUsage7[] = "\t    kestview ?????.dat 2 [from [to [max [min]]]]\n";
inline constexpr char kUsage8[] =  // "\t\t\t: 全乗換情報(max は 最大ノード数)\n"
    "\t\t\t: \x91S\x8F\xE6\x8A\xB7\x8F\xEE\x95\xF1(max \x82\xCD "
    "\x8D\xC5\x91\xE5\x83m\x81[\x83h\x90\x94)\n";
inline constexpr char kUsage9[] = "\t    kestview ?????.dat 3 [from [to]]\n";
inline constexpr char kUsage10[] =  // "\t\t\t: 駅名一覧\n"
    "\t\t\t: \x89w\x96\xBC\x88\xEA\x97\x97\n";

inline constexpr char kNotFound[] =  // " -- 見つかりません\n"
    " -- \x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1\n";

// Fatal messages of the transfer graph.
inline constexpr char kNodeOverflow[] =  // "E009:NODE数超過です(-n)"
    "E009:NODE\x90\x94\x92\xB4\x89\xDF\x82\xC5\x82\xB7(-n)";
inline constexpr char kAdjOverflow[] =  // "E020:ADJLINK数超過です(-a)"
    "E020:ADJLINK\x90\x94\x92\xB4\x89\xDF\x82\xC5\x82\xB7(-a)";
inline constexpr char kUnknownError[] =  // "E999:不明エラーです"
    "E999:\x95s\x96\xBE\x83G\x83\x89\x81[\x82\xC5\x82\xB7";

// Count report labels.
inline constexpr char kCountStations[] = "    \x89w\x90\x94 = ";      // "    駅数 = "
inline constexpr char kCountRoutes[] = ", \x98H\x90\xFC\x90\x94 = ";  // ", 路線数 = "
inline constexpr char kCountAdj[] = ", Adj-Link\x90\x94 = ";          // ", Adj-Link数 = "
inline constexpr char kCountNodes[] = ", Node\x90\x94 = ";            // ", Node数 = "

// Report headings.
inline constexpr char kAdjHeading[] = "[Adj \x8F\xEE\x95\xF1]\n";    // "[Adj 情報]\n"
inline constexpr char kNodeHeading[] = "[Node \x8F\xEE\x95\xF1]\n";  // "[Node 情報]\n"
inline constexpr char kStationHeading[] = "[\x89w\x96\xBC \x8F\xEE\x95\xF1]\n";  // "[駅名 情報]\n"
inline constexpr char kStation2Heading[] =  // "[駅名 情報2]\n"
    "[\x89w\x96\xBC \x8F\xEE\x95\xF1"
    "2]\n";
inline constexpr char kRosenHeading[] = "[\x98H\x90\xFC \x8F\xEE\x95\xF1]\n";  // "[路線 情報]\n"
inline constexpr char kRosen2Heading[] =  // "[路線 情報2]\n"
    "[\x98H\x90\xFC \x8F\xEE\x95\xF1"
    "2]\n";

}  // namespace kest::text
