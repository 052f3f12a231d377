// The layout of two files whose data sets are the same: what else the
// bytes say, one line for each kind of difference.
#include <algorithm>
#include <string>

#include "dataset/cursor.h"
#include "dataset/diff_match.h"
#include "dataset/hex.h"
#include "dataset/layout.h"

namespace dataset::diffing {
namespace {

using namespace layout;

// Appends to the caller's vector, which may already hold changes, and gives each line the section
// and op that layout changes share.
struct Out {
    std::vector<DiffChange>& changes;
    void Line(std::string key, std::string field, DiffValue from, DiffValue to) {
        changes.push_back({"layout", '~', std::move(key), std::move(field), std::move(from), std::move(to)});
    }
    // How many records of a table differ in some stored number.
    void Count(std::string key, std::string field, std::size_t n) {
        // A count of zero gives no line, so callers need not test first. The old value stays null,
        // because the count belongs to the pair of files and not to one side.
        if (n > 0) Line(std::move(key), std::move(field), {}, DiffValue::Number(static_cast<int64_t>(n)));
    }
};

// Compares the two headers as stored: the magic and the reserved ranges as hex text, the decoded
// fields as numbers, with one line for each that differs.
void HeaderFields(const Data& o, const Data& n, Out& out) {
    const std::span<const uint8_t> a(o.header.raw), b(n.header.raw);
    auto bytes = [&](const char* name, uint32_t at, uint32_t size) {
        if (!std::equal(a.begin() + at, a.begin() + at + size, b.begin() + at))
            out.Line("header", name, DiffValue::Text(hex::Text(a.subspan(at, size))),
                     DiffValue::Text(hex::Text(b.subspan(at, size))));
    };
    bytes("magic", hdr::kMagic, 4);
    for (const Field& f : kHeaderFields) {
        const int64_t x = o.header.Value(f), y = n.header.Value(f);
        if (x != y) out.Line("header", f.name, DiffValue::Number(x), DiffValue::Number(y));
    }
    bytes("reserved1", hdr::kReserved1, hdr::kReserved1Size);
    bytes("reserved2", hdr::kReserved2, hdr::kReserved2Size);
}

DiffValue PoolSize(const Data& d) {
    return DiffValue::Text(std::to_string(d.name_index.size()) + " names in " + std::to_string(d.name_text.size()) +
                           " bytes");
}

// Gives at most one line about the pool itself, then a separate count of the records that refer to
// it by other numbers. It needs a partner in p for each old station and route: a -1 cast to size_t
// would index far outside the new table.
void NamePool(const Data& o, const Data& n, const Pairings& p, Out& out) {
    if (o.name_index != n.name_index || o.name_text != n.name_text) {
        // Pools of different sizes are described by size alone, since comparing them position by
        // position needs equal lengths.
        if (o.name_index.size() != n.name_index.size() || o.name_text.size() != n.name_text.size()) {
            out.Line("name pool", "size", PoolSize(o), PoolSize(n));
        } else {
            // Here the sizes match but the contents do not, so at least one of the two counts is
            // above zero. The text bytes are reported only when no index entry differs.
            std::size_t moved = 0;
            for (std::size_t k = 0; k < o.name_index.size(); ++k) moved += o.name_index[k] != n.name_index[k];
            std::size_t bytes = 0;
            for (std::size_t k = 0; k < o.name_text.size(); ++k) bytes += o.name_text[k] != n.name_text[k];
            if (moved > 0)
                out.Line("name pool", "names in other places", {}, DiffValue::Number(static_cast<int64_t>(moved)));
            else
                out.Line("name pool", "text bytes that differ", {}, DiffValue::Number(static_cast<int64_t>(bytes)));
        }
    }
    std::size_t renumbered = 0;
    for (std::size_t i = 0; i < o.stations.size(); ++i) {
        const StoredStation& b = n.stations[static_cast<std::size_t>(p.stations.old_to_new[i])];
        // These are name numbers, not texts: the same name may be stored under another number. A
        // station whose name and yomi numbers both differ counts once.
        renumbered += o.stations[i].name != b.name || o.stations[i].yomi != b.yomi;
    }
    for (std::size_t r = 0; r < o.routes.size(); ++r)
        renumbered += o.routes[r].name != n.routes[static_cast<std::size_t>(p.routes.old_to_new[r])].name;
    out.Count("name numbers", "records renumbered", renumbered);
}

// An order of stations, each entry known as the new file knows it.
std::size_t OrderDiffers(const std::vector<int16_t>& a, const std::vector<int16_t>& b, const Pairing& stations) {
    // Starts from the difference in length, as the loop below compares only the positions that
    // both orders have.
    std::size_t n = a.size() == b.size() ? 0 : std::max(a.size(), b.size()) - std::min(a.size(), b.size());
    for (std::size_t k = 0; k < std::min(a.size(), b.size()); ++k) {
        const int16_t s = a[k];
        const bool inside = s >= 0 && static_cast<std::size_t>(s) < stations.old_to_new.size();
        // An old index is translated before comparing, so a reordered station table alone does not
        // count. With old_to_new 1 2 0, the old order 2 0 1 becomes 0 1 2, and against a new order
        // of 0 2 1 it gives 2. An index outside the table is compared as it stands.
        n += (inside ? stations.old_to_new[static_cast<std::size_t>(s)] : s) != b[k];
    }
    return n;
}

// Counts records whose index changed, so two that swap places count as 2.
std::size_t Moved(const Pairing& p) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < p.old_to_new.size(); ++i) n += p.old_to_new[i] != static_cast<int32_t>(i);
    return n;
}

// Links whose entries as stored differ (in order, repeats, the count in
// the head) where the chains they make are the same.
std::size_t Entries(const Data& o, const Data& n, const Pairing& links) {
    std::size_t differ = 0;
    for (std::size_t i = 0; i < o.links.size(); ++i) {
        const StoredLink& a = o.links[i];
        const StoredLink& b = n.links[static_cast<std::size_t>(links.old_to_new[i])];
        const auto ea = o.EntriesOf(a), eb = n.EntriesOf(b);
        // The sizes must match before the loop, which indexes eb by positions of ea.
        bool same = a.count == b.count && ea.size() == eb.size();
        for (std::size_t k = 0; same && k < ea.size(); ++k) {
            // The target and the cancel bit share a_idx, so they are split: only the target is
            // translated to the new table's index, and the cancel bit is compared as stored. A
            // target beyond the table is left untranslated.
            const uint16_t t = ea[k].a_idx & kTargetMask;
            const int64_t mapped = t < links.old_to_new.size() ? links.old_to_new[t] : t;
            same = ea[k].value == eb[k].value && (ea[k].a_idx & kCancelBit) == (eb[k].a_idx & kCancelBit) &&
                   mapped == (eb[k].a_idx & kTargetMask);
        }
        differ += !same;
    }
    return differ;
}

// The bytes that no section covers: between the links and the stations,
// between the name text and the route flags, and after the last section.
struct Gaps {
    std::span<const uint8_t> station_gap, flag_gap, trailer;
};

// Walks the sections in the order links, stations, flags, with end as the furthest byte covered so
// far. With links ending at 200, stations at 216 to 500, flags at 510 to 530 and a file of 540
// bytes, the gaps are 16, 10 and 10 bytes.
Gaps GapsOf(const Data& d, std::span<const uint8_t> bytes) {
    const Header& h = d.header;
    const Cursor file(bytes);
    auto part = [&](uint32_t from, uint32_t to) {
        // An empty or reversed range gives an empty span; without the test, to - from would wrap
        // round, being unsigned.
        return from < to ? file.Upto(from, to - from) : std::span<const uint8_t>();
    };
    Gaps g;
    uint32_t end = h.num_adj > 0 ? d.link_run.end : kHeaderSize;
    if (h.num_s > 0 || h.num_r > 0 || h.num_name > 0 || h.size_name > 0) {
        // A section that starts before end overlaps an earlier one and leaves no gap. The max
        // below keeps end from moving back when such a section also ends earlier.
        if (d.station_run.start >= end) g.station_gap = part(end, d.station_run.start);
        end = std::max(end, d.station_run.end);
    }
    if (h.num_r > 0) {
        if (d.flag_run.start >= end) g.flag_gap = part(end, d.flag_run.start);
        end = std::max(end, d.flag_run.end);
    }
    g.trailer = part(end, static_cast<uint32_t>(bytes.size()));
    return g;
}

// Gaps of up to 16 bytes are shown in full as hex, longer ones only by their length.
DiffValue Bytes(std::span<const uint8_t> b) {
    if (b.empty()) return DiffValue::Text("none");
    if (b.size() <= 16) return DiffValue::Text(hex::Text(b, " "));
    return DiffValue::Text(std::to_string(b.size()) + " bytes");
}

// Gaps of different lengths also count as different, since both ends are given to equal.
void Gap(const char* key, std::span<const uint8_t> a, std::span<const uint8_t> b, Out& out) {
    if (!std::equal(a.begin(), a.end(), b.begin(), b.end())) out.Line(key, "bytes", Bytes(a), Bytes(b));
}

}  // namespace

// Each Data must have been read from the bytes given with it, because its run offsets are used to
// cut the gaps out of them. The pairings must be complete for stations, routes and links, whose
// partners are used as indexes unchecked.
void AddLayoutChanges(const Data& o, std::span<const uint8_t> old_bytes, const Data& n,
                      std::span<const uint8_t> new_bytes, const Pairings& p, std::vector<DiffChange>& changes) {
    Out out{changes};
    // The vector may not be empty on entry, so the fallback at the end tests for growth rather
    // than for emptiness.
    const std::size_t before = changes.size();
    HeaderFields(o, n, out);
    NamePool(o, n, p, out);
    out.Count("name order", "entries moved", OrderDiffers(o.name_order, n.name_order, p.stations));
    out.Count("reading order", "entries moved", OrderDiffers(o.yomi_order, n.yomi_order, p.stations));
    out.Count("table order", "stations moved", Moved(p.stations));
    out.Count("table order", "routes moved", Moved(p.routes));
    out.Count("table order", "links moved", Moved(p.links));
    std::size_t heads = 0;
    for (std::size_t r = 0; r < o.routes.size(); ++r) {
        const StoredRoute& b = n.routes[static_cast<std::size_t>(p.routes.old_to_new[r])];
        heads += o.routes[r].max_sta != b.max_sta || o.routes[r].num_sta != b.num_sta;
    }
    out.Count("route heads", "routes with other counts", heads);
    out.Count("entries", "links stored otherwise", Entries(o, n, p.links));
    const Gaps a = GapsOf(o, old_bytes), b = GapsOf(n, new_bytes);
    Gap("station_gap", a.station_gap, b.station_gap, out);
    Gap("flag_gap", a.flag_gap, b.flag_gap, out);
    Gap("trailer", a.trailer, b.trailer, out);
    // The fallback line is given only when no check above found a difference.
    if (changes.size() > before) return;
    // Whatever else differs: where the bytes first do, as cmp says it.
    const auto at = std::mismatch(old_bytes.begin(), old_bytes.end(), new_bytes.begin(), new_bytes.end());
    // The offset counts from 0. Where one file is the start of the other, it is the shorter file's
    // length.
    out.Line("bytes", "first difference at", {},
             DiffValue::Number(static_cast<int64_t>(at.first - old_bytes.begin())));
}

}  // namespace dataset::diffing
