// GET /api/report: one of the viewer's reports, as `kest view` writes it.
// The viewer's modules keep their state from one run to the next and end
// the process where the viewer would, so each report is a run of kest view
// of its own, on the bytes the snapshot was read from; its output is
// bounded in size and in time.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "kest/serve_api.h"

extern char** environ;

namespace kest::serve {

namespace {

constexpr std::size_t kMaxReport = 64u << 20;
constexpr auto kMaxTime = std::chrono::seconds(30);

struct Run {
    bool started = false;
    bool cut = false;  // the output was larger than kMaxReport, or took too long
    int status = -1;
    std::string out;
};

// Reads the child's output until it ends, is too large or takes too long.
void Collect(int fd, pid_t pid, Run* run) {
    const auto deadline = std::chrono::steady_clock::now() + kMaxTime;
    char buf[1 << 16];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) == 0) {
            run->cut = true;
            break;
        }
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        run->out.append(buf, static_cast<std::size_t>(n));
        if (run->out.size() > kMaxReport) {
            run->out.resize(kMaxReport);
            run->cut = true;
            break;
        }
    }
    if (run->cut) kill(pid, SIGKILL);
    int wstatus = 0;
    while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
    run->status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
}

Run View(int bytes_fd, const std::vector<std::string>& args) {
    Run run;
    int pipe_fd[2];
    if (bytes_fd < 0 || pipe2(pipe_fd, O_CLOEXEC) != 0) return run;
    std::vector<std::string> words = {"kest", "view", "/dev/fd/3"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipe_fd[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, bytes_fd, 3);
    pid_t pid = -1;
    // This very program: a rebuild of it on disk does not change what runs.
    const int rc = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_fd[1]);
    if (rc == 0) {
        run.started = true;
        Collect(pipe_fd[0], pid, &run);
    }
    close(pipe_fd[0]);
    return run;
}

}  // namespace

Reply ReportReply(const Snapshot& s, const Params& p) {
    if (auto e = api::Unknown(p, {"file", "kind", "from", "to", "max", "min"})) return *e;
    // The viewer's own defaults, and its numbers: 16 bits each.
    int64_t kind = 0, from = 0, to = 65535, max = 65535, min = 0;
    if (auto e = api::Int(p, "kind", 0, 7, 0, &kind)) return *e;
    if (auto e = api::Int(p, "from", 0, 65535, 0, &from)) return *e;
    if (auto e = api::Int(p, "to", 0, 65535, 65535, &to)) return *e;
    if (auto e = api::Int(p, "max", 0, 65535, 65535, &max)) return *e;
    if (auto e = api::Int(p, "min", 0, 65535, 0, &min)) return *e;
    std::vector<std::string> args = {std::to_string(kind), std::to_string(from), std::to_string(to)};
    if (p.count("max") || p.count("min")) args.push_back(std::to_string(max));
    if (p.count("min")) args.push_back(std::to_string(min));
    const Run run = View(s.bytes_fd, args);
    if (!run.started) return Error(503, "the report could not be started");
    Reply r;
    r.type = "text/plain; charset=utf-8";
    r.body = run.out;
    r.headers.push_back({"X-Kestview-Status", std::to_string(run.status)});
    if (run.cut) r.headers.push_back({"X-Kest-Truncated", "1"});
    return r;
}

}  // namespace kest::serve
