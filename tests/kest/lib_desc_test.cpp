// The description language: names and their escapes, the raw statements,
// the errors a description can make, and the writer, whose text must read
// back to a data set that builds to the same bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "dataset/cp932.h"
#include "dataset/desc.h"
#include "dataset/desc_write.h"
#include "dataset/model.h"
#include "dataset/name_codec.h"
#include "fixtures.h"

namespace {

using dataset::DataSet;
using Bytes = std::vector<uint8_t>;

// Checks the description language mostly by its result: text is parsed to a DataSet, built to an
// image, and the bytes are compared. Parse and BuildOf are the short way there; on failure they
// record it with the parser's or builder's message and hand back an empty value, so the calling
// test runs on. Refused text is checked by its whole error message, line number included. The
// writer is checked by ExpectRoundTrip, which builds a set, writes it, reads the text back and
// builds again. NameCodec is held against the cp932 functions as its reference.
DataSet Parse(const std::string& text) {
    dataset::Result<DataSet> ds = dataset::TryParseDataSet(text, "t.txt");
    EXPECT_TRUE(ds.ok()) << ds.error() << "\n" << text;
    return ds ? std::move(*ds) : DataSet{};
}

// An empty result can be a failure or a file of no bytes, as the lone statement \"file\" gives;
// the check on the error tells them apart.
Bytes BuildOf(const std::string& text) {
    const dataset::Result<dataset::Image> img = dataset::Build(Parse(text));
    EXPECT_EQ(img.error(), "");
    return img ? img->bytes : Bytes{};
}

// Takes the names' offset from 0x10 and their size from 0x38, low byte first. Two bytes of each
// are read, which is enough while both stay below 65536, and the file must reach at least to 0x39.
std::string NameText(const Bytes& file) {
    const uint32_t at = file[0x10] | (file[0x11] << 8);
    const uint32_t size = file[0x38] | (file[0x39] << 8);
    return std::string(file.begin() + at, file.begin() + at + size);
}

// The written text of a data set builds to the same bytes as the data set,
// in the readable form and in the literal one.
void ExpectRoundTrip(const DataSet& ds, const char* what) {
    // The bytes of the set as given are the measure. An ASSERT that fails here leaves this helper
    // but not the calling test, which goes on to its next set.
    const dataset::Result<dataset::Image> built = dataset::Build(ds);
    ASSERT_TRUE(built.ok()) << what << ": " << built.error();
    const dataset::Image& want = *built;
    for (const std::string& text : {dataset::WriteDesc(ds), dataset::WriteDescLiteral(ds)}) {
        const dataset::Result<DataSet> parsed = dataset::TryParseDataSet(text, "w.txt");
        ASSERT_TRUE(parsed.ok()) << what << ": " << parsed.error() << "\n" << text;
        const DataSet& back = *parsed;
        const dataset::Result<dataset::Image> got = dataset::Build(back);
        ASSERT_TRUE(got.ok()) << what << ": " << got.error();
        EXPECT_EQ(got->bytes, want.bytes) << what << "\n" << text;
        // Equal bytes do not show whether the set read back still counts as plain or not, so that
        // is compared by itself.
        EXPECT_EQ(dataset::IsPlain(back), dataset::IsPlain(ds)) << what;
    }
}

TEST(NameCodec, GivesWhatCp932GivesForEveryCharacter) {
    // One codec serves the whole test, so an answer that changed with the calls before it would
    // show up as a difference.
    dataset::NameCodec codec;
    for (int b = 0; b < 256; ++b) {
        const std::string one(1, static_cast<char>(b));
        ASSERT_EQ(codec.Escaped(one), dataset::cp932::ToUtf8Escaped(one)) << b;
        // The range test on b does not change with t, so the loop runs fully for a lead byte and
        // not at all otherwise: 31 + 29 lead bytes, each before 256 second bytes, good and bad.
        for (int t = 0; t < 256 && ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)); ++t) {
            const std::string two = one + static_cast<char>(t);
            const std::string escaped = dataset::cp932::ToUtf8Escaped(two);
            ASSERT_EQ(codec.Escaped(two), escaped) << b << " " << t;
            // Plain has to agree with the escaped form holding no backslash. 87 90 is a character
            // but comes out as \\x87\\x90, since it would re-encode to other bytes, and so is not
            // plain.
            EXPECT_EQ(codec.Plain(two), escaped.find('\\') == std::string::npos) << b << " " << t;
            const dataset::Result<std::string> back = codec.Unescape(escaped);
            ASSERT_TRUE(back.ok()) << escaped << ": " << back.error();
            EXPECT_EQ(*back, two) << escaped;
        }
    }
    // Every character of the first plane, and text that is not UTF-8.
    for (uint32_t c = 1; c < 0x10000; ++c) {
        // UTF-8 is put together by hand so that surrogates, 0xD800 to 0xDFFF, go in as well, as
        // three bytes that are not valid UTF-8. For 東, 0x6771, the parts 6, 0x1D and 0x31 give E6
        // 9D B1.
        std::string utf8;
        if (c < 0x80) {
            utf8 = std::string(1, static_cast<char>(c));
        } else if (c < 0x800) {
            utf8 = {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
        } else {
            utf8 = {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                    static_cast<char>(0x80 | (c & 0x3F))};
        }
        // Both sides are optionals: a character without a CP932 form must be refused by both, not
        // just encoded alike where a form exists.
        ASSERT_EQ(codec.Encode(utf8), dataset::cp932::FromUtf8(utf8)) << c;
    }
    // A lead byte cut short, an overlong zero, a surrogate, a character beyond the first plane, a
    // stray FF after good text, and a three-byte character cut to two.
    for (const char* text : {"\xC3", "\xC0\x80", "\xED\xA0\x80", "\xF0\x9F\x98\x80", "a\xFF", "\xE6\x9D"})
        EXPECT_EQ(codec.Encode(text), dataset::cp932::FromUtf8(text)) << text;
    for (const char* text : {"\\x4", "\\xZZ", "\\n", "end\\", "emoji 😀", "a\\\\b\\\"c", "\\x87\\x90東"}) {
        const dataset::Result<std::string> mine = codec.Unescape(text), theirs = dataset::cp932::Unescape(text);
        ASSERT_EQ(mine.ok(), theirs.ok()) << text;
        EXPECT_EQ(mine.error(), theirs.error()) << text;
        if (mine) {
            EXPECT_EQ(*mine, *theirs) << text;
        }
    }
}

TEST(Desc, QuotedNamesTakeEscapesAndReferencesFindNamesByTheirBytes) {
    // Bare - means no reading, but quoted \"-\" is a reading of one dash and so has its own entry
    // in the names. 線 is given as route and as company, yet stands there once.
    const Bytes file = BuildOf(
        "station \"\\x87\\x90\" \"a\\\\b\\\"c\"\n"  // the NEC code of ≒, which UTF-8 cannot keep
        "station \"\\x93\\x8C\\x8B\\x9E\"\n"        // 東京 given as bytes
        "station \"two words\" \"-\"\n"
        "route 線 company=線\n"
        "sta 東京 \"two words\" #0\n"              // 東京 found by its bytes
        "link 東京@線 #0=1\n");
    EXPECT_FALSE(file.empty());
    // 87 90 NUL a \ b " c NUL 東京 NUL two words NUL - NUL 線 NUL
    EXPECT_EQ(NameText(file), std::string("\x87\x90\0a\\b\"c\0\x93\x8C\x8B\x9E\0two words\0-\0\x90\xFC\0", 29));
    // A character and escapes mix in one name: 東 gives 93 8C and the escapes add 8B 9E, which is
    // what the bare 東京 in the sta line encodes to, so it finds station 0.
    DataSet ds = Parse("station \"東\\x8B\\x9E\"\nroute \"R\\x00\" kaisya_len=1\nsta 東京\n");
    ASSERT_EQ(ds.routes.size(), 1u);
    EXPECT_EQ(ds.routes[0].members[0].station, 0);
    EXPECT_EQ(ds.routes[0].name_sjis, std::string("R\0", 2));
}

TEST(Desc, RawStatementsPlaceBytesAroundTheSections) {
    const std::string base = "station A\nroute R\nsta A\nlink A@R A@R=1\n";
    const Bytes plain = BuildOf(base);
    const Bytes raw = BuildOf(base +
                              "station_gap 01 0203\n"
                              "flag_gap FF\n"
                              "trailer 41 42\ntrailer 43\n"
                              "header reserved1=" + std::string(50, '0') + "EE reserved2=0A0B0C0D\n");
    // Three bytes of station_gap, one of flag_gap and three of trailer make seven. The header
    // statement overwrites bytes in place and adds none.
    ASSERT_EQ(raw.size(), plain.size() + 7);
    const uint32_t station = raw[4] | (raw[5] << 8), flags = raw[8] | (raw[9] << 8);
    const uint32_t plain_station = plain[4] | (plain[5] << 8), plain_flags = plain[8] | (plain[9] << 8);
    // The stored offsets have to move with the gaps: stations by the 3 bytes before them, flags by
    // those 3 and their own 1.
    EXPECT_EQ(station, plain_station + 3);
    EXPECT_EQ(flags, plain_flags + 4);
    EXPECT_EQ(Bytes(raw.begin() + station - 3, raw.begin() + station), (Bytes{1, 2, 3}));
    EXPECT_EQ(raw[flags - 1], 0xFF);
    EXPECT_EQ(Bytes(raw.end() - 3, raw.end()), (Bytes{'A', 'B', 'C'}));
    // reserved1 is 52 hex digits, 26 bytes. The 50 zeros fill the first 25, so EE is its last
    // byte.
    EXPECT_EQ(raw[0x2D], 0xEE);
    EXPECT_EQ(Bytes(raw.begin() + 0x3C, raw.begin() + 0x40), (Bytes{0x0A, 0x0B, 0x0C, 0x0D}));

    EXPECT_EQ(BuildOf(base + "cut 70\n"), Bytes(plain.begin(), plain.begin() + 70));
    // Bytes of several file lines are joined in order, and a file line without any adds nothing.
    EXPECT_EQ(BuildOf("# the whole file\nfile 00 41\nfile\nfile 4243\n"), (Bytes{0, 'A', 'B', 'C'}));
    EXPECT_EQ(BuildOf("file\n"), Bytes{});
}

TEST(Desc, BadLinesSayWhereAndWhy) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"station A\nstation B\nname_order A\n", "t.txt:3: name_order lists 1 stations; the data set has 2"},
        {"station A\n\nyomi_order A A\n", "t.txt:3: yomi_order lists 2 stations; the data set has 1"},
        {"station A\nfile 00\n", "t.txt:2: file: the whole file as bytes goes with no other statement (line 1 has one)"},
        {"file 00\nstation A\n", "t.txt:2: \"station\": the whole file is given as bytes (line 1); no other statement goes with it"},
        {"station A\ncut 2000\n", "t.txt:2: cut: byte 2000 lies past the end of the 78 bytes built"},
        {"station A\ncut -1\n", "t.txt:2: cut: expected one byte offset"},
        {"station \"\\q\"\n", "t.txt:1: station name \"\\q\": bad escape at \"\\q\" (use \\xHH, \\\\ or \\\")"},
        {"station \"a\\\"\n", "t.txt:1: unterminated quote"},
        {"station 😀\n", "t.txt:1: station name \"😀\" has no Shift_JIS (CP932) form"},
        {"station A \"\\x8\"\n", "t.txt:1: reading \"\\x8\": bad escape at \"\\x8\" (use \\xHH, \\\\ or \\\")"},
        {"station A\nstation_gap 0\n", "t.txt:2: station_gap: bad hex bytes \"0\""},
        {"header reserved1=00\n", "t.txt:1: header: reserved1 takes 52 hex digits"},
        {"station A\nstation \"A\"\nroute R\nsta A\n", "t.txt:4: station name \"A\" is ambiguous (stations 0, 1); use #index"},
    };
    for (const Case& c : cases) {
        const dataset::Result<DataSet> ds = dataset::TryParseDataSet(c.text, "t.txt");
        EXPECT_FALSE(ds.ok()) << c.text;
        EXPECT_EQ(ds.error(), c.error) << c.text;
    }
}

// Station, link, name_text and name_index lines after the first are read
// in one pass when they hold only bare words and nothing is wrong; every
// other form of them must read, and fail, as it always has.
TEST(Desc, EveryFormOfTheCommonLinesReadsAsItsPlainForm) {
    const std::string head = "route R\nstation A\n";
    struct Case {
        const char* lines;
        const char* plain;
    };
    // The right side is the same content in its simplest spelling. A repeated key keeps its last
    // value, and 65535 and -1 are the same 16 bits, so they build alike.
    const Case cases[] = {
        {"station B \"b\"\n", "station B b\n"},
        {"station \"B\" b\n", "station B b\n"},
        {"station\tB\t\tb  work=0x10\n", "station B b work=16\n"},
        {"station B work=1 work=-1 name_no=000007 yomi_no=65535\n", "station B work=-1 name_no=7 yomi_no=-1\n"},
        {"station B -\n", "station B\n"},
        {"station B\nsta A B\nlink #0@R\nlink #1@R #0@R=0x10 count=3\n", "station B\nsta A B\nlink #0@R\nlink #1@R #0@R=16 count=3\n"},
        {"station B\nsta A B\nlink #0@R\nlink #000001@#0 #0@R=1\n", "station B\nsta A B\nlink #0@R\nlink #1@R #0@R=1\n"},
        {"station B\nsta A B\nlink #0@R\nlink B@R A@R=1\n", "station B\nsta A B\nlink #0@R\nlink #1@R #0@R=1\n"},
        // Routes by name that a later route line names or adds to.
        {"station B\nsta A B\nlink #0@R #1@S=1\nlink #1@S #0@R=2\nroute S\nsta A B\n",
         "station B\nsta A B\nlink #0@#0 #1@#1=1\nlink #1@#1 #0@#0=2\nroute S\nsta A B\n"},
        {"name_text 41 4a4B 00\nname_index 000000 0x1 2\n", "name_text 414A4B00\nname_index 0 1 2\n"},
    };
    for (const Case& c : cases) {
        const std::string text = head + c.lines, plain = head + c.plain;
        const dataset::Result<DataSet> ds = dataset::TryParseDataSet(text, "t.txt");
        const dataset::Result<DataSet> want = dataset::TryParseDataSet(plain, "t.txt");
        ASSERT_TRUE(ds.ok()) << ds.error() << "\n" << text;
        ASSERT_TRUE(want.ok()) << want.error() << "\n" << plain;
        EXPECT_EQ(dataset::Build(*ds)->bytes, dataset::Build(*want)->bytes) << text;
        // The same text also goes through the FlatSet and is built from there; both paths must end
        // in the bytes of the plain form.
        const dataset::Result<dataset::FlatSet> flat = dataset::TryParseDesc(text, "t.txt");
        ASSERT_TRUE(flat.ok()) << flat.error();
        EXPECT_EQ(dataset::Build(*flat)->bytes, dataset::Build(*want)->bytes) << text;
    }
    struct Bad {
        const char* lines;
        const char* error;
    };
    const Bad bad[] = {
        {"station\n", "t.txt:3: station: name missing"},
        {"station B b c\n", "t.txt:3: station: more than one reading: \"c\""},
        {"station B b=c\"\n", "t.txt:3: station: unknown key \"b\""},
        {"station B work=\n", "t.txt:3: bad 16-bit number for work: \"\""},
        {"station B name_no=65536\n", "t.txt:3: bad 16-bit number for name_no: \"65536\""},
        {"station B \"b\n", "t.txt:3: unterminated quote"},
        {"station \xF0\x9F\x98\x80\n", "t.txt:3: station name \"\xF0\x9F\x98\x80\" has no Shift_JIS (CP932) form"},
        {"link #0R\n", "t.txt:3: link: expected STATION@ROUTE"},
        {"link #0@R =1\n", "t.txt:3: expected TARGET=VALUE, got \"=1\""},
        {"link #0@R #0@R=x\n", "t.txt:3: bad 16-bit number for the value of #0@R: \"x\""},
        {"link #0@R #0@=1\n", "t.txt:3: expected STATION@ROUTE or #N, got \"#0@\""},
        {"link #0@R #7=1\nlink #0@S\n", "t.txt:4: unknown route \"S\""},
        {"station B\nsta A B\nlink #0@R #1@R=1\nlink #1@R\nroute R\n",
         "t.txt:5: route name \"R\" is ambiguous (routes 0, 1); use #index"},
        {"station B\nsta A B\nlink #0@R\nlink #1@R #0@R=1 #1@R=2\nlink #1@R\n", "t.txt:6: #1@R names 2 links; use #index"},
        {"name_text 4\n", "t.txt:3: name_text: bad hex bytes \"4\""},
        {"name_text 41 \"42\"\n", "t.txt:3: name_text: bad hex bytes \"42\""},
        {"name_index 65536\n", "t.txt:3: bad 16-bit number for name_index: \"65536\""},
    };
    for (const Bad& b : bad) {
        const dataset::Result<DataSet> ds = dataset::TryParseDataSet(head + b.lines, "t.txt");
        EXPECT_FALSE(ds.ok()) << b.lines;
        EXPECT_EQ(ds.error(), b.error) << b.lines;
    }
}

TEST(Desc, BuildSaysWhatItCannotBuildInsteadOfEndingTheRun) {
    DataSet ds = kesttest::Small();
    ds.name_order = std::vector<int16_t>{0};
    EXPECT_EQ(dataset::Build(ds).error(), "name_order has 1 entries for 3 stations");
    // A fresh copy, since the short name_order would otherwise be reported again in place of the
    // route's name.
    ds = kesttest::Small();
    ds.routes[0].name = "\xF0\x9F\x98\x80";  // an emoji: no CP932 form
    const dataset::Result<dataset::Image> img = dataset::Build(ds);
    EXPECT_FALSE(img.ok());
    EXPECT_EQ(img.error(), "the name of route 0 \"\xF0\x9F\x98\x80\" has no Shift_JIS (CP932) form");
}

TEST(DescWrite, TheSmallNetworkReadsAsItWasMeant) {
    const std::string text = dataset::WriteDesc(kesttest::Small(), {"a heading"});
    EXPECT_EQ(text,
              "# a heading\n"
              "\n# Stations: name, reading\n"
              "station 青山 あおやま\n"
              "station 赤坂 あかさか\n"
              "station 白金\n"
              "\n# Routes and their members\n"
              "route 中央線 xfer=3 flags=0x0001\n"
              "sta 青山 赤坂 白金\n"
              "\n# Links: STATION@ROUTE, then each transfer as TARGET=COST\n"
              // Link 3 serves 青山 on 中央線 as link 0 does: targets name them by index.
              "link 青山@中央線 赤坂@中央線=2 白金@中央線=5\n"
              "link 赤坂@中央線 #0=2 白金@中央線=3\n"
              "link 白金@中央線 赤坂@中央線=3\n"
              "link 青山@中央線 #0=7\n");
    EXPECT_TRUE(dataset::IsPlain(kesttest::Small()));
}

TEST(DescWrite, EveryFieldReadsBackToTheSameBytes) {
    // Names that cannot stand as bare words or as references.
    DataSet names;
    // Written bare, these would read as something else: - as no reading, #1 as an index, x=y as a
    // key with a value, p@q as a station on a route. The two stations called dup can be told apart
    // by index alone.
    for (const char* n : {"", "-", "a b", "#1", "(2)", "x=y", "p@q", "r:3", "ring", "\"q\"", "back\\slash", "dup", "dup"})
        names.stations.push_back({n, n});
    names.stations[1].yomi.reset();
    // Neither byte string can be written as characters: FF is no character and 81 is a lead byte
    // alone, so the text has to carry them as escapes. This is station 13.
    names.stations.push_back({"raw", std::nullopt, 0, std::nullopt, std::nullopt, std::string("\x87\x90\xFF", 3),
                              std::string("\x81", 1)});
    // The members include 11 and 12, the two stations called dup, and values at both ends of the
    // signed 16-bit range.
    names.routes = {{"JR線", -5, 3, 2, 0x8001, {{0, 0}, {1, 7}, {2, 8}, {11, -1}, {12, 32767}, {13, -32768}}},
                    {"dup", 0, 200, 1, 0, {}},
                    {"dup", 0, 0, 3, 0, {{4, 0}}}};
    names.routes[1].name_sjis = std::string("\x82\xA0", 2);  // あ
    // One link for each of the 14 stations, dealt over routes 0, 1, 2 in turn.
    for (int16_t s = 0; s < 14; ++s) names.links.push_back({s, static_cast<int16_t>(s % 3), {}});
    // Link 14 names a station and a route that do not exist, and its entries name itself, link 13
    // and two indexes past the last link. The writer must keep such numbers as they are.
    names.links.push_back({-3, 40, {{0x8001, 1}, {14, 2}, {0xFFFF, 3}, {13, 4}}});
    names.links[0].entries = {{1, 9}, {2, 8}, {3, 7}};
    ExpectRoundTrip(names, "names");

    // Every raw override at once.
    DataSet raw = names;
    // The copy keeps the awkward names, so the overrides are written and read back together with
    // them.
    raw.stations[0].name_no = 40;
    raw.stations[2].yomi_no = -32768;
    raw.routes[0].max_sta = 2;
    raw.routes[2].num_sta = -1;
    raw.routes[1].name_no = -1;
    raw.links[3].count = -4;
    // The length has to be 14, one per station, or the build is refused; the contents need not be
    // an order at all, as the same index 14 times shows.
    raw.name_order = std::vector<int16_t>(14, 3);
    raw.yomi_order = std::vector<int16_t>(14, -1);
    raw.raw_name_index = std::vector<uint16_t>{0, 1, 0xFFFF};
    // The length is given because the text holds a zero byte, at which a plain literal would end.
    raw.raw_name_text = std::string("a\0b", 3);
    raw.header.magic = std::array<uint8_t, 4>{1, 2, 3, 4};
    raw.header.ofs_station = -1;
    raw.header.ofs_flags = INT32_MAX;
    raw.header.ofs_name_index = 0;
    raw.header.ofs_name_text = 12;
    raw.header.num_member = raw.header.num_adj = raw.header.num_s = raw.header.num_r = -32768;
    raw.header.num_name = raw.header.num_node = 32767;
    raw.header.size_name = 0xFFFF;
    // The optional must hold an array before fill can reach it.
    raw.header.reserved1.emplace();
    raw.header.reserved1->fill(0x5A);
    raw.header.reserved2 = std::array<uint8_t, 4>{0, 0, 0, 1};
    raw.station_gap = std::string("\0\x01", 2);
    raw.flag_gap = "gap";
    raw.trailer = std::string(100, '\xEE');
    ExpectRoundTrip(raw, "raw");
    // Cut last, after the uncut set has passed, since damage past byte 500 would not show any
    // more. The offset has to lie within the bytes built, or the cut is refused.
    raw.cut = 500;
    ExpectRoundTrip(raw, "cut");

    DataSet empty;
    ExpectRoundTrip(empty, "empty");
    DataSet whole;
    whole.file = std::string("\x41\x44\x34\x1A\0\n", 6);
    ExpectRoundTrip(whole, "whole file");
    // A file that is set but empty is not the same as none set: it must come back as a file of no
    // bytes.
    whole.file = std::string();
    ExpectRoundTrip(whole, "empty file");

    // Long lines are split: 100 members, a chain of 100 entries.
    DataSet lines;
    // The smallest set that makes long lines: one station repeated as 100 members, and one link
    // whose 100 entries all point back at itself.
    lines.stations = {{"S", std::nullopt}};
    lines.routes = {{"R", 0, 0, 0, 0, std::vector<dataset::Member>(100, {0, 5})}};
    lines.links = {{0, 0, std::vector<dataset::Entry>(100, {0, 1})}};
    ExpectRoundTrip(lines, "long lines");
}

}  // namespace
