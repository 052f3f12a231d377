// kest build (not written yet).
#include "commands.h"

namespace kest::cmd {

void AddBuild(CLI::App& app, cli::Action* action) {
    app.add_subcommand("build", "(not available yet)")->callback([action] {
        *action = [] {
            cli::Error("build: not available yet");
            return cli::kUsage;
        };
    });
}

}  // namespace kest::cmd
