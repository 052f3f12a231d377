// Conversions between the files' Shift_JIS (CP932) and UTF-8.
#include <gtest/gtest.h>

#include "cp932.h"

namespace {

using dataset::cp932::BadByte;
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
        std::string error;
        const std::optional<std::string> back = Unescape(text, &error);
        ASSERT_TRUE(back) << text << ": " << error;
        EXPECT_EQ(*back, bytes) << text;
    }
    EXPECT_EQ(ToUtf8Escaped("\x87\x90"), "\\x87\\x90");
    EXPECT_EQ(ToUtf8Escaped("\x93\x8C"), "東");
}

TEST(Cp932, UnescapeRefusesMalformedEscapesAndForeignCharacters) {
    for (const char* bad : {"\\x4", "\\xZZ", "\\n", "end\\", "emoji 😀"}) {
        std::string error;
        EXPECT_FALSE(Unescape(bad, &error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
    EXPECT_EQ(FromUtf8("東京"), std::optional<std::string>("\x93\x8C\x8B\x9E"));
    EXPECT_FALSE(FromUtf8("\xC3"));  // cut UTF-8
}

}  // namespace
