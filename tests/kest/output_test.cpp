// Every command that writes a file, end to end, against one table of the
// ways an output can meet the user's files: each case must end with the old
// files intact, nothing left beside them, and at most one line of message.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using kesttest::RunKest;
using kesttest::RunResult;

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void Put(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A file's bytes, or a directory's files and their bytes, as one text.
std::string Contents(const std::string& path) {
    if (!fs::is_directory(path)) return Slurp(path);
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(path)) files[e.path().filename().string()] = Slurp(e.path().string());
    std::string all;
    for (const auto& [name, bytes] : files) all += "== " + name + "\n" + bytes;
    return all;
}

// Every name in a directory and below it, with what each is.
std::string Listing(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        const auto st = fs::symlink_status(e.path());
        names.push_back(e.path().lexically_relative(dir).string() + (fs::is_directory(st) ? "/" : "") +
                        (fs::is_symlink(st) ? "@" : "") + (fs::is_fifo(st) ? "|" : "") +
                        (fs::is_character_file(st) ? "%" : ""));
    }
    std::sort(names.begin(), names.end());
    std::string all;
    for (const std::string& n : names) all += n + " ";
    return all;
}

size_t Entries(const std::string& dir) {
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

bool OneLine(const std::string& err) {
    return err.rfind("kest: ", 0) == 0 && err.find('\n') == err.size() - 1;
}

// One command that writes: its arguments for an input and an output, and
// what it writes there.
struct Writer {
    const char* name;
    const char* input;  // the file the case directory starts with
    std::vector<std::string> args;  // IN and OUT stand for the input and the output
    bool directory = false;
};

const std::vector<Writer>& Writers() {
    static const std::vector<Writer> writers = {
        {"dump", "in.dat", {"dump", "IN", "-o", "OUT"}},
        {"build", "in.txt", {"build", "IN", "-o", "OUT"}},
        {"graph", "in.dat", {"graph", "IN", "--links", "-o", "OUT"}},
        {"json", "in.dat", {"export", "IN", "--format", "json", "-o", "OUT"}},
#ifdef KEST_HAVE_SQLITE
        {"sqlite", "in.dat", {"export", "IN", "--format", "sqlite", "-o", "OUT"}},
#endif
        {"csv", "in.dat", {"export", "IN", "--format", "csv", "-o", "OUT"}, true},
    };
    return writers;
}

std::vector<std::string> Args(const Writer& w, const std::string& in, const std::string& out,
                              bool force = false) {
    std::vector<std::string> args;
    for (const std::string& a : w.args) args.push_back(a == "IN" ? in : a == "OUT" ? out : a);
    if (force) args.push_back("--force");
    return args;
}

// A fresh directory for one case, holding the writer's input, and what the
// writer makes of it (written once to a new path).
struct Scene {
    std::string dir;  // relative to the runs' working directory
    std::string in;
    std::string expected;

    std::string Path(const std::string& name) const { return kesttest::TempDir() + "/" + dir + "/" + name; }
    std::string Rel(const std::string& name) const { return dir + "/" + name; }
};

Scene Set(const Writer& w, const std::string& tag) {
    Scene s;
    s.dir = std::string("out-") + w.name + "-" + tag;
    fs::remove_all(kesttest::TempDir() + "/" + s.dir);
    fs::create_directories(kesttest::TempDir() + "/" + s.dir);
    s.in = s.Rel(w.input);
    if (std::string(w.input) == "in.dat") {
        fs::copy_file(KEST_SAMPLE_DATA, s.Path(w.input));
    } else {
        fs::copy_file(KEST_SAMPLE_DESC, s.Path(w.input));
    }
    const std::string ref = "ref-" + std::string(w.name) + "-" + tag;
    fs::remove_all(kesttest::TempDir() + "/" + ref);
    const RunResult r = RunKest(Args(w, s.in, ref));
    EXPECT_EQ(r.status, 0) << w.name << ": " << r.err;
    s.expected = Contents(kesttest::TempDir() + "/" + ref);
    fs::remove_all(kesttest::TempDir() + "/" + ref);
    return s;
}

// The output named as one of the run's inputs, by its name, through a link
// or a second hard link: refused, --force or not, before anything is read.
TEST(Output, AnInputIsNeverAnOutput) {
    for (const Writer& w : Writers()) {
        SCOPED_TRACE(w.name);
        const Scene s = Set(w, "input");
        fs::create_symlink(w.input, s.Path("sym"));
        fs::create_hard_link(s.Path(w.input), s.Path("hard"));
        const std::string before = Listing(s.Path(""));
        const std::string bytes = Slurp(s.Path(w.input));
        for (const char* out : {w.input, "sym", "hard"}) {
            for (const bool force : {false, true}) {
                const RunResult r = RunKest(Args(w, s.in, s.Rel(out), force));
                EXPECT_EQ(r.status, 2) << out;
                EXPECT_TRUE(OneLine(r.err)) << r.err;
                if (!w.directory) {
                    EXPECT_NE(r.err.find("reads"), std::string::npos) << r.err;
                }
                EXPECT_TRUE(Slurp(s.Path(w.input)) == bytes);
                EXPECT_EQ(Listing(s.Path("")), before);
            }
        }
        // Standard input too, when it is the file named as the output.
        if (std::string(w.name) == "dump" || std::string(w.name) == "build") {
            const std::string sh = "exec \"$0\" " + std::string(w.name) + " - -o " + s.Rel(w.input) +
                                   " --force < " + s.Rel(w.input);
            const RunResult r = kesttest::RunProgram("/bin/sh", {"-c", sh, KEST_BINARY});
            EXPECT_EQ(r.status, 2) << r.err;
            EXPECT_NE(r.err.find("standard input"), std::string::npos) << r.err;
            EXPECT_TRUE(Slurp(s.Path(w.input)) == bytes);
        }
    }
}

// A new output; an existing one, kept without --force and replaced with it,
// its mode and owner kept; through a symbolic link, the file it points to.
TEST(Output, AnExistingOutputIsReplacedOnlyWithForceAndKeepsItsModeAndOwner) {
    for (const Writer& w : Writers()) {
        SCOPED_TRACE(w.name);
        const Scene s = Set(w, "force");
        RunResult r = RunKest(Args(w, s.in, s.Rel("out")));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(Contents(s.Path("out")) == s.expected);
        const std::string fresh = Listing(s.Path(""));
        // The old output, changed by hand, made private and given away.
        if (w.directory) {
            Put(s.Path("out/stations.csv"), "mine");
            fs::remove(s.Path("out/links.csv"));
        } else {
            Put(s.Path("out"), "mine");
        }
        ASSERT_EQ(chmod(s.Path("out").c_str(), w.directory ? 0700 : 0600), 0);
        ASSERT_EQ(chown(s.Path("out").c_str(), 4321, 4321), 0);
        const std::string old = Contents(s.Path("out"));
        r = RunKest(Args(w, s.in, s.Rel("out")));
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "kest: " + std::string(w.args[0] == "export" ? "export: " : "") + s.Rel("out") +
                             " exists; give --force to replace it\n");
        EXPECT_TRUE(Contents(s.Path("out")) == old);
        r = RunKest(Args(w, s.in, s.Rel("out"), true));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(Contents(s.Path("out")) == s.expected);
        EXPECT_EQ(Listing(s.Path("")), fresh);
        struct stat st {};
        ASSERT_EQ(stat(s.Path("out").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, w.directory ? 0700u : 0600u);
        EXPECT_EQ(st.st_uid, 4321u);
        EXPECT_EQ(st.st_gid, 4321u);

        // A second hard link keeps the old contents: the name given is
        // replaced in one step, not written into.
        if (!w.directory) {
            Put(s.Path("out"), "linked");
            fs::create_hard_link(s.Path("out"), s.Path("twin"));
            r = RunKest(Args(w, s.in, s.Rel("out"), true));
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_TRUE(Contents(s.Path("out")) == s.expected);
            EXPECT_EQ(Slurp(s.Path("twin")), "linked");
            fs::remove(s.Path("twin"));
        }

        // Through a link: the link stays, the file it points to is new.
        fs::create_symlink("out", s.Path("link"));
        if (w.directory) {
            Put(s.Path("out/stations.csv"), "again");
        } else {
            Put(s.Path("out"), "again");
        }
        const std::string linked = Listing(s.Path(""));
        r = RunKest(Args(w, s.in, s.Rel("link")));
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(OneLine(r.err)) << r.err;
        r = RunKest(Args(w, s.in, s.Rel("link"), true));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(fs::is_symlink(s.Path("link")));
        EXPECT_TRUE(Contents(s.Path("out")) == s.expected);
        EXPECT_EQ(Listing(s.Path("")), linked);
    }
}

// A file never takes a directory's place, nor a directory a file's; a
// directory that holds more than an earlier output is not replaced either.
TEST(Output, AFileAndADirectoryNeverTakeEachOthersPlace) {
    for (const Writer& w : Writers()) {
        SCOPED_TRACE(w.name);
        const Scene s = Set(w, "swap");
        fs::create_directories(s.Path("dir"));
        Put(s.Path("dir/notes.txt"), "notes");
        Put(s.Path("file"), "file");
        const std::string before = Listing(s.Path(""));
        for (const bool force : {false, true}) {
            const RunResult r = RunKest(Args(w, s.in, s.Rel(w.directory ? "file" : "dir"), force));
            EXPECT_EQ(r.status, 2);
            EXPECT_TRUE(OneLine(r.err)) << r.err;
            EXPECT_NE(r.err.find(w.directory ? "is a file" : "is a directory"), std::string::npos) << r.err;
        }
        if (w.directory) {
            const RunResult r = RunKest(Args(w, s.in, s.Rel("dir"), true));
            EXPECT_EQ(r.status, 2);
            EXPECT_NE(r.err.find("notes.txt"), std::string::npos) << r.err;
        }
        EXPECT_EQ(Slurp(s.Path("dir/notes.txt")), "notes");
        EXPECT_EQ(Slurp(s.Path("file")), "file");
        EXPECT_EQ(Listing(s.Path("")), before);
    }
}

// A FIFO and a character device are written into and stay what they are;
// "-" and a link to standard output are standard output. A directory of
// files fits none.
TEST(Output, StreamsAreWrittenIntoNeverReplaced) {
    for (const Writer& w : Writers()) {
        SCOPED_TRACE(w.name);
        const Scene s = Set(w, "stream");
        ASSERT_EQ(mkfifo(s.Path("fifo").c_str(), 0600), 0);
        ASSERT_EQ(mknod(s.Path("null").c_str(), S_IFCHR | 0600, makedev(1, 3)), 0);
        const std::string before = Listing(s.Path(""));
        if (w.directory) {
            for (const char* out : {"fifo", "null", "-"}) {
                const RunResult r = RunKest(Args(w, s.in, out[0] == '-' ? out : s.Rel(out), true));
                EXPECT_EQ(r.status, 2) << out;
                EXPECT_TRUE(OneLine(r.err)) << r.err;
            }
            EXPECT_EQ(Listing(s.Path("")), before);
            continue;
        }
        // The FIFO's reader is there before the run, and a writer of the
        // test's own keeps it open until the run is over, so that the read
        // ends whatever the run did.
        const int rd = open(s.Path("fifo").c_str(), O_RDONLY | O_NONBLOCK);
        const int wr = open(s.Path("fifo").c_str(), O_WRONLY);
        ASSERT_TRUE(rd >= 0 && wr >= 0);
        fcntl(rd, F_SETFL, 0);
        std::string got;
        std::thread reader([&] {
            char buf[1 << 16];
            for (ssize_t n; (n = read(rd, buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(n));
        });
        RunResult r = RunKest(Args(w, s.in, s.Rel("fifo")));
        close(wr);
        reader.join();
        close(rd);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(got == s.expected);
        r = RunKest(Args(w, s.in, s.Rel("null")));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(Listing(s.Path("")), before);
        // A link of the test's own to the run's standard output, as
        // /dev/stdout is one (a faulty run must not reach the system's).
        fs::create_symlink("/proc/self/fd/1", s.Path("stdout"));
        for (const std::string& out : {std::string("-"), s.Rel("stdout")}) {
            r = RunKest(Args(w, s.in, out));
            EXPECT_EQ(r.status, 0) << out << ": " << r.err;
            EXPECT_TRUE(r.out == s.expected) << out;
        }
        EXPECT_EQ(Listing(s.Path("")), before + "stdout@ ");
    }
}

// Two runs racing for the same new path: one writes it, the other finds it
// there and says so; never does the second silently replace the first.
TEST(Output, OfTwoRunsForANewPathOneSaysItExists) {
    for (const Writer& w : Writers()) {
        SCOPED_TRACE(w.name);
        const Scene s = Set(w, "race");
        for (int round = 0; round < 5; ++round) {
            fs::remove_all(s.Path("out"));
            RunResult results[2];
            std::thread other([&] { results[1] = RunKest(Args(w, s.in, s.Rel("out"))); });
            results[0] = RunKest(Args(w, s.in, s.Rel("out")));
            other.join();
            const int won = (results[0].status == 0) + (results[1].status == 0);
            EXPECT_EQ(won, 1) << results[0].err << results[1].err;
            const RunResult& lost = results[0].status == 0 ? results[1] : results[0];
            EXPECT_EQ(lost.status, 2);
            EXPECT_NE(lost.err.find("exists"), std::string::npos) << lost.err;
            EXPECT_TRUE(OneLine(lost.err)) << lost.err;
            EXPECT_TRUE(Contents(s.Path("out")) == s.expected);
            EXPECT_EQ(Entries(s.Path("")), 2u);
        }
    }
}

// A file-size limit is an error with its reason: the old output stays and
// nothing is left (the system would otherwise end the run unannounced).
TEST(Output, AFileSizeLimitIsAnErrorThatLeavesNothing) {
    for (const Writer& w : Writers()) {
        SCOPED_TRACE(w.name);
        const Scene s = Set(w, "ulimit");
        const std::string old = w.directory ? "old/stations.csv" : "old";
        if (w.directory) fs::create_directories(s.Path("old"));
        Put(s.Path(old), "old");
        const std::string before = Listing(s.Path(""));
        for (const char* out : {"old", "new"}) {
            std::string sh = "ulimit -f 1; exec \"$0\"";
            for (const std::string& a : Args(w, s.in, s.Rel(out), true)) sh += " '" + a + "'";
            const RunResult r = kesttest::RunProgram("/bin/sh", {"-c", sh, KEST_BINARY});
            EXPECT_EQ(r.status, 2) << out;
            EXPECT_TRUE(OneLine(r.err)) << r.err;
            EXPECT_NE(r.err.find("File too large"), std::string::npos) << r.err;
            EXPECT_EQ(Slurp(s.Path(old)), "old");
            EXPECT_EQ(Listing(s.Path("")), before);
        }
    }
}

pid_t Spawn(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    std::string binary = KEST_BINARY;
    argv.push_back(binary.data());
    std::vector<std::string> copy = args;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&fa, kesttest::TempDir().c_str());
    pid_t pid = -1;
    posix_spawn(&pid, binary.c_str(), &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    return pid;
}

// Killed at any moment, by a signal it can catch or by one it cannot, a run
// leaves the old output whole or the new one whole, and nothing else.
TEST(Output, AKilledRunLeavesTheOldOutputOrTheNewAndNothingElse) {
    for (const Writer& w : Writers()) {
        SCOPED_TRACE(w.name);
        Scene s = Set(w, "kill");
        // The largest file of the format, so that a run takes long enough to
        // be caught in the middle.
        fs::copy_file(KEST_BENCH_LIMITS, s.Path("limits.dat"));
        if (std::string(w.input) == "in.dat") {
            fs::copy_file(KEST_BENCH_LIMITS, s.Path(w.input), fs::copy_options::overwrite_existing);
            fs::copy_file(KEST_SAMPLE_DATA, s.Path("small"));
        } else {
            ASSERT_EQ(RunKest({"dump", s.Rel("limits.dat"), "-o", s.in, "--force"}).status, 0);
            fs::copy_file(KEST_SAMPLE_DESC, s.Path("small"));
        }
        fs::remove(s.Path("limits.dat"));
        ASSERT_EQ(RunKest(Args(w, s.in, s.Rel("ref"))).status, 0);
        s.expected = Contents(s.Path("ref"));
        fs::remove_all(s.Path("ref"));
        ASSERT_EQ(RunKest(Args(w, s.Rel("small"), s.Rel("out"))).status, 0);
        const std::string old = Contents(s.Path("out"));
        const std::string before = Listing(s.Path(""));
        int caught = 0;
        for (int round = 0; round < 12; ++round) {
            const int sig = round % 3 == 0 ? SIGKILL : round % 3 == 1 ? SIGINT : SIGTERM;
            const pid_t pid = Spawn(Args(w, s.in, s.Rel("out"), true));
            ASSERT_GT(pid, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(5 * round));
            kill(pid, sig);
            int status = 0;
            waitpid(pid, &status, 0);
            const std::string now = Contents(s.Path("out"));
            if (WIFSIGNALED(status)) {
                ++caught;
                EXPECT_EQ(WTERMSIG(status), sig);
                EXPECT_TRUE(now == old || now == s.expected) << round;
            } else {
                EXPECT_EQ(now, s.expected) << round;
            }
            // Killed in the microseconds while an output takes its place
            // (SIGKILL cannot be held off), the one short name in use then
            // may stay: it holds whole files of the old output or the new.
            for (const auto& e : fs::directory_iterator(s.Path(""))) {
                const std::string name = e.path().filename().string();
                if (sig != SIGKILL || name.rfind(".kest-", 0) != 0) continue;
                if (w.directory) {
                    for (const auto& f : fs::directory_iterator(e.path())) {
                        const std::string part = "== " + f.path().filename().string() + "\n" + Slurp(f.path().string());
                        EXPECT_TRUE(old.find(part) != std::string::npos || s.expected.find(part) != std::string::npos)
                            << name;
                    }
                } else {
                    const std::string left = Slurp(e.path().string());
                    EXPECT_TRUE(left == old || left == s.expected) << name;
                }
                fs::remove_all(e.path());
            }
            EXPECT_EQ(Listing(s.Path("")), before) << round;
            if (now == s.expected) {
                fs::remove_all(s.Path("out"));
                ASSERT_EQ(RunKest(Args(w, s.Rel("small"), s.Rel("out"))).status, 0);
            }
        }
        EXPECT_GT(caught, 0);
    }
}

#ifdef KEST_HAVE_SQLITE
// A journal or log left beside the database by an earlier writer goes with
// the database it belonged to, whether that one is replaced or was gone.
TEST(Output, AStaleJournalOrLogGoesWithTheOldDatabase) {
    const Writer& w = *std::find_if(Writers().begin(), Writers().end(),
                                    [](const Writer& x) { return std::string(x.name) == "sqlite"; });
    const Scene s = Set(w, "journal");
    for (const bool replace : {true, false}) {
        SCOPED_TRACE(replace ? "replaced" : "new");
        if (replace) Put(s.Path("old.db"), "not a database");
        for (const char* side : {"-journal", "-wal", "-shm"}) Put(s.Path(std::string("old.db") + side), "stale");
        const RunResult r = RunKest(Args(w, s.in, s.Rel("old.db"), replace));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(Slurp(s.Path("old.db")) == s.expected);
        EXPECT_EQ(Listing(s.Path("")), "in.dat old.db ");
        const RunResult q = kesttest::RunProgram("sqlite3", {s.Path("old.db"), "PRAGMA integrity_check;"});
        EXPECT_EQ(q.out, "ok\n") << q.err;
        fs::remove(s.Path("old.db"));
    }
}
#endif

// The temporary's name leaves room: an output name as long as the system
// allows is written, new and over an old one.
TEST(Output, TheLongestNameIsWritten) {
    for (const Writer& w : Writers()) {
        SCOPED_TRACE(w.name);
        const Scene s = Set(w, "long");
        const std::string name(240, 'n');
        for (const bool force : {false, true}) {
            const RunResult r = RunKest(Args(w, s.in, s.Rel(name), force));
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_TRUE(Contents(s.Path(name)) == s.expected);
        }
        EXPECT_EQ(Entries(s.Path("")), 2u);
    }
}

}  // namespace

namespace {

// Standard output on a full disk (a node of the full device in the test's
// directory): every command that writes there, and the help, says so in one
// line with status 2 instead of ending as if all was written.
TEST(Output, AFullStandardOutputIsReportedByEveryCommand) {
    const std::string full = kesttest::TempDir() + "/full";
    ASSERT_EQ(mknod(full.c_str(), S_IFCHR | 0600, makedev(1, 7)), 0);
    fs::copy_file(KEST_SAMPLE_DATA, kesttest::TempDir() + "/full.dat", fs::copy_options::overwrite_existing);
    const std::vector<std::string> commands = {
        "--help", "--version", "dump --help", "view full.dat 7", "check full.dat", "route full.dat '#0' '#5'",
        "dump full.dat", "graph full.dat", "export full.dat --format json", "dump full.dat -o -",
    };
    for (const std::string& c : commands) {
        const RunResult r = kesttest::RunProgram("/bin/sh", {"-c", "exec \"$0\" " + c + " > full", KEST_BINARY});
        EXPECT_EQ(r.status, 2) << c;
        EXPECT_TRUE(OneLine(r.err)) << c << ": " << r.err;
        EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << c << ": " << r.err;
    }
}

}  // namespace
