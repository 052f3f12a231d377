// kest dump and kest build end to end: the sample's description, the edit
// cycle a maintainer goes through, and how both commands fail.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dataset/model.h"
#include "harness.h"

namespace {

using kesttest::RunKest;
using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string, the same as an empty file, so the tests
// check the status of the command that wrote it before they compare contents.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Goes from char to uint8_t, so a byte such as 0xFF becomes 255 even where char is signed, and
// compares equal to the byte lists in the tests.
Bytes SlurpBytes(const std::string& path) {
    const std::string s = Slurp(path);
    return Bytes(s.begin(), s.end());
}

// For reading a file from the test process. Commands run through RunKest get the bare name
// instead.
std::string InTemp(const std::string& name) { return kesttest::TempDir() + "/" + name; }

// The files of the scratch directory, to see that nothing was left behind.
std::vector<std::string> Listing(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    // The directory is walked in no particular order, so two listings can only be compared once
    // sorted.
    std::sort(names.begin(), names.end());
    return names;
}

// The lines that hold a raw statement or a raw key.
std::vector<std::string> RawLines(const std::string& text) {
    // These statements are compared with the whole first word of a line, so a longer word that
    // merely starts with one does not count.
    static const char* const statements[] = {"header", "name_order", "yomi_order", "name_index", "name_text",
                                             "station_gap", "flag_gap", "trailer", "cut", "file"};
    static const char* const keys[] = {"name_no=", "yomi_no=", "max_sta=", "num_sta=", "count="};
    std::vector<std::string> raw;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // A line without a space gives npos, and substr then takes all of it, which is how a bare
        // `file` is recognised.
        const std::string first = line.substr(0, line.find(' '));
        bool is_raw = false;
        for (const char* s : statements) is_raw |= first == s;
        // The space in front makes the key start a word: ` count=` matches, while a longer key
        // that ends in `count=` does not.
        for (const char* k : keys) is_raw |= line.find(std::string(" ") + k) != std::string::npos;
        if (is_raw) raw.push_back(line);
    }
    return raw;
}

// Dump and build must be exact inverses on the sample, and the dump must manage without raw
// statements: the tables they would spell out have to follow from the stations, routes and links
// alone.
TEST(DumpBuild, TheSampleDumpsWithoutARawStatementAndBuildsToItsBytes) {
    const Bytes sample = SlurpBytes(KEST_SAMPLE_DATA);
    const kesttest::RunResult dump = RunKest({"dump", KEST_SAMPLE_DATA});
    ASSERT_EQ(dump.status, 0) << dump.err;
    EXPECT_EQ(dump.err, "");
    EXPECT_EQ(RawLines(dump.out), std::vector<std::string>{});
    EXPECT_NE(dump.out.find("\nstation 東京 とうきょう\n"), std::string::npos);
    EXPECT_NE(dump.out.find("\nroute JR山手線 xfer=10 ring flags=0x0001 company=JR\n"), std::string::npos);
    EXPECT_NE(dump.out.find("\nlink 原宿@JR山手線 新宿@JR山手線=2 渋谷@JR山手線=2 表参道@東京メトロ銀座線=12\n"),
              std::string::npos);

    // From standard input to a file, and from a file to standard output.
    const kesttest::RunResult to_file = RunKest({"build", "-", "-o", "sample.dat"}, dump.out);
    ASSERT_EQ(to_file.status, 0) << to_file.err;
    EXPECT_EQ(to_file.out + to_file.err, "");
    EXPECT_EQ(SlurpBytes(InTemp("sample.dat")), sample);
    // The same text once more as a named file, for the other direction: build without -o writes
    // the data file to standard output.
    kesttest::WriteBytes("sample.txt", Bytes(dump.out.begin(), dump.out.end()));
    const kesttest::RunResult to_stdout = RunKest({"build", "sample.txt"});
    ASSERT_EQ(to_stdout.status, 0) << to_stdout.err;
    EXPECT_EQ(Bytes(to_stdout.out.begin(), to_stdout.out.end()), sample);

    // The dump of the file built from the project's own description.
    const kesttest::RunResult again = RunKest({"dump", "-", "-o", "again.txt"}, std::string(sample.begin(), sample.end()));
    ASSERT_EQ(again.status, 0) << again.err;
    const std::string again_text = Slurp(InTemp("again.txt"));
    // Both texts are compared from their first line end on, since the first line may differ
    // between a named file and standard input. EXPECT_TRUE keeps a failure from printing two whole
    // dumps.
    EXPECT_TRUE(again_text.substr(again_text.find('\n')) == dump.out.substr(dump.out.find('\n')))
        << "the dump of the same bytes from standard input differs beyond its first line";
}

TEST(DumpBuild, AStationRenamedInTheDumpIsRenamedInTheFile) {
    std::string text = RunKest({"dump", KEST_SAMPLE_DATA}).out;
    // Every mention of the station: its line, the routes' members, the links.
    size_t renamed = 0;
    // The search resumes at the start of the inserted text, which works only because 明治神宮前 does
    // not contain 原宿. A new name that contained the old one would be replaced without end.
    for (size_t at = 0; (at = text.find("原宿", at)) != std::string::npos; ++renamed)
        text.replace(at, std::string("原宿").size(), "明治神宮前");
    // More than three hits show that members and links were renamed along with the station line. A
    // mention left behind would name an unknown station and stop the build.
    EXPECT_GT(renamed, 3u);
    kesttest::WriteBytes("renamed.txt", Bytes(text.begin(), text.end()));
    const kesttest::RunResult build = RunKest({"build", "renamed.txt", "-o", "renamed.dat"});
    ASSERT_EQ(build.status, 0) << build.err;
    const kesttest::RunResult view = RunKest({"view", "renamed.dat", "6", "9", "9"});
    EXPECT_EQ(view.status, 0);
    // The text from the section title to the end must be the title and one row, so station 9 has
    // kept its index and its reading, and only the name is new.
    EXPECT_EQ(view.out.substr(view.out.find("[駅名 情報2]")), "[駅名 情報2]\n9,明治神宮前,はらじゅく\n");
    // The station keeps its links, and takes its new place in the name order.
    const kesttest::RunResult node = RunKest({"view", "renamed.dat", "2", "9", "9"});
    EXPECT_NE(node.out.find("明治神宮前, JR山手線, 表参道, 東京メトロ銀座線, 12\n"), std::string::npos);
    const kesttest::RunResult dump = RunKest({"dump", "renamed.dat"});
    // The new name sorts elsewhere, yet no raw order statement is needed: build has worked out the
    // order itself, and dump finds nothing in it to spell out.
    EXPECT_EQ(RawLines(dump.out), std::vector<std::string>{});
}

// The file the builder makes of the empty data set: its header alone.
Bytes HeaderOnly() {
    const dataset::Image img = *dataset::Build(dataset::DataSet{});
    return Bytes(img.bytes.begin(), img.bytes.end());
}

// Files that no ordinary description yields still have to survive the round trip, so their dumps
// fall back on raw statements. Each case names the one that carries its oddity.
TEST(DumpBuild, OddFilesComeBackByteForByte) {
    const Bytes sample = SlurpBytes(KEST_SAMPLE_DATA);
    Bytes trailing = sample;
    trailing.insert(trailing.end(), {0x00, 0xFF, 0x41});
    // The first 1000 bytes of the sample, which the dump records as `cut 1000` after describing
    // what it can.
    Bytes cut(sample.begin(), sample.begin() + 1000);
    const struct {
        const char* name;
        Bytes file;
        const char* holds;  // a line the dump must hold
    } cases[] = {
        {"empty.dat", {}, "\nfile\n"},
        {"short.dat", {0x41, 0x44, 0x34}, "\nfile 41 44 34\n"},
        {"trailing.dat", trailing, "\ntrailer 00 FF 41\n"},
        {"cut.dat", cut, "\ncut 1000\n"},
        // No station, name or node: kestview cannot load it, so its dump
        // says so with a raw statement, which build takes.
        {"header-only.dat", HeaderOnly(), "\nheader magic="},
    };
    for (const auto& c : cases) {
        kesttest::WriteBytes(c.name, c.file);
        const kesttest::RunResult dump = RunKest({"dump", c.name, "-o", std::string(c.name) + ".txt"});
        ASSERT_EQ(dump.status, 0) << c.name << ": " << dump.err;
        // Each needle starts with a line end, so the statement has to begin a line and cannot be
        // found in the middle of another.
        EXPECT_NE(Slurp(InTemp(std::string(c.name) + ".txt")).find(c.holds), std::string::npos) << c.name;
        // All cases build to back.dat, so from the second one on the output already exists and
        // --force is needed.
        const kesttest::RunResult build = RunKest({"build", std::string(c.name) + ".txt", "-o", "back.dat", "--force"});
        ASSERT_EQ(build.status, 0) << c.name << ": " << build.err;
        EXPECT_EQ(SlurpBytes(InTemp("back.dat")), c.file) << c.name;
    }
}

// An error in the description is status 1 and is reported as file:line, without the `kest:` prefix
// that the failures of files in the next test carry.
TEST(DumpBuild, ABadDescriptionIsNamedByLineAndLeavesNothingBehind) {
    const std::string dir = kesttest::TempDir() + "/bad";
    fs::create_directories(dir);
    kesttest::WriteBytes("bad/keep.dat", {1, 2, 3});
    kesttest::WriteBytes("bad/bad.txt", Bytes{'s', 't', 'a', 't', 'i', 'o', 'n', ' ', 'A', '\n', 'f', 'r', 'o', 'b', '\n'});
    // Taken after both inputs are written and before the first run, so any name that appears later
    // comes from kest.
    const std::vector<std::string> before = Listing(dir);
    // --force permits overwriting keep.dat, so only the error in the text stands between the
    // command and the file. Its three bytes must still be there afterwards.
    const kesttest::RunResult r = RunKest({"build", "bad/bad.txt", "-o", "bad/keep.dat", "--force"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "bad/bad.txt:2: unknown statement \"frob\"\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(SlurpBytes(dir + "/keep.dat"), (Bytes{1, 2, 3}));
    EXPECT_EQ(Listing(dir), before);
    const kesttest::RunResult in = RunKest({"build", "-", "-o", "bad/keep.dat", "--force"}, "route R\nsta X\n");
    EXPECT_EQ(in.status, 1);
    EXPECT_EQ(in.err, "<stdin>:2: unknown station \"X\"\n");
    EXPECT_EQ(Listing(dir), before);
}

TEST(DumpBuild, FilesThatCannotBeReadOrWrittenEndWithStatusTwo) {
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // A description that builds, so that the cases using it can fail only because of where the
    // output goes.
    const std::string ok = "station A\nstation B\nroute R\nsta A B\nauto\n";
    kesttest::WriteBytes("ok.txt", Bytes(ok.begin(), ok.end()));
    const Case cases[] = {
        {{"build", "missing.txt", "-o", "x.dat"}, "kest: missing.txt: No such file or directory\n"},
        {{"dump", "missing.dat"}, "kest: missing.dat: No such file or directory\n"},
        {{"build", "ok.txt", "-o", "no/such/dir/x.dat"}, "kest: no/such/dir/x.dat: No such file or directory\n"},
        {{"dump", KEST_SAMPLE_DATA, "-o", "no/such/dir/x.txt"}, "kest: no/such/dir/x.txt: No such file or directory\n"},
        {{"build", "ok.txt", "-o", "."}, ""},  // a directory: the message is the system's
    };
    // Status 2 is for files that cannot be read or written, as against 1 for a bad description.
    for (const Case& c : cases) {
        const kesttest::RunResult r = RunKest(c.args);
        EXPECT_EQ(r.status, 2) << c.args[1];
        if (!c.err.empty()) {
            EXPECT_EQ(r.err, c.err);
        }
        // rfind with position 0 can match only at the start, so this tests for the prefix. For the
        // directory case, whose wording is left open, it is the one check on the message.
        EXPECT_EQ(r.err.rfind("kest: ", 0), 0u) << r.err;
        EXPECT_EQ(r.out, "");
    }
    // Looks in the top level of the scratch directory for temporary output files that a failed
    // write did not remove.
    for (const std::string& name : Listing(kesttest::TempDir()))
        EXPECT_EQ(name.find(".kest-tmp-"), std::string::npos) << name;
}

// The refusal depends on standard output being a terminal, which a pipe or a file cannot imitate.
// The test therefore opens a pseudo-terminal and starts kest itself instead of going through
// RunKest.
TEST(DumpBuild, BuildRefusesToWriteTheFileToATerminal) {
    kesttest::WriteBytes("tty.txt", Bytes{'s', 't', 'a', 't', 'i', 'o', 'n', ' ', 'A', '\n'});
    // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test process.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    // The slave side can be opened only after grantpt and unlockpt, in this order.
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    // ptsname returns a buffer that a later call may overwrite, so the name is copied at once.
    const std::string slave = ptsname(master);
    int err_pipe[2];
    ASSERT_EQ(pipe(err_pipe), 0);
    // The environment variable, when set, takes precedence over the path compiled in.
    const std::string kest = std::getenv("KEST_TEST_KEST_BINARY") ? std::getenv("KEST_TEST_KEST_BINARY") : KEST_BINARY;
    const pid_t pid = fork();
    if (pid == 0) {
        const int tty = open(slave.c_str(), O_RDWR);
        // Only standard output is the terminal. Standard error goes to the pipe, where the parent
        // can read the message.
        dup2(tty, 1);
        dup2(err_pipe[1], 2);
        close(err_pipe[0]);
        // The description is given by its bare name, so the child has to stand in the scratch
        // directory. _exit leaves without running the test process's exit handlers or flushing its
        // copied buffers, and 127 cannot be mistaken for the expected 2.
        if (chdir(kesttest::TempDir().c_str()) != 0) _exit(127);
        execl(kest.c_str(), kest.c_str(), "build", "tty.txt", static_cast<char*>(nullptr));
        _exit(127);
    }
    // The parent's copy of the write end has to go, or the loop below would never see the end of
    // the pipe.
    close(err_pipe[1]);
    std::string err;
    char buf[4096];
    // Reads to the end before waiting: a child that filled the pipe would block, and a parent
    // already in waitpid would wait for it forever.
    for (ssize_t n; (n = read(err_pipe[0], buf, sizeof buf)) > 0;) err.append(buf, static_cast<size_t>(n));
    close(err_pipe[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // The master stays open until the child has ended, since closing it earlier would hang up the
    // terminal under the running kest.
    close(master);
    // The exit status means something only if the child exited by itself and was not ended by a
    // signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_EQ(err,
              "kest: build: not writing a binary data file to a terminal; give -o OUT or redirect standard "
              "output\n");
}

}  // namespace
