// The law of kest dump: for every file whatsoever, building the dump gives
// back the file byte for byte; and a file the builder makes from a plain
// description dumps without a raw statement. Checked over generated data
// sets, over damaged copies of them (header patches, cuts, flipped and
// appended bytes), over garbage, and over every file of the malformed suite
// and every kept fuzz input.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "../../fuzz/regress_case.h"
#include "dataset/desc.h"
#include "dataset/desc_write.h"
#include "dataset/dump.h"
#include "dataset/file_limits.h"
#include "dataset/model.h"
#include "testkit/testkit.h"
#include "malformed_cases.h"

namespace {

using dataset::DataSet;
using Bytes = std::vector<uint8_t>;

// The dump of bytes, parsed and built: what kest build makes of kest dump.
struct Trip {
    dataset::Dump dump;
    Bytes built;
    std::string error;
};

Trip RoundTrip(const Bytes& bytes) {
    Trip t;
    t.dump = dataset::DumpFile(bytes, "f.dat");
    const dataset::Result<DataSet> ds = dataset::TryParseDataSet(t.dump.text, "dump");
    if (!ds) {
        t.error = ds.error();
        return t;
    }
    const dataset::Result<dataset::Image> img = dataset::Build(*ds);
    t.error = img.error();
    if (img) t.built = img->bytes;
    return t;
}

void ExpectLaw(const Bytes& bytes, const std::string& what) {
    const Trip t = RoundTrip(bytes);
    ASSERT_EQ(t.error, "") << what << "\n" << t.dump.text;
    ASSERT_EQ(t.built, bytes) << what << "\n" << t.dump.text;
    // The bytes form is for files no data set describes, never a way out of
    // a description that does not build back.
    ASSERT_FALSE(t.dump.fell_back) << what << "\n" << t.dump.text;
    // Nor is the literal form, which must hold where the readable one would not.
    if (const dataset::Result<dataset::FlatSet> ds = dataset::Describe(bytes)) {
        const std::string literal = dataset::WriteDescLiteral(*ds);
        const dataset::Result<DataSet> back = dataset::TryParseDataSet(literal, "literal");
        ASSERT_TRUE(back.ok()) << what << ": " << back.error();
        ASSERT_EQ(dataset::Build(*back)->bytes, bytes) << what << "\n" << literal;
    }
}

// Names of every kind a file may hold: kana, kanji, characters that CP932
// encodes twice, half-width katakana, blanks, quotes and backslashes, the
// language's own marks, and bytes that are no character at all.
const char* const kPieces[] = {
    "\x82\xA0",          // あ
    "\x93\x8C",          // 東
    "\x8B\x9E",          // 京
    "\x87\x40",          // ① (an NEC special character)
    "\x87\x90",          // ≒ as an NEC special character (re-encodes as 0x81E0)
    "\xED\x40",          // 纊, an NEC-selected IBM extension (re-encodes as 0xFA5C)
    "\xFA\x40",          // ⅰ (an IBM extension)
    "\xB1",              // ｱ
    "A", "z", "0", " ", "\"", "\\", "#", "=", "@", ":", "(", ")", "-",
    "\x81",              // a lead byte alone
    "\xFF", "\x80", "\x0A", "\x09",
};

std::string RandomName(std::mt19937& rng) {
    std::string s;
    const int n = std::uniform_int_distribution<int>(0, 6)(rng);
    for (int i = 0; i < n; ++i)
        s += kPieces[std::uniform_int_distribution<size_t>(0, std::size(kPieces) - 1)(rng)];
    return s;
}

struct Sizes {
    int stations, routes, links;
};

// A data set that uses no raw override: what a plain description says. Of
// a few records, or of as many as sizes says.
DataSet RandomPlain(std::mt19937& rng, std::optional<Sizes> sizes = std::nullopt) {
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    DataSet ds;
    const int ns = sizes ? sizes->stations : pick(0, 12), nr = sizes ? sizes->routes : pick(0, 4),
              na = sizes ? sizes->links : pick(0, 16);
    std::vector<std::string> names;
    for (int i = 0; i < ns; ++i) {
        dataset::Station st;
        st.name_sjis = pick(0, 4) == 0 && i > 0 ? names[static_cast<size_t>(pick(0, i - 1))] : RandomName(rng);
        names.push_back(*st.name_sjis);
        if (pick(0, 2) > 0) st.yomi_sjis = RandomName(rng);
        st.work = static_cast<int16_t>(pick(0, 3) == 0 ? pick(-32768, 32767) : 0);
        ds.stations.push_back(st);
    }
    for (int r = 0; r < nr; ++r) {
        dataset::Route ro;
        ro.name_sjis = RandomName(rng);
        ro.xfer_cost = static_cast<int16_t>(pick(-3, 20));
        ro.ring = static_cast<uint8_t>(pick(0, 3) == 0 ? pick(0, 255) : 0);
        ro.kaisya_len = static_cast<uint8_t>(pick(0, 8));
        ro.flags = static_cast<uint16_t>(pick(0, 0xFFFF));
        const int nm = pick(0, 8);
        int16_t pos = static_cast<int16_t>(pick(-2, 2));
        for (int j = 0; j < nm; ++j) {
            pos = static_cast<int16_t>(pick(0, 3) == 0 ? pick(-32768, 32767) : pos + 1);
            ro.members.push_back({static_cast<int16_t>(pick(0, 9) == 0 ? pick(-32768, 32767) : pick(0, ns)), pos});
        }
        ds.routes.push_back(ro);
    }
    for (int a = 0; a < na; ++a) {
        dataset::Link l;
        l.s_id = static_cast<int16_t>(pick(0, 9) == 0 ? pick(-32768, 32767) : pick(0, ns));
        l.r_id = static_cast<int16_t>(pick(0, 9) == 0 ? pick(-32768, 32767) : pick(0, nr));
        const int ne = pick(0, 5);
        for (int e = 0; e < ne; ++e)
            l.entries.push_back({static_cast<uint16_t>(pick(0, 6) == 0 ? pick(0, 0xFFFF) : pick(0, na)),
                                 static_cast<uint16_t>(pick(0, 0xFFFF))});
        ds.links.push_back(l);
    }
    return ds;
}

void Put16(Bytes& b, size_t at, int v) {
    b[at] = static_cast<uint8_t>(v & 0xFF);
    b[at + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}

// The file damaged one way or another.
Bytes Damage(Bytes b, std::mt19937& rng) {
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const int kind = pick(0, 6);
    if (kind == 0 && b.size() >= 64) {
        // A header field at an extreme or anywhere.
        static const int fields[] = {0x04, 0x06, 0x08, 0x0A, 0x0C, 0x10, 0x2E, 0x30, 0x32, 0x34, 0x36, 0x38, 0x3A};
        const int values[] = {0, 1, -1, -32768, 32767, pick(0, 0xFFFF), static_cast<int>(b.size()), pick(0, 300)};
        Put16(b, static_cast<size_t>(fields[pick(0, 12)]), values[pick(0, 7)]);
    } else if (kind == 1) {
        b.resize(static_cast<size_t>(pick(0, static_cast<int>(b.size()))));
    } else if (kind == 2) {
        for (int i = pick(1, 8); i > 0 && !b.empty(); --i)
            b[static_cast<size_t>(pick(0, static_cast<int>(b.size()) - 1))] = static_cast<uint8_t>(pick(0, 255));
    } else if (kind == 3) {
        for (int i = pick(1, 40); i > 0; --i) b.push_back(static_cast<uint8_t>(pick(0, 255)));
    } else if (kind == 4 && b.size() >= 64) {
        b[static_cast<size_t>(pick(0, 3))] ^= static_cast<uint8_t>(pick(1, 255));  // the magic
    } else if (kind == 5 && b.size() >= 64) {
        for (int i = 0x14; i < 0x2E; ++i) b[static_cast<size_t>(i)] = static_cast<uint8_t>(pick(0, 255));
    } else {
        // Offsets into the middle of the file, as a damaged header has them.
        if (b.size() >= 64) Put16(b, static_cast<size_t>(pick(0, 1) ? 0x04 : 0x08), pick(0, static_cast<int>(b.size())));
    }
    return b;
}

TEST(RoundTrip, GeneratedFilesWellFormedAndDamaged) {
    std::mt19937 rng(20261230);
    int plain = 0, raw = 0, bytes = 0;
    for (int i = 0; i < 1500; ++i) {
        const DataSet ds = RandomPlain(rng);
        const dataset::Result<dataset::Image> built = dataset::Build(ds);
        ASSERT_TRUE(built.ok()) << built.error();
        const dataset::Image& img = *built;
        const std::string what = "data set " + std::to_string(i);
        // A file the builder made from a plain description dumps plain; one
        // kestview cannot load, which kest build takes only with a raw
        // statement (references beyond the tables count as one), may dump
        // plain but for the header's magic.
        const Trip t = RoundTrip(img.bytes);
        const bool marked = t.dump.form == dataset::DumpForm::kRaw &&
                            t.dump.text.find("\nheader magic=") != std::string::npos;
        if (dataset::ViewerErrors(img.bytes).empty() || !marked) {
            ASSERT_EQ(t.dump.form, dataset::DumpForm::kPlain) << what << "\n" << t.dump.text;
        }
        ExpectLaw(img.bytes, what);
        Bytes damaged = img.bytes;
        for (int k = std::uniform_int_distribution<int>(1, 3)(rng); k > 0; --k) damaged = Damage(damaged, rng);
        const Trip d = RoundTrip(damaged);
        plain += d.dump.form == dataset::DumpForm::kPlain;
        raw += d.dump.form == dataset::DumpForm::kRaw;
        bytes += d.dump.form == dataset::DumpForm::kBytes;
        ExpectLaw(damaged, what + ", damaged");
    }
    // Most damage leaves a file that a data set still describes.
    EXPECT_GT(raw, bytes) << plain << " plain, " << raw << " raw, " << bytes << " as bytes";
}

// A data set large enough that the writer writes its stations on one
// thread and its routes and links on another reads back as one text, from
// the flat form kest dump describes a file in and from a DataSet, where
// some names are given in UTF-8 and referred to by name.
TEST(RoundTrip, ALargeDataSetWrittenInTwoPartsReadsBackWhole) {
    std::mt19937 rng(4096);
    DataSet ds = RandomPlain(rng, Sizes{3000, 40, 3000});
    for (size_t i = 0; i < ds.stations.size(); i += 7) {
        ds.stations[i].name_sjis.reset();
        ds.stations[i].name = "駅" + std::to_string(i);
    }
    const dataset::Result<dataset::Image> built = dataset::Build(ds);
    ASSERT_TRUE(built.ok()) << built.error();
    const dataset::Image& img = *built;
    ExpectLaw(img.bytes, "the large data set");
    const std::string text = dataset::WriteDesc(ds);
    EXPECT_NE(text.find("\nlink 駅"), std::string::npos) << "no link is named by its station's name";
    for (const std::string& t : {text, dataset::WriteDescLiteral(ds)}) {
        const dataset::Result<DataSet> back = dataset::TryParseDataSet(t, "large");
        ASSERT_TRUE(back.ok()) << back.error();
        EXPECT_EQ(dataset::Build(*back)->bytes, img.bytes);
    }
}

// What kest dump writes to its output while each text is checked: the
// texts the dump tries, the last of them the dump's own, which is the dump
// made without.
TEST(RoundTrip, TheTextsGivenWhileCheckedEndWithTheDumpsOwn) {
    std::mt19937 rng(11);
    const Bytes files[] = {dataset::Build(RandomPlain(rng))->bytes, Bytes{1, 2, 3},
                           dataset::Build(RandomPlain(rng, Sizes{5000, 8, 200}))->bytes};
    for (const Bytes& f : files) {
        std::vector<std::string> given;
        const dataset::Dump with = dataset::DumpFile(f, "f.dat", [&](std::string_view t) { given.emplace_back(t); });
        ASSERT_EQ(given.size(), 1u) << with.text;
        EXPECT_EQ(given.back(), with.text);
        EXPECT_EQ(with.text, dataset::DumpFile(f, "f.dat").text);
    }
}

TEST(RoundTrip, GarbageAndEmptyFiles) {
    std::mt19937 rng(7);
    ExpectLaw({}, "empty");
    ExpectLaw({0x41, 0x44, 0x34, 0x1A}, "the magic alone");
    ExpectLaw(Bytes(64, 0), "64 zeros");
    for (int i = 0; i < 300; ++i) {
        Bytes b(static_cast<size_t>(std::uniform_int_distribution<int>(0, 400)(rng)));
        for (uint8_t& x : b) x = static_cast<uint8_t>(rng());
        if (i % 2 == 0 && b.size() >= 4) std::copy(dataset::layout::kMagic.begin(), dataset::layout::kMagic.end(), b.begin());
        ExpectLaw(b, "garbage " + std::to_string(i));
    }
}

TEST(RoundTrip, EveryFileOfTheMalformedSuite) {
    for (const kesttest::malformed::Row& row : kesttest::malformed::Table()) ExpectLaw(row.file, row.what);
}

TEST(RoundTrip, EveryKeptFuzzInput) {
    auto files = kestfuzz::RegressFiles(KEST_SOURCE_DIR "/fuzz/regress");
    ASSERT_FALSE(files.empty());
    // The check target's kept inputs too.
    for (const auto& path : kestfuzz::RegressFiles(KEST_SOURCE_DIR "/fuzz/regress-check")) files.push_back(path);
    for (const auto& path : files) {
        kestfuzz::RegressCase c;
        std::string error;
        ASSERT_TRUE(kestfuzz::LoadRegressCase(path, &c, &error)) << error;
        ExpectLaw(c.file, c.name);
    }
}

}  // namespace
