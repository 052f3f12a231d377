// Names of the feed in the file's encoding, CP932, character by character
// where the whole text does not go at once, so that the one that does not
// fit can be named.
#include <cstdio>

#include "dataset/cp932.h"
#include "dataset/hex.h"
#include "kest/import_gtfs_map.h"

namespace kest::gtfs {
namespace {

// "\x81\xAC" is 〓, the customary stand-in for a character the encoding lacks.
constexpr std::string_view kStandIn = "\x81\xAC";

// The length of the UTF-8 sequence that starts at s[i] and its code point;
// 0 when the bytes there are no UTF-8.
size_t NextChar(std::string_view s, size_t i, uint32_t* code) {
    const auto b = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
    const uint8_t c = b(i);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return 0;
    uint32_t v = n == 1 ? c : c & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return 0;
        v = (v << 6) | (b(i + k) & 0x3F);
    }
    static constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (v < kLeast[n] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
    *code = v;
    return n;
}

std::string CodePoint(uint32_t code) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(code));
    return buf;
}

}  // namespace

std::optional<std::string> EncodeName(std::string_view utf8, Where where, const char* what, bool lenient,
                                      std::vector<Problem>* warnings, Problem* problem) {
    if (std::optional<std::string> whole = dataset::cp932::FromUtf8(utf8)) return whole;
    std::string out;
    std::string first_bad;
    for (size_t i = 0; i < utf8.size();) {
        uint32_t code = 0;
        const size_t n = NextChar(utf8, i, &code);
        std::optional<std::string> one;
        if (n > 0) one = dataset::cp932::FromUtf8(utf8.substr(i, n));
        if (one) {
            out += *one;
            i += n;
            continue;
        }
        std::string hex;
        dataset::hex::AppendEscape(hex, static_cast<uint8_t>(utf8[i]));
        const std::string bad =
            n > 0 ? CodePoint(code) + " \"" + std::string(utf8.substr(i, n)) + "\""
                  : "the byte " + hex + ", which is no UTF-8";
        if (!lenient) {
            *problem = {where, std::string("the ") + what + " \"" + std::string(utf8) + "\" holds " + bad +
                                   ", which CP932 cannot hold (--lenient writes \xE3\x80\x93 in its place)"};
            return std::nullopt;
        }
        if (first_bad.empty()) first_bad = bad;
        out += kStandIn;
        i += n > 0 ? n : 1;
    }
    warnings->push_back({where, std::string("the ") + what + " \"" + std::string(utf8) + "\" holds " + first_bad +
                                    ", which CP932 cannot hold; written with \xE3\x80\x93 in its place"});
    return out;
}

}  // namespace kest::gtfs
