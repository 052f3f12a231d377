// kest view FILE [KIND [FROM [TO [MAX [MIN]]]]]: the viewer's own report, run
// through the viewer's modules on a host that writes UTF-8. The arguments go
// to the viewer as they stand, so they read exactly as kestview reads them,
// and the run ends as kestview's does: with its output and its status.
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kest/commands.h"
#include "kestview/entry.h"
#include "memtext/console.h"
#include "platform/platform.h"
#include "platform/platform_utf8.h"

namespace kest::cmd {

namespace {

struct ViewerArgs {
    int argc;
    const char* const* argv;
};

// Holds nothing with a destructor: the viewer's end leaves this frame
// without unwinding it.
void RunViewer(void* ctx) {
    const auto* args = static_cast<const ViewerArgs*>(ctx);
    KestMain(args->argc, args->argv);
    plat::Exit(kExitReport);
}

int View(const std::string& file, const std::vector<std::string>& rest) {
    std::vector<const char*> argv = {"kestview", file.c_str()};
    for (const std::string& a : rest) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    ViewerArgs args{static_cast<int>(argv.size() - 1), argv.data()};
    // The viewer reads standard input as its data file, read whole first:
    // it seeks, and a pipe cannot.
    std::optional<cli::Bytes> in;
    if (file == "-" && !(in = cli::ReadFile(file))) return cli::kUsage;
    const plat::utf8::Result r = in ? plat::utf8::Run(RunViewer, &args, *in) : plat::utf8::Run(RunViewer, &args);
    if (r.write_failed) {
        cli::Error(std::string("view: cannot write to standard output: ") +
                   std::strerror(r.write_errno != 0 ? r.write_errno : EIO));
        return cli::kUsage;
    }
    return r.status;
}

}  // namespace

void AddView(CLI::App& app, cli::Action* action) {
    CLI::App* sub = app.add_subcommand("view", "Show one of kestview's reports, converted to UTF-8");
    sub->footer(
        "KIND selects the report: 0 counts (also any kind without a report), 1 adjacency links,\n"
        "2 node chains, 3 stations in name order, 4 routes, 6 stations in table order,\n"
        "7 routes with their stations. FROM and TO bound the entries (TO defaults to 65535,\n"
        "the last); MAX and MIN bound a kind 2 chain's length. The numbers are read as\n"
        "kestview reads them, as are all the arguments from FILE on: options come before\n"
        "FILE (use -- before a FILE whose name starts with -).\n\n"
        "Exit status: kestview's.\n\n"
        "Examples:\n"
        "  kest view network.dat 7\n"
        "  kest view network.dat 1 0 9");
    // From FILE on, every argument is the viewer's, whatever it looks like
    // ("-3" reads as 0, as kestview reads it).
    sub->positionals_at_end();
    auto file = std::make_shared<std::string>();
    auto rest = std::make_shared<std::vector<std::string>>();
    sub->add_option("FILE", *file, "the data file")->required();
    sub->add_option("KIND", *rest, "KIND [FROM [TO [MAX [MIN]]]], each a 16-bit decimal")
        ->type_name("NUMBER")
        ->allow_extra_args();
    sub->callback([action, file, rest] { *action = [file, rest] { return View(*file, *rest); }; });
}

}  // namespace kest::cmd
