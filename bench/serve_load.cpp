// The load on kest serve, for `make bench`: clients planning routes between
// random stations for a while, in rounds, then malformed requests of many
// kinds, on a server already running on the loopback address.
//
//   kest_serve_load PORT PID STATIONS [SECONDS] [CLIENTS] [MALFORMED] [ROUNDS]
//
// PID is the server's, whose resident memory is read after each round, and
// whose threads' time on a core and waiting for one is read around them.
// Prints the figures; exits 1 when a planning request failed, the 99th
// percentile was 10 ms or more, the server's memory grew after the second
// round, a malformed request got anything but a 4xx or a closed
// connection, or the server stopped answering.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

long ResidentKib(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// The time a process's threads spent on a core and waiting in a run queue
// for one, in ms, from the scheduler's figures for each thread.
struct CoreTime {
    double on_core = 0, waiting = 0;
};
CoreTime CoreTimeOf(int pid) {
    CoreTime t;
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream in(task.path() / "schedstat");
        double run_ns = 0, wait_ns = 0;
        if (in >> run_ns >> wait_ns) {
            t.on_core += run_ns / 1e6;
            t.waiting += wait_ns / 1e6;
        }
    }
    return t;
}

// The load's own time on a core, in ms, its clients' threads included
// once they have ended.
double OwnCoreMs() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    const auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
    return ms(u.ru_utime) + ms(u.ru_stime);
}

struct Load {
    std::vector<double> ms;  // per request
    long errors = 0;
};

// One client: one connection kept alive, one plan after another.
void Client(int port, int stations, Clock::time_point end, unsigned seed, Load* out) {
    httplib::Client c("127.0.0.1", port);
    c.set_keep_alive(true);
    c.set_read_timeout(10);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> pick(0, stations - 1);
    while (Clock::now() < end) {
        const std::string path = "/api/plan?from=%23" + std::to_string(pick(rng)) + "&to=%23" + std::to_string(pick(rng));
        const auto t0 = Clock::now();
        const httplib::Result r = c.Get(path.c_str());
        const auto t1 = Clock::now();
        if (!r || r->status != 200) {
            ++out->errors;
            continue;
        }
        out->ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
}

double Percentile(std::vector<double>& v, double p) {
    if (v.empty()) return 0;
    const auto k = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1));
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
    return v[k];
}

// Sends bytes (paced for a slow client) and reads the answer, keeping its
// own side open (the server answers no client that has closed it): the status
// of an HTTP answer, 0 for a connection closed without one, -1 for none
// within the time.
int Exchange(int port, const std::string& bytes, int pace_ms, int wait_ms) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    std::size_t step = pace_ms > 0 ? 1 : bytes.size();
    for (std::size_t at = 0; at < bytes.size(); at += step) {
        if (send(fd, bytes.data() + at, std::min(step, bytes.size() - at), MSG_NOSIGNAL) < 0) break;
        if (pace_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pace_ms));
    }
    std::string got;
    char buf[4096];
    const auto end = Clock::now() + std::chrono::milliseconds(wait_ms);
    int result = -1;
    while (Clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) {
            result = 0;
            break;
        }
        got.append(buf, static_cast<std::size_t>(n));
        if (got.size() >= 12) break;
    }
    close(fd);
    if (got.size() >= 12 && got.rfind("HTTP/1.", 0) == 0) return std::atoi(got.c_str() + 9);
    return got.empty() ? result : 999;
}

// The malformed request number i, of one of a few kinds.
std::string Malformed(std::size_t i, std::mt19937& rng, int port, int* pace) {
    const std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
    std::uniform_int_distribution<int> byte(0, 255);
    auto random_bytes = [&](std::size_t n) {
        std::string s;
        for (std::size_t k = 0; k < n; ++k) s += static_cast<char>(byte(rng));
        return s;
    };
    *pace = 0;
    switch (i % 8) {
        // Ended as a request ends, so that the server judges it at once.
        case 0: return random_bytes(1 + i % 3000) + "\r\n\r\n";
        case 1: return "GET /api/summary HTTP/1.1\r\n" + host + "X-Huge: " + std::string(9000 + i % 50000, 'h') + "\r\n\r\n";
        case 2: return "GET /api/stations?q=%FF%C0%80" + random_bytes(4) + " HTTP/1.1\r\n" + host + "\r\n";
        case 3: return "GET /api/stations?q=\xC3\x28\xA0\xA1 HTTP/1.1\r\n" + host + "\r\n";
        case 4: return "GET /" + std::string(20000 + i % 10000, 'a') + " HTTP/1.1\r\n" + host + "\r\n";
        case 5: return "BREW /api/summary HTTP/1.1\r\n" + host + "\r\n";
        case 6: return "GET /api/summary HTTP/1.1\r\nHost: attacker.example\r\n\r\n";
        default:
            // A slow client: a request that never ends, a byte at a time.
            if (i % 800 == 7) {
                *pace = 200;
                return "GET /api/summary HTTP/1.1\r\n" + host + "X-Slow: aaaaaaaaaaaaaaaaaaaaaaa";
            }
            return "GET /api/plan?from=%23" + random_bytes(2) + "&to=%zz HTTP/1.1\r\n" + host + "\r\n";
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s PORT PID STATIONS [SECONDS] [CLIENTS] [MALFORMED] [ROUNDS]\n", argv[0]);
        return 2;
    }
    const int port = std::atoi(argv[1]), pid = std::atoi(argv[2]), stations = std::atoi(argv[3]);
    const int seconds = argc > 4 ? std::atoi(argv[4]) : 10;
    const int clients = argc > 5 ? std::atoi(argv[5]) : 32;
    const std::size_t malformed = argc > 6 ? std::strtoul(argv[6], nullptr, 10) : 10000;
    const int rounds = argc > 7 ? std::max(3, std::atoi(argv[7])) : 5;
    bool ok = true;

    auto run = [&](int secs, unsigned seed, std::vector<Load>& loads) {
        std::vector<std::thread> threads;
        const auto end = Clock::now() + std::chrono::seconds(secs);
        for (int k = 0; k < clients; ++k)
            threads.emplace_back(Client, port, stations, end, seed + static_cast<unsigned>(k), &loads[static_cast<std::size_t>(k)]);
        for (std::thread& t : threads) t.join();
    };
    // Every client once for a while first, so that the first round's
    // figures are not those of a server starting.
    std::vector<Load> warm(static_cast<std::size_t>(clients));
    run(2, 1, warm);
    const long rss_warm = ResidentKib(pid);
    std::printf("serve memory: %ld KiB after the warm-up\n", rss_warm);

    // Rounds of the same load. In the first two the server's heaps grow to
    // their working size (its threads share a few, whose blocks of a
    // plan's size come and go); they keep growing after that, more and
    // more slowly, by some hundred KiB a round until they stop. Memory that
    // requests kept would grow with the plans instead.
    std::vector<double> all;
    long errors = 0, rss_settled = 0, rss_last = 0;
    double elapsed_all = 0;
    for (int round = 1; round <= rounds; ++round) {
        std::vector<Load> loads(static_cast<std::size_t>(clients));
        const CoreTime server0 = CoreTimeOf(pid);
        const double self0 = OwnCoreMs();
        const auto start = Clock::now();
        run(seconds, 100u * static_cast<unsigned>(round), loads);
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        const CoreTime server1 = CoreTimeOf(pid);
        const double self1 = OwnCoreMs();
        std::vector<double> ms;
        long round_errors = 0;
        for (Load& l : loads) {
            ms.insert(ms.end(), l.ms.begin(), l.ms.end());
            round_errors += l.errors;
        }
        const long rss = ResidentKib(pid);
        if (round == 2) rss_settled = rss;
        rss_last = rss;
        const double n = static_cast<double>(std::max<std::size_t>(ms.size(), 1));
        all.insert(all.end(), ms.begin(), ms.end());
        errors += round_errors;
        elapsed_all += elapsed;
        const double p50 = Percentile(ms, 0.50), p99 = Percentile(ms, 0.99);
        std::printf("serve round %d: %d clients, %.1f s: %zu plans, %.0f requests/s, p50 %.3f ms, p99 %.3f ms, "
                    "%ld errors; %ld KiB\n",
                    round, clients, elapsed, ms.size(), static_cast<double>(ms.size()) / elapsed, p50, p99,
                    round_errors, rss);
        // Where a plan's time went: the server's threads on a core, and
        // waiting for one (the machine's other work, or more threads than
        // cores); the load's own threads take cores too.
        std::printf("serve round %d: per plan, the server %.3f ms on a core and %.3f ms waiting for one; "
                    "the load %.3f ms on a core\n",
                    round, (server1.on_core - server0.on_core) / n, (server1.waiting - server0.waiting) / n,
                    (self1 - self0) / n);
    }
    const double p50 = Percentile(all, 0.50), p99 = Percentile(all, 0.99);
    std::printf("serve load: %d rounds of %d clients for %d s: %zu plans, %.0f requests/s, p50 %.3f ms, p99 %.3f ms, "
                "%ld errors (goal: p99 under 10 ms, no errors)\n",
                rounds, clients, seconds, all.size(), static_cast<double>(all.size()) / elapsed_all, p50, p99, errors);
    // A plan that kept one small block (16 bytes) would keep more than a
    // MiB in every round judged, at 100,000 plans a round or more: several
    // MiB in all.
    const long growth = rss_last - rss_settled, allowed = 2048;
    std::printf("serve memory: %ld KiB after the second round, %ld KiB after the last (%+ld KiB; goal: no growth, "
                "within %ld KiB)\n",
                rss_settled, rss_last, growth, allowed);
    ok = ok && errors == 0 && !all.empty() && p99 < 10 && growth <= allowed;

    // Malformed requests, a few at a time.
    std::atomic<std::size_t> next{0}, bad{0}, closed{0}, refused{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 16; ++w)
        workers.emplace_back([&, w] {
            std::mt19937 rng(1000 + w);
            for (std::size_t i; (i = next++) < malformed;) {
                int pace = 0;
                const std::string req = Malformed(i, rng, port, &pace);
                const int status = Exchange(port, req, pace, pace ? 9000 : 7000);
                if (status == 0) ++closed;
                else if (status >= 400 && status < 500) ++refused;
                else {
                    if (bad++ < 5) {
                        std::string shown;
                        for (unsigned char ch : req.substr(0, 80))
                            shown += ch >= 0x20 && ch < 0x7F ? std::string(1, static_cast<char>(ch)) : "\\x" + std::to_string(ch);
                        std::fprintf(stderr, "serve malformed: request %zu (kind %zu) got %d: %s\n", i, i % 8, status, shown.c_str());
                    }
                }
            }
        });
    for (std::thread& t : workers) t.join();
    httplib::Client check("127.0.0.1", port);
    const httplib::Result alive = check.Get("/api/summary");
    const long rss_end = ResidentKib(pid);
    std::printf("serve malformed: %zu requests: %zu answered 4xx, %zu closed, %zu otherwise; server %s; %ld KiB after\n",
                malformed, refused.load(), closed.load(), bad.load(),
                alive && alive->status == 200 ? "still answers" : "DOES NOT ANSWER", rss_end);
    ok = ok && bad == 0 && alive && alive->status == 200;
    return ok ? 0 : 1;
}
