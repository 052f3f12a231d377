// The reports' errors (docs/check.md, "The reports"): after a good load,
// each report kind of the viewer reaches records in its own order, and the
// first fault it meets is where it stops. The walks here visit the records
// as the reports do.
#include <unordered_map>

#include "dataset/check_context.h"

namespace dataset::check {
namespace {

using namespace layout;

constexpr uint16_t kNodeEnd = 0xFFFF;

// The record field whose value a report cannot use.
enum class Where : uint8_t {
    kLinkStation,  // a: link
    kLinkRoute,    // a: link
    kNodeTarget,   // a: node
    kNameOrder,    // a: position
    kMember,       // a: route, b: member
    kStationName,  // a: station
    kStationYomi,  // a: station
    kRouteName,    // a: route
};

struct Fault {
    Where where;
    int32_t a = 0, b = 0;
    StopSite stop;
    uint64_t Key() const {
        return (uint64_t{static_cast<uint8_t>(where)} << 40) | (uint64_t{static_cast<uint32_t>(a) & 0xFFFFF} << 20) |
               (static_cast<uint32_t>(b) & 0xFFFFF);
    }
};

// The stop that fetching name k meets, if any; none as well where the load
// stopped before the name's index entry was read.
std::optional<StopSite> NameStop(const Data& d, int32_t k) {
    if (k < 0 || k >= d.num_name) return StopSite::kNameNumber;
    if (static_cast<std::size_t>(k) >= d.name_index.size()) return std::nullopt;
    if (d.name_index[static_cast<std::size_t>(k)] >= d.size_name) return StopSite::kNameOffset;
    return std::nullopt;
}

// The graph a check walks: the data's own, or one built for the check
// where the data was read without it.
struct Graph {
    std::span<const GraphNode> nodes;
    std::span<const uint16_t> heads;
};

// Walks one report kind (no range, no chain-length filter) in the viewer's
// order of accesses and tells sink every fault it meets; a sink that returns
// false ends the walk. Records the load did not reach are not visited.
template <class Sink>
class Walker {
  public:
    Walker(const Data& d, const Graph& g, int kind, Sink& sink) : d_(d), g_(g), kind_(kind), sink_(sink) {}

    void Run() {
        switch (kind_) {
            case 1: Links(); break;
            case 2: Chains(); break;
            case 3: NameOrder(); break;
            case 4: Routes(false); break;
            case 6: Stations(); break;
            case 7: Routes(true); break;
            default: break;  // kind 0 and the kinds without a report print the counts
        }
    }

  private:
    bool Report(Where w, int32_t a, int32_t b, StopSite s) {
        if (!halt_ && !sink_(Fault{w, a, b, s}, kind_)) halt_ = true;
        return false;
    }
    bool Station(int16_t s, Where via, int32_t a, int32_t b) {
        if (s >= d_.num_s) return Report(via, a, b, StopSite::kStationHigh);
        if (s < 0) return Report(via, a, b, StopSite::kStationLow);
        return static_cast<std::size_t>(s) < d_.stations.size();
    }
    bool Route(int16_t r, Where via, int32_t a) {
        if (r >= d_.num_r) return Report(via, a, 0, StopSite::kRouteHigh);
        if (r < 0) return Report(via, a, 0, StopSite::kRouteLow);
        return static_cast<std::size_t>(r) < d_.routes.size();
    }
    void Name(int32_t k, Where w, int32_t a) {
        if (const std::optional<StopSite> s = NameStop(d_, k)) Report(w, a, 0, *s);
    }
    void StationName(int16_t s) { Name(d_.stations[static_cast<std::size_t>(s)].name, Where::kStationName, s); }
    void StationYomi(int16_t s) {
        const int16_t y = d_.stations[static_cast<std::size_t>(s)].yomi;
        if (y >= 0) Name(y, Where::kStationYomi, s);
    }
    void RouteName(int16_t r) { Name(d_.routes[static_cast<std::size_t>(r)].name, Where::kRouteName, r); }

    // A link's station and route with their names, as kinds 1 and 2 write them.
    void LinkNames(std::size_t i) {
        const StoredLink& l = d_.links[i];
        const auto li = static_cast<int32_t>(i);
        if (Station(l.s_id, Where::kLinkStation, li, 0)) StationName(l.s_id);
        if (Route(l.r_id, Where::kLinkRoute, li)) RouteName(l.r_id);
    }

    std::size_t Count(int32_t n, std::size_t have) const {
        return n <= 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(n), have);
    }

    void Links() {
        const std::size_t n = Count(d_.num_adj, d_.links.size());
        for (std::size_t i = 0; i < n && !halt_; ++i) LinkNames(i);
    }

    void Chains() {
        const std::size_t n = Count(d_.num_adj, std::min(d_.links.size(), g_.heads.size()));
        for (std::size_t i = 0; i < n && !halt_; ++i) {
            if (g_.heads[i] == kNodeEnd) continue;  // an empty chain gets no block
            LinkNames(i);
            std::size_t steps = 0;
            for (uint16_t at = g_.heads[i]; at != kNodeEnd && at < g_.nodes.size() && !halt_;
                 at = g_.nodes[at].next) {
                if (++steps > g_.nodes.size()) break;  // a chain never holds a node twice
                const uint16_t t = g_.nodes[at].target;
                if (t >= d_.num_adj) {
                    Report(Where::kNodeTarget, at, 0, StopSite::kTarget);
                    continue;
                }
                if (t < d_.links.size()) LinkNames(t);
            }
        }
    }

    void NameOrder() {
        const std::size_t n = Count(d_.num_s, d_.name_order.size());
        for (std::size_t p = 0; p < n && !halt_; ++p) {
            const int16_t s = d_.name_order[p];
            if (Station(s, Where::kNameOrder, static_cast<int32_t>(p), 0)) {
                StationName(s);
                StationYomi(s);
            }
        }
    }

    void Stations() {
        const std::size_t n = Count(d_.num_s, d_.stations.size());
        for (std::size_t s = 0; s < n && !halt_; ++s) {
            StationName(static_cast<int16_t>(s));
            StationYomi(static_cast<int16_t>(s));
        }
    }

    void Routes(bool members) {
        const std::size_t n = Count(d_.num_r, d_.routes.size());
        for (std::size_t r = 0; r < n && !halt_; ++r) {
            RouteName(static_cast<int16_t>(r));
            if (!members) continue;
            const StoredRoute& ro = d_.routes[r];
            const std::size_t m = Count(ro.num_sta, ro.members.size());
            for (std::size_t j = 0; j < m && !halt_; ++j) {
                const int16_t s = ro.members[j].station;
                if (Station(s, Where::kMember, static_cast<int32_t>(r), static_cast<int32_t>(j))) StationName(s);
            }
        }
    }

    const Data& d_;
    const Graph& g_;
    const int kind_;
    Sink& sink_;
    bool halt_ = false;
};

template <class Sink>
void Walk(const Data& d, const Graph& g, int kind, Sink& sink) {
    Walker<Sink>(d, g, kind, sink).Run();
}

// Whether any record holds a fault that a report could meet. Every report
// reaches all the records of its tables (kind 1 every link, 2 every node, 3
// every name order position, 4 every route, 6 every station, 7 every
// member), so a file without one gets through every kind; one pass over the
// tables spares the walks of a file that is sound.
// The largest of field(r), taken as unsigned 16-bit, over the n records at
// p (0 for none): in four independent runs, so that each record costs a
// load and a comparison.
template <class T, class Field>
uint16_t TopOf(const T* p, std::size_t n, Field field) {
    uint16_t a = 0, b = 0, c = 0, e = 0;
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        a = std::max(a, static_cast<uint16_t>(field(p[i])));
        b = std::max(b, static_cast<uint16_t>(field(p[i + 1])));
        c = std::max(c, static_cast<uint16_t>(field(p[i + 2])));
        e = std::max(e, static_cast<uint16_t>(field(p[i + 3])));
    }
    for (; i < n; ++i) a = std::max(a, static_cast<uint16_t>(field(p[i])));
    return std::max(std::max(a, b), std::max(c, e));
}

bool AnyFault(const Data& d) {
    // An index is in range when, taken as unsigned, it is below the count:
    // a negative one is 32,768 or more. So each table needs only the largest
    // of its indexes, a loop without branches.
    const auto ns = static_cast<uint16_t>(std::max<int16_t>(d.num_s, 0));
    const auto nr = static_cast<uint16_t>(std::max<int16_t>(d.num_r, 0));
    const auto nn = static_cast<uint16_t>(std::max<int16_t>(d.num_name, 0));
    const auto na = static_cast<uint16_t>(std::max<int16_t>(d.num_adj, 0));
    auto u = [](int16_t v) { return static_cast<uint16_t>(v); };
    uint16_t top_station = 0;
    bool station_refs = !d.links.empty() || !d.name_order.empty();
    for (const StoredRoute& ro : d.routes) {
        station_refs |= !ro.members.empty();
        top_station = std::max(top_station, TopOf(ro.members.data(), ro.members.size(),
                                                  [](const StoredMember& m) { return m.station; }));
    }
    const StoredLink* const links = d.links.data();
    top_station = std::max(top_station, TopOf(links, d.links.size(), [](const StoredLink& l) { return l.s_id; }));
    const uint16_t top_route = TopOf(links, d.links.size(), [](const StoredLink& l) { return l.r_id; });
    // A node's target is its entry's: the entries that make nodes hold them.
    const std::size_t node_entries = NodeEntries(d);
    const uint16_t top_target = TopOf(d.entries.data(), node_entries, [](const StoredEntry& e) {
        return static_cast<uint16_t>(e.a_idx & kTargetMask);
    });
    top_station = std::max(top_station, TopOf(d.name_order.data(), d.name_order.size(), [](int16_t s) { return s; }));
    if (station_refs && top_station >= ns) return true;
    if (!d.links.empty() && top_route >= nr) return true;
    if (node_entries > 0 && top_target >= na) return true;

    // Names: a number out of the pool, or one whose index entry points
    // beyond the text (only for the entries the load read).
    const std::size_t indexed = d.name_index.size();
    const uint16_t top_offset = TopOf(d.name_index.data(), indexed, [](uint16_t off) { return off; });
    const bool offsets_ok = indexed == 0 || top_offset < d.size_name;
    // A reading below 0 is none: the largest reading taken as signed, from
    // 0, is the largest one used.
    const StoredStation* const stations = d.stations.data();
    uint16_t top_name = TopOf(stations, d.stations.size(), [](const StoredStation& st) { return st.name; });
    // Readings below 0 count as 0 here: max with 0 keeps them from the top.
    top_name = std::max(top_name, TopOf(stations, d.stations.size(), [](const StoredStation& st) {
                                      return std::max<int16_t>(st.yomi, 0);
                                  }));
    for (const StoredRoute& ro : d.routes) top_name = std::max(top_name, u(ro.name));
    const bool named = !d.stations.empty() || !d.routes.empty();
    if (named && top_name >= nn) return true;
    if (offsets_ok || !named) return false;
    // Some index entry points beyond the text: which names are used decides.
    auto name_bad = [&](int16_t k) {
        const auto uk = static_cast<std::size_t>(u(k));
        return uk < indexed && d.name_index[uk] >= d.size_name;
    };
    for (const StoredStation& st : d.stations)
        if (name_bad(st.name) || (st.yomi >= 0 && name_bad(st.yomi))) return true;
    for (const StoredRoute& ro : d.routes)
        if (name_bad(ro.name)) return true;
    return false;
}

// The first fault that report kind meets, if any (a good load assumed).
std::optional<Fault> FirstFault(const Data& d, const Graph& g, int kind) {
    std::optional<Fault> first;
    auto sink = [&](const Fault& f, int) {
        first = f;
        return false;
    };
    Walk(d, g, kind, sink);
    return first;
}

// One fault that some report reaches, with the kinds that reach it.
struct Reached {
    Fault fault;
    unsigned kinds = 0;  // every kind whose walk meets it
    unsigned first = 0;  // the kinds for which it is the first fault
};

using Outcome = std::array<std::optional<ViewerStop>, kViewerKinds.size()>;

// The errors of the reports: each kind walked in turn, every fault it meets
// noted with the kinds that meet it, then one notice per fault in record
// order.
class Reports {
  public:
    Reports(Context& c, Outcome* outcome) : c_(c), outcome_(outcome) {}

    void Run() {
        if (!AnyFault(c_.d)) return;
        if (HasGraph(c_.d)) {
            graph_ = {c_.d.nodes, c_.d.node_head};
        } else {
            BuildGraph(c_.d, &own_nodes_, &own_heads_);
            graph_ = {own_nodes_, own_heads_};
        }
        std::vector<Reached> reached;
        std::unordered_map<uint64_t, std::size_t> at;
        for (std::size_t ki = 0; ki < kViewerKinds.size(); ++ki) {
            const int kind = kViewerKinds[ki];
            bool first = true;
            auto sink = [&](const Fault& f, int k) {
                auto [it, fresh] = at.emplace(f.Key(), reached.size());
                if (fresh) reached.push_back({f});
                Reached& e = reached[it->second];
                e.kinds |= 1u << k;
                if (first) {
                    e.first |= 1u << k;
                    if (!c_.d.load_stop) (*outcome_)[ki] = StopAt(f.stop);
                }
                first = false;
                return true;
            };
            Walk(c_.d, graph_, kind, sink);
        }
        // Each code's notices in record order.
        std::stable_sort(reached.begin(), reached.end(), [](const Reached& x, const Reached& y) {
            if (x.fault.where != y.fault.where) return x.fault.where < y.fault.where;
            if (x.fault.a != y.fault.a) return x.fault.a < y.fault.a;
            return x.fault.b < y.fault.b;
        });
        for (const Reached& e : reached) Report(e);
    }

  private:
    // What the viewer does with a fault that reports reach.
    std::string ReachTail(const Reached& e) {
        const std::string text = StopText(StopAt(e.fault.stop));
        if (c_.d.load_stop)
            return "; kestview " + Kinds(e.kinds) + " would stop here with " + text + ", but its loader stops first";
        if (e.first == 0)
            return "; kestview " + Kinds(e.kinds) + " would stop here with " + text + ", but " +
                   (OneKind(e.kinds) ? "stops" : "stop") + " earlier";
        std::string m = "; kestview " + Kinds(e.first) + (OneKind(e.first) ? " stops" : " stop") + " here with " + text;
        const unsigned later = e.kinds & ~e.first;
        if (later)
            m += ", and " + Kinds(later) + (OneKind(later) ? " reaches" : " reach") + " it after stopping earlier";
        return m;
    }

    std::string BadName(const std::string& whose, int32_t k, StopSite s) {
        if (s == StopSite::kNameNumber) {
            if (c_.d.num_name <= 0)
                return whose + " is name " + Dec(k) + ", but the file has no names (num_name is " + Dec(c_.d.num_name) + ")";
            return whose + " is name " + Dec(k) + ", but the file has " +
                   Plural(static_cast<uint64_t>(c_.d.num_name), "name", "names") + " (0 to " + Dec(c_.d.num_name - 1) + ")";
        }
        return whose + " is name " + Dec(k) + ", whose text offset " + Num(uint64_t{c_.d.name_index[static_cast<std::size_t>(k)]}) +
               " (name index entry " + Dec(k) + ") is not below the " + Plural(c_.d.size_name, "byte", "bytes") +
               " of name text";
    }

    void Report(const Reached& e) {
        const Fault& f = e.fault;
        const auto ua = static_cast<std::size_t>(f.a);
        switch (f.where) {
            case Where::kLinkStation:
                c_.Note(Code::K101, f.a, c_.d.links[ua].offset + adj::kStation, [&] {
                    return "link " + Dec(f.a) + " names " + c_.OutOfStations(c_.d.links[ua].s_id) + ReachTail(e);
                });
                break;
            case Where::kLinkRoute:
                c_.Note(Code::K102, f.a, c_.d.links[ua].offset + adj::kRoute, [&] {
                    return "link " + Dec(f.a) + " names " + c_.OutOfRoutes(c_.d.links[ua].r_id) + ReachTail(e);
                });
                break;
            case Where::kNodeTarget: {
                const GraphNode& n = graph_.nodes[ua];
                c_.Note(Code::K103, n.link, NodeEntryOffset(n), [&] {
                    return c_.LinkLabel(n.link) + " leads to link " + Dec(n.target) + " (node " + Dec(f.a) +
                           "), but the file has " +
                           (c_.d.num_adj > 0 ? Plural(static_cast<uint64_t>(c_.d.num_adj), "link", "links")
                                           : std::string("no links")) +
                           ReachTail(e);
                });
                break;
            }
            case Where::kNameOrder:
                c_.Note(Code::K201, f.a,
                      c_.d.station_order_start + uint64_t{kOrderSize} * ua + order::kName, [&] {
                          return "position " + Dec(f.a) + " of the name order holds " +
                                 c_.OutOfStations(c_.d.name_order[ua]) + ReachTail(e);
                      });
                break;
            case Where::kMember: {
                const StoredRoute& ro = c_.d.routes[ua];
                const auto j = static_cast<std::size_t>(f.b);
                c_.Note(Code::K401, f.a, ro.offset + kRouteHeadSize + uint64_t{kMemberSize} * j, [&] {
                    return "member " + Dec(f.b) + " of " + c_.RouteLabel(f.a) + " is " +
                           c_.OutOfStations(ro.members[j].station) + ReachTail(e);
                });
                break;
            }
            case Where::kStationName:
            case Where::kStationYomi: {
                const StoredStation& st = c_.d.stations[ua];
                const bool yomi = f.where == Where::kStationYomi;
                const int32_t k = yomi ? st.yomi : st.name;
                const Code code = f.stop == StopSite::kNameNumber ? Code::K301 : Code::K302;
                c_.Note(code, "stations", f.a, StationOffset(c_.d, ua) + (yomi ? station::kYomi : station::kName), [&] {
                    const std::string whose =
                        yomi ? c_.StationLabel(f.a) + "'s reading" : "the name of station " + Dec(f.a);
                    return BadName(whose, k, f.stop) + ReachTail(e);
                });
                break;
            }
            case Where::kRouteName: {
                const StoredRoute& ro = c_.d.routes[ua];
                const Code code = f.stop == StopSite::kNameNumber ? Code::K301 : Code::K302;
                c_.Note(code, "routes", f.a, ro.offset + route::kName, [&] {
                    return BadName("the name of route " + Dec(f.a), ro.name, f.stop) + ReachTail(e);
                });
                break;
            }
        }
    }

    // Where the entry lies whose value a node takes: the last of its link's
    // entries that stores its target.
    int64_t NodeEntryOffset(const GraphNode& n) const {
        const StoredLink& l = c_.d.links[n.link];
        const std::span<const StoredEntry> entries = c_.d.EntriesOf(l);
        for (std::size_t k = entries.size(); k-- > 0;)
            if ((entries[k].a_idx & kTargetMask) == n.target) return EntryOffset(l, k);
        return l.offset;
    }

    Context& c_;
    Outcome* outcome_;
    // The graph the reports' walks take: the data's own, or one built here.
    Graph graph_;
    std::vector<GraphNode> own_nodes_;
    std::vector<uint16_t> own_heads_;
};

}  // namespace

void ReportRules(Context& c, Outcome* outcome) { Reports(c, outcome).Run(); }

}  // namespace dataset::check

namespace dataset {

std::optional<ViewerStop> ViewerOutcome(const Data& d, int kind) {
    if (d.load_stop) return d.load_stop;
    if (!check::AnyFault(d)) return std::nullopt;
    std::vector<GraphNode> nodes;
    std::vector<uint16_t> heads;
    if (!HasGraph(d)) BuildGraph(d, &nodes, &heads);
    const check::Graph g = HasGraph(d) ? check::Graph{d.nodes, d.node_head} : check::Graph{nodes, heads};
    if (const std::optional<check::Fault> f = check::FirstFault(d, g, kind)) return StopAt(f->stop);
    return std::nullopt;
}

}  // namespace dataset
