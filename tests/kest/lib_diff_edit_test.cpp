// The members' edit: the pairs kept are a common subsequence of the two
// routes, as long as the longest one, found for random routes against the
// length that dynamic programming gives; beyond its step limit, still a
// common subsequence.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "dataset/diff_edit.h"

namespace {

std::size_t LongestCommon(const std::vector<int64_t>& a, const std::vector<int64_t>& b) {
    std::vector<std::vector<std::size_t>> t(a.size() + 1, std::vector<std::size_t>(b.size() + 1, 0));
    for (std::size_t i = a.size(); i-- > 0;)
        for (std::size_t j = b.size(); j-- > 0;)
            t[i][j] = a[i] == b[j] ? t[i + 1][j + 1] + 1 : std::max(t[i + 1][j], t[i][j + 1]);
    return t[0][0];
}

void ExpectCommon(const std::vector<int64_t>& a, const std::vector<int64_t>& b,
                  const std::vector<std::pair<uint32_t, uint32_t>>& kept) {
    for (std::size_t k = 0; k < kept.size(); ++k) {
        const auto [i, j] = kept[k];
        ASSERT_LT(i, a.size());
        ASSERT_LT(j, b.size());
        EXPECT_EQ(a[i], b[j]);
        if (k > 0) {
            EXPECT_LT(kept[k - 1].first, i);
            EXPECT_LT(kept[k - 1].second, j);
        }
    }
}

TEST(DiffEdit, KeepsALongestCommonSubsequence) {
    std::mt19937 rng(24);
    for (int round = 0; round < 400; ++round) {
        // Few distinct stations, so that many pairs are equal.
        std::uniform_int_distribution<int> len(0, 14), station(0, round % 2 ? 3 : 8);
        std::vector<int64_t> a(static_cast<std::size_t>(len(rng))), b(static_cast<std::size_t>(len(rng)));
        for (int64_t& x : a) x = station(rng);
        for (int64_t& x : b) x = station(rng);
        SCOPED_TRACE(round);
        const auto kept = dataset::Kept(a, b);
        ExpectCommon(a, b, kept);
        EXPECT_EQ(kept.size(), LongestCommon(a, b));
    }
}

TEST(DiffEdit, BeyondItsStepsStillACommonSubsequence) {
    std::vector<int64_t> a, b;
    for (int64_t k = 0; k < 300; ++k) {
        a.push_back(k);
        b.push_back(k % 3 == 0 ? k : -k);
    }
    a.push_back(7);
    b.push_back(7);
    const auto bounded = dataset::Kept(a, b, 10);
    ExpectCommon(a, b, bounded);
    EXPECT_EQ(bounded.front(), (std::pair<uint32_t, uint32_t>(0, 0)));  // the common start
    EXPECT_EQ(bounded.back(), (std::pair<uint32_t, uint32_t>(300, 300)));  // and end
    EXPECT_EQ(dataset::Kept(a, b).size(), LongestCommon(a, b));
}

}  // namespace
