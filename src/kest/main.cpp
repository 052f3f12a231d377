// kest: the data files of the route-finding system for today's users.
//   kest COMMAND [OPTION]... [ARG]...; kest --help; kest help COMMAND;
//   kest --version
#include <cstdint>
#include <cstdio>
#include <cstdlib>  // defines __GLIBC__ where the C library is glibc
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "kest/cli.h"
#include "kest/commands.h"
#include "kest/help.h"
#include "kest/output.h"
#ifdef _WIN32
#include "win32/utf8_console.h"
#endif

namespace {

// A run decodes a data file into a few large tables that live until it
// ends. glibc would give each one a mapping of its own, returned to the
// system when it is freed and mapped (and its pages faulted in) afresh for
// the next; from the heap, what one step frees the next reuses, and the
// heap grows in large steps.
void KeepLargeBlocksOnTheHeap() {
#ifdef __GLIBC__
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    mallopt(M_TOP_PAD, 16 << 20);
#endif
}

// The tables of the largest file are megabytes, each of whose pages is
// touched first by one write: in pages of 4 KiB that is a fault for every
// 4 KiB (thousands a run, each costing microseconds). Where the system makes
// transparent huge pages on request, the heap's first stretch asks for them:
// a fault then brings in 2 MiB. The stretch is grown once by a block taken
// and given back (it stays in the heap, above). A run on a small file pays
// for one such page (a fraction of a millisecond); one on the largest saves
// thousands of faults.
void AskForHugePagesOnTheHeap() {
#if defined(__GLIBC__) && defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr size_t kStretch = 32 << 20;
    void* block = std::malloc(kStretch);
    if (block == nullptr) return;
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t from = (reinterpret_cast<uintptr_t>(block) + page - 1) & ~(page - 1);
    const auto to = reinterpret_cast<uintptr_t>(sbrk(0));
    // A block beyond the break came from a mapping of its own: no heap to advise.
    if (to > from && to - from >= kStretch) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
    std::free(block);
#endif
}

}  // namespace

int main(int argc, char** argv) {
    KeepLargeBlocksOnTheHeap();
    AskForHugePagesOnTheHeap();
#ifdef _WIN32
    kest::win32::Utf8Console();
#endif
    CLI::App app{
        "Check, show, edit, export and walk the intermediate data files of the KESTO "
        "route-finding system.",
        "kest"};
    // Set before the commands, which inherit them.
    app.formatter(kest::help::Formatter());
    app.set_help_flag("-h,--help", "show this help and exit");
    app.set_version_flag("--version",
                         std::string("kest ") + kest::cli::Version() + " (" + kest::cli::Commit() + ")",
                         "show the version and exit");
    app.require_subcommand(1);
    app.fallthrough(false);
    // GNU-style options only, on Windows too, where CLI11 would otherwise
    // take a name that starts with / (an absolute path) for an option. Set
    // before the commands, which inherit it.
    app.allow_windows_style_options(false);

    kest::cli::Action action;
    // Setting up a command's options costs more than many a command's run on
    // a small file: when the first argument names a command, it is the only
    // one set up (the others could not be chosen after it anyway).
    struct Command {
        const char* name;
        kest::cli::Register add;
    };
    static constexpr Command kCommands[] = {
        {"check", kest::cmd::AddCheck}, {"view", kest::cmd::AddView},     {"dump", kest::cmd::AddDump},
        {"build", kest::cmd::AddBuild}, {"export", kest::cmd::AddExport}, {"route", kest::cmd::AddRoute},
        {"graph", kest::cmd::AddGraph}, {"import", kest::cmd::AddImport}, {"help", kest::cmd::AddHelp},
        {"completion", kest::cmd::AddCompletion}, {"diff", kest::cmd::AddDiff},
#ifdef KEST_HAVE_SERVE
        {"serve", kest::cmd::AddServe},
#endif
    };
    const Command* named = nullptr;
    for (const Command& c : kCommands)
        if (argc > 1 && std::strcmp(argv[1], c.name) == 0) named = &c;
    const bool about_all = named && (named->add == kest::cmd::AddHelp || named->add == kest::cmd::AddCompletion);
    if (named && !about_all) {
        named->add(app, &action);
    } else {
        for (const Command& c : kCommands) c.add(app, &action);
    }
    // After the commands, which would otherwise inherit it.
    app.footer(
        "Run 'kest help COMMAND' or 'kest COMMAND --help' for a command's arguments and options; "
        "-- ends the options.\n\n"
        "Exit status: 0 success, 1 the command's negative answer, 2 a usage error or a file that "
        "cannot be read.\n\n"
        "Examples:\n"
        "  kest check network.dat\n"
        "  kest route network.dat Tokyo Osaka");

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return kest::output::EndStdout(app.exit(e));
    } catch (const CLI::CallForAllHelp& e) {
        return kest::output::EndStdout(app.exit(e));
    } catch (const CLI::CallForVersion& e) {
        // The version text is the program's whole answer: one line.
        std::printf("%s\n", e.what());
        return kest::output::EndStdout(kest::cli::kOk);
    } catch (const CLI::ParseError& e) {
        return kest::help::UsageError(app, argc, e);
    }
    if (!action) return kest::help::UsageError(app, 1, CLI::ParseError("", 2));
    // A failed allocation anywhere in a command (a file at the format's limits
    // on a machine without the memory for it) is one line, not an abort.
    try {
        return kest::output::EndStdout(action());
    } catch (const std::bad_alloc&) {
        kest::cli::Error("out of memory");
    } catch (const std::exception& e) {
        kest::cli::Error(std::string("internal error: ") + e.what());
    }
    return kest::cli::kUsage;
}
