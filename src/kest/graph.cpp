// kest graph (not written yet).
#include "commands.h"

namespace kest::cmd {

void AddGraph(CLI::App& app, cli::Action* action) {
    app.add_subcommand("graph", "(not available yet)")->callback([action] {
        *action = [] {
            cli::Error("graph: not available yet");
            return cli::kUsage;
        };
    });
}

}  // namespace kest::cmd
