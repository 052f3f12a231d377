// Links and the graph (docs/check.md, "Links and the graph"): the links'
// entries, the links of one station on one route, and the parts of the
// graph that no transfer reaches.

#include <algorithm>
#include <utility>

#include "dataset/check_context.h"

namespace dataset::check {
namespace {

using namespace layout;

// The first link of each (station, route), by open addressing on the
// pair: links are met in index order, so each twin is met after the
// first link of its pair, and the twins come in link order. Gives up
// (false) when the pairs crowd the table, which a file could be made to
// do.
bool TwinsByPair(const Context& c, std::vector<std::pair<uint32_t, uint32_t>>* twins) {
    const std::size_t n = c.n_links;
    unsigned bits = 1;
    while ((std::size_t{1} << bits) < 2 * n) ++bits;
    const std::size_t size = std::size_t{1} << bits;
    constexpr uint16_t kFree = 0xFFFF;  // link indexes are below 32,768
    std::vector<uint16_t> first(size, kFree);
    std::size_t probes = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const StoredLink& l = c.d.links[i];
        if (!c.HasStation(l.s_id) || !c.HasRoute(l.r_id)) continue;
        const uint32_t key = (static_cast<uint32_t>(l.s_id) << 16) | static_cast<uint16_t>(l.r_id);
        for (std::size_t h = (key * 0x9E3779B1u) >> (32 - bits);; h = (h + 1) & (size - 1)) {
            if (++probes > 8 * n + 64) return false;
            const uint16_t f = first[h];
            if (f == kFree) {
                first[h] = static_cast<uint16_t>(i);
                break;
            }
            if (c.d.links[f].s_id == l.s_id && c.d.links[f].r_id == l.r_id) {
                twins->push_back({static_cast<uint32_t>(i), f});
                break;
            }
        }
    }
    return true;
}

// The same from the links of each station in turn, in time linear in
// the links whatever their pairs.
void TwinsByStation(const Context& c, std::vector<std::pair<uint32_t, uint32_t>>* out) {
    std::vector<std::pair<uint32_t, uint32_t>>& twins = *out;
    twins.clear();
    const std::size_t n = c.n_links, ns = c.station_lim;
    // The links of each station, in link order (a counting sort).
    // Link indexes and counts fit in 16 bits (num_adj is a 16-bit count).
    std::vector<uint16_t> links_at(ns + 1, 0), links_of;
    for (const StoredLink& l : c.d.links)
        if (c.HasStation(l.s_id) && c.HasRoute(l.r_id)) ++links_at[static_cast<std::size_t>(l.s_id)];
    for (std::size_t i = 0; i < ns; ++i) links_at[i + 1] = static_cast<uint16_t>(links_at[i + 1] + links_at[i]);
    links_of.resize(links_at[ns]);
    for (std::size_t i = n; i-- > 0;) {
        const StoredLink& l = c.d.links[i];
        if (c.HasStation(l.s_id) && c.HasRoute(l.r_id))
            links_of[--links_at[static_cast<std::size_t>(l.s_id)]] = static_cast<uint16_t>(i);
    }
    // Within a station, a link whose route an earlier link has already.
    std::vector<uint32_t> stamp(c.route_lim, 0), first(c.route_lim, 0);
    for (std::size_t s = 0; s < ns; ++s) {
        for (uint32_t x = links_at[s]; x < links_at[s + 1]; ++x) {
            const uint32_t i = links_of[x];
            const auto r = static_cast<std::size_t>(c.d.links[i].r_id);
            if (stamp[r] == s + 1) {
                twins.push_back({i, first[r]});
            } else {
                stamp[r] = static_cast<uint32_t>(s + 1);
                first[r] = i;
            }
        }
    }
    std::sort(twins.begin(), twins.end());
}


// Two links of one station on one route: the links of each station in
// turn, with the first link of each route marked for that station.
void TwinLinks(Context& c) {
    std::vector<std::pair<uint32_t, uint32_t>> twins;  // (later, first), in link order
    if (!TwinsByPair(c, &twins)) TwinsByStation(c, &twins);
    for (const std::pair<uint32_t, uint32_t>& t : twins)
        c.Note(Code::K115, t.first, c.d.links[t.first].offset, [&] {
            return c.LinkLabel(t.first) + " serves the same station on the same route as link " + Dec(t.second);
        });
}

}  // namespace

// The section's rules (docs/check.md), each the few lines under its code, in
// the order the section's records are read: the function is as long as the
// section has rules, and cut up it would only hand its state along.
void LinkRules(Context& c) {
    const std::size_t n = c.n_links;
    // The routes of each station, from the members.
    const std::size_t ns = c.station_lim;
    std::vector<uint32_t> routes_at(ns + 1, 0), routes_of;
    for (const StoredRoute& ro : c.d.routes)
        for (const StoredMember& m : ro.members)
            if (c.HasStation(m.station)) ++routes_at[static_cast<std::size_t>(m.station)];
    for (std::size_t i = 0; i < ns; ++i) routes_at[i + 1] += routes_at[i];
    routes_of.resize(routes_at[ns]);
    for (const StoredRoute& ro : c.d.routes)
        for (const StoredMember& m : ro.members)
            if (c.HasStation(m.station))
                routes_of[--routes_at[static_cast<std::size_t>(m.station)]] =
                    static_cast<uint32_t>(&ro - c.d.routes.data());
    auto serves = [&](int16_t r, int16_t s) {
        const auto us = static_cast<std::size_t>(s);
        for (uint32_t x = routes_at[us]; x < routes_at[us + 1]; ++x)
            if (routes_of[x] == static_cast<uint32_t>(r)) return true;
        return false;
    };
    std::vector<int32_t> seen_at;  // per target: the entry of this link that named it, for long chains
    // Per station: kAnyLink, and kRouteLink for a link of a route that
    // exists. Twins (two links of one station on one route) need a
    // station with two of the latter.
    enum : uint8_t { kAnyLink = 1, kRouteLink = 2 };
    std::vector<uint8_t> links_of_station(c.n_stations, 0);
    bool shared_station = false;
    const std::size_t node_entries = NodeEntries(c.d);
    // Kept at hand: a notice's making could, for all the compiler knows,
    // change what the checker's members hold.
    const StoredLink* const links = c.d.links.data();
    const StoredEntry* const all_entries = c.d.entries.data();
    const uint32_t station_lim = c.station_lim, route_lim = c.route_lim;
    const bool members_known = c.stations_read && c.routes_read;
    uint8_t* const station_marks = links_of_station.data();
    for (std::size_t i = 0; i < n; ++i) {
        const StoredLink& l = links[i];
        const auto li = static_cast<int64_t>(i);
        const bool has_station = static_cast<uint32_t>(l.s_id) < station_lim;
        const bool has_route = static_cast<uint32_t>(l.r_id) < route_lim;
        if (has_station) {
            uint8_t& m = station_marks[static_cast<std::size_t>(l.s_id)];
            if (has_route) {
                shared_station |= (m & kRouteLink) != 0;
                m = kAnyLink | kRouteLink;
            } else {
                m |= kAnyLink;
            }
        }
        if (l.count < 0)
            c.Note(Code::K113, li, l.offset + adj::kCount, [&] {
                return c.LinkLabel(i) + " has an entry count of " + Dec(l.count) + ": the loader reads no entries for it";
            });
        const std::span<const StoredEntry> entries(all_entries + l.first_entry, l.entries_read);
        // The common chain of one transfer, to another link, without the
        // cancel bit: nothing to say about its entries.
        const bool plain =
            entries.empty() ||
            (entries.size() == 1 && (entries[0].a_idx & kCancelBit) == 0 && (entries[0].a_idx & kTargetMask) != i);
        const bool long_chain = entries.size() > 8;
        if (long_chain && seen_at.empty()) seen_at.assign(kTargetMask + 1, -1);
        for (std::size_t k = 0; !plain && k < entries.size(); ++k) {
            const StoredEntry& e = entries[k];
            const uint16_t t = e.a_idx & kTargetMask;
            if (e.a_idx & kCancelBit)
                c.Note(Code::K110, li, EntryOffset(l, k) + entry::kTarget, [&] {
                    return "entry " + Dec(static_cast<int64_t>(k)) + " of " + c.LinkLabel(i) + " leads to link " +
                           Dec(t) + " with the cancel bit set (a_idx " + Hex16(e.a_idx) +
                           "); the loader ignores the bit, and the transfer stays in the graph";
                });
            if (t == i)
                c.Note(Code::K114, li, EntryOffset(l, k) + entry::kTarget, [&] {
                    return "entry " + Dec(static_cast<int64_t>(k)) + " of " + c.LinkLabel(i) + " leads to the link itself";
                });
            if (k == 0 && !long_chain) continue;  // nothing before it to name its target
            int32_t first = -1;
            if (long_chain) {
                first = seen_at[t];
                if (first < 0) seen_at[t] = static_cast<int32_t>(k);
            } else {
                for (std::size_t j = 0; j < k && first < 0; ++j)
                    if ((entries[j].a_idx & kTargetMask) == t) first = static_cast<int32_t>(j);
            }
            if (first >= 0) {
                const StoredEntry& was = entries[static_cast<std::size_t>(first)];
                c.Note(Code::K111, li, EntryOffset(l, k) + entry::kTarget, [&] {
                    return "entry " + Dec(static_cast<int64_t>(k)) + " of " + c.LinkLabel(i) + " leads to link " +
                           Dec(t) + " again (as entry " + Dec(first) + " does): the chain keeps one node there, " +
                           "with the later value " + Dec(e.value) + " instead of " + Dec(was.value);
                });
            }
        }
        if (long_chain)
            for (const StoredEntry& e : entries) seen_at[e.a_idx & kTargetMask] = -1;

        if (members_known && has_station && has_route && !serves(l.r_id, l.s_id))
            c.Note(Code::K112, li, l.offset, [&] {
                return "link " + Dec(li) + ": " + c.StationLabel(l.s_id) + " is not a member of " + c.RouteLabel(l.r_id);
            });
        // Infos of a graph that loads: a chain is empty where none of its
        // link's entries makes a node.
        if (l.entries_read == 0 || l.first_entry >= node_entries)
            c.Note(Code::K120, li, l.offset, [&] { return c.LinkLabel(i) + " has no transfers (an empty chain)"; });
    }
    if (c.stations_read && c.routes_read && shared_station) TwinLinks(c);

    // Infos of a graph that loads, from the entries that make its nodes:
    // a node's target is its entry's.
    std::vector<uint8_t> led_to(n, 0);
    {
        // Through pointers of their own: a byte written could otherwise be
        // part of any table, which would then be fetched again each time.
        uint8_t* const marks = led_to.data();
        for (std::size_t e = 0; e < node_entries; ++e) {
            const uint16_t t = all_entries[e].a_idx & kTargetMask;
            if (t < n) marks[t] = 1;
        }
    }
    // Each code's notices come in record order whatever the order of the
    // codes, so each is a scan of its own (or part of the links' one).
    ForEachZero(led_to, n, [&](std::size_t i) {
        c.Note(Code::K121, static_cast<int64_t>(i), c.d.links[i].offset, [&] {
            return "no transfer leads to " + c.LinkLabel(i);
        });
    });
    if (!c.stations_read) return;
    ForEachZero(links_of_station, c.n_stations, [&](std::size_t s) {
        c.Note(Code::K122, static_cast<int64_t>(s), StationOffset(c.d, s), [&] {
            return c.StationLabel(static_cast<int32_t>(s)) + " has no link: no route serves it in the graph";
        });
    });
}

}  // namespace dataset::check
