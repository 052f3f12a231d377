#include "cli.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kest::cli {

void Error(std::string_view message) {
    std::fprintf(stderr, "kest: %.*s\n", static_cast<int>(message.size()), message.data());
}

std::optional<std::vector<uint8_t>> ReadFile(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        Error(path + ": " + std::strerror(errno));
        return std::nullopt;
    }
    struct stat st {};
    if (fstat(fileno(f), &st) != 0 || S_ISDIR(st.st_mode)) {
        std::fclose(f);
        Error(path + ": " + std::strerror(S_ISDIR(st.st_mode) ? EISDIR : errno));
        return std::nullopt;
    }
    std::vector<uint8_t> bytes;
    if (S_ISREG(st.st_mode) && st.st_size > 0) bytes.reserve(static_cast<std::size_t>(st.st_size));
    uint8_t buf[1 << 16];
    for (;;) {
        const std::size_t n = std::fread(buf, 1, sizeof buf, f);
        bytes.insert(bytes.end(), buf, buf + n);
        if (n < sizeof buf) break;
    }
    const bool failed = std::ferror(f) != 0;
    const int err = errno;
    std::fclose(f);
    if (failed) {
        Error(path + ": " + std::strerror(err));
        return std::nullopt;
    }
    return bytes;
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

const char* Version() { return KEST_VERSION; }

}  // namespace kest::cli
