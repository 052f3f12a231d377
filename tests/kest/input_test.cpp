// What every command does with an input that is not a data file on disk: a
// FIFO, a device or a socket is refused at once, an input beyond 16 MiB is
// refused without being read whole, and - is standard input. kestview and
// kest view take a name that is not a regular file for one not found.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"

namespace {

using kesttest::RunResult;

std::string Kest() {
    const char* k = std::getenv("KEST_TEST_KEST_BINARY");
    return k != nullptr && *k != '\0' ? k : KEST_BINARY;
}

// Runs a shell line in the temporary directory with "$K" for kest, bounded
// by timeout(1) so that a run that waits on its input fails instead of
// holding the tests (status 124).
RunResult Shell(const std::string& line, const std::string& input = "") {
    return kesttest::RunProgram("/bin/sh", {"-c", "K=\"$1\"; " + line, "sh", Kest()}, input);
}

std::string Slurp(const std::string& name) {
    std::ifstream in(kesttest::TempDir() + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Replace(std::string s, const std::string& from, const std::string& to) {
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

// Each command that reads a file, with $F where the file goes.
const std::vector<std::string> kCommands = {
    "check $F", "export $F --format json", "route $F '#0' '#1'", "graph $F", "dump $F", "build $F",
};

// The same and diff, whose other side is the sample: the commands that must
// refuse an input (diff's output on two equal sides is empty, so the test of
// - leaves it out).
std::vector<std::string> Refusing() {
    std::vector<std::string> c = kCommands;
    c.push_back("diff $F '" + std::string(KEST_SAMPLE_DATA) + "'");
    return c;
}

struct Special {
    std::string name;
    std::string kind;
    bool made;
};

// The inputs that are not regular files, made in the temporary directory.
std::vector<Special> MakeSpecials() {
    const std::string dir = kesttest::TempDir() + "/";
    std::vector<Special> s;
    s.push_back({"in.fifo", "a FIFO", mkfifo((dir + "in.fifo").c_str(), 0644) == 0});
    // The endless device of zeros, as a node of our own (it needs root).
    s.push_back({"in.zero", "a character device", mknod((dir + "in.zero").c_str(), S_IFCHR | 0644, makedev(1, 5)) == 0});
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string path = dir + "in.sock";
    bool bound = false;
    if (fd >= 0 && path.size() < sizeof addr.sun_path) {
        std::strcpy(addr.sun_path, path.c_str());
        bound = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    if (fd >= 0) close(fd);
    s.push_back({"in.sock", "a socket", bound});
    return s;
}

TEST(Input, AFifoADeviceOrASocketIsRefusedAtOnceByEveryCommand) {
    for (const Special& sp : MakeSpecials()) {
        if (!sp.made) {
            ADD_FAILURE() << "could not make " << sp.name << ": " << std::strerror(errno);
            continue;
        }
        for (const std::string& c : Refusing()) {
            SCOPED_TRACE(sp.name + ": " + c);
            const RunResult r = Shell("F=" + sp.name + "; exec timeout 10 \"$K\" " + c);
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.err, "kest: " + sp.name + ": " + sp.kind +
                                 ", not a regular file; a pipe is read as standard input, given as -\n");
            EXPECT_EQ(r.out, "");
        }
        // The viewer, and kest view, as for a name that is not there.
        SCOPED_TRACE(sp.name);
        const RunResult missing = kesttest::RunKestview({"no.such"});
        const RunResult viewer = kesttest::RunKestview({sp.name, "7"});
        EXPECT_EQ(viewer.status, missing.status);
        EXPECT_EQ(viewer.out, Replace(missing.out, "no.such", sp.name));
        const RunResult view_missing = kesttest::RunKest({"view", "no.such"});
        const RunResult view = Shell("exec timeout 10 \"$K\" view " + sp.name + " 7");
        EXPECT_EQ(view.status, view_missing.status);
        EXPECT_EQ(view.out, Replace(view_missing.out, "no.such", sp.name));
        EXPECT_EQ(view.err, "");
    }
}

TEST(Input, AnInputBeyond16MiBIsRefusedWithItsSize) {
    kesttest::WriteBytes("big.dat", {});
    const std::string big = kesttest::TempDir() + "/big.dat";
    ASSERT_EQ(truncate(big.c_str(), 20 << 20), 0);  // sparse: nothing is written
    const std::string tail = " that kest reads of an input; the largest data file is under 1 MiB\n";
    for (const std::string& c : Refusing()) {
        SCOPED_TRACE(c);
        const RunResult file = Shell("F=big.dat; exec timeout 10 \"$K\" " + c);
        EXPECT_EQ(file.status, 2);
        EXPECT_EQ(file.err, "kest: big.dat: too large: 20971520 bytes, more than the 16777216 bytes (16 MiB)" + tail);
        // Standard input: a file redirected to it has a size; a pipe that never ends has none.
        const RunResult redirected = Shell("F=-; exec timeout 10 \"$K\" " + c + " < big.dat");
        EXPECT_EQ(redirected.status, 2);
        EXPECT_EQ(redirected.err,
                  "kest: standard input: too large: 20971520 bytes, more than the 16777216 bytes (16 MiB)" + tail);
        const RunResult endless = Shell("F=-; yes | timeout 10 \"$K\" " + c);
        EXPECT_EQ(endless.status, 2);
        EXPECT_EQ(endless.err, "kest: standard input: too large: more than 16777216 bytes (16 MiB)" + tail);
        EXPECT_EQ(file.out + redirected.out + endless.out, "");
    }
    const RunResult view = Shell("yes | timeout 10 \"$K\" view - 7");
    EXPECT_EQ(view.status, 2);
    EXPECT_EQ(view.err, "kest: standard input: too large: more than 16777216 bytes (16 MiB)" + tail);
}

TEST(Input, DashIsStandardInputForEveryCommand) {
    std::vector<std::string> commands = kCommands;
    commands.push_back("view $F 7");
    for (const std::string& c : commands) {
        SCOPED_TRACE(c);
        const std::string in = c == "build $F" ? std::string(KEST_SAMPLE_DESC) : std::string(KEST_SAMPLE_DATA);
        const RunResult r = Shell("F='" + in + "'; \"$K\" " + c + " > named.out || exit 3; F=-; cat '" + in +
                                  "' | \"$K\" " + c + " > piped.out");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const std::string named = Slurp("named.out");
        EXPECT_NE(named, "");
        // The name shows where the command names its input (check, export, dump).
        EXPECT_EQ(Slurp("piped.out"), Replace(named, in, "-"));
    }
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KEST_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KEST_TEST_ASAN 1
#endif

TEST(Input, ARunWithoutTheMemoryItNeedsEndsWithOneLine) {
#ifdef KEST_TEST_ASAN
    GTEST_SKIP() << "the sanitizers' shadow memory does not fit under ulimit -v";
#else
    // 16 MB of input under 30 MB of address space: a table of the reading
    // cannot be had.
    const RunResult r = Shell("head -c 16000000 /dev/zero | (ulimit -v 30000; exec \"$K\" check -)");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "kest: out of memory\n");
    EXPECT_EQ(r.out, "");
#endif
}

}  // namespace
