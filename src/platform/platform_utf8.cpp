#include "platform/platform_utf8.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/cp932.h"
#include "memtext/texts.h"
#include "platform/platform.h"
#include "platform/regular_file.h"

namespace kest::plat {

namespace {

// The viewer's bytes are gathered and converted a block at a time; a block
// may end inside a two-byte character, which the decoder completes from the
// next one.
constexpr std::size_t kBlockSize = 1 << 16;
char block[kBlockSize];
std::size_t block_len = 0;
std::optional<dataset::cp932::StreamDecoder> decoder;
std::string converted;
bool write_failed = false;
int write_errno = 0;

void WriteFailed() {
    if (!write_failed) write_errno = errno;
    write_failed = true;
}

// The data file's bytes where the run is given them rather than a name.
std::optional<std::span<const unsigned char>> served;

std::jmp_buf* run_end = nullptr;
int end_status = 0;
std::vector<void*> blocks;

// When the data file does not open, the viewer repeats its name before the
// not-found text. The name is the user's own text, already in the
// terminal's encoding, so it must leave as given: from the refusal on,
// output is held back, and at the end the name is cut out of it unconverted.
bool holding = false;
std::string refused_name;
std::string held;

void Emit(std::string_view bytes) {
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size())
        WriteFailed();
}

void Convert(std::string_view sjis) {
    converted.clear();
    decoder->Feed(sjis, converted);
    Emit(converted);
}

// Ends the decoded text: a lead byte still waiting is a bad byte.
void EndText() {
    converted.clear();
    decoder->Finish(converted);
    Emit(converted);
}

void FlushBlock() {
    Convert(std::string_view(block, block_len));
    block_len = 0;
}

void WriteHeld() {
    const std::string_view out = held;
    const std::string_view not_found = text::kNotFound;
    const std::size_t tail = refused_name.size() + not_found.size();
    if (out.size() >= tail && out.ends_with(not_found) &&
        out.substr(out.size() - tail, refused_name.size()) == refused_name) {
        Convert(out.substr(0, out.size() - tail));
        EndText();
        Emit(refused_name);
        Convert(not_found);
    } else {
        Convert(out);
    }
}

void EndRun() {
    FlushBlock();
    if (holding) WriteHeld();
    EndText();
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) WriteFailed();
}

void* Remember(void* p) {
    if (p != nullptr) blocks.push_back(p);
    return p;
}

}  // namespace

void Write(const char* bytes, std::size_t n) {
    if (holding) {
        held.append(bytes, n);
        return;
    }
    if (n > kBlockSize - block_len) {
        FlushBlock();
        if (n >= kBlockSize) {
            Convert(std::string_view(bytes, n));
            return;
        }
    }
    std::memcpy(block + block_len, bytes, n);
    block_len += n;
}

// A stream of the served bytes: read in place where the C library can,
// else copied to an unnamed temporary file.
std::FILE* OpenServed() {
#ifdef _WIN32
    std::FILE* fp = std::tmpfile();
    if (fp == nullptr) return nullptr;
    if ((!served->empty() && std::fwrite(served->data(), 1, served->size(), fp) != served->size()) ||
        std::fseek(fp, 0, SEEK_SET) != 0) {
        std::fclose(fp);
        return nullptr;
    }
    return fp;
#else
    static unsigned char none = 0;
    void* at = served->empty() ? &none : const_cast<unsigned char*>(served->data());
    return fmemopen(at, served->size(), "rb");
#endif
}

File* Open(const char* name, const char* mode) {
    std::FILE* fp = served ? OpenServed() : OpenRegularFile(name, mode);
    if (fp == nullptr) {
        FlushBlock();
        holding = true;
        refused_name = name;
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

void* AllocGeneral(std::size_t bytes) { return Remember(std::malloc(bytes)); }

void* AllocLarge(uint32_t bytes) {
    if (bytes == 0) return nullptr;
    return Remember(std::calloc(bytes, 1));
}

void Exit(int status) {
    if (run_end == nullptr) {
        std::fprintf(stderr, "kest::plat::Exit outside utf8::Run\n");
        std::abort();
    }
    EndRun();
    end_status = status;
    std::longjmp(*run_end, 1);
}

namespace utf8 {

Result Run(void (*body)(void*), void* ctx, std::span<const unsigned char> file) {
    served = file;
    const Result r = Run(body, ctx);
    served.reset();
    return r;
}

Result Run(void (*body)(void*), void* ctx) {
    // Nothing local to this frame changes between setjmp and longjmp: the
    // run's state lives in the module until it is over.
    std::jmp_buf here;
    decoder.emplace(dataset::cp932::BadByte::kReplace);
    block_len = 0;
    write_failed = false;
    write_errno = 0;
    holding = false;
    held.clear();
    run_end = &here;
    end_status = 0;
    if (setjmp(here) == 0) {
        body(ctx);
        EndRun();
        end_status = 0;
    }
    run_end = nullptr;
    for (void* p : blocks) std::free(p);
    blocks.clear();
    decoder.reset();
    return Result{end_status, write_failed, write_errno};
}

}  // namespace utf8
}  // namespace kest::plat
