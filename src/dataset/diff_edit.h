// The members of a route as they change between two versions: which of
// them stay, found as diff finds the lines that stay between two texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace dataset {

// The pairs (i, j) of a[i] == b[j] that stay, in ascending order of both:
// a longest common subsequence, so that the members inserted and removed
// around them are as few as can be. Where more than max_steps insertions
// and removals are needed even after the common start and end are set
// aside, the middle is given as removed and inserted whole (still a correct
// edit, only not the shortest), so that time and memory stay bounded.
std::vector<std::pair<uint32_t, uint32_t>> Kept(std::span<const int64_t> a, std::span<const int64_t> b,
                                                std::size_t max_steps = 2000);

}  // namespace dataset
