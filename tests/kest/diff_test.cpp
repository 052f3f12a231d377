// kest diff end to end: pairs of descriptions that differ by one change of
// each kind, and by several at once, each compared with the exact list
// expected; files that are the same data set (the same file twice, a file
// and its dump) or the same data set laid out otherwise; the JSON form; and
// the sides that cannot be read.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "harness.h"

namespace {

using kesttest::RunKest;
using kesttest::RunResult;

// The stream is a temporary that closes at the end of the statement, so the text is on disk before
// the name is returned. Binary mode keeps the bytes as given. The name comes back without the
// directory, which is the form the tests hand to kest and the form its messages repeat.
std::string Write(const std::string& name, const std::string& text) {
    std::ofstream(kesttest::TempDir() + "/" + name, std::ios::binary) << text;
    return name;
}

// Three stations on two routes, with links and nodes given one by one, so
// that a change of one record changes nothing else.
const std::string kBase =
    "station 東京 とうきょう\n"
    "station 神田 かんだ\n"
    "station 上野 うえの\n"
    "route JR中央線 xfer=8 company=JR flags=0x0001\n"
    "sta 東京 神田 上野\n"
    "route 銀座線 xfer=3\n"
    "sta 上野 神田\n"
    "link 東京@JR中央線\n"
    "link 神田@JR中央線\n"
    "link 神田@銀座線\n"
    "entry 東京@JR中央線 神田@JR中央線=2\n"
    "entry 神田@JR中央線 東京@JR中央線=2 神田@銀座線=3\n"
    "entry 神田@銀座線 神田@JR中央線=8\n";

// kBase with every `from` replaced by its `to`, edit after edit.
std::string Edit(std::vector<std::pair<std::string, std::string>> edits) {
    // Edits run in order on the same text, so a later `from` has to match what the earlier ones
    // left: once 神田 has become 神田駅, it must be spelt 神田駅.
    std::string s = kBase;
    for (const auto& [from, to] : edits) {
        // A `from` that is not found fails the test, since otherwise a mistyped edit would quietly
        // compare kBase with itself. EXPECT rather than ASSERT, because ASSERT cannot be used in a
        // function that returns a value.
        EXPECT_NE(s.find(from), std::string::npos) << from;
        // The search goes on behind the inserted text. With 神田 -> 神田駅 the replacement contains the
        // searched name, and a search from `at` would find it again without end.
        for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
            s.replace(at, from.size(), to);
    }
    return s;
}

// Each call overwrites old.txt and new.txt, so a test that needs both sides of two comparisons has
// to write files of its own. The options in `more` go after the two file names.
RunResult Diff(const std::string& a, const std::string& b, std::vector<std::string> more = {}) {
    Write("old.txt", a);
    Write("new.txt", b);
    std::vector<std::string> args = {"diff", "old.txt", "new.txt"};
    args.insert(args.end(), more.begin(), more.end());
    return RunKest(args);
}

// One pair of descriptions and the complete text kest diff must print for it. `what` appears only
// in the trace of a failure, and `options` may be left out of a table row.
struct Case {
    const char* what;
    std::string old_text, new_text;
    std::string out;
    std::vector<std::string> options = {};
};

// Fits only pairs that differ, since it insists on status 1. The output is compared whole, so a
// change reported in excess fails a case just as a missing one does. Pairs that are the same
// (status 0) and sides that cannot be read (status 2) have tests of their own.
void Expect(const Case& c) {
    SCOPED_TRACE(c.what);
    const RunResult r = Diff(c.old_text, c.new_text, c.options);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.status, 1);
}

// Stations are matched by name first, but a new name with the same reading is still reported as a
// rename and not as one station removed and another added. An index in an added line is that of
// the new file and in a removed line that of the old: kBase holds 0 to 2, so one appended station
// is 3.
TEST(KestDiff, StationChanges) {
    // The rename to an escaped name also has to rewrite the references to 東京, which would no
    // longer resolve: `#0` stands for station 0 in a sta line and for link 0 in an entry line. In
    // the rows with 品川 the appended stations are 3, 4 and 5, which is why the key of the second
    // one reads #4.
    const Case cases[] = {
        {"added", kBase, kBase + "station 秋葉原 あきはばら\n",
         "+ station 秋葉原 index=3 reading=あきはばら work=0\n"
         "1 change: stations 1 added\n"},
        {"removed", kBase + "station 末尾\n", kBase,
         "- station 末尾 index=3 reading=none work=0\n"
         "1 change: stations 1 removed\n"},
        // Its members and links stay, and are not listed again.
        {"renamed", kBase, Edit({{"神田", "神田駅"}}),
         "~ station 神田: name 神田 -> 神田駅\n"
         "1 change: stations 1 changed\n"},
        {"readings changed", kBase, Edit({{"とうきょう", "とおきょう"}, {"うえの", "-"}}),
         "~ station 東京: reading とうきょう -> とおきょう\n"
         "~ station 上野: reading うえの -> none\n"
         "2 changes: stations 2 changed\n"},
        // As kest's other text outputs show names: a backslash and a
        // control byte as escapes, so that a name cannot end a line.
        {"renamed to a name with a backslash and a line end", kBase,
         Edit({{"station 東京 とうきょう", "station \"東\\\\京\\x0A\" とうきょう"}, {" 東京 神田 上野", " #0 神田 上野"},
               {"link 東京@", "link #0@"}, {"entry 東京@JR中央線", "entry #0"}, {" 東京@JR中央線=2", " #0=2"}}),
         "~ station 東京: name 東京 -> 東\\\\京\\x0A\n"
         "1 change: stations 1 changed\n"},
        {"work word", kBase, Edit({{"かんだ", "かんだ work=7"}}),
         "~ station 神田: work 0 -> 7\n"
         "1 change: stations 1 changed\n"},
        // Two stations of one name: the reading tells them apart, and the
        // key their index.
        {"a name twice", kBase + "station 品川 しながわ\nstation 品川 しながわ\n",
         kBase + "station 品川 しながわ\nstation 品川 しながわ work=1\n",
         "~ station 品川 #4: work 0 -> 1\n"
         "1 change: stations 1 changed\n"},
        // The one changed among three of one name and reading leaves the
        // other two with their own.
        {"one of three alike", kBase + "station 品川 しながわ\nstation 品川 しながわ\nstation 品川 しながわ\n",
         kBase + "station 品川 しながわ\nstation 品川 しなかわ\nstation 品川 しながわ\n",
         "~ station 品川 #4: reading しながわ -> しなかわ\n"
         "1 change: stations 1 changed\n"},
    };
    // The cases share the two file names but not their contents, as each one writes both files
    // anew.
    for (const Case& c : cases) Expect(c);
}

// A renamed station whose reading changed too is another station by name,
// and the same one by index.
TEST(KestDiff, ByIndexMatchesRenamedStationsAndRoutes) {
    // The second edit looks for 神田駅 かんだ, which exists only after the first has run. Name and
    // reading both change, so neither is left to recognise the station by.
    const std::string renamed = Edit({{"神田", "神田駅"}, {"神田駅 かんだ", "神田駅 かんだえき"}, {"銀座線", "銀座新線"}});
    Expect({"by index", kBase, renamed,
            "~ station 神田: name 神田 -> 神田駅\n"
            "~ station 神田: reading かんだ -> かんだえき\n"
            "~ route 銀座線: name 銀座線 -> 銀座新線\n"
            "3 changes: stations 2 changed; routes 1 changed\n",
            {"--by-index"}});
    // The same pair without --by-index. Station 1 now counts as one removed and one added, and
    // links go with it, because their keys are made of the station's and the route's names. The
    // full list is long, so only telling lines are looked for.
    const RunResult by_name = Diff(kBase, renamed);
    EXPECT_EQ(by_name.status, 1);
    EXPECT_NE(by_name.out.find("- station 神田 index=1 reading=かんだ work=0\n"), std::string::npos) << by_name.out;
    EXPECT_NE(by_name.out.find("+ station 神田駅 index=1 reading=かんだえき work=0\n"), std::string::npos);
    EXPECT_NE(by_name.out.find("- link 神田@銀座線 index=2 nodes=1\n"), std::string::npos);
}

// A change is counted per field, not per record: four edited fields of one route make "4 changes:
// routes 4 changed". An added or removed route gives the number of its members in its own line and
// does not list them again.
TEST(KestDiff, RouteAndMemberChanges) {
    // The explicit `:N` values keep a case down to one change. Without 上野:2 in the removal, 上野
    // would follow 東京 at pos 1 and be reported as well. In the insertion 神田 follows 東京:7 and so
    // goes from pos 1 to 8, while its shift from second to third place is not reported. In the
    // move only 東京 is listed, though the other two each come one place earlier.
    const Case cases[] = {
        {"cost, flags, company and loop", kBase,
         Edit({{"xfer=8 company=JR flags=0x0001", "xfer=9 company=JR中央 flags=0x0003 ring=5"}}),
         "~ route JR中央線: xfer 8 -> 9\n"
         "~ route JR中央線: flags 0x0001 -> 0x0003\n"
         "~ route JR中央線: company JR -> JR中央\n"
         "~ route JR中央線: ring 0 -> 5\n"
         "4 changes: routes 4 changed\n"},
        {"added", kBase, kBase + "route 京浜線 xfer=2\nsta 東京:4 上野:9\n",
         "+ route 京浜線 index=2 xfer=2 flags=0x0000 company=\"\" ring=0 members=2\n"
         "1 change: routes 1 added\n"},
        {"removed", kBase + "route 京浜線\n", kBase,
         "- route 京浜線 index=2 xfer=0 flags=0x0000 company=\"\" ring=0 members=0\n"
         "1 change: routes 1 removed\n"},
        // Positions follow the one before unless given.
        {"a member inserted", kBase, Edit({{"sta 上野 神田\n", "sta 上野 東京:7 神田\n"}}),
         "+ member 東京@銀座線 position=1 pos=7\n"
         "~ member 神田@銀座線: pos 1 -> 8\n"
         "2 changes: members 1 added, 1 changed\n"},
        {"a member removed", kBase, Edit({{"sta 東京 神田 上野", "sta 東京 上野:2"}}),
         "- member 神田@JR中央線 position=1 pos=1\n"
         "1 change: members 1 removed\n"},
        {"a member moved", kBase, Edit({{"sta 東京 神田 上野", "sta 神田:1 上野:2 東京:0"}}),
         "~ member 東京@JR中央線: position 0 -> 2\n"
         "1 change: members 1 changed\n"},
    };
    for (const Case& c : cases) Expect(c);
}

// A node is keyed by its link and its target link, written `link > target`. Unlike a route's
// members, the nodes of a removed link are listed beside it and counted in their own section.
TEST(KestDiff, LinkAndNodeChanges) {
    // In the cancelled node, 32769 is 32768 + 1: bit 15 marks the cancelling and the remaining
    // bits still name link 1. The key therefore stays the same, and the change is one of the field
    // `cancel`, not a node removed and another added. In the same way a repeated entry changes the
    // cost from 8 to 6 and adds no second node.
    const Case cases[] = {
        {"a link added", kBase, kBase + "link 上野@銀座線\n",
         "+ link 上野@銀座線 index=3 nodes=0\n"
         "1 change: links 1 added\n"},
        {"a link removed with its node", kBase + "link 上野@銀座線 神田@銀座線=1\n", kBase,
         "- link 上野@銀座線 index=3 nodes=1\n"
         "- node 上野@銀座線 > 神田@銀座線 cost=1 cancel=no\n"
         "2 changes: links 1 removed; nodes 1 removed\n"},
        {"a node added", kBase, kBase + "entry 東京@JR中央線 神田@銀座線=5\n",
         "+ node 東京@JR中央線 > 神田@銀座線 cost=5 cancel=no\n"
         "1 change: nodes 1 added\n"},
        {"a node's cost", kBase, Edit({{"神田@JR中央線=8", "神田@JR中央線=9"}}),
         "~ node 神田@銀座線 > 神田@JR中央線: cost 8 -> 9\n"
         "1 change: nodes 1 changed\n"},
        // Link 1 with bit 15 set.
        {"a node cancelled", kBase, Edit({{"神田@JR中央線=8", "#32769=8"}}),
         "~ node 神田@銀座線 > 神田@JR中央線: cancel no -> yes\n"
         "1 change: nodes 1 changed\n"},
        // The last entry for a target gives the node its cost.
        {"an entry repeated", kBase, kBase + "entry 神田@銀座線 神田@JR中央線=6\n",
         "~ node 神田@銀座線 > 神田@JR中央線: cost 8 -> 6\n"
         "1 change: nodes 1 changed\n"},
    };
    for (const Case& c : cases) Expect(c);
}

// Sections come in the order stations, routes, members, links, nodes, whatever the order of the
// edits, and the tally follows it: 2 + 1 + 1 + 1 + 2 = 7.
TEST(KestDiff, SeveralChangesAtOnceAreGroupedBySection) {
    // The rename comes first, so every later edit and the appended link spell the station 神田駅.
    const std::string changed =
        Edit({{"神田", "神田駅"}, {"xfer=3", "xfer=4"}, {"sta 上野 神田駅\n", "sta 上野 神田駅 東京\n"},
              {"神田駅@JR中央線=8", "神田駅@JR中央線=7"}}) +
        "station 秋葉原 あきはばら\nlink 東京@銀座線 神田駅@銀座線=1\n";
    // The station's own line is keyed by its old name, while the node's line below uses the new
    // one. The rename by itself brings no member, link or node into the list.
    Expect({"several", kBase, changed,
            "~ station 神田: name 神田 -> 神田駅\n"
            "+ station 秋葉原 index=3 reading=あきはばら work=0\n"
            "~ route 銀座線: xfer 3 -> 4\n"
            "+ member 東京@銀座線 position=2 pos=2\n"
            "+ link 東京@銀座線 index=3 nodes=1\n"
            "~ node 神田駅@銀座線 > 神田駅@JR中央線: cost 8 -> 7\n"
            "+ node 東京@銀座線 > 神田駅@銀座線 cost=1 cancel=no\n"
            "7 changes: stations 1 added, 1 changed; routes 1 changed; members 1 added; links 1 added; nodes 1 "
            "added, 1 changed\n"});
}

}  // namespace

namespace {

// Builds a description into a data file and gives back the output name, so that the call can stand
// where a file is wanted. --force is needed because the repository test builds network.dat twice.
// A failed build is recorded, but the caller goes on.
std::string Build(const std::string& desc, const std::string& out) {
    const RunResult r = RunKest({"build", desc, "-o", out, "--force"});
    EXPECT_EQ(r.status, 0) << r.err;
    return out;
}

// Silence is part of the contract here: status 0 comes with nothing on either stream, where a pair
// with any difference gives status 1 and a list.
TEST(KestDiff, TheSameDataSetAndBytesIsStatusZeroAndNoText) {
    Write("base.txt", kBase);
    const std::string dat = Build("base.txt", "base.dat");
    const RunResult dump = RunKest({"dump", dat, "-o", "base.dump.txt"});
    ASSERT_EQ(dump.status, 0) << dump.err;
    // Either side may be a data file or a description, so the pairs mix the two: a file with
    // itself, with its own dump, with the text it was built from, and the sample with its
    // description.
    const std::vector<std::pair<std::string, std::string>> pairs = {
        {dat, dat}, {dat, "base.dump.txt"}, {"base.txt", dat}, {KEST_SAMPLE_DATA, KEST_SAMPLE_DESC}};
    for (const auto& [a, b] : pairs) {
        SCOPED_TRACE(a + " " + b);
        const RunResult r = RunKest({"diff", a, b});
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
    // Standard input is either side.
    const RunResult in = RunKest({"diff", "-", dat}, kBase);
    EXPECT_EQ(in.out, "");
    EXPECT_EQ(in.status, 0);
}

// Differences of layout alone still give status 1, as Expect demands, but they are listed under
// `layout` and no station, route, link or node line appears.
TEST(KestDiff, TheSameDataSetLaidOutOtherwise) {
    // The stations in another order: the same stations, routes and links.
    const std::string swapped = Edit({{"station 東京 とうきょう\nstation 神田 かんだ\nstation 上野 うえの\n",
                                       "station 上野 うえの\nstation 東京 とうきょう\nstation 神田 かんだ\n"}});
    // kBase has 1 + 2 + 1 = 4 nodes, the count that the header line overrides with 99. In the
    // second case the three bytes of station_gap go, which moves the tables behind it down by 3
    // (101 -> 98, 171 -> 168, 187 -> 184). The flags also lie behind the one new byte of flag_gap,
    // so they move by 3 - 1 = 2 (243 -> 241).
    const Case cases[] = {
        {"bytes after the sections and a header field", kBase, kBase + "trailer 00 FF\nheader num_node=99\n",
         "~ layout header: num_node 4 -> 99\n"
         "~ layout trailer: bytes none -> 00 FF\n"
         "2 changes: layout 2 changed\n"},
        {"bytes between the sections", kBase + "station_gap 01 02 03\n", kBase + "flag_gap 04\n",
         "~ layout header: ofs_station 101 -> 98\n"
         "~ layout header: ofs_flags 243 -> 241\n"
         "~ layout header: ofs_name_index 171 -> 168\n"
         "~ layout header: ofs_name_text 187 -> 184\n"
         "~ layout station_gap: bytes 01 02 03 -> none\n"
         "~ layout flag_gap: bytes none -> 04\n"
         "6 changes: layout 6 changed\n"},
        {"the station table's order", kBase, swapped,
         "~ layout name pool: names in other places 2\n"
         "~ layout name numbers: records renumbered 3\n"
         "~ layout reading order: entries moved 3\n"
         "~ layout table order: stations moved 3\n"
         "4 changes: layout 4 changed\n"},
    };
    for (const Case& c : cases) Expect(c);
}

// The JSON form keeps the status codes of the text form. An edit and an appended station give one
// change of a field and one of a whole record, the two shapes an entry can take here.
TEST(KestDiff, JsonListsTheSameChanges) {
    Write("old.txt", kBase);
    Write("new.txt", Edit({{"xfer=3", "xfer=4"}}) + "station 秋葉原 -\n");
    const RunResult r = RunKest({"diff", "old.txt", "new.txt", "--json"});
    ASSERT_EQ(r.status, 1) << r.err;
    const nlohmann::json j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["format"], "kest-diff");
    EXPECT_EQ(j["format_version"], 1);
    EXPECT_EQ(j["old"], "old.txt");
    EXPECT_EQ(j["new"], "new.txt");
    EXPECT_EQ(j["same"], false);
    EXPECT_EQ(j["same_data"], false);
    // Compared as parsed values, so spacing and key order do not matter but types do: costs are
    // numbers, and a reading given as `-` is null, not the text "none". For an added record
    // `field` and `old` are null and `new` holds the whole record.
    const nlohmann::json expected = nlohmann::json::parse(R"([
        {"section": "stations", "op": "added", "key": "秋葉原", "field": null, "old": null,
         "new": {"index": 3, "reading": null, "work": 0}},
        {"section": "routes", "op": "changed", "key": "銀座線", "field": "xfer", "old": 3, "new": 4}])");
    EXPECT_EQ(j["changes"], expected);

    // JSON escapes names itself: the bytes of a name come as they decode.
    Write("renamed.txt", Edit({{"station 神田 かんだ", "station \"神\\\\田\\x0A\" かんだ"}, {" 神田 ", " #1 "},
                               {"神田\n", "#1\n"}, {"神田@", "#1@"}}));
    // In the edits above, the station line must be replaced first, because " 神田 " would match
    // there too and turn the station's own name into #1.
    const RunResult renamed = RunKest({"diff", "old.txt", "renamed.txt", "--json"});
    ASSERT_EQ(renamed.status, 1) << renamed.err;
    // The parsed name holds one backslash and a real line end, where the text form would show the
    // escapes `\\` and `\x0A`.
    EXPECT_EQ(nlohmann::json::parse(renamed.out)["changes"][0]["new"], "神\\田\n");

    // With no difference the object is still printed, and `changes` is an empty array rather than
    // absent, so a reader can loop over it without a check.
    const RunResult same = RunKest({"diff", "old.txt", "old.txt", "--json"});
    EXPECT_EQ(same.status, 0);
    const nlohmann::json s = nlohmann::json::parse(same.out);
    EXPECT_EQ(s["same"], true);
    EXPECT_EQ(s["changes"], nlohmann::json::array());
}

// Status 2 sets a failed comparison apart from status 1, which means that the files differ.
TEST(KestDiff, SidesThatCannotBeReadAreStatusTwo) {
    Write("old.txt", kBase);
    // The station table of kBase starts at byte 98, as the layout test shows, so a file cut to 100
    // bytes keeps the links in front of it and no whole table of stations.
    Write("cut.txt", kBase + "cut 100\n");
    Write("bad.txt", "station\n");
    // The whole command line and the exact message expected on standard error.
    struct Refusal {
        std::vector<std::string> args;
        std::string err;
    };
    const Refusal refusals[] = {
        {{"diff", "old.txt", "missing.dat"}, "kest: missing.dat: No such file or directory\n"},
        {{"diff", "old.txt", "cut.txt"},
         "kest: cut.txt: the file has 1 error that kestview does not get through; see `kest check cut.txt`, or "
         "give --lenient to go on with what can be read\n"},
        {{"diff", "bad.txt", "old.txt"}, "kest: diff: bad.txt:1: station: name missing\n"},
        {{"diff", "-", "-"}, "kest: diff: standard input can be only one of the two sides\n"},
    };
    // Nothing may reach standard output when a side is refused, or a script could take half a list
    // for a result.
    for (const Refusal& f : refusals) {
        const RunResult r = RunKest(f.args);
        EXPECT_EQ(r.err, f.err);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.status, 2);
    }
    // What can be read of the file cut short: its links, whose stations and
    // routes lie past its end.
    const RunResult lenient = RunKest({"diff", "old.txt", "cut.txt", "--lenient"});
    // With --lenient the damaged side is compared after all, so the status is that of a
    // difference.
    EXPECT_EQ(lenient.status, 1);
    EXPECT_NE(lenient.out.find("- station 東京 index=0 reading=とうきょう work=0\n"), std::string::npos);
    // Neither name of the link can be read any more, so its key falls back to the indexes of
    // station and route. Its one node is still there.
    EXPECT_NE(lenient.out.find("+ link #0@#0 index=0 nodes=1\n"), std::string::npos);
}

// The recipe of docs/diff.md in a repository of its own: git shows a data
// file's change as the lines of its dump, and runs kest diff as its difftool.
TEST(KestDiff, GitShowsDataFilesAsTextAndKestDiffAsItsDifftool) {
    // A directory of its own under the scratch directory, so that git finds this repository and
    // its settings and not those of the source tree.
    const std::string repo = kesttest::TempDir() + "/repo";
    std::filesystem::create_directories(repo);
    auto git = [&](std::vector<std::string> args) {
        // These go before the subcommand, where git expects its global options. The identity is
        // given here so that the commits do not depend on the settings of the machine.
        args.insert(args.begin(), {"-C", repo, "-c", "user.name=kest", "-c", "user.email=kest@example.org"});
        const RunResult r = kesttest::RunProgram("git", args);
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out;
    };
    git({"init", "-q"});
    // Git appends the name of a file holding the blob to this command and compares what it prints.
    git({"config", "diff.kest.textconv", std::string(KEST_BINARY) + " dump"});
    // The quotes and the dollar signs reach git as they are; the shell that runs the tool fills in
    // the two file names.
    git({"config", "difftool.kest.cmd", std::string(KEST_BINARY) + " diff \"$LOCAL\" \"$REMOTE\""});
    // Ties the data files to the `kest` diff driver set up above. Without this line the textconv
    // would not be used for them.
    Write("repo/.gitattributes", "*.dat diff=kest\n");
    Write("repo/base.txt", kBase);
    Write("repo/renamed.txt", Edit({{"神田", "神田駅"}}));
    Build("repo/base.txt", "repo/network.dat");
    git({"add", ".gitattributes", "network.dat"});
    git({"commit", "-q", "-m", "the network"});
    // Overwrites the tracked file. The commit with -a then takes this change alone, as the two
    // descriptions were never added and stay untracked.
    Build("repo/renamed.txt", "repo/network.dat");
    git({"commit", "-q", "-a", "-m", "神田 renamed"});

    const std::string log = git({"log", "-p", "--format=%s"});
    // The removed and the added line must stand directly together, which shows that git compared
    // the dumps line by line.
    EXPECT_NE(log.find("\n-station 神田 かんだ\n+station 神田駅 かんだ\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("Binary files"), std::string::npos) << log;

    // -y keeps git from asking before it starts the tool. kest diff ends with status 1 here, but
    // difftool does not pass that on unless told to, so the lambda's check for status 0 holds.
    const std::string tool = git({"difftool", "-y", "-t", "kest", "HEAD~1", "HEAD", "--", "network.dat"});
    EXPECT_EQ(tool, "~ station 神田: name 神田 -> 神田駅\n1 change: stations 1 changed\n");
}

}  // namespace
