// The sample network that `make demo` shows, checked report by report so
// that the demo cannot break unnoticed. The expected texts are written from
// the network's description (sample/network.txt), not from the program.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "harness.h"

namespace {

using kesttest::Out;
using kesttest::RunKestview;

// The sample, copied beside the other test files so that it is named the
// same way under every runner.
const std::string& Sample() {
    static const std::string name = [] {
        std::ifstream in(KEST_SAMPLE_DATA, std::ios::binary);
        EXPECT_TRUE(in) << KEST_SAMPLE_DATA;
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return kesttest::WriteBytes("network.dat", bytes);
    }();
    return name;
}

const std::vector<std::pair<std::string, std::string>> kStations = {
    {"東京", "とうきょう"}, {"神田", "かんだ"}, {"秋葉原", "あきはばら"}, {"上野", "うえの"},
    {"日暮里", "にっぽり"}, {"巣鴨", "すがも"}, {"池袋", "いけぶくろ"}, {"高田馬場", "たかだのばば"},
    {"新宿", "しんじゅく"}, {"原宿", "はらじゅく"}, {"渋谷", "しぶや"}, {"五反田", "ごたんだ"},
    {"品川", "しながわ"}, {"新橋", "しんばし"}, {"御茶ノ水", "おちゃのみず"}, {"四ツ谷", "よつや"},
    {"中野", "なかの"}, {"荻窪", "おぎくぼ"}, {"吉祥寺", "きちじょうじ"}, {"三鷹", "みたか"},
    {"代官山", "だいかんやま"}, {"中目黒", "なかめぐろ"}, {"祐天寺", "ゆうてんじ"},
    {"学芸大学", "がくげいだいがく"}, {"自由が丘", "じゆうがおか"}, {"田園調布", "でんえんちょうふ"},
    {"武蔵小杉", "むさしこすぎ"}, {"表参道", "おもてさんどう"}, {"青山一丁目", "あおやまいっちょうめ"},
    {"赤坂見附", "あかさかみつけ"}, {"虎ノ門", "とらのもん"}, {"銀座", "ぎんざ"}, {"日本橋", "にほんばし"},
    {"浅草", "あさくさ"}, {"北品川", "きたしながわ"}, {"青物横丁", "あおものよこちょう"},
    {"平和島", "へいわじま"}, {"京急蒲田", ""}, {"京急川崎", "けいきゅうかわさき"}, {"神泉", "しんせん"},
    {"駒場東大前", ""}, {"下北沢", "しもきたざわ"}, {"明大前", "めいだいまえ"},
    {"永福町", "えいふくちょう"}, {"久我山", "くがやま"},
};

struct Route {
    std::string name;
    int cost;
    std::vector<std::string> members;
};

const std::vector<Route> kRoutes = {
    {"JR山手線", 10, {"東京", "神田", "秋葉原", "上野", "日暮里", "巣鴨", "池袋", "高田馬場", "新宿",
                      "原宿", "渋谷", "五反田", "品川", "新橋"}},
    {"JR中央線", 8, {"東京", "神田", "御茶ノ水", "四ツ谷", "新宿", "中野", "荻窪", "吉祥寺", "三鷹"}},
    {"東急東横線", 5, {"渋谷", "代官山", "中目黒", "祐天寺", "学芸大学", "自由が丘", "田園調布", "武蔵小杉"}},
    {"東京メトロ銀座線", 3, {"渋谷", "表参道", "青山一丁目", "赤坂見附", "虎ノ門", "新橋", "銀座", "日本橋",
                              "神田", "上野", "浅草"}},
    {"京急本線", 6, {"品川", "北品川", "青物横丁", "平和島", "京急蒲田", "京急川崎"}},
    {"京王井の頭線", 5, {"渋谷", "神泉", "駒場東大前", "下北沢", "明大前", "永福町", "久我山", "吉祥寺"}},
};

std::string Pad4(int i) {
    std::string s = std::to_string(i);
    return std::string(s.size() < 4 ? 4 - s.size() : 0, '0') + s;
}

TEST(Sample, DemoReportsCountsAndRoutesWithStations) {
    auto r = RunKestview({Sample()});
    EXPECT_EQ(r.out, Out("    駅数 = 45, 路線数 = 6, Adj-Link数 = 56, Node数 = 134\n"));
    EXPECT_EQ(r.status, 0);

    std::string want = "[路線 情報2]\n";
    for (const Route& ro : kRoutes) {
        want += "#" + ro.name + "," + std::to_string(ro.cost) + "\n";
        for (const std::string& m : ro.members) want += m + "\n";
    }
    r = RunKestview({Sample(), "7"});
    EXPECT_EQ(r.out, Out(want));
    EXPECT_EQ(r.status, 0);
}

TEST(Sample, RoutesWithTheirTransferCosts) {
    std::string want = "[路線 情報]\n";
    for (const Route& ro : kRoutes) want += ro.name + " " + std::to_string(ro.cost) + "\n";
    EXPECT_EQ(RunKestview({Sample(), "4"}).out, Out(want));
}

TEST(Sample, StationsInTableOrderAndInNameOrder) {
    std::string table = "[駅名 情報2]\n";
    for (std::size_t i = 0; i < kStations.size(); ++i)
        table += std::to_string(i) + "," + kStations[i].first + "," + kStations[i].second + "\n";
    EXPECT_EQ(RunKestview({Sample(), "6"}).out, Out(table));

    // The sample's name order is the order of the names' Shift_JIS bytes.
    auto sorted = kStations;
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
        return dataset::ToSjis(a.first) < dataset::ToSjis(b.first);
    });
    std::string names = "[駅名 情報]\n";
    for (const auto& [name, yomi] : sorted) names += name + ", " + yomi + "\n";
    EXPECT_EQ(RunKestview({Sample(), "3"}).out, Out(names));
}

TEST(Sample, OneLinkForEveryStationOfEveryRoute) {
    std::string want = "[Adj 情報]\n";
    int i = 0;
    for (const Route& ro : kRoutes) {
        for (const std::string& m : ro.members) want += Pad4(i++) + ", " + m + ", " + ro.name + "\n";
    }
    EXPECT_EQ(RunKestview({Sample(), "1"}).out, Out(want));
}

TEST(Sample, NodeChainsByLength) {
    const struct { std::vector<std::string> args; std::string want; } cases[] = {
        // The longest chain: 渋谷 on the loop line, its two neighbours and
        // its three other lines at the same station.
        {{"2", "0", "65535", "5", "5"},
         "[Node 情報]\n[0010]\n"
         "渋谷, JR山手線, 原宿, JR山手線, 2\n"
         "渋谷, JR山手線, 五反田, JR山手線, 2\n"
         "渋谷, JR山手線, 渋谷, 東急東横線, 5\n"
         "渋谷, JR山手線, 渋谷, 東京メトロ銀座線, 3\n"
         "渋谷, JR山手線, 渋谷, 京王井の頭線, 5\n"},
        // Line ends without a transfer have one node each.
        {{"2", "0", "65535", "1"},
         "[Node 情報]\n"
         "[0022]\n三鷹, JR中央線, 吉祥寺, JR中央線, 2\n"
         "[0030]\n武蔵小杉, 東急東横線, 田園調布, 東急東横線, 4\n"
         "[0041]\n浅草, 東京メトロ銀座線, 上野, 東京メトロ銀座線, 3\n"
         "[0047]\n京急川崎, 京急本線, 京急蒲田, 京急本線, 3\n"},
        // The walking transfer from 原宿 follows its line's neighbours.
        {{"2", "9", "9"},
         "[Node 情報]\n[0009]\n"
         "原宿, JR山手線, 新宿, JR山手線, 2\n"
         "原宿, JR山手線, 渋谷, JR山手線, 2\n"
         "原宿, JR山手線, 表参道, 東京メトロ銀座線, 12\n"},
        // The loop line closes from 東京 back to 新橋 at cost 3.
        {{"2", "0", "0"},
         "[Node 情報]\n[0000]\n"
         "東京, JR山手線, 新橋, JR山手線, 3\n"
         "東京, JR山手線, 神田, JR山手線, 2\n"
         "東京, JR山手線, 東京, JR中央線, 8\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{Sample()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto r = RunKestview(args);
        EXPECT_EQ(r.out, Out(c.want)) << c.args[0] << " " << c.args[1];
        EXPECT_EQ(r.status, 0);
    }
}

}  // namespace
