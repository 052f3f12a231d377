// Inside the diff: which record of the old data set is which of the new.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "dataset/diff.h"
#include "dataset/reader.h"

namespace dataset::diffing {

// For each record of one table, its partner in the other (-1: none).
struct Pairing {
    std::vector<int32_t> old_to_new, new_to_old;
    Pairing(std::size_t old_size, std::size_t new_size) : old_to_new(old_size, -1), new_to_old(new_size, -1) {}
    void Pair(std::size_t o, std::size_t n) {
        old_to_new[o] = static_cast<int32_t>(n);
        new_to_old[n] = static_cast<int32_t>(o);
    }
};

struct Pairings {
    Pairing stations, routes, links;
};

// The layout's changes, for two data sets found the same, whose files differ.
void AddLayoutChanges(const Data& o, std::span<const uint8_t> old_bytes, const Data& n,
                      std::span<const uint8_t> new_bytes, const Pairings& p, std::vector<DiffChange>& out);

}  // namespace dataset::diffing
