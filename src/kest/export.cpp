// kest export (not written yet).
#include "commands.h"

namespace kest::cmd {

void AddExport(CLI::App& app, cli::Action* action) {
    app.add_subcommand("export", "(not available yet)")->callback([action] {
        *action = [] {
            cli::Error("export: not available yet");
            return cli::kUsage;
        };
    });
}

}  // namespace kest::cmd
