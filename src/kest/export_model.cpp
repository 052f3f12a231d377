// Gathering the rows of an export from what the reader decoded.
#include <cstring>

#include "cli.h"
#include "cp932.h"
#include "export.h"
#include "layout.h"

namespace kest::exporting {

namespace {

Text Fetch(const dataset::Data& d, int32_t k) {
    dataset::Name n = dataset::GetName(d, k);
    Text t;
    if (n.stop) {
        t.fetched = false;
        return t;
    }
    t.utf8 = dataset::cp932::ToUtf8(n.bytes, dataset::cp932::BadByte::kReplace);
    t.sjis = std::move(n.bytes);
    return t;
}

// The first position of each station in an order table; entries that name
// no station are passed over (the viewer never reads them).
std::vector<int32_t> FirstPositions(const std::vector<int16_t>& order, std::size_t stations) {
    std::vector<int32_t> first(stations, -1);
    for (std::size_t p = 0; p < order.size(); ++p) {
        const int16_t s = order[p];
        if (s >= 0 && static_cast<std::size_t>(s) < stations && first[s] < 0)
            first[s] = static_cast<int32_t>(p);
    }
    return first;
}

int64_t HeaderValue(const dataset::Header& h, const dataset::layout::Field& f) {
    uint32_t v = 0;
    for (uint32_t i = 0; i < f.size; ++i) v |= uint32_t{h.raw[f.offset + i]} << (8 * i);
    if (!f.is_signed) return v;
    if (f.size == 2) return static_cast<int16_t>(static_cast<uint16_t>(v));
    return static_cast<int32_t>(v);
}

}  // namespace

std::string Hex(const std::string& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out(bytes.size() * 2, '0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<uint8_t>(bytes[i]);
        out[2 * i] = kDigits[b >> 4];
        out[2 * i + 1] = kDigits[b & 0xF];
    }
    return out;
}

Export Collect(const dataset::Data& d, std::vector<dataset::Notice> notices,
               const std::string& source) {
    Export e;
    e.notices = std::move(notices);

    e.magic_hex = Hex(std::string(d.header.raw.begin(), d.header.raw.begin() + 4));
    for (const dataset::layout::Field& f : dataset::layout::kHeaderFields)
        e.header.push_back({f.name, HeaderValue(d.header, f)});
    e.meta = {
        {"format", std::string(kFormatName)},
        {"format_version", int64_t{kFormatVersion}},
        {"kest_version", std::string(cli::Version())},
        {"source_file", source},
        {"source_size", int64_t{d.file_size}},
        {"magic", e.magic_hex},
    };
    e.meta.insert(e.meta.end(), e.header.begin(), e.header.end());

    const std::size_t ns = d.stations.size();
    const std::vector<int32_t> name_rank = FirstPositions(d.name_order, ns);
    const std::vector<int32_t> reading_rank = FirstPositions(d.yomi_order, ns);
    e.stations.reserve(ns);
    for (std::size_t i = 0; i < ns; ++i) {
        const dataset::StoredStation& st = d.stations[i];
        StationRow row;
        row.id = static_cast<int32_t>(i);
        row.name = Fetch(d, st.name);
        if (st.yomi >= 0) row.reading = Fetch(d, st.yomi);
        row.name_rank = name_rank[i];
        row.reading_rank = reading_rank[i];
        e.stations.push_back(std::move(row));
    }

    e.routes.reserve(d.routes.size());
    for (std::size_t i = 0; i < d.routes.size(); ++i) {
        const dataset::StoredRoute& ro = d.routes[i];
        RouteRow row;
        row.id = static_cast<int32_t>(i);
        row.name = Fetch(d, ro.name);
        row.transfer_cost = static_cast<uint16_t>(ro.xfer_cost);
        row.ring = ro.ring;
        row.company_len = ro.kaisya_len;
        row.flags = ro.flags;
        row.members.reserve(ro.members.size());
        for (const dataset::StoredMember& m : ro.members) row.members.push_back({m.station, m.pos});
        e.routes.push_back(std::move(row));
    }

    e.nodes.reserve(d.nodes.size());
    for (std::size_t i = 0; i < d.nodes.size(); ++i) {
        const dataset::GraphNode& n = d.nodes[i];
        e.nodes.push_back({static_cast<int32_t>(i), n.link, -1, n.target, n.value, n.cancelled});
    }
    e.links.reserve(d.links.size());
    for (std::size_t i = 0; i < d.links.size(); ++i) {
        const dataset::StoredLink& l = d.links[i];
        LinkRow row{static_cast<int32_t>(i), l.s_id, l.r_id, {}};
        // The chain as the viewer walks it; a node met twice would be a
        // cycle, which the loader cannot build, so the walk stops there.
        uint16_t n = i < d.node_head.size() ? d.node_head[i] : uint16_t{0xFFFF};
        while (n != 0xFFFF && n < e.nodes.size() && e.nodes[n].seq < 0) {
            e.nodes[n].seq = static_cast<int32_t>(row.chain.size());
            row.chain.push_back(n);
            n = d.nodes[n].next;
        }
        e.links.push_back(std::move(row));
    }
    return e;
}

}  // namespace kest::exporting
