// Conversions between the files' Shift_JIS (CP932) and UTF-8.
#include <gtest/gtest.h>

#include <random>

#include "dataset/cp932.h"

namespace {

using dataset::cp932::BadByte;
using dataset::cp932::Decoder;
using dataset::cp932::FromUtf8;
using dataset::cp932::ToUtf8;
using dataset::cp932::ToUtf8Escaped;
using dataset::cp932::Unescape;

TEST(Cp932, DecodesTextAndMarksEveryByteThatDoesNot) {
    const std::string tokyo = "\x93\x8C\x8B\x9E";  // "東京"
    EXPECT_EQ(ToUtf8(tokyo), "東京");
    // NEC special characters decode, as CP932 has them.
    EXPECT_EQ(ToUtf8("\x87\x40"), "①");
    // Half-width katakana are single bytes.
    EXPECT_EQ(ToUtf8("\xB1"), "ｱ");
    const struct {
        std::string in, escaped, replaced;
    } cases[] = {
        {"\x80", "\\x80", "\xEF\xBF\xBD"},
        {"A\xFFZ", "A\\xFFZ", "A\xEF\xBF\xBDZ"},
        // A lead byte cut by the end of the text.
        {"\x93\x8C\x8B", "東\\x8B", "東\xEF\xBF\xBD"},
        // A lead byte before a byte that cannot follow it: the next byte
        // starts over.
        {"\x81\x20" "A", "\\x81 A", "\xEF\xBF\xBD A"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ToUtf8(c.in, BadByte::kEscape), c.escaped) << c.escaped;
        EXPECT_EQ(ToUtf8(c.in, BadByte::kReplace), c.replaced) << c.escaped;
    }
}

TEST(Cp932, ForATerminalControlBytesAndBackslashesAreEscapesToo) {
    const struct {
        std::string in, shown;
    } cases[] = {
        {"A\x1B[2J\x07", "A\\x1B[2J\\x07"},
        {"a\r\nb\x7F", "a\\x0D\\x0Ab\\x7F"},
        {std::string("\0", 1), "\\x00"},
        // The byte, and the four characters that kEscape would show alike.
        {"\x81", "\\x81"},
        {"\\x81", "\\\\x81"},
        // 0x5C as the second byte of a character is no backslash.
        {"\x83\x5C", "ソ"},
        {"\x93\x8C\x8B\x9E", "東京"},
    };
    for (const auto& c : cases) EXPECT_EQ(ToUtf8(c.in, BadByte::kEscapeControls), c.shown) << c.shown;
    // Text that is not CP932: the same escapes, or the control bytes alone.
    EXPECT_EQ(dataset::cp932::Shown("a\\b\x1B\xE6\x9D\xB1"), "a\\\\b\\x1B\xE6\x9D\xB1");
    EXPECT_EQ(dataset::cp932::ControlsEscaped("C:\\x\n"), "C:\\x\\x0A");
}

TEST(Cp932, EscapedTextComesBackToTheSameBytes) {
    const std::string cases[] = {
        "\x93\x8C\x8B\x9E",      // "東京"
        "\x87\x90",              // "≒" as an NEC special character, which re-encodes as 0x81E0
        "\xED\x40",              // an NEC-selected IBM extension, re-encoded as 0xFA5C
        "a\\b\"c",               // backslash and quote
        std::string("\x00\x01\x7F\x80\xA0\xFD\xFE\xFF", 8),  // bytes that are no character
        "\x93",                  // a lead byte alone
        "\xB1\xB2",              // half-width katakana
    };
    for (const std::string& bytes : cases) {
        const std::string text = ToUtf8Escaped(bytes);
        const dataset::Result<std::string> back = Unescape(text);
        ASSERT_TRUE(back.ok()) << text << ": " << back.error();
        EXPECT_EQ(*back, bytes) << text;
    }
    EXPECT_EQ(ToUtf8Escaped("\x87\x90"), "\\x87\\x90");
    EXPECT_EQ(ToUtf8Escaped("\x93\x8C"), "東");
}

TEST(Cp932, UnescapeRefusesMalformedEscapesAndForeignCharacters) {
    for (const char* bad : {"\\x4", "\\xZZ", "\\n", "end\\", "emoji 😀"}) {
        const dataset::Result<std::string> back = Unescape(bad);
        EXPECT_FALSE(back.ok()) << bad;
        EXPECT_FALSE(back.error().empty()) << bad;
    }
    EXPECT_EQ(FromUtf8("東京"), std::optional<std::string>("\x93\x8C\x8B\x9E"));
    EXPECT_FALSE(FromUtf8("\xC3"));  // cut UTF-8
}

// The remembering decoder gives what ToUtf8 gives, with either kind of bad
// byte: on random short texts (each decoded after the others, so that the
// remembered characters are used), on every byte alone, and on every lead
// byte before every second byte.
TEST(Cp932, TheDecoderDecodesAsToUtf8) {
    std::mt19937 rng(12);
    const uint8_t kBytes[] = {0x00, 0x20, 0x41, 0x5C, 0x7E, 0x7F, 0x80, 0x81, 0x82, 0x87,
                              0x88, 0x9F, 0xA0, 0xA1, 0xB1, 0xDF, 0xE0, 0xEA, 0xED, 0xEE,
                              0xF0, 0xF9, 0xFA, 0xFC, 0xFD, 0xFF, 0x40, 0x3F, 0x9E, 0xA5};
    std::string pairs;
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        for (int trail = 0; trail < 256; ++trail) {
            pairs += static_cast<char>(lead);
            pairs += static_cast<char>(trail);
            pairs += 'A';
        }
    }
    for (BadByte bad : {BadByte::kReplace, BadByte::kEscape}) {
        Decoder decoder(bad);
        for (int round = 0; round < 3000; ++round) {
            std::string s;
            for (int n = std::uniform_int_distribution<int>(0, 12)(rng); n > 0; --n) {
                const int r = std::uniform_int_distribution<int>(0, 2)(rng);
                s += static_cast<char>(
                    r == 0 ? std::uniform_int_distribution<int>(0, 255)(rng)
                           : kBytes[std::uniform_int_distribution<int>(0, std::size(kBytes) - 1)(rng)]);
            }
            std::string got = "kept ";
            decoder.Append(s, got);
            ASSERT_EQ(got, "kept " + ToUtf8(s, bad)) << testing::PrintToString(s);
        }
        for (int b = 0; b < 256; ++b) {
            const std::string one(1, static_cast<char>(b));
            std::string got;
            decoder.Append(one, got);
            ASSERT_EQ(got, ToUtf8(one, bad)) << b;
        }
        std::string got;
        Decoder fresh(bad);
        fresh.Append(pairs, got);
        EXPECT_EQ(got, ToUtf8(pairs, bad));
    }
}

}  // namespace
