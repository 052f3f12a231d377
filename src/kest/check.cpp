// kest check (not written yet).
#include "commands.h"

namespace kest::cmd {

void AddCheck(CLI::App& app, cli::Action* action) {
    app.add_subcommand("check", "(not available yet)")->callback([action] {
        *action = [] {
            cli::Error("check: not available yet");
            return cli::kUsage;
        };
    });
}

}  // namespace kest::cmd
