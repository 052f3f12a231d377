#include "testkit/testkit.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace dataset {
namespace {

[[noreturn]] void Die(const std::string& msg) {
    std::fprintf(stderr, "dataset: %s\n", msg.c_str());
    std::fflush(stderr);
    std::abort();
}

}  // namespace

std::optional<std::string> TryToSjis(std::string_view utf8) {
    iconv_t cd = iconv_open("CP932", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string in(utf8);
    std::string out(in.size() + 16, '\0');
    char* ip = in.data();
    size_t ileft = in.size();
    char* op = out.data();
    size_t oleft = out.size();
    bool ok = true;
    while (ileft > 0) {
        if (iconv(cd, &ip, &ileft, &op, &oleft) != static_cast<size_t>(-1)) continue;
        if (errno != E2BIG) {
            ok = false;  // EILSEQ: no CP932 form or bad UTF-8; EINVAL: cut UTF-8
            break;
        }
        const size_t used = static_cast<size_t>(op - out.data());
        out.resize(out.size() * 2);
        op = out.data() + used;
        oleft = out.size() - used;
    }
    iconv_close(cd);
    if (!ok) return std::nullopt;
    out.resize(static_cast<size_t>(op - out.data()));
    return out;
}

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
    std::optional<std::string> s = TryToSjis(utf8);
    if (!s) Die("cannot encode \"" + std::string(utf8) + "\" as CP932 (Shift_JIS)");
    return *s;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) Die("cannot open " + path + " for writing: " + std::strerror(errno));
    const size_t n = bytes.empty() ? 0 : std::fwrite(bytes.data(), 1, bytes.size(), f);
    const int err = errno;
    if (n != bytes.size()) {
        std::fclose(f);
        Die("cannot write " + path + ": " + std::strerror(err));
    }
    if (std::fclose(f) != 0) Die("cannot write " + path + ": " + std::strerror(errno));
}

}  // namespace dataset
