// The parser's quick forms are a subset of the general path: generated
// descriptions, whose lines mix the ordinary with every kind of oddity a
// quick form must hand on, read the same with the quick forms and without
// them (the same error, or the same file).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "dataset/desc.h"
#include "dataset/flat.h"

namespace {

// Generates random descriptions from a seed and reads each text twice, with the quick flag on and
// off. Lines builds the text: a fixed head that parses, then random lines put together from lists
// of ordinary and odd tokens. Read parses the text and, if that succeeds, builds it, so that the
// test can compare outcome, errors and bytes. The text is made once per seed and shared by both
// readings, which leaves the flag as the sole difference.
class Lines {
  public:
    explicit Lines(unsigned seed) : rng_(seed) {}

    std::string Description(int n) {
        std::string d = Pick({"", "# a comment\n", "\n"});
        // The head gives stations 0 to 3, two routes and links 0 to 3, so that names and indexes
        // in the random lines have something to refer to.
        d += "station 東 ひがし\nstation 西\nstation 南 みなみ\nstation 北\n"
             "route 本線 xfer=5\nsta 東 西 南\nroute 支線\nsta 西 北\n"
             "link 東@本線 西@本線=2\nlink 西@本線\nlink 南@本線 #0=1\nlink 西@支線\n";
        for (int i = 0; i < n; ++i) d += Line() + Pick({"\n", "\n", "\r\n", " \n"});
        return d;
    }

  private:
    std::string Pick(std::initializer_list<const char*> choices) {
        std::vector<const char*> v(choices);
        return v[std::uniform_int_distribution<std::size_t>(0, v.size() - 1)(rng_)];
    }
    // False once in twelve on average. Oddities have to stay rare, because one refused line
    // refuses the whole description and a line makes several draws.
    bool Often() { return std::uniform_int_distribution<int>(0, 11)(rng_) != 0; }

    std::string Name() {
        if (Often()) return Pick({"東", "西", "南", "北", "中央", "abc", "x1", "あいう", "\"東\"", "\"a b\""});
        return Pick({"\"東 西\"", "\"\\x82\\xA0\"", "a=b", "-", "\"\"", "\xE3\x81", "#1", "東\"", "\\x41"});
    }
    std::string Number() {
        if (Often()) return Pick({"0", "1", "7", "65535", "123"});
        return Pick({"-1", "-32768", "65536", "0x10", "00012", "99999999", "", "1a", "+3", "-"});
    }
    std::string Ref() {
        // Plain #N is a link by its index, while #N@ROUTE is a station by its index on a route. #3
        // is the head's last link; #4@支線 needs a station that a random line has added.
        if (Often()) return Pick({"東@本線", "西@本線", "南@本線", "西@支線", "北@支線", "#0", "#1", "#3", "#4@支線"});
        return Pick({"#0@本線", "#9@本線", "東@無線", "無@本線", "#32769", "#99999", "@本線", "東@", "\"東@本線\"", "#"});
    }

    std::string Station() {
        std::string l = Pick({"station ", "station  ", " station "}) + Name();
        if (Often()) l += " " + (Often() ? Name() : std::string("-"));
        for (int k = std::uniform_int_distribution<int>(0, 2)(rng_); k > 0; --k)
            l += " " + (Often() ? Pick({"work=", "name_no=", "yomi_no="}) : Pick({"yomi=", "work", "=", "name_no=="})) +
                 Number();
        return l;
    }
    std::string Link() {
        std::string l = Pick({"link ", "link  "});
        // 南@支線 and #2@支線 are one station, by name and by index. 西@本線 repeats the head's link 1, so
        // that name no longer tells a target apart.
        l += Often() ? Pick({"北@本線", "東@支線", "南@支線", "#2@支線", "西@本線"}) : Ref();
        for (int k = std::uniform_int_distribution<int>(0, 4)(rng_); k > 0; --k) {
            if (!Often()) {
                l += " " + Pick({"count=", "=", "x"}) + Number();
                continue;
            }
            l += " " + Ref() + "=" + Number();
        }
        return l;
    }
    std::string Hex() {
        std::string l;
        for (int k = std::uniform_int_distribution<int>(0, 3)(rng_); k > 0; --k)
            l += " " + (Often() ? Pick({"00", "8140", "41424300", "ff"}) : Pick({"0", "zz", "\"00\"", "0x41"}));
        return l;
    }
    std::string Line() {
        switch (std::uniform_int_distribution<int>(0, 9)(rng_)) {
            case 0: case 1: case 2: case 3: return Station();
            case 4: case 5: case 6: return Link();
            case 7: return "name_text" + Hex();
            case 8: return "name_index" + (Often() ? " " + Number() + " " + Number() : Hex());
            default: return Pick({"", "# note", "   ", "stationx 東", "link", "station", "auto"});
        }
    }

    std::mt19937 rng_;
};

struct Reading {
    bool ok = false;
    std::string error;
    std::vector<uint8_t> bytes;
    std::string build_error;
};

Reading Read(const std::string& text, bool quick) {
    Reading r;
    const dataset::Result<dataset::FlatSet> fs = dataset::TryParseDesc(text, "gen", dataset::DescOptions{quick});
    r.ok = fs.ok();
    r.error = fs.error();
    // A description can parse and still fail to build; bytes then stays empty and build_error says
    // why.
    if (r.ok) {
        dataset::Result<dataset::Image> img = dataset::Build(*fs);
        if (img) r.bytes = std::move(img->bytes);
        r.build_error = img.error();
    }
    return r;
}

TEST(DescQuickForms, ReadEveryLineAsTheGeneralPathDoes) {
    int read = 0, refused = 0;
    for (unsigned seed = 1; seed <= 3000; ++seed) {
        Lines gen(seed);
        // 1 to 12 random lines: seed 11 gives 12, seed 12 gives 1.
        const std::string text = gen.Description(1 + static_cast<int>(seed % 12));
        const Reading quick = Read(text, true), general = Read(text, false);
        ASSERT_EQ(quick.ok, general.ok) << text;
        ASSERT_EQ(quick.error, general.error) << text;
        ASSERT_EQ(quick.build_error, general.build_error) << text;
        ASSERT_EQ(quick.bytes, general.bytes) << text;
        (quick.ok ? read : refused) += 1;
    }
    // The descriptions reach both ends: files built, and lines refused.
    EXPECT_GT(read, 300);
    // Without both floors the test could pass on refusals alone, or on files alone.
    EXPECT_GT(refused, 300);
}

}  // namespace
