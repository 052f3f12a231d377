// Tests of the data file builder and of the description parser.
#include "dataset/model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dataset/cp932.h"
#include "dataset/desc.h"
#include "testkit/testkit.h"

namespace {

using dataset::DataSet;
using dataset::Image;
namespace hdr = dataset::hdr;

// Joins two bytes low first, so 02 01 reads as 0x0102. The checked at() throws when the image is
// too short, which fails the test instead of reading past the vector.
uint16_t Get16(const std::vector<uint8_t>& b, uint32_t at) {
    return static_cast<uint16_t>(b.at(at) | (b.at(at + 1) << 8));
}
// The low half comes first: 44 33 22 11 reads as 0x11223344. The high half is widened to unsigned
// before the shift, because a uint16_t is promoted to int and a half of 0x8000 or more would not
// fit there after moving up 16 bits.
uint32_t Get32(const std::vector<uint8_t>& b, uint32_t at) {
    return Get16(b, at) | (static_cast<uint32_t>(Get16(b, at + 2)) << 16);
}
// For fields where a negative value has a meaning, such as name number -1 (FF FF) for a station
// without a reading. Text offsets and the text size are read with Get16 instead, as they may pass
// 32767.
int16_t GetS16(const std::vector<uint8_t>& b, uint32_t at) {
    return static_cast<int16_t>(Get16(b, at));
}

// Leaving out yomi gives a station without a reading, which the builder stores as name number -1.
// It takes no slot in the name index, so it shifts the numbers of the names that follow.
dataset::Station Sta(const char* name, std::optional<std::string> yomi = std::nullopt) {
    dataset::Station st;
    st.name = name;
    st.yomi = std::move(yomi);
    return st;
}

// Three stations (one without a reading), a route without members, and links
// with 0, 1 and 3 entries.
DataSet Sample() {
    DataSet ds;
    ds.stations = {Sta("東京", "とうきょう"), Sta("神田"), Sta("上野", "うえの")};
    ds.routes.resize(2);
    ds.routes[0].name = "JR山手線";
    // Multi-byte values here have two different bytes, so a swapped byte order shows up in the
    // byte checks.
    ds.routes[0].xfer_cost = 0x1234;
    ds.routes[0].ring = 3;
    ds.routes[0].kaisya_len = 2;
    ds.routes[0].flags = 0xBEEF;
    ds.routes[0].members = {{0, 0}, {1, 1}, {2, 2}};
    ds.routes[1].name = "空線";
    ds.links.resize(3);
    // Station id 0x0102 is 258, far beyond the three stations. The builder writes link ids as
    // given, and the tests rely on that to see both bytes of the field. The last member, left
    // empty, is the raw count, so the head gets the real number of entries.
    ds.links[0] = {0x0102, 0, {{1, 0xABCD}}, std::nullopt};
    ds.links[1] = {1, 0, {}, std::nullopt};
    ds.links[2] = {2, 1, {{0, 1}, {1, 2}, {0x8001, 3}}, std::nullopt};
    return ds;
}

TEST(DatBuild, ImageSatisfiesEveryLayoutRelation) {
    // The image is copied or moved out of the temporary result, so the reference to its bytes
    // stays valid for the whole test.
    const Image img = *dataset::Build(Sample());
    const auto& b = img.bytes;
    // This has to stop the test on failure, because the header checks below index the vector
    // without a bounds check.
    ASSERT_GE(b.size(), 64u);
    EXPECT_EQ(b[0], 0x41);
    EXPECT_EQ(b[1], 0x44);
    EXPECT_EQ(b[2], 0x34);
    EXPECT_EQ(b[3], 0x1A);
    for (uint32_t i = 20; i < 46; ++i) EXPECT_EQ(b[i], 0) << "reserved byte " << i;
    for (uint32_t i = 60; i < 64; ++i) EXPECT_EQ(b[i], 0) << "reserved byte " << i;

    // Offsets are taken as signed 32-bit values, the same form in which a description can override
    // them, for instance with -1.
    const int32_t ofs_station = static_cast<int32_t>(Get32(b, hdr::kOfsStation));
    const int32_t ofs_flags = static_cast<int32_t>(Get32(b, hdr::kOfsFlags));
    const int32_t ofs_name_index = static_cast<int32_t>(Get32(b, hdr::kOfsNameIndex));
    const int32_t ofs_name_text = static_cast<int32_t>(Get32(b, hdr::kOfsNameText));
    const int num_member = GetS16(b, hdr::kNumMember), num_adj = GetS16(b, hdr::kNumAdj);
    const int num_s = GetS16(b, hdr::kNumS), num_r = GetS16(b, hdr::kNumR);
    const int num_name = GetS16(b, hdr::kNumName), num_node = GetS16(b, hdr::kNumNode);
    const int size_name = Get16(b, hdr::kSizeName);

    EXPECT_EQ(num_adj, 3);
    EXPECT_EQ(num_s, 3);
    EXPECT_EQ(num_r, 2);
    EXPECT_EQ(num_member, 3);  // 3 + 0
    EXPECT_EQ(num_node, 4);    // 1 + 0 + 3
    EXPECT_EQ(num_name, 3 + 2 + 2);
    // An adjacency head takes 6 bytes and an entry 4, so the stations start at 64 + 18 + 16 = 98.
    EXPECT_EQ(ofs_station, 64 + 6 * num_adj + 4 * num_node);
    // A station takes 10 bytes, 6 for its record and 4 for its pair in the order table. A route
    // head takes 10 and a member 4, giving 98 + 30 + 20 + 12 = 160.
    EXPECT_EQ(ofs_name_index, ofs_station + 10 * num_s + 10 * num_r + 4 * num_member);
    EXPECT_EQ(ofs_name_text, ofs_name_index + 2 * num_name);
    // The text section has no padding after it. With 47 bytes of text starting at 174, the flag
    // words start at the odd offset 221, and two words of 2 bytes end the file at 225.
    EXPECT_EQ(ofs_flags, ofs_name_text + size_name);
    EXPECT_EQ(static_cast<int64_t>(b.size()), ofs_flags + 2 * num_r);

    // The sums of the heads' counts, walking the sections.
    uint32_t at = 64;
    // Adjacency heads and their entries are interleaved, so the position of a head is known only
    // by adding up the counts before it. The sample steps 64, 74, 80, 98. A count that disagreed
    // with the entries written would throw the walk off and miss the station section.
    int nodes = 0;
    for (int i = 0; i < num_adj; ++i) {
        const int count = GetS16(b, at + 4);
        nodes += count;
        at += 6 + 4 * static_cast<uint32_t>(count);
    }
    EXPECT_EQ(nodes, num_node);
    EXPECT_EQ(at, static_cast<uint32_t>(ofs_station));
    // Steps over the station records and the order table together, from 98 to 128. The route walk
    // then goes 128, 150, 160, the first route having three members and the second none.
    at += 10 * static_cast<uint32_t>(num_s);
    int members = 0;
    for (int r = 0; r < num_r; ++r) {
        const int n = GetS16(b, at + 4);
        members += n;
        at += 10 + 4 * static_cast<uint32_t>(n);
    }
    EXPECT_EQ(members, num_member);
    EXPECT_EQ(at, static_cast<uint32_t>(ofs_name_index));

    // Every name index entry starts a text inside the section, right after the
    // previous text's NUL, and the section ends with a NUL.
    for (int k = 0; k < num_name; ++k) {
        const uint16_t off = Get16(b, static_cast<uint32_t>(ofs_name_index + 2 * k));
        EXPECT_LT(off, size_name);
        EXPECT_TRUE(off == 0 || b.at(static_cast<size_t>(ofs_name_text) + off - 1) == 0)
            << "name " << k;
    }
    // The flag words follow the text directly, so the byte before them is the last text's NUL.
    EXPECT_EQ(b[static_cast<size_t>(ofs_flags) - 1], 0);

    // The layout returned with the image must agree with the offsets in the header. It also gives
    // the starts of the order table and of the routes, which have no header field and are worked
    // out here: 98 + 18 = 116 and 116 + 12 = 128.
    const dataset::Layout& l = img.layout;
    EXPECT_EQ(l.adjacency, 64u);
    EXPECT_EQ(l.station, static_cast<uint32_t>(ofs_station));
    EXPECT_EQ(l.station_order, l.station + 6 * 3);
    EXPECT_EQ(l.route, l.station_order + 4 * 3);
    EXPECT_EQ(l.name_index, static_cast<uint32_t>(ofs_name_index));
    EXPECT_EQ(l.name_text, static_cast<uint32_t>(ofs_name_text));
    EXPECT_EQ(l.flags, static_cast<uint32_t>(ofs_flags));
    EXPECT_EQ(l.end, b.size());
}

TEST(DatBuild, FieldsAreLittleEndianAtTheirOffsets) {
    const Image img = *dataset::Build(Sample());
    const auto& b = img.bytes;
    const dataset::Layout& l = img.layout;
    // First adjacency head: s_id 0x0102, r_id 0, count 1; its entry 1 / 0xABCD.
    const std::vector<uint8_t> adj0 = {0x02, 0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0xCD, 0xAB};
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 64, b.begin() + 74), adj0);
    // The third link's entry with bit 15 set is written as it stands.
    EXPECT_EQ(Get16(b, 64 + 10 + 6 + 6 + 8), 0x8001);
    // ofs_station byte by byte: 64 + 18 + 16 = 98 = 0x62.
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 4, b.begin() + 8),
              (std::vector<uint8_t>{0x62, 0, 0, 0}));
    // Station 1 has no reading: FF FF in bytes 2-3 of its record.
    EXPECT_EQ(b[l.station + 6 + 2], 0xFF);
    EXPECT_EQ(b[l.station + 6 + 3], 0xFF);
    // Route 0 head: xfer_cost 0x1234 at +6, ring at +8, kaisya_len at +9.
    EXPECT_EQ(b[l.route + 6], 0x34);
    EXPECT_EQ(b[l.route + 7], 0x12);
    EXPECT_EQ(b[l.route + 8], 3);
    EXPECT_EQ(b[l.route + 9], 2);
    // Route flag words.
    EXPECT_EQ(b[l.flags], 0xEF);
    EXPECT_EQ(b[l.flags + 1], 0xBE);
    // Route 1 sets no flags, and its word is still written, as zero, so that flag words can be
    // found by route number.
    EXPECT_EQ(Get16(b, l.flags + 2), 0);
    // Names are CP932: 東京 = 93 8C 8B 9E, then NUL.
    EXPECT_EQ(dataset::ToSjis("東京"), "\x93\x8C\x8B\x9E");  // 東京
    const std::vector<uint8_t> tokyo = {0x93, 0x8C, 0x8B, 0x9E, 0x00};
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + l.name_text, b.begin() + l.name_text + 5), tokyo);
    EXPECT_FALSE(dataset::cp932::FromUtf8("\xFF"));              // not UTF-8
    EXPECT_FALSE(dataset::cp932::FromUtf8("\xF0\x9F\x98\x80"));  // U+1F600, not in CP932

    // Writing at offset 2 of an empty vector must grow it to 6 bytes and fill the gap before the
    // value with zeros.
    std::vector<uint8_t> v;
    dataset::Put32(v, 2, 0x11223344u);
    EXPECT_EQ(v, (std::vector<uint8_t>{0, 0, 0x44, 0x33, 0x22, 0x11}));
}

TEST(DatBuild, DefaultNameNumbersAndOrders) {
    DataSet ds;
    // Shift_JIS order: A (41) < あ (82 A0) < 渋 (8F 61) < 東 (93 8C) < 品 (95 69).
    // UTF-8 order differs (品 < 東 < 渋), and a signed byte compare puts あ before A.
    ds.stations = {Sta("東京", "とうきょう"), Sta("品川"), Sta("渋谷", "しぶや"), Sta("東京"),
                   Sta("あ", "あ"),           Sta("A")};
    ds.routes.resize(1);
    ds.routes[0].name = "線";
    const Image img = *dataset::Build(ds);
    const auto& b = img.bytes;
    const uint32_t so = img.layout.station_order;
    // The order table holds pairs: slot i has the yomi order at byte 0 and the name order at byte
    // 2, 4 bytes to a slot.
    std::vector<int16_t> yomi_order, name_order;
    for (uint32_t i = 0; i < 6; ++i) {
        yomi_order.push_back(GetS16(b, so + 4 * i));
        name_order.push_back(GetS16(b, so + 4 * i + 2));
    }
    // The default yomi order is not a sort by the readings: slot i holds i + 1 and the last slot
    // holds 0. Station 2 (しぶや) thus comes before station 4 (あ), which a sort would put first.
    EXPECT_EQ(yomi_order, (std::vector<int16_t>{1, 2, 3, 4, 5, 0}));
    // Slots hold station numbers in rising order of the name bytes: A, あ, 渋谷, 東京, 東京, 品川. The two
    // equal names keep their index order, 0 before 3.
    EXPECT_EQ(name_order, (std::vector<int16_t>{5, 4, 2, 0, 3, 1}));

    // Name numbers: each station's name, then its reading; then the route names.
    std::vector<std::pair<int16_t, int16_t>> names;
    for (uint32_t i = 0; i < 6; ++i)
        names.emplace_back(GetS16(b, img.layout.station + 6 * i),
                           GetS16(b, img.layout.station + 6 * i + 2));
    // Numbers are handed out in one running count. Station 0 takes 0 and 1, station 1 takes 2
    // alone because it has no reading, and so station 2 starts at 3. After station 5 takes 8, the
    // route's name gets 9.
    const std::vector<std::pair<int16_t, int16_t>> want = {{0, 1},  {2, -1}, {3, 4},
                                                           {5, -1}, {6, 7},  {8, -1}};
    EXPECT_EQ(names, want);
    EXPECT_EQ(GetS16(b, img.layout.route), 9);
    EXPECT_EQ(GetS16(b, hdr::kNumName), 10);
    // Name 9 is the route's name; identical texts are not shared (names 0 and 5).
    EXPECT_EQ(Get16(b, img.layout.name_index + 2 * 9), Get16(b, hdr::kSizeName) - 3);
    EXPECT_NE(Get16(b, img.layout.name_index + 0), Get16(b, img.layout.name_index + 2 * 5));

    // Stable: equal names keep their index order (40 names, past any small-sort path).
    DataSet many;
    for (int i = 0; i < 40; ++i)
        many.stations.push_back(Sta(i % 2 ? "甲" : "乙"));  // 乙 89 B3 < 甲 8D 62
    const Image img3 = *dataset::Build(many);
    std::vector<int16_t> got, want_order;
    for (uint32_t i = 0; i < 40; ++i)
        got.push_back(GetS16(img3.bytes, img3.layout.station_order + 4 * i + 2));
    // Even stations have the lower name, so the wanted order is 0, 2, ... 38 and then 1, 3, ...
    // 39.
    for (int16_t i = 0; i < 40; i += 2) want_order.push_back(i);
    for (int16_t i = 1; i < 40; i += 2) want_order.push_back(i);
    EXPECT_EQ(got, want_order);

    // Orders given in the data set replace the computed ones and are written as they stand, sorted
    // or not. The first pair then reads 5 for yomi and 0 for name.
    ds.name_order = std::vector<int16_t>{0, 1, 2, 3, 4, 5};
    ds.yomi_order = std::vector<int16_t>{5, 4, 3, 2, 1, 0};
    const Image img2 = *dataset::Build(ds);
    EXPECT_EQ(GetS16(img2.bytes, so), 5);
    EXPECT_EQ(GetS16(img2.bytes, so + 2), 0);
}

// Positions where two images of the same length differ.
std::vector<uint32_t> Diff(const Image& a, const Image& b) {
    std::vector<uint32_t> d;
    // A length mismatch is recorded as a failure but does not stop the function, so the loop is
    // bounded by both sizes.
    EXPECT_EQ(a.bytes.size(), b.bytes.size());
    for (uint32_t i = 0; i < a.bytes.size() && i < b.bytes.size(); ++i)
        if (a.bytes[i] != b.bytes[i]) d.push_back(i);
    return d;
}

// The default name order is a stable sort by the bytes, made by a radix
// sort of their heads: names that share a head, are shorter than it, are
// empty, or differ only past it, against std::stable_sort.
TEST(DatBuild, DefaultNameOrderIsAStableSortByTheBytes) {
    std::vector<std::string> pool = {"", "a", "ab", "abcdefgh", "abcdefghi", "abcdefgh\x01", "abcdefg",
                                     "\x81\x40", "\x81", "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF",
                                     "\x93\x8C\x8E\x52", "\x93\x8C", "abcdefgh\x00", "b", "\x00"};
    std::vector<std::string> names;
    // A fixed seed and wrapping unsigned arithmetic give the same 3000 names on each run, so a
    // failure can be repeated.
    uint32_t seed = 12345;
    for (int i = 0; i < 3000; ++i) {
        seed = seed * 1103515245u + 12345u;
        names.push_back(pool[(seed >> 16) % pool.size()]);
        // About a third of the names get one more byte of varying value. That yields near
        // duplicates, bytes above 0x7F and differences just past the shared head.
        if ((seed >> 8) % 3 == 0) names.back() += static_cast<char>(seed >> 24);
    }
    // The views point into the strings of names, so they are made after the last change to it.
    // Appending later could move the strings and leave the views dangling.
    const std::vector<std::string_view> views(names.begin(), names.end());
    std::vector<int16_t> want(names.size());
    for (size_t i = 0; i < want.size(); ++i) want[i] = static_cast<int16_t>(i);
    // string_view compares chars as unsigned bytes and puts a prefix before the longer text, which
    // is the order the builder must produce: "b" comes before 0x81, and "ab" before "abcdefgh".
    std::stable_sort(want.begin(), want.end(), [&](int16_t a, int16_t b) { return views[a] < views[b]; });
    const std::vector<int16_t> got = dataset::DefaultNameOrder(views);
    EXPECT_EQ(got, want);
    EXPECT_TRUE(dataset::IsDefaultNameOrder(got, views));
}

TEST(DatBuild, OverrideChangesOnlyItsField) {
    const Image base = *dataset::Build(Sample());
    // The range at to at + size, end excluded, is where bytes may differ from the base image. The
    // changes are lambdas without captures, so they fit a plain function pointer.
    struct Case {
        const char* what;
        void (*apply)(DataSet&);
        uint32_t at, size;  // at: header offset; size 0: checked below
    };
    // The values differ from what the sample yields by itself, such as 99 routes instead of 2 or 0
    // nodes instead of 4. Otherwise the images would be equal and the check for a difference would
    // fail.
    const Case cases[] = {
        {"magic",
         [](DataSet& d) {
             d.header.magic = std::array<uint8_t, 4>{0x41, 0x44, 0x34, 0x00};
         },
         hdr::kMagic, 4},
        {"ofs_station", [](DataSet& d) { d.header.ofs_station = 0x7FFF0000; }, hdr::kOfsStation, 4},
        {"ofs_flags", [](DataSet& d) { d.header.ofs_flags = -1; }, hdr::kOfsFlags, 4},
        {"ofs_name_index", [](DataSet& d) { d.header.ofs_name_index = 1; }, hdr::kOfsNameIndex, 4},
        {"ofs_name_text", [](DataSet& d) { d.header.ofs_name_text = 1; }, hdr::kOfsNameText, 4},
        {"num_member", [](DataSet& d) { d.header.num_member = 99; }, hdr::kNumMember, 2},
        {"num_adj", [](DataSet& d) { d.header.num_adj = 99; }, hdr::kNumAdj, 2},
        {"num_s", [](DataSet& d) { d.header.num_s = 99; }, hdr::kNumS, 2},
        {"num_r", [](DataSet& d) { d.header.num_r = 99; }, hdr::kNumR, 2},
        {"num_name", [](DataSet& d) { d.header.num_name = 99; }, hdr::kNumName, 2},
        {"size_name", [](DataSet& d) { d.header.size_name = 0x8000; }, hdr::kSizeName, 2},
        {"num_node", [](DataSet& d) { d.header.num_node = 0; }, hdr::kNumNode, 2},
    };
    // A fresh sample is made for each case, so changes do not pile up. An override must alter its
    // header field and nothing else: sections stay where the real contents put them, even when the
    // header says otherwise.
    for (const Case& c : cases) {
        DataSet ds = Sample();
        c.apply(ds);
        const Image img = *dataset::Build(ds);
        const std::vector<uint32_t> d = Diff(base, img);
        EXPECT_FALSE(d.empty()) << c.what;
        for (uint32_t i : d)
            EXPECT_TRUE(i >= c.at && i < c.at + c.size) << c.what << ": byte " << i;
        EXPECT_EQ(img.layout.end, base.layout.end) << c.what;
    }
    // Raw counts in one head change that head only.
    DataSet ds = Sample();
    // Seven is written over the real 3, which changes just the low byte, while a count of -1 turns
    // 03 00 into FF FF and changes two. The third link's head is at 64 + 10 + 6 = 80, hence bytes
    // 84 and 85. No header byte differs, so the totals still come from the real entries and
    // members.
    ds.routes[0].num_sta = 7;
    ds.links[2].count = -1;
    const Image img = *dataset::Build(ds);
    EXPECT_EQ(Diff(base, img),
              (std::vector<uint32_t>{64 + 10 + 6 + 4, 64 + 10 + 6 + 5, base.layout.route + 4}));
    EXPECT_EQ(Get16(img.bytes, base.layout.route + 4), 7);
}

TEST(DatBuild, RawNamePoolSetsItsCountsAndOffsets) {
    DataSet ds = Sample();
    // Offsets 0 and 3 are the starts of "ab" and "c" in the raw text. The length 5 is passed to
    // the string explicitly, because the text contains NULs that would otherwise end it early.
    ds.raw_name_index = std::vector<uint16_t>{0, 3};
    ds.raw_name_text = std::string("ab\0c\0", 5);
    const Image img = *dataset::Build(ds);
    const auto& b = img.bytes;
    EXPECT_EQ(GetS16(b, hdr::kNumName), 2);
    EXPECT_EQ(Get16(b, hdr::kSizeName), 5);
    // Sizes follow the raw pool, not the sample's seven names: two index entries take 4 bytes, and
    // the 5 text bytes run up to the flag words.
    EXPECT_EQ(Get32(b, hdr::kOfsNameText), Get32(b, hdr::kOfsNameIndex) + 4);
    EXPECT_EQ(Get32(b, hdr::kOfsFlags), Get32(b, hdr::kOfsNameText) + 5);
    EXPECT_EQ(Get16(b, img.layout.name_index + 2), 3);
    EXPECT_EQ(std::string(b.begin() + img.layout.name_text, b.begin() + img.layout.flags),
              std::string("ab\0c\0", 5));
    EXPECT_EQ(img.layout.end, b.size());
}

TEST(Desc, ParsesStationsRoutesAndDerivedLinks) {
    // The text mixes the accepted forms: comments, blank lines, indentation, "-" for no reading, a
    // route's members spread over two sta lines, and a CRLF line end. A cost in brackets applies
    // to the segment after the station before it; segments without one take the route's seg, or 1
    // if that is not given.
    const char* text =
        "# a comment\n"
        "station A あ work=3\n"
        "station B\n"
        "  station C し\n"
        "station D -\n"
        "\n"
        "route R1 xfer=4 seg=2 flags=0x8001\n"
        "sta A (5) B C\n"
        "route XR2 xfer=7 ring company=X\n"
        "sta B:0 C:2\n"
        "sta D (6)\n"
        "auto\n"
        "entry A@R1 #3@XR2=9 #32769=1\r\n";
    const dataset::Result<DataSet> parsed = dataset::TryParseDataSet(text, "t.txt");
    // The result is dereferenced next, so a parse error must end the test here and show its
    // message.
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    const DataSet& ds = *parsed;
    ASSERT_EQ(ds.stations.size(), 4u);
    EXPECT_EQ(ds.stations[0].name, "A");
    EXPECT_EQ(ds.stations[0].yomi, "あ");
    EXPECT_EQ(ds.stations[0].work, 3);
    EXPECT_FALSE(ds.stations[1].yomi);
    EXPECT_EQ(ds.stations[2].yomi, "し");
    EXPECT_FALSE(ds.stations[3].yomi);
    ASSERT_EQ(ds.routes.size(), 2u);
    EXPECT_EQ(ds.routes[0].xfer_cost, 4);
    EXPECT_EQ(ds.routes[0].ring, 0);
    EXPECT_EQ(ds.routes[0].flags, 0x8001);
    ASSERT_EQ(ds.routes[0].members.size(), 3u);
    EXPECT_EQ(ds.routes[0].members[2].station, 2);
    EXPECT_EQ(ds.routes[0].members[2].pos, 2);
    // The company is stored as a length, here the 1 byte of "X", with which the route's name
    // begins.
    EXPECT_EQ(ds.routes[1].kaisya_len, 1);
    EXPECT_EQ(ds.routes[1].ring, 4);  // positions 0, 2, 3: closes at 4
    ASSERT_EQ(ds.routes[1].members.size(), 3u);
    EXPECT_EQ(ds.routes[1].members[1].pos, 2);
    // D has no ":" position, so it takes the one after C's 2.
    EXPECT_EQ(ds.routes[1].members[2].pos, 3);

    // Links route by route: A@R1 B@R1 C@R1 B@XR2 C@XR2 D@XR2.
    const std::vector<std::pair<int16_t, int16_t>> sr = {{0, 0}, {1, 0}, {2, 0},
                                                         {1, 1}, {2, 1}, {3, 1}};
    ASSERT_EQ(ds.links.size(), sr.size());
    using E = std::vector<std::pair<uint16_t, uint16_t>>;
    // An entry holds the number of the target link and a cost. Derived entries come as previous,
    // next, then transfer, and those from entry lines are added behind them. A transfer costs the
    // xfer of the route being entered: B@R1 to B@XR2 costs 7, the way back 4. In "#3@XR2" the 3 is
    // a station number, so it means D@XR2, which is link 5.
    const std::vector<E> want = {
        {{1, 5}, {5, 9}, {0x8001, 1}},  // next; then the entry line
        {{0, 5}, {2, 2}, {3, 7}},       // prev (5), next (seg 2), transfer (xfer of XR2)
        {{1, 2}, {4, 7}},
        {{5, 6},
         {4, 1},
         {1, 4}},  // loop: prev is D (closing cost 6); next C (auto seg 1); transfer
        {{3, 1}, {5, 1}, {2, 4}},
        {{4, 1}, {3, 6}},  // next is B again across the closing segment
    };
    for (size_t i = 0; i < sr.size(); ++i) {
        EXPECT_EQ(ds.links[i].s_id, sr[i].first) << "link " << i;
        EXPECT_EQ(ds.links[i].r_id, sr[i].second) << "link " << i;
        EXPECT_FALSE(ds.links[i].count) << "link " << i;
        E got;
        for (const dataset::Entry& e : ds.links[i].entries) got.emplace_back(e.a_idx, e.value);
        EXPECT_EQ(got, want[i]) << "link " << i;
    }
    // What the description does not mention stays unset, and the builder then works it out.
    EXPECT_FALSE(ds.name_order);
    EXPECT_FALSE(ds.header.num_node);
}

TEST(Desc, ExplicitLinksAndHeaderOverrides) {
    // The first link line names B@R before that link is declared, so references must be resolved
    // after the whole text is read. In the entry line, "#1" and "#0" are plain link numbers.
    const char* text =
        "station A\nstation B\nroute R\nsta A B\n"
        "link A@R count=5 B@R=3\n"
        "link B@R\n"
        "entry #1 #0=0xFFFF\n"
        "header num_node=-1 magic=41443400\n"
        "name_order B A\n";
    const dataset::Result<DataSet> parsed = dataset::TryParseDataSet(text, "t.txt");
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    const DataSet& ds = *parsed;
    ASSERT_EQ(ds.links.size(), 2u);
    // The stated count is kept beside the single real entry; neither is adjusted to fit the other.
    EXPECT_EQ(ds.links[0].count, 5);
    ASSERT_EQ(ds.links[0].entries.size(), 1u);
    EXPECT_EQ(ds.links[0].entries[0].a_idx, 1);
    EXPECT_EQ(ds.links[0].entries[0].value, 3);
    ASSERT_EQ(ds.links[1].entries.size(), 1u);
    EXPECT_EQ(ds.links[1].entries[0].value, 0xFFFF);
    EXPECT_EQ(ds.header.num_node, -1);
    EXPECT_EQ(ds.header.magic, (std::array<uint8_t, 4>{0x41, 0x44, 0x34, 0x00}));
    EXPECT_EQ(ds.name_order, (std::vector<int16_t>{1, 0}));
}

// kest build reads a description into the flat form and builds from it;
// the tests and tools read a data set. Entries of one link from several
// lines, before and after the line of the link, and from the derived links,
// must come out in the same places either way.
TEST(Desc, TheFlatFormBuildsWhatTheDataSetBuilds) {
    // The first text adds entries to links derived by auto. The second gives link 1 an entry
    // before its link line is read and more afterwards, together with a raw count, a name order, a
    // header override and trailer bytes.
    const char* const texts[] = {
        "station A あ\nstation B\nstation C \"\\x82\"\nroute R1 seg=2\nsta A (5) B C\n"
        "route R2 ring\nsta B C\nauto\nentry B@R2 #0=9\nentry A@R1 #2=1 #4=2\nentry #0 #1=3\n",
        "station A\nstation B\nroute R\nsta A B\nentry #1 #0=7\nlink A@R B@R=3\nlink B@R count=4\n"
        "entry A@R #1=5\nentry #1 #0=8 #32769=1\nname_order B A\nheader num_node=-1\ntrailer 0102\n",
    };
    for (const char* text : texts) {
        const dataset::Result<DataSet> ds = dataset::TryParseDataSet(text, "t.txt");
        const dataset::Result<dataset::FlatSet> fs = dataset::TryParseDesc(text, "t.txt");
        ASSERT_TRUE(ds.ok()) << ds.error();
        ASSERT_TRUE(fs.ok()) << fs.error();
        // The two calls pick different overloads of Build, one for the data set and one for the
        // flat form.
        const dataset::Result<Image> from_ds = dataset::Build(*ds), from_flat = dataset::Build(*fs);
        ASSERT_TRUE(from_ds) << from_ds.error();
        ASSERT_TRUE(from_flat) << from_flat.error();
        EXPECT_EQ(from_flat->bytes, from_ds->bytes) << text;
    }
    // The second: each link's entries in the order of the lines.
    DataSet ds = dataset::ParseDesc(texts[1], "t.txt");
    using E = std::vector<std::pair<uint16_t, uint16_t>>;
    // Link 0 has 3 from its own line, then 5. Link 1 has 7, from the entry line that precedes its
    // link line, then 8 and the raw target 0x8001 (32769).
    const std::vector<E> want = {{{1, 3}, {1, 5}}, {{0, 7}, {0, 8}, {0x8001, 1}}};
    ASSERT_EQ(ds.links.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        E got;
        for (const dataset::Entry& e : ds.links[i].entries) got.emplace_back(e.a_idx, e.value);
        EXPECT_EQ(got, want[i]) << "link " << i;
    }
}

// A flat set made by hand may name what its tables do not hold: said, not read.
TEST(Desc, AFlatSetThatNamesWhatItsTablesLackDoesNotBuild) {
    dataset::Result<dataset::FlatSet> parsed = dataset::TryParseDesc("station A\nroute R\nsta A\nauto\n", "t.txt");
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    const dataset::FlatSet& fs = *parsed;
    // The unchanged set must build first, so that a later refusal can be put down to the change
    // made.
    ASSERT_TRUE(dataset::Build(fs).ok());
    // The changes are a name that starts at the very end of the texts, a route claiming two
    // members where one exists, and a first entry for a link that has no neighbour and no
    // transfer.
    std::vector<std::function<void(dataset::FlatSet&)>> breaks = {
        [](dataset::FlatSet& f) { f.stations[0].name.at = static_cast<uint32_t>(f.texts.size()); },
        [](dataset::FlatSet& f) { f.routes[0].members = 2; },
        [](dataset::FlatSet& f) { f.links[0].first_entry = 1; },
    };
    for (const auto& bad : breaks) {
        // Works on a copy, so that one change does not carry over into the next round.
        dataset::FlatSet f = fs;
        bad(f);
        const dataset::Result<Image> img = dataset::Build(f);
        EXPECT_FALSE(img.ok());
        EXPECT_NE(img.error().find("outside its tables"), std::string::npos) << img.error();
    }
}

TEST(Desc, BadLineReportsItsLineNumber) {
    struct Case {
        const char* text;
        const char* prefix;
    };
    const Case cases[] = {
        {"station A\n# x\nroute R\nsta A Z\n", "t.txt:4: unknown station \"Z\""},
        {"station A\nfrobnicate\n", "t.txt:2: unknown statement"},
        {"station A\nroute R xfer=70000\n", "t.txt:2: bad 16-bit number"},
        {"station A\nstation B\nroute R\nsta A B (3)\nauto\n", "t.txt:4: sta: segment cost after"},
        {"station A\nroute R\nsta A\nentry A@R A@R=1\n", "t.txt:4: no link A@R"},
        {"station A\nroute R\nsta A\nauto\nentry A@R B@R=1\n", "t.txt:5: unknown station \"B\""},
        {"station A\nstation A\nroute R\nsta A\n", "t.txt:4: station name \"A\" is ambiguous"},
    };
    for (const Case& c : cases) {
        const dataset::Result<DataSet> ds = dataset::TryParseDataSet(c.text, "t.txt");
        EXPECT_FALSE(ds.ok()) << c.text;
        // Searching backwards from position 0 can match only at the start, so this is a test for
        // the prefix; the rest of the message is left free.
        EXPECT_EQ(ds.error().rfind(c.prefix, 0), 0u) << "got: " << ds.error();
    }
    // ParseDesc ends the process with status 1 on a bad line instead of returning an error, so it
    // runs in a child process whose stderr is matched. The blank line counts too, which makes the
    // sta line number 4.
    EXPECT_EXIT(dataset::ParseDesc("station A\n\nroute R\nsta A B\n", "t.txt"),
                testing::ExitedWithCode(1), "t.txt:4: unknown station");
}

}  // namespace
