// kest check end to end: its exact text, the JSON document, the exit
// statuses over several files, and the kept inputs of its fuzz target.
#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

#include "../../fuzz/regress_case.h"
#include "fixtures.h"
#include "harness.h"

namespace {

using dataset::DataSet;
using kesttest::Clean;
using kesttest::RunKest;


// An error (link 1's route), a warning (the cancel bit on link 0's entry)
// and an info (link 2 without transfers; link 1 still leads to it).
DataSet Faulty() {
    // Each of the three edits below breaks a different link, so the counts and offsets expected by
    // the tests that use this data depend on the exact layout of Clean().
    DataSet ds = Clean();
    // Clean() has one route, as the expected error text says, so 0 is the valid route number and 4
    // is out of range.
    ds.links[1].r_id = 4;
    // 0x8001 is the cancel bit 0x8000 plus link number 1. The expected warning still says that the
    // entry leads to link 1, so the bit must be taken off before the number is used.
    ds.links[0].entries[0].a_idx = 0x8001;
    ds.links[2].entries.clear();
    return ds;
}

TEST(CheckCommand, ListsEachNoticeAndASummaryLine) {
    const std::string file = kesttest::WriteData("faulty.dat", Faulty());
    const kesttest::RunResult r = RunKest({"check", file});
    // The whole text is compared, so order counts too: the error on link 1 (offset 76) comes
    // before the warning on link 0 (offset 70). The notices are therefore not sorted by link or by
    // offset.
    EXPECT_EQ(r.out,
              "faulty.dat: error K102: links #1, offset 76: link 1 names route 4, but the file has 1 route; kestview "
              "kinds 1 and 2 stop here with \"Assertion failed: index < Num_r, file base.cpp, line 221\"\n"
              "faulty.dat: warning K110: links #0, offset 70: entry 0 of link 0 (\"青山\" on \"中央線\") leads to link 1 "
              "with the cancel bit set (a_idx 0x8001); the loader ignores the bit, and the transfer stays in the "
              "graph\n"
              "faulty.dat: info K120: links #2, offset 88: link 2 (\"白金\" on \"中央線\") has no transfers (an empty "
              "chain)\n"
              "faulty.dat: 1 error, 1 warning, 1 info\n");
    // Notices are the command's normal output and go to stdout. Stderr stays empty even though the
    // file has an error.
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 1);

    const kesttest::RunResult ok = RunKest({"check", kesttest::WriteData("clean.dat", Clean())});
    EXPECT_EQ(ok.out, "clean.dat: ok\n");
    EXPECT_EQ(ok.status, 0);
    EXPECT_EQ(RunKest({"check", KEST_SAMPLE_DATA}).status, 0);
}

TEST(CheckCommand, ChecksEveryFileInOrderAndEndsWithTheWorstStatus) {
    const std::string clean = kesttest::WriteData("one.dat", Clean());
    const std::string faulty = kesttest::WriteData("two.dat", Faulty());
    // The last case passes the bare name adir, so this works as long as kest resolves relative
    // names against the tests' directory. Creating a directory that already exists is no error
    // here.
    std::filesystem::create_directories(kesttest::TempDir() + "/adir");
    // Each case gives the files in command line order, the status of the whole run, the closing
    // line of each file that could be read, and the exact stderr text. Cases with a bad file put
    // it before a good one, to show that the run goes on.
    const struct {
        std::vector<std::string> files;
        int status;
        std::string summaries, err;
    } cases[] = {
        {{clean, clean}, 0, "one.dat: ok\none.dat: ok\n", ""},
        {{clean, faulty}, 1, "one.dat: ok\ntwo.dat: 1 error, 1 warning, 1 info\n", ""},
        // An unreadable file is named on stderr; the others are still checked.
        {{faulty, "missing.dat", clean}, 2, "two.dat: 1 error, 1 warning, 1 info\none.dat: ok\n",
         "kest: missing.dat: No such file or directory\n"},
        {{"adir", clean}, 2, "one.dat: ok\n", "kest: adir: Is a directory\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"check"};
        args.insert(args.end(), c.files.begin(), c.files.end());
        const kesttest::RunResult r = RunKest(args);
        std::string summaries;
        for (std::size_t at = 0; at < r.out.size();) {
            const std::size_t nl = r.out.find('\n', at);
            // The piece keeps its newline, which lets the tests below match a word at the very end
            // of the line.
            const std::string line = r.out.substr(at, nl - at + 1);
            // Singular and plural are both looked for, since the closing line says "1 info" but
            // "11 infos". Notice lines are dropped. A closing line that ends with the remark about
            // notices not listed would match none of the three patterns, and no case here produces
            // one.
            if (line.find(": ok\n") != std::string::npos || line.find(" infos\n") != std::string::npos ||
                line.find(" info\n") != std::string::npos)
                summaries += line;
            at = nl + 1;
        }
        EXPECT_EQ(summaries, c.summaries) << c.files[0];
        EXPECT_EQ(r.err, c.err);
        // The status is the highest of the single results and not that of the last file: faulty,
        // missing and clean give 1, 2 and 0, and the run ends with 2.
        EXPECT_EQ(r.status, c.status);
    }
}

TEST(CheckCommand, UsageErrorsEndWithStatus2) {
    const kesttest::RunResult none = RunKest({"check"});
    EXPECT_EQ(none.status, 2);
    EXPECT_EQ(none.out, "");
    // rfind with position 0 can match at the very start and nowhere else, so this is a test for a
    // prefix.
    EXPECT_EQ(none.err.rfind("kest: ", 0), 0u) << none.err;
    EXPECT_EQ(RunKest({"check", "--no-such-option", "x.dat"}).status, 2);
    // After --, a name that starts with a dash is a file.
    kesttest::WriteData("-dash.dat", Clean());
    const kesttest::RunResult dash = RunKest({"check", "--", "-dash.dat"});
    EXPECT_EQ(dash.out, "-dash.dat: ok\n");
    EXPECT_EQ(dash.status, 0);
}

TEST(CheckCommand, JsonHoldsEveryFileWithItsNoticesAndWhatKestviewDoes) {
    const std::string faulty = kesttest::WriteData("faulty.dat", Faulty());
    // One faulty, one missing and one good file, which become files[0], files[1] and files[2] in
    // the document. The missing one alone raises the status from 1 to 2.
    const kesttest::RunResult r = RunKest({"check", "--json", faulty, "missing.dat", KEST_SAMPLE_DATA});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "kest: missing.dat: No such file or directory\n");
    ASSERT_FALSE(r.out.empty());
    EXPECT_EQ(r.out.back(), '\n');
    // The layout of every document: a member a line, a file a line.
    EXPECT_EQ(r.out.rfind("{\n\"format\":\"kest-check\",\n\"format_version\":1,\n\"files\":[\n{\"file\":\"faulty.dat\",", 0), 0u)
        << r.out;
    // The opening checked above takes four lines and the three files one each, which leaves two
    // lines to close the array and the object: 4 + 3 + 2 = 9.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 9) << r.out;
    const nlohmann::json doc = nlohmann::json::parse(r.out);
    // This has to stop the test on failure: doc is const, and indexing a const array past its end
    // is undefined in nlohmann::json.
    ASSERT_EQ(doc["files"].size(), 3u);

    const nlohmann::json& f = doc["files"][0];
    EXPECT_EQ(f["file"], "faulty.dat");
    EXPECT_EQ(f["readable"], true);
    EXPECT_EQ(f["errors"], 1);
    EXPECT_EQ(f["warnings"], 1);
    EXPECT_EQ(f["infos"], 1);
    EXPECT_EQ(f["not_listed"], 0);
    ASSERT_EQ(f["notices"].size(), 3u);
    const nlohmann::json& n = f["notices"][0];
    EXPECT_EQ(n["code"], "K102");
    EXPECT_EQ(n["severity"], "error");
    EXPECT_EQ(n["section"], "links");
    EXPECT_EQ(n["index"], 1);
    EXPECT_EQ(n["offset"], 76);
    EXPECT_EQ(n["message"].get<std::string>().rfind("link 1 names route 4", 0), 0u);
    EXPECT_EQ(f["notices"][1]["message"].get<std::string>().find("entry 0 of link 0 (\"青山\" on \"中央線\") leads to link 1"), 0u);
    // A list of pairs that each start with a string becomes a JSON object. Kinds 1 and 2 carry the
    // message that the text output quotes for K102; null stands for a kind with no such message.
    const nlohmann::json kinds = {{"0", nullptr},
                                  {"1", "Assertion failed: index < Num_r, file base.cpp, line 221"},
                                  {"2", "Assertion failed: index < Num_r, file base.cpp, line 221"},
                                  {"3", nullptr},
                                  {"4", nullptr},
                                  {"6", nullptr},
                                  {"7", nullptr}};
    // Whole objects are compared, so a missing key or an extra one, such as "5", fails as well as
    // a wrong value.
    EXPECT_EQ(f["kestview"], kinds);

    EXPECT_EQ(doc["files"][1]["file"], "missing.dat");
    EXPECT_EQ(doc["files"][1]["readable"], false);
    // A file that could not be read has null in place of the object with the kinds.
    EXPECT_EQ(doc["files"][1]["kestview"], nullptr);
    EXPECT_EQ(doc["files"][2]["notices"], nlohmann::json::array());
    EXPECT_EQ(doc["files"][2]["errors"], 0);

    // A notice without an index or an offset has nulls there: one folded
    // by the limit per code.
    DataSet many = Clean();
    // Twelve added stations give twelve K122 notices, two more than the ten listed for one code.
    for (int i = 0; i < 12; ++i) many.stations.push_back({"駅" + std::to_string(i), std::nullopt});
    const nlohmann::json folded = nlohmann::json::parse(RunKest({"check", "--json", kesttest::WriteData("many.dat", many)}).out);
    const nlohmann::json& notices = folded["files"][0]["notices"];
    // Ten notices are listed singly and one more stands for the rest, so the folded one is at
    // index 10.
    ASSERT_EQ(notices.size(), 11u);
    EXPECT_EQ(notices[10]["code"], "K122");
    EXPECT_EQ(notices[10]["index"], nullptr);
    EXPECT_EQ(notices[10]["offset"], nullptr);
    // This counts the notices left out, 12 - 10 = 2, without the folded notice that reports them.
    EXPECT_EQ(folded["files"][0]["not_listed"], 2);
}

TEST(CheckCommand, TenNoticesOfACodeUnlessAll) {
    DataSet many = Clean();
    for (int i = 0; i < 12; ++i) many.stations.push_back({"駅" + std::to_string(i), std::nullopt});
    const std::string file = kesttest::WriteData("many.dat", many);
    const kesttest::RunResult some = RunKest({"check", file});
    // The total of 11 infos is the ten listed plus the folding notice itself; the two left out are
    // given apart from it, in brackets.
    EXPECT_NE(some.out.find("many.dat: info K122: stations: and 2 more notices of K122, not listed\n"
                            "many.dat: 0 errors, 0 warnings, 11 infos (2 more notices not listed; --all lists them)\n"),
              std::string::npos)
        << some.out;
    // Infos alone do not raise the status, however many there are.
    EXPECT_EQ(some.status, 0);
    const kesttest::RunResult all = RunKest({"check", "--all", file});
    // With --all a later station gets a line of its own, and the total becomes the true 12 with no
    // folding notice added.
    EXPECT_NE(all.out.find("many.dat: info K122: stations #14, offset "), std::string::npos) << all.out;
    EXPECT_NE(all.out.find("many.dat: 0 errors, 0 warnings, 12 infos\n"), std::string::npos) << all.out;
}

// The fuzz target's kept inputs (fuzz/regress-check): each must end as kept.
TEST(CheckCommand, EveryKeptInputOfTheFuzzTargetEndsAsKept) {
    const auto files = kestfuzz::RegressFiles(std::string(KEST_SOURCE_DIR) + "/fuzz/regress-check");
    // Without this, an empty list of inputs would let the test pass with nothing checked.
    ASSERT_FALSE(files.empty());
    for (const std::filesystem::path& path : files) {
        SCOPED_TRACE(path.filename().string());
        kestfuzz::RegressCase c;
        std::string error;
        // An input that cannot be loaded ends the whole test here, so the inputs after it are not
        // run.
        ASSERT_TRUE(kestfuzz::LoadRegressCase(path, &c, &error)) << error;
        std::vector<std::string> args = {"check"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // Each input is written under the same name, so the name that kest prints does not change
        // from one input to the next. The file comes last, after the kept options.
        args.push_back(kesttest::WriteBytes("check.dat", c.file));
        const kesttest::RunResult r = RunKest(args);
        // Finds the newline before the last line by starting the search one character ahead of the
        // final one. For "a\nb\n" the size is 4, the search starts at 2 and finds 1, and the last
        // line is "b\n". With a single line nothing is found, and the whole output is taken.
        const std::size_t from = r.out.rfind('\n', r.out.size() >= 2 ? r.out.size() - 2 : 0);
        const std::string last = r.out.substr(from == std::string::npos ? 0 : from + 1);
        // The final newline is part of the comparison, since a kept input also records whether its
        // output ended with one.
        EXPECT_EQ(last, c.last + (c.last_has_eol ? "\n" : ""));
        EXPECT_EQ(r.status, c.status);
        // The same file as JSON parses.
        args.insert(args.begin() + 1, "--json");
        // accept reports bad JSON by returning false, where parse would throw.
        EXPECT_TRUE(nlohmann::json::accept(RunKest(args).out));
    }
}

}  // namespace
