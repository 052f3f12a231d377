// kest serve FILE... [--port N] [--listen ADDR] [--open]: the files in a
// web browser. kest reads the command line and hands it, as it stands, to
// the server program (kest-serve).
#include "kest/serve.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kest/commands.h"

namespace kest::cmd {

CLI::App* DefineServe(CLI::App& app, ServeOptions* o) {
    CLI::App* sub = app.add_subcommand(
        "serve", "Browse the files in a web browser: search, stations, routes, route planning, the map, "
                 "the check and the viewer's reports");
    sub->add_option("FILE", o->files, "the data files")->required();
    sub->add_option("--port", o->port, "the port to listen on (default 8080, or the next free one; 0: any)")
        ->check(CLI::Range(0, 65535))
        ->type_name("N");
    sub->add_option("--listen", o->listen, "the address to listen on (default 127.0.0.1, this machine only)")
        ->type_name("ADDR");
    sub->add_flag("--open", o->open, "open the page in the web browser");
    sub->footer(
        "The page and the interface under /api/ are described in docs/serve.md. The server runs until\n"
        "Ctrl-C (SIGINT) or SIGTERM; a file that changes on disk is read again.\n\n"
        "Exit status: 0 ended by a signal; 2 a usage error, a file that cannot be read or a port that\n"
        "cannot be listened on.\n\n"
        "Examples:\n"
        "  kest serve network.dat --open\n"
        "  kest serve --port 8000 network.dat other.dat");
    return sub;
}

namespace {

// The server program: kest-serve beside kest in a build tree; where kest is
// installed, in kest's directory of programs that only it runs
// (KEST_SERVER_DIR, relative to the directory of kest).
std::string ServerPath() {
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "kest-serve";
    const std::string path(self, static_cast<std::size_t>(n));
    const std::string dir = path.substr(0, path.rfind('/') + 1);
    const std::string beside = dir + "kest-serve";
    if (access(beside.c_str(), X_OK) == 0) return beside;
    return dir + KEST_SERVER_DIR + "/kest-serve";
}

int HandOver(const std::vector<std::string>& args) {
    const std::string server = ServerPath();
    std::vector<std::string> words = {server, "serve"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    execv(server.c_str(), argv.data());
    cli::Error("serve: cannot run " + server + ": " + std::strerror(errno));
    return cli::kUsage;
}

}  // namespace

void AddServe(CLI::App& app, cli::Action* action) {
    auto o = std::make_shared<ServeOptions>();
    CLI::App* sub = DefineServe(app, o.get());
    // The callback keeps o, into which the parser reads, alive.
    sub->callback([action, sub, o] {
        // The arguments as given, which the server reads again.
        auto args = std::make_shared<std::vector<std::string>>();
        for (const CLI::Option* opt : sub->get_options()) {
            if (opt->count() == 0 || opt->get_name().empty()) continue;
            const std::string name = opt->get_name();
            if (opt->get_positional()) continue;
            if (opt->get_expected_min() == 0) {
                args->push_back(name);
            } else {
                for (const std::string& v : opt->results()) {
                    args->push_back(name);
                    args->push_back(v);
                }
            }
        }
        args->push_back("--");
        for (const std::string& f : sub->get_option("FILE")->results()) args->push_back(f);
        *action = [args] { return HandOver(*args); };
    });
}

}  // namespace kest::cmd
