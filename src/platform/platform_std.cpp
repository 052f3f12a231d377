// The ordinary host: C standard streams and the general allocator. Blocks are
// never given back; the process end releases them.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#endif

#include "platform.h"
#include "regular_file.h"

namespace kest::plat {

namespace {
// Short writes (the banner, the usage text, a message) are gathered here and
// handed to the stream together; the console module already brings a report
// in large blocks, which go to the stream as they stand rather than through
// a second copy. The stream itself buffers nothing more, so each hand-over
// is one system call.
constexpr std::size_t kOutBufSize = 1 << 12;
char out_buf[kOutBufSize];
std::size_t out_len = 0;
bool out_ready = false;

#ifdef MAP_POPULATE
constexpr uint32_t kMappedBlock = 1 << 15;
#endif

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
#ifdef MAP_POPULATE
    // A far table is filled whole right after it is made: a large one is
    // mapped in at once, already zero, rather than a page fault at a time,
    // which on a file at the format's limits is a good part of loading it.
    if (bytes >= kMappedBlock) {
        void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        return p == MAP_FAILED ? nullptr : p;
    }
#endif
    return std::calloc(bytes, 1);
}

void Exit(int status) {
    FlushOut();
    std::fflush(stdout);
    std::exit(status);
}

}  // namespace kest::plat
