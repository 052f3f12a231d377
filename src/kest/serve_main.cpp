// kest-serve: the server of `kest serve`, which kest starts with the
// command line it has read (kest-serve serve [OPTIONS] -- FILE...). It runs
// `kest view` too, for the viewer's reports: each is a run of its own.
#include <cstdlib>  // defines __GLIBC__ where the C library is glibc
#include <cstring>
#include <string>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "kest/commands.h"
#include "kest/serve.h"

int main(int argc, char** argv) {
#ifdef __GLIBC__
    // Each of the server's dozens of threads would otherwise get a heap of
    // its own, each keeping what its requests freed: a few shared heaps keep
    // the server's memory flat under load at no cost in speed.
    mallopt(M_ARENA_MAX, 8);
#endif
    CLI::App app{"kest-serve: the server of kest serve (run it as kest serve).", "kest-serve"};
    app.require_subcommand(1);
    app.allow_windows_style_options(false);
    kest::cli::Action action;
    kest::cmd::ServeOptions o;
    if (argc > 1 && std::strcmp(argv[1], "view") == 0) {
        kest::cmd::AddView(app, &action);
    } else {
        kest::cmd::DefineServe(app, &o)->callback([&] { action = [&] { return kest::cmd::RunServer(o); }; });
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) return app.exit(e);
        kest::cli::Error(std::string("serve: ") + e.what() + " (see kest serve --help)");
        return kest::cli::kUsage;
    }
    return action ? action() : kest::cli::kUsage;
}
