// Reading a large input file without copying it (kest build, kest dump).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kest::cli {

// A regular file's bytes mapped for reading: a large file is read where
// the system holds it, without a copy into memory of our own. Empty where
// the file cannot be mapped (then it is read as any other, with cli::ReadFile,
// which also says why a file cannot be read).
class MappedFile {
  public:
    explicit MappedFile(const std::string& path) {
#if !defined(_WIN32)
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return;
        struct stat st {};
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
            const auto size = static_cast<size_t>(st.st_size);
#if defined(MAP_POPULATE)
            const int flags = MAP_PRIVATE | MAP_POPULATE;  // every page mapped at once
#else
            const int flags = MAP_PRIVATE;
#endif
            void* p = mmap(nullptr, size, PROT_READ, flags, fd, 0);
            if (p != MAP_FAILED) {
                data_ = p;
                size_ = size;
            }
        }
        close(fd);
#else
        (void)path;
#endif
    }
    ~MappedFile() {
#if !defined(_WIN32)
        if (data_) munmap(data_, size_);
#endif
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    bool ok() const { return data_ != nullptr; }
    std::string_view text() const { return {static_cast<const char*>(data_), size_}; }
    std::span<const uint8_t> bytes() const { return {static_cast<const uint8_t*>(data_), size_}; }

  private:
    void* data_ = nullptr;
    size_t size_ = 0;
};

}  // namespace kest::cli
