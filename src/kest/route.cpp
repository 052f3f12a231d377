// kest route (not written yet).
#include "commands.h"

namespace kest::cmd {

void AddRoute(CLI::App& app, cli::Action* action) {
    app.add_subcommand("route", "(not available yet)")->callback([action] {
        *action = [] {
            cli::Error("route: not available yet");
            return cli::kUsage;
        };
    });
}

}  // namespace kest::cmd
