// The intermediate data file's layout, in one place for everything that
// reads or writes it: a 64-byte header, then the adjacency section at 64,
// and from the header's station offset the station, station order, route,
// name index and name text sections one after another; the route flags lie
// where the header's flag offset says. Every multi-byte field is
// little-endian.
#pragma once

#include <array>
#include <cstdint>

namespace dataset::layout {

inline constexpr uint32_t kHeaderSize = 64;
inline constexpr std::array<uint8_t, 4> kMagic = {0x41, 0x44, 0x34, 0x1A};  // "AD4", 0x1A
inline constexpr uint32_t kAdjacencyStart = kHeaderSize;

// Header fields: byte offset and width.
struct Field {
    const char* name;  // as the description language and the reports name it
    uint32_t offset;
    uint32_t size;
    bool is_signed;
};

namespace hdr {
inline constexpr uint32_t kMagic = 0x00, kOfsStation = 0x04, kOfsFlags = 0x08,
                          kOfsNameIndex = 0x0C, kOfsNameText = 0x10, kReserved1 = 0x14,
                          kNumMember = 0x2E, kNumAdj = 0x30, kNumS = 0x32, kNumR = 0x34,
                          kNumName = 0x36, kSizeName = 0x38, kNumNode = 0x3A, kReserved2 = 0x3C;
inline constexpr uint32_t kReserved1Size = 26, kReserved2Size = 4;
}  // namespace hdr

// The numeric header fields in file order.
inline constexpr std::array<Field, 11> kHeaderFields = {{
    {"ofs_station", hdr::kOfsStation, 4, true},
    {"ofs_flags", hdr::kOfsFlags, 4, true},
    {"ofs_name_index", hdr::kOfsNameIndex, 4, true},
    {"ofs_name_text", hdr::kOfsNameText, 4, true},
    {"num_member", hdr::kNumMember, 2, true},
    {"num_adj", hdr::kNumAdj, 2, true},
    {"num_s", hdr::kNumS, 2, true},
    {"num_r", hdr::kNumR, 2, true},
    {"num_name", hdr::kNumName, 2, true},
    {"size_name", hdr::kSizeName, 2, false},
    {"num_node", hdr::kNumNode, 2, true},
}};
// Every field lies inside the header, so that a header's 64 bytes hold it.
static_assert([] {
    for (const Field& f : kHeaderFields)
        if (f.offset + f.size > kHeaderSize || (f.size != 2 && f.size != 4)) return false;
    return true;
}());

// f(field, h.member...) for each numeric header field in file order, with
// the member of that name of each h: any struct that names the fields as
// the file does (the reader's Header, the builder's HeaderOverride). The one
// place that pairs each field with its member, so that reading, writing,
// dumping and describing the header go through the fields by the table.
template <class F, class... H>
void ForEachHeaderField(F&& f, H&... h) {
    f(kHeaderFields[0], h.ofs_station...);
    f(kHeaderFields[1], h.ofs_flags...);
    f(kHeaderFields[2], h.ofs_name_index...);
    f(kHeaderFields[3], h.ofs_name_text...);
    f(kHeaderFields[4], h.num_member...);
    f(kHeaderFields[5], h.num_adj...);
    f(kHeaderFields[6], h.num_s...);
    f(kHeaderFields[7], h.num_r...);
    f(kHeaderFields[8], h.num_name...);
    f(kHeaderFields[9], h.size_name...);
    f(kHeaderFields[10], h.num_node...);
}

// Record sizes.
inline constexpr uint32_t kAdjHeadSize = 6;    // s_id, r_id, entry count
inline constexpr uint32_t kNodeEntrySize = 4;  // a_idx (bit 15: cancel), value
inline constexpr uint32_t kStationSize = 6;    // name, yomi, work
inline constexpr uint32_t kOrderSize = 4;      // reading order entry, name order entry
inline constexpr uint32_t kRouteHeadSize = 10;  // name, max_sta, num_sta, xfer_cost, ring, kaisya_len
inline constexpr uint32_t kMemberSize = 4;      // station, position
inline constexpr uint32_t kNameIndexSize = 2;
inline constexpr uint32_t kFlagSize = 2;

// Field offsets within the records.
namespace adj { inline constexpr uint32_t kStation = 0, kRoute = 2, kCount = 4; }
namespace entry { inline constexpr uint32_t kTarget = 0, kValue = 2; }
namespace station { inline constexpr uint32_t kName = 0, kYomi = 2, kWork = 4; }
namespace order { inline constexpr uint32_t kYomi = 0, kName = 2; }
namespace route {
inline constexpr uint32_t kName = 0, kMaxSta = 2, kNumSta = 4, kXferCost = 6, kRing = 8,
                          kKaisyaLen = 9;
}
namespace member { inline constexpr uint32_t kStation = 0, kPos = 2; }

// Bits of a node entry's target.
inline constexpr uint16_t kTargetMask = 0x7FFF;
inline constexpr uint16_t kCancelBit = 0x8000;

// Capacities the viewer's loader adds to the header's counts.
inline constexpr int16_t kExtraStations = 100;
inline constexpr int16_t kExtraRoutes = 1;
inline constexpr int16_t kExtraLinks = 20;
inline constexpr int16_t kExtraNodes = 100;
// The near work pool that holds the routes' member arrays: 8192 units of 4
// bytes, one unit of header per block.
inline constexpr uint32_t kPoolUnits = 8192;
inline constexpr uint32_t kPoolUnitSize = 4;
// The longest name the viewer shows whole: its buffer holds 99 bytes and
// the terminator.
inline constexpr uint32_t kNameBufSize = 100;
// The viewer reads the file through a buffer of this many bytes.
inline constexpr uint32_t kFileBufSize = 1024;

}  // namespace dataset::layout
