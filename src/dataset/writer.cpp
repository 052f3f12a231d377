// Writer of intermediate data files: header, then the adjacency, station, station order,
// route, name index, name text and route flag sections, every integer little-endian.
#include "model.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>

namespace dataset {
namespace {

[[noreturn]] void Die(const std::string& msg) {
    std::fprintf(stderr, "dataset: %s\n", msg.c_str());
    std::fflush(stderr);
    std::abort();
}

void Append8(std::vector<uint8_t>& b, uint8_t v) { b.push_back(v); }

void Append16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v & 0xFFu));
    b.push_back(static_cast<uint8_t>((v >> 8) & 0xFFu));
}

uint16_t U16(int16_t v) { return static_cast<uint16_t>(v); }

// Byte order of Shift_JIS texts, every byte taken unsigned.
bool SjisLess(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    });
}

std::vector<int16_t> CheckedOrder(const std::optional<std::vector<int16_t>>& given,
                                  std::vector<int16_t> fallback, const char* what) {
    if (!given) return fallback;
    if (given->size() != fallback.size())
        Die(std::string(what) + " has " + std::to_string(given->size()) + " entries for " +
            std::to_string(fallback.size()) + " stations");
    return *given;
}

}  // namespace

std::optional<std::string> TryToSjis(std::string_view utf8) {
    iconv_t cd = iconv_open("CP932", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        Die(std::string("iconv_open(\"CP932\", \"UTF-8\") failed: ") + std::strerror(errno));
    std::string in(utf8);
    std::string out(in.size() + 16, '\0');
    char* ip = in.data();
    size_t ileft = in.size();
    char* op = out.data();
    size_t oleft = out.size();
    bool ok = true;
    while (ileft > 0) {
        if (iconv(cd, &ip, &ileft, &op, &oleft) != static_cast<size_t>(-1)) continue;
        if (errno != E2BIG) {
            ok = false;  // EILSEQ: no CP932 form or bad UTF-8; EINVAL: cut UTF-8
            break;
        }
        const size_t used = static_cast<size_t>(op - out.data());
        out.resize(out.size() * 2);
        op = out.data() + used;
        oleft = out.size() - used;
    }
    iconv_close(cd);
    if (!ok) return std::nullopt;
    out.resize(static_cast<size_t>(op - out.data()));
    return out;
}

std::string ToSjis(std::string_view utf8) {
    std::optional<std::string> s = TryToSjis(utf8);
    if (!s) Die("cannot encode \"" + std::string(utf8) + "\" as CP932 (Shift_JIS)");
    return *s;
}

void Put16(std::vector<uint8_t>& bytes, uint32_t at, uint16_t v) {
    if (bytes.size() < static_cast<size_t>(at) + 2) bytes.resize(static_cast<size_t>(at) + 2, 0);
    bytes[at] = static_cast<uint8_t>(v & 0xFFu);
    bytes[at + 1] = static_cast<uint8_t>((v >> 8) & 0xFFu);
}

void Put32(std::vector<uint8_t>& bytes, uint32_t at, uint32_t v) {
    Put16(bytes, at, static_cast<uint16_t>(v & 0xFFFFu));
    Put16(bytes, at + 2, static_cast<uint16_t>((v >> 16) & 0xFFFFu));
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) Die("cannot open " + path + " for writing: " + std::strerror(errno));
    const size_t n = bytes.empty() ? 0 : std::fwrite(bytes.data(), 1, bytes.size(), f);
    const int err = errno;
    if (n != bytes.size()) {
        std::fclose(f);
        Die("cannot write " + path + ": " + std::strerror(err));
    }
    if (std::fclose(f) != 0) Die("cannot write " + path + ": " + std::strerror(errno));
}

Image Build(const DataSet& ds) {
    const size_t ns = ds.stations.size();
    const size_t nr = ds.routes.size();
    const size_t na = ds.links.size();

    // Name pool in the default numbering: station name, its reading, ...; route names.
    std::vector<std::string> texts;
    std::vector<int16_t> st_name(ns), st_yomi(ns), ro_name(nr);
    for (size_t i = 0; i < ns; ++i) {
        const Station& st = ds.stations[i];
        st_name[i] = static_cast<int16_t>(texts.size());
        texts.push_back(ToSjis(st.name));
        st_yomi[i] = -1;
        if (st.yomi) {
            st_yomi[i] = static_cast<int16_t>(texts.size());
            texts.push_back(ToSjis(*st.yomi));
        }
    }
    for (size_t r = 0; r < nr; ++r) {
        ro_name[r] = static_cast<int16_t>(texts.size());
        texts.push_back(ToSjis(ds.routes[r].name));
    }
    std::vector<uint16_t> name_index;
    std::string name_text;
    for (const std::string& t : texts) {
        name_index.push_back(static_cast<uint16_t>(name_text.size()));
        name_text += t;
        name_text += '\0';
    }
    // Default name order: by the Shift_JIS bytes of the names, computed before overrides.
    std::vector<int16_t> by_name(ns);
    std::iota(by_name.begin(), by_name.end(), int16_t{0});
    std::stable_sort(by_name.begin(), by_name.end(), [&](int16_t a, int16_t b) {
        return SjisLess(texts[static_cast<size_t>(st_name[static_cast<size_t>(a)])],
                        texts[static_cast<size_t>(st_name[static_cast<size_t>(b)])]);
    });
    std::vector<int16_t> by_yomi;
    for (size_t i = 1; i < ns; ++i) by_yomi.push_back(static_cast<int16_t>(i));
    if (ns > 0) by_yomi.push_back(0);
    const std::vector<int16_t> name_order = CheckedOrder(ds.name_order, by_name, "name_order");
    const std::vector<int16_t> yomi_order = CheckedOrder(ds.yomi_order, by_yomi, "yomi_order");
    if (ds.raw_name_index) name_index = *ds.raw_name_index;
    if (ds.raw_name_text) name_text = *ds.raw_name_text;

    size_t num_member = 0, num_node = 0;
    for (const Route& r : ds.routes) num_member += r.members.size();
    for (const Link& l : ds.links) num_node += l.entries.size();

    Layout lay;
    using namespace layout;
    lay.adjacency = kAdjacencyStart;
    lay.station = static_cast<uint32_t>(lay.adjacency + kAdjHeadSize * na + kNodeEntrySize * num_node);
    lay.station_order = static_cast<uint32_t>(lay.station + kStationSize * ns);
    lay.route = static_cast<uint32_t>(lay.station_order + kOrderSize * ns);
    lay.name_index =
        static_cast<uint32_t>(lay.route + kRouteHeadSize * nr + kMemberSize * num_member);
    lay.name_text = static_cast<uint32_t>(lay.name_index + kNameIndexSize * name_index.size());
    lay.flags = static_cast<uint32_t>(lay.name_text + name_text.size());
    lay.end = static_cast<uint32_t>(lay.flags + kFlagSize * nr);

    Image img;
    std::vector<uint8_t>& b = img.bytes;
    b.reserve(lay.end);
    b.assign(kHeaderSize, 0);

    for (const Link& l : ds.links) {  // section 2
        Append16(b, U16(l.s_id));
        Append16(b, U16(l.r_id));
        Append16(b, U16(l.count.value_or(static_cast<int16_t>(l.entries.size()))));
        for (const Entry& e : l.entries) {
            Append16(b, e.a_idx);
            Append16(b, e.value);
        }
    }
    for (size_t i = 0; i < ns; ++i) {  // section 3
        const Station& st = ds.stations[i];
        Append16(b, U16(st.name_no.value_or(st_name[i])));
        Append16(b, U16(st.yomi_no.value_or(st_yomi[i])));
        Append16(b, U16(st.work));
    }
    for (size_t i = 0; i < ns; ++i) {  // section 4
        Append16(b, U16(yomi_order[i]));
        Append16(b, U16(name_order[i]));
    }
    for (size_t r = 0; r < nr; ++r) {  // section 5
        const Route& ro = ds.routes[r];
        const auto n = static_cast<int16_t>(ro.members.size());
        Append16(b, U16(ro.name_no.value_or(ro_name[r])));
        Append16(b, U16(ro.max_sta.value_or(n)));
        Append16(b, U16(ro.num_sta.value_or(n)));
        Append16(b, U16(ro.xfer_cost));
        Append8(b, ro.ring);
        Append8(b, ro.kaisya_len);
        for (const Member& m : ro.members) {
            Append16(b, U16(m.station));
            Append16(b, U16(m.pos));
        }
    }
    for (uint16_t off : name_index) Append16(b, off);         // section 6
    b.insert(b.end(), name_text.begin(), name_text.end());    // section 7
    for (const Route& ro : ds.routes) Append16(b, ro.flags);  // section 8
    if (b.size() != lay.end) Die("internal error: image size differs from its layout");

    const HeaderOverride& h = ds.header;
    const std::array<uint8_t, 4> magic = h.magic.value_or(kMagic);
    std::copy(magic.begin(), magic.end(), b.begin() + hdr::kMagic);
    auto put32 = [&](uint32_t at, const std::optional<int32_t>& o, uint32_t v) {
        Put32(b, at, o ? static_cast<uint32_t>(*o) : v);
    };
    auto put16 = [&](uint32_t at, const std::optional<int16_t>& o, size_t v) {
        Put16(b, at, o ? U16(*o) : static_cast<uint16_t>(v));
    };
    put32(hdr::kOfsStation, h.ofs_station, lay.station);
    put32(hdr::kOfsFlags, h.ofs_flags, lay.flags);
    put32(hdr::kOfsNameIndex, h.ofs_name_index, lay.name_index);
    put32(hdr::kOfsNameText, h.ofs_name_text, lay.name_text);
    put16(hdr::kNumMember, h.num_member, num_member);
    put16(hdr::kNumAdj, h.num_adj, na);
    put16(hdr::kNumS, h.num_s, ns);
    put16(hdr::kNumR, h.num_r, nr);
    put16(hdr::kNumName, h.num_name, name_index.size());
    Put16(b, hdr::kSizeName, h.size_name.value_or(static_cast<uint16_t>(name_text.size())));
    put16(hdr::kNumNode, h.num_node, num_node);

    img.layout = lay;
    return img;
}

}  // namespace dataset
