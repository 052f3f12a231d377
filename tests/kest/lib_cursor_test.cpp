// The cursor's reads at the file's end: a read that ends exactly there is
// had, one that ends a byte past it is not, and counts so large that their
// byte count wraps in 64 bits are refused rather than read.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "dataset/cursor.h"

namespace {

using dataset::Cursor;
using dataset::Record;

constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();

// A file of ten bytes 0..9 inside a larger buffer, so that a read past the
// file's end would find bytes rather than fault.
struct TenBytes {
    std::vector<uint8_t> buffer = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0xEE, 0xEE, 0xEE, 0xEE};
    Cursor file{std::span<const uint8_t>(buffer).first(10)};
};

TEST(Cursor, BytesAndTablesEndAtTheFilesEnd) {
    const TenBytes t;
    struct Case {
        uint64_t offset, count;
        bool bytes, pairs;  // Bytes(offset, count), Table<2>(offset, count)
    } cases[] = {
        {0, 0, true, true},          // nothing, at the start
        {10, 0, true, true},         // nothing, at the exact end
        {11, 0, false, false},       // nothing, but past the end
        {0, 5, true, true},          // the whole file as five pairs
        {0, 6, true, false},         // one pair past the end
        {8, 1, true, true},          // the last pair
        {9, 1, true, false},         // a pair that starts on the last byte
        {10, 1, false, false},       // one past the end
        {kMax, 1, false, false},     // an offset that wraps
        {2, kMax, false, false},     // a count that wraps
        {0, kMax / 2 + 1, false, false},  // a count whose byte count wraps to zero
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << c.offset << " count " << c.count);
        const auto b = t.file.Bytes(c.offset, c.count);
        ASSERT_EQ(b.has_value(), c.bytes);
        if (b) {
            EXPECT_EQ(b->size(), c.count);
        }
        const auto recs = t.file.Table<2>(c.offset, c.count);
        ASSERT_EQ(recs.has_value(), c.pairs);
        if (recs) {
            EXPECT_EQ(recs->size(), c.count);
        }
    }
}

TEST(Cursor, UptoStopsAtTheFilesEnd) {
    const TenBytes t;
    EXPECT_EQ(t.file.Upto(7, 100).size(), 3u);
    EXPECT_EQ(t.file.Upto(0, kMax).size(), 10u);
    EXPECT_TRUE(t.file.Upto(10, 1).empty());
    EXPECT_TRUE(t.file.Upto(kMax, kMax).empty());
}

TEST(Cursor, RecordsComeInOrderWithTheirFields) {
    // Three records of three bytes: a little-endian 16-bit field and a byte.
    const std::vector<uint8_t> bytes = {0x34, 0x12, 7, 0xFF, 0xFF, 8, 0x00, 0x80, 9, 0xAA};
    const Cursor file(bytes);
    const auto recs = file.Table<3>(0, 3);
    ASSERT_TRUE(recs);
    std::vector<int> seen;
    for (const Record<3> r : *recs) {
        seen.push_back(r.U16<0>());
        seen.push_back(r.S16<0>());
        seen.push_back(r.U8<2>());
    }
    EXPECT_EQ(seen, (std::vector<int>{0x1234, 0x1234, 7, 0xFFFF, -1, 8, 0x8000, -32768, 9}));
    EXPECT_EQ(recs->end() - recs->begin(), 3);

    // One record: the last three bytes are one; from the last two none is.
    const auto last = file.At<3>(7);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->U8<2>(), 0xAA);
    EXPECT_FALSE(file.At<3>(8));
    EXPECT_TRUE(file.Table<3>(10, 0)->empty());
}

}  // namespace
