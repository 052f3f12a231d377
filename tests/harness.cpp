/*
 * Runs a program as a child process in a temporary directory and collects its output, error text
 * and exit status; the two named runners only choose the binary. The text helpers turn readable
 * expectations into the bytes that the binary writes, and the file helpers put data where a run
 * finds it by bare name.
 */
#include "harness.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace kesttest {

namespace {

// A variable that is set but empty counts as unset.
std::string EnvOr(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    return (v != nullptr && *v != '\0') ? v : fallback;
}

}  // namespace

RunResult RunKestview(const std::vector<std::string>& args) {
    return RunProgram(EnvOr("KEST_TEST_BINARY", KESTVIEW_BINARY), args);
}

RunResult RunKest(const std::vector<std::string>& args, const std::string& input) {
    return RunProgram(EnvOr("KEST_TEST_KEST_BINARY", KEST_BINARY), args, input);
}

RunResult RunProgram(const std::string& binary, const std::vector<std::string>& args,
                     const std::string& input) {
    std::vector<std::string> argv_s;
    const std::string runner = EnvOr("KEST_TEST_RUNNER", "");
    if (!runner.empty()) argv_s.push_back(runner);
    argv_s.push_back(binary);
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    const std::string& dir = TempDir();  // made before the fork, shared with the child
    // These pointers lead into the strings of argv_s, which must not change from here until execvp
    // has used them.
    std::vector<char*> argv;
    for (auto& a : argv_s) argv.push_back(a.data());
    argv.push_back(nullptr);

    // Standard input comes from a file, so that a large input never blocks
    // the child against a parent that is not yet reading its output.
    std::string in_path = "/dev/null";
    if (!input.empty()) {
        // The process id and a running number give each input of this process its own file.
        static int serial = 0;
        in_path = dir + "/stdin." + std::to_string(getpid()) + "." + std::to_string(serial++);
        dataset::WriteFile(in_path, std::vector<uint8_t>(input.begin(), input.end()));
    }
    int out_pipe[2], err_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) {
        std::perror("pipe");
        std::abort();
    }
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        // Opened before the chdir, so that a path built from a relative TMPDIR still resolves.
        int devnull = open(in_path.c_str(), O_RDONLY);
        dup2(devnull, 0);
        close(out_pipe[0]);
        close(err_pipe[0]);
        // After this step a relative path to the binary or runner is looked up from TempDir().
        if (chdir(dir.c_str()) != 0) _exit(127);
        execvp(argv[0], argv.data());
        // Reached only if execvp fails. _exit skips the exit handlers inherited from the parent,
        // one of which would delete the shared directory.
        _exit(127);
    }
    // The parent must drop its write ends, or the reads below would never see end of file.
    close(out_pipe[1]);
    close(err_pipe[1]);
    RunResult r;
    // Both pipes are watched together, so a child that fills one cannot stall while the parent
    // waits on the other.
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&r.out, &r.err};
    int open_fds = 2;
    char buf[65536];
    // A run that hangs fails its test instead of holding up the suite.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    bool timed_out = false;
    while (open_fds > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Clamped at 0 because poll takes a negative timeout as no limit at all.
        const int ready = poll(fds, 2, static_cast<int>(std::max<long long>(left.count(), 0)));
        if (ready == 0) {
            kill(pid, SIGKILL);
            timed_out = true;
            break;
        }
        if (ready < 0) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, static_cast<std::size_t>(n));
            } else {
                // End of file or a read error finishes this stream; poll ignores an entry whose
                // descriptor is -1.
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_fds;
            }
        }
    }
    for (auto& fd : fds) {
        if (fd.fd >= 0) close(fd.fd);
    }
    int wstatus = 0;
    // Reaps the child after a normal end and after the kill alike; a death by signal becomes
    // status -1.
    waitpid(pid, &wstatus, 0);
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    if (timed_out) r.err += "[the run did not end within 120 s and was killed]";
    return r;
}

std::string Lines(std::string_view text) {
    // Here the mere presence of the variable counts, even when it is empty.
    if (std::getenv("KEST_TEST_CRLF") == nullptr) return std::string(text);
    std::string crlf;
    for (char c : text) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    return crlf;
}

// Line ends can be widened after the conversion, since no byte of a two-byte Shift_JIS character
// equals a newline.
std::string Sjis(std::string_view utf8) { return Lines(dataset::ToSjis(utf8)); }

std::string Banner() { return Sjis("KESTO用 中間ファイル表示プログラム  Ver2.62\n\n"); }

std::string Out(std::string_view body_utf8) { return Banner() + Sjis(body_utf8); }

const std::string& TempDir() {
    // Created on the first call and kept for the whole process, so all later calls and runs share
    // one directory.
    static const std::string dir = [] {
        std::string tmpl = EnvOr("TMPDIR", "/tmp") + "/kesttest.XXXXXX";
        if (mkdtemp(tmpl.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        // Kept apart from the static, whose lifetime may end before the
        // exit handlers run.
        static const char* to_remove = strdup(tmpl.c_str());
        std::atexit([] { std::filesystem::remove_all(to_remove); });
        return tmpl;
    }();
    return dir;
}

std::string WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
    dataset::WriteFile(TempDir() + "/" + name, bytes);
    return name;
}

std::string WriteData(const std::string& name, const dataset::DataSet& ds) {
    return WriteBytes(name, dataset::Build(ds)->bytes);
}

}  // namespace kesttest
