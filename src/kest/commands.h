// The commands of kest, one file each.
#pragma once

#include "cli.h"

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
// Both speak of every command: kest sets up all of them for these.
void AddHelp(CLI::App& app, cli::Action* action);
void AddCompletion(CLI::App& app, cli::Action* action);

}  // namespace kest::cmd
