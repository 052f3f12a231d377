/*
 * Shortcuts over the dataset library that turn a failed result into the end of the process. A
 * description that cannot be read or parsed leaves through exit(1), while a text that does not
 * encode or a file that cannot be written goes through Die, which flushes its message and aborts.
 */
#include "testkit/testkit.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "dataset/cp932.h"

namespace dataset {
namespace {

[[noreturn]] void Die(const std::string& msg) {
    std::fprintf(stderr, "dataset: %s\n", msg.c_str());
    std::fflush(stderr);
    std::abort();
}

}  // namespace

// The new size is reckoned in size_t, so an offset near the top of uint32_t does not wrap to a
// small size. Writing at 4 into a 3-byte vector grows it to 6, with byte 3 zero.
void Put16(std::vector<uint8_t>& bytes, uint32_t at, uint16_t v) {
    if (bytes.size() < static_cast<size_t>(at) + 2) bytes.resize(static_cast<size_t>(at) + 2, 0);
    bytes[at] = static_cast<uint8_t>(v & 0xFFu);
    bytes[at + 1] = static_cast<uint8_t>((v >> 8) & 0xFFu);
}

void Put32(std::vector<uint8_t>& bytes, uint32_t at, uint32_t v) {
    Put16(bytes, at, static_cast<uint16_t>(v & 0xFFFFu));
    Put16(bytes, at + 2, static_cast<uint16_t>((v >> 16) & 0xFFFFu));
}

DataSet ParseDesc(std::string_view text, const std::string& source) {
    Result<DataSet> ds = TryParseDataSet(text, source);
    if (!ds) {
        std::fprintf(stderr, "%s\n", ds.error().c_str());
        std::exit(1);
    }
    return std::move(*ds);
}

DataSet ParseDescFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: cannot read: %s\n", path.c_str(), std::strerror(errno));
        std::exit(1);
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) {
        std::fprintf(stderr, "%s: cannot read\n", path.c_str());
        std::exit(1);
    }
    return ParseDesc(ss.str(), path);
}

std::string ToSjis(std::string_view utf8) {
    std::optional<std::string> s = cp932::FromUtf8(utf8);
    if (!s) Die("cannot encode \"" + std::string(utf8) + "\" as CP932 (Shift_JIS)");
    return *s;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) Die("cannot open " + path + " for writing: " + std::strerror(errno));
    // data() of an empty vector may be null, so an empty file is made without calling fwrite.
    const size_t n = bytes.empty() ? 0 : std::fwrite(bytes.data(), 1, bytes.size(), f);
    // Saved before the fclose below, which can overwrite errno.
    const int err = errno;
    if (n != bytes.size()) {
        std::fclose(f);
        Die("cannot write " + path + ": " + std::strerror(err));
    }
    // Buffered bytes may reach the disk only here, so a full disk can first show up in fclose.
    if (std::fclose(f) != 0) Die("cannot write " + path + ": " + std::strerror(errno));
}

}  // namespace dataset
