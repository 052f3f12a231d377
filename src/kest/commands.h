// The commands of kest, one file each.
#pragma once

#include <string>
#include <string_view>

#include "kest/cli.h"

namespace kest::cmd {

void AddCheck(CLI::App& app, cli::Action* action);
void AddView(CLI::App& app, cli::Action* action);
void AddDump(CLI::App& app, cli::Action* action);
void AddBuild(CLI::App& app, cli::Action* action);
void AddExport(CLI::App& app, cli::Action* action);
void AddRoute(CLI::App& app, cli::Action* action);
void AddGraph(CLI::App& app, cli::Action* action);
void AddImport(CLI::App& app, cli::Action* action);
void AddDiff(CLI::App& app, cli::Action* action);
#ifdef KEST_HAVE_SERVE
void AddServe(CLI::App& app, cli::Action* action);
#endif
// kest diff on two sides already read, each a data file's or a
// description's bytes, named as the command names them: *out gets what it
// writes on standard output; returns its exit status.
struct DiffSides {
    std::string old_name, new_name;
    bool json = false, by_index = false, lenient = false;
};
int DiffOfBytes(std::string_view old_bytes, std::string_view new_bytes, const DiffSides& sides, std::string* out);

// Both speak of every command: kest sets up all of them for these.
void AddHelp(CLI::App& app, cli::Action* action);
void AddCompletion(CLI::App& app, cli::Action* action);

}  // namespace kest::cmd
