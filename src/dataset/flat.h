// The data-set model: the one editable form of a data set between the
// reader and every writer. The description parser makes it, the builder
// writes it (Build), kest dump finds it in any file (dump.h), and the diff
// and the import use it; convert.h turns the reader's records into it.
//
// A FlatSet holds the stations, routes and transfer links with every name
// already in Shift_JIS and kept in one string, and the members of all routes
// and the entries of all links in one table each, so that the largest file
// is read into a few blocks of memory rather than some for every station.
// Every rule of the format can be broken on purpose through the parts
// beside the records (FileParts: raw names, numbers, counts, header fields,
// the name pool, bytes between and after the sections, or the whole file),
// so that any file at all can be described.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/layout.h"
#include "dataset/result.h"

namespace dataset {

struct Member {
    int16_t station = 0;  // station index, written as it stands
    int16_t pos = 0;
};

struct Entry {
    uint16_t a_idx = 0;  // target link, bit 15 may be set on purpose
    uint16_t value = 0;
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
};

// Header field offsets, for patching an image by hand.
namespace hdr = layout::hdr;

struct FlatSet : FileParts {
    // Bytes of `texts`.
    struct Text {
        uint32_t at = 0;
        uint32_t size = 0;
    };
    struct Station {
        Text name;
        Text yomi;
        bool has_yomi = false;
        int16_t work = 0;
        std::optional<int16_t> name_no;
        std::optional<int16_t> yomi_no;
    };
    struct Route {
        Text name;
        int16_t xfer_cost = 0;
        uint8_t ring = 0;
        uint8_t kaisya_len = 0;
        uint16_t flags = 0;
        std::optional<int16_t> max_sta, num_sta, name_no;
        uint32_t first_member = 0, members = 0;  // of `members`
    };
    struct Link {
        int16_t s_id = 0;
        int16_t r_id = 0;
        std::optional<int16_t> count;
        uint32_t first_entry = 0, entries = 0;  // of `entries`
    };

    std::string texts;
    std::vector<Station> stations;
    std::vector<Route> routes;
    std::vector<Member> members;
    std::vector<Link> links;
    std::vector<Entry> entries;

    std::string_view TextOf(Text t) const { return std::string_view(texts).substr(t.at, t.size); }
    // Appends bytes to the texts and says where they lie.
    Text Add(std::string_view bytes) {
        const Text t{static_cast<uint32_t>(texts.size()), static_cast<uint32_t>(bytes.size())};
        texts += bytes;
        return t;
    }
};

// The numbers that Build writes into the header's counts, in full: the
// fields keep only their low 16 bits (file_limits.h says which do not fit).
struct BuiltCounts {
    size_t links = 0, nodes = 0, stations = 0, routes = 0, members = 0, names = 0, text = 0;
};
BuiltCounts CountBuilt(const FlatSet& fs);

// The bytes of the file that the set describes, every header field and
// offset computed from the layout relations unless the set gives it; or why
// it cannot be built: an order of the wrong length, a file past 4 GiB, a
// cut past the end.
Result<Image> Build(const FlatSet& fs);

// The 64 header bytes that Build writes for fs, computed without building
// the rest; or why not: a file past 4 GiB, or fs gives the whole file.
Result<std::array<uint8_t, layout::kHeaderSize>> BuiltHeader(const FlatSet& fs);

}  // namespace dataset
