// Opening a data file on a host with C standard streams, shared by the hosts
// that read real files so that they refuse the same names.
#pragma once

#include <sys/stat.h>

#include <cstdio>

namespace kest::plat {

// The stream of name, or null when it does not open as a readable regular
// file. A directory opens for reading on some hosts and fails only later;
// the user should hear that the file is not there.
inline std::FILE* OpenRegularFile(const char* name, const char* mode) {
    std::FILE* fp = std::fopen(name, mode);
    if (fp == nullptr) return nullptr;
    struct stat st;
    if (fstat(fileno(fp), &st) != 0 || !S_ISREG(st.st_mode)) {
        std::fclose(fp);
        return nullptr;
    }
    return fp;
}

}  // namespace kest::plat
