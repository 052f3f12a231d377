// The rules of dataset::Check, one damaged fixture each, and what the check
// says about the viewer.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "dataset/check.h"
#include "dataset/cp932.h"
#include "dataset/desc.h"
#include "dataset/model.h"
#include "dataset/reader.h"
#include "testkit/testkit.h"
#include "fixtures.h"

namespace {

using dataset::DataSet;
using kesttest::Clean;
using dataset::Notice;
using dataset::Severity;
using Bytes = std::vector<uint8_t>;


// The fixture is taken by value and the default Clean() is built anew for each call, so a change
// made for one row never reaches another.
DataSet With(const std::function<void(DataSet&)>& change, DataSet ds = Clean()) {
    change(ds);
    return ds;
}

// The result of Build is dereferenced unchecked, so the data set has to be one that Build can lay
// out, however damaged its values are.
Bytes File(const DataSet& ds) { return dataset::Build(ds)->bytes; }

// Runs the whole way a file takes, from bytes through Read to Check. A per_code of 0 lists every
// notice; a positive one folds the rest of a code into a summary notice.
std::vector<Notice> CheckOf(const Bytes& b, std::size_t per_code = 10) {
    return dataset::Check(dataset::Read(b), dataset::CheckOptions{per_code});
}

// The clean fixture with n zero bytes let in at offset at, and the header's
// offsets behind it moved along.
Bytes Inserted(uint32_t at, uint32_t n) {
    // Works on finished bytes rather than on the DataSet, because Build would lay the sections out
    // without a gap.
    const dataset::Image img = *dataset::Build(Clean());
    Bytes b = img.bytes;
    b.insert(b.begin() + at, n, 0);
    for (uint32_t field : {dataset::hdr::kOfsStation, dataset::hdr::kOfsFlags, dataset::hdr::kOfsNameIndex,
                           dataset::hdr::kOfsNameText}) {
        // The fields are little-endian. The top byte is widened to uint32_t before its shift,
        // since a byte of 0x80 or more shifted by 24 as an int would run into the sign bit.
        const uint32_t v = b[field] | (b[field + 1] << 8) | (b[field + 2] << 16) | (uint32_t{b[field + 3]} << 24);
        // A section that starts exactly at the insertion point moves too, so the zeros end up in
        // front of it. Inserted(at.station, 4) thus raises the station offset by 4, along with the
        // offsets of the sections behind it.
        if (v >= at) dataset::Put32(b, field, v + n);
    }
    return b;
}

// The name index of the clean fixture as built.
std::vector<uint16_t> CleanIndex() {
    // Rows that damage the index start from these entries and hand them back as raw_name_index, so
    // that the one entry they change or append is the only difference from the clean file.
    const dataset::Image img = *dataset::Build(Clean());
    std::vector<uint16_t> index;
    // The index ends where the text begins, and an entry is two bytes, low byte first. The clean
    // fixture gives six entries, so one appended by a row is number 6.
    for (uint32_t at = img.layout.name_index; at < img.layout.name_text; at += 2)
        index.push_back(static_cast<uint16_t>(img.bytes[at] | (img.bytes[at + 1] << 8)));
    return index;
}
// The text as built, terminators included: it runs up to the flags, the section behind it. The
// offsets of CleanIndex hold for it only as long as a row keeps its length or cuts it at the end.
std::string CleanText() {
    const dataset::Image img = *dataset::Build(Clean());
    return std::string(img.bytes.begin() + img.layout.name_text, img.bytes.begin() + img.layout.flags);
}

// Gives the first notice of the code, or null. The pointer leads into ns, so the vector has to
// outlive it; a temporary passed here would leave it dangling.
const Notice* Find(const std::vector<Notice>& ns, const std::string& code) {
    for (const Notice& n : ns)
        if (n.code == code) return &n;
    return nullptr;
}

// A list without notices gives the empty string, which the clean fixture is compared with.
// Elsewhere the result goes into failure messages, to show what was found instead.
std::string Codes(const std::vector<Notice>& ns) {
    std::string s;
    for (const Notice& n : ns) s += n.code + " ";
    return s;
}

// The baseline for the other tests: as the clean fixture yields no notice, whatever a damaged copy
// yields comes from its damage.
TEST(Check, TheCleanFixtureAndTheSampleHaveNothingToReport) {
    EXPECT_EQ(Codes(CheckOf(File(Clean()))), "");
    EXPECT_EQ(Codes(CheckOf(File(dataset::ParseDescFile(KEST_SAMPLE_DESC)))), "");
}

// One damaged file and the first notice expected of one code. Other codes may turn up beside it,
// since one fault often breaks several rules: the name order {0, 1, 1} lists station 1 twice
// (K210) and leaves out station 2 (K211).
struct Rule {
    std::string what;
    Bytes file;
    std::string code;
    Severity severity;
    std::string section;
    // Records are counted from 0. Rows about the header or the file as a whole have -1, as has the
    // cut name text.
    int64_t index;  // -2: not looked at
};

// Builds every file again on each call, so the tests that walk the rows share no state.
std::vector<Rule> Rules() {
    constexpr Severity E = Severity::kError, W = Severity::kWarning, I = Severity::kInfo;
    // Offsets of the clean file. They fit only files of that layout, which is why the rows on
    // LinksOnly count from 64 instead.
    const dataset::Layout at = dataset::Build(Clean())->layout;
    Bytes cut = File(Clean());
    // Takes its bytes by value, so the same whole file can be cut at many places. A length beyond
    // the file would pad it with zeros instead of cutting it.
    auto Cut = [](Bytes b, uint32_t n) {
        b.resize(n);
        return b;
    };
    Bytes appended = File(Clean());
    appended.push_back(0x42);
    Bytes reserved = File(Clean());
    // Set in the finished bytes, inside the header.
    reserved[30] = 7;
    std::string bad_text = CleanText();
    // The first byte of the text belongs to name 0, hence the index 0 in the K310 row.
    bad_text[0] = '\xFF';

    // The numbers in the rows are chosen to hit a limit closely. Eight bytes of stations hold
    // station 0 but not all of station 1, so the cut is reported at 1. A num_sta of 8191 asks for
    // two arrays of 16,382 bytes, each 4,096 units of 4 bytes plus one for the block's header:
    // 8,194 units against a pool of 8,192, so one array would fit and the pair does not.
    return {
        // The loader.
        {"shorter than the header", Cut(cut, 40), "K001", E, "file", -1},
        {"a foreign magic", File(With([](DataSet& d) { d.header.magic = std::array<uint8_t, 4>{'A', 'D', '3', 0x1A}; })),
         "K002", E, "header", -1},
        {"num_s -100", File(With([](DataSet& d) { d.header.num_s = -100; })), "K003", E, "header", -1},
        {"num_r -1", File(With([](DataSet& d) { d.header.num_r = -1; })), "K003", E, "header", -1},
        {"num_name 0", File(With([](DataSet& d) { d.header.num_name = 0; })), "K003", E, "header", -1},
        {"size_name 0", File(With([](DataSet& d) { d.header.size_name = 0; })), "K003", E, "header", -1},
        {"num_adj -20", File(With([](DataSet& d) { d.header.num_adj = -20; })), "K003", E, "header", -1},
        {"cut in the stations", Cut(cut, at.station + 8), "K004", E, "stations", 1},
        {"cut in the station orders", Cut(cut, at.station_order + 5), "K004", E, "station order", 1},
        {"cut in a route head", Cut(cut, at.route + 3), "K004", E, "routes", 0},
        {"cut in the members", Cut(cut, at.route + 10 + 6), "K004", E, "routes", 0},
        {"cut in the name index", Cut(cut, at.name_index + 3), "K004", E, "name index", 0},
        {"cut in the name text", Cut(cut, at.name_text + 3), "K004", E, "name text", -1},
        {"cut in the flags", Cut(cut, at.flags + 1), "K004", E, "route flags", 0},
        {"cut in a link head", Cut(File(kesttest::LinksOnly()), 64 + 3), "K004", E, "links", 0},
        {"cut in the node entries", Cut(File(kesttest::LinksOnly()), 64 + 6 + 6), "K004", E, "links", 0},
        {"the pool runs out", File(With([](DataSet& d) { d.routes[0].num_sta = 8191; })), "K005", E, "routes", 0},
        {"num_node 0", File(With([](DataSet& d) { d.header.num_node = 0; })), "K006", E, "header", -1},
        {"past the node budget", File(With([](DataSet& d) {
             // The budget is larger than num_node itself: links 0 and 1 hold at least three
             // entries between them, yet the stop is expected only at link 2. The small value
             // keeps the 99 entries enough to pass it.
             d.header.num_node = 1;
             d.links[2].entries.assign(99, {1, 3}); })), "K007", E, "links", 2},

        // The reports.
        {"a link's station", File(With([](DataSet& d) { d.links[1].s_id = 3; })), "K101", E, "links", 1},
        {"a link's station below 0", File(With([](DataSet& d) { d.links[1].s_id = -1; })), "K101", E, "links", 1},
        {"a link's route", File(With([](DataSet& d) { d.links[2].r_id = 1; })), "K102", E, "links", 2},
        {"a target behind the links", File(With([](DataSet& d) { d.links[0].entries.push_back({3, 1}); })), "K103", E,
         "links", 0},
        {"a name order entry", File(With([](DataSet& d) { d.name_order = std::vector<int16_t>{0, 3, 1}; })), "K201", E,
         "station order", 1},
        {"a station's name number", File(With([](DataSet& d) { d.stations[2].name_no = 6; })), "K301", E, "stations", 2},
        {"a reading's name number", File(With([](DataSet& d) { d.stations[0].yomi_no = 9; })), "K301", E, "stations", 0},
        {"a route's name number", File(With([](DataSet& d) { d.routes[0].name_no = -1; })), "K301", E, "routes", 0},
        {"a name's text offset", File(With([](DataSet& d) {
             // A raw index takes the place of the one Build would write. Entry 5 is the name of
             // route 0, so its bad offset is reported at the route that uses it.
             d.raw_name_index = CleanIndex();
             d.raw_name_index->at(5) = 0xFFFF; })), "K302", E, "routes", 0},
        {"a member", File(With([](DataSet& d) { d.routes[0].members[2].station = 32767; })), "K401", E, "routes", 0},

        // The header and the layout.
        {"ofs_station -1", File(With([](DataSet& d) { d.header.ofs_station = -1; })), "K020", W, "header", -1},
        {"ofs_flags -1", File(With([](DataSet& d) { d.header.ofs_flags = -1; })), "K021", W, "header", -1},
        {"a gap before the stations", Inserted(at.station, 4), "K022", W, "header", -1},
        {"ofs_name_index", File(With([](DataSet& d) { d.header.ofs_name_index = -1; })), "K023", W, "header", -1},
        {"ofs_name_text", File(With([](DataSet& d) { d.header.ofs_name_text = 0; })), "K024", W, "header", -1},
        {"a gap before the flags", Inserted(at.flags, 2), "K025", W, "header", -1},
        {"num_member", File(With([](DataSet& d) { d.header.num_member = 4; })), "K026", W, "header", -1},
        {"num_node above the entries", File(With([](DataSet& d) { d.header.num_node = 9; })), "K027", W, "header", -1},
        {"num_node below the entries", File(With([](DataSet& d) { d.header.num_node = 2; })), "K027", W, "header", -1},
        {"num_adj -1", File(With([](DataSet& d) { d.header.num_adj = -1; })), "K028", W, "header", -1},
        {"bytes after the flags", appended, "K029", W, "file", -1},
        {"bytes between sections", Inserted(at.station, 4), "K029", W, "file", -1},
        {"sections inside the header", File(kesttest::LinksOnly()), "K030", W, "file", -1},
        {"reserved bytes", reserved, "K031", I, "header", -1},

        // Links and the graph.
        {"the cancel bit", File(With([](DataSet& d) { d.links[0].entries[0].a_idx = 0x8001; })), "K110", W, "links", 0},
        {"a repeated target", File(With([](DataSet& d) { d.links[1].entries.push_back({0, 9}); })), "K111", W, "links", 1},
        {"a repeated target, masked", File(With([](DataSet& d) { d.links[1].entries.push_back({0x8000, 9}); })), "K111",
         W, "links", 1},
        {"a station off its route", File(With([](DataSet& d) { d.routes[0].members.pop_back(); })), "K112", W, "links", 2},
        {"a negative entry count", File(With([](DataSet& d) {
             // The entries go as well, so that none stand in the file behind the count of -1.
             d.links[2].entries.clear();
             d.links[2].count = -1; })), "K113", W, "links", 2},
        {"a link to itself", File(With([](DataSet& d) { d.links[0].entries.push_back({0, 1}); })), "K114", W, "links", 0},
        {"two links of one station and route", File(With([](DataSet& d) { d.links.push_back({1, 0, {{0, 1}}}); })),
         "K115", W, "links", 3},
        {"a link without transfers", File(With([](DataSet& d) { d.links[2].entries.clear(); })), "K120", I, "links", 2},
        {"a link nothing leads to", File(With([](DataSet& d) { d.links[1].entries.pop_back(); })), "K121", I, "links", 2},
        {"a station without a link", File(With([](DataSet& d) { d.stations.push_back({"目黒", "めぐろ"}); })), "K122", I,
         "stations", 3},

        // The station orders.
        {"a station twice in the name order", File(With([](DataSet& d) { d.name_order = std::vector<int16_t>{0, 1, 1}; })),
         "K210", W, "station order", 2},
        {"a station missing from the name order",
         File(With([](DataSet& d) { d.name_order = std::vector<int16_t>{0, 1, 1}; })), "K211", W, "stations", 2},
        {"the name order unsorted", File(With([](DataSet& d) { d.name_order = std::vector<int16_t>{0, 2, 1}; })), "K212",
         W, "station order", 1},
        {"a reading order entry", File(With([](DataSet& d) { d.yomi_order = std::vector<int16_t>{1, 2, -1}; })), "K213",
         W, "station order", 2},
        {"a station twice in the reading order",
         File(With([](DataSet& d) { d.yomi_order = std::vector<int16_t>{1, 1, 0}; })), "K214", W, "station order", 1},
        {"a station missing from the reading order",
         File(With([](DataSet& d) { d.yomi_order = std::vector<int16_t>{1, 1, 0}; })), "K215", W, "stations", 2},
        {"a reading below -1", File(With([](DataSet& d) { d.stations[1].yomi_no = -2; })), "K216", W, "stations", 1},

        // Names.
        {"a name that is not CP932", File(With([&](DataSet& d) { d.raw_name_text = bad_text; })), "K310", W, "name text",
         0},
        {"a name of 120 bytes", File(With([](DataSet& d) { d.stations[1].name = std::string(120, 'N'); })), "K311", W,
         "name text", 2},
        {"a name cut by the end of the text", File(With([&](DataSet& d) { d.raw_name_text = CleanText().substr(0, CleanText().size() - 1); })),
         "K311", W, "name text", 5},
        {"an unused entry past the text", File(With([](DataSet& d) {
             // No station or route uses entry 6, so its bad offset is a warning at the index and
             // no error, unlike the same offset in entry 5, which a route needs.
             d.raw_name_index = CleanIndex();
             d.raw_name_index->push_back(0xFFFF); })), "K312", W, "name index", 6},
        {"an empty route name", File(With([](DataSet& d) { d.routes[0].name = ""; })), "K313", W, "routes", 0},
        {"an unused name", File(With([](DataSet& d) {
             // The same unused entry with an offset inside the text: nothing is wrong with where
             // it leads, and only an info remains.
             d.raw_name_index = CleanIndex();
             d.raw_name_index->push_back(0); })), "K320", I, "name index", 6},

        // Routes.
        {"a negative member count", File(With([](DataSet& d) {
             // The damaged route is a second one, so route 0 and the links on it stay as they
             // were.
             d.routes.push_back({"支線", 1, 0, 0, 0, {}});
             // A num_sta set by hand is written instead of the number of members. This is the
             // lowest value 16 bits can hold, so code that negates it in 16 bits would get it
             // wrong.
             d.routes[1].num_sta = -32768; })), "K410", W, "routes", 1},
        {"a company prefix past the name", File(With([](DataSet& d) { d.routes[0].kaisya_len = 7; })), "K411", W,
         "routes", 0},
        {"a company prefix inside a character", File(With([](DataSet& d) { d.routes[0].kaisya_len = 3; })), "K411", W,
         "routes", 0},
        {"a ring inside the route", File(With([](DataSet& d) { d.routes[0].ring = 2; })), "K412", W, "routes", 0},
        {"positions that go back", File(With([](DataSet& d) { d.routes[0].members[2].pos = 1; })), "K413", W, "routes", 0},
        {"a station twice on a route", File(With([](DataSet& d) { d.routes[0].members.push_back({0, 3}); })), "K414", W,
         "routes", 0},
        {"max_sta", File(With([](DataSet& d) { d.routes[0].max_sta = 9; })), "K420", I, "routes", 0},
        {"a route without members", File(With([](DataSet& d) { d.routes.push_back({"支線", 1, 0, 0, 0, {}}); })), "K421",
         I, "routes", 1},
        {"a route without links", File(With([](DataSet& d) { d.routes.push_back({"支線", 1, 0, 0, 0, {}}); })), "K422",
         I, "routes", 1},
    };
}

// Each row has to show its code, place and severity, and the verdict of the check has to agree
// with the simulated viewer on the same file.
TEST(Check, EveryRuleFindsItsFault) {
    for (const Rule& rule : Rules()) {
        SCOPED_TRACE(rule.what);
        const std::vector<Notice> ns = CheckOf(rule.file);
        const Notice* n = Find(ns, rule.code);
        // Ends the whole test at the first row without its code, as the lines below read through
        // the pointer. The message lists the codes that did come.
        ASSERT_NE(n, nullptr) << "found: " << Codes(ns);
        EXPECT_EQ(n->severity, rule.severity);
        EXPECT_EQ(n->section, rule.section);
        if (rule.index != -2) {
            EXPECT_EQ(n->index, rule.index);
        }
        // An offset of -1 stands for no place in the file.
        EXPECT_GE(n->offset, -1);
        // The end of the file itself is allowed, since a record that is missing altogether can
        // begin there. The cast keeps the comparison signed, or -1 would turn into a huge number.
        EXPECT_LT(n->offset, static_cast<int64_t>(rule.file.size()) + 1) << n->message;
        EXPECT_FALSE(n->message.empty());
        // The verdict is the viewer's: an error exactly when a kind stops.
        const dataset::ReadResult r = dataset::Read(rule.file);
        // One kind is enough: a link that names station 3 of 3 stops kinds 1 and 2, and that alone
        // makes the file faulty.
        const bool stops = std::any_of(dataset::kViewerKinds.begin(), dataset::kViewerKinds.end(),
                                       [&](int k) { return dataset::ViewerOutcome(r.data, k).has_value(); });
        EXPECT_EQ(dataset::HasErrors(ns), stops) << Codes(ns);
    }
}

// The messages name the values and what the viewer does.
TEST(Check, MessagesNameTheValuesAndTheViewersEnd) {
    // The texts are compared whole, so any change of wording in the check has to be made here too.
    const struct {
        Bytes file;
        std::string code, message;
    } cases[] = {
        {File(With([](DataSet& d) { d.links[1].s_id = 3; })), "K101",
         "link 1 names station 3, but the file has 3 stations; kestview kinds 1 and 2 stop here with "
         "\"Assertion failed: index < Num_s, file base.cpp, line 214\""},
        // Kind 7 stops at the member before it reaches the station's name.
        {File(With([](DataSet& d) {
             // Two faults in one file, so the message has to tell the kinds that stop at this name
             // from the one that another fault stops first.
             d.stations[1].name_no = 40;
             d.routes[0].members[0].station = -1; })),
         "K301",
         "the name of station 1 is name 40, but the file has 6 names (0 to 5); kestview kinds 1, 2, 3 and 6 stop "
         "here with \"Assertion failed: k >= 0 && k < Num_name, file namepool.cpp, line 61\", and kind 7 reaches it "
         "after stopping earlier"},
        {File(With([](DataSet& d) { d.routes[0].num_sta = 16400; })), "K005",
         "route 0 has a member count of 16400: it asks the work pool for two member arrays of 32,800 bytes "
         "(8,201 units of 4 bytes each, with the block's header), more than the whole pool of 8,192 units; kestview "
         "stops here with \"E000:Out of near-memory(-m)\", whatever the report kind"},
        {File(With([](DataSet& d) { d.links[0].entries[0].a_idx = 0x8001; })), "K110",
         "entry 0 of link 0 (\"青山\" on \"中央線\") leads to link 1 with the cancel bit set (a_idx 0x8001); the loader "
         "ignores the bit, and the transfer stays in the graph"},
        // A name that does not decode shows its bytes.
        {File(With([](DataSet& d) {
             // Replaces the two bytes of 青 by a lead byte and a space. A space cannot be a second
             // byte, so 0x81 is shown as an escape, while the space and the 山 behind it stay
             // readable.
             std::string text = CleanText();
             text[0] = '\x81';
             text[1] = ' ';
             d.raw_name_text = text; })),
         "K310", "name 0 (the name of station 0) is not valid CP932: \"\\x81 山\""},
    };
    // Only the first notice of the code is compared; others that the same damage causes are left
    // to the table of rules.
    for (const auto& c : cases) {
        const std::vector<Notice> ns = CheckOf(c.file);
        const Notice* n = Find(ns, c.code);
        ASSERT_NE(n, nullptr) << c.code << ": " << Codes(ns);
        EXPECT_EQ(n->message, c.message);
    }
}

TEST(Check, ErrorsComeFirstAndEachCodeIsListedUpToItsLimit) {
    // Four links of one station and route beside the first: four K115, and
    // a member off the route's stations.
    const Bytes file = File(With([](DataSet& d) {
        // The new links are numbers 3 to 6, and each repeats the station and route of link 0.
        for (int i = 0; i < 4; ++i) d.links.push_back({0, 0, {{1, 1}}});
        // With three stations, 7 is out of range: an error that is found beside the warnings and
        // has to be sorted ahead of them.
        d.routes[0].members[1].station = 7;
    }));
    std::size_t folded = 0;
    // The last argument receives the number of notices left out of the list.
    const std::vector<Notice> two = dataset::Check(dataset::Read(file), dataset::CheckOptions{2}, &folded);
    // The summary notice has a negative index, so its text is kept; the others are told by their
    // link number.
    std::vector<std::string> k115;
    for (const Notice& n : two)
        if (n.code == "K115") k115.push_back(n.index < 0 ? n.message : std::to_string(n.index));
    // Of the links 3, 4, 5 and 6 the limit of 2 lists the first two, and the summary stands behind
    // them for the other two.
    EXPECT_EQ(k115, (std::vector<std::string>{"3", "4", "and 2 more notices of K115, not listed"}));
    // Only a lower bound, because other codes can pass the limit too: nothing leads to the four
    // new links either, which is K121.
    EXPECT_GE(folded, 2u);
    EXPECT_EQ(two.front().code, "K401");
    // Relies on the order of the Severity values, with errors lowest and infos highest.
    for (std::size_t i = 1; i < two.size(); ++i)
        EXPECT_LE(static_cast<int>(two[i - 1].severity), static_cast<int>(two[i].severity)) << Codes(two);

    // The limit 0 switches folding off. The counter still holds the number of the call before, so
    // this also shows that Check sets it and does not add to it.
    const std::vector<Notice> all = dataset::Check(dataset::Read(file), dataset::CheckOptions{0}, &folded);
    EXPECT_EQ(folded, 0u);
    // Exactly four, so no summary notice is added when nothing is folded.
    EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const Notice& n) { return n.code == "K115"; }), 4);
}

// A station's links on one route after the first: found alike whether the
// station has a few links or many.
TEST(Check, TwinLinksOfAStationWithFewOrManyLinks) {
    // With the links of the clean fixture, station 0 ends up with at least 6 links in one run and
    // 21 in the other.
    for (int extra : {5, 20}) {
        SCOPED_TRACE(extra);
        // Links 3 onwards serve station 0, on routes 0 and 1 in turn; link 0
        // is station 0's first on route 0, link 4 its first on route 1.
        const Bytes file = File(With([&](DataSet& d) {
            // Route 1 has to exist for the links on it, and station 0 is its member so that these
            // links are not off their route.
            d.routes.push_back({"支線", 1, 0, 0, 0, {{0, 0}}});
            for (int i = 0; i < extra; ++i) d.links.push_back({0, static_cast<int16_t>(i % 2), {{1, 1}}});
        }));
        std::vector<std::string> want, got;
        // For 5 extra links the list is "3 0", "5 0", "6 4", "7 0": the link reported, then the
        // first one of its station and route. Link 4 is itself the first on route 1 and gets no
        // notice.
        for (int i = 0; i < extra; ++i) {
            const int link = 3 + i;
            if (link == 4) continue;
            want.push_back(std::to_string(link) + (i % 2 == 0 ? " 0" : " 4"));
        }
        // Without a limit, as 20 extra links give more notices of K115 than the usual ten.
        for (const Notice& n : CheckOf(file, 0)) {
            if (n.code != "K115") continue;
            // The message names both links, the earlier one last, so the search runs from the end.
            const std::size_t at = n.message.rfind("link ");
            got.push_back(std::to_string(n.index) + " " + n.message.substr(at + 5));
        }
        EXPECT_EQ(got, want);
    }
}

// Twin links whose pairs crowd the checker's table of pairs: the links of
// stations whose pairs with route 0 land in one slot, four of them twice.
TEST(Check, TwinLinksWhosePairsCrowdTogether) {
    DataSet ds = Clean();
    // The three clean links, 48 in one slot and 4 twins make 55. The shift further down depends on
    // this number through the size of the table.
    const std::size_t links = 3 + 48 + 4;  // 2 x 55 rounds up to a table of 2^7
    std::vector<int16_t> crowd;
    // Starts behind the three stations of the clean fixture, so that no new link is a twin of
    // theirs.
    for (uint32_t s = 3; crowd.size() < 48; ++s) {
        // The station stands in the upper 16 bits and the route, here 0, in the lower.
        const uint32_t key = s << 16;
        // Has to match the hash of the checker: the top 7 bits of the product choose one of 128
        // slots. Slot 5 is an arbitrary pick; what counts is that all 48 pairs start there and
        // have to be told apart by their keys.
        if (((key * 0x9E3779B1u) >> 25) == 5) crowd.push_back(static_cast<int16_t>(s));
    }
    // The crowd is in ascending order, so its last number is the highest station needed. Without
    // the filler stations the links would name stations out of range and no longer test twins
    // alone.
    while (ds.stations.size() <= static_cast<std::size_t>(crowd.back()))
        ds.stations.push_back({"駅" + std::to_string(ds.stations.size()), std::nullopt});
    for (int16_t s : crowd) ds.links.push_back({s, 0, {{1, 1}}});
    std::vector<std::string> want;
    // Links 51 to 54 repeat the stations of crowd entries 0, 10, 20 and 30, whose links are 3, 13,
    // 23 and 33. The expected pairs are therefore "51 3", "52 13", "53 23" and "54 33", from the
    // near end of the crowd to far into it.
    for (int k = 0; k < 4; ++k) {
        ds.links.push_back({crowd[static_cast<std::size_t>(10 * k)], 0, {{1, 1}}});
        want.push_back(std::to_string(3 + 48 + k) + " " + std::to_string(3 + 10 * k));
    }
    // Guards the count the slots were worked out for: a different number of links could change the
    // table's size and spread the crowd.
    ASSERT_EQ(ds.links.size(), links);
    std::vector<std::string> got;
    for (const Notice& n : CheckOf(File(ds), 0)) {
        if (n.code != "K115") continue;
        got.push_back(std::to_string(n.index) + " " + n.message.substr(n.message.rfind("link ") + 5));
    }
    EXPECT_EQ(got, want);
}

// Asked for errors only, the check finds the same errors and skips the rest.
TEST(Check, ErrorsOnlyFindsTheSameErrors) {
    // Keeps code and text in the order found, so the comparison also covers the order of the
    // errors and their wording.
    auto errors = [](const std::vector<Notice>& ns) {
        std::vector<std::string> out;
        for (const Notice& n : ns)
            if (n.severity == Severity::kError) out.push_back(n.code + " " + n.message);
        return out;
    };
    for (const Rule& rule : Rules()) {
        SCOPED_TRACE(rule.what);
        const dataset::ReadResult r = dataset::Read(rule.file);
        dataset::CheckOptions quick;
        quick.errors_only = true;
        const std::vector<Notice> some = dataset::Check(r, quick);
        EXPECT_EQ(errors(some), errors(dataset::Check(r)));
        // Whatever is not an error in the quick result has to come from the reader, whose notices
        // pass through; the check itself may add none.
        EXPECT_EQ(some.size() - errors(some).size(),
                  static_cast<std::size_t>(std::count_if(r.notices.begin(), r.notices.end(), [](const Notice& n) {
                      return n.severity != Severity::kError;
                  })));
    }
}

TEST(Check, EveryKindMeetsTheLoadersStop) {
    // A fault in the header is met while loading, before the kinds part ways, so each of them has
    // to end with the same text.
    const dataset::ReadResult r = dataset::Read(File(With([](DataSet& d) { d.header.num_node = 0; })));
    for (int k : dataset::kViewerKinds) {
        const std::optional<dataset::ViewerStop> s = dataset::ViewerOutcome(r.data, k);
        ASSERT_TRUE(s.has_value());
        EXPECT_EQ(s->text, "Assertion failed: DatHeader.num_node > 0, file datcom.cpp, line 517");
    }
    const std::vector<Notice> ns = dataset::Check(r);
    ASSERT_FALSE(ns.empty());
    // The message names no kinds here, since the stop does not depend on the kind.
    EXPECT_NE(ns.front().message.find("kestview stops here with"), std::string::npos) << ns.front().message;
}

// The check reads a file without the graph and builds it only for the
// reports' walks: it says what it says of a read with the graph, and the
// graph it builds is the reader's, on every damaged fixture and on chains
// long enough to be indexed, with targets met twice and out of range.
TEST(Check, AReadWithoutTheGraphChecksAlike) {
    std::vector<Bytes> files;
    for (const Rule& rule : Rules()) files.push_back(rule.file);
    files.push_back(File(With([](DataSet& d) {
        // Targets run from 0 to 23 and then from 0 to 15 again. With three links, those from 3 on
        // are out of range, and the second round repeats the first.
        for (uint16_t t = 0; t < 40; ++t) d.links[0].entries.push_back({static_cast<uint16_t>(t % 24), t});
        // Thirty entries with one and the same target, the extreme case of repetition.
        d.links[1].entries.assign(30, {2, 9});
    })));
    files.push_back(File(With([](DataSet& d) {  // the budget ends inside a long chain
        d.header.num_node = -80;
        // Targets 0, 1 and 2 in turn, all in range, so this chain repeats targets without adding
        // bad ones.
        for (uint16_t t = 0; t < 30; ++t) d.links[1].entries.push_back({static_cast<uint16_t>(t % 3), t});
    })));
    // Puts a whole assessment into one string: the notices, how each viewer kind ends, with a dash
    // for one that does not stop, and the number folded. A difference in any of them fails the
    // comparison.
    auto text = [](const dataset::Assessment& a) {
        std::string s;
        for (const Notice& n : a.notices) s += n.code + " " + std::to_string(n.index) + " " + n.message + "\n";
        for (const std::optional<dataset::ViewerStop>& k : a.kestview) s += k ? k->text + "\n" : "-\n";
        return s + std::to_string(a.folded);
    };
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(i);
        const dataset::ReadResult with = dataset::Read(files[i]);
        const dataset::ReadResult without = dataset::Read(files[i], dataset::ReadOptions{.graph = false});
        EXPECT_TRUE(without.data.nodes.empty());
        // A file without links needs no nodes, so it counts as having its graph even when none was
        // asked for.
        EXPECT_EQ(dataset::HasGraph(without.data), without.data.links.empty());
        std::vector<dataset::GraphNode> nodes;
        std::vector<uint16_t> heads;
        // The graph goes into the two vectors given and the data stay as they were, so the checks
        // further down still start without one.
        dataset::BuildGraph(without.data, &nodes, &heads);
        EXPECT_EQ(heads, with.data.node_head);
        // The sizes have to agree before the loop reads both lists by one index.
        ASSERT_EQ(nodes.size(), with.data.nodes.size());
        for (std::size_t n = 0; n < nodes.size(); ++n) {
            const dataset::GraphNode &a = nodes[n], &b = with.data.nodes[n];
            EXPECT_TRUE(a.link == b.link && a.target == b.target && a.value == b.value && a.next == b.next &&
                        a.cancelled == b.cancelled)
                << "node " << n;
        }
        // Once with everything listed and once with folding, so that the folded counts are
        // compared too.
        for (std::size_t per_code : {std::size_t{0}, std::size_t{10}})
            EXPECT_EQ(text(dataset::Assess(with, dataset::CheckOptions{per_code})),
                      text(dataset::Assess(without, dataset::CheckOptions{per_code})));
        // The graph's infos are the reader's graph's: the empty chains, and
        // the links that no node leads to.
        if (with.data.header.magic_ok && with.data.link_run.complete) {
            // Reached only when the magic is right and the links were read to their end; for other
            // files these infos are not compared.
            std::vector<int64_t> empty, unled, want_empty, want_unled;
            for (const Notice& n : dataset::Check(without, dataset::CheckOptions{0})) {
                if (n.code == "K120") empty.push_back(n.index);
                if (n.code == "K121") unled.push_back(n.index);
            }
            // Worked out from the nodes directly, independently of the way the check finds the
            // same links.
            std::vector<bool> led(with.data.links.size(), false);
            // A target may lie behind the last link, as in the K103 row, and would otherwise write
            // outside the vector.
            for (const dataset::GraphNode& n : with.data.nodes)
                if (n.target < led.size()) led[n.target] = true;
            for (std::size_t l = 0; l < with.data.links.size(); ++l) {
                // 0xFFFF as the head marks a chain without nodes.
                if (with.data.node_head[l] == 0xFFFF) want_empty.push_back(static_cast<int64_t>(l));
                if (!led[l]) want_unled.push_back(static_cast<int64_t>(l));
            }
            EXPECT_EQ(empty, want_empty);
            EXPECT_EQ(unled, want_unled);
        }
        // The outcome of each kind is asked for directly as well, so ViewerOutcome has to cope
        // with data that carry no graph.
        for (int k : dataset::kViewerKinds) {
            const std::optional<dataset::ViewerStop> a = dataset::ViewerOutcome(with.data, k);
            const std::optional<dataset::ViewerStop> b = dataset::ViewerOutcome(without.data, k);
            EXPECT_EQ(a ? a->text : "-", b ? b->text : "-") << "kind " << k;
        }
    }
}

// The names' notices follow what the viewer fetches: K310 where the text
// does not decode, K311 where it is cut, K313 for each use of an empty one;
// texts that end at a lead byte, at the terminator or past the buffer.
TEST(Check, NameTextsAsTheViewerFetchesThem) {
    // Longer than the 120 bytes that already count as cut in the table of rules.
    const std::string long_text(150, 'B');
    // Each pool is a text and six offsets into it. The lengths are given because the texts contain
    // zero bytes. In the second, offset 20 starts inside the long name and leaves 130 bytes, 151
    // is 東 without a terminator, and 152 is its second byte alone. In the third, offset 1 starts
    // in the middle of a character, and offset 4 is used twice for an empty name.
    const std::vector<std::pair<std::string, std::vector<uint16_t>>> pools = {
        // 東, a lead byte before the terminator, empty, a byte CP932 lacks,
        // and a pair then a lead byte that ends the text.
        {std::string("\x93\x8C\0\x93\0\0A\xA0\0\x81\x40\x82", 12), {0, 3, 5, 6, 9, 3}},
        {long_text + std::string("\0", 1) + "\x93\x8C", {0, 151, 20, 99, 0, 152}},
        {std::string("\x81\x40\x81\x40\0\0", 6), {0, 2, 4, 5, 1, 4}},
    };
    // Plain references, not a structured binding: the lambdas below capture
    // them, which clang 14 does not allow of a binding.
    for (const auto& entry : pools) {
        const std::string& pool = entry.first;
        const std::vector<uint16_t>& index = entry.second;
        // The second offset differs from pool to pool (3, 151 and 2), so it tells which one
        // failed.
        SCOPED_TRACE(index[1]);
        const Bytes b = File(With([&](DataSet& d) {
            d.raw_name_text = pool;
            d.raw_name_index = index;
        }));
        const dataset::ReadResult r = dataset::Read(b);
        std::string want, got;
        // K310 and K311 belong to the name and come once, however many records use it.
        std::vector<bool> told(index.size(), false);
        // Derives the notices from NameAt and the full converter, so the check is held against the
        // fetched bytes and not against a list written by hand.
        auto expect = [&](const std::string& section, int64_t at, int16_t k) {
            const dataset::NameRef n = dataset::NameAt(r.data, k);
            if (n.fault != dataset::NameRef::kNone) return;
            // Stands before the test of told, because K313 is reported at each record that uses an
            // empty name.
            if (n.bytes.empty()) want += "K313 " + section + " " + std::to_string(at) + "\n";
            if (told[static_cast<std::size_t>(k)]) return;
            told[static_cast<std::size_t>(k)] = true;
            if (!dataset::cp932::Decodes(n.bytes)) want += "K310 name text " + std::to_string(k) + "\n";
            if (n.cut) want += "K311 name text " + std::to_string(k) + "\n";
        };
        for (std::size_t s = 0; s < r.data.stations.size(); ++s) {
            expect("stations", static_cast<int64_t>(s), r.data.stations[s].name);
            // A negative reading number means that there is no name to fetch.
            if (r.data.stations[s].yomi >= 0) expect("stations", static_cast<int64_t>(s), r.data.stations[s].yomi);
        }
        for (std::size_t ro = 0; ro < r.data.routes.size(); ++ro)
            expect("routes", static_cast<int64_t>(ro), r.data.routes[ro].name);
        for (const Notice& n : dataset::Check(r, dataset::CheckOptions{0}))
            if (n.code == "K310" || n.code == "K311" || n.code == "K313")
                got += n.code + " " + n.section + " " + std::to_string(n.index) + "\n";
        // Each code's notices in the order found; the codes in order.
        auto sorted = [](const std::string& lines) {
            std::vector<std::string> v;
            std::size_t from = 0;
            // Splits at the line ends. Text behind the last one would be dropped, so every line
            // added above ends in one.
            for (std::size_t at; (at = lines.find('\n', from)) != std::string::npos; from = at + 1)
                v.push_back(lines.substr(from, at - from));
            // Compares the four characters of the code only; the stable sort keeps the order
            // within a code, which therefore still counts.
            std::stable_sort(v.begin(), v.end(), [](const std::string& x, const std::string& y) {
                return x.substr(0, 4) < y.substr(0, 4);
            });
            return v;
        };
        EXPECT_EQ(sorted(got), sorted(want));
        // Keeps the comparison from passing on two empty lists.
        EXPECT_FALSE(want.empty());
    }
}

// The quick CP932 test answers as cp932::Decodes on every single byte and
// every two-byte code, alone and in a text.
TEST(Cp932Checker, AgreesWithTheConverter) {
    // One checker answers all the questions, so an answer must not depend on the texts asked about
    // before.
    dataset::Cp932Checker quick;
    // Starts at 1, as a zero byte ends a name and is no part of it.
    for (int b = 1; b < 256; ++b) {
        const std::string s(1, static_cast<char>(b));
        EXPECT_EQ(quick.Decodes(s), dataset::cp932::Decodes(s)) << b;
    }
    // Counts the differences instead of reporting each: the loop covers 31,744 codes, each asked
    // about twice.
    int differ = 0;
    for (int code = 0x8100; code <= 0xFCFF; ++code) {
        // Built from a list of characters, so a second byte of zero stays in the string.
        const std::string s = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
        differ += quick.Decodes(s) != dataset::cp932::Decodes(s);
        // The neighbours show whether the checker steps on by the right number of bytes: a wrong
        // step would pair the bytes of 東 differently.
        const std::string in_text = "A" + s + "\x93\x8C";  // "東"
        differ += quick.Decodes(in_text) != dataset::cp932::Decodes(in_text);
    }
    EXPECT_EQ(differ, 0);
    EXPECT_FALSE(quick.Decodes("\x93"));  // a lead byte cut by the end
    EXPECT_TRUE(quick.Decodes(""));
}

}  // namespace
