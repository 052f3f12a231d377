#include "cli.h"

#include <sys/stat.h>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kest::cli {

void Error(std::string_view message) {
    std::fprintf(stderr, "kest: %.*s\n", static_cast<int>(message.size()), message.data());
}

std::optional<Bytes> ReadFile(const std::string& path) {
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
    // Straight into the buffer, sized by the file's size where it has one;
    // a file that grows meanwhile, or a pipe, is read on in steps.
    Bytes bytes;
    std::size_t have = 0;
    bytes.resize(S_ISREG(st.st_mode) && st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : 1 << 16);
    for (;;) {
        have += std::fread(bytes.data() + have, 1, bytes.size() - have, f);
        if (have < bytes.size()) break;
        bytes.resize(bytes.size() * 2);
    }
    bytes.resize(have);
    const bool failed = std::ferror(f) != 0;
    const int err = errno;
    std::fclose(f);
    if (failed) {
        Error(path + ": " + std::strerror(err));
        return std::nullopt;
    }
    return bytes;
}

bool ReadStdin(std::string* out) {
#ifdef _WIN32
    _setmode(_fileno(stdin), _O_BINARY);
#endif
    char buf[1 << 16];
    for (;;) {
        const size_t n = std::fread(buf, 1, sizeof buf, stdin);
        out->append(buf, n);
        if (n < sizeof buf) break;
    }
    if (std::ferror(stdin)) {
        Error(std::string("standard input: ") + std::strerror(errno));
        return false;
    }
    return true;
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
