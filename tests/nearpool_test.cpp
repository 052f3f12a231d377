#include <gtest/gtest.h>

#include <cstdint>

#include "inproc.h"
#include "memtext/console.h"
#include "memtext/nearpool.h"

namespace {

using kesttest::RunInProcess;

const char* const kOut = "E000:Out of near-memory(-m)";

std::ptrdiff_t Bytes(void* hi, void* lo) { return static_cast<char*>(hi) - static_cast<char*>(lo); }

// A request's size in units shows as the distance between two blocks of
// that size carved one after the other from a fresh pool.
TEST(NearPool, SuccessiveBlocksLieDirectlyBelowEachOther) {
    const struct { uint16_t bytes; int units; } cases[] = {
        {0, 1}, {1, 2}, {4, 2}, {5, 3}, {8, 3}, {20, 6}, {400, 101},
    };
    for (const auto& c : cases) {
        void* first = nullptr;
        void* second = nullptr;
        auto r = RunInProcess([&] {
            kest::NearInit(kest::NearPoolSize);
            first = kest::NearAlloc(c.bytes);
            second = kest::NearAlloc(c.bytes);
        });
        ASSERT_EQ(r.status, 0);
        // The second block ends where the first one's header begins.
        EXPECT_EQ(Bytes(first, second), c.units * 4) << c.bytes << " bytes";
    }
}

TEST(NearPool, TheWholePoolIsOneExactFit) {
    // 8192 units hold 32764 bytes behind one header.
    auto whole = RunInProcess([] {
        kest::NearInit(kest::NearPoolSize);
        kest::NearAlloc(32764);
        kest::PutStr("taken\n");
        kest::NearAlloc(0);
    });
    EXPECT_EQ(whole.out, std::string("taken\n") + kOut);
    EXPECT_EQ(whole.status, 1);

    auto over = RunInProcess([] {
        kest::NearInit(kest::NearPoolSize);
        kest::NearAlloc(32765);
    });
    EXPECT_EQ(over.out, kOut);
}

TEST(NearPool, ExhaustionAtTheRemainingUnitsAndOneMore) {
    // After a block of 20 bytes (6 units), 8186 units are left.
    auto fits = RunInProcess([] {
        kest::NearInit(kest::NearPoolSize);
        kest::NearAlloc(20);
        kest::NearAlloc((8186 - 1) * 4);
    });
    EXPECT_EQ(fits.status, 0);
    auto one_more = RunInProcess([] {
        kest::NearInit(kest::NearPoolSize);
        kest::NearAlloc(20);
        kest::NearAlloc((8186 - 1) * 4 + 1);
    });
    EXPECT_EQ(one_more.out, kOut);
}

TEST(NearPool, SetUpSizesRoundToWholeChunks) {
    for (uint16_t size : {uint16_t{32768}, uint16_t{32767}, uint16_t{32700}}) {
        auto r = RunInProcess([&] {
            kest::NearInit(size);
            kest::NearAlloc(32764);
        });
        EXPECT_EQ(r.status, 0) << size;
    }
}

TEST(NearPool, RequestsNearSixtyFourKilobytesNeverWrap) {
    for (uint16_t bytes : {uint16_t{65532}, uint16_t{65533}, uint16_t{65534}, uint16_t{65535}}) {
        auto r = RunInProcess([&] {
            kest::NearInit(kest::NearPoolSize);
            kest::NearAlloc(bytes);
        });
        EXPECT_EQ(r.out, kOut) << bytes;
    }
}

TEST(NearPool, AllocationWithoutSetUpRunsOut) {
    auto r = RunInProcess([] { kest::NearAlloc(0); });
    EXPECT_EQ(r.out, kOut);
}

TEST(NearPool, BestFitFirstOfEqualSizesAndExactFit) {
    // Three free blocks are made by carving them, each followed by a kept
    // block that stops neighbours from merging, and giving them back. The
    // search then meets them lowest address first: block 2, 1, 0, and the
    // rest of the pool, larger than all of them, last.
    struct Case {
        const char* what;
        int sizes[3];     // units of the three free blocks, in carving order
        int want;         // which of them serves a 5-unit request
        bool whole;       // taken whole (exact fit) rather than carved
    };
    const Case cases[] = {
        {"smallest larger block is carved", {10, 6, 8}, 1, false},
        {"first of equal sizes met wins", {6, 9, 6}, 2, false},
        {"exact fit beats a smaller larger one", {6, 5, 7}, 1, true},
    };
    for (const auto& c : cases) {
        void* freed[3] = {};
        void* got = nullptr;
        auto r = RunInProcess([&] {
            kest::NearInit(kest::NearPoolSize);
            for (int i = 0; i < 3; ++i) {
                freed[i] = kest::NearAlloc(static_cast<uint16_t>((c.sizes[i] - 1) * 4));
                kest::NearAlloc(0);  // keeps the neighbours apart
            }
            for (int i = 0; i < 3; ++i) kest::NearFree(freed[i]);
            got = kest::NearAlloc(16);  // 5 units
        });
        ASSERT_EQ(r.status, 0) << c.what;
        char* block = static_cast<char*>(freed[c.want]);
        const int keep = c.sizes[c.want] - 5;
        EXPECT_EQ(static_cast<char*>(got), block + keep * 4) << c.what;
        if (c.whole) {
            EXPECT_EQ(keep, 0) << c.what;
        }
    }
}

}  // namespace
