#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "inproc.h"
#include "kestview/ltool.h"
#include "memtext/namepool.h"

namespace {

using kesttest::AssertText;
using kesttest::RunInProcess;

// Builds a pool from raw text bytes and offsets, then fetches name k.
struct Pool {
    std::string text;
    std::vector<uint16_t> index;
};

std::string Repeat(const std::string& s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += s;
    return r;
}

kest::plat::capture::Result Fetch(const Pool& pool, int16_t k, std::string* got) {
    return RunInProcess([&] {
        kest::Num_name = static_cast<int16_t>(pool.index.size());
        kest::Size_name = static_cast<uint16_t>(pool.text.size());
        kest::CreateNamePool(static_cast<uint16_t>(pool.index.size()),
                             static_cast<uint16_t>(pool.text.size()));
        for (std::size_t i = 0; i < pool.index.size(); ++i)
            *kest::NameIndexEntry(static_cast<uint16_t>(i)) = pool.index[i];
        std::memcpy(kest::NameText(), pool.text.data(), pool.text.size());
        got->assign(kest::GetName(k));
    });
}

std::string Fetched(const Pool& pool, int16_t k) {
    std::string got;
    auto r = Fetch(pool, k, &got);
    EXPECT_EQ(r.status, 0) << r.out;
    return got;
}

TEST(GetName, NamesByTheirIndexEntries) {
    const Pool pool{std::string("abc\0\0de\0", 8), {4, 0, 5, 0, 3}};
    EXPECT_EQ(Fetched(pool, 0), "");     // points at a NUL
    EXPECT_EQ(Fetched(pool, 1), "abc");
    EXPECT_EQ(Fetched(pool, 2), "de");
    EXPECT_EQ(Fetched(pool, 3), "abc");  // two numbers may share a text
    EXPECT_EQ(Fetched(pool, 4), "");
}

TEST(GetName, AnOffsetAboveThirtyTwoKilobytesIsUnsigned) {
    Pool pool{std::string(40010, 'x'), {40000}};
    pool.text.replace(40000, 4, std::string("far\0", 4));
    pool.text.back() = '\0';
    EXPECT_EQ(Fetched(pool, 0), "far");
}

TEST(GetName, LongTextsAreCutToTheBufferAtACharacterBoundary) {
    const std::string a99(99, 'a');
    // Shift_JIS pairs after two ASCII bytes: the pair that would take the
    // 99th and 100th bytes is dropped whole.
    std::string pairs = "bb";
    for (int i = 0; i < 60; ++i) pairs += "\x82\xA0";
    const struct { std::string text; std::string want; } cases[] = {
        {a99 + std::string(1, '\0'), a99},                       // fills NameBuf exactly
        {a99 + "a" + std::string(1, '\0'), a99},                 // 100 bytes
        {std::string(200, 'c') + std::string(1, '\0'), std::string(99, 'c')},
        {pairs + std::string(1, '\0'), pairs.substr(0, 98)},
        {"no terminator", "no terminator"},                       // ends with the table
        {"ab\x82", "ab"},                                         // lead byte cut by the table's end
        // The upper lead bytes 0xE0 to 0xFC take their trail byte along as
        // the lower ones do, whatever that trail byte is.
        {"bb" + Repeat("\xE0\x40", 60), "bb" + Repeat("\xE0\x40", 48)},
        {"bb" + Repeat("\xFC\xFC", 60), "bb" + Repeat("\xFC\xFC", 48)},
        {"ab\xE0", "ab"},
        {"ab\xFC", "ab"},
        // Half-width kana, 0xA1 to 0xDF, are characters of one byte: cut
        // at the 99th byte, and kept at the table's end.
        {std::string(200, '\xA1'), std::string(99, '\xA1')},
        {std::string(200, '\xDF'), std::string(99, '\xDF')},
        {"b" + Repeat("\xB1\x82\xA0", 40), "b" + Repeat("\xB1\x82\xA0", 32) + "\xB1"},
        {"ab\xDF", "ab\xDF"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Fetched(Pool{c.text, {0}}, 0), c.want) << c.text.size() << " bytes";
    }
}

TEST(GetName, EveryLengthUpToTheTableEnd) {
    // Name k starts k bytes into a text of 99 bytes, so that names of every
    // length from 99 down to 0 start at every alignment, and 0 to 9 bytes
    // of the table follow the terminator: each comes whole, and NameLen
    // tells its length.
    std::string text99;
    for (int i = 0; i < 99; ++i) text99 += static_cast<char>(i % 3 ? 'a' + i % 26 : '\x8A');
    for (int after = 0; after <= 9; ++after) {
        const std::string text = "x" + text99 + '\0' + std::string(static_cast<std::size_t>(after), 'y');
        std::vector<uint16_t> index;
        for (uint16_t k = 0; k <= 99; ++k) index.push_back(static_cast<uint16_t>(1 + k));
        const Pool pool{text, index};
        std::vector<std::string> got(100);
        std::vector<uint16_t> lens(100);
        auto r = RunInProcess([&] {
            kest::Num_name = static_cast<int16_t>(pool.index.size());
            kest::Size_name = static_cast<uint16_t>(pool.text.size());
            kest::CreateNamePool(static_cast<uint16_t>(pool.index.size()),
                                 static_cast<uint16_t>(pool.text.size()));
            for (std::size_t i = 0; i < pool.index.size(); ++i)
                *kest::NameIndexEntry(static_cast<uint16_t>(i)) = pool.index[i];
            std::memcpy(kest::NameText(), pool.text.data(), pool.text.size());
            for (int16_t k = 0; k <= 99; ++k) {
                got[static_cast<std::size_t>(k)] = kest::GetName(k);
                lens[static_cast<std::size_t>(k)] = kest::NameLen;
            }
        });
        ASSERT_EQ(r.status, 0) << r.out;
        for (std::size_t k = 0; k <= 99; ++k) {
            ASSERT_EQ(got[k], text99.substr(k)) << k << " in, " << after << " after";
            ASSERT_EQ(lens[k], 99 - k) << k << " in, " << after << " after";
        }
    }
}

TEST(GetName, NumbersAndOffsetsOutsideThePoolStop) {
    const Pool pool{std::string("ab\0", 3), {0, 3}};
    std::string got;
    const struct { int16_t k; std::string want; } cases[] = {
        {2, AssertText("k >= 0 && k < Num_name", "namepool.cpp", 61)},
        {-1, AssertText("k >= 0 && k < Num_name", "namepool.cpp", 61)},
        {1, AssertText("off < Size_name", "namepool.cpp", 63)},
    };
    for (const auto& c : cases) {
        auto r = Fetch(pool, c.k, &got);
        EXPECT_EQ(r.out, c.want) << c.k;
        EXPECT_EQ(r.status, 1);
    }
}

TEST(CreateNamePool, ASecondCallChangesNothing) {
    int16_t index_handle = 0, text_handle = 0, tables = 0;
    RunInProcess([&] {
        kest::CreateNamePool(3, 10);
        kest::CreateNamePool(5, 20);
        index_handle = kest::NameIndexHandle;
        text_handle = kest::NameTextHandle;
        tables = kest::Num_fardata;
    });
    EXPECT_EQ(index_handle, 0);
    EXPECT_EQ(text_handle, 1);
    EXPECT_EQ(tables, 2);
}

}  // namespace
