#include "cli.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kest::cli {

void Error(std::string_view message) {
    std::fprintf(stderr, "kest: %.*s\n", static_cast<int>(message.size()), message.data());
}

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
