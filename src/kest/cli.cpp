#include "kest/cli.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "dataset/cp932.h"

namespace kest::cli {

void Say(std::string_view line) {
    // A file name, an argument as typed or a text of the input may hold
    // control bytes, which a terminal would take as commands.
    const std::string shown = dataset::cp932::ControlsEscaped(line);
    std::fprintf(stderr, "%s\n", shown.c_str());
}

void Error(std::string_view message) { Say("kest: " + std::string(message)); }

bool WriteStdout(std::string_view bytes) {
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) {
        Error(std::string("cannot write to standard output: ") + std::strerror(errno));
        return false;
    }
    if (std::fflush(stdout) != 0) {
        Error(std::string("cannot write to standard output: ") + std::strerror(errno));
        return false;
    }
    return true;
}

}  // namespace kest::cli
