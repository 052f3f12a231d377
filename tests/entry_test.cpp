/*
 * ParseNum is run over a table of texts, each with the 16-bit result it must give.
 */
#include <gtest/gtest.h>

#include "kestview/entry.h"

namespace {

TEST(ParseNum, SixteenBitDecimalPrefix) {
    // Leading spaces are skipped, while a tab or sign gives 0; 65537 wraps to 1.
    const struct { const char* text; int16_t want; } cases[] = {
        {"12", 12},      {" 12", 12},     {"  7", 7},        {"\t12", 0},
        {"1 2", 1},      {"-3", 0},       {"+3", 0},         {"3.5", 3},
        {"12abc", 12},   {"abc", 0},      {"", 0},           {"0", 0},
        {"32767", 32767}, {"32768", -32768}, {"65535", -1},   {"65536", 0},
        {"65537", 1},    {"100000", -31072}, {"\x82\x50", 0}, {"5\x82\x50", 5},
        {"007", 7},
    };
    for (const auto& c : cases) EXPECT_EQ(kest::ParseNum(c.text), c.want) << '"' << c.text << '"';
}

}  // namespace
