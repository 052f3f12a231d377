// The output layer in process: what only a library caller can reach (a
// restarted file, the staging under a name where unnamed files are refused,
// an interrupted run). The policy itself is tested end to end, against every
// command that writes, in output_test.cpp.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "kest/output.h"

namespace {

namespace fs = std::filesystem;
using kest::output::Output;

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

fs::path ScratchDir(const std::string& name) {
    const fs::path dir = fs::temp_directory_path() / ("kest-output-" + std::to_string(getpid()) + "-" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

size_t Entries(const fs::path& dir) {
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

// kest dump writes each text it tries while the text is checked, and
// starts afresh when a text fails: what was written before is gone. Staged
// unnamed and under a name alike, the old file is untouched until Commit.
TEST(Output, ARestartedFileHoldsOnlyWhatWasWrittenAfter) {
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named" : "unnamed");
        const fs::path dir = ScratchDir("restart");
        const fs::path path = dir / "out.txt";
        std::ofstream(path) << "what was there";
        {
            Output f = Output::File(path.string(), true);
            if (named) f.StageNamed();
            ASSERT_TRUE(f.Check({}));
            ASSERT_TRUE(f.Open());
            ASSERT_TRUE(f.Restartable());
            ASSERT_TRUE(f.Write("a longer first text\n"));
            f.StartWriteback();
            EXPECT_EQ(Slurp(path), "what was there");
            f.Restart();
            ASSERT_TRUE(f.Write("second\n"));
            ASSERT_TRUE(f.Commit()) << f.error();
        }
        EXPECT_EQ(Slurp(path), "second\n");
        EXPECT_EQ(Entries(dir), 1u);
        fs::remove_all(dir);
    }
}

// An output dropped before Commit leaves nothing: the staged file or
// directory goes, and the old one stays.
TEST(Output, AnOutputNotCommittedLeavesNothing) {
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named" : "unnamed");
        const fs::path dir = ScratchDir("drop");
        std::ofstream(dir / "old.txt") << "old";
        {
            Output f = Output::File((dir / "old.txt").string(), true);
            Output d = Output::Directory((dir / "new").string(), false, {"a.csv", "b.csv"});
            if (named) {
                f.StageNamed();
                d.StageNamed();
            }
            ASSERT_TRUE(f.Check({}) && f.Open() && f.Write("new"));
            ASSERT_TRUE(d.Check({}) && d.Open() && d.Add("a.csv", "1") && d.Add("b.csv", "2"));
            EXPECT_EQ(Entries(dir), named ? 3u : 1u);
        }
        EXPECT_EQ(Slurp(dir / "old.txt"), "old");
        EXPECT_EQ(Entries(dir), 1u);
        fs::remove_all(dir);
    }
}

// Where the temporaries have names, an interrupted run removes them before
// the signal ends it with its own status.
TEST(Output, AnInterruptedRunRemovesItsNamedTemporaries) {
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        const fs::path dir = ScratchDir("signal");
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            Output f = Output::File((dir / "f.txt").string(), false);
            Output d = Output::Directory((dir / "d").string(), false, {"x.csv"});
            f.StageNamed();
            d.StageNamed();
            const bool ok = f.Check({}) && f.Open() && f.Write("part") && d.Check({}) && d.Open() &&
                            d.Add("x.csv", "1");
            const char c = ok ? 'y' : 'n';
            if (write(ready[1], &c, 1) != 1) _exit(3);
            for (;;) pause();
        }
        close(ready[1]);
        char c = 0;
        ASSERT_EQ(read(ready[0], &c, 1), 1);
        close(ready[0]);
        EXPECT_EQ(c, 'y');
        EXPECT_EQ(Entries(dir), 2u);
        kill(child, sig);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
        EXPECT_EQ(Entries(dir), 0u);
        fs::remove_all(dir);
    }
}

}  // namespace
