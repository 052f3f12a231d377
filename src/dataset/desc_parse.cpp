// Parser of the text description format documented in desc.h.
#include "desc.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <utility>

namespace dataset {
namespace {

struct Word {
    std::string text;
    bool quoted = false;
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Parses a whole word as a number, decimal or 0x hex, with an optional minus.
bool ParseNum(std::string_view s, int64_t lo, int64_t hi, int64_t* v) {
    bool neg = false;
    if (!s.empty() && s[0] == '-') {
        neg = true;
        s.remove_prefix(1);
    }
    int base = 10;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    if (s.empty()) return false;
    uint64_t u = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), u, base);
    if (ec != std::errc() || p != s.data() + s.size() || u > (uint64_t{1} << 40)) return false;
    const int64_t x = neg ? -static_cast<int64_t>(u) : static_cast<int64_t>(u);
    if (x < lo || x > hi) return false;
    *v = x;
    return true;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool ParseHex(std::string_view s, std::string* bytes) {
    if (s.empty() || s.size() % 2 != 0) return false;
    for (size_t i = 0; i < s.size(); i += 2) {
        const int hi = HexDigit(s[i]), lo = HexDigit(s[i + 1]);
        if (hi < 0 || lo < 0) return false;
        bytes->push_back(static_cast<char>(hi * 16 + lo));
    }
    return true;
}

// A reference to a link: "#N" or "STA@ROUTE", kept until every link exists.
struct PendingTarget {
    std::string ref;
    uint16_t value = 0;
};

struct PendingGroup {  // the targets of one link or entry statement
    size_t line = 0;
    std::string link_ref;   // entry: the link named; link: empty
    size_t link_index = 0;  // link: index among the explicit links
    std::vector<PendingTarget> targets;
};

struct PendingLink {
    size_t line = 0;
    std::string ref;  // STA@ROUTE
    std::optional<int16_t> count;
};

struct RouteExtra {
    size_t line = 0;
    std::optional<uint16_t> seg;
    bool ring_auto = false;
    std::vector<std::optional<uint16_t>> seg_before;  // cost of the segment (j-1, j)
    std::optional<uint16_t> closing;                  // loop: last to first
    std::optional<uint16_t> pending;                  // (N) waiting for a member
    size_t pending_line = 0;
    int64_t next_pos = 0;
};

class Parser {
  public:
    explicit Parser(std::string source) : source_(std::move(source)) {}

    bool Run(std::string_view text, DataSet* out, std::string* error) {
        if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
        size_t pos = 0, line_no = 0;
        while (pos < text.size()) {
            ++line_no;
            const size_t nl = text.find('\n', pos);
            const size_t end = nl == std::string_view::npos ? text.size() : nl;
            std::string_view line = text.substr(pos, end - pos);
            pos = end + 1;
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            line_ = line_no;
            if (!Line(line)) break;
        }
        if (error_.empty()) Finish();
        if (!error_.empty()) {
            *error = error_;
            return false;
        }
        *out = std::move(ds_);
        return true;
    }

  private:
    bool Fail(const std::string& msg) { return FailAt(line_, msg); }
    bool FailAt(size_t line, const std::string& msg) {
        if (error_.empty()) error_ = source_ + ":" + std::to_string(line) + ": " + msg;
        return false;
    }

    bool Split(std::string_view line, std::vector<Word>* words) {
        size_t i = 0;
        while (i < line.size()) {
            if (IsBlank(line[i])) {
                ++i;
                continue;
            }
            Word w;
            if (line[i] == '"') {
                const size_t end = line.find('"', i + 1);
                if (end == std::string_view::npos) return Fail("unterminated quote");
                if (end + 1 < line.size() && !IsBlank(line[end + 1]))
                    return Fail("a blank must follow a closing quote");
                w.text = std::string(line.substr(i + 1, end - i - 1));
                w.quoted = true;
                i = end + 1;
            } else {
                size_t end = i;
                while (end < line.size() && !IsBlank(line[end])) ++end;
                w.text = std::string(line.substr(i, end - i));
                i = end;
            }
            words->push_back(std::move(w));
        }
        return true;
    }

    bool Line(std::string_view line) {
        size_t first = 0;
        while (first < line.size() && IsBlank(line[first])) ++first;
        if (first == line.size() || line[first] == '#') return true;
        std::vector<Word> w;
        if (!Split(line, &w)) return false;
        if (w[0].quoted) return Fail("a statement must begin with a keyword");
        const std::string& k = w[0].text;
        if (k == "station") return Station(w);
        if (k == "route") return Route(w);
        if (k == "sta") return Sta(w);
        if (k == "auto") return Auto(w);
        if (k == "link") return LinkStmt(w);
        if (k == "entry") return EntryStmt(w);
        if (k == "header") return Header(w);
        if (k == "name_order" || k == "yomi_order") return Order(w);
        if (k == "name_index") return NameIndex(w);
        if (k == "name_text") return NameText(w);
        return Fail("unknown statement \"" + k + "\"");
    }

    // key=value of an unquoted word; false when the word has no '='.
    static bool KeyValue(const Word& w, std::string* key, std::string* value) {
        if (w.quoted) return false;
        const size_t eq = w.text.find('=');
        if (eq == std::string::npos) return false;
        *key = w.text.substr(0, eq);
        *value = w.text.substr(eq + 1);
        return true;
    }

    bool Num16(const std::string& key, const std::string& v, uint16_t* out) {
        int64_t x = 0;
        if (!ParseNum(v, -32768, 65535, &x))
            return Fail("bad 16-bit number for " + key + ": \"" + v + "\"");
        *out = static_cast<uint16_t>(x);
        return true;
    }
    bool NumS16(const std::string& key, const std::string& v, int16_t* out) {
        uint16_t u = 0;
        if (!Num16(key, v, &u)) return false;
        *out = static_cast<int16_t>(u);
        return true;
    }
    bool Num8(const std::string& key, const std::string& v, uint8_t* out) {
        int64_t x = 0;
        if (!ParseNum(v, 0, 255, &x))
            return Fail("bad 8-bit number for " + key + ": \"" + v + "\"");
        *out = static_cast<uint8_t>(x);
        return true;
    }
    bool Num32(const std::string& key, const std::string& v, int32_t* out) {
        int64_t x = 0;
        if (!ParseNum(v, INT64_C(-2147483648), INT64_C(4294967295), &x))
            return Fail("bad 32-bit number for " + key + ": \"" + v + "\"");
        *out = static_cast<int32_t>(static_cast<uint32_t>(x));
        return true;
    }

    bool Sjis(const std::string& text, const char* what) {
        if (!TryToSjis(text))
            return Fail(std::string(what) + " \"" + text + "\" has no Shift_JIS (CP932) form");
        return true;
    }

    // Station name or #index.
    bool StationRef(const std::string& ref, bool quoted, size_t line, int16_t* out) {
        if (!quoted && !ref.empty() && ref[0] == '#') {
            int64_t x = 0;
            if (!ParseNum(ref.substr(1), -32768, 65535, &x))
                return FailAt(line, "bad station index \"" + ref + "\"");
            *out = static_cast<int16_t>(static_cast<uint16_t>(x));
            return true;
        }
        return ByName(station_names_, "station", ref, line, out);
    }
    bool RouteRef(const std::string& ref, size_t line, int16_t* out) {
        if (!ref.empty() && ref[0] == '#') {
            int64_t x = 0;
            if (!ParseNum(ref.substr(1), -32768, 65535, &x))
                return FailAt(line, "bad route index \"" + ref + "\"");
            *out = static_cast<int16_t>(static_cast<uint16_t>(x));
            return true;
        }
        return ByName(route_names_, "route", ref, line, out);
    }
    bool ByName(const std::map<std::string, std::vector<int16_t>>& names, const char* what,
                const std::string& name, size_t line, int16_t* out) {
        const auto it = names.find(name);
        if (it == names.end())
            return FailAt(line, std::string("unknown ") + what + " \"" + name + "\"");
        if (it->second.size() > 1) {
            std::string list;
            for (int16_t i : it->second) list += (list.empty() ? "" : ", ") + std::to_string(i);
            return FailAt(line, std::string(what) + " name \"" + name + "\" is ambiguous (" + what +
                                    "s " + list + "); use #index");
        }
        *out = it->second[0];
        return true;
    }

    bool Station(const std::vector<Word>& w) {
        if (w.size() < 2) return Fail("station: name missing");
        dataset::Station st;
        st.name = w[1].text;
        if (!Sjis(st.name, "station name")) return false;
        bool have_reading = false;
        for (size_t i = 2; i < w.size(); ++i) {
            std::string key, value;
            if (KeyValue(w[i], &key, &value)) {
                int16_t v = 0;
                if (key != "work" && key != "name_no" && key != "yomi_no")
                    return Fail("station: unknown key \"" + key + "\"");
                if (!NumS16(key, value, &v)) return false;
                if (key == "work") st.work = v;
                if (key == "name_no") st.name_no = v;
                if (key == "yomi_no") st.yomi_no = v;
                continue;
            }
            if (have_reading) return Fail("station: more than one reading: \"" + w[i].text + "\"");
            have_reading = true;
            if (!w[i].quoted && w[i].text == "-") continue;
            if (!Sjis(w[i].text, "reading")) return false;
            st.yomi = w[i].text;
        }
        if (ds_.stations.size() >= 32768) return Fail("too many stations");
        station_names_[st.name].push_back(static_cast<int16_t>(ds_.stations.size()));
        ds_.stations.push_back(std::move(st));
        return true;
    }

    bool Route(const std::vector<Word>& w) {
        if (w.size() < 2) return Fail("route: name missing");
        dataset::Route ro;
        RouteExtra ex;
        ex.line = line_;
        ro.name = w[1].text;
        if (!Sjis(ro.name, "route name")) return false;
        for (size_t i = 2; i < w.size(); ++i) {
            std::string key, v;
            if (!KeyValue(w[i], &key, &v)) {
                if (!w[i].quoted && w[i].text == "ring") {
                    ex.ring_auto = true;
                    continue;
                }
                return Fail("route: expected key=value or ring, got \"" + w[i].text + "\"");
            }
            bool ok = true;
            if (key == "xfer") {
                ok = NumS16(key, v, &ro.xfer_cost);
            } else if (key == "ring") {
                ok = Num8(key, v, &ro.ring);
                ex.ring_auto = false;
            } else if (key == "flags") {
                ok = Num16(key, v, &ro.flags);
            } else if (key == "kaisya_len") {
                ok = Num8(key, v, &ro.kaisya_len);
            } else if (key == "company") {
                if (ro.name.compare(0, v.size(), v) != 0)
                    return Fail("route: company \"" + v + "\" does not begin the name \"" +
                                ro.name + "\"");
                const std::optional<std::string> s = TryToSjis(v);
                if (!s || s->size() > 255) return Fail("route: bad company prefix \"" + v + "\"");
                ro.kaisya_len = static_cast<uint8_t>(s->size());
            } else if (key == "seg") {
                uint16_t s = 0;
                ok = Num16(key, v, &s);
                ex.seg = s;
            } else if (key == "max_sta" || key == "num_sta" || key == "name_no") {
                int16_t n = 0;
                ok = NumS16(key, v, &n);
                (key == "max_sta" ? ro.max_sta : key == "num_sta" ? ro.num_sta : ro.name_no) = n;
            } else {
                return Fail("route: unknown key \"" + key + "\"");
            }
            if (!ok) return false;
        }
        if (ds_.routes.size() >= 32768) return Fail("too many routes");
        route_names_[ro.name].push_back(static_cast<int16_t>(ds_.routes.size()));
        ds_.routes.push_back(std::move(ro));
        extra_.push_back(std::move(ex));
        return true;
    }

    static bool SegmentCost(const Word& w, std::string* digits) {
        if (w.quoted || w.text.size() < 3 || w.text.front() != '(' || w.text.back() != ')')
            return false;
        *digits = w.text.substr(1, w.text.size() - 2);
        return true;
    }

    bool Sta(const std::vector<Word>& w) {
        if (ds_.routes.empty()) return Fail("sta: no route line before it");
        dataset::Route& ro = ds_.routes.back();
        RouteExtra& ex = extra_.back();
        for (size_t i = 1; i < w.size(); ++i) {
            std::string digits;
            if (SegmentCost(w[i], &digits)) {
                if (ro.members.empty())
                    return Fail("sta: segment cost " + w[i].text + " before the first member");
                if (ex.pending) return Fail("sta: two segment costs in a row");
                uint16_t c = 0;
                if (!Num16("a segment cost", digits, &c)) return false;
                ex.pending = c;
                ex.pending_line = line_;
                continue;
            }
            std::string ref = w[i].text;
            std::optional<int64_t> pos;
            const size_t colon = ref.rfind(':');
            int64_t x = 0;
            if (!w[i].quoted && colon != std::string::npos && colon > 0 &&
                ParseNum(std::string_view(ref).substr(colon + 1), -32768, 65535, &x)) {
                pos = x;
                ref.resize(colon);
            }
            Member m;
            if (!StationRef(ref, w[i].quoted, line_, &m.station)) return false;
            const int64_t p = pos.value_or(ex.next_pos);
            if (p < -32768 || p > 65535)
                return Fail("sta: position out of range for \"" + ref + "\"");
            m.pos = static_cast<int16_t>(static_cast<uint16_t>(p));
            ex.next_pos = p + 1;
            ro.members.push_back(m);
            ex.seg_before.push_back(ex.pending);
            ex.pending.reset();
        }
        return true;
    }

    bool Auto(const std::vector<Word>& w) {
        auto_ = true;
        for (size_t i = 1; i < w.size(); ++i) {
            std::string key, v;
            if (!KeyValue(w[i], &key, &v) || key != "seg")
                return Fail("auto: expected seg=N, got \"" + w[i].text + "\"");
            if (!Num16(key, v, &auto_seg_)) return false;
        }
        return true;
    }

    bool Targets(const std::vector<Word>& w, size_t from, PendingGroup* g, bool allow_count,
                 std::optional<int16_t>* count) {
        for (size_t i = from; i < w.size(); ++i) {
            const size_t eq = w[i].text.rfind('=');
            if (w[i].quoted || eq == std::string::npos || eq == 0)
                return Fail("expected TARGET=VALUE, got \"" + w[i].text + "\"");
            const std::string ref = w[i].text.substr(0, eq), v = w[i].text.substr(eq + 1);
            if (allow_count && ref == "count") {
                int16_t c = 0;
                if (!NumS16("count", v, &c)) return false;
                *count = c;
                continue;
            }
            PendingTarget t;
            t.ref = ref;
            if (!Num16("the value of " + ref, v, &t.value)) return false;
            g->targets.push_back(std::move(t));
        }
        return true;
    }

    bool LinkStmt(const std::vector<Word>& w) {
        if (w.size() < 2 || w[1].quoted || w[1].text.find('@') == std::string::npos)
            return Fail("link: expected STATION@ROUTE");
        PendingLink pl;
        pl.line = line_;
        pl.ref = w[1].text;
        PendingGroup g;
        g.line = line_;
        g.link_index = links_.size();
        if (!Targets(w, 2, &g, true, &pl.count)) return false;
        links_.push_back(std::move(pl));
        groups_.push_back(std::move(g));
        return true;
    }

    bool EntryStmt(const std::vector<Word>& w) {
        if (w.size() < 3 || w[1].quoted) return Fail("entry: expected LINK TARGET=VALUE ...");
        PendingGroup g;
        g.line = line_;
        g.link_ref = w[1].text;
        std::optional<int16_t> unused;
        if (!Targets(w, 2, &g, false, &unused)) return false;
        groups_.push_back(std::move(g));
        return true;
    }

    bool Header(const std::vector<Word>& w) {
        HeaderOverride& h = ds_.header;
        for (size_t i = 1; i < w.size(); ++i) {
            std::string key, v;
            if (!KeyValue(w[i], &key, &v))
                return Fail("header: expected KEY=N, got \"" + w[i].text + "\"");
            bool ok = true;
            int32_t n32 = 0;
            int16_t n16 = 0;
            if (key == "magic") {
                std::string b;
                if (v.size() != 8 || !ParseHex(v, &b))
                    return Fail("header: magic takes 8 hex digits");
                h.magic =
                    std::array<uint8_t, 4>{static_cast<uint8_t>(b[0]), static_cast<uint8_t>(b[1]),
                                           static_cast<uint8_t>(b[2]), static_cast<uint8_t>(b[3])};
            } else if (key == "ofs_station" || key == "ofs_flags" || key == "ofs_name_index" ||
                       key == "ofs_name_text") {
                ok = Num32(key, v, &n32);
                (key == "ofs_station"      ? h.ofs_station
                 : key == "ofs_flags"      ? h.ofs_flags
                 : key == "ofs_name_index" ? h.ofs_name_index
                                           : h.ofs_name_text) = n32;
            } else if (key == "size_name") {
                uint16_t u = 0;
                ok = Num16(key, v, &u);
                h.size_name = u;
            } else {
                std::optional<int16_t>* f = key == "num_member" ? &h.num_member
                                            : key == "num_adj"  ? &h.num_adj
                                            : key == "num_s"    ? &h.num_s
                                            : key == "num_r"    ? &h.num_r
                                            : key == "num_name" ? &h.num_name
                                            : key == "num_node" ? &h.num_node
                                                                : nullptr;
                if (!f) return Fail("header: unknown field \"" + key + "\"");
                ok = NumS16(key, v, &n16);
                *f = n16;
            }
            if (!ok) return false;
        }
        return true;
    }

    bool Order(const std::vector<Word>& w) {
        auto& order = w[0].text == "name_order" ? ds_.name_order : ds_.yomi_order;
        if (!order) order.emplace();
        for (size_t i = 1; i < w.size(); ++i) {
            int16_t s = 0;
            if (!StationRef(w[i].text, w[i].quoted, line_, &s)) return false;
            order->push_back(s);
        }
        return true;
    }

    bool NameIndex(const std::vector<Word>& w) {
        if (!ds_.raw_name_index) ds_.raw_name_index.emplace();
        for (size_t i = 1; i < w.size(); ++i) {
            uint16_t v = 0;
            if (!Num16("name_index", w[i].text, &v)) return false;
            ds_.raw_name_index->push_back(v);
        }
        return true;
    }

    bool NameText(const std::vector<Word>& w) {
        if (!ds_.raw_name_text) ds_.raw_name_text.emplace();
        for (size_t i = 1; i < w.size(); ++i)
            if (!ParseHex(w[i].text, &*ds_.raw_name_text))
                return Fail("name_text: bad hex bytes \"" + w[i].text + "\"");
        return true;
    }

    // "#N" (raw_ok: any 16-bit value, else an existing link) or "STA@ROUTE".
    bool LinkRef(const std::string& ref, size_t line, bool raw_ok, uint16_t* out) {
        if (!ref.empty() && ref[0] == '#' && ref.find('@') == std::string::npos) {
            int64_t x = 0;
            const int64_t hi = raw_ok ? 65535 : static_cast<int64_t>(ds_.links.size()) - 1;
            if (!ParseNum(ref.substr(1), 0, hi, &x)) return FailAt(line, "no link " + ref);
            *out = static_cast<uint16_t>(x);
            return true;
        }
        int16_t s = 0, r = 0;
        if (!PairRef(ref, line, &s, &r)) return false;
        std::vector<size_t> hits;
        for (size_t i = 0; i < ds_.links.size(); ++i)
            if (ds_.links[i].s_id == s && ds_.links[i].r_id == r) hits.push_back(i);
        if (hits.empty()) return FailAt(line, "no link " + ref);
        if (hits.size() > 1)
            return FailAt(line,
                          ref + " names " + std::to_string(hits.size()) + " links; use #index");
        *out = static_cast<uint16_t>(hits[0]);
        return true;
    }

    bool PairRef(const std::string& ref, size_t line, int16_t* s, int16_t* r) {
        const size_t at = ref.find('@');
        if (at == std::string::npos || at == 0 || at + 1 == ref.size())
            return FailAt(line, "expected STATION@ROUTE or #N, got \"" + ref + "\"");
        return StationRef(ref.substr(0, at), false, line, s) &&
               RouteRef(ref.substr(at + 1), line, r);
    }

    void Finish() {
        for (size_t r = 0; r < ds_.routes.size(); ++r) {
            dataset::Route& ro = ds_.routes[r];
            RouteExtra& ex = extra_[r];
            if (ex.ring_auto) {
                if (ro.members.empty()) {
                    FailAt(ex.line, "route: bare ring on a route without members");
                    return;
                }
                const int64_t closing = ex.next_pos;  // last position + 1
                if (closing < 1 || closing > 255) {
                    FailAt(ex.line, "route: closing position " + std::to_string(closing) +
                                        " does not fit ring (1..255); give ring=N");
                    return;
                }
                ro.ring = static_cast<uint8_t>(closing);
            }
            if (ex.pending) {
                if (ro.ring == 0) {
                    FailAt(ex.pending_line,
                           "sta: segment cost after the last member of a route that is not a loop");
                    return;
                }
                ex.closing = ex.pending;
            }
        }
        if (auto_) Derive();
        const size_t derived = ds_.links.size();
        for (const PendingLink& pl : links_) {
            Link l;
            if (!PairRef(pl.ref, pl.line, &l.s_id, &l.r_id)) return;
            l.count = pl.count;
            ds_.links.push_back(std::move(l));
        }
        for (const PendingGroup& g : groups_) {
            uint16_t idx = static_cast<uint16_t>(derived + g.link_index);
            if (!g.link_ref.empty() && !LinkRef(g.link_ref, g.line, false, &idx)) return;
            for (const PendingTarget& t : g.targets) {
                Entry e;
                if (!LinkRef(t.ref, g.line, true, &e.a_idx)) return;
                e.value = t.value;
                ds_.links[idx].entries.push_back(e);
            }
        }
    }

    void Derive() {
        std::map<std::pair<int16_t, int16_t>, uint16_t> link_of;  // (station, route) -> link
        for (size_t r = 0; r < ds_.routes.size(); ++r) {
            for (const Member& m : ds_.routes[r].members) {
                const auto key = std::make_pair(m.station, static_cast<int16_t>(r));
                if (link_of.count(key)) continue;
                link_of[key] = static_cast<uint16_t>(ds_.links.size());
                Link l;
                l.s_id = m.station;
                l.r_id = static_cast<int16_t>(r);
                ds_.links.push_back(l);
            }
        }
        for (size_t li = 0; li < ds_.links.size(); ++li) {
            Link& l = ds_.links[li];
            const auto r = static_cast<size_t>(l.r_id);
            const dataset::Route& ro = ds_.routes[r];
            const RouteExtra& ex = extra_[r];
            const uint16_t seg = ex.seg.value_or(auto_seg_);
            auto add = [&](uint16_t target, uint16_t value) {
                if (target == li) return;
                for (const Entry& e : l.entries)
                    if (e.a_idx == target) return;
                l.entries.push_back(Entry{target, value});
            };
            const size_t n = ro.members.size();
            const bool loop = ro.ring != 0 && n > 1;
            for (size_t j = 0; j < n; ++j) {
                if (ro.members[j].station != l.s_id) continue;
                auto to = [&](size_t k) { return link_of[{ro.members[k].station, l.r_id}]; };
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
                if (it != link_of.end())
                    add(it->second, static_cast<uint16_t>(ds_.routes[r2].xfer_cost));
            }
        }
    }

    std::string source_;
    size_t line_ = 0;
    std::string error_;
    DataSet ds_;
    std::vector<RouteExtra> extra_;
    std::map<std::string, std::vector<int16_t>> station_names_, route_names_;
    bool auto_ = false;
    uint16_t auto_seg_ = 1;
    std::vector<PendingLink> links_;
    std::vector<PendingGroup> groups_;
};

}  // namespace

bool TryParseDesc(std::string_view text, const std::string& source, DataSet* out,
                  std::string* error) {
    Parser p(source);
    return p.Run(text, out, error);
}

DataSet ParseDesc(std::string_view text, const std::string& source) {
    DataSet ds;
    std::string error;
    if (!TryParseDesc(text, source, &ds, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::exit(1);
    }
    return ds;
}

DataSet ParseDescFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: cannot read: %s\n", path.c_str(), std::strerror(errno));
        std::exit(1);
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) {
        std::fprintf(stderr, "%s: cannot read\n", path.c_str());
        std::exit(1);
    }
    return ParseDesc(ss.str(), path);
}

}  // namespace dataset
