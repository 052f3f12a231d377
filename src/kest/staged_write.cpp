/*
 * Carries output to disk through a descriptor on a temporary file, and moves bytes over the
 * standard streams in binary mode. Open must succeed first; Write calls then share fd_ and
 * write_errno_, and Commit closes, checks and renames. A non-empty temp_ means a file still to be
 * removed, which Discard does from the destructor or a failed Commit.
 */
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
        // write may take only part of the bytes, so the loop goes on with what is left.
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

}  // namespace

StagedFile::~StagedFile() { Discard(); }

void StagedFile::Discard() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    if (!temp_.empty()) {
        std::error_code ec;
        std::filesystem::remove(temp_, ec);
        temp_.clear();
    }
}

bool StagedFile::Open() {
    const auto stamp = static_cast<unsigned long long>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    // O_EXCL makes a taken name fail with EEXIST, and only that leads to another try. The suffix
    // steps by 7919 modulo 1000000: 999000 is followed by 6919.
    for (unsigned attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        temp_ = path_ + ".kest-tmp-" + std::to_string(getpid()) + "-" +
                std::to_string((stamp + attempt * 7919u) % 1000000u);
        fd_ = open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_BINARY, 0666);
        if (fd_ < 0 && errno != EEXIST) {
            temp_.clear();
            cli::Error(path_ + ": " + std::strerror(errno));
            return false;
        }
    }
    if (fd_ < 0) {
        temp_.clear();
        cli::Error(path_ + ": no free name for a temporary file beside it");
        return false;
    }
    return true;
}

bool StagedFile::Write(std::string_view bytes) {
    if (fd_ < 0 || write_errno_ != 0) return false;
    if (!WriteAll(fd_, bytes)) {
        // Kept because later calls may change errno before Commit reports it.
        write_errno_ = errno != 0 ? errno : EIO;
        return false;
    }
    return true;
}

void StagedFile::StartWriteback() {
#ifdef __linux__
    if (fd_ >= 0 && write_errno_ == 0) sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
}

void StagedFile::Restart() {
    if (fd_ < 0) return;
    write_errno_ = 0;
    // ftruncate leaves the file offset where it was; without the lseek the next write would leave
    // a gap of zeros at the front.
    if (ftruncate(fd_, 0) != 0 || lseek(fd_, 0, SEEK_SET) != 0) write_errno_ = errno != 0 ? errno : EIO;
}

bool StagedFile::Commit() {
    if (fd_ < 0) return false;
    const bool closed = close(fd_) == 0;
    // Saved before Discard, whose file removal may overwrite errno.
    const int close_errno = errno;
    fd_ = -1;
    if (write_errno_ != 0 || !closed) {
        Discard();
        cli::Error(path_ + ": " + std::strerror(write_errno_ != 0 ? write_errno_ : close_errno));
        return false;
    }
    std::error_code ec;
    std::filesystem::rename(temp_, path_, ec);
    if (ec) {
        Discard();
        cli::Error(path_ + ": " + ec.message());
        return false;
    }
    // The temporary's name is gone after the rename; clearing it leaves the destructor nothing to
    // remove.
    temp_.clear();
    return true;
}

bool WriteFile(const std::string& path, std::string_view bytes) {
    StagedFile f(path);
    if (!f.Open()) return false;
    // The result can be dropped, since Commit fails on the stored error.
    f.Write(bytes);
    return f.Commit();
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
        // A short count means end of input or an error, which ferror tells apart.
        if (n < sizeof buf) break;
    }
    if (std::ferror(stdin)) {
        cli::Error(std::string("standard input: ") + std::strerror(errno));
        return false;
    }
    return true;
}

}  // namespace kest::staged
