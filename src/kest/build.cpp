// kest build DESC [-o OUT]: the data file that a description describes.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/desc.h"
#include "dataset/desc_write.h"
#include "dataset/file_limits.h"
#include "kest/commands.h"
#include "kest/output.h"

namespace kest::cmd {
namespace {

struct BuildArgs {
    std::string desc;
    std::string out;
    bool force = false;
};

// A failure of the output itself, told in out's own words, exits with 2 and not 1, which stands
// for an error in the description.
int Refused(const output::Output& out) {
    cli::Error(out.error());
    return cli::kUsage;
}

// Whether the file may be written: a plain description must give a file
// that the header's fields hold and kestview loads. Raw statements and
// references beyond the tables make what they say, so for them the same
// findings are only warnings.
bool Fits(const dataset::FlatSet& ds, const std::string& source, std::vector<uint8_t>* built) {
    // Both tests must hold: one raw statement, or one reference beyond the tables, already makes
    // the description not plain.
    const bool plain = dataset::IsPlain(ds) && !dataset::NamesOutsideTables(ds);
    // The second argument sets how strict the check is, so only a plain description is held to
    // every finding.
    dataset::FitReport fit = dataset::CheckFit(ds, plain);
    // The findings are told before the refusal is looked at, so the warnings appear even when the
    // file goes on to be written.
    cli::SayFit(source, fit,
                {.build_failed = "",
                 .viewer_heading = "kestview cannot load the file this describes; kest check finds:",
                 .viewer_lead = plain ? "error " : "",
                 .offsets = true});
    if (fit.refused) return false;
    *built = std::move(fit.file);
    return true;
}

// Everything that can fail without touching the output comes first: the output's own check, the
// terminal test, reading, parsing, fitting. Open, Write and Commit follow only once the whole file
// stands in memory, so a description with an error returns before any of them.
int RunBuild(const BuildArgs& args) {
    output::Output out = output::Output::File(args.out, args.force);
    if (!out.Check({args.desc})) return Refused(out);
    if (out.ToTerminal()) {
        cli::Error("build: not writing a binary data file to a terminal; give -o OUT or redirect "
                   "standard output");
        return cli::kUsage;
    }
    // This name is for messages only; ReadFile still gets the "-" itself.
    const std::string source = args.desc == "-" ? "<stdin>" : args.desc;
    const std::optional<cli::Bytes> read = cli::ReadFile(args.desc);
    // ReadFile has told the reason on stderr already, so nothing is added here.
    if (!read) return cli::kUsage;
    // A view into the bytes of read, which must outlive it.
    const std::string_view text(reinterpret_cast<const char*>(read->data()), read->size());
    const dataset::Result<dataset::FlatSet> ds = dataset::TryParseDesc(text, source);
    if (!ds) {
        cli::Say(ds.error());
        return cli::kNo;
    }
    std::vector<uint8_t> built;
    if (!Fits(*ds, source, &built)) return cli::kNo;
    const std::string_view bytes(reinterpret_cast<const char*>(built.data()), built.size());
    // The chain stops at the first step that fails, so Commit never follows a failed Write.
    if (!out.Open() || !out.Write(bytes) || !out.Commit()) return Refused(out);
    return cli::kOk;
}

}  // namespace

void AddBuild(CLI::App& app, cli::Action* action) {
    // The options write into this struct while the command line is parsed, after AddBuild has
    // returned; the callback's copy of the pointer keeps it alive until then and for the run.
    auto args = std::make_shared<BuildArgs>();
    CLI::App* sub = app.add_subcommand("build", "Make the data file that a text description describes");
    sub->add_option("DESC", args->desc, "the description (- reads standard input)")->required()->type_name("FILE");
    sub->add_option("-o,--output", args->out,
                    "write the data file to FILE instead of standard output, which must not be a terminal")
        ->type_name("FILE");
    cli::AddForce(*sub, args->force);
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
