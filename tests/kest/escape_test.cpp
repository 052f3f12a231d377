// Names that would command a terminal: in check's and route's text and in
// messages on stderr, control bytes and backslashes are escapes, so that what
// is shown says which bytes a name holds (\x81 the byte, \\x81 the four
// characters), and JSON keeps the names' own characters.
#include <gtest/gtest.h>

#include <string>

#include "harness.h"

namespace {

using kesttest::RunKest;
using kesttest::RunResult;

// Stations 0 to 2 on a route; 3 to 5 without a link, which check names.
const char* const kDesc =
    "station \"A\\x1B[2J\"\n"
    "station \"B\\x0D\\x0Aforged: ok\"\n"
    "station \"C\\\\D\"\n"
    "station \"\\\\x81\"\n"
    "station \"\\x81\"\n"
    "station \"T\\x1B]0;title\\x07\"\n"
    "route \"R\\x7F\"\n"
    "sta #0 #1 #2\n"
    "auto\n";

class Escape : public ::testing::Test {
  protected:
    void SetUp() override {
        const RunResult b = RunKest({"build", "-", "-o", "esc.dat", "--force"}, kDesc);
        ASSERT_EQ(b.status, 0) << b.err;
    }
};

TEST_F(Escape, CheckShowsEveryByteOfANameUnambiguously) {
    const RunResult r = RunKest({"check", "esc.dat"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "esc.dat: warning K310: name text #4, offset 223: name 4 (the name of station 4) is not valid "
              "CP932: \"\\x81\"\n"
              "esc.dat: info K122: stations #3, offset 116: station 3 \"\\\\x81\" has no link: no route serves it "
              "in the graph\n"
              "esc.dat: info K122: stations #4, offset 122: station 4 \"\\x81\" has no link: no route serves it in "
              "the graph\n"
              "esc.dat: info K122: stations #5, offset 128: station 5 \"T\\x1B]0;title\\x07\" has no link: no "
              "route serves it in the graph\n"
              "esc.dat: 0 errors, 1 warning, 3 infos\n");
}

TEST_F(Escape, RouteTextAndMessagesEscapeWhileJsonKeepsTheCharacters) {
    const RunResult r = RunKest({"route", "esc.dat", "#0", "#2"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "  0  A\\x1B[2J  R\\x7F  (link 0)\n"
              "  1  B\\x0D\\x0Aforged: ok  R\\x7F  (link 1)\n"
              "  2  C\\\\D  R\\x7F  (link 2)\n"
              "total 2\n");
    const RunResult json = RunKest({"route", "esc.dat", "#0", "#1", "--json"});
    EXPECT_NE(json.out.find("\"A\\u001b[2J\""), std::string::npos) << json.out;

    // The user's own text, in a message, and a file name.
    const RunResult typed = RunKest({"route", "esc.dat", "Z\x1B[2J\\", "#2"});
    EXPECT_EQ(typed.status, 2);
    EXPECT_EQ(typed.err, "kest: route: no station is named or read \"Z\\x1B[2J\\\\\"\n");
    const RunResult file = RunKest({"check", "no\x1B]0;x\x07.dat"});
    EXPECT_EQ(file.err, "kest: no\\x1B]0;x\\x07.dat: No such file or directory\n");
}

}  // namespace
