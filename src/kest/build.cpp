// kest build DESC [-o OUT]: the data file that a description describes.
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "commands.h"
#include "desc.h"
#include "model.h"
#include "staged_write.h"

namespace kest::cmd {
namespace {

struct BuildArgs {
    std::string desc;
    std::string out;
};

int RunBuild(const BuildArgs& args) {
    const bool to_stdout = args.out.empty() || args.out == "-";
    if (to_stdout && staged::StdoutIsTerminal()) {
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
        if (!staged::ReadStdin(&in)) return cli::kUsage;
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
    if (to_stdout) return staged::WriteStdout(bytes) ? cli::kOk : cli::kUsage;
    return staged::WriteFile(args.out, bytes) ? cli::kOk : cli::kUsage;
}

}  // namespace

void AddBuild(CLI::App& app, cli::Action* action) {
    auto args = std::make_shared<BuildArgs>();
    CLI::App* sub = app.add_subcommand("build", "Make the data file that a text description describes");
    sub->add_option("DESC", args->desc, "the description (- reads standard input)")->required()->type_name("FILE");
    sub->add_option("-o,--output", args->out,
                    "write the data file to FILE (through a temporary beside it) instead of standard "
                    "output, which must not be a terminal")
        ->type_name("FILE");
    sub->footer(
        "kest dump writes such a description; docs/description.md describes its language.\n\n"
        "Exit status: 0 the data file is written; 1 the description has an error; 2 a file could not be "
        "read or written.\n\n"
        "Examples:\n"
        "  kest build network.txt -o network.dat\n"
        "  kest dump old.dat | kest build - -o new.dat");
    sub->callback([action, args] { *action = [args] { return RunBuild(*args); }; });
}

}  // namespace kest::cmd
