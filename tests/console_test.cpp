/*
 * Checks the console layer: numbers turned into text, output gathered in a block, and the calls
 * that end a run. The formatting tests call the functions on local buffers, while the output tests
 * pass a lambda to RunInProcess and compare the bytes and the exit status it hands back. The
 * lambdas ask for space with OutRoom before they append with OutText, OutNum, OutChar or
 * OutIndex4; OutWrite and PutStr are called without it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "inproc.h"
#include "memtext/console.h"

namespace {

using kesttest::RunInProcess;

TEST(NumToStr, UnsignedDecimalWithoutLeadingZeros) {
    const struct { uint16_t v; const char* want; } cases[] = {
        {0, "0"}, {7, "7"}, {10, "10"}, {1000, "1000"}, {10000, "10000"},
        {65535, "65535"}, {static_cast<uint16_t>(int16_t{-1}), "65535"}, {32768, "32768"},
    };
    for (const auto& c : cases) {
        // Five digits of 65535 and the terminator: the smallest buffer that holds every value.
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
        // Filled with a byte other than zero, so that a terminator NumToStrPad failed to write
        // could not be there by chance.
        std::memset(buf, 'x', sizeof buf);
        kest::NumToStrPad(c.v, buf, c.width, '0');
        EXPECT_STREQ(buf, c.want) << c.v << " width " << c.width;
    }
    char buf[8];
    // A pad character other than '0': two blanks and the digit make up the width of 3.
    kest::NumToStrPad(3, buf, 3, ' ');
    EXPECT_STREQ(buf, "  3");
}

TEST(OutNum, EveryValueInBothFormsOfTheReports) {
    // All 65536 values: the decimal, and the index form of width 4 padded
    // with '0', as the reports append them and as NumToStr and NumToStrPad
    // write them.
    std::string want, plain;
    for (uint32_t v = 0; v <= 0xFFFF; ++v) {
        const std::string d = std::to_string(v);
        // The expected line comes from std::to_string, independent of the code under test: 42
        // gives "42 0042" and 12345 gives "12345 12345".
        want += d + " " + std::string(d.size() < 4 ? 4 - d.size() : 0, '0') + d + "\n";
    }
    auto r = RunInProcess([&] {
        for (uint32_t v = 0; v <= 0xFFFF; ++v) {
            const auto u = static_cast<uint16_t>(v);
            // A line takes at most 5 + 1 + 5 + 1 = 12 bytes, which the 16 asked for cover.
            kest::OutRoom(16);
            kest::OutNum(u);
            kest::OutChar(' ');
            kest::OutIndex4(u);
            kest::OutChar('\n');
            char a[6], b[8];
            kest::NumToStr(u, a);
            kest::NumToStrPad(u, b, 4, '0');
            plain += std::string(a) + " " + b + "\n";
        }
        kest::OutFlush();
    });
    // Compared with EXPECT_TRUE so that a mismatch prints the two sizes and not the whole text of
    // 65536 lines.
    EXPECT_TRUE(r.out == want) << r.out.size() << " bytes, " << want.size() << " expected";
    EXPECT_TRUE(plain == want);
}

TEST(OutBlock, PiecesReachTheHostWholeAndInOrder) {
    // A piece that fills the block to its last byte, one that no longer
    // fits, one larger than the block and one exactly its size, between
    // short ones; then a plain PutStr.
    const std::string fill(kest::kOutBlockSize - 2, 'f');
    const std::string big(kest::kOutBlockSize + 3, 'B');
    const std::string exact(kest::kOutBlockSize, 'e');
    auto r = RunInProcess([&] {
        kest::OutWrite("a", 1);
        kest::OutWrite(fill.data(), fill.size());
        // "a" and fill make kOutBlockSize - 1 bytes, so this one takes the last place and "cd"
        // finds none left.
        kest::OutWrite("b", 1);
        kest::OutWrite("cd", 2);
        kest::OutWrite(big.data(), big.size());
        kest::OutWrite("x", 1);
        // With "x" gathered before it, a piece of exactly the block's size cannot fit beside it,
        // and "x" must still come out first.
        kest::OutWrite(exact.data(), exact.size());
        kest::OutRoom(2);
        kest::OutText("yz");
        // PutStr must not overtake "yz", which may still be waiting in the block.
        kest::PutStr("tail");
    });
    const std::string want = "a" + fill + "bcd" + big + "x" + exact + "yztail";
    EXPECT_EQ(r.out.size(), want.size());
    EXPECT_TRUE(r.out == want);
    EXPECT_EQ(r.status, 0);
}

TEST(OutBlock, EveryEndOfTheRunHandsOverWhatWasGathered) {
    // The text gathered before FatalMsg has to come out ahead of the message, although the lambda
    // never flushes.
    auto fatal = RunInProcess([] {
        kest::OutRoom(kest::kOutLineRoom);
        kest::OutText("0002, ");
        kest::FatalMsg("E005:Obsolete Data");
    });
    EXPECT_EQ(fatal.out, "0002, E005:Obsolete Data");
    EXPECT_EQ(fatal.status, kest::kExitFailure);
    auto assert_fail = RunInProcess([] {
        kest::OutRoom(kest::kOutLineRoom);
        // A finished line and a begun one are both pending; the assertion text follows directly on
        // the begun one.
        kest::OutText("line\n0003, ");
        kest::AssertFail("index < Num_s", "base.cpp", 214);
    });
    EXPECT_EQ(assert_fail.out, "line\n0003, Assertion failed: index < Num_s, file base.cpp, line 214\n");
    EXPECT_EQ(assert_fail.status, kest::kExitFailure);
    // Nothing of one run is left for the next.
    auto next = RunInProcess([] { kest::PutStr("next"); });
    EXPECT_EQ(next.out, "next");
}

TEST(AppendStr, LeavesCursorOnTheTerminator) {
    char area[32];
    char* cursor = area;
    kest::AppendStr(cursor, "ab");
    kest::AppendStr(cursor, "");
    kest::AppendStr(cursor, "cde");
    EXPECT_STREQ(area, "abcde");
    // The cursor moves by 2 + 0 + 3 = 5: each call starts on the terminator the last one left, and
    // an empty string moves nothing.
    EXPECT_EQ(cursor, area + 5);
    EXPECT_EQ(*cursor, '\0');
}

TEST(Console, PutStrWritesBytesAsTheyStand) {
    auto r = RunInProcess([] {
        kest::PutStr("");
        // In CP932, 0x81 0x5C is one character whose second byte is a backslash; it must pass
        // without being escaped or converted.
        kest::PutStr("a\x81\\b\n");
    });
    EXPECT_EQ(r.out, "a\x81\\b\n");
    EXPECT_EQ(r.status, 0);
}

TEST(Console, FatalMsgEndsTheRunWithoutALineEnd) {
    auto r = RunInProcess([] {
        kest::PutStr("before\n");
        kest::FatalMsg("E123:Broken");
        // Must not show in the output: FatalMsg does not return to its caller.
        kest::PutStr("never");
    });
    EXPECT_EQ(r.out, "before\nE123:Broken");
    EXPECT_EQ(r.status, kest::kExitFailure);
}

// Unlike FatalMsg, AssertFail closes its message with a line end.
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
