#include "dataset/diff.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "dataset/cp932.h"
#include "dataset/diff_edit.h"
#include "dataset/diff_match.h"
#include "dataset/labels.h"

namespace dataset {
namespace {

using diffing::Pairing;
using diffing::Pairings;

// How a reference to a record is known on both sides: the new record's
// index where it has a partner there (or is new), else one of these ranges
// (tables hold at most 32767 records; an index as stored is 16 bits). Ids
// fit in 18 bits, so that two make one key.
constexpr int64_t kOldOnly = int64_t{1} << 16;  // + the old record's index
constexpr int64_t kOutside = int64_t{1} << 17;  // + 32768 + an index beyond its table, as stored
constexpr int kIdBits = 20;

// The texts of both sides, each distinct text numbered once, so that names
// compare as numbers. A name is a run of its side's name text that depends
// only on where it starts: each such place is looked up once.
class TextIds {
  public:
    int64_t Add(std::string_view bytes) {
        const auto [it, added] = ids_.try_emplace(bytes, static_cast<int64_t>(ids_.size()));
        return it->second;
    }
    std::size_t Size() const { return ids_.size(); }

  private:
    std::unordered_map<std::string_view, int64_t> ids_;
};

// One side of the diff, with its names decoded for output.
struct Side {
    Side(const Data& data, TextIds& ids, cp932::BadByte names)
        : d(data), names(names), labels(data, names), at_offset(d.name_text.size() + 1, -1) {
        station_name.reserve(d.stations.size());
        reading.reserve(d.stations.size());
        for (const StoredStation& st : d.stations) {
            station_name.push_back(NameId(st.name, ids));
            reading.push_back(st.yomi == -1 ? -1 : NameId(st.yomi, ids));
        }
        for (const StoredRoute& ro : d.routes) route_name.push_back(NameId(ro.name, ids));
    }
    // After both sides are read: how often each text names a station or a
    // route of this side.
    void Count(std::size_t texts) {
        station_count.assign(texts, 0);
        route_count.assign(texts, 0);
        for (const int64_t id : station_name)
            if (id >= 0) ++station_count[static_cast<std::size_t>(id)];
        for (const int64_t id : route_name)
            if (id >= 0) ++route_count[static_cast<std::size_t>(id)];
    }

    const Data& d;
    cp932::BadByte names;
    Labels labels;
    std::vector<int64_t> at_offset;  // by offset in the name text: its text's id, -1 not yet
    std::vector<int64_t> station_name, reading, route_name;  // text ids; reading -1 for none
    std::vector<uint32_t> station_count, route_count;        // by text id

    // The id of name number k's text; a name the viewer cannot fetch, and
    // a reading it cannot, count as no reading (-1).
    int64_t NameId(int16_t k, TextIds& ids) {
        const NameRef n = NameAt(d, k);
        if (n.fault != NameRef::kNone) return -1;
        const auto off = static_cast<std::size_t>(n.bytes.data() - d.name_text.data());
        int64_t& id = at_offset[std::min(off, at_offset.size() - 1)];
        if (id < 0) id = ids.Add(n.bytes);
        return id;
    }

    bool HasStation(int64_t s) const { return s >= 0 && static_cast<std::size_t>(s) < d.stations.size(); }
    bool HasRoute(int64_t r) const { return r >= 0 && static_cast<std::size_t>(r) < d.routes.size(); }
    bool HasLink(int64_t l) const { return l >= 0 && static_cast<std::size_t>(l) < d.links.size(); }

    std::string_view RouteBytes(std::size_t r) const { return NameAt(d, d.routes[r].name).bytes; }

    // A station or route as the text names it: its name, and its index
    // where the name is not its own alone; #index outside the table.
    std::string Station(int64_t s) {
        if (!HasStation(s)) return "#" + std::to_string(s);
        std::string out = labels.Station(static_cast<int32_t>(s));
        if (Repeated(station_name[static_cast<std::size_t>(s)], station_count)) out += " #" + std::to_string(s);
        return out;
    }
    std::string Route(int64_t r) {
        if (!HasRoute(r)) return "#" + std::to_string(r);
        std::string out = labels.Route(static_cast<int32_t>(r));
        if (Repeated(route_name[static_cast<std::size_t>(r)], route_count)) out += " #" + std::to_string(r);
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

  private:
    static bool Repeated(int64_t id, const std::vector<uint32_t>& count) {
        return id >= 0 && count[static_cast<std::size_t>(id)] > 1;
    }
};

// Pairs the records still without a partner whose keys are equal: first
// those at the same index, then, of a key that several records share, the
// first left on one side with the first left on the other, and so on. (A
// record changed among others of its key then leaves the others paired
// with their own.) A key below 0 pairs with nothing.
template <class OldKey, class NewKey>
void PairByKey(Pairing& p, OldKey old_key, NewKey new_key) {
    using Keyed = std::pair<int64_t, int32_t>;  // key, index
    std::vector<Keyed> olds, news;
    for (std::size_t j = 0; j < p.new_to_old.size(); ++j)
        if (p.new_to_old[j] < 0) news.emplace_back(new_key(j), static_cast<int32_t>(j));
    for (std::size_t i = 0; i < p.old_to_new.size(); ++i) {
        if (p.old_to_new[i] >= 0) continue;
        const int64_t key = old_key(i);
        if (key < 0) continue;
        if (i < p.new_to_old.size() && p.new_to_old[i] < 0 && new_key(i) == key)
            p.Pair(i, i);
        else
            olds.emplace_back(key, static_cast<int32_t>(i));
    }
    std::sort(olds.begin(), olds.end());
    std::sort(news.begin(), news.end());
    auto n = news.begin();
    for (auto o = olds.begin(); o != olds.end();) {
        while (n != news.end() && (n->first < o->first || p.new_to_old[static_cast<std::size_t>(n->second)] >= 0)) ++n;
        if (n == news.end()) break;
        if (n->first != o->first) {
            ++o;
            continue;
        }
        p.Pair(static_cast<std::size_t>(o->second), static_cast<std::size_t>(n->second));
        ++o, ++n;
    }
}

void PairByIndex(Pairing& p) {
    for (std::size_t i = 0; i < std::min(p.old_to_new.size(), p.new_to_old.size()); ++i) p.Pair(i, i);
}

int64_t Key(int64_t a, int64_t b) { return a << kIdBits | b; }

// The name of a reference on both sides (see kOldOnly, kOutside).
int64_t OldId(const Pairing& p, int64_t i) {
    if (i < 0 || static_cast<std::size_t>(i) >= p.old_to_new.size()) return kOutside + 32768 + i;
    const int32_t n = p.old_to_new[static_cast<std::size_t>(i)];
    return n >= 0 ? n : kOldOnly + i;
}
int64_t NewId(const Pairing& p, int64_t j) {
    if (j < 0 || static_cast<std::size_t>(j) >= p.new_to_old.size()) return kOutside + 32768 + j;
    return j;
}

// The routes of the links at station s, as known on both sides, sorted.
std::vector<int64_t> RoutesAt(const Data& d, const std::vector<std::vector<uint32_t>>& links_at, std::size_t s,
                              const Pairing& routes, bool old_side) {
    std::vector<int64_t> at;
    for (const uint32_t l : links_at[s]) {
        const int16_t r = d.links[l].r_id;
        at.push_back(old_side ? OldId(routes, r) : NewId(routes, r));
    }
    std::sort(at.begin(), at.end());
    return at;
}

// The links at each station of those asked for (the others: none).
std::vector<std::vector<uint32_t>> LinksAt(const Data& d, const std::vector<bool>& asked) {
    std::vector<std::vector<uint32_t>> at(d.stations.size());
    for (std::size_t l = 0; l < d.links.size(); ++l) {
        const int16_t s = d.links[l].s_id;
        if (s >= 0 && static_cast<std::size_t>(s) < at.size() && asked[static_cast<std::size_t>(s)])
            at[static_cast<std::size_t>(s)].push_back(static_cast<uint32_t>(l));
    }
    return at;
}

std::vector<int64_t> MemberIds(const StoredRoute& ro, const Pairing& stations, bool old_side) {
    std::vector<int64_t> ids;
    ids.reserve(ro.members.size());
    for (const StoredMember& m : ro.members)
        ids.push_back(old_side ? OldId(stations, m.station) : NewId(stations, m.station));
    return ids;
}

// A station left over whose index, reading and links (by route) stayed
// was renamed; so was a route whose index and members stayed.
void PairRenamed(Side& o, Side& n, Pairings& p) {
    std::vector<bool> asked(std::min(o.d.stations.size(), n.d.stations.size()));
    bool any = false;
    for (std::size_t i = 0; i < asked.size(); ++i)
        any |= asked[i] =
            p.stations.old_to_new[i] < 0 && p.stations.new_to_old[i] < 0 && o.reading[i] == n.reading[i];
    if (any) {
        asked.resize(std::max(o.d.stations.size(), n.d.stations.size()), false);
        const auto old_at = LinksAt(o.d, asked), new_at = LinksAt(n.d, asked);
        for (std::size_t i = 0; i < std::min(o.d.stations.size(), n.d.stations.size()); ++i)
            if (asked[i] && RoutesAt(o.d, old_at, i, p.routes, true) == RoutesAt(n.d, new_at, i, p.routes, false))
                p.stations.Pair(i, i);
    }
    for (std::size_t r = 0; r < std::min(o.d.routes.size(), n.d.routes.size()); ++r)
        if (p.routes.old_to_new[r] < 0 && p.routes.new_to_old[r] < 0 &&
            MemberIds(o.d.routes[r], p.stations, true) == MemberIds(n.d.routes[r], p.stations, false))
            p.routes.Pair(r, r);
}

Pairings Pair(Side& o, Side& n, const DiffOptions& options) {
    Pairings p{Pairing(o.d.stations.size(), n.d.stations.size()), Pairing(o.d.routes.size(), n.d.routes.size()),
               Pairing(o.d.links.size(), n.d.links.size())};
    if (options.by_index) {
        PairByIndex(p.stations);
        PairByIndex(p.routes);
    } else {
        // Stations by name and reading, then by name alone (a reading
        // changed), routes by name; a name that cannot be fetched pairs
        // with none.
        auto named = [](const Side& s) {
            return [&s](std::size_t i) {
                const int64_t name = s.station_name[i];
                return name < 0 ? -1 : Key(name, s.reading[i] + 1);
            };
        };
        PairByKey(p.stations, named(o), named(n));
        PairByKey(p.stations, [&](std::size_t i) { return o.station_name[i]; },
                  [&](std::size_t j) { return n.station_name[j]; });
        PairByKey(p.routes, [&](std::size_t i) { return o.route_name[i]; },
                  [&](std::size_t j) { return n.route_name[j]; });
        PairRenamed(o, n, p);
    }
    PairByKey(p.links,
              [&](std::size_t i) {
                  const StoredLink& l = o.d.links[i];
                  return Key(OldId(p.stations, l.s_id), OldId(p.routes, l.r_id));
              },
              [&](std::size_t j) {
                  const StoredLink& l = n.d.links[j];
                  return Key(NewId(p.stations, l.s_id), NewId(p.routes, l.r_id));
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
        if (o.station_name[i] != n.station_name[j])
            out.Change(key, "name", DiffValue::Text(o.labels.Station(static_cast<int32_t>(i))),
                       DiffValue::Text(n.labels.Station(static_cast<int32_t>(j))));
        if (o.reading[i] != n.reading[j]) out.Change(key, "reading", o.Reading(i), n.Reading(j));
        if (o.d.stations[i].work != n.d.stations[j].work)
            out.Change(key, "work", DiffValue::Number(o.d.stations[i].work), DiffValue::Number(n.d.stations[j].work));
    }
    for (std::size_t j = 0; j < p.new_to_old.size(); ++j)
        if (p.new_to_old[j] < 0) out.Add(n.Station(static_cast<int64_t>(j)), StationRecord(n, j));
}

DiffValue Company(Side& s, std::size_t r) { return DiffValue::Text(cp932::ToUtf8(s.CompanyBytes(r), s.names)); }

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
        if (o.route_name[i] != n.route_name[j])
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
        for (uint16_t k = s.d.node_head[l]; k != 0xFFFF && k < s.d.nodes.size() && nodes < s.d.nodes.size();
             k = s.d.nodes[k].next)
            ++nodes;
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
                  return Key(OldId(links, g.link), OldId(links, g.target));
              },
              [&](std::size_t j) {
                  const GraphNode& g = n.d.nodes[j];
                  return Key(NewId(links, g.link), NewId(links, g.target));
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
    TextIds texts;
    Side o(old_data, texts, options.names), n(new_data, texts, options.names);
    o.Count(texts.Size());
    n.Count(texts.Size());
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
