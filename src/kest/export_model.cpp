// Gathering the rows of an export from what the reader decoded.
#include <cstdint>
#include <cstring>
#include <memory>

#include "dataset/cp932.h"
#include "dataset/hex.h"
#include "dataset/labels.h"
#include "dataset/layout.h"
#include "kest/cli.h"
#include "kest/export.h"

namespace kest::exporting {

namespace {

// The names of an export, each distinct one decoded once: names are
// fetched by number, many numbers share a place in the name text, and a
// name depends on nothing but that place.
class NameStore {
  public:
    explicit NameStore(const dataset::Data& d) : d_(d), names_(std::make_shared<Export::Names>()), slots_(d) {
        names_->sjis = d.name_text;
        names_->utf8.reserve(2 * d.name_text.size());
    }

    // Name k as the viewer fetches it.
    Text Fetch(int32_t k) {
        return Text{slots_.Slot(k, [&] { return Add(k); })};
    }

    std::shared_ptr<const Export::Names> Finish() { return names_; }

  private:
    // Fetches name k and gives its slot; 0 where it cannot be fetched.
    [[gnu::noinline]] uint32_t Add(int32_t k) {
        const dataset::NameRef n = dataset::NameAt(d_, k);
        if (n.fault != dataset::NameRef::kNone) return 0;
        Export::Names::Span s;
        // The bytes lie in the name text read, which the store holds too.
        const auto from = reinterpret_cast<std::uintptr_t>(n.bytes.data());
        const auto text = reinterpret_cast<std::uintptr_t>(d_.name_text.data());
        if (from >= text && from + n.bytes.size() <= text + d_.name_text.size()) {
            s.sjis_at = static_cast<uint32_t>(from - text);
        } else {
            s.sjis_at = static_cast<uint32_t>(names_->sjis.size());
            names_->sjis += n.bytes;
        }
        s.sjis_size = static_cast<uint16_t>(n.bytes.size());
        s.utf8_at = static_cast<uint32_t>(names_->utf8.size());
        decoder_.Append(n.bytes, names_->utf8);
        s.utf8_size = static_cast<uint16_t>(names_->utf8.size() - s.utf8_at);
        names_->spans.push_back(s);
        return static_cast<uint32_t>(names_->spans.size());
    }

    const dataset::Data& d_;
    std::shared_ptr<Export::Names> names_;
    dataset::NameSlots slots_;
    dataset::cp932::Decoder decoder_{dataset::cp932::BadByte::kReplace};
};

// The first position of each station in an order table into the rows;
// entries that name no station are passed over (the viewer never reads
// them).
template <int32_t StationRow::*rank>
void FirstPositions(const std::vector<int16_t>& order, std::vector<StationRow>& rows) {
    const auto n = static_cast<int32_t>(rows.size());
    StationRow* row = rows.data();
    for (std::size_t p = 0; p < order.size(); ++p) {
        const int16_t s = order[p];
        if (s >= 0 && s < n && row[s].*rank < 0) row[s].*rank = static_cast<int32_t>(p);
    }
}

}  // namespace

std::string Hex(const std::string& bytes) {
    return dataset::hex::Text({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, "",
                              dataset::hex::kLower);
}

std::vector<MetaEntry> MetaRows(const Export& e) {
    std::vector<MetaEntry> rows = {
        {"format", std::string(kFormatName)}, {"format_version", int64_t{kFormatVersion}},
        {"kest_version", e.kest_version},      {"source_file", e.source.file},
        {"source_size", e.source.size},        {"magic", e.magic_hex},
    };
    for (const Export::HeaderField& f : e.header) rows.push_back({f.name, f.value});
    return rows;
}

Export Collect(const dataset::Data& d, std::vector<dataset::Notice> notices,
               const std::string& source) {
    Export e;
    e.notices = std::move(notices);

    e.kest_version = cli::Version();
    e.source = {source, int64_t{d.file_size}};
    e.magic_hex = Hex(std::string(d.header.raw.begin(), d.header.raw.begin() + 4));
    for (const dataset::layout::Field& f : dataset::layout::kHeaderFields)
        e.header.push_back({f.name, d.header.Value(f)});

    const std::size_t ns = d.stations.size();
    NameStore store(d);
    e.stations.reserve(ns);
    for (std::size_t i = 0; i < ns; ++i) {
        const dataset::StoredStation& st = d.stations[i];
        StationRow& row = e.stations.emplace_back();
        row.id = static_cast<int32_t>(i);
        row.name = store.Fetch(st.name);
        row.has_reading = st.yomi >= 0;
        if (row.has_reading) row.reading = store.Fetch(st.yomi);
    }
    FirstPositions<&StationRow::name_rank>(d.name_order, e.stations);
    FirstPositions<&StationRow::reading_rank>(d.yomi_order, e.stations);

    e.routes.resize(d.routes.size());
    std::size_t members = 0;
    for (const dataset::StoredRoute& ro : d.routes) members += ro.members.size();
    e.members.reserve(members);
    for (std::size_t i = 0; i < d.routes.size(); ++i) {
        const dataset::StoredRoute& ro = d.routes[i];
        RouteRow& row = e.routes[i];
        row.id = static_cast<int32_t>(i);
        row.name = store.Fetch(ro.name);
        row.transfer_cost = static_cast<uint16_t>(ro.xfer_cost);
        row.ring = ro.ring;
        row.company_len = ro.kaisya_len;
        row.flags = ro.flags;
        row.members_at = static_cast<uint32_t>(e.members.size());
        row.members_size = static_cast<uint32_t>(ro.members.size());
        for (const dataset::StoredMember& m : ro.members) e.members.push_back({m.station, m.pos});
    }

    e.names = store.Finish();

    e.nodes.reserve(d.nodes.size());
    for (std::size_t i = 0; i < d.nodes.size(); ++i) {
        const dataset::GraphNode& n = d.nodes[i];
        e.nodes.push_back({static_cast<int32_t>(i), -1, n.link, n.target, n.value, n.cancelled});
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
