// kest: the data files of the route-finding system for today's users.
//   kest COMMAND [OPTIONS] ARGS; kest --help; kest COMMAND --help; kest --version
#include <cstdio>
#include <string>

#include "cli.h"
#include "commands.h"

int main(int argc, char** argv) {
    CLI::App app{
        "kest: check, show, edit, export and walk the intermediate data files of the KESTO "
        "route-finding system.",
        "kest"};
    app.set_version_flag("--version", std::string("kest ") + kest::cli::Version());
    app.require_subcommand(1);
    app.fallthrough(false);

    kest::cli::Action action;
    for (kest::cli::Register add :
         {kest::cmd::AddCheck, kest::cmd::AddView, kest::cmd::AddDump, kest::cmd::AddBuild,
          kest::cmd::AddExport, kest::cmd::AddRoute, kest::cmd::AddGraph}) {
        add(app, &action);
    }

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        kest::cli::Error(std::string(e.what()) + " (see kest --help)");
        return kest::cli::kUsage;
    }
    if (!action) {
        kest::cli::Error("no command given (see kest --help)");
        return kest::cli::kUsage;
    }
    return action();
}
