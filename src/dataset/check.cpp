// Every rule of the format and of the viewer, applied to what the reader
// decoded. An error is a fault that ends some report of the viewer (or its
// loader) before the report is whole; the reports' walks below visit the
// records in the order the viewer's reports do, so that the first fault a
// walk meets is where that report stops. Warnings are data the viewer gets
// through but that no file of this system holds; infos are facts about the
// network that a maintainer wants to see.
#include "check.h"

#include <iconv.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "cp932.h"

namespace dataset {
namespace {

using namespace layout;

constexpr uint16_t kNodeEnd = 0xFFFF;

// ---- Text pieces of the messages.

// A quantity, with thousands separated: 36,000.
std::string Num(uint64_t v) {
    std::string digits = std::to_string(v);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}
std::string Num(int64_t v) { return v < 0 ? "-" + Num(static_cast<uint64_t>(-v)) : Num(static_cast<uint64_t>(v)); }
std::string Num(uint32_t v) { return Num(static_cast<uint64_t>(v)); }

// An index or a field value, as it stands.
std::string Dec(int64_t v) { return std::to_string(v); }

std::string Hex16(uint16_t v) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string s = "0x";
    for (int sh = 12; sh >= 0; sh -= 4) s += kHex[(v >> sh) & 0xF];
    return s;
}

std::string HexBytes(std::span<const uint8_t> b) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string s;
    for (uint8_t x : b) {
        if (!s.empty()) s += ' ';
        s += kHex[x >> 4];
        s += kHex[x & 0xF];
    }
    return s;
}


std::string Plural(uint64_t n, const char* one, const char* many) { return Num(n) + " " + (n == 1 ? one : many); }

std::string StopText(const ViewerStop& s) { return "\"" + cp932::ToUtf8(s.text, cp932::BadByte::kEscape) + "\""; }

// "kind 6", "kinds 1 and 2", "kinds 1, 2 and 7", from a mask of kind bits.
std::string Kinds(unsigned mask) {
    std::vector<int> ks;
    for (int k = 0; k < 8; ++k)
        if (mask & (1u << k)) ks.push_back(k);
    std::string s = ks.size() == 1 ? "kind " : "kinds ";
    for (std::size_t i = 0; i < ks.size(); ++i) {
        if (i > 0) s += i + 1 == ks.size() ? " and " : ", ";
        s += std::to_string(ks[i]);
    }
    return s;
}
bool OneKind(unsigned mask) { return (mask & (mask - 1)) == 0; }

ViewerStop Assertion(const char* expr, const char* module, uint16_t line) {
    return AssertionStop(expr, module, line);
}
ViewerStop Fatal(const char* text) { return FatalStop(text); }

// ---- The reports' accesses.

// The stops a report can meet after a good load.
enum class Stop : uint8_t { kStationHigh, kStationLow, kRouteHigh, kRouteLow, kTarget, kNameNumber, kNameOffset };

ViewerStop StopOf(Stop s) {
    switch (s) {
        case Stop::kStationHigh: return Assertion("index < Num_s", "base.cpp", 214);
        case Stop::kStationLow: return Assertion("index >= 0", "base.cpp", 214);
        case Stop::kRouteHigh: return Assertion("index < Num_r", "base.cpp", 221);
        case Stop::kRouteLow: return Assertion("index >= 0", "base.cpp", 221);
        case Stop::kTarget: return Assertion("(a_idx & 0x7FFF) < Num_adj", "graph.cpp", 1702);
        case Stop::kNameNumber: return Assertion("k >= 0 && k < Num_name", "namepool.cpp", 61);
        case Stop::kNameOffset: return Assertion("off < Size_name", "namepool.cpp", 63);
    }
    return {};
}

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
    Stop stop;
    uint64_t Key() const {
        return (uint64_t{static_cast<uint8_t>(where)} << 40) | (uint64_t{static_cast<uint32_t>(a) & 0xFFFFF} << 20) |
               (static_cast<uint32_t>(b) & 0xFFFFF);
    }
};

// The stop that fetching name k meets, if any; none as well where the load
// stopped before the name's index entry was read.
std::optional<Stop> NameStop(const Data& d, int32_t k) {
    if (k < 0 || k >= d.num_name) return Stop::kNameNumber;
    if (static_cast<std::size_t>(k) >= d.name_index.size()) return std::nullopt;
    if (d.name_index[static_cast<std::size_t>(k)] >= d.size_name) return Stop::kNameOffset;
    return std::nullopt;
}

// The graph a check walks: the data's own, or one built for the check
// where the data was read without it.
struct Graph {
    std::span<const GraphNode> nodes;
    std::span<const uint16_t> heads;
};

// The entries that make nodes: the first num_node + 100 read.
std::size_t NodeEntries(const Data& d) {
    const int32_t budget = int32_t{d.header.num_node} + kExtraNodes;
    return std::min<std::size_t>(d.entries.size(), static_cast<std::size_t>(std::max<int32_t>(budget, 0)));
}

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
    bool Report(Where w, int32_t a, int32_t b, Stop s) {
        if (!halt_ && !sink_(Fault{w, a, b, s}, kind_)) halt_ = true;
        return false;
    }
    bool Station(int16_t s, Where via, int32_t a, int32_t b) {
        if (s >= d_.num_s) return Report(via, a, b, Stop::kStationHigh);
        if (s < 0) return Report(via, a, b, Stop::kStationLow);
        return static_cast<std::size_t>(s) < d_.stations.size();
    }
    bool Route(int16_t r, Where via, int32_t a) {
        if (r >= d_.num_r) return Report(via, a, 0, Stop::kRouteHigh);
        if (r < 0) return Report(via, a, 0, Stop::kRouteLow);
        return static_cast<std::size_t>(r) < d_.routes.size();
    }
    void Name(int32_t k, Where w, int32_t a) {
        if (const std::optional<Stop> s = NameStop(d_, k)) Report(w, a, 0, *s);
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
                    Report(Where::kNodeTarget, at, 0, Stop::kTarget);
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

// ---- The checker.

struct Bucket {
    int code = 0;
    Severity severity = Severity::kError;
    const char* section = "";
    std::vector<Notice> listed;
    std::size_t dropped = 0;
};

// One fault that some report reaches, with the kinds that reach it.
struct Reached {
    Fault fault;
    unsigned kinds = 0;  // every kind whose walk meets it
    unsigned first = 0;  // the kinds for which it is the first fault
};

class Checker {
  public:
    Checker(const ReadResult& r, const CheckOptions& options)
        : r_(r), d_(r.data), per_code_(options.per_code), errors_only_(options.errors_only) {
        auto count = [](int16_t n) { return static_cast<std::size_t>(std::max<int16_t>(n, 0)); };
        stations_read_ = d_.stations.size() == count(d_.num_s);
        orders_read_ = d_.name_order.size() == count(d_.num_s) && d_.yomi_order.size() == count(d_.num_s);
        routes_read_ = d_.routes.size() == count(d_.num_r) &&
                       std::all_of(d_.routes.begin(), d_.routes.end(), [&](const StoredRoute& ro) {
                           return ro.members.size() == count(ro.num_sta);
                       });
        names_read_ = d_.name_index.size() == count(d_.num_name) && d_.name_text.size() == d_.size_name;
        links_read_ = d_.link_run.complete;
        station_lim_ = static_cast<uint32_t>(std::min<std::size_t>(count(d_.num_s), d_.stations.size()));
        route_lim_ = static_cast<uint32_t>(std::min<std::size_t>(count(d_.num_r), d_.routes.size()));
        name_lim_ = names_read_ ? static_cast<uint32_t>(std::min<std::size_t>(count(d_.num_name), d_.name_index.size())) : 0;
    }

    Assessment Run() {
        for (std::optional<ViewerStop>& k : outcome_) k = d_.load_stop;
        if (d_.load_stop) LoadErrors();
        if (d_.header.complete && d_.header.magic_ok) {
            // The reports run only after a good load: where the loader stops,
            // its stop is what kestview does. The rules of a section apply
            // where the loader read all of it; past a short read the bytes
            // it took for records are not the file's records.
            if (!d_.load_stop) ReportErrors();
            if (!errors_only_) {
                HeaderRules();
                // Each code comes from one rule, so the rules' order is free:
                // the names' rule first learns each text's length in one scan.
                if (stations_read_ && routes_read_ && names_read_) NameRules();
                if (links_read_) LinkRules();
                if (stations_read_) StationRules();
                if (routes_read_) RouteRules();
                if (!d_.load_stop) FileRules();
            }
        }
        Assessment a;
        a.notices = Assemble(&a.folded);
        a.kestview = outcome_;
        return a;
    }

  private:
    // ---- Emitting notices: at most per_code_ of a code, each message made
    // only when it is listed.
    template <class F>
    void Emit(int code, Severity sev, const char* section, int64_t index, int64_t offset, F&& message) {
        if (full_[static_cast<std::size_t>(code)]) {  // the common case of a code met many times
            ++dropped_[static_cast<std::size_t>(code)];
            return;
        }
        uint16_t& slot = slot_[static_cast<std::size_t>(code)];
        if (slot == 0) {
            buckets_.push_back({code, sev, section, {}, 0});
            slot = static_cast<uint16_t>(buckets_.size());
        }
        // A code is marked full as it lists its last: every notice that
        // reaches here is listed.
        Bucket& b = buckets_[slot - 1u];
        Notice n;
        n.code = Code(code);
        n.severity = sev;
        n.section = section;
        n.index = index;
        n.offset = offset;
        n.message = message();
        b.listed.push_back(std::move(n));
        if (per_code_ != 0 && b.listed.size() >= per_code_) full_[static_cast<std::size_t>(code)] = true;
    }
    template <class F>
    void Error(int code, const char* section, int64_t index, int64_t offset, F&& message) {
        Emit(code, Severity::kError, section, index, offset, std::forward<F>(message));
    }
    template <class F>
    void Warning(int code, const char* section, int64_t index, int64_t offset, F&& message) {
        Emit(code, Severity::kWarning, section, index, offset, std::forward<F>(message));
    }
    template <class F>
    void Info(int code, const char* section, int64_t index, int64_t offset, F&& message) {
        Emit(code, Severity::kInfo, section, index, offset, std::forward<F>(message));
    }

    static std::string Code(int code) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "K%03d", code);
        return buf;
    }

    std::vector<Notice> Assemble(std::size_t* folded) {
        std::vector<Notice> out = r_.notices;
        std::size_t left_out = 0;
        std::sort(buckets_.begin(), buckets_.end(), [](const Bucket& x, const Bucket& y) {
            return x.severity != y.severity ? x.severity < y.severity : x.code < y.code;
        });
        for (Bucket& b : buckets_) {
            b.dropped += dropped_[static_cast<std::size_t>(b.code)];
            for (Notice& n : b.listed) out.push_back(std::move(n));
            if (b.dropped == 0) continue;
            left_out += b.dropped;
            Notice n;
            n.code = Code(b.code);
            n.severity = b.severity;
            n.section = b.section;
            n.message = "and " + Num(static_cast<uint64_t>(b.dropped)) + " more " +
                        (b.dropped == 1 ? "notice" : "notices") + " of " + Code(b.code) + ", not listed";
            out.push_back(std::move(n));
        }
        if (folded) *folded = left_out;
        return out;
    }

    // ---- Names and labels for the messages.

    // A name in quotes, in UTF-8; a byte that does not decode is escaped.
    std::string Quote(std::string_view sjis) {
        std::string q = "\"";
        quote_.Append(sjis, q);
        q += '"';
        return q;
    }

    struct NameBytes {
        std::string_view bytes;
        bool cut = false;
    };

    // Name k as the viewer shows it; k must fetch without a stop. A name
    // is its text offset's: each offset is looked up once, however many
    // name numbers share it.
    [[gnu::always_inline]] NameBytes Fetch(int32_t k) {
        const uint32_t off = d_.name_index[static_cast<std::size_t>(k)];
        if (off < text_len_.size() && text_len_[off] < kCut)
            return {std::string_view(d_.name_text.data() + off, text_len_[off]), false};
        return FetchOnce(k, off);
    }
    static constexpr uint8_t kCut = 0xFE, kUnknown = 0xFF;

    [[gnu::noinline]] NameBytes FetchOnce(int32_t k, uint32_t off) {
        if (text_len_.empty()) text_len_.assign(d_.size_name, kUnknown);
        const NameRef ref = NameAt(d_, k);
        const NameBytes nb{ref.bytes, ref.cut};
        text_len_[off] = nb.cut || nb.bytes.size() >= kCut ? kCut : static_cast<uint8_t>(nb.bytes.size());
        return nb;
    }

    // Whether name k's text decodes as CP932, once per text offset.
    bool Valid(int32_t k) {
        const uint32_t off = d_.name_index[static_cast<std::size_t>(k)];
        if (text_ok_.empty()) text_ok_.assign(d_.size_name, 0);
        uint8_t& ok = text_ok_[off];
        if (ok == 0) ok = cp_.Decodes(Fetch(k).bytes) ? 1 : 2;
        return ok == 1;
    }

    // What name k's text is, once per text offset: kTextKnown, with
    // kTextEmpty, kTextBad (not CP932) and kTextCut as they hold. k must
    // fetch without a stop.
    static constexpr uint8_t kTextKnown = 1, kTextEmpty = 2, kTextBad = 4, kTextCut = 8;
    [[gnu::always_inline]] uint8_t TextFacts(int32_t k) {
        const uint32_t off = d_.name_index[static_cast<std::size_t>(k)];
        if (off < text_facts_.size() && text_facts_[off] != 0) return text_facts_[off];
        return TextFactsOnce(k, off);
    }
    [[gnu::noinline]] uint8_t TextFactsOnce(int32_t k, uint32_t off) {
        if (text_facts_.empty()) text_facts_.assign(d_.size_name, 0);
        // A text that ends within the bytes read and the viewer's buffer is
        // the bytes up to its terminator: one scan finds its end and decodes
        // it. Any other (cut, or running past the bytes read) is fetched.
        const std::size_t have = d_.name_text.size();
        if (off < have) {
            const auto* p = reinterpret_cast<const uint8_t*>(d_.name_text.data()) + off;
            const std::size_t lim = std::min<std::size_t>({kNameBufSize, have - off, uint32_t{d_.size_name} - off});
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
                        ++i;
                        break;
                    }
                    ok = ok && cp_.Pair(b, t);
                    i += 2;
                } else {
                    ok = ok && cp_.Single(b);
                    ++i;
                }
            }
            if (i < lim) {
                if (text_len_.empty()) text_len_.assign(d_.size_name, kUnknown);
                if (i < kCut) text_len_[off] = static_cast<uint8_t>(i);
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

    // Whether name k is shown: a name of a pool read whole, fetched without
    // a stop.
    bool Fetchable(int32_t k) const {
        return static_cast<uint32_t>(k) < name_lim_ && d_.name_index[static_cast<std::size_t>(k)] < d_.size_name;
    }

    bool HasStation(int32_t s) const { return static_cast<uint32_t>(s) < station_lim_; }
    bool HasRoute(int32_t r) const { return static_cast<uint32_t>(r) < route_lim_; }

    std::string StationLabel(int32_t s) {
        std::string l = "station " + Dec(s);
        if (HasStation(s)) {
            const int16_t k = d_.stations[static_cast<std::size_t>(s)].name;
            if (Fetchable(k) && !Fetch(k).bytes.empty()) l += " " + Quote(Fetch(k).bytes);
        }
        return l;
    }
    std::string RouteLabel(int32_t r) {
        std::string l = "route " + Dec(r);
        if (HasRoute(r)) {
            const int16_t k = d_.routes[static_cast<std::size_t>(r)].name;
            if (Fetchable(k) && !Fetch(k).bytes.empty()) l += " " + Quote(Fetch(k).bytes);
        }
        return l;
    }
    // "link 5 (新宿 on JR山手線)", with the names the link's indexes reach.
    std::string LinkLabel(std::size_t i) {
        std::string l = "link " + Dec(static_cast<int64_t>(i));
        if (i >= n_links_) return l;
        const StoredLink& k = d_.links[i];
        std::string st, ro;
        if (HasStation(k.s_id) && Fetchable(d_.stations[static_cast<std::size_t>(k.s_id)].name))
            st = Quote(Fetch(d_.stations[static_cast<std::size_t>(k.s_id)].name).bytes);
        if (HasRoute(k.r_id) && Fetchable(d_.routes[static_cast<std::size_t>(k.r_id)].name))
            ro = Quote(Fetch(d_.routes[static_cast<std::size_t>(k.r_id)].name).bytes);
        if (st.size() > 2 && ro.size() > 2) l += " (" + st + " on " + ro + ")";
        return l;
    }

    // Where the entry lies whose value a node takes: the last of its link's
    // entries that stores its target.
    int64_t NodeEntryOffset(const GraphNode& n) const {
        const StoredLink& l = d_.links[n.link];
        const std::span<const StoredEntry> entries = d_.EntriesOf(l);
        for (std::size_t k = entries.size(); k-- > 0;)
            if ((entries[k].a_idx & kTargetMask) == n.target) return EntryOffset(l, k);
        return l.offset;
    }

    // ---- Errors: the loader.

    // Where the loader stops, and every other stop of the loader that the
    // file would meet once the first is mended.
    void LoadErrors() {
        const ViewerStop& stop = *d_.load_stop;
        const Header& h = d_.header;
        bool matched = false;
        auto tail = [&](const ViewerStop& s) {
            const bool here = s.text == stop.text && !matched;
            if (here) matched = true;
            return here ? "; kestview stops here with " + StopText(s) + ", whatever the report kind"
                        : "; once the stop before it is mended, kestview stops here with " + StopText(s);
        };

        if (!h.complete) {
            Error(1, "file", -1, static_cast<int64_t>(d_.file_size), [&] {
                return "the file is " + Plural(d_.file_size, "byte", "bytes") + " long, shorter than the " +
                       Num(kHeaderSize) + "-byte header" + tail(stop);
            });
            return;
        }
        if (!h.magic_ok) {
            Error(2, "header", -1, 0, [&] {
                std::string what = "the file starts with the bytes " +
                                   HexBytes(std::span<const uint8_t>(h.raw.data(), 4)) +
                                   ", not the magic 41 44 34 1A (\"AD4\" and 0x1A): it is not an "
                                   "intermediate data file of this system";
                return what + tail(stop);
            });
            return;
        }

        // Tables of no records, in the order the loader creates them.
        const ViewerStop no_table = Assertion("FarPtr[ Num_fardata ]", "ltool.cpp", 191);
        struct Table {
            const char* field;
            uint32_t at;
            int64_t value;
            int extra;
            const char* what;
        };
        const Table tables[] = {
            {"num_s", hdr::kNumS, h.num_s, kExtraStations, "the station table"},
            {"num_r", hdr::kNumR, h.num_r, kExtraRoutes, "the route table"},
            {"num_name", hdr::kNumName, h.num_name, 0, "the name index"},
            {"size_name", hdr::kSizeName, h.size_name, 0, "the name text table"},
        };
        auto table_error = [&](const Table& t) {
            Error(3, "header", -1, t.at, [&] {
                std::string sum = t.extra == 0 ? std::string(t.field) : std::string(t.field) + " + " + Dec(t.extra);
                return std::string(t.field) + " is " + Dec(t.value) + ": " + t.what + " would have " + sum +
                       " = 0 records, which the viewer cannot allocate" + tail(no_table);
            });
        };
        for (const Table& t : tables)
            if (static_cast<uint16_t>(t.value + t.extra) == 0) table_error(t);

        ShortRead(stop, tail);
        PoolError(tail);

        // After the station run and the flags: the adjacency table, the node
        // count, the links.
        const Table adj = {"num_adj", hdr::kNumAdj, h.num_adj, kExtraLinks, "the adjacency table"};
        if (static_cast<uint16_t>(static_cast<int16_t>(h.num_adj + kExtraLinks)) == 0) table_error(adj);
        if (h.num_node < 1) {
            Error(6, "header", -1, hdr::kNumNode, [&] {
                return "num_node is " + Dec(h.num_node) +
                       ": the loader takes only files with at least one node entry" +
                       tail(Assertion("DatHeader.num_node > 0", "datcom.cpp", 517));
            });
        } else {
            BudgetError(tail);
        }
        if (!matched) {
            // Every stop the reader models is named above; this keeps an error
            // for any other.
            Error(9, "file", -1, -1, [&] { return "kestview stops with " + StopText(stop) + " while loading the file"; });
        }
    }

    template <class Tail>
    void ShortRead(const ViewerStop& stop, Tail& tail) {
        if (stop.fatal || stop.module != "datcom.cpp") return;
        const uint64_t size = d_.file_size;
        const char* section = nullptr;
        int64_t index = -1;
        uint64_t at = 0, need = 0;
        std::string what;
        switch (stop.line) {
            case 427:
                section = "stations";
                index = static_cast<int64_t>(n_stations_);
                at = d_.station_run.start + uint64_t{kStationSize} * n_stations_;
                need = kStationSize;
                what = "the record of station " + Dec(index) + " (num_s is " + Dec(d_.num_s) + ")";
                break;
            case 439:
                section = "station order";
                index = static_cast<int64_t>(d_.yomi_order.size());
                at = d_.station_order_start + uint64_t{kOrderSize} * d_.yomi_order.size();
                need = kOrderSize;
                what = "the station order record of position " + Dec(index) + " (num_s is " + Dec(d_.num_s) + ")";
                break;
            case 450: {
                section = "routes";
                index = static_cast<int64_t>(n_routes_);
                at = d_.route_start;
                if (!d_.routes.empty()) {
                    const StoredRoute& last = d_.routes.back();
                    at = last.offset + kRouteHeadSize + uint64_t{kMemberSize} * last.members.size();
                }
                need = kRouteHeadSize;
                what = "the head of route " + Dec(index) + " (num_r is " + Dec(d_.num_r) + ")";
                break;
            }
            case 464: {
                if (d_.routes.empty()) return;
                section = "routes";
                index = static_cast<int64_t>(n_routes_ - 1);
                const StoredRoute& ro = d_.routes.back();
                at = ro.offset + kRouteHeadSize + uint64_t{kMemberSize} * ro.members.size();
                need = kMemberSize;
                what = "member " + Dec(static_cast<int64_t>(ro.members.size())) + " of route " + Dec(index) +
                       " (its member count is " + Dec(ro.num_sta) + ")";
                break;
            }
            case 479: {
                section = "name index";
                index = static_cast<int64_t>(n_names_);
                at = d_.name_index_start + uint64_t{kNameIndexSize} * n_names_;
                need = std::min<uint64_t>(2 * static_cast<uint64_t>(d_.num_name - index), 512);
                what = "the " + Num(need) + "-byte piece of the name index from entry " + Dec(index) +
                       " (num_name is " + Dec(d_.num_name) + ")";
                break;
            }
            case 494: {
                section = "name text";
                const uint64_t done = d_.name_text.size();
                at = d_.name_text_start + done;
                need = std::min<uint64_t>(d_.size_name - done, 512);
                what = "the " + Num(need) + "-byte piece of the name text from its byte " + Num(done) +
                       " (size_name is " + Num(uint64_t{d_.size_name}) + ")";
                break;
            }
            case 505: {
                section = "route flags";
                const uint64_t start = d_.flag_run.start;
                index = start < size ? static_cast<int64_t>((size - start) / kFlagSize) : 0;
                at = start + uint64_t{kFlagSize} * static_cast<uint64_t>(index);
                need = kFlagSize;
                what = "the flag word of route " + Dec(index) + " (num_r is " + Dec(d_.num_r) + ")";
                break;
            }
            case 524: {
                section = "links";
                index = static_cast<int64_t>(n_links_);
                at = d_.link_run.start;
                if (!d_.links.empty()) {
                    const StoredLink& last = d_.links.back();
                    at = last.offset + kAdjHeadSize + uint64_t{kNodeEntrySize} * last.entries_read;
                }
                need = kAdjHeadSize;
                what = "the head of link " + Dec(index) + " (num_adj is " + Dec(d_.num_adj) + ")";
                break;
            }
            case 535: {
                if (d_.links.empty()) return;
                section = "links";
                index = static_cast<int64_t>(n_links_ - 1);
                const StoredLink& l = d_.links.back();
                at = l.offset + kAdjHeadSize + uint64_t{kNodeEntrySize} * l.entries_read;
                need = kNodeEntrySize;
                what = "entry " + Dec(static_cast<int64_t>(l.entries_read)) + " of link " + Dec(index) +
                       " (its entry count is " + Dec(l.count) + ")";
                break;
            }
            default: return;
        }
        Error(4, section, index, static_cast<int64_t>(at), [&] {
            std::string m = what;
            if (at >= size)
                m += " would start at offset " + Num(at) + ", at or beyond the end of the file (" +
                     Plural(size, "byte", "bytes") + ")";
            else
                m += " at offset " + Num(at) + " needs " + Plural(need, "byte", "bytes") + ", but the file ends " +
                     Plural(size - at, "byte", "bytes") + " after it";
            return m + tail(stop);
        });
    }

    // The two member arrays of each route, carved from the 8192 units of the
    // work pool; the first route whose arrays do not fit ends the load.
    template <class Tail>
    void PoolError(Tail& tail) {
        uint32_t left = kPoolUnits;
        for (std::size_t i = 0; i < n_routes_ && static_cast<int64_t>(i) < d_.num_r; ++i) {
            const StoredRoute& ro = d_.routes[i];
            const auto bytes = static_cast<uint16_t>(2 * ro.num_sta);
            const uint32_t units = (uint32_t{bytes} + 3) / kPoolUnitSize + 1;
            if (2 * units <= left) {
                left -= 2 * units;
                continue;
            }
            Error(5, "routes", static_cast<int64_t>(i), ro.offset + route::kNumSta, [&] {
                std::string m = RouteLabel(static_cast<int32_t>(i)) + " has a member count of " + Dec(ro.num_sta) +
                                ": it asks the work pool for two member arrays of " + Num(uint64_t{bytes}) +
                                " bytes (" + Num(units) + " units of 4 bytes each, with the block's header)";
                if (2 * units > kPoolUnits)
                    m += ", more than the whole pool of " + Num(kPoolUnits) + " units";
                else
                    m += ", but only " + Num(left) + " of the pool's " + Num(kPoolUnits) + " units are left";
                return m + tail(Fatal("E000:Out of near-memory(-m)"));
            });
            return;
        }
    }

    template <class Tail>
    void BudgetError(Tail& tail) {
        const int64_t budget = int64_t{d_.header.num_node} + kExtraNodes;
        int64_t seen = 0;
        for (std::size_t i = 0; i < n_links_; ++i) {
            const StoredLink& l = d_.links[i];
            if (seen + int64_t{l.entries_read} <= budget) {
                seen += l.entries_read;
                continue;
            }
            const auto k = static_cast<std::size_t>(budget - seen);
            const uint64_t total = d_.entries.size();
            Error(7, "links", static_cast<int64_t>(i), EntryOffset(l, k), [&] {
                return "entry " + Dec(static_cast<int64_t>(k)) + " of " + LinkLabel(i) + " is node entry " +
                       Num(static_cast<uint64_t>(budget + 1)) + " of the file, one beyond the loader's budget of num_node + 100 = " +
                       Num(static_cast<uint64_t>(budget)) + " entries (the links hold " +
                       (d_.link_run.complete ? "" : "at least ") + Num(total) + "; num_node is " +
                       Dec(d_.header.num_node) + ")" +
                       tail(Assertion("num_n", "datcom.cpp", 541));
            });
            return;
        }
    }

    // ---- Errors: the reports.

    void ReportErrors() {
        if (!AnyFault(d_)) return;
        if (HasGraph(d_)) {
            graph_ = {d_.nodes, d_.node_head};
        } else {
            BuildGraph(d_, &own_nodes_, &own_heads_);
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
                    if (!d_.load_stop) outcome_[ki] = StopOf(f.stop);
                }
                first = false;
                return true;
            };
            Walk(d_, graph_, kind, sink);
        }
        // Each code's notices in record order.
        std::stable_sort(reached.begin(), reached.end(), [](const Reached& x, const Reached& y) {
            if (x.fault.where != y.fault.where) return x.fault.where < y.fault.where;
            if (x.fault.a != y.fault.a) return x.fault.a < y.fault.a;
            return x.fault.b < y.fault.b;
        });
        for (const Reached& e : reached) ReportError(e);
    }

    // What the viewer does with a fault that reports reach.
    std::string ReachTail(const Reached& e) {
        const std::string text = StopText(StopOf(e.fault.stop));
        if (d_.load_stop)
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

    std::string OutOfStations(int16_t s) {
        if (s < 0) return "station " + Dec(s) + ", below 0";
        if (d_.num_s <= 0) return "station " + Dec(s) + ", but the file has no stations (num_s is " + Dec(d_.num_s) + ")";
        return "station " + Dec(s) + ", but the file has " + Plural(static_cast<uint64_t>(d_.num_s), "station", "stations");
    }
    std::string OutOfRoutes(int16_t r) {
        if (r < 0) return "route " + Dec(r) + ", below 0";
        if (d_.num_r <= 0) return "route " + Dec(r) + ", but the file has no routes (num_r is " + Dec(d_.num_r) + ")";
        return "route " + Dec(r) + ", but the file has " + Plural(static_cast<uint64_t>(d_.num_r), "route", "routes");
    }
    std::string BadName(const std::string& whose, int32_t k, Stop s) {
        if (s == Stop::kNameNumber) {
            if (d_.num_name <= 0)
                return whose + " is name " + Dec(k) + ", but the file has no names (num_name is " + Dec(d_.num_name) + ")";
            return whose + " is name " + Dec(k) + ", but the file has " +
                   Plural(static_cast<uint64_t>(d_.num_name), "name", "names") + " (0 to " + Dec(d_.num_name - 1) + ")";
        }
        return whose + " is name " + Dec(k) + ", whose text offset " + Num(uint64_t{d_.name_index[static_cast<std::size_t>(k)]}) +
               " (name index entry " + Dec(k) + ") is not below the " + Plural(d_.size_name, "byte", "bytes") +
               " of name text";
    }

    void ReportError(const Reached& e) {
        const Fault& f = e.fault;
        const auto ua = static_cast<std::size_t>(f.a);
        switch (f.where) {
            case Where::kLinkStation:
                Error(101, "links", f.a, d_.links[ua].offset + adj::kStation, [&] {
                    return "link " + Dec(f.a) + " names " + OutOfStations(d_.links[ua].s_id) + ReachTail(e);
                });
                break;
            case Where::kLinkRoute:
                Error(102, "links", f.a, d_.links[ua].offset + adj::kRoute, [&] {
                    return "link " + Dec(f.a) + " names " + OutOfRoutes(d_.links[ua].r_id) + ReachTail(e);
                });
                break;
            case Where::kNodeTarget: {
                const GraphNode& n = graph_.nodes[ua];
                Error(103, "links", n.link, NodeEntryOffset(n), [&] {
                    return LinkLabel(n.link) + " leads to link " + Dec(n.target) + " (node " + Dec(f.a) +
                           "), but the file has " +
                           (d_.num_adj > 0 ? Plural(static_cast<uint64_t>(d_.num_adj), "link", "links")
                                           : std::string("no links")) +
                           ReachTail(e);
                });
                break;
            }
            case Where::kNameOrder:
                Error(201, "station order", f.a,
                      d_.station_order_start + uint64_t{kOrderSize} * ua + order::kName, [&] {
                          return "position " + Dec(f.a) + " of the name order holds " +
                                 OutOfStations(d_.name_order[ua]) + ReachTail(e);
                      });
                break;
            case Where::kMember: {
                const StoredRoute& ro = d_.routes[ua];
                const auto j = static_cast<std::size_t>(f.b);
                Error(401, "routes", f.a, ro.offset + kRouteHeadSize + uint64_t{kMemberSize} * j, [&] {
                    return "member " + Dec(f.b) + " of " + RouteLabel(f.a) + " is " +
                           OutOfStations(ro.members[j].station) + ReachTail(e);
                });
                break;
            }
            case Where::kStationName:
            case Where::kStationYomi: {
                const StoredStation& st = d_.stations[ua];
                const bool yomi = f.where == Where::kStationYomi;
                const int32_t k = yomi ? st.yomi : st.name;
                const int code = f.stop == Stop::kNameNumber ? 301 : 302;
                Error(code, "stations", f.a, StationOffset(d_, ua) + (yomi ? station::kYomi : station::kName), [&] {
                    const std::string whose =
                        yomi ? StationLabel(f.a) + "'s reading" : "the name of station " + Dec(f.a);
                    return BadName(whose, k, f.stop) + ReachTail(e);
                });
                break;
            }
            case Where::kRouteName: {
                const StoredRoute& ro = d_.routes[ua];
                const int code = f.stop == Stop::kNameNumber ? 301 : 302;
                Error(code, "routes", f.a, ro.offset + route::kName, [&] {
                    return BadName("the name of route " + Dec(f.a), ro.name, f.stop) + ReachTail(e);
                });
                break;
            }
        }
    }

    // ---- Warnings and infos: the header and the layout.

    void HeaderRules() {
        const Header& h = d_.header;
        if (h.ofs_station < 0)
            Warning(20, "header", -1, hdr::kOfsStation, [&] {
                return "ofs_station is " + Dec(h.ofs_station) +
                       ": the loader's seek there fails, and it reads the stations from offset " +
                       Num(d_.station_run.start) + ", where its stream stood";
            });
        if (h.ofs_flags < 0)
            Warning(21, "header", -1, hdr::kOfsFlags, [&] {
                return "ofs_flags is " + Dec(h.ofs_flags) +
                       ": the loader's seek there fails, and it reads the route flags from offset " +
                       Num(d_.flag_run.start) + ", where its stream stood";
            });
        if (d_.link_run.complete && h.ofs_station >= 0 && static_cast<uint32_t>(h.ofs_station) != d_.link_run.end)
            Warning(22, "header", -1, hdr::kOfsStation, [&] {
                return "ofs_station is " + Num(static_cast<int64_t>(h.ofs_station)) +
                       ", but the adjacency section ends at offset " + Num(d_.link_run.end) +
                       " (64 + 6 x " + Plural(n_links_, "link", "links") + " + 4 x " +
                       Plural(d_.entries.size(), "entry", "entries") + ")";
            });
        if (d_.station_run.complete) {
            if (static_cast<int64_t>(h.ofs_name_index) != d_.name_index_start)
                Warning(23, "header", -1, hdr::kOfsNameIndex, [&] {
                    return "ofs_name_index is " + Num(static_cast<int64_t>(h.ofs_name_index)) +
                           ", but the name index the loader reads starts at offset " + Num(d_.name_index_start) +
                           " (the loader does not read the field)";
                });
            if (static_cast<int64_t>(h.ofs_name_text) != d_.name_text_start)
                Warning(24, "header", -1, hdr::kOfsNameText, [&] {
                    return "ofs_name_text is " + Num(static_cast<int64_t>(h.ofs_name_text)) +
                           ", but the name text the loader reads starts at offset " + Num(d_.name_text_start) +
                           " (the loader does not read the field)";
                });
            if (h.ofs_flags >= 0 && static_cast<uint32_t>(h.ofs_flags) != d_.station_run.end)
                Warning(25, "header", -1, hdr::kOfsFlags, [&] {
                    return "ofs_flags is " + Num(static_cast<int64_t>(h.ofs_flags)) +
                           ", but the name text ends at offset " + Num(d_.station_run.end);
                });
        }
        if (d_.station_run.complete) {
            int64_t members = 0;
            for (const StoredRoute& ro : d_.routes) members += std::max<int64_t>(ro.num_sta, 0);
            if (members != h.num_member)
                Warning(26, "header", -1, hdr::kNumMember, [&] {
                    return "num_member is " + Dec(h.num_member) + ", but the routes hold " +
                           Plural(static_cast<uint64_t>(members), "member", "members") +
                           " (the loader does not read the field)";
                });
        }
        if (d_.link_run.complete && h.num_node >= 1) {
            const uint64_t entries = d_.entries.size();
            const int64_t budget = int64_t{h.num_node} + kExtraNodes;
            if (static_cast<int64_t>(entries) != h.num_node && static_cast<int64_t>(entries) <= budget)
                Warning(27, "header", -1, hdr::kNumNode, [&] {
                    std::string m = "num_node is " + Dec(h.num_node) + ", but the links hold " +
                                    Plural(entries, "node entry", "node entries");
                    if (static_cast<int64_t>(entries) > h.num_node)
                        m += "; they load, as the loader budgets 100 entries beyond num_node";
                    return m;
                });
        }
        const struct {
            const char* field;
            uint32_t at;
            int16_t value;
            int extra;
            const char* what;
        } counts[] = {
            {"num_adj", hdr::kNumAdj, h.num_adj, kExtraLinks, "links"},
            {"num_s", hdr::kNumS, h.num_s, kExtraStations, "stations"},
            {"num_r", hdr::kNumR, h.num_r, kExtraRoutes, "routes"},
            {"num_name", hdr::kNumName, h.num_name, 0, "name index entries"},
        };
        for (const auto& c : counts) {
            if (c.value >= 0 || static_cast<uint16_t>(c.value + c.extra) == 0) continue;
            Warning(28, "header", -1, c.at, [&] {
                std::string m = std::string(c.field) + " is " + Dec(c.value) + ": the loader reads no " + c.what;
                if (c.extra != 0)
                    m += ", and kestview kind 0 shows the count as " + Dec(static_cast<uint16_t>(c.value));
                return m;
            });
        }
        bool reserved = false;
        for (uint32_t i = hdr::kReserved1; i < hdr::kReserved1 + hdr::kReserved1Size; ++i) reserved |= h.raw[i] != 0;
        for (uint32_t i = hdr::kReserved2; i < hdr::kReserved2 + hdr::kReserved2Size; ++i) reserved |= h.raw[i] != 0;
        if (reserved && !RunsInHeader())
            Info(31, "header", -1, hdr::kReserved1, [&] {
                return "the reserved bytes of the header (offsets 20 to 45 and 60 to 63) are not all zero: " +
                       HexBytes(std::span<const uint8_t>(h.raw.data() + hdr::kReserved1, hdr::kReserved1Size)) +
                       " / " + HexBytes(std::span<const uint8_t>(h.raw.data() + hdr::kReserved2, hdr::kReserved2Size));
            });
    }

    bool RunsInHeader() const {
        for (const dataset::Run* r : {&d_.link_run, &d_.station_run, &d_.flag_run})
            if (r->end > r->start && r->start < kHeaderSize) return true;
        return false;
    }

    // Bytes that no read covers, and bytes read twice. Only for a file that
    // loads: the runs of a stopped load end where the file does.
    void FileRules() {
        struct Span {
            uint64_t start, end;
            const char* what;
        };
        std::vector<Span> spans = {{0, kHeaderSize, "the header"}};
        if (d_.link_run.end > d_.link_run.start) spans.push_back({d_.link_run.start, d_.link_run.end, "the adjacency section"});
        if (d_.station_run.end > d_.station_run.start)
            spans.push_back({d_.station_run.start, d_.station_run.end, "the station to name text sections"});
        if (d_.flag_run.end > d_.flag_run.start) spans.push_back({d_.flag_run.start, d_.flag_run.end, "the route flags"});
        for (std::size_t i = 0; i < spans.size(); ++i) {
            for (std::size_t j = i + 1; j < spans.size(); ++j) {
                const Span& a = spans[i];
                const Span& b = spans[j];
                if (a.start < b.end && b.start < a.end) {
                    const uint64_t from = std::max(a.start, b.start), to = std::min(a.end, b.end);
                    Warning(30, "file", -1, static_cast<int64_t>(from), [&] {
                        return "the loader reads the " + Plural(to - from, "byte", "bytes") + " at offsets " + Num(from) +
                               " to " + Num(to - 1) + " both as " + a.what + " and as " + b.what;
                    });
                }
            }
        }
        std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.start < b.start; });
        uint64_t covered = 0;
        const uint64_t size = d_.file_size;
        auto gap = [&](uint64_t from, uint64_t to) {
            if (to <= from) return;
            Warning(29, "file", -1, static_cast<int64_t>(from), [&] {
                return Plural(to - from, "byte", "bytes") + " at offsets " + Num(from) + " to " + Num(to - 1) +
                       (to == size && from >= LastRead() ? " follow the last section the loader reads"
                                                         : " lie between sections; the loader never reads them");
            });
        };
        for (const Span& s : spans) {
            gap(covered, std::min(s.start, size));
            covered = std::max(covered, s.end);
        }
        gap(covered, size);
    }

    uint64_t LastRead() const {
        return std::max({uint64_t{kHeaderSize}, uint64_t{d_.link_run.end}, uint64_t{d_.station_run.end},
                         uint64_t{d_.flag_run.end}});
    }

    // ---- Warnings and infos: links and the graph.

    // Two links of one station on one route: the links of each station in
    // turn, with the first link of each route marked for that station.
    void TwinLinks() {
        std::vector<std::pair<uint32_t, uint32_t>> twins;  // (later, first), in link order
        if (!TwinsByPair(&twins)) TwinsByStation(&twins);
        for (const std::pair<uint32_t, uint32_t>& t : twins)
            Warning(115, "links", t.first, d_.links[t.first].offset, [&] {
                return LinkLabel(t.first) + " serves the same station on the same route as link " + Dec(t.second);
            });
    }

    // The first link of each (station, route), by open addressing on the
    // pair: links are met in index order, so each twin is met after the
    // first link of its pair, and the twins come in link order. Gives up
    // (false) when the pairs crowd the table, which a file could be made to
    // do.
    bool TwinsByPair(std::vector<std::pair<uint32_t, uint32_t>>* twins) {
        const std::size_t n = n_links_;
        unsigned bits = 1;
        while ((std::size_t{1} << bits) < 2 * n) ++bits;
        const std::size_t size = std::size_t{1} << bits;
        constexpr uint16_t kFree = 0xFFFF;  // link indexes are below 32,768
        std::vector<uint16_t> first(size, kFree);
        std::size_t probes = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const StoredLink& l = d_.links[i];
            if (!HasStation(l.s_id) || !HasRoute(l.r_id)) continue;
            const uint32_t key = (static_cast<uint32_t>(l.s_id) << 16) | static_cast<uint16_t>(l.r_id);
            for (std::size_t h = (key * 0x9E3779B1u) >> (32 - bits);; h = (h + 1) & (size - 1)) {
                if (++probes > 8 * n + 64) return false;
                const uint16_t f = first[h];
                if (f == kFree) {
                    first[h] = static_cast<uint16_t>(i);
                    break;
                }
                if (d_.links[f].s_id == l.s_id && d_.links[f].r_id == l.r_id) {
                    twins->push_back({static_cast<uint32_t>(i), f});
                    break;
                }
            }
        }
        return true;
    }

    // The same from the links of each station in turn, in time linear in
    // the links whatever their pairs.
    void TwinsByStation(std::vector<std::pair<uint32_t, uint32_t>>* out) {
        std::vector<std::pair<uint32_t, uint32_t>>& twins = *out;
        twins.clear();
        const std::size_t n = n_links_, ns = station_lim_;
        // The links of each station, in link order (a counting sort).
        // Link indexes and counts fit in 16 bits (num_adj is a 16-bit count).
        std::vector<uint16_t> links_at(ns + 1, 0), links_of;
        for (const StoredLink& l : d_.links)
            if (HasStation(l.s_id) && HasRoute(l.r_id)) ++links_at[static_cast<std::size_t>(l.s_id)];
        for (std::size_t i = 0; i < ns; ++i) links_at[i + 1] = static_cast<uint16_t>(links_at[i + 1] + links_at[i]);
        links_of.resize(links_at[ns]);
        for (std::size_t i = n; i-- > 0;) {
            const StoredLink& l = d_.links[i];
            if (HasStation(l.s_id) && HasRoute(l.r_id))
                links_of[--links_at[static_cast<std::size_t>(l.s_id)]] = static_cast<uint16_t>(i);
        }
        // Within a station, a link whose route an earlier link has already.
        std::vector<uint32_t> stamp(route_lim_, 0), first(route_lim_, 0);
        for (std::size_t s = 0; s < ns; ++s) {
            for (uint32_t x = links_at[s]; x < links_at[s + 1]; ++x) {
                const uint32_t i = links_of[x];
                const auto r = static_cast<std::size_t>(d_.links[i].r_id);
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

    void LinkRules() {
        const std::size_t n = n_links_;
        // The routes of each station, from the members.
        const std::size_t ns = station_lim_;
        std::vector<uint32_t> routes_at(ns + 1, 0), routes_of;
        for (const StoredRoute& ro : d_.routes)
            for (const StoredMember& m : ro.members)
                if (HasStation(m.station)) ++routes_at[static_cast<std::size_t>(m.station)];
        for (std::size_t i = 0; i < ns; ++i) routes_at[i + 1] += routes_at[i];
        routes_of.resize(routes_at[ns]);
        for (const StoredRoute& ro : d_.routes)
            for (const StoredMember& m : ro.members)
                if (HasStation(m.station))
                    routes_of[--routes_at[static_cast<std::size_t>(m.station)]] =
                        static_cast<uint32_t>(&ro - d_.routes.data());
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
        std::vector<uint8_t> links_of_station(n_stations_, 0);
        bool shared_station = false;
        const std::size_t node_entries = NodeEntries(d_);
        // Kept at hand: a notice's making could, for all the compiler knows,
        // change what the checker's members hold.
        const StoredLink* const links = d_.links.data();
        const StoredEntry* const all_entries = d_.entries.data();
        const uint32_t station_lim = station_lim_, route_lim = route_lim_;
        const bool members_known = stations_read_ && routes_read_;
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
                Warning(113, "links", li, l.offset + adj::kCount, [&] {
                    return LinkLabel(i) + " has an entry count of " + Dec(l.count) + ": the loader reads no entries for it";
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
                    Warning(110, "links", li, EntryOffset(l, k) + entry::kTarget, [&] {
                        return "entry " + Dec(static_cast<int64_t>(k)) + " of " + LinkLabel(i) + " leads to link " +
                               Dec(t) + " with the cancel bit set (a_idx " + Hex16(e.a_idx) +
                               "); the loader ignores the bit, and the transfer stays in the graph";
                    });
                if (t == i)
                    Warning(114, "links", li, EntryOffset(l, k) + entry::kTarget, [&] {
                        return "entry " + Dec(static_cast<int64_t>(k)) + " of " + LinkLabel(i) + " leads to the link itself";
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
                    Warning(111, "links", li, EntryOffset(l, k) + entry::kTarget, [&] {
                        return "entry " + Dec(static_cast<int64_t>(k)) + " of " + LinkLabel(i) + " leads to link " +
                               Dec(t) + " again (as entry " + Dec(first) + " does): the chain keeps one node there, " +
                               "with the later value " + Dec(e.value) + " instead of " + Dec(was.value);
                    });
                }
            }
            if (long_chain)
                for (const StoredEntry& e : entries) seen_at[e.a_idx & kTargetMask] = -1;

            if (members_known && has_station && has_route && !serves(l.r_id, l.s_id))
                Warning(112, "links", li, l.offset, [&] {
                    return "link " + Dec(li) + ": " + StationLabel(l.s_id) + " is not a member of " + RouteLabel(l.r_id);
                });
            // Infos of a graph that loads: a chain is empty where none of its
            // link's entries makes a node.
            if (l.entries_read == 0 || l.first_entry >= node_entries)
                Info(120, "links", li, l.offset, [&] { return LinkLabel(i) + " has no transfers (an empty chain)"; });
        }
        if (stations_read_ && routes_read_ && shared_station) TwinLinks();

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
            Info(121, "links", static_cast<int64_t>(i), d_.links[i].offset, [&] {
                return "no transfer leads to " + LinkLabel(i);
            });
        });
        if (!stations_read_) return;
        ForEachZero(links_of_station, n_stations_, [&](std::size_t s) {
            Info(122, "stations", static_cast<int64_t>(s), StationOffset(d_, s), [&] {
                return StationLabel(static_cast<int32_t>(s)) + " has no link: no route serves it in the graph";
            });
        });
    }

    // each(i) for every i below n whose byte is zero, in order.
    template <class Each>
    static void ForEachZero(const std::vector<uint8_t>& bytes, std::size_t n, Each&& each) {
        const uint8_t* const from = bytes.data();
        const uint8_t* const end = from + std::min(n, bytes.size());
        for (const uint8_t* z = from; z < end; ++z) {
            z = static_cast<const uint8_t*>(std::memchr(z, 0, static_cast<std::size_t>(end - z)));
            if (z == nullptr) break;
            each(static_cast<std::size_t>(z - from));
        }
    }

    // ---- Warnings: the stations and their orders.

    void StationRules() {
        const std::size_t ns = n_stations_;
        for (std::size_t s = 0; s < ns; ++s) {
            const StoredStation& st = d_.stations[s];
            if (st.yomi < -1)
                Warning(216, "stations", static_cast<int64_t>(s), StationOffset(d_, s) + station::kYomi, [&] {
                    return StationLabel(static_cast<int32_t>(s)) + " has the reading number " + Dec(st.yomi) +
                           ", which the viewer takes as no reading; files of this system write -1";
                });
        }
        if (d_.num_s <= 0 || !orders_read_) return;
        const auto n = static_cast<std::size_t>(d_.num_s);
        // Out of range in the name order is an error (kind 3 stops there);
        // the reading order is never read.
        OrderRules(d_.name_order, n, order::kName, "name order", 0, 210, 211);
        OrderRules(d_.yomi_order, n, order::kYomi, "reading order", 213, 214, 215);

        // The name order sorts the stations by the bytes of their names.
        const std::size_t m = std::min(n, d_.name_order.size());
        // The name at a position, if the viewer shows one there.
        auto name_at = [&](std::size_t p) -> std::optional<std::string_view> {
            const int16_t st = d_.name_order[p];
            if (!HasStation(st)) return std::nullopt;
            const int16_t k = d_.stations[static_cast<std::size_t>(st)].name;
            if (!Fetchable(k)) return std::nullopt;
            return Fetch(k).bytes;
        };
        std::optional<std::string_view> next = m > 0 ? name_at(0) : std::nullopt;
        for (std::size_t p = 0; p + 1 < m; ++p) {
            const std::optional<std::string_view> here = next;
            next = name_at(p + 1);
            if (!here || !next) continue;
            const int16_t a = d_.name_order[p], b = d_.name_order[p + 1];
            const bool after = BytesBefore(*next, *here);
            if (after)
                Warning(212, "station order", static_cast<int64_t>(p),
                        d_.station_order_start + uint64_t{kOrderSize} * p + order::kName, [&] {
                            return "position " + Dec(static_cast<int64_t>(p)) + " of the name order holds " +
                                   StationLabel(a) + ", which sorts after " + StationLabel(b) + " at position " +
                                   Dec(static_cast<int64_t>(p + 1)) + " (by the bytes of the names)";
                        });
        }
    }

    // Whether a sorts before b by their bytes taken as unsigned, as
    // char_traits<char> compares them; names are short, so inline.
    static bool BytesBefore(std::string_view a, std::string_view b) {
        if (a.data() == b.data()) return a.size() < b.size();  // one text: names often share one
        const std::size_t n = std::min(a.size(), b.size());
        for (std::size_t i = 0; i < n; ++i)
            if (a[i] != b[i]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
        return a.size() < b.size();
    }

    // A station order must list every station once.
    void OrderRules(const std::vector<int16_t>& ord, std::size_t n, uint32_t field, const char* what, int out_code,
                    int twice_code, int missing_code) {
        const std::size_t m = std::min(n, ord.size());
        std::vector<uint8_t> seen(n, 0);
        // The first position of each station, made only when one is met
        // twice (positions are below num_s).
        std::vector<int16_t> first;
        // A negative station, taken as unsigned, is out of range too.
        auto station_at = [&](std::size_t p) { return static_cast<std::size_t>(static_cast<uint16_t>(ord[p])); };
        std::size_t p = 0;
        {
            // Through pointers of their own, which a byte written cannot change.
            const int16_t* const at = ord.data();
            uint8_t* const marks = seen.data();
            for (; p < m; ++p) {  // the common case: each station at its first place
                const auto us = static_cast<std::size_t>(static_cast<uint16_t>(at[p]));
                if (us >= n || marks[us]) break;
                marks[us] = 1;
            }
        }
        for (; p < m; ++p) {
            const int16_t s = ord[p];
            const std::size_t us = station_at(p);
            const int64_t at = d_.station_order_start + int64_t{kOrderSize} * static_cast<int64_t>(p) + field;
            if (us >= n) {
                if (out_code != 0)
                    Warning(out_code, "station order", static_cast<int64_t>(p), at, [&] {
                        return "position " + Dec(static_cast<int64_t>(p)) + " of the " + what + " holds " +
                               OutOfStations(s) + " (no report reads the " + what + ")";
                    });
                continue;
            }
            if (!seen[us]) {  // the common case: its first place
                seen[us] = 1;
                if (!first.empty()) first[us] = static_cast<int16_t>(p);
                continue;
            }
            if (first.empty()) {
                first.assign(n, -1);
                for (std::size_t q = 0; q < p; ++q) {
                    const std::size_t t = station_at(q);
                    if (t < n && first[t] < 0) first[t] = static_cast<int16_t>(q);
                }
            }
            const int32_t was = first[us];
            Warning(twice_code, "station order", static_cast<int64_t>(p), at, [&] {
                return "position " + Dec(static_cast<int64_t>(p)) + " of the " + what + " holds " + StationLabel(s) +
                       " again (as position " + Dec(was) + " does)";
            });
        }
        if (m < n) return;
        ForEachZero(seen, std::min(n, n_stations_), [&](std::size_t st) {
            Warning(missing_code, "stations", static_cast<int64_t>(st), StationOffset(d_, st), [&] {
                return StationLabel(static_cast<int32_t>(st)) + " is missing from the " + what;
            });
        });
    }

    // ---- Warnings and infos: the name pool.

    // look(k, section, index, offset, whose) for each use of a name: the
    // stations' names and readings, then the routes' names.
    template <class Look>
    void LookAtUses(Look& look) {
        for (std::size_t s = 0; s < n_stations_; ++s) {
            const StoredStation& st = d_.stations[s];
            const auto si = static_cast<int32_t>(s);
            look(st.name, "stations", si, StationOffset(d_, s) + station::kName,
                 [&] { return "the name of station " + Dec(si); });
            if (st.yomi >= 0)
                look(st.yomi, "stations", si, StationOffset(d_, s) + station::kYomi,
                     [&] { return "the reading of " + StationLabel(si); });
        }
        for (std::size_t r = 0; r < n_routes_; ++r) {
            const auto ri = static_cast<int32_t>(r);
            look(d_.routes[r].name, "routes", ri, d_.routes[r].offset + route::kName,
                 [&] { return "the name of route " + Dec(ri); });
        }
    }


    void NameRules() {
        const std::size_t nn = n_names_;
        // Per name, what its uses have found: each is looked at once, at its
        // first use, which its notices are about.
        enum : uint8_t { kUsed = 1, kSeen = 2, kEmpty = 4 };
        std::vector<uint8_t> state(nn, 0);
        // What a name's first use finds, as notices that its text calls for.
        auto first_use = [&](int32_t k, uint8_t& st, const char* section, int64_t index, int64_t field_at,
                             auto& whose) {
            const auto uk = static_cast<std::size_t>(k);
            const uint8_t text = TextFacts(k);
            st |= kSeen | ((text & kTextEmpty) ? kEmpty : 0);
            if ((text & (kTextEmpty | kTextBad | kTextCut)) == 0) return;  // the common case: nothing to say
            const NameBytes nb = Fetch(k);
            if (nb.bytes.empty())
                Warning(313, section, index, field_at, [&] { return whose() + " is empty (name " + Dec(k) + ")"; });
            const int64_t text_at = d_.name_text_start + int64_t{d_.name_index[uk]};
            if (text & kTextBad)
                Warning(310, "name text", k, text_at, [&] {
                    return "name " + Dec(k) + " (" + whose() + ") is not valid CP932: " + Quote(nb.bytes);
                });
            if (nb.cut)
                Warning(311, "name text", k, text_at, [&] {
                    return "name " + Dec(k) + " (" + whose() + ") has no terminator within " +
                           (uint32_t{d_.size_name} - d_.name_index[uk] < kNameBufSize ? std::string("the name text")
                                                                              : "its first 99 bytes") +
                           ": the viewer shows its first " + Plural(nb.bytes.size(), "byte", "bytes") + ", " +
                           Quote(nb.bytes);
                });
        };
        auto look = [&](int32_t k, const char* section, int64_t index, int64_t field_at, auto whose) {
            if (static_cast<uint32_t>(k) >= nn) return;
            const auto uk = static_cast<std::size_t>(k);
            uint8_t& st = state[uk];
            if (st & kSeen) {  // seen implies used
                if (st & kEmpty)
                    Warning(313, section, index, field_at, [&] { return whose() + " is empty (name " + Dec(k) + ")"; });
                return;
            }
            st |= kUsed;
            if (d_.name_index[uk] >= d_.size_name) return;  // not fetched: an error of the reports
            first_use(k, st, section, index, field_at, whose);
        };
        // The uses' notices are about a text that is empty, not CP932 or
        // cut: first the names used, and whether any of their texts is one.
        // Each name's text is looked at as the name is first met.
        uint8_t facts = 0;
        const uint16_t* const index = d_.name_index.data();
        const uint16_t size_name = d_.size_name;
        auto use = [&](int16_t k) {
            if (static_cast<uint32_t>(k) >= nn) return;
            uint8_t& st = state[static_cast<std::size_t>(k)];
            if (st != 0) return;
            st = kUsed;
            if (index[static_cast<std::size_t>(k)] < size_name) facts |= TextFacts(k);
        };
        const StoredStation* const stations = d_.stations.data();
        for (std::size_t s = 0; s < n_stations_; ++s) {
            use(stations[s].name);
            if (stations[s].yomi >= 0) use(stations[s].yomi);
        }
        for (std::size_t r = 0; r < n_routes_; ++r) use(d_.routes[r].name);
        if (facts & (kTextEmpty | kTextBad | kTextCut)) {
            // Some use has a notice: each use in turn, as the notices go.
            state.assign(nn, 0);
            LookAtUses(look);
        }
        const std::size_t in_use = std::min<std::size_t>(nn, d_.num_name > 0 ? static_cast<std::size_t>(d_.num_name) : 0);
        // A name's state is set only once it is used: the unused are the zeros.
        ForEachZero(state, in_use, [&](std::size_t k) {
            const int64_t at = d_.name_index_start + int64_t{kNameIndexSize} * static_cast<int64_t>(k);
            if (d_.name_index[k] >= d_.size_name)
                Warning(312, "name index", static_cast<int64_t>(k), at, [&] {
                    return "name index entry " + Dec(static_cast<int64_t>(k)) + " points at offset " +
                           Num(uint64_t{d_.name_index[k]}) + ", not below the " +
                           Plural(d_.size_name, "byte", "bytes") + " of name text; no record uses the name";
                });
            else
                Info(320, "name index", static_cast<int64_t>(k), at, [&] {
                    return "no station or route uses name " + Dec(static_cast<int64_t>(k)) + ", " +
                           Quote(Fetch(static_cast<int32_t>(k)).bytes);
                });
        });
    }

    // ---- Warnings and infos: the routes.

    void RouteRules() {
        std::vector<uint8_t> has_link(n_routes_, 0);
        {
            uint8_t* const marks = has_link.data();  // as in LinkRules
            const uint32_t route_lim = route_lim_;
            for (const StoredLink& l : d_.links)
                if (static_cast<uint32_t>(l.r_id) < route_lim) marks[static_cast<std::size_t>(l.r_id)] = 1;
        }
        std::vector<int16_t> member_at(n_stations_, -1);  // member numbers are below num_sta
        for (std::size_t r = 0; r < n_routes_; ++r) {
            const StoredRoute& ro = d_.routes[r];
            const auto ri = static_cast<int64_t>(r);
            const auto rr = static_cast<int32_t>(r);
            if (ro.num_sta < 0)
                Warning(410, "routes", ri, ro.offset + route::kNumSta, [&] {
                    return RouteLabel(rr) + " has a member count of " + Dec(ro.num_sta) +
                           ": the loader reads no members for it";
                });
            if (ro.max_sta != ro.num_sta)
                Info(420, "routes", ri, ro.offset + route::kMaxSta, [&] {
                    return RouteLabel(rr) + " has max_sta " + Dec(ro.max_sta) + " and " +
                           Plural(static_cast<uint64_t>(std::max<int16_t>(ro.num_sta, 0)), "member", "members") +
                           "; the loader takes max_sta from the member count";
                });
            if (ro.num_sta == 0)
                Info(421, "routes", ri, ro.offset + route::kNumSta, [&] { return RouteLabel(rr) + " has no members"; });
            if (links_read_ && HasRoute(rr) && !has_link[r])
                Info(422, "routes", ri, ro.offset, [&] { return "no link serves " + RouteLabel(rr); });

            // The company prefix is the first kaisya_len bytes of the name.
            if (ro.kaisya_len > 0 && Fetchable(ro.name)) {
                const std::string_view name = Fetch(ro.name).bytes;
                bool splits = false;
                for (std::size_t i = 0; i < name.size() && i < ro.kaisya_len;) {
                    const auto b = static_cast<unsigned char>(name[i]);
                    const std::size_t w = ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) ? 2 : 1;
                    if (i + w > ro.kaisya_len) splits = true;
                    i += w;
                }
                if (ro.kaisya_len > name.size() || splits)
                    Warning(411, "routes", ri, ro.offset + route::kKaisyaLen, [&] {
                        return RouteLabel(rr) + " has a company prefix of " + Plural(ro.kaisya_len, "byte", "bytes") +
                               (splits && ro.kaisya_len <= name.size()
                                    ? std::string(", which ends inside a character of the name")
                                    : ", longer than its name (" + Plural(name.size(), "byte", "bytes") + ")");
                    });
            }

            int32_t top = -1;
            for (std::size_t j = 0; j < ro.members.size(); ++j) {
                const StoredMember& m = ro.members[j];
                const int64_t at = ro.offset + kRouteHeadSize + int64_t{kMemberSize} * static_cast<int64_t>(j);
                if (j > 0 && m.pos <= ro.members[j - 1].pos)
                    Warning(413, "routes", ri, at + member::kPos, [&] {
                        return "member " + Dec(static_cast<int64_t>(j)) + " of " + RouteLabel(rr) + " is at position " +
                               Dec(m.pos) + ", not beyond member " + Dec(static_cast<int64_t>(j - 1)) +
                               "'s position " + Dec(ro.members[j - 1].pos);
                    });
                top = std::max<int32_t>(top, m.pos);
                if (HasStation(m.station)) {
                    int16_t& was = member_at[static_cast<std::size_t>(m.station)];
                    if (was >= 0)
                        Warning(414, "routes", ri, at, [&] {
                            return "member " + Dec(static_cast<int64_t>(j)) + " of " + RouteLabel(rr) + " is " +
                                   StationLabel(m.station) + " again (as member " + Dec(was) + " is)";
                        });
                    else
                        was = static_cast<int16_t>(j);
                }
            }
            for (const StoredMember& m : ro.members)
                if (HasStation(m.station)) member_at[static_cast<std::size_t>(m.station)] = -1;
            if (ro.ring != 0 && (ro.members.empty() || ro.ring <= top))
                Warning(412, "routes", ri, ro.offset + route::kRing, [&] {
                    return RouteLabel(rr) + " is a loop line closing at position " + Dec(ro.ring) +
                           (ro.members.empty() ? std::string(", but it has no members")
                                               : ", but its members reach position " + Dec(top) + " already");
                });
        }
    }

    const ReadResult& r_;
    const Data& d_;
    const std::size_t per_code_;
    const bool errors_only_;
    std::vector<Bucket> buckets_;        // the codes met, in the order met
    std::array<uint16_t, 1000> slot_{};  // per code: 1 + its bucket, 0 before it is met
    std::array<bool, 1000> full_{};       // per code: as many listed as a code may have
    std::array<uint32_t, 1000> dropped_{};  // per code: left out once full
    std::vector<uint8_t> text_len_;  // per text offset: its name's length, kCut, or kUnknown
    std::vector<uint8_t> text_ok_;   // per text offset: 1 decodes as CP932, 2 does not, 0 not known
    std::vector<uint8_t> text_facts_;  // per text offset: TextFacts, 0 not known
    Cp932Checker cp_;
    // The names the messages quote, which text shows on a terminal.
    cp932::Decoder quote_{cp932::BadByte::kEscapeControls};
    std::array<std::optional<ViewerStop>, kViewerKinds.size()> outcome_;
    // Each section read whole: its records are the file's.
    bool stations_read_ = false, orders_read_ = false, routes_read_ = false, names_read_ = false, links_read_ = false;
    // The stations and routes that exist (below the count and read), and the
    // names that can be fetched (none unless the pool was read whole).
    uint32_t station_lim_ = 0, route_lim_ = 0, name_lim_ = 0;
    // The tables' sizes, fixed while the checker runs.
    const std::size_t n_stations_ = d_.stations.size(), n_routes_ = d_.routes.size(), n_links_ = d_.links.size(),
                      n_names_ = d_.name_index.size();
    // The graph the reports' walks take, once a fault calls for them.
    Graph graph_;
    std::vector<GraphNode> own_nodes_;
    std::vector<uint16_t> own_heads_;
};

}  // namespace

// ---- CP932 a character at a time.

struct Cp932Checker::Converter {
    iconv_t cd = iconv_open("UTF-8", "CP932");
    ~Converter() {
        if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
    }
};

Cp932Checker::Cp932Checker() : cv_(std::make_unique<Converter>()) {}
Cp932Checker::~Cp932Checker() = default;

// Whether these bytes are exactly one character that decodes.
bool Cp932Checker::Known(const char* bytes, std::size_t n) {
    if (cv_->cd == reinterpret_cast<iconv_t>(-1)) return false;
    iconv(cv_->cd, nullptr, nullptr, nullptr, nullptr);
    char in[2] = {bytes[0], n > 1 ? bytes[1] : '\0'};
    char out[16];
    char* ip = in;
    std::size_t ileft = n;
    char* op = out;
    std::size_t oleft = sizeof out;
    const std::size_t r = iconv(cv_->cd, &ip, &ileft, &op, &oleft);
    return r != static_cast<std::size_t>(-1) && ileft == 0;
}

uint8_t Cp932Checker::Ask(uint8_t b0, uint8_t b1, std::size_t n) {
    const char bytes[2] = {static_cast<char>(b0), static_cast<char>(b1)};
    return Known(bytes, n) ? 1 : 2;
}

bool Cp932Checker::AskPair(uint8_t lead, uint8_t trail) {
    std::unique_ptr<std::array<uint8_t, 256>>& row = rows_[lead];
    if (!row) row = std::make_unique<std::array<uint8_t, 256>>();
    uint8_t& known = (*row)[trail];
    if (known == 0) known = Ask(lead, trail, 2);
    return known == 1;
}

bool Cp932Checker::Decodes(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        const bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
        if (!lead) {
            if (!Single(b)) return false;
            ++i;
            continue;
        }
        if (i + 1 >= s.size()) return false;  // a lead byte cut by the end
        if (!Pair(b, static_cast<unsigned char>(s[i + 1]))) return false;
        i += 2;
    }
    return true;
}

// ---- The API.

Assessment Assess(const ReadResult& r, const CheckOptions& options) { return Checker(r, options).Run(); }

std::vector<Notice> Check(const ReadResult& r, const CheckOptions& options, std::size_t* folded) {
    Assessment a = Assess(r, options);
    if (folded) *folded = a.folded;
    return std::move(a.notices);
}

std::vector<Notice> Check(const ReadResult& r) { return Check(r, CheckOptions{}); }

std::optional<ViewerStop> ViewerOutcome(const Data& d, int kind) {
    if (d.load_stop) return d.load_stop;
    if (!AnyFault(d)) return std::nullopt;
    std::vector<GraphNode> nodes;
    std::vector<uint16_t> heads;
    if (!HasGraph(d)) BuildGraph(d, &nodes, &heads);
    const Graph g = HasGraph(d) ? Graph{d.nodes, d.node_head} : Graph{nodes, heads};
    if (const std::optional<Fault> f = FirstFault(d, g, kind)) return StopOf(f->stop);
    return std::nullopt;
}

bool HasErrors(const std::vector<Notice>& notices) {
    for (const Notice& n : notices)
        if (n.severity == Severity::kError) return true;
    return false;
}

}  // namespace dataset
