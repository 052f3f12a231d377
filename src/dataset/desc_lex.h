// The description parser's first stage: the words of a line and the
// numbers and hex bytes in them, read on the paths that every line takes.
// For the parser only (desc_parser.h).
#pragma once

#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "dataset/hex.h"

namespace dataset::desc_parse {

struct Word {
    std::string_view text;  // a quoted word: what stands between the quotes, escapes as written
    bool quoted = false;
};

inline std::string Str(std::string_view s) { return std::string(s); }

inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Whether s is the word: a comparison of a known size, made inline, for the
// keywords and keys that every line is compared with.
template <size_t N>
bool Is(std::string_view s, const char (&word)[N]) {
    return s.size() == N - 1 && std::memcmp(s.data(), word, N - 1) == 0;
}
// Whether s begins with the word: the same, for a prefix.
template <size_t N>
bool Begins(std::string_view s, const char (&word)[N]) {
    return s.size() >= N - 1 && std::memcmp(s.data(), word, N - 1) == 0;
}

// The bytes of s from `from` up to `to`, which the caller found inside s:
// substr without its bounds check, on the paths that every line takes.
inline std::string_view Piece(std::string_view s, size_t from, size_t to) { return {s.data() + from, to - from}; }

// Where the word from i ends: at the first blank after it, or the end of
// the line. Most bytes of a word lie above the blank, eight of them tested
// at once: a byte below 0x21 sets its top bit in the mask, the first such
// byte the lowest bit set, and only such a byte can be a blank.
inline size_t WordEnd(std::string_view line, size_t i) {
    constexpr uint64_t kOnes = 0x0101010101010101u, kTops = 0x8080808080808080u;
    while (i + 8 <= line.size()) {
        uint64_t x = 0;
        std::memcpy(&x, line.data() + i, 8);
        if constexpr (std::endian::native == std::endian::big) x = __builtin_bswap64(x);
        uint64_t low = (x - kOnes * 0x21) & ~x & kTops;
        while (low != 0) {
            const size_t at = i + static_cast<size_t>(std::countr_zero(low)) / 8;
            if (IsBlank(line[at])) return at;
            low &= low - 1;
        }
        i += 8;
    }
    while (i < line.size() && (static_cast<unsigned char>(line[i]) > ' ' || !IsBlank(line[i]))) ++i;
    return i;
}

// Parses a whole word as a number, decimal or 0x hex, with an optional minus.
inline bool ParseNumSlow(std::string_view s, int64_t lo, int64_t hi, int64_t* v) {
    bool neg = false;
    if (!s.empty() && s[0] == '-') {
        neg = true;
        s.remove_prefix(1);
    }
    int base = 10;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    if (s.empty()) return false;
    uint64_t u = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), u, base);
    if (ec != std::errc() || p != s.data() + s.size() || u > (uint64_t{1} << 40)) return false;
    const int64_t x = neg ? -static_cast<int64_t>(u) : static_cast<int64_t>(u);
    if (x < lo || x > hi) return false;
    *v = x;
    return true;
}

// Most numbers are a few decimal digits: taken here, the rest by the above.
inline bool ParseNum(std::string_view s, int64_t lo, int64_t hi, int64_t* v) {
    const char* p = s.data();
    const char* const end = p + s.size();
    const bool neg = p != end && *p == '-';
    p += neg;
    if (p == end || end - p > 9 || (end - p > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')))
        return ParseNumSlow(s, lo, hi, v);
    int64_t u = 0;
    for (; p != end; ++p) {
        const auto d = static_cast<unsigned>(*p - '0');
        if (d > 9) return false;
        u = u * 10 + d;
    }
    const int64_t x = neg ? -u : u;
    if (x < lo || x > hi) return false;
    *v = x;
    return true;
}

// The decimal digits at p, one to five of them: how many (0 when there
// are none or more than five) and their value in *value. The eight bytes
// from p are read at once where they lie inside the text (before limit),
// a byte that is not a digit found among them by the top bit of
// (x + 0x46) | (x - 0x30), which only a non-digit sets (and only such a
// byte carries or borrows into the bytes after it).
[[gnu::always_inline]] inline size_t Digits(const char* p, const char* limit, uint32_t* value) {
    if (std::endian::native != std::endian::little || limit - p < 8) {
        size_t k = 0;
        uint32_t u = 0;
        for (; k < 6 && p + k < limit; ++k) {
            const auto d = static_cast<uint32_t>(static_cast<unsigned char>(p[k]) - '0');
            if (d > 9) break;
            u = u * 10 + d;
        }
        *value = u;
        return k <= 5 ? k : 0;
    }
    uint64_t x = 0;
    std::memcpy(&x, p, 8);
    const uint64_t non = ((x + 0x4646464646464646u) | (x - 0x3030303030303030u)) & 0x8080808080808080u;
    const auto len = static_cast<size_t>(std::countr_zero(non)) / 8;  // 8 when all are digits
    if (len == 0 || len > 5) return 0;
    // The digits moved to the top bytes, zeros before them, then summed in
    // pairs, fours and eights.
    uint64_t t = x << (8 * (8 - len));
    t = ((t & 0x0F0F0F0F0F0F0F0Fu) * 2561) >> 8;
    t = ((t & 0x00FF00FF00FF00FFu) * 6553601) >> 16;
    t = ((t & 0x0000FFFF0000FFFFu) * 42949672960001u) >> 32;
    *value = static_cast<uint32_t>(t);
    return len;
}

// Each byte's value as a hex digit, or -1: hex::Digit as a table.
inline constexpr std::array<int8_t, 256> kHexValue = [] {
    std::array<int8_t, 256> t{};
    for (int c = 0; c < 256; ++c)
        t[static_cast<size_t>(c)] = static_cast<int8_t>(hex::Digit(static_cast<char>(c)));
    return t;
}();

inline bool ParseHex(std::string_view s, std::string* bytes) {
    if (s.empty() || s.size() % 2 != 0) return false;
    for (size_t i = 0; i < s.size(); i += 2) {
        const int hi = hex::Digit(s[i]), lo = hex::Digit(s[i + 1]);
        if (hi < 0 || lo < 0) return false;
        bytes->push_back(static_cast<char>(hi * 16 + lo));
    }
    return true;
}

}  // namespace dataset::desc_parse
