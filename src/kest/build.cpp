// kest build DESC [-o OUT]: the data file that a description describes.
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "commands.h"
#include "desc.h"
#include "model.h"
#include "output.h"

namespace kest::cmd {
namespace {

struct BuildArgs {
    std::string desc;
    std::string out;
    bool force = false;
};

int Refused(const output::Output& out) {
    cli::Error(out.error());
    return cli::kUsage;
}

int RunBuild(const BuildArgs& args) {
    output::Output out = output::Output::File(args.out, args.force);
    if (!out.Check({args.desc})) return Refused(out);
    if (out.ToTerminal()) {
        cli::Error("build: not writing a binary data file to a terminal; give -o OUT or redirect "
                   "standard output");
        return cli::kUsage;
    }
    std::string in;
    std::optional<cli::Bytes> read;
    std::string_view text;
    std::string source = args.desc;
    if (args.desc == "-") {
        source = "<stdin>";
        if (!cli::ReadStdin(&in)) return cli::kUsage;
        text = in;
    } else {
        read = cli::ReadFile(args.desc);
        if (!read) return cli::kUsage;
        text = std::string_view(reinterpret_cast<const char*>(read->data()), read->size());
    }
    dataset::FlatSet ds;
    std::string error;
    if (!dataset::TryParseDesc(text, source, &ds, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return cli::kNo;
    }
    const dataset::Image img = dataset::Build(ds);
    if (!img.error.empty()) {
        cli::Error(source + ": " + img.error);
        return cli::kNo;
    }
    const std::string_view bytes(reinterpret_cast<const char*>(img.bytes.data()), img.bytes.size());
    if (!out.Open() || !out.Write(bytes) || !out.Commit()) return Refused(out);
    return cli::kOk;
}

}  // namespace

void AddBuild(CLI::App& app, cli::Action* action) {
    auto args = std::make_shared<BuildArgs>();
    CLI::App* sub = app.add_subcommand(
        "build", "Make the data file that a text description describes (kest dump writes one)");
    sub->add_option("DESC", args->desc, "The description (- reads standard input)")->required();
    sub->add_option("-o,--output", args->out,
                    "Write the data file to OUT (through a temporary beside it) instead of "
                    "standard output, which must not be a terminal");
    sub->add_flag("--force", args->force, "Replace OUT if it exists");
    sub->callback([action, args] { *action = [args] { return RunBuild(*args); }; });
}

}  // namespace kest::cmd
