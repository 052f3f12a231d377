// The data file loader: tests the header of the open data file and rebuilds
// the whole data model from it.
#pragma once

#include <cstdint>

namespace kest {

// The header as read, its fields decoded.
struct DatHeaderFields {
    uint8_t magic[4];
    int32_t ofs_station;
    int32_t ofs_flags;
    int32_t ofs_name_index;
    int32_t ofs_name_text;
    int16_t num_member;
    int16_t num_adj;
    int16_t num_s;
    int16_t num_r;
    int16_t num_name;
    uint16_t size_name;
    int16_t num_node;
};

extern DatHeaderFields DatHeader;

inline constexpr int16_t Extra_s = 100;
inline constexpr int16_t Extra_r = 1;
extern int16_t Extra_name;
extern int16_t Extra_size;

// Wrapper of the near work pool for the loader's blocks.
void* DatAlloc(uint16_t n);

void DatRead();

void DatcomReset();

}  // namespace kest
