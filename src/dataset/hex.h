// Bytes as hexadecimal digits, as every text of the project spells them:
// two digits a byte, in capitals (descriptions, dumps, messages and the
// escape \xHH) or in small letters (JSON's \u00HH and its byte strings);
// and a digit's value, for reading them back.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace dataset::hex {

inline constexpr char kUpper[] = "0123456789ABCDEF";
inline constexpr char kLower[] = "0123456789abcdef";

// The two digits of b at p, in the case of digits; returns the end.
inline char* Put(char* p, uint8_t b, const char* digits = kUpper) {
    *p++ = digits[b >> 4];
    *p++ = digits[b & 0xF];
    return p;
}

inline void Append(std::string& s, uint8_t b, const char* digits = kUpper) {
    s += digits[b >> 4];
    s += digits[b & 0xF];
}

// A byte that is not shown as it is: \xHH.
inline char* PutEscape(char* p, uint8_t b) {
    *p++ = '\\';
    *p++ = 'x';
    return Put(p, b);
}

inline void AppendEscape(std::string& s, uint8_t b) {
    s += "\\x";
    Append(s, b);
}

// A 16-bit field as the description and the messages write it: 0xHHHH.
inline char* Put16(char* p, uint16_t v) {
    *p++ = '0';
    *p++ = 'x';
    p = Put(p, static_cast<uint8_t>(v >> 8));
    return Put(p, static_cast<uint8_t>(v & 0xFF));
}

inline std::string Text16(uint16_t v) {
    char buf[6];
    return std::string(buf, Put16(buf, v));
}

// Each byte's two digits, with between between two bytes.
inline std::string Text(std::span<const uint8_t> bytes, std::string_view between = "",
                        const char* digits = kUpper) {
    std::string s;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) s += between;
        Append(s, bytes[i], digits);
    }
    return s;
}

// The value of a hexadecimal digit (either case), -1 for any other byte.
constexpr int Digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace dataset::hex
