#include "staged_write.h"

#include <fcntl.h>
#include <unistd.h>
#ifdef _WIN32
#include <io.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "cli.h"

namespace kest::staged {
namespace {

#ifndef O_BINARY
constexpr int O_BINARY = 0;
#endif

void BinaryMode(std::FILE* f) {
#ifdef _WIN32
    _setmode(_fileno(f), _O_BINARY);
#else
    (void)f;
#endif
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const auto n = write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

}  // namespace

bool WriteFile(const std::string& path, std::string_view bytes) {
    const auto stamp = static_cast<unsigned long long>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    std::string temp;
    int fd = -1;
    for (unsigned attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = path + ".kest-tmp-" + std::to_string(getpid()) + "-" +
               std::to_string((stamp + attempt * 7919u) % 1000000u);
        fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_BINARY, 0666);
        if (fd < 0 && errno != EEXIST) {
            cli::Error(path + ": " + std::strerror(errno));
            return false;
        }
    }
    if (fd < 0) {
        cli::Error(path + ": no free name for a temporary file beside it");
        return false;
    }
    const bool written = WriteAll(fd, bytes);
    const int write_errno = errno;
    const bool closed = close(fd) == 0;
    std::error_code ec;
    if (!written || !closed) {
        std::filesystem::remove(temp, ec);
        cli::Error(path + ": " + std::strerror(written ? errno : write_errno));
        return false;
    }
    std::filesystem::rename(temp, path, ec);
    if (ec) {
        std::error_code ignored;
        std::filesystem::remove(temp, ignored);
        cli::Error(path + ": " + ec.message());
        return false;
    }
    return true;
}

bool StdoutIsTerminal() { return isatty(fileno(stdout)) != 0; }

bool WriteStdout(std::string_view bytes) {
    std::fflush(stdout);
    BinaryMode(stdout);
    return cli::WriteStdout(bytes);
}

bool ReadStdin(std::string* out) {
    BinaryMode(stdin);
    char buf[1 << 16];
    for (;;) {
        const size_t n = std::fread(buf, 1, sizeof buf, stdin);
        out->append(buf, n);
        if (n < sizeof buf) break;
    }
    if (std::ferror(stdin)) {
        cli::Error(std::string("standard input: ") + std::strerror(errno));
        return false;
    }
    return true;
}

}  // namespace kest::staged
