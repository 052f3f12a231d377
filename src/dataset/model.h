// The data-set model, and the writer of intermediate data files.
//
// A DataSet describes stations, routes and transfer links in readable form
// (UTF-8 names, indexes as numbers). Build() turns it into the bytes of a
// well-formed file, computing every header field and offset from the layout
// relations. Every rule can be broken on purpose through the override fields
// or by editing the returned bytes, so malformed files are easy to make.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "layout.h"

namespace dataset {

struct Station {
    std::string name;                 // UTF-8, encoded to Shift_JIS (CP932)
    std::optional<std::string> yomi;  // no value: no reading (yomi -1)
    int16_t work = 0;                 // stored in the file; the viewer ignores it
    // Raw name numbers written instead of the ones the builder assigns.
    std::optional<int16_t> name_no;
    std::optional<int16_t> yomi_no;
};

struct Member {
    int16_t station = 0;  // station index, written as it stands
    int16_t pos = 0;
};

struct Route {
    std::string name;  // UTF-8
    int16_t xfer_cost = 0;
    uint8_t ring = 0;
    uint8_t kaisya_len = 0;
    uint16_t flags = 0;
    std::vector<Member> members;
    std::optional<int16_t> max_sta;   // default: members.size()
    std::optional<int16_t> num_sta;   // raw member count in the head; default members.size()
    std::optional<int16_t> name_no;
};

struct Entry {
    uint16_t a_idx = 0;  // target link, bit 15 may be set on purpose
    uint16_t value = 0;
};

struct Link {
    int16_t s_id = 0;
    int16_t r_id = 0;
    std::vector<Entry> entries;
    std::optional<int16_t> count;  // raw entry count in the head; default entries.size()
};

// Header fields as they are written; every one left empty is computed.
struct HeaderOverride {
    std::optional<std::array<uint8_t, 4>> magic;
    std::optional<int32_t> ofs_station, ofs_flags, ofs_name_index, ofs_name_text;
    std::optional<int16_t> num_member, num_adj, num_s, num_r, num_name, num_node;
    std::optional<uint16_t> size_name;
};

struct DataSet {
    std::vector<Station> stations;
    std::vector<Route> routes;
    std::vector<Link> links;

    // Station orders; default: name order sorts station indexes by the
    // Shift_JIS bytes of their names (stable), reading order holds stations
    // 1 .. n-1 followed by 0, as files of this system do.
    std::optional<std::vector<int16_t>> name_order;
    std::optional<std::vector<int16_t>> yomi_order;

    // Name pool. By default the builder assigns name numbers in this order:
    // for each station its name, then its reading if it has one; then each
    // route's name. Identical texts are not shared. These replace the built
    // index entries or text bytes (raw bytes, already Shift_JIS, NULs
    // included as given).
    std::optional<std::vector<uint16_t>> raw_name_index;
    std::optional<std::string> raw_name_text;

    HeaderOverride header;
};

// Section starts of a built file, for tests that cut or patch it.
struct Layout {
    uint32_t adjacency = 64;
    uint32_t station = 0;
    uint32_t station_order = 0;
    uint32_t route = 0;
    uint32_t name_index = 0;
    uint32_t name_text = 0;
    uint32_t flags = 0;
    uint32_t end = 0;  // file size
};

struct Image {
    std::vector<uint8_t> bytes;
    Layout layout;
};

// Header field offsets, for patching an image by hand.
namespace hdr = layout::hdr;

Image Build(const DataSet& ds);

// UTF-8 to CP932 through iconv; aborts with a message on text it cannot encode.
std::string ToSjis(std::string_view utf8);
// The same, without aborting: no value when the text cannot be encoded
// (invalid UTF-8, or a character that CP932 lacks).
std::optional<std::string> TryToSjis(std::string_view utf8);

// Write v little-endian at byte offset at; a vector too short for the field
// grows first, zero-filled.
void Put16(std::vector<uint8_t>& bytes, uint32_t at, uint16_t v);
void Put32(std::vector<uint8_t>& bytes, uint32_t at, uint32_t v);

// Writes the bytes to path; aborts with a message when it cannot.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace dataset
