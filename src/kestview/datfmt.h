// Layout of the intermediate data file: a 64-byte header, then the
// adjacency, station, station order, route, name index, name text and route
// flag sections. Every multi-byte field is little-endian and is assembled
// from its bytes, whatever the host's byte order.
#pragma once

#include <cstdint>

namespace kest::dat {

inline constexpr int kHeaderSize = 64;
inline constexpr uint8_t kMagic[4] = {0x41, 0x44, 0x34, 0x1A};  // "AD4", 0x1A

// Header field offsets.
inline constexpr int kOfsStation = 0x04;
inline constexpr int kOfsFlags = 0x08;
inline constexpr int kOfsNameIndex = 0x0C;
inline constexpr int kOfsNameText = 0x10;
inline constexpr int kNumMember = 0x2E;
inline constexpr int kNumAdj = 0x30;
inline constexpr int kNumS = 0x32;
inline constexpr int kNumR = 0x34;
inline constexpr int kNumName = 0x36;
inline constexpr int kSizeName = 0x38;
inline constexpr int kNumNode = 0x3A;

// Record sizes.
inline constexpr int16_t kAdjHeadSize = 6;    // s_id, r_id, entry count
inline constexpr int16_t kNodeEntrySize = 4;  // a_idx, value
inline constexpr int16_t kStationSize = 6;    // name, yomi, work
inline constexpr int16_t kOrderSize = 4;      // reading order, name order
inline constexpr int16_t kRouteHeadSize =
    10;                                    // name, max_sta, num_sta, xfer_cost, ring, kaisya_len
inline constexpr int16_t kMemberSize = 4;  // station, position
inline constexpr int16_t kFlagSize = 2;

inline uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline int16_t S16(const uint8_t* p) { return static_cast<int16_t>(U16(p)); }
inline int32_t S32(const uint8_t* p) {
    return static_cast<int32_t>(uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) |
                                (uint32_t{p[3]} << 24));
}

}  // namespace kest::dat
