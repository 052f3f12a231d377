// kest dump FILE [-o OUT]: a data file as a description that a person can
// edit and kest build turns back into the same file, byte for byte.
#include <cstdlib>  // defines __GLIBC__ where the C library is glibc
#include <memory>
#include <string>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "dataset/dump.h"
#include "kest/commands.h"
#include "kest/output.h"

namespace kest::cmd {
namespace {

struct DumpArgs {
    std::string file;
    std::string out;
    bool force = false;
};

int Refused(const output::Output& out) {
    cli::Error(out.error());
    return cli::kUsage;
}

// The dump of a large file runs on more than one thread (its writer, and its
// output written while the text is checked). glibc would give each further
// thread a heap of its own, mapped afresh and faulted in page by page; in
// the one heap the run's tables come from, the blocks one step frees the
// next reuses, in the heap's large pages.
void OneHeapForEveryThread() {
#ifdef __GLIBC__
    mallopt(M_ARENA_MAX, 1);
#endif
}

int RunDump(const DumpArgs& args) {
    OneHeapForEveryThread();
    output::Output out = output::Output::File(args.out, args.force);
    if (!out.Check({args.file})) return Refused(out);
    std::optional<cli::Bytes> read = cli::ReadFile(args.file);
    if (!read) return cli::kUsage;
    cli::Bytes bytes = std::move(*read);
    if (!out.Restartable()) {
        // A stream shows a text only once it has built back.
        const dataset::Dump dump = dataset::DumpFile(bytes, args.file);
        if (!out.Open() || !out.Write(dump.text) || !out.Commit()) return Refused(out);
        return cli::kOk;
    }
    // A file takes each text while it is checked, afresh for each; the one
    // the dump ends with is committed.
    if (!out.Open()) return Refused(out);
    dataset::DumpFile(bytes, args.file, [&out](std::string_view text) {
        out.Restart();
        out.Write(text);
        out.StartWriteback();
    });
    return out.Commit() ? cli::kOk : Refused(out);
}

}  // namespace

void AddDump(CLI::App& app, cli::Action* action) {
    auto args = std::make_shared<DumpArgs>();
    CLI::App* sub = app.add_subcommand(
        "dump", "Write a data file as a text description that kest build turns back into the same file");
    sub->add_option("FILE", args->file, "the data file (- reads standard input)")->required();
    sub->add_option("-o,--output", args->out, "write the description to FILE instead of standard output")
        ->type_name("FILE");
    cli::AddForce(*sub, args->force);
    sub->footer(
        "The description is built back before it is written, so that it makes the same file byte for byte; "
        "docs/description.md describes its language.\n\n"
        "Examples:\n"
        "  kest dump network.dat -o network.txt\n"
        "  kest dump network.dat | less");
    sub->callback([action, args] { *action = [args] { return RunDump(*args); }; });
}

}  // namespace kest::cmd
