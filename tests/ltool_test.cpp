/*
 * Checks ltool's buffered reader and its far-table allocator by calling them inside RunInProcess,
 * which hands back the text written and the exit status. File contents come from a Served object
 * whose bytes follow a formula, so a read is checked against its file offset alone. The bodies
 * store counts and positions in captured variables, and the expectations run after the body has
 * ended. Misuse of the stream or the tables is expected to end the body with an assertion message,
 * compared word for word.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "inproc.h"
#include "kestview/ltool.h"
#include "memtext/console.h"

namespace {

using kesttest::AssertText;
using kesttest::RunInProcess;

// A served file whose byte i is i mod 251, so every position is recognisable.
std::vector<uint8_t> Pattern(std::size_t n) {
    std::vector<uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i % 251);
    return v;
}

// Serves the pattern as f.dat for as long as the object lives. The vector is filled before the
// constructor body passes its address on, and is destroyed only after the destructor body has
// stopped the serving.
struct Served {
    explicit Served(std::size_t n) : bytes(Pattern(n)) {
        kest::plat::capture::ServeFromMemory("f.dat", bytes.data(), bytes.size());
    }
    ~Served() { kest::plat::capture::StopServing(); }
    std::vector<uint8_t> bytes;
};

// Here at is the file offset of got[0]: for 2400 the first byte must be 2400 mod 251 = 141. With n
// = 0 the result is true.
bool SameAsFile(const uint8_t* got, std::size_t at, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        if (got[i] != static_cast<uint8_t>((at + i) % 251)) return false;
    }
    return true;
}

TEST(FreadBuf, ServesAcrossTheBufferEndAndStopsAtTheFileEnd) {
    Served file(2500);
    int16_t counts[6] = {};
    int16_t pos_after_cross = -1, pos_at_end = -1, len_at_end = -1;
    static uint8_t got[6][1024];
    auto r = RunInProcess([&] {
        kest::Fopen("f.dat", "rb");
        counts[0] = kest::FreadBuf(got[0], 1000);  // one refill of 1024
        counts[1] = kest::FreadBuf(got[1], 100);   // 24 buffered, 76 after a refill
        // The position counts within the current buffer, not the file: 1100 bytes read less the
        // first 1024 gives 76.
        pos_after_cross = kest::F_bufpos;
        counts[2] = kest::FreadBuf(got[2], 0);
        kest::Fseek(2400, 0);
        counts[3] = kest::FreadBuf(got[3], 512);   // only 100 left
        pos_at_end = kest::F_bufpos;
        len_at_end = kest::F_buflen;
        counts[4] = kest::FreadBuf(got[4], 4);
        kest::Fseek(3, 0);  // back, past bytes buffered before
        counts[5] = kest::FreadBuf(got[5], 10);
    });
    // A body that ended early would leave initial values behind, so nothing is compared unless the
    // status is 0.
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(counts[0], 1000);
    EXPECT_TRUE(SameAsFile(got[0], 0, 1000));
    EXPECT_EQ(counts[1], 100);
    EXPECT_TRUE(SameAsFile(got[1], 1000, 100));
    EXPECT_EQ(pos_after_cross, 76);
    EXPECT_EQ(counts[2], 0);
    EXPECT_EQ(counts[3], 100);
    EXPECT_TRUE(SameAsFile(got[3], 2400, 100));
    // Position equal to length means that the short read drained the buffer.
    EXPECT_EQ(pos_at_end, len_at_end);
    EXPECT_EQ(counts[4], 0);
    EXPECT_EQ(counts[5], 10);
    EXPECT_TRUE(SameAsFile(got[5], 3, 10));
}

TEST(FreadBuf, ShortReadAfterBufferedBytesCountsBoth) {
    Served file(1030);
    int16_t first = 0, second = 0;
    static uint8_t got[2][1024];
    RunInProcess([&] {
        kest::Fopen("f.dat", "rb");
        first = kest::FreadBuf(got[0], 1020);
        second = kest::FreadBuf(got[1], 20);  // 4 buffered + 6 left in the file
    });
    EXPECT_EQ(first, 1020);
    EXPECT_EQ(second, 10);
    EXPECT_TRUE(SameAsFile(got[1], 1020, 10));
}

TEST(Fopen, AFailedOpenLeavesTheStreamClosed) {
    int16_t first = 0, second = 0;
    auto r = RunInProcess([&] {
        first = kest::Fopen("/nonexistent/x.dat", "rb");
        // Had the first failure left the stream marked open, this call would trip the F_fopen == 0
        // assertion and print its text.
        second = kest::Fopen("/nonexistent/y.dat", "rb");
    });
    EXPECT_EQ(first, -1);
    EXPECT_EQ(second, -1);
    EXPECT_EQ(r.out, "");
}

TEST(Ltool, StateAssertions) {
    Served file(10);
    // The line numbers are those of the assertions in ltool.cpp, so moving one there means
    // changing it here. Each case counts on starting with a closed stream, although the first ends
    // with f.dat open.
    const struct { const char* what; void (*body)(); int line; const char* expr; } cases[] = {
        {"open twice", [] { kest::Fopen("f.dat", "rb"); kest::Fopen("f.dat", "rb"); }, 22, "F_fopen == 0"},
        {"read closed", [] { static char b[4]; kest::FreadBuf(b, 4); }, 37, "F_fopen"},
        {"seek closed", [] { kest::Fseek(0, 0); }, 118, "F_fopen"},
        {"close closed", [] { kest::Fclose(); }, 110, "F_fopen"},
        {"close twice", [] { kest::Fopen("f.dat", "rb"); kest::Fclose(); kest::Fclose(); }, 110, "F_fopen"},
    };
    for (const auto& c : cases) {
        auto r = RunInProcess(c.body);
        EXPECT_EQ(r.out, AssertText(c.expr, "ltool.cpp", c.line)) << c.what;
        EXPECT_EQ(r.status, 1) << c.what;
    }
}

TEST(FarData, HandlesInCreationOrderUpToSixteen) {
    int16_t handles[16] = {};
    auto r = RunInProcess([&] {
        for (int i = 0; i < 16; ++i) handles[i] = kest::AllocFarData(2, 1);
        // Printed between the sixteenth and seventeenth allocations, this shows which of them hit
        // the limit.
        kest::PutStr("sixteen\n");
        kest::AllocFarData(2, 1);
    });
    for (int i = 0; i < 16; ++i) EXPECT_EQ(handles[i], i);
    EXPECT_EQ(r.out, "sixteen\n" + AssertText("Num_fardata <= MAX_DATA", "ltool.cpp", 187));
    EXPECT_EQ(r.status, 1);
}

TEST(FarData, ATableOfNoElementsIsRefused) {
    auto r = RunInProcess([] { kest::AllocFarData(6, 0); });
    EXPECT_EQ(r.out, AssertText("FarPtr[ Num_fardata ]", "ltool.cpp", 191));
}

TEST(FarData, ATableBeyondSixtyFourKilobytesIsOneBlock) {
    // 40000 six-byte records: 240000 bytes; the last one lies at its place.
    std::ptrdiff_t last_offset = 0;
    auto r = RunInProcess([&] {
        const int16_t h = kest::AllocFarData(6, 40000);
        // The last record starts at 39999 * 6 = 239994, an offset that 16 bits cannot hold.
        auto* last = static_cast<uint8_t*>(kest::FarElem(h, 39999));
        last[5] = 0x5A;  // the block's final byte, within it (ASan watches)
        last_offset = last - static_cast<uint8_t*>(kest::FarElem(h, 0));
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(last_offset, 39999 * 6);
}

}  // namespace
