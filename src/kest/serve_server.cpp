// The server of kest serve: the files are read once (and again when they
// change on disk); the page and the JSON interface under /api/ are served
// until SIGINT or SIGTERM.
#include <arpa/inet.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kest/cli.h"
#include "kest/serve.h"
#include "kest/serve_api.h"
#include "kest/serve_web.h"

extern char** environ;

namespace kest::cmd {

namespace {

constexpr int kDefaultPort = 8080;
constexpr int kPortsTried = 100;

// Only the page's own script and style; the map is SVG in the page.
constexpr const char* kPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
    "connect-src 'self'; frame-ancestors 'none'; base-uri 'none'; form-action 'none'";

bool IsLoopback(const std::string& address) {
    return address == "127.0.0.1" || address == "::1" || address == "localhost" || address.starts_with("127.");
}

bool IsWildcard(const std::string& address) { return address == "0.0.0.0" || address == "::"; }

bool IsAddressLiteral(const std::string& host) {
    unsigned char buf[16];
    return inet_pton(AF_INET, host.c_str(), buf) == 1 || inet_pton(AF_INET6, host.c_str(), buf) == 1;
}

// The host name a Host header gives, without its port and brackets.
std::string HostName(const std::string& header) {
    if (header.starts_with("[")) {
        const std::size_t end = header.find(']');
        return end == std::string::npos ? header : header.substr(1, end - 1);
    }
    return header.substr(0, header.find(':'));
}

// Whether a request may be answered: its Host names this server, so that a
// page elsewhere whose name was made to point here (DNS rebinding) cannot
// read the data. On a wildcard address any address literal names it; a
// name that is not ours never does.
bool HostAllowed(const std::string& header, const std::string& listen) {
    const std::string host = HostName(header);
    if (host.empty()) return false;
    if (host == "localhost" || host == "127.0.0.1" || host == "::1" || host == listen) return true;
    return IsWildcard(listen) && IsAddressLiteral(host);
}

// The body is moved, not copied: a plan or an export is a large one.
void Send(serve::Reply r, httplib::Response& res) {
    res.status = r.status;
    for (const auto& [name, value] : r.headers) res.set_header(name, value);
    if (!r.attachment.empty()) res.set_header("Content-Disposition", "attachment; filename=\"" + r.attachment + "\"");
    res.set_content("", 0, r.type);
    res.body = std::move(r.body);
}

void Routes(httplib::Server& svr, serve::Files& files, const std::string& listen) {
    svr.set_default_headers({{"Content-Security-Policy", kPolicy},
                             {"X-Content-Type-Options", "nosniff"},
                             {"X-Frame-Options", "DENY"},
                             {"Referrer-Policy", "no-referrer"},
                             {"Cache-Control", "no-store"}});
    svr.set_pre_routing_handler([listen](const httplib::Request& req, httplib::Response& res) {
        if (!HostAllowed(req.get_header_value("Host"), listen)) {
            Send(serve::Error(403, "this server answers only requests made to its own address"), res);
            return httplib::Server::HandlerResponse::Handled;
        }
        if (req.method != "GET" && req.method != "HEAD") {
            Send(serve::Error(405, "only GET and HEAD are answered"), res);
            res.set_header("Allow", "GET, HEAD");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    svr.Get("/api/(.*)", [&files](const httplib::Request& req, httplib::Response& res) {
        // The query as sent, read strictly: the library's reading of a
        // value that holds '=' or a bad escape is lenient.
        const std::size_t q = req.target.find('?');
        std::string error;
        const std::optional<serve::Params> params =
            serve::ParseQuery(q == std::string::npos ? std::string_view() : std::string_view(req.target).substr(q + 1), &error);
        Send(params ? serve::Answer(files, req.matches[1].str(), *params) : serve::Error(400, error), res);
    });
    svr.Get("/(.*)", [](const httplib::Request& req, httplib::Response& res) {
        const std::string path = req.matches[1].str();
        for (const serve::WebAsset& a : serve::WebAssets())
            if (a.path == (path.empty() ? "index.html" : path)) {
                if (req.target.find('?') != std::string::npos) break;
                serve::Reply r;
                r.type = std::string(a.type);
                r.body = std::string(a.body);
                return Send(std::move(r), res);
            }
        Send(serve::Error(404, "no such page: /" + path), res);
    });
    // What the library answers by itself (a request it cannot read) is JSON too.
    svr.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (res.body.empty()) {
            const int status = res.status;
            Send(serve::Error(status, status == 404 ? "not found" : "the request could not be read"), res);
        }
    });
    svr.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        Send(serve::Error(500, "the request could not be answered"), res);
    });
}

// Binds to the port asked for, or from the default on to the first free one.
int Bind(httplib::Server& svr, const ServeOptions& o) {
    if (o.port >= 0) {
        if (o.port == 0) return svr.bind_to_any_port(o.listen);
        return svr.bind_to_port(o.listen, o.port) ? o.port : -1;
    }
    for (int p = kDefaultPort; p < kDefaultPort + kPortsTried; ++p)
        if (svr.bind_to_port(o.listen, p)) return p;
    return -1;
}

// Starts the user's browser on the page, without waiting for it.
void OpenBrowser(const std::string& url) {
    std::vector<std::string> words = {"xdg-open", url};
    std::vector<char*> argv = {words[0].data(), words[1].data(), nullptr};
    pid_t pid = -1;
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv.data(), environ) != 0) {
        cli::Error("serve: cannot start a browser (xdg-open); open " + url + " by hand");
        return;
    }
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
}

}  // namespace

int RunServer(const ServeOptions& o) {
    serve::Files files;
    for (const std::string& path : o.files) {
        files.push_back(std::make_unique<serve::ServedFile>(path));
        if (!files.back()->Load()) return cli::kUsage;
    }
    // SIGINT and SIGTERM are taken by one thread that stops the server; the
    // server's threads, started after this, never see them.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    httplib::Server svr;
    // Enough workers for a few dozen clients at once; a client that sends
    // nothing is let go after the read timeout.
    svr.new_task_queue = [] { return new httplib::ThreadPool(64); };
    svr.set_read_timeout(5);
    svr.set_write_timeout(10);
    svr.set_keep_alive_timeout(5);
    svr.set_keep_alive_max_count(1000);
    svr.set_payload_max_length(1 << 16);
    svr.set_tcp_nodelay(true);
    // The address may be taken again at once after a restart, but never
    // shared with another server that listens there now.
    svr.set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    Routes(svr, files, o.listen);

    const int port = Bind(svr, o);
    if (port < 0) {
        cli::Error("serve: cannot listen on " + o.listen + (o.port > 0 ? " port " + std::to_string(o.port) : "") +
                   " (address not available, or the port is taken)");
        return cli::kUsage;
    }
    if (!IsLoopback(o.listen))
        cli::Error("serve: warning: listening on " + o.listen +
                   ": the data is readable by anyone who can reach this address");
    const std::string host = o.listen.find(':') != std::string::npos ? "[" + o.listen + "]" : o.listen;
    const std::string url = "http://" + (IsWildcard(o.listen) ? std::string("127.0.0.1") : host) + ":" +
                            std::to_string(port) + "/";
    std::printf("kest serve: %s (Ctrl-C ends it)\n", url.c_str());
    std::fflush(stdout);
    if (o.open) OpenBrowser(url);

    std::atomic<bool> done{false};
    std::thread waiter([&svr, &done, stop_signals] {
        int sig = 0;
        sigwait(&stop_signals, &sig);
        // A signal before the server runs would find nothing to stop.
        while (!done) {
            svr.stop();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    svr.listen_after_bind();
    done = true;
    // Ended otherwise than by a signal: the waiter gets one of its own.
    pthread_kill(waiter.native_handle(), SIGTERM);
    waiter.join();
    std::printf("kest serve: stopped\n");
    std::fflush(stdout);
    return cli::kOk;
}

}  // namespace kest::cmd
