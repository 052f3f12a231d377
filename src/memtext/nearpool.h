// The near work pool: small blocks of varying size (the member lists of the
// routes) carved from one region taken at start, with a circular free list
// in address order, best fit, and carving from the high end of a block.
#pragma once

#include <cstdint>

namespace kest {

// Block header, one 4-byte unit. free_next is the pool address of the next
// free block: 0 names NearBase, a (1 or more) the unit a - 1 of the region.
struct NearBlock {
    uint16_t free_next;
    uint16_t units;  // block size in units, the header included
};
static_assert(sizeof(NearBlock) == 4);

inline constexpr uint16_t NearPoolSize = 32768;

// Returns a non-null marker when the pool has a free list with a region.
void* NearInit(uint16_t bytes);
void* NearGrow(uint16_t units);
void* NearAlloc(uint16_t bytes);
void NearFree(void* block);

// Back to the state at program start: no free list, no region.
void NearReset();

}  // namespace kest
