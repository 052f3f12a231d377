/*
 * Holds what the rules share while they judge one decoded file: how much of each section came in,
 * what is known of each name's text, and the notices gathered. The constructor settles the section
 * flags and index limits, and the rest builds on them. Facts about names are kept in tables by
 * text offset, not name number, so names that share a text share one answer. The labels and range
 * messages word the notices. Assembling comes last, because it empties the buckets.
 */
#include "dataset/check_context.h"

#include <algorithm>

namespace dataset::check {

using namespace layout;

// The notices in first keep their order and lead the list; the buckets follow by severity, then by
// code number. Call it once: it moves the listed notices out and adds to each bucket's dropped
// count in place.
std::vector<Notice> NoticeList::Assemble(std::vector<Notice> first, std::size_t* folded) {
    std::vector<Notice> out = std::move(first);
    std::size_t left_out = 0;
    std::sort(buckets_.begin(), buckets_.end(), [](const Bucket& x, const Bucket& y) {
        const NoticeKind &a = KindOf(x.code), &b = KindOf(y.code);
        return a.severity != b.severity ? a.severity < b.severity : a.number < b.number;
    });
    for (Bucket& b : buckets_) {
        // dropped_ counts by code, so the sum is right only while a code has a single bucket.
        b.dropped += dropped_[static_cast<std::size_t>(b.code)];
        for (Notice& n : b.listed) out.push_back(std::move(n));
        if (b.dropped == 0) continue;
        left_out += b.dropped;
        Notice n;
        n.code = CodeName(b.code);
        n.severity = KindOf(b.code).severity;
        n.section = b.section;
        n.message = "and " + Num(static_cast<uint64_t>(b.dropped)) + " more " +
                    (b.dropped == 1 ? "notice" : "notices") + " of " + n.code + ", not listed";
        out.push_back(std::move(n));
    }
    if (folded) *folded = left_out;
    return out;
}

Context::Context(const ReadResult& r, const CheckOptions& options)
    : d(r.data),
      n_stations(r.data.stations.size()),
      n_routes(r.data.routes.size()),
      n_links(r.data.links.size()),
      n_names(r.data.name_index.size()),
      notes_(options.per_code) {
    // A negative count is taken as 0. Cast as it stands, -1 would become a huge size and no
    // section could match it.
    auto count = [](int16_t n) { return static_cast<std::size_t>(std::max<int16_t>(n, 0)); };
    stations_read = d.stations.size() == count(d.num_s);
    orders_read = d.name_order.size() == count(d.num_s) && d.yomi_order.size() == count(d.num_s);
    // Routes count as read only if each route's member list is whole too, not just the route
    // records.
    routes_read = d.routes.size() == count(d.num_r) &&
                   std::all_of(d.routes.begin(), d.routes.end(), [&](const StoredRoute& ro) {
                       return ro.members.size() == count(ro.num_sta);
                   });
    names_read = d.name_index.size() == count(d.num_name) && d.name_text.size() == d.size_name;
    links_read = d.link_run.complete;
    // An index below a limit is within both the header's count and the records decoded: with num_s
    // 10 and 4 stations read, the limit is 4. Without whole names, name_lim is 0 and admits none.
    station_lim = static_cast<uint32_t>(std::min<std::size_t>(count(d.num_s), d.stations.size()));
    route_lim = static_cast<uint32_t>(std::min<std::size_t>(count(d.num_r), d.routes.size()));
    name_lim = names_read ? static_cast<uint32_t>(std::min<std::size_t>(count(d.num_name), d.name_index.size())) : 0;
}

// off must be name k's text offset and below size_name, the table's length. A cut text, or one too
// long for the table, is stored as the marker kCut instead of a length.
Context::NameBytes Context::FetchOnce(int32_t k, uint32_t off) {
    if (text_len_.empty()) text_len_.assign(d.size_name, kUnknown);
    const NameRef ref = NameAt(d, k);
    const NameBytes nb{ref.bytes, ref.cut};
    text_len_[off] = nb.cut || nb.bytes.size() >= kCut ? kCut : static_cast<uint8_t>(nb.bytes.size());
    return nb;
}

// Whether name k's text decodes as CP932, once per text offset.
bool Context::Valid(int32_t k) {
    const uint32_t off = d.name_index[static_cast<std::size_t>(k)];
    if (text_ok_.empty()) text_ok_.assign(d.size_name, 0);
    uint8_t& ok = text_ok_[off];
    if (ok == 0) ok = cp_.Decodes(Fetch(k).bytes) ? 1 : 2;
    return ok == 1;
}

uint8_t Context::TextFactsOnce(int32_t k, uint32_t off) {
    if (text_facts_.empty()) text_facts_.assign(d.size_name, 0);
    // A text that ends within the bytes read and the viewer's buffer is
    // the bytes up to its terminator: one scan finds its end and decodes
    // it. Any other (cut, or running past the bytes read) is fetched.
    const std::size_t have = d.name_text.size();
    if (off < have) {
        const auto* p = reinterpret_cast<const uint8_t*>(d.name_text.data()) + off;
        // The scan stays inside the bytes actually read: with 50 read and off 40, it covers at
        // most 10.
        const std::size_t lim = std::min<std::size_t>({kNameBufSize, have - off, uint32_t{d.size_name} - off});
        bool ok = true;
        std::size_t i = 0;
        for (;;) {
            if (i >= lim) break;
            const uint8_t b = p[i];
            if (b == 0) break;
            if (b < 0x80) {
                ++i;
            } else if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) {
                if (i + 1 >= lim) {
                    i = lim;  // where the text ends decides: fetched below
                    break;
                }
                const uint8_t t = p[i + 1];
                if (t == 0) {
                    ok = false;  // a lead byte cut by the terminator
                    // Counts the lead byte, so i is the text's length: for 'A', 0x81, 0 it ends at
                    // 2.
                    ++i;
                    break;
                }
                // After a failure the lookups stop, but the scan goes on, since the length is
                // still needed.
                ok = ok && cp_.Pair(b, t);
                i += 2;
            } else {
                ok = ok && cp_.Single(b);
                ++i;
            }
        }
        if (i < lim) {
            if (text_len_.empty()) text_len_.assign(d.size_name, kUnknown);
            if (i < kCut) text_len_[off] = static_cast<uint8_t>(i);
            // kTextKnown is set even for a sound, non-empty text, so a stored result is never 0,
            // the mark of an offset not yet scanned.
            const uint8_t f = static_cast<uint8_t>(kTextKnown | (i == 0 ? kTextEmpty : 0) | (ok ? 0 : kTextBad));
            text_facts_[off] = f;
            return f;
        }
    }
    const NameBytes nb = Fetch(k);
    const uint8_t f = static_cast<uint8_t>(kTextKnown | (nb.bytes.empty() ? kTextEmpty : 0) |
                                           (Valid(k) ? 0 : kTextBad) | (nb.cut ? kTextCut : 0));
    text_facts_[off] = f;
    return f;
}

std::string Context::StationLabel(int32_t s) {
    std::string l = "station " + Dec(s);
    if (HasStation(s)) {
        const int16_t k = d.stations[static_cast<std::size_t>(s)].name;
        if (Fetchable(k) && !Fetch(k).bytes.empty()) l += " " + Quote(Fetch(k).bytes);
    }
    return l;
}
std::string Context::RouteLabel(int32_t r) {
    std::string l = "route " + Dec(r);
    if (HasRoute(r)) {
        const int16_t k = d.routes[static_cast<std::size_t>(r)].name;
        if (Fetchable(k) && !Fetch(k).bytes.empty()) l += " " + Quote(Fetch(k).bytes);
    }
    return l;
}
// "link 5 (新宿 on JR山手線)", with the names the link's indexes reach.
std::string Context::LinkLabel(std::size_t i) {
    std::string l = "link " + Dec(static_cast<int64_t>(i));
    if (i >= n_links) return l;
    const StoredLink& k = d.links[i];
    std::string st, ro;
    if (HasStation(k.s_id) && Fetchable(d.stations[static_cast<std::size_t>(k.s_id)].name))
        st = Quote(Fetch(d.stations[static_cast<std::size_t>(k.s_id)].name).bytes);
    if (HasRoute(k.r_id) && Fetchable(d.routes[static_cast<std::size_t>(k.r_id)].name))
        ro = Quote(Fetch(d.routes[static_cast<std::size_t>(k.r_id)].name).bytes);
    // Both names or neither: if either is unset or has nothing to show, the label stays the bare
    // number.
    if (st.size() > 2 && ro.size() > 2) l += " (" + st + " on " + ro + ")";
    return l;
}

std::string Context::OutOfStations(int16_t s) const {
    if (s < 0) return "station " + Dec(s) + ", below 0";
    // Tested before the cast below, which would turn a negative num_s into a huge count.
    if (d.num_s <= 0) return "station " + Dec(s) + ", but the file has no stations (num_s is " + Dec(d.num_s) + ")";
    return "station " + Dec(s) + ", but the file has " + Plural(static_cast<uint64_t>(d.num_s), "station", "stations");
}
std::string Context::OutOfRoutes(int16_t r) const {
    if (r < 0) return "route " + Dec(r) + ", below 0";
    // With num_r -2, route 0 is reported as "but the file has no routes (num_r is -2)".
    if (d.num_r <= 0) return "route " + Dec(r) + ", but the file has no routes (num_r is " + Dec(d.num_r) + ")";
    return "route " + Dec(r) + ", but the file has " + Plural(static_cast<uint64_t>(d.num_r), "route", "routes");
}

}  // namespace dataset::check
