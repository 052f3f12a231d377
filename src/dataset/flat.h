// A data set in the form the builder reads it: the records of a DataSet
// with every name already in Shift_JIS and kept in one string, and the
// members of all routes and the entries of all links in one table each. A
// description of the largest file is read into it in a few blocks of memory
// rather than some for every station, and built from it without a copy.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/model.h"

namespace dataset {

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

// The same as Build of the DataSet that the flat set stands for.
Image Build(const FlatSet& fs);

// The 64 header bytes that Build writes for fs, computed without building
// the rest; no value where Build fails or fs gives the whole file.
std::optional<std::array<uint8_t, layout::kHeaderSize>> BuiltHeader(const FlatSet& fs);

}  // namespace dataset
