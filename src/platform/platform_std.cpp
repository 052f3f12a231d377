// The ordinary host: C standard streams and the general allocator. Blocks are
// never given back; the process end releases them.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include "platform.h"

namespace kest::plat {

namespace {
// Large enough that the biggest report leaves in few system calls.
constexpr std::size_t kOutBufSize = 1 << 16;
char out_buf[kOutBufSize];
bool out_ready = false;
}  // namespace

void Write(const char* bytes, std::size_t n) {
    if (!out_ready) {
        std::setvbuf(stdout, out_buf, _IOFBF, kOutBufSize);
        out_ready = true;
    }
    std::fwrite(bytes, 1, n, stdout);
}

File* Open(const char* name, const char* mode) {
    std::FILE* fp = std::fopen(name, mode);
    if (fp == nullptr) return nullptr;
    // A directory opens for reading on some hosts and fails only later; the
    // user should hear that the file is not there.
    struct stat st;
    if (fstat(fileno(fp), &st) != 0 || !S_ISREG(st.st_mode)) {
        std::fclose(fp);
        return nullptr;
    }
    return reinterpret_cast<File*>(fp);
}

std::size_t Read(File* f, void* dest, std::size_t n) {
    return std::fread(dest, 1, n, reinterpret_cast<std::FILE*>(f));
}

int Seek(File* f, int32_t offset, int origin) {
    return std::fseek(reinterpret_cast<std::FILE*>(f), long{offset}, origin);
}

int Close(File* f) { return std::fclose(reinterpret_cast<std::FILE*>(f)); }

void* AllocGeneral(std::size_t bytes) { return std::malloc(bytes); }

void* AllocLarge(uint32_t bytes) {
    if (bytes == 0) return nullptr;
    return std::calloc(bytes, 1);
}

void Exit(int status) {
    std::fflush(stdout);
    std::exit(status);
}

}  // namespace kest::plat
