// kest view (not written yet).
#include "commands.h"

namespace kest::cmd {

void AddView(CLI::App& app, cli::Action* action) {
    app.add_subcommand("view", "(not available yet)")->callback([action] {
        *action = [] {
            cli::Error("view: not available yet");
            return cli::kUsage;
        };
    });
}

}  // namespace kest::cmd
