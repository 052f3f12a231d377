// Writer of intermediate data files: header, then the adjacency, station, station order,
// route, name index, name text and route flag sections, every integer little-endian,
// with the bytes a data set places between and after them.
#include "dataset/flat.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <numeric>

#include "dataset/name_codec.h"

namespace dataset {

NamePool DefaultPool(const std::vector<std::string_view>& texts) {
    NamePool pool;
    pool.index.reserve(texts.size());
    size_t size = 0;
    for (const std::string_view t : texts) size += t.size() + 1;
    pool.text.reserve(size);
    for (const std::string_view t : texts) {
        pool.index.push_back(static_cast<uint16_t>(pool.text.size()));
        pool.text += t;
        pool.text += '\0';
    }
    return pool;
}

namespace {

// The big-endian number of four bytes at p.
uint64_t Big32(const char* p) {
    uint32_t x = 0;
    std::memcpy(&x, p, 4);
    if constexpr (std::endian::native == std::endian::little) x = __builtin_bswap32(x);
    return x;
}

// The first eight bytes of s as one big-endian number, zeros after a
// shorter name: a name of four to seven bytes read as two pieces of four
// that may overlap.
uint64_t Head(std::string_view s) {
    const char* p = s.data();
    const size_t n = s.size();
    if (n >= 8) {
        uint64_t x = 0;
        std::memcpy(&x, p, 8);
        if constexpr (std::endian::native == std::endian::little) x = __builtin_bswap64(x);
        return x;
    }
    if (n >= 4) return Big32(p) << 32 | Big32(p + n - 4) << (8 * (8 - n));
    uint64_t head = 0;
    for (size_t k = 0; k < n; ++k) head |= uint64_t{static_cast<unsigned char>(p[k])} << (56 - 8 * k);
    return head;
}

}  // namespace

std::vector<int16_t> DefaultNameOrder(const std::vector<std::string_view>& names) {
    // The order a stable sort by the bytes gives, made by a radix sort of the
    // first eight bytes as one number (stable, so that equal heads keep
    // their table order); only runs of equal heads are then sorted by the
    // rest of their bytes and their lengths. A name of at most eight bytes is
    // its head and its length.
    struct Key {
        uint64_t head;
        uint32_t size;
        uint32_t index;
    };
    const size_t n = names.size();
    std::vector<Key> keys(n), spare(n);
    // The heads are sorted eleven bits at a time, the lowest first (six
    // passes rather than eight of a byte); how many heads have each value
    // of each digit is counted in the one pass that makes them.
    constexpr int kBits = 11, kDigits = 6;
    constexpr uint64_t kDigitMask = (uint64_t{1} << kBits) - 1;
    std::vector<uint32_t> counts(size_t{kDigits} << kBits, 0);
    for (size_t i = 0; i < n; ++i) {
        const std::string_view s = names[i];
        const uint64_t head = Head(s);
        for (int d = 0; d < kDigits; ++d) ++counts[(size_t{static_cast<unsigned>(d)} << kBits) + ((head >> (kBits * d)) & kDigitMask)];
        keys[i] = {head, static_cast<uint32_t>(std::min<size_t>(s.size(), UINT32_MAX)), static_cast<uint32_t>(i)};
    }
    for (int d = 0; d < kDigits; ++d) {
        uint32_t* const count = counts.data() + (size_t{static_cast<unsigned>(d)} << kBits);
        const int shift = kBits * d;
        if (count[(keys.empty() ? 0 : keys[0].head >> shift) & kDigitMask] == n) continue;  // one value
        uint32_t at = 0;
        for (size_t b = 0; b <= kDigitMask; ++b) {
            const uint32_t c = count[b];
            count[b] = at;
            at += c;
        }
        for (const Key& k : keys) spare[count[(k.head >> shift) & kDigitMask]++] = k;
        keys.swap(spare);
    }
    auto rest = [&](const Key& k) {
        const std::string_view s = names[k.index];
        return s.substr(std::min<size_t>(8, s.size()));
    };
    for (size_t from = 0; from < n;) {
        size_t to = from + 1;
        bool same = true;  // every name of the run has the same length of at most eight
        while (to < n && keys[to].head == keys[from].head) {
            same = same && keys[to].size == keys[from].size && keys[to].size <= 8;
            ++to;
        }
        if (to - from > 1 && !same)
            std::stable_sort(keys.begin() + static_cast<std::ptrdiff_t>(from),
                             keys.begin() + static_cast<std::ptrdiff_t>(to), [&](const Key& a, const Key& b) {
                                 const int c = rest(a).compare(rest(b));
                                 return c != 0 ? c < 0 : a.size < b.size;
                             });
        from = to;
    }
    std::vector<int16_t> order(n);
    for (size_t i = 0; i < n; ++i) order[i] = static_cast<int16_t>(keys[i].index);
    return order;
}

bool IsDefaultNameOrder(const std::vector<int16_t>& order, const std::vector<std::string_view>& names) {
    if (order.size() != names.size()) return false;
    std::vector<bool> seen(names.size());
    for (size_t i = 0; i < order.size(); ++i) {
        const auto s = static_cast<uint16_t>(order[i]);
        if (s >= names.size() || seen[s]) return false;
        seen[s] = true;
        if (i == 0) continue;
        const auto prev = static_cast<uint16_t>(order[i - 1]);
        const int c = names[prev].compare(names[s]);
        if (c > 0 || (c == 0 && prev > s)) return false;
    }
    return true;
}

std::vector<int16_t> DefaultYomiOrder(size_t n) {
    std::vector<int16_t> order;
    order.reserve(n);
    for (size_t i = 1; i < n; ++i) order.push_back(static_cast<int16_t>(i));
    if (n > 0) order.push_back(0);
    return order;
}

namespace {

using Counts = BuiltCounts;

Counts CountsOf(const FlatSet& fs, size_t names, size_t text) {
    Counts c;
    c.links = fs.links.size();
    c.stations = fs.stations.size();
    c.routes = fs.routes.size();
    for (const FlatSet::Route& r : fs.routes) c.members += r.members;
    for (const FlatSet::Link& l : fs.links) c.nodes += l.entries;
    c.names = names;
    c.text = text;
    return c;
}

Result<Layout> LayoutOf(const FileParts& ds, const Counts& c) {
    using namespace layout;
    const uint64_t size = uint64_t{kHeaderSize} + kAdjHeadSize * c.links + kNodeEntrySize * c.nodes +
                          ds.station_gap.size() + (kStationSize + kOrderSize) * c.stations +
                          kRouteHeadSize * c.routes + kMemberSize * c.members + kNameIndexSize * c.names +
                          c.text + ds.flag_gap.size() + kFlagSize * c.routes + ds.trailer.size();
    if (size > UINT32_MAX) return Fail("the file would be " + std::to_string(size) + " bytes, more than 4 GiB");
    Layout lay;
    lay.adjacency = kAdjacencyStart;
    lay.station = static_cast<uint32_t>(lay.adjacency + kAdjHeadSize * c.links + kNodeEntrySize * c.nodes +
                                        ds.station_gap.size());
    lay.station_order = static_cast<uint32_t>(lay.station + kStationSize * c.stations);
    lay.route = static_cast<uint32_t>(lay.station_order + kOrderSize * c.stations);
    lay.name_index = static_cast<uint32_t>(lay.route + kRouteHeadSize * c.routes + kMemberSize * c.members);
    lay.name_text = static_cast<uint32_t>(lay.name_index + kNameIndexSize * c.names);
    lay.flags = static_cast<uint32_t>(lay.name_text + c.text + ds.flag_gap.size());
    lay.trailer = static_cast<uint32_t>(lay.flags + kFlagSize * c.routes);
    lay.end = static_cast<uint32_t>(size);
    return lay;
}

void Put16At(uint8_t* b, uint32_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v & 0xFFu);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// The 64 header bytes: every field computed from the layout and the counts
// unless the data set gives it.
void WriteHeader(const FileParts& ds, const Counts& c, const Layout& lay, uint8_t* b) {
    using namespace layout;
    const HeaderOverride& h = ds.header;
    std::fill(b, b + kHeaderSize, uint8_t{0});
    const std::array<uint8_t, 4> magic = h.magic.value_or(kMagic);
    std::copy(magic.begin(), magic.end(), b + hdr::kMagic);
    if (h.reserved1) std::copy(h.reserved1->begin(), h.reserved1->end(), b + hdr::kReserved1);
    if (h.reserved2) std::copy(h.reserved2->begin(), h.reserved2->end(), b + hdr::kReserved2);
    // What the builder computes for each field, by the fields' names.
    struct {
        uint32_t ofs_station, ofs_flags, ofs_name_index, ofs_name_text;
        uint32_t num_member, num_adj, num_s, num_r, num_name, size_name, num_node;
    } computed = {lay.station,
                  lay.flags,
                  lay.name_index,
                  lay.name_text,
                  static_cast<uint32_t>(c.members),
                  static_cast<uint32_t>(c.links),
                  static_cast<uint32_t>(c.stations),
                  static_cast<uint32_t>(c.routes),
                  static_cast<uint32_t>(c.names),
                  static_cast<uint32_t>(c.text),
                  static_cast<uint32_t>(c.nodes)};
    ForEachHeaderField(
        [&](const Field& f, const auto& given, uint32_t value) {
            const uint32_t x = given ? static_cast<uint32_t>(*given) : value;
            Put16At(b, f.offset, static_cast<uint16_t>(x & 0xFFFFu));
            if (f.size == 4) Put16At(b, f.offset + 2, static_cast<uint16_t>(x >> 16));
        },
        h, computed);
}

// Little-endian writes into an image sized beforehand.
class Out {
  public:
    explicit Out(uint8_t* p) : p_(p) {}
    void U8(uint8_t v) { *p_++ = v; }
    void U16(uint16_t v) {
        p_[0] = static_cast<uint8_t>(v & 0xFFu);
        p_[1] = static_cast<uint8_t>(v >> 8);
        p_ += 2;
    }
    void S16(int16_t v) { U16(static_cast<uint16_t>(v)); }
    void Bytes(std::string_view b) {
        if (!b.empty()) std::memcpy(p_, b.data(), b.size());
        p_ += b.size();
    }
    const uint8_t* at() const { return p_; }

  private:
    uint8_t* p_;
};

}  // namespace

BuiltCounts CountBuilt(const FlatSet& fs) {
    // The default pool: every name, reading and route name, each with its
    // NUL (a name's bytes may lie anywhere in the texts, so they are summed).
    size_t names = fs.routes.size(), text = 0;
    for (const FlatSet::Station& st : fs.stations) {
        names += st.has_yomi ? 2 : 1;
        text += st.name.size + (st.has_yomi ? st.yomi.size : 0);
    }
    for (const FlatSet::Route& ro : fs.routes) text += ro.name.size;
    text += names;
    if (fs.raw_name_index) names = fs.raw_name_index->size();
    if (fs.raw_name_text) text = fs.raw_name_text->size();
    return CountsOf(fs, names, text);
}

Result<std::array<uint8_t, layout::kHeaderSize>> BuiltHeader(const FlatSet& fs) {
    if (fs.file) return Fail("the set gives the whole file, header and all");
    const Counts counts = CountBuilt(fs);
    const Result<Layout> lay = LayoutOf(fs, counts);
    if (!lay) return Fail(lay.error());
    std::array<uint8_t, layout::kHeaderSize> h{};
    WriteHeader(fs, counts, *lay, h.data());
    return h;
}

namespace {

// Whether every text, member and entry that the records name lies inside
// its table, as the parser and Flatten make them.
bool Whole(const FlatSet& fs) {
    auto inside = [](uint64_t first, uint64_t count, size_t size) { return first + count <= size; };
    auto text = [&](FlatSet::Text t) { return inside(t.at, t.size, fs.texts.size()); };
    for (const FlatSet::Station& st : fs.stations)
        if (!text(st.name) || (st.has_yomi && !text(st.yomi))) return false;
    for (const FlatSet::Route& ro : fs.routes)
        if (!text(ro.name) || !inside(ro.first_member, ro.members, fs.members.size())) return false;
    for (const FlatSet::Link& l : fs.links)
        if (!inside(l.first_entry, l.entries, fs.entries.size())) return false;
    return true;
}

// The name numbers of the default pool (station name, its reading, ...;
// then the route names) and the two station orders, checked against the
// station count. Name numbers are 16-bit in the file; the texts are counted
// in full.
struct Numbering {
    std::vector<int16_t> st_name, st_yomi, ro_name;
    std::vector<int16_t> name_order, yomi_order;
    NamePool pool;  // only for a set without a raw pool
};

Result<Numbering> NumberNames(const FlatSet& ds) {
    const size_t ns = ds.stations.size();
    const size_t nr = ds.routes.size();
    for (const auto& [given, what] : {std::pair{&ds.name_order, "name_order"}, {&ds.yomi_order, "yomi_order"}})
        if (*given && (*given)->size() != ns)
            return Fail(std::string(what) + " has " + std::to_string((*given)->size()) + " entries for " +
                        std::to_string(ns) + " stations");
    // The texts themselves only for a pool of that numbering.
    const bool default_pool = !ds.raw_name_index || !ds.raw_name_text;
    std::vector<std::string_view> texts;
    if (default_pool) texts.reserve(2 * ns + nr);
    size_t next = 0;  // the next name number
    auto number = [&](std::string_view text) {
        if (default_pool) texts.push_back(text);
        return static_cast<int16_t>(next++);
    };
    Numbering n{.st_name = std::vector<int16_t>(ns), .st_yomi = std::vector<int16_t>(ns),
                .ro_name = std::vector<int16_t>(nr), .name_order = {}, .yomi_order = {}, .pool = {}};
    std::vector<std::string_view> names(ns);
    for (size_t i = 0; i < ns; ++i) {
        const FlatSet::Station& st = ds.stations[i];
        names[i] = ds.TextOf(st.name);
        n.st_name[i] = number(names[i]);
        n.st_yomi[i] = st.has_yomi ? number(ds.TextOf(st.yomi)) : int16_t{-1};
    }
    for (size_t r = 0; r < nr; ++r) n.ro_name[r] = number(ds.TextOf(ds.routes[r].name));
    // By the Shift_JIS bytes of the names, whatever raw pool replaces them.
    n.name_order = ds.name_order ? *ds.name_order : DefaultNameOrder(names);
    n.yomi_order = ds.yomi_order ? *ds.yomi_order : DefaultYomiOrder(ns);
    if (default_pool) n.pool = DefaultPool(texts);
    return n;
}

// Sections 2 to 8 with the bytes between and after them, from the first
// byte after the header; where the writing ended.
const uint8_t* WriteSections(const FlatSet& ds, const Numbering& n, const std::vector<uint16_t>& name_index,
                             const std::string& name_text, uint8_t* at) {
    Out o(at);
    for (const FlatSet::Link& l : ds.links) {  // section 2
        o.S16(l.s_id);
        o.S16(l.r_id);
        o.S16(l.count.value_or(static_cast<int16_t>(l.entries)));
        for (uint32_t k = 0; k < l.entries; ++k) {
            const Entry& e = ds.entries[l.first_entry + k];
            o.U16(e.a_idx);
            o.U16(e.value);
        }
    }
    o.Bytes(ds.station_gap);
    const size_t ns = ds.stations.size();
    for (size_t i = 0; i < ns; ++i) {  // section 3
        const FlatSet::Station& st = ds.stations[i];
        o.S16(st.name_no.value_or(n.st_name[i]));
        o.S16(st.yomi_no.value_or(n.st_yomi[i]));
        o.S16(st.work);
    }
    for (size_t i = 0; i < ns; ++i) {  // section 4
        o.S16(n.yomi_order[i]);
        o.S16(n.name_order[i]);
    }
    for (size_t r = 0; r < ds.routes.size(); ++r) {  // section 5
        const FlatSet::Route& ro = ds.routes[r];
        const auto count = static_cast<int16_t>(ro.members);
        o.S16(ro.name_no.value_or(n.ro_name[r]));
        o.S16(ro.max_sta.value_or(count));
        o.S16(ro.num_sta.value_or(count));
        o.S16(ro.xfer_cost);
        o.U8(ro.ring);
        o.U8(ro.kaisya_len);
        for (uint32_t k = 0; k < ro.members; ++k) {
            const Member& m = ds.members[ro.first_member + k];
            o.S16(m.station);
            o.S16(m.pos);
        }
    }
    for (uint16_t off : name_index) o.U16(off);  // section 6
    o.Bytes(name_text);                          // section 7
    o.Bytes(ds.flag_gap);
    for (const FlatSet::Route& ro : ds.routes) o.U16(ro.flags);  // section 8
    o.Bytes(ds.trailer);
    return o.at();
}

}  // namespace

Result<Image> Build(const FlatSet& ds) {
    Image img;
    if (ds.file) {
        img.bytes.assign(ds.file->begin(), ds.file->end());
        img.layout.end = img.layout.trailer = static_cast<uint32_t>(img.bytes.size());
        return img;
    }
    if (!Whole(ds)) return Fail("internal error: a record names texts, members or entries outside its tables");
    Result<Numbering> n = NumberNames(ds);
    if (!n) return Fail(n.error());
    const std::vector<uint16_t>& name_index = ds.raw_name_index ? *ds.raw_name_index : n->pool.index;
    const std::string& name_text = ds.raw_name_text ? *ds.raw_name_text : n->pool.text;

    const Counts counts = CountsOf(ds, name_index.size(), name_text.size());
    const Result<Layout> lay = LayoutOf(ds, counts);
    if (!lay) return Fail(lay.error());
    img.layout = *lay;

    std::vector<uint8_t>& b = img.bytes;
    b.resize(lay->end);
    if (WriteSections(ds, *n, name_index, name_text, b.data() + layout::kHeaderSize) != b.data() + b.size())
        return Fail("internal error: the image does not fill its layout");

    WriteHeader(ds, counts, *lay, b.data());
    if (ds.cut) {
        if (*ds.cut > b.size())
            return Fail("the cut at byte " + std::to_string(*ds.cut) + " lies past the end of the " +
                        std::to_string(b.size()) + " bytes built");
        b.resize(*ds.cut);
    }
    return img;
}

}  // namespace dataset
