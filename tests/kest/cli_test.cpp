// kest's own command line: version, help, and the one-line usage errors.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"

namespace {

using kesttest::Lines;
using kesttest::RunKest;

TEST(Cli, VersionIsOneLine) {
    const kesttest::RunResult r = RunKest({"--version"});
    EXPECT_TRUE(std::regex_match(r.out, std::regex(Lines("kest [0-9]+\\.[0-9]+\\.[0-9]+\n")))) << r.out;
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

TEST(Cli, HelpListsEveryCommandWithWhatItDoes) {
    const kesttest::RunResult r = RunKest({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    for (const std::string command : {"check", "view", "dump", "build", "export", "route", "graph"}) {
        // "  NAME   description" on a line of its own.
        const std::regex line("(^|\n)  " + command + " +[^ \r\n][^\r\n]*\r?\n");
        EXPECT_TRUE(std::regex_search(r.out, line)) << command << " in:\n" << r.out;
    }
    const kesttest::RunResult view = RunKest({"view", "--help"});
    EXPECT_EQ(view.status, 0);
    EXPECT_NE(view.out.find("Usage: kest view"), std::string::npos) << view.out;
    // The overview's closing lines are the overview's own.
    EXPECT_NE(r.out.find("Exit status: "), std::string::npos) << r.out;
    EXPECT_EQ(view.out.find("Run kest COMMAND --help"), std::string::npos) << view.out;
}

TEST(Cli, UsageErrorsAreOneLineOnStderrWithStatus2) {
    const struct {
        std::vector<std::string> args;
        std::string err;  // empty: any one line that starts "kest: "
    } cases[] = {
        {{}, "kest: no command given (see kest --help)\n"},
        {{"frobnicate"}, "kest: unknown command 'frobnicate' (see kest --help)\n"},
        {{"--frobnicate"}, "kest: unknown option '--frobnicate' (see kest --help)\n"},
        {{"--", "view"}, "kest: no command given (see kest --help)\n"},
        {{"view"}, "kest: view: FILE is required (see kest view --help)\n"},
        {{"view", "--frobnicate", "f.dat"}, ""},
        {{"--frobnicate", "view", "f.dat"}, ""},
    };
    for (const auto& c : cases) {
        std::string what;
        for (const std::string& a : c.args) what += " " + a;
        const kesttest::RunResult r = RunKest(c.args);
        EXPECT_EQ(r.status, 2) << what;
        EXPECT_EQ(r.out, "") << what;
        if (!c.err.empty()) {
            EXPECT_EQ(r.err, c.err) << what;
        } else {
            EXPECT_EQ(r.err.rfind("kest: ", 0), 0u) << what << ": " << r.err;
            EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << what << ": " << r.err;
        }
    }
}

TEST(Cli, DoubleDashEndsTheOptions) {
    // What follows -- is an argument even when it looks like an option.
    const kesttest::RunResult r = RunKest({"view", "--", "--help"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("--help -- "), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");
}

}  // namespace
