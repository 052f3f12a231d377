#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "console.h"
#include "inproc.h"

namespace {

using kesttest::RunInProcess;

TEST(NumToStr, UnsignedDecimalWithoutLeadingZeros) {
    const struct { uint16_t v; const char* want; } cases[] = {
        {0, "0"}, {7, "7"}, {10, "10"}, {1000, "1000"}, {10000, "10000"},
        {65535, "65535"}, {static_cast<uint16_t>(int16_t{-1}), "65535"}, {32768, "32768"},
    };
    for (const auto& c : cases) {
        char buf[6];
        kest::NumToStr(c.v, buf);
        EXPECT_STREQ(buf, c.want) << c.v;
    }
}

TEST(NumToStrPad, WidthIsAMinimumAndNumbersAreNeverCut) {
    const struct { uint16_t v; int width; const char* want; } cases[] = {
        {0, 4, "0000"},     {7, 4, "0007"},     {123, 4, "0123"},   {9999, 4, "9999"},
        {10000, 4, "10000"}, {12345, 4, "12345"}, {65535, 4, "65535"}, {12, 0, "12"},
        {5, 1, "5"},        {42, 7, "0000042"},
    };
    for (const auto& c : cases) {
        char buf[16];
        std::memset(buf, 'x', sizeof buf);
        kest::NumToStrPad(c.v, buf, c.width, '0');
        EXPECT_STREQ(buf, c.want) << c.v << " width " << c.width;
    }
    char buf[8];
    kest::NumToStrPad(3, buf, 3, ' ');
    EXPECT_STREQ(buf, "  3");
}

TEST(AppendStr, LeavesCursorOnTheTerminator) {
    char area[32];
    char* cursor = area;
    kest::AppendStr(cursor, "ab");
    kest::AppendStr(cursor, "");
    kest::AppendStr(cursor, "cde");
    EXPECT_STREQ(area, "abcde");
    EXPECT_EQ(cursor, area + 5);
    EXPECT_EQ(*cursor, '\0');
}

TEST(Console, PutStrWritesBytesAsTheyStand) {
    auto r = RunInProcess([] {
        kest::PutStr("");
        kest::PutStr("a\x81\\b\n");
    });
    EXPECT_EQ(r.out, "a\x81\\b\n");
    EXPECT_EQ(r.status, 0);
}

TEST(Console, FatalMsgEndsTheRunWithoutALineEnd) {
    auto r = RunInProcess([] {
        kest::PutStr("before\n");
        kest::FatalMsg("E123:Broken");
        kest::PutStr("never");
    });
    EXPECT_EQ(r.out, "before\nE123:Broken");
    EXPECT_EQ(r.status, kest::kExitFailure);
}

TEST(Console, AssertFailReportsOneLine) {
    auto r = RunInProcess([] { kest::AssertFail("index < Num_s", "base.cpp", 214); });
    EXPECT_EQ(r.out, "Assertion failed: index < Num_s, file base.cpp, line 214\n");
    EXPECT_EQ(r.status, kest::kExitFailure);
}

TEST(Console, AssertFailHoldsTheLongestExpression) {
    // The loader's header check is the longest expression of the program.
    auto r = RunInProcess([] {
        kest::AssertFail("FreadBuf( (char*) &DatHeader, sizeof DatHeader ) == sizeof DatHeader",
                         "datcom.cpp", 405);
    });
    EXPECT_EQ(r.out, kesttest::AssertText(
                         "FreadBuf( (char*) &DatHeader, sizeof DatHeader ) == sizeof DatHeader",
                         "datcom.cpp", 405));
}

}  // namespace
