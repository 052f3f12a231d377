// The last stage, once every line is read: the rings and closing costs of
// the routes, the links that auto derives from the routes, the links and
// entries of the statements with their references resolved, and the check
// of cut against the file built.
#include <map>
#include <utility>

#include "dataset/desc_parser.h"

namespace dataset::desc_parse {

bool Parser::OrderLength(const std::optional<std::vector<int16_t>>& order, const char* what,
                         size_t line) {
    if (!order || order->size() == ds_.stations.size()) return true;
    return FailAt(line, std::string(what) + " lists " + std::to_string(order->size()) +
                            " stations; the data set has " + std::to_string(ds_.stations.size()));
}

// Once every line is read, in this order: a failure in one step leaves
// the error of the first bad line it meets, and the steps after it unmade.
void Parser::Finish() {
    ds_.texts.resize(texts_);
    if (!FinishRoutes()) return;
    if (!OrderLength(ds_.name_order, "name_order", name_order_line_) ||
        !OrderLength(ds_.yomi_order, "yomi_order", yomi_order_line_))
        return;
    if (auto_) Derive();
    const size_t derived = ds_.links.size();
    const bool early = EarlyHolds();
    if (!StatementLinks(early)) return;
    // Each (station, route): its first link and how many links it names.
    link_of_.Reset(ds_.links.size());
    for (size_t i = 0; i < ds_.links.size(); ++i)
        link_of_.Add(PairKey(ds_.links[i].s_id, ds_.links[i].r_id), i);
    std::vector<uint32_t> fill;
    if (!ResolveTargets(derived, early, &fill)) return;
    GatherEntries(fill);
    if (ds_.cut) CheckCut();
}

// A bare ring closes after the last member; a segment cost after the last
// member is the closing segment's, which only a loop has.
bool Parser::FinishRoutes() {
    for (size_t r = 0; r < ds_.routes.size(); ++r) {
        FlatSet::Route& ro = ds_.routes[r];
        RouteExtra& ex = extra_[r];
        if (ex.ring_auto) {
            if (ro.members == 0)
                return FailAt(ex.line, "route: bare ring on a route without members");
            const int64_t closing = ex.next_pos;  // last position + 1
            if (closing < 1 || closing > 255)
                return FailAt(ex.line, "route: closing position " + std::to_string(closing) +
                                           " does not fit ring (1..255); give ring=N");
            ro.ring = static_cast<uint8_t>(closing);
        }
        if (ex.pending) {
            if (ro.ring == 0)
                return FailAt(
                    ex.pending_line,
                    "sta: segment cost after the last member of a route that is not a loop");
            ex.closing = ex.pending;
        }
    }
    return true;
}

// The links of the link statements, after those derived, in the order of
// the lines. early: the line pass's stations and routes still hold.
bool Parser::StatementLinks(bool early) {
    ds_.links.reserve(ds_.links.size() + groups_.size());
    for (const PendingGroup& g : groups_) {
        if (!g.link) continue;
        FlatSet::Link l;
        if (early && g.known_pair) {
            l.s_id = static_cast<int16_t>(static_cast<uint16_t>(g.pair >> 16));
            l.r_id = static_cast<int16_t>(static_cast<uint16_t>(g.pair));
        } else if (!PairRef(g.ref, g.line, &l.s_id, &l.r_id)) {
            return false;
        }
        l.count = g.count;
        ds_.links.push_back(l);
    }
    return true;
}

// The entries of every link together: those derived, then those of the
// statements in the order of the lines. fill: how many entries each link
// gets, counted by ResolveTargets.
void Parser::GatherEntries(std::vector<uint32_t>& fill) {
    size_t total = 0;
    for (const uint32_t n : fill) total += n;
    std::vector<Entry> entries(total);
    uint32_t at = 0;
    for (size_t i = 0; i < ds_.links.size(); ++i) {
        FlatSet::Link& l = ds_.links[i];
        std::copy_n(ds_.entries.begin() + l.first_entry, l.entries, entries.begin() + at);
        const uint32_t n = fill[i];
        fill[i] = at + l.entries;  // where the statements' entries go
        l.first_entry = at;
        l.entries = n;
        at += n;
    }
    for (const PendingGroup& g : groups_)
        for (size_t k = g.first; k < g.end; ++k)
            entries[fill[g.index]++] = Entry{targets_[k].target, targets_[k].value};
    ds_.entries = std::move(entries);
}

// cut must fall inside the file that the rest of the description builds.
void Parser::CheckCut() {
    FlatSet whole = ds_;
    whole.cut.reset();
    const Result<Image> img = Build(whole);
    if (img && *ds_.cut > img->bytes.size())
        FailAt(cut_line_, "cut: byte " + std::to_string(*ds_.cut) + " lies past the end of the " +
                              std::to_string(img->bytes.size()) + " bytes built");
}

// auto: a link for each station of each route, in the order of the routes
// and their members, and its entries, each link's made in the links' order.
void Parser::Derive() {
    DerivedLinks link_of;
    for (size_t r = 0; r < ds_.routes.size(); ++r) {
        for (const Member& m : MembersOf(ds_.routes[r])) {
            const auto key = std::make_pair(m.station, static_cast<int16_t>(r));
            if (link_of.count(key)) continue;
            link_of[key] = static_cast<uint16_t>(ds_.links.size());
            FlatSet::Link l;
            l.s_id = m.station;
            l.r_id = static_cast<int16_t>(r);
            ds_.links.push_back(l);
        }
    }
    for (size_t li = 0; li < ds_.links.size(); ++li) DeriveEntries(li, link_of);
}

// The entries of derived link li, which end the table while they are made:
// its neighbours on its route (the closing segment's on a loop), then the
// links of its station on the other routes, at their transfer cost.
void Parser::DeriveEntries(size_t li, DerivedLinks& link_of) {
    FlatSet::Link& l = ds_.links[li];
    l.first_entry = static_cast<uint32_t>(ds_.entries.size());
    const auto r = static_cast<size_t>(l.r_id);
    const std::span<const Member> members = MembersOf(ds_.routes[r]);
    const FlatSet::Route& ro = ds_.routes[r];
    const RouteExtra& ex = extra_[r];
    const uint16_t seg = ex.seg.value_or(auto_seg_);
    auto add = [&](uint16_t target, uint16_t value) {
        if (target == li) return;
        for (size_t k = l.first_entry; k < ds_.entries.size(); ++k)
            if (ds_.entries[k].a_idx == target) return;
        ds_.entries.push_back(Entry{target, value});
        ++l.entries;
    };
    const size_t n = members.size();
    const bool loop = ro.ring != 0 && n > 1;
    for (size_t j = 0; j < n; ++j) {
        if (members[j].station != l.s_id) continue;
        auto to = [&](size_t k) { return link_of[{members[k].station, l.r_id}]; };
        if (j > 0)
            add(to(j - 1), ex.seg_before[j].value_or(seg));
        else if (loop)
            add(to(n - 1), ex.closing.value_or(seg));
        if (j + 1 < n)
            add(to(j + 1), ex.seg_before[j + 1].value_or(seg));
        else if (loop)
            add(to(0), ex.closing.value_or(seg));
    }
    for (size_t r2 = 0; r2 < ds_.routes.size(); ++r2) {
        if (r2 == r) continue;
        const auto it = link_of.find({l.s_id, static_cast<int16_t>(r2)});
        if (it != link_of.end()) add(it->second, static_cast<uint16_t>(ds_.routes[r2].xfer_cost));
    }
}

}  // namespace dataset::desc_parse
