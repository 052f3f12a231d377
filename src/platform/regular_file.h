// Opening a data file on a host with C standard streams, shared by the hosts
// that read real files so that they refuse the same names.
#pragma once

#include <sys/stat.h>

#include <cstdio>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace kest::plat {

// The stream of name, or null when it does not open as a readable regular
// file. A directory opens for reading on some hosts and fails only later,
// and a FIFO's open waits for a writer: the user should hear at once that
// the file is not there. Where the host has them, the name is looked at
// before it is opened, so that no device or FIFO is ever opened, and what
// was opened is looked at again.
inline std::FILE* OpenRegularFile(const char* name, const char* mode) {
    struct stat st;
#ifndef _WIN32
    if (mode[0] == 'r' && mode[1] != '+' && (mode[1] == '\0' || mode[2] != '+')) {
        if (stat(name, &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
        const int fd = open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) return nullptr;
        std::FILE* fp = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? fdopen(fd, mode) : nullptr;
        if (fp == nullptr) close(fd);
        return fp;
    }
#endif
    std::FILE* fp = std::fopen(name, mode);
    if (fp == nullptr) return nullptr;
    if (fstat(fileno(fp), &st) != 0 || !S_ISREG(st.st_mode)) {
        std::fclose(fp);
        return nullptr;
    }
    return fp;
}

}  // namespace kest::plat
