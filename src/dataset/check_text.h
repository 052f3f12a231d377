// The pieces the checker's messages are made of: quantities, indexes,
// hexadecimal bytes, the viewer's stops and its report kinds as the
// messages write them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "dataset/cp932.h"
#include "dataset/hex.h"
#include "dataset/reader.h"

namespace dataset::check {

// A quantity, with thousands separated: 36,000.
inline std::string Num(uint64_t v) {
    std::string digits = std::to_string(v);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}
inline std::string Num(int64_t v) {
    return v < 0 ? "-" + Num(static_cast<uint64_t>(-v)) : Num(static_cast<uint64_t>(v));
}
inline std::string Num(uint32_t v) { return Num(static_cast<uint64_t>(v)); }

// An index or a field value, as it stands.
inline std::string Dec(int64_t v) { return std::to_string(v); }

inline std::string Hex16(uint16_t v) { return hex::Text16(v); }
inline std::string HexBytes(std::span<const uint8_t> b) { return hex::Text(b, " "); }

inline std::string Plural(uint64_t n, const char* one, const char* many) {
    return Num(n) + " " + (n == 1 ? one : many);
}

inline std::string StopText(const ViewerStop& s) {
    return "\"" + cp932::ToUtf8(s.text, cp932::BadByte::kEscape) + "\"";
}

// "kind 6", "kinds 1 and 2", "kinds 1, 2 and 7", from a mask of kind bits.
inline std::string Kinds(unsigned mask) {
    std::vector<int> ks;
    for (int k = 0; k < 8; ++k)
        if (mask & (1u << k)) ks.push_back(k);
    std::string s = ks.size() == 1 ? "kind " : "kinds ";
    for (std::size_t i = 0; i < ks.size(); ++i) {
        if (i > 0) s += i + 1 == ks.size() ? " and " : ", ";
        s += std::to_string(ks[i]);
    }
    return s;
}
inline bool OneKind(unsigned mask) { return (mask & (mask - 1)) == 0; }

}  // namespace dataset::check
