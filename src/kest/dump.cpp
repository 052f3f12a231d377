// kest dump (not written yet).
#include "commands.h"

namespace kest::cmd {

void AddDump(CLI::App& app, cli::Action* action) {
    app.add_subcommand("dump", "(not available yet)")->callback([action] {
        *action = [] {
            cli::Error("dump: not available yet");
            return cli::kUsage;
        };
    });
}

}  // namespace kest::cmd
