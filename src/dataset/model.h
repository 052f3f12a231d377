// The data-set model, and the writer of intermediate data files.
//
// A DataSet describes stations, routes and transfer links in readable form
// (UTF-8 names, indexes as numbers). Build() turns it into the bytes of a
// well-formed file, computing every header field and offset from the layout
// relations. Every rule can be broken on purpose through the override fields
// (raw names, numbers, counts, header fields, the name pool, bytes between
// and after the sections, or the whole file), so that malformed files are
// easy to make and any file at all can be described: the description
// language (desc.h) says each of them, and kest dump (dump.h) finds them in
// a file.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/layout.h"

namespace dataset {

struct Station {
    std::string name;                 // UTF-8, encoded to Shift_JIS (CP932)
    std::optional<std::string> yomi;  // no value: no reading (yomi -1)
    int16_t work = 0;                 // stored in the file; the viewer ignores it
    // Raw name numbers written instead of the ones the builder assigns.
    std::optional<int16_t> name_no;
    std::optional<int16_t> yomi_no;
    // Shift_JIS bytes that stand for the name or the reading instead of the
    // encoding of name or yomi: any bytes, also those without a UTF-8 form
    // that comes back the same. A yomi_sjis gives the station a reading.
    std::optional<std::string> name_sjis;
    std::optional<std::string> yomi_sjis;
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
    std::optional<std::string> name_sjis;  // Shift_JIS bytes instead of the encoding of name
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
    // The reserved bytes at 0x14 (26) and at 0x3C (4); default zero.
    std::optional<std::array<uint8_t, layout::hdr::kReserved1Size>> reserved1;
    std::optional<std::array<uint8_t, layout::hdr::kReserved2Size>> reserved2;
};

// What a data set says of its file beside the records: the station orders,
// the name pool as stored, header fields, bytes no section covers, a cut,
// or the whole file. Each one unset is what the builder computes.
struct FileParts {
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

    // Bytes that no section covers, placed as they stand: after the
    // adjacency section (the station section then starts after them), after
    // the name text (the route flags then start after them), and after the
    // route flags at the end of the file.
    std::string station_gap;
    std::string flag_gap;
    std::string trailer;

    // The file ends at this byte: what the builder makes past it is cut
    // off (a file cut short, described as if its missing bytes were zero).
    std::optional<uint32_t> cut;

    // The whole file, byte for byte: when set, Build gives these bytes and
    // nothing else of the data set is used.
    std::optional<std::string> file;
};

struct DataSet : FileParts {
    std::vector<Station> stations;
    std::vector<Route> routes;
    std::vector<Link> links;
};

// A station has a reading when it has one in UTF-8 or as raw bytes.
inline bool HasReading(const Station& st) { return st.yomi_sjis || st.yomi; }

// The builder's defaults for what a data set leaves out, shared with
// everything that must know what the builder computes by itself (kest dump).
// Texts are Shift_JIS.
// The name pool of the texts in name number order: each text and its NUL.
struct NamePool {
    std::vector<uint16_t> index;
    std::string text;
};
NamePool DefaultPool(const std::vector<std::string_view>& texts);
// Station indexes sorted by the bytes of their names, every byte unsigned;
// equal names keep their table order.
std::vector<int16_t> DefaultNameOrder(const std::vector<std::string_view>& names);
// True when order is DefaultNameOrder(names), found without sorting.
bool IsDefaultNameOrder(const std::vector<int16_t>& order, const std::vector<std::string_view>& names);
// Stations 1 .. n-1, then 0, as files of this system have it.
std::vector<int16_t> DefaultYomiOrder(size_t n);

// Section starts of a built file, for tests that cut or patch it.
struct Layout {
    uint32_t adjacency = 64;
    uint32_t station = 0;
    uint32_t station_order = 0;
    uint32_t route = 0;
    uint32_t name_index = 0;
    uint32_t name_text = 0;
    uint32_t flags = 0;
    uint32_t end = 0;      // file size
    uint32_t trailer = 0;  // the bytes after the route flags start here (end when none)
};

struct Image {
    std::vector<uint8_t> bytes;
    Layout layout;
    // Why the data set could not be built (bytes are then empty): an order
    // of the wrong length, a name without a CP932 form. Empty when built.
    std::string error;
};

// Header field offsets, for patching an image by hand.
namespace hdr = layout::hdr;

// Never ends the run: what cannot be built is said in Image::error.
Image Build(const DataSet& ds);


// UTF-8 to CP932 through iconv; aborts with a message on text it cannot
// encode. A convenience for tests and tools that make data sets of known
// texts; the builder and the description language never call it.
std::string ToSjis(std::string_view utf8);
// The same, without aborting: no value when the text cannot be encoded
// (invalid UTF-8, or a character that CP932 lacks).
std::optional<std::string> TryToSjis(std::string_view utf8);

// Write v little-endian at byte offset at; a vector too short for the field
// grows first, zero-filled.
void Put16(std::vector<uint8_t>& bytes, uint32_t at, uint16_t v);
void Put32(std::vector<uint8_t>& bytes, uint32_t at, uint32_t v);

// Writes the bytes to path; aborts with a message when it cannot. For tests
// and tools; kest writes its files itself.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace dataset
