// Gathering the rows of an export from what the reader decoded.
#include <cstring>
#include <deque>

#include "cli.h"
#include "cp932.h"
#include "export.h"
#include "layout.h"

namespace kest::exporting {

namespace {

// The names of an export in one store. It is reserved for the longest
// names the viewer can fetch, so it never moves while it fills and each
// text can view it at once.
class NameStore {
  public:
    explicit NameStore(std::size_t names) : names_(std::make_shared<Export::Names>()) {
        names_->sjis.reserve(names * (dataset::layout::kNameBufSize - 1));
        // A byte gives at most three bytes of UTF-8 (U+FFFD for a bad one).
        names_->utf8.reserve(3 * names_->sjis.capacity());
    }

    // Fetches name k as the viewer does, for the text t.
    void Fetch(const dataset::Data& d, int32_t k, Text* t) {
        const dataset::Name n = dataset::GetName(d, k);
        t->fetched = !n.stop;
        if (!t->fetched) return;
        std::string& sjis = names_->sjis;
        std::string& utf8 = names_->utf8;
        if (sjis.size() + n.bytes.size() > sjis.capacity() ||
            utf8.size() + 3 * n.bytes.size() > utf8.capacity()) {
            // Longer than any fetch gives: kept apart, where nothing moves.
            std::deque<std::string>& apart = names_->apart;
            const std::string& bytes = apart.emplace_back(n.bytes);
            std::string& text = apart.emplace_back();
            decoder_.DecodeTo(n.bytes, text);
            t->Set(bytes, text);
            return;
        }
        const std::size_t at = sjis.size(), utf8_at = utf8.size();
        sjis += n.bytes;
        decoder_.DecodeTo(n.bytes, utf8);
        t->Set(std::string_view(sjis).substr(at), std::string_view(utf8).substr(utf8_at));
    }

    std::shared_ptr<const Export::Names> Finish() { return names_; }

  private:
    std::shared_ptr<Export::Names> names_;
    NameDecoder decoder_;
};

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

bool IsLead(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

}  // namespace

void NameDecoder::DecodeTo(std::string_view sjis, std::string& out) {
    if (codes_.empty()) codes_.assign(0x10000 + 0x100, kUnknown);
    std::size_t i = 0;
    while (i < sjis.size()) {
        const auto b = static_cast<uint8_t>(sjis[i]);
        const bool pair = IsLead(b) && i + 1 < sjis.size();
        const std::size_t code =
            pair ? (std::size_t{b} << 8 | static_cast<uint8_t>(sjis[i + 1])) : 0x10000 + b;
        uint32_t& entry = codes_[code];
        if (entry == kUnknown) {
            // The reference decoder, once per character: a pair it does not
            // take whole starts with a bad lead byte, and decoding goes on
            // at the byte after it, as it does in ToUtf8.
            const std::string_view one = sjis.substr(i, pair ? 2 : 1);
            const std::string utf8 = dataset::cp932::ToUtf8(one, dataset::cp932::BadByte::kReplace);
            const bool whole = utf8.rfind("\xEF\xBF\xBD", 0) != 0;
            if (pair && !whole) {
                entry = kBadLead;
            } else {
                entry = static_cast<uint32_t>(store_.size() << 3 | utf8.size());
                store_ += utf8;
            }
        }
        if (entry == kBadLead) {
            out += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        out.append(store_, entry >> 3, entry & 7);
        i += pair ? 2 : 1;
    }
}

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
        {"format", std::string(kFormatName)},          {"format_version", int64_t{kFormatVersion}},
        {"kest_version", std::string(cli::Version())}, {"source_file", source},
        {"source_size", int64_t{d.file_size}},         {"magic", e.magic_hex},
    };
    e.meta.insert(e.meta.end(), e.header.begin(), e.header.end());

    // The rows stay where they are from here on: the store keeps pointers
    // to their texts.
    const std::size_t ns = d.stations.size();
    NameStore store(2 * ns + d.routes.size());
    const std::vector<int32_t> name_rank = FirstPositions(d.name_order, ns);
    const std::vector<int32_t> reading_rank = FirstPositions(d.yomi_order, ns);
    e.stations.resize(ns);
    for (std::size_t i = 0; i < ns; ++i) {
        const dataset::StoredStation& st = d.stations[i];
        StationRow& row = e.stations[i];
        row.id = static_cast<int32_t>(i);
        store.Fetch(d, st.name, &row.name);
        row.has_reading = st.yomi >= 0;
        if (row.has_reading) store.Fetch(d, st.yomi, &row.reading);
        row.name_rank = name_rank[i];
        row.reading_rank = reading_rank[i];
    }

    e.routes.resize(d.routes.size());
    for (std::size_t i = 0; i < d.routes.size(); ++i) {
        const dataset::StoredRoute& ro = d.routes[i];
        RouteRow& row = e.routes[i];
        row.id = static_cast<int32_t>(i);
        store.Fetch(d, ro.name, &row.name);
        row.transfer_cost = static_cast<uint16_t>(ro.xfer_cost);
        row.ring = ro.ring;
        row.company_len = ro.kaisya_len;
        row.flags = ro.flags;
        row.members.reserve(ro.members.size());
        for (const dataset::StoredMember& m : ro.members) row.members.push_back({m.station, m.pos});
    }

    e.names = store.Finish();

    e.nodes.reserve(d.nodes.size());
    for (std::size_t i = 0; i < d.nodes.size(); ++i) {
        const dataset::GraphNode& n = d.nodes[i];
        e.nodes.push_back({static_cast<int32_t>(i), n.link, -1, n.target, n.value, n.cancelled});
    }
    e.links.reserve(d.links.size());
    e.chains.reserve(d.nodes.size());
    for (std::size_t i = 0; i < d.links.size(); ++i) {
        const dataset::StoredLink& l = d.links[i];
        LinkRow row{static_cast<int32_t>(i), l.s_id, l.r_id, static_cast<uint32_t>(e.chains.size()),
                    0};
        // The chain as the viewer walks it; a node met twice would be a
        // cycle, which the loader cannot build, so the walk stops there.
        uint16_t n = i < d.node_head.size() ? d.node_head[i] : uint16_t{0xFFFF};
        while (n != 0xFFFF && n < e.nodes.size() && e.nodes[n].seq < 0) {
            e.nodes[n].seq = static_cast<int32_t>(row.chain_size++);
            e.chains.push_back(n);
            n = d.nodes[n].next;
        }
        e.links.push_back(row);
    }
    return e;
}

}  // namespace kest::exporting
