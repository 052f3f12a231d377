// Reading an input whole, for every command: a data file, a description, or
// standard input. What is not a regular file is refused before anything is
// read from it (a FIFO would hold the run in open() until a writer came, a
// device would give bytes without end), and no input is read beyond
// kMaxInput, far more than any data file the format can describe.
#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "kest/cli.h"

#ifndef O_BINARY
#define O_BINARY 0
#endif
#ifndef O_NONBLOCK
#define O_NONBLOCK 0
#endif
#ifndef O_NOCTTY
#define O_NOCTTY 0
#endif
#ifndef O_CLOEXEC
#define O_CLOEXEC 0
#endif

namespace kest::cli {
namespace {

// What a file that is neither regular nor a directory is, for the message.
const char* KindOf(mode_t mode) {
    if (S_ISCHR(mode)) return "a character device";
#ifdef S_ISBLK
    if (S_ISBLK(mode)) return "a block device";
#endif
#ifdef S_ISFIFO
    if (S_ISFIFO(mode)) return "a FIFO";
#endif
#ifdef S_ISSOCK
    if (S_ISSOCK(mode)) return "a socket";
#endif
    return "not a regular file";
}

std::string TooLarge(const std::string& name, std::optional<uint64_t> size) {
    const std::string most = std::to_string(kMaxInput) + " bytes (16 MiB)";
    return name + ": too large: " + (size ? std::to_string(*size) + " bytes, more than the " + most : "more than " + most) +
           " that kest reads of an input; the largest data file is under 1 MiB";
}

// Whether the path may be opened: a regular file, or (for the message that
// names it) a directory. A device or a FIFO is refused by its name alone,
// without opening it.
bool Refused(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return false;  // open says why
    Error(path + ": " + (S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : std::string(KindOf(st.st_mode)) +
                                                                           ", not a regular file; a pipe is read as "
                                                                           "standard input, given as -"));
    return true;
}

// The bytes of fd up to kMaxInput: sized by the file where it is a regular
// one (a file that grows meanwhile is read on in steps), in steps otherwise.
std::optional<Bytes> ReadAll(int fd, const std::string& name, const struct stat& st) {
    const bool sized = S_ISREG(st.st_mode) && st.st_size > 0;
    if (sized && static_cast<uint64_t>(st.st_size) > kMaxInput) {
        Error(TooLarge(name, static_cast<uint64_t>(st.st_size)));
        return std::nullopt;
    }
    Bytes bytes;
    std::size_t have = 0;
    bytes.resize(sized ? static_cast<std::size_t>(st.st_size) + 1 : std::size_t{1} << 16);
    for (;;) {
        const auto want = static_cast<unsigned>(std::min<std::size_t>(bytes.size() - have, 1u << 30));
        const auto n = read(fd, bytes.data() + have, want);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            Error(name + ": " + std::strerror(errno));
            return std::nullopt;
        }
        if (n == 0) break;
        have += static_cast<std::size_t>(n);
        if (have > kMaxInput) {
            Error(TooLarge(name, std::nullopt));
            return std::nullopt;
        }
        if (have == bytes.size()) bytes.resize(std::min<std::size_t>(bytes.size() * 2, kMaxInput + 1));
    }
    bytes.resize(have);
    return bytes;
}

}  // namespace

std::optional<Bytes> ReadFile(const std::string& path) {
    if (path == "-") {
#ifdef _WIN32
        _setmode(0, _O_BINARY);
#endif
        struct stat st {};
        if (fstat(0, &st) != 0) st.st_mode = 0;
        return ReadAll(0, "standard input", st);
    }
    if (Refused(path)) return std::nullopt;
    const int fd = open(path.c_str(), O_RDONLY | O_BINARY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        Error(path + ": " + std::strerror(errno));
        return std::nullopt;
    }
    // What was opened may not be what stat saw: it is checked again.
    struct stat st {};
    std::optional<Bytes> bytes;
    if (fstat(fd, &st) != 0) {
        Error(path + ": " + std::strerror(errno));
    } else if (!S_ISREG(st.st_mode)) {
        Error(path + ": " + (S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : KindOf(st.st_mode)));
    } else {
        bytes = ReadAll(fd, path, st);
    }
    close(fd);
    return bytes;
}

}  // namespace kest::cli
