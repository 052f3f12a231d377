#include "diff.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "cp932.h"
#include "diff_edit.h"
#include "diff_match.h"
#include "labels.h"

namespace dataset {
namespace {

using diffing::Pairing;
using diffing::Pairings;

// How a reference to a record is known on both sides: the new record's
// index where it has a partner there (or is new), else one of these ranges.
constexpr int64_t kOldOnly = int64_t{1} << 20;  // + the old record's index
constexpr int64_t kOutside = int64_t{1} << 40;  // + an index beyond its table, as stored

// One side of the diff, with its names decoded for output.
struct Side {
    Side(const Data& data) : d(data), labels(data) {
        for (const StoredStation& st : d.stations) ++name_count[NameAt(d, st.name).bytes];
        for (const StoredRoute& ro : d.routes) ++route_count[NameAt(d, ro.name).bytes];
    }
    const Data& d;
    Labels labels;
    std::unordered_map<std::string_view, int> name_count, route_count;

    bool HasStation(int64_t s) const { return s >= 0 && static_cast<std::size_t>(s) < d.stations.size(); }
    bool HasRoute(int64_t r) const { return r >= 0 && static_cast<std::size_t>(r) < d.routes.size(); }
    bool HasLink(int64_t l) const { return l >= 0 && static_cast<std::size_t>(l) < d.links.size(); }

    std::string_view NameBytes(std::size_t s) const { return NameAt(d, d.stations[s].name).bytes; }
    std::string_view RouteBytes(std::size_t r) const { return NameAt(d, d.routes[r].name).bytes; }
    // The reading's bytes, or no value for a station without one.
    std::optional<std::string_view> ReadingBytes(std::size_t s) const {
        const int16_t yomi = d.stations[s].yomi;
        if (yomi == -1) return std::nullopt;
        const NameRef n = NameAt(d, yomi);
        if (n.fault != NameRef::kNone) return std::nullopt;
        return n.bytes;
    }

    // A station or route as the text names it: its name, and its index
    // where the name is not its own alone; #index outside the table.
    std::string Station(int64_t s) {
        if (!HasStation(s)) return "#" + std::to_string(s);
        std::string out = labels.Station(static_cast<int32_t>(s));
        if (name_count[NameBytes(static_cast<std::size_t>(s))] > 1) out += " #" + std::to_string(s);
        return out;
    }
    std::string Route(int64_t r) {
        if (!HasRoute(r)) return "#" + std::to_string(r);
        std::string out = labels.Route(static_cast<int32_t>(r));
        if (route_count[RouteBytes(static_cast<std::size_t>(r))] > 1) out += " #" + std::to_string(r);
        return out;
    }
    std::string Link(int64_t l) {
        if (!HasLink(l)) return "#" + std::to_string(l);
        const StoredLink& k = d.links[static_cast<std::size_t>(l)];
        return Station(k.s_id) + "@" + Route(k.r_id);
    }
    DiffValue Reading(std::size_t s) {
        const std::optional<std::string_view> r = labels.StationReading(static_cast<int32_t>(s));
        return r ? DiffValue::Text(std::string(*r)) : DiffValue{};
    }
    // The company prefix of a route's name: its first kaisya_len bytes.
    std::string_view CompanyBytes(std::size_t r) const {
        return RouteBytes(r).substr(0, d.routes[r].kaisya_len);
    }
};

// Pairs the records still without a partner whose keys are equal, the
// first of a key on one side with the first on the other, and so on.
template <class OldKey, class NewKey>
void PairByKey(Pairing& p, OldKey old_key, NewKey new_key) {
    std::unordered_map<std::string, std::vector<int32_t>> waiting;  // by key: new records, last first
    for (std::size_t j = p.new_to_old.size(); j-- > 0;)
        if (p.new_to_old[j] < 0) waiting[new_key(j)].push_back(static_cast<int32_t>(j));
    for (std::size_t i = 0; i < p.old_to_new.size(); ++i) {
        if (p.old_to_new[i] >= 0) continue;
        const auto it = waiting.find(old_key(i));
        if (it == waiting.end() || it->second.empty()) continue;
        p.Pair(i, static_cast<std::size_t>(it->second.back()));
        it->second.pop_back();
    }
}

void PairByIndex(Pairing& p) {
    for (std::size_t i = 0; i < std::min(p.old_to_new.size(), p.new_to_old.size()); ++i) p.Pair(i, i);
}

std::string Packed(int64_t a, int64_t b) {
    std::string s(16, '\0');
    std::memcpy(s.data(), &a, 8);
    std::memcpy(s.data() + 8, &b, 8);
    return s;
}

// The name of a reference on both sides (see kOldOnly, kOutside).
int64_t OldId(const Pairing& p, int64_t i) {
    if (i < 0 || static_cast<std::size_t>(i) >= p.old_to_new.size()) return kOutside + i;
    const int32_t n = p.old_to_new[static_cast<std::size_t>(i)];
    return n >= 0 ? n : kOldOnly + i;
}
int64_t NewId(const Pairing& p, int64_t j) {
    if (j < 0 || static_cast<std::size_t>(j) >= p.new_to_old.size()) return kOutside + j;
    return j;
}

std::string StationKey(const Side& s, std::size_t i) {
    std::string key(s.NameBytes(i));
    const std::optional<std::string_view> r = s.ReadingBytes(i);
    key += r ? '\1' : '\0';
    if (r) key += *r;
    return key;
}

// The routes of the links at each station, as known on both sides, sorted.
std::vector<std::vector<int64_t>> RoutesAtStations(const Data& d, const Pairing& routes, bool old_side) {
    std::vector<std::vector<int64_t>> at(d.stations.size());
    for (const StoredLink& l : d.links)
        if (l.s_id >= 0 && static_cast<std::size_t>(l.s_id) < at.size())
            at[static_cast<std::size_t>(l.s_id)].push_back(old_side ? OldId(routes, l.r_id) : NewId(routes, l.r_id));
    for (std::vector<int64_t>& v : at) std::sort(v.begin(), v.end());
    return at;
}

std::vector<int64_t> MemberIds(const StoredRoute& ro, const Pairing& stations, bool old_side) {
    std::vector<int64_t> ids;
    ids.reserve(ro.members.size());
    for (const StoredMember& m : ro.members)
        ids.push_back(old_side ? OldId(stations, m.station) : NewId(stations, m.station));
    return ids;
}

Pairings Pair(Side& o, Side& n, const DiffOptions& options) {
    Pairings p{Pairing(o.d.stations.size(), n.d.stations.size()), Pairing(o.d.routes.size(), n.d.routes.size()),
               Pairing(o.d.links.size(), n.d.links.size())};
    if (options.by_index) {
        PairByIndex(p.stations);
        PairByIndex(p.routes);
    } else {
        // Stations by name and reading, then by name alone (a reading
        // changed), routes by name.
        PairByKey(p.stations, [&](std::size_t i) { return StationKey(o, i); },
                  [&](std::size_t j) { return StationKey(n, j); });
        PairByKey(p.stations, [&](std::size_t i) { return std::string(o.NameBytes(i)); },
                  [&](std::size_t j) { return std::string(n.NameBytes(j)); });
        PairByKey(p.routes, [&](std::size_t i) { return std::string(o.RouteBytes(i)); },
                  [&](std::size_t j) { return std::string(n.RouteBytes(j)); });
        // A station left over whose index, reading and links (by route)
        // stayed was renamed; so was a route whose index and members stayed.
        const auto old_at = RoutesAtStations(o.d, p.routes, true);
        const auto new_at = RoutesAtStations(n.d, p.routes, false);
        for (std::size_t i = 0; i < std::min(old_at.size(), new_at.size()); ++i)
            if (p.stations.old_to_new[i] < 0 && p.stations.new_to_old[i] < 0 &&
                o.ReadingBytes(i) == n.ReadingBytes(i) && old_at[i] == new_at[i])
                p.stations.Pair(i, i);
        for (std::size_t r = 0; r < std::min(o.d.routes.size(), n.d.routes.size()); ++r)
            if (p.routes.old_to_new[r] < 0 && p.routes.new_to_old[r] < 0 &&
                MemberIds(o.d.routes[r], p.stations, true) == MemberIds(n.d.routes[r], p.stations, false))
                p.routes.Pair(r, r);
    }
    PairByKey(p.links,
              [&](std::size_t i) {
                  const StoredLink& l = o.d.links[i];
                  return Packed(OldId(p.stations, l.s_id), OldId(p.routes, l.r_id));
              },
              [&](std::size_t j) {
                  const StoredLink& l = n.d.links[j];
                  return Packed(NewId(p.stations, l.s_id), NewId(p.routes, l.r_id));
              });
    return p;
}

DiffValue Record(std::vector<DiffField> fields) {
    DiffValue v;
    v.kind = DiffValue::kRecord;
    v.fields = std::move(fields);
    return v;
}

struct Out {
    std::vector<DiffChange>& changes;
    const char* section;
    void Add(std::string key, DiffValue record) {
        changes.push_back({section, '+', std::move(key), {}, {}, std::move(record)});
    }
    void Remove(std::string key, DiffValue record) {
        changes.push_back({section, '-', std::move(key), {}, std::move(record), {}});
    }
    void Change(const std::string& key, const char* field, DiffValue from, DiffValue to) {
        changes.push_back({section, '~', key, field, std::move(from), std::move(to)});
    }
};

DiffValue StationRecord(Side& s, std::size_t i) {
    return Record({{"index", DiffValue::Number(static_cast<int64_t>(i))},
                   {"reading", s.Reading(i)},
                   {"work", DiffValue::Number(s.d.stations[i].work)}});
}

void Stations(Side& o, Side& n, const Pairing& p, std::vector<DiffChange>& changes) {
    Out out{changes, "stations"};
    for (std::size_t i = 0; i < p.old_to_new.size(); ++i) {
        if (p.old_to_new[i] < 0) {
            out.Remove(o.Station(static_cast<int64_t>(i)), StationRecord(o, i));
            continue;
        }
        const auto j = static_cast<std::size_t>(p.old_to_new[i]);
        const std::string key = o.Station(static_cast<int64_t>(i));
        if (o.NameBytes(i) != n.NameBytes(j))
            out.Change(key, "name", DiffValue::Text(o.labels.Station(static_cast<int32_t>(i))),
                       DiffValue::Text(n.labels.Station(static_cast<int32_t>(j))));
        if (o.ReadingBytes(i) != n.ReadingBytes(j)) out.Change(key, "reading", o.Reading(i), n.Reading(j));
        if (o.d.stations[i].work != n.d.stations[j].work)
            out.Change(key, "work", DiffValue::Number(o.d.stations[i].work), DiffValue::Number(n.d.stations[j].work));
    }
    for (std::size_t j = 0; j < p.new_to_old.size(); ++j)
        if (p.new_to_old[j] < 0) out.Add(n.Station(static_cast<int64_t>(j)), StationRecord(n, j));
}

DiffValue Company(Side& s, std::size_t r) { return DiffValue::Text(cp932::ToUtf8(s.CompanyBytes(r))); }

DiffValue RouteRecord(Side& s, std::size_t r) {
    const StoredRoute& ro = s.d.routes[r];
    return Record({{"index", DiffValue::Number(static_cast<int64_t>(r))},
                   {"xfer", DiffValue::Number(ro.xfer_cost)},
                   {"flags", DiffValue::Flags(ro.flags)},
                   {"company", Company(s, r)},
                   {"ring", DiffValue::Number(ro.ring)},
                   {"members", DiffValue::Number(static_cast<int64_t>(ro.members.size()))}});
}

void Routes(Side& o, Side& n, const Pairing& p, std::vector<DiffChange>& changes) {
    Out out{changes, "routes"};
    for (std::size_t i = 0; i < p.old_to_new.size(); ++i) {
        if (p.old_to_new[i] < 0) {
            out.Remove(o.Route(static_cast<int64_t>(i)), RouteRecord(o, i));
            continue;
        }
        const auto j = static_cast<std::size_t>(p.old_to_new[i]);
        const StoredRoute &a = o.d.routes[i], &b = n.d.routes[j];
        const std::string key = o.Route(static_cast<int64_t>(i));
        if (o.RouteBytes(i) != n.RouteBytes(j))
            out.Change(key, "name", DiffValue::Text(o.labels.Route(static_cast<int32_t>(i))),
                       DiffValue::Text(n.labels.Route(static_cast<int32_t>(j))));
        if (a.xfer_cost != b.xfer_cost)
            out.Change(key, "xfer", DiffValue::Number(a.xfer_cost), DiffValue::Number(b.xfer_cost));
        if (a.flags != b.flags) out.Change(key, "flags", DiffValue::Flags(a.flags), DiffValue::Flags(b.flags));
        if (o.CompanyBytes(i) != n.CompanyBytes(j) || a.kaisya_len != b.kaisya_len)
            out.Change(key, "company", Company(o, i), Company(n, j));
        if (a.ring != b.ring) out.Change(key, "ring", DiffValue::Number(a.ring), DiffValue::Number(b.ring));
    }
    for (std::size_t j = 0; j < p.new_to_old.size(); ++j)
        if (p.new_to_old[j] < 0) out.Add(n.Route(static_cast<int64_t>(j)), RouteRecord(n, j));
}

DiffValue MemberRecord(std::size_t position, const StoredMember& m) {
    return Record({{"position", DiffValue::Number(static_cast<int64_t>(position))},
                   {"pos", DiffValue::Number(m.pos)}});
}

// The members of one route found on both sides: a shortest edit of the
// sequence of their stations, a station removed at one place and inserted
// at another given as moved.
void Members(Side& o, Side& n, const Pairings& p, std::size_t ri, std::size_t rj, Out& out) {
    const StoredRoute &a = o.d.routes[ri], &b = n.d.routes[rj];
    const std::vector<int64_t> ids_a = MemberIds(a, p.stations, true), ids_b = MemberIds(b, p.stations, false);
    const auto kept = Kept(ids_a, ids_b);
    std::vector<bool> kept_a(ids_a.size()), kept_b(ids_b.size());
    for (const auto& [i, j] : kept) kept_a[i] = kept_b[j] = true;
    std::unordered_map<int64_t, std::vector<uint32_t>> inserted;  // by station: positions, last first
    for (std::size_t j = ids_b.size(); j-- > 0;)
        if (!kept_b[j]) inserted[ids_b[j]].push_back(static_cast<uint32_t>(j));
    auto old_key = [&](std::size_t i) { return o.Station(a.members[i].station) + "@" + o.Route(static_cast<int64_t>(ri)); };
    auto new_key = [&](std::size_t j) { return n.Station(b.members[j].station) + "@" + n.Route(static_cast<int64_t>(rj)); };
    auto pos_change = [&](std::size_t i, std::size_t j) {
        if (a.members[i].pos != b.members[j].pos)
            out.Change(new_key(j), "pos", DiffValue::Number(a.members[i].pos), DiffValue::Number(b.members[j].pos));
    };
    std::vector<bool> moved_to(ids_b.size());
    for (std::size_t i = 0; i < ids_a.size(); ++i) {
        if (kept_a[i]) continue;
        const auto it = inserted.find(ids_a[i]);
        if (it == inserted.end() || it->second.empty()) {
            out.Remove(old_key(i), MemberRecord(i, a.members[i]));
            continue;
        }
        const uint32_t j = it->second.back();
        it->second.pop_back();
        moved_to[j] = true;
        out.Change(new_key(j), "position", DiffValue::Number(static_cast<int64_t>(i)),
                   DiffValue::Number(static_cast<int64_t>(j)));
        pos_change(i, j);
    }
    for (std::size_t j = 0; j < ids_b.size(); ++j)
        if (!kept_b[j] && !moved_to[j]) out.Add(new_key(j), MemberRecord(j, b.members[j]));
    for (const auto& [i, j] : kept) pos_change(i, j);
}

DiffValue LinkRecord(Side& s, std::size_t l) {
    std::size_t nodes = 0;
    if (HasGraph(s.d))
        for (uint16_t k = s.d.node_head[l]; k != 0xFFFF && k < s.d.nodes.size(); k = s.d.nodes[k].next) ++nodes;
    return Record({{"index", DiffValue::Number(static_cast<int64_t>(l))},
                   {"nodes", DiffValue::Number(static_cast<int64_t>(nodes))}});
}

void Links(Side& o, Side& n, const Pairing& p, std::vector<DiffChange>& changes) {
    Out out{changes, "links"};
    for (std::size_t i = 0; i < p.old_to_new.size(); ++i)
        if (p.old_to_new[i] < 0) out.Remove(o.Link(static_cast<int64_t>(i)), LinkRecord(o, i));
    for (std::size_t j = 0; j < p.new_to_old.size(); ++j)
        if (p.new_to_old[j] < 0) out.Add(n.Link(static_cast<int64_t>(j)), LinkRecord(n, j));
}

std::string NodeKey(Side& s, const GraphNode& g) { return s.Link(g.link) + " > " + s.Link(g.target); }

DiffValue NodeRecord(const GraphNode& g) {
    return Record({{"cost", DiffValue::Number(g.value)}, {"cancel", DiffValue::Bool(g.cancelled)}});
}

// Nodes by their link and their target link, each known on both sides.
void Nodes(Side& o, Side& n, const Pairing& links, std::vector<DiffChange>& changes) {
    Out out{changes, "nodes"};
    Pairing p(o.d.nodes.size(), n.d.nodes.size());
    PairByKey(p,
              [&](std::size_t i) {
                  const GraphNode& g = o.d.nodes[i];
                  return Packed(OldId(links, g.link), OldId(links, g.target));
              },
              [&](std::size_t j) {
                  const GraphNode& g = n.d.nodes[j];
                  return Packed(NewId(links, g.link), NewId(links, g.target));
              });
    for (std::size_t i = 0; i < p.old_to_new.size(); ++i) {
        const GraphNode& a = o.d.nodes[i];
        if (p.old_to_new[i] < 0) {
            out.Remove(NodeKey(o, a), NodeRecord(a));
            continue;
        }
        const GraphNode& b = n.d.nodes[static_cast<std::size_t>(p.old_to_new[i])];
        if (a.value != b.value) out.Change(NodeKey(n, b), "cost", DiffValue::Number(a.value), DiffValue::Number(b.value));
        if (a.cancelled != b.cancelled)
            out.Change(NodeKey(n, b), "cancel", DiffValue::Bool(a.cancelled), DiffValue::Bool(b.cancelled));
    }
    for (std::size_t j = 0; j < p.new_to_old.size(); ++j)
        if (p.new_to_old[j] < 0) out.Add(NodeKey(n, n.d.nodes[j]), NodeRecord(n.d.nodes[j]));
}

}  // namespace

DiffResult Diff(const Data& old_data, std::span<const uint8_t> old_bytes, const Data& new_data,
                std::span<const uint8_t> new_bytes, const DiffOptions& options) {
    DiffResult r;
    r.same_bytes = std::equal(old_bytes.begin(), old_bytes.end(), new_bytes.begin(), new_bytes.end());
    if (r.same_bytes) {
        r.same_data = true;
        return r;
    }
    Side o(old_data), n(new_data);
    const Pairings p = Pair(o, n, options);
    Stations(o, n, p.stations, r.changes);
    Routes(o, n, p.routes, r.changes);
    Out members{r.changes, "members"};
    for (std::size_t i = 0; i < p.routes.old_to_new.size(); ++i)
        if (p.routes.old_to_new[i] >= 0) Members(o, n, p, i, static_cast<std::size_t>(p.routes.old_to_new[i]), members);
    Links(o, n, p.links, r.changes);
    Nodes(o, n, p.links, r.changes);
    r.same_data = r.changes.empty();
    if (r.same_data) diffing::AddLayoutChanges(old_data, old_bytes, new_data, new_bytes, p, r.changes);
    return r;
}

}  // namespace dataset
