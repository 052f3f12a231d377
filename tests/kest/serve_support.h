// kest serve under test: the real program started on a port of its own
// choosing on the loopback address, its URL read from its first line, and
// its end by a signal with the status it ends with.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <httplib.h>

#include <chrono>
#include <string>
#include <vector>

namespace kesttest {

class ServeProcess {
  public:
    // Runs kest serve with these arguments (after "serve"), in dir, with
    // the file input (when given) on its standard input.
    explicit ServeProcess(const std::vector<std::string>& args, const std::string& dir = ".",
                          const std::string& input = "") {
        int out[2], err[2];
        if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            dup2(err[1], 2);
            if (!input.empty()) {
                const int in = open(input.c_str(), O_RDONLY);
                if (in < 0 || dup2(in, 0) < 0) _exit(127);
            }
            if (chdir(dir.c_str()) != 0) _exit(127);
            std::vector<std::string> words = {KEST_BINARY, "serve"};
            words.insert(words.end(), args.begin(), args.end());
            std::vector<char*> argv;
            for (std::string& w : words) argv.push_back(w.data());
            argv.push_back(nullptr);
            execv(KEST_BINARY, argv.data());
            _exit(127);
        }
        close(out[1]);
        close(err[1]);
        out_ = out[0];
        err_ = err[0];
        // The first line names the URL; a run that fails says why on stderr.
        const std::string line = ReadLine(out_);
        const std::size_t at = line.find("http://");
        if (at != std::string::npos) {
            url_ = line.substr(at, line.find(' ', at) - at);
            port_ = std::stoi(url_.substr(url_.rfind(':') + 1));
        }
    }
    ~ServeProcess() {
        if (pid_ > 0 && !ended_) Stop(SIGKILL);
        if (out_ >= 0) close(out_);
        if (err_ >= 0) close(err_);
    }
    ServeProcess(const ServeProcess&) = delete;
    ServeProcess& operator=(const ServeProcess&) = delete;

    bool started() const { return port_ > 0; }
    int port() const { return port_; }
    const std::string& url() const { return url_; }

    // A client of it, with timeouts that end a test instead of hanging it.
    httplib::Client Client() const {
        httplib::Client c("127.0.0.1", port_);
        c.set_connection_timeout(5);
        c.set_read_timeout(20);
        return c;
    }

    // Sends sig and waits (at most ten seconds) for the end: the exit
    // status, or -1 for an end by a signal or none in time.
    int Stop(int sig = SIGTERM) {
        if (pid_ <= 0 || ended_) return -1;
        kill(pid_, sig);
        int status = 0;
        for (int i = 0; i < 1000; ++i) {
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                ended_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            usleep(10000);
        }
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        ended_ = true;
        return -1;
    }

    // Whatever it wrote since (after Stop: all it wrote).
    std::string Out() { return Drain(out_); }
    std::string Err() { return Drain(err_); }

  private:
    static std::string ReadLine(int fd) {
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        char c;
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            if (read(fd, &c, 1) != 1 || c == '\n') break;
            line += c;
        }
        return line;
    }
    static std::string Drain(int fd) {
        std::string s;
        char buf[4096];
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 0) <= 0) break;
            const ssize_t n = read(fd, buf, sizeof buf);
            if (n <= 0) break;
            s.append(buf, static_cast<std::size_t>(n));
        }
        return s;
    }

    pid_t pid_ = -1;
    int out_ = -1, err_ = -1;
    bool ended_ = false;
    int port_ = 0;
    std::string url_;
};

}  // namespace kesttest
