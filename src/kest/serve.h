// kest serve: the command line, which kest reads, and the server, which
// runs in a program of its own (kest-serve, which kest runs): the HTTP and
// graph-layout libraries it needs would cost every other command of kest
// milliseconds of loading at each start.
#pragma once

#include <string>
#include <vector>

#include "kest/cli.h"

namespace kest::cmd {

struct ServeOptions {
    std::vector<std::string> files;
    int port = -1;  // -1: the default, or the next free one after it; 0: any
    std::string listen = "127.0.0.1";
    bool open = false;
};

// Adds the command "serve" and its options, read into *o.
CLI::App* DefineServe(CLI::App& app, ServeOptions* o);

// Serves the files until SIGINT or SIGTERM; the command's status.
int RunServer(const ServeOptions& o);

}  // namespace kest::cmd
