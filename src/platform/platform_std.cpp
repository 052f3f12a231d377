// The ordinary host: C standard streams and the general allocator. Blocks are
// never given back; the process end releases them.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform.h"
#include "regular_file.h"

namespace kest::plat {

namespace {
// Output is gathered here and handed to the stream a whole block at a time:
// a report writes many short strings, and each one then costs a copy rather
// than a pass through the stream's locking and bookkeeping. The stream itself
// buffers nothing more, so each block is one system call, and the block is
// large enough that the biggest report leaves in few of them.
constexpr std::size_t kOutBufSize = 1 << 16;
char out_buf[kOutBufSize];
std::size_t out_len = 0;
bool out_ready = false;

void FlushOut() {
    if (out_len > 0) std::fwrite(out_buf, 1, out_len, stdout);
    out_len = 0;
}
}  // namespace

void Write(const char* bytes, std::size_t n) {
    if (!out_ready) {
        std::setvbuf(stdout, nullptr, _IONBF, 0);
        out_ready = true;
    }
    if (n > kOutBufSize - out_len) {
        FlushOut();
        if (n >= kOutBufSize) {
            std::fwrite(bytes, 1, n, stdout);
            return;
        }
    }
    std::memcpy(out_buf + out_len, bytes, n);
    out_len += n;
}

File* Open(const char* name, const char* mode) {
    return reinterpret_cast<File*>(OpenRegularFile(name, mode));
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
    FlushOut();
    std::fflush(stdout);
    std::exit(status);
}

}  // namespace kest::plat
