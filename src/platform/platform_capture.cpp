#include "platform_capture.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform.h"
#include "regular_file.h"

namespace kest::plat {

namespace {

struct MemoryFile {
    const uint8_t* data;
    std::size_t size;
    std::size_t pos;
};

std::string captured;
bool discard_output = false;
uint32_t checksum = 0;
std::jmp_buf* run_end = nullptr;
int end_status = 0;
std::vector<void*> blocks;

const char* served_name = nullptr;
const uint8_t* served_data = nullptr;
std::size_t served_size = 0;
MemoryFile served_file;
bool served_open = false;

// Real files and the served one share one handle type; the served file is
// told apart by its address.
File* ServedHandle() { return reinterpret_cast<File*>(&served_file); }

void* Remember(void* p) {
    if (p != nullptr) blocks.push_back(p);
    return p;
}

}  // namespace

void Write(const char* bytes, std::size_t n) {
    if (discard_output) {
        for (std::size_t i = 0; i < n; ++i)
            checksum = checksum * 31u + static_cast<uint8_t>(bytes[i]);
        return;
    }
    captured.append(bytes, n);
}

File* Open(const char* name, const char* mode) {
    if (served_name != nullptr && std::strcmp(name, served_name) == 0) {
        served_file = MemoryFile{served_data, served_size, 0};
        served_open = true;
        return ServedHandle();
    }
    return reinterpret_cast<File*>(OpenRegularFile(name, mode));
}

std::size_t Read(File* f, void* dest, std::size_t n) {
    if (f == ServedHandle()) {
        MemoryFile& m = served_file;
        std::size_t left = m.pos < m.size ? m.size - m.pos : 0;
        if (n > left) n = left;
        if (n > 0) std::memcpy(dest, m.data + m.pos, n);
        m.pos += n;
        return n;
    }
    return std::fread(dest, 1, n, reinterpret_cast<std::FILE*>(f));
}

int Seek(File* f, int32_t offset, int origin) {
    if (f == ServedHandle()) {
        // Like a stdio stream: a position before the start is refused and
        // leaves the stream where it was; one past the end is allowed.
        if (origin != SEEK_SET || offset < 0) return -1;
        served_file.pos = static_cast<std::size_t>(offset);
        return 0;
    }
    return std::fseek(reinterpret_cast<std::FILE*>(f), long{offset}, origin);
}

int Close(File* f) {
    if (f == ServedHandle()) {
        served_open = false;
        return 0;
    }
    return std::fclose(reinterpret_cast<std::FILE*>(f));
}

void* AllocGeneral(std::size_t bytes) { return Remember(std::malloc(bytes)); }

void* AllocLarge(uint32_t bytes) {
    if (bytes == 0) return nullptr;
    return Remember(std::calloc(bytes, 1));
}

void Exit(int status) {
    if (run_end == nullptr) {
        std::fprintf(stderr, "kest::plat::Exit outside capture::Run\n");
        std::abort();
    }
    end_status = status;
    std::longjmp(*run_end, 1);
}

namespace capture {

Result Run(void (*body)(void*), void* ctx) {
    // Nothing local to this frame changes between setjmp and longjmp: the
    // run's output and status live in module state until it is over.
    std::jmp_buf here;
    captured.clear();
    run_end = &here;
    end_status = 0;
    if (setjmp(here) == 0) {
        body(ctx);
        end_status = 0;
    }
    run_end = nullptr;
    Result result;
    result.out.swap(captured);
    result.status = end_status;
    for (void* p : blocks) std::free(p);
    blocks.clear();
    return result;
}

void ServeFromMemory(const char* name, const uint8_t* data, std::size_t size) {
    served_name = name;
    served_data = data;
    served_size = size;
}

void StopServing() { served_name = nullptr; }

void DiscardOutput(bool discard) { discard_output = discard; }

uint32_t OutputChecksum() { return checksum; }

}  // namespace capture
}  // namespace kest::plat
