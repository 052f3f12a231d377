#include "desc_write.h"

#include <algorithm>
#include <charconv>
#include <deque>

#include "name_codec.h"

namespace dataset {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";
constexpr size_t kMembersPerLine = 12;
constexpr size_t kTargetsPerLine = 12;
constexpr size_t kRefsPerLine = 16;
constexpr size_t kBytesPerLine = 32;

void Num(std::string& out, int64_t v) {
    // Most numbers are 16-bit: their digits from the right into a small buffer.
    if (v > -100000 && v < 100000) {
        char buf[8];
        char* p = buf + sizeof buf;
        // Two digits a step, from a table of the pairs 00 to 99.
        static constexpr char kPairs[] =
            "0001020304050607080910111213141516171819202122232425262728293031323334353637383940414243444546474849"
            "5051525354555657585960616263646566676869707172737475767778798081828384858687888990919293949596979899";
        auto u = static_cast<uint32_t>(v < 0 ? -v : v);
        while (u >= 100) {
            const uint32_t pair = u % 100;
            u /= 100;
            p -= 2;
            p[0] = kPairs[2 * pair];
            p[1] = kPairs[2 * pair + 1];
        }
        if (u >= 10) {
            p -= 2;
            p[0] = kPairs[2 * u];
            p[1] = kPairs[2 * u + 1];
        } else {
            *--p = static_cast<char>('0' + u);
        }
        if (v < 0) *--p = '-';
        out.append(p, static_cast<size_t>(buf + sizeof buf - p));
        return;
    }
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

void Hex16(std::string& out, uint16_t v) {
    out += "0x";
    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(v >> shift) & 0xF];
}

void HexBytes(std::string& out, const uint8_t* b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        out += kHex[b[i] >> 4];
        out += kHex[b[i] & 0xF];
    }
}

// Statement lines of bytes in hex, kBytesPerLine to a line; one bare
// keyword for none.
void HexLines(std::string& out, const char* keyword, std::string_view bytes) {
    if (bytes.empty()) {
        out += keyword;
        out += '\n';
    }
    for (size_t at = 0; at < bytes.size(); at += kBytesPerLine) {
        out += keyword;
        for (size_t i = at; i < bytes.size() && i < at + kBytesPerLine; ++i) {
            const auto b = static_cast<unsigned char>(bytes[i]);
            out += ' ';
            out += kHex[b >> 4];
            out += kHex[b & 0xF];
        }
        out += '\n';
    }
}

class Writer {
  public:
    Writer(const DataSet& ds, bool literal) : ds_(ds), literal_(literal) {}

    std::string Run(const std::vector<std::string>& heading) {
        // Room enough for the longest lines each record makes, so that the
        // text never moves as it grows; pages not written are never touched.
        size_t size = 4096 + 160 * ds_.stations.size() + 128 * ds_.routes.size() + 64 * ds_.links.size();
        for (const Route& ro : ds_.routes) size += 16 * ro.members.size();
        for (const Link& l : ds_.links) size += 24 * l.entries.size();
        if (ds_.file) size += 3 * ds_.file->size();
        if (ds_.raw_name_text) size += 3 * ds_.raw_name_text->size();
        if (ds_.raw_name_index) size += 6 * ds_.raw_name_index->size();
        out_.reserve(size);
        for (const std::string& line : heading) {
            out_ += line.empty() ? "#" : "# ";
            for (char c : line) {
                out_ += c;
                if (c == '\n') out_ += "# ";
            }
            out_ += '\n';
        }
        if (ds_.file) {
            HexLines(out_, "file", *ds_.file);
            return std::move(out_);
        }
        Names();
        Stations();
        Routes();
        Links();
        Raw();
        return std::move(out_);
    }

  private:
    struct Text {
        std::string_view sjis;  // the data set's bytes, or those in encoded_
        std::string utf8;       // the escaped form, where made (have)
        bool have = false;
        bool plain = false;
    };

    // A name's bytes; its UTF-8 form is made where it is needed more than once.
    Text Make(const std::optional<std::string>& sjis, const std::string& utf8) {
        Text t;
        if (sjis) {
            t.sjis = *sjis;
        } else if (std::optional<std::string> s = codec_.Encode(utf8)) {
            encoded_.push_back(std::move(*s));
            t.sjis = encoded_.back();
        } else {
            // No CP932 form: this data set does not build; say what it holds.
            t.utf8 = utf8;
            t.have = true;
        }
        return t;
    }

    void Escape(Text& t) {
        if (t.have) return;
        t.utf8 = codec_.Escaped(t.sjis);
        // Every escape begins with a backslash, which UTF-8 holds nowhere else.
        t.plain = t.utf8.find('\\') == std::string::npos;
        t.have = true;
    }

    // Safe as a bare reference word in sta, the orders and STATION@ROUTE.
    static bool RefSafe(const Text& t) {
        if (!t.plain || t.utf8.empty() || t.utf8[0] == '#' || t.utf8[0] == '(') return false;
        for (char c : t.utf8)
            if (c == ' ' || c == '\t' || c == '=' || c == '@' || c == ':') return false;
        return true;
    }

    void Names() {
        // The tables do not grow once filled: the views of seen stay valid.
        station_.reserve(ds_.stations.size());
        for (const Station& st : ds_.stations) station_.push_back(Make(st.name_sjis, st.name));
        route_.reserve(ds_.routes.size());
        for (const Route& ro : ds_.routes) route_.push_back(Make(ro.name_sjis, ro.name));
        station_ref_ = Unique(station_);
        route_ref_ = Unique(route_);
        if (literal_) {
            station_ref_.assign(station_.size(), false);
            route_ref_.assign(route_.size(), false);
        }
    }

    // Which names are safe references: unique and safe as words.
    std::vector<bool> Unique(std::vector<Text>& names) {
        // The first name of each text and whether another has it: open
        // addressing by a hash of the bytes over a power of two of slots, at
        // most half full.
        struct Slot {
            uint64_t hash = 0;
            int32_t first = -1;  // -1: empty
        };
        size_t size = 64;
        while (size < 2 * names.size()) size *= 2;
        std::vector<Slot> slots(size);
        std::vector<uint8_t> repeated(names.size());
        const size_t mask = size - 1;
        for (size_t i = 0; i < names.size(); ++i) {
            uint64_t h = 0xcbf29ce484222325u;
            for (const char c : names[i].sjis) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
            for (size_t at = (h ^ (h >> 29)) & mask;; at = (at + 1) & mask) {
                Slot& slot = slots[at];
                if (slot.first < 0) {
                    slot = Slot{h, static_cast<int32_t>(i)};
                    break;
                }
                const auto f = static_cast<size_t>(slot.first);
                if (slot.hash == h && names[f].sjis == names[i].sjis) {
                    repeated[f] = 1;
                    repeated[i] = 1;
                    break;
                }
            }
        }
        std::vector<bool> unique(names.size());
        for (size_t i = 0; i < names.size(); ++i) {
            if (repeated[i]) continue;
            Escape(names[i]);
            unique[i] = RefSafe(names[i]);
        }
        return unique;
    }

    // A name or a reading as a statement's word: bare where it reads back
    // as itself, else quoted with escapes.
    void Word(const Text& t, bool reading) {
        const size_t at = out_.size();
        if (t.have)
            out_ += t.utf8;
        else
            codec_.EscapedTo(t.sjis, out_);
        const std::string_view w = std::string_view(out_).substr(at);
        bool bare = !w.empty() && !(reading && w == "-");
        // The bytes that make a word quoted: blank, tab, backslash; '=' in a reading.
        for (const char c : w) {
            const auto b = static_cast<unsigned char>(c);
            if (b <= '=' && (b == ' ' || b == '\t' || (reading && b == '='))) bare = false;
            if (b == '\\') bare = false;
        }
        if (bare && !literal_ && !(t.have && !t.plain)) return;
        out_.insert(at, 1, '"');
        out_ += '"';
    }

    void StationRef(int16_t s) {
        const auto i = static_cast<size_t>(s);
        if (s >= 0 && i < station_.size() && station_ref_[i]) {
            out_ += station_[i].utf8;
            return;
        }
        out_ += '#';
        Num(out_, s);
    }
    void RouteRef(int16_t r) {
        const auto i = static_cast<size_t>(r);
        if (r >= 0 && i < route_.size() && route_ref_[i]) {
            out_ += route_[i].utf8;
            return;
        }
        out_ += '#';
        Num(out_, r);
    }
    bool Named(int16_t s, int16_t r) const {
        return (s >= 0 && static_cast<size_t>(s) < station_.size() && station_ref_[static_cast<size_t>(s)]) ||
               (r >= 0 && static_cast<size_t>(r) < route_.size() && route_ref_[static_cast<size_t>(r)]);
    }

    void Stations() {
        if (ds_.stations.empty()) return;
        out_ += "\n# Stations: name, reading\n";
        for (size_t i = 0; i < ds_.stations.size(); ++i) {
            const Station& st = ds_.stations[i];
            out_ += "station ";
            Word(station_[i], false);
            if (HasReading(st)) {
                out_ += ' ';
                Word(Make(st.yomi_sjis, st.yomi.value_or("")), true);
            }
            if (st.work != 0) {
                out_ += " work=";
                Num(out_, st.work);
            }
            if (st.name_no) {
                out_ += " name_no=";
                Num(out_, *st.name_no);
            }
            if (st.yomi_no) {
                out_ += " yomi_no=";
                Num(out_, *st.yomi_no);
            }
            out_ += '\n';
        }
    }

    void Routes() {
        if (ds_.routes.empty()) return;
        out_ += "\n# Routes and their members\n";
        for (size_t r = 0; r < ds_.routes.size(); ++r) {
            const Route& ro = ds_.routes[r];
            // Positions as the parser counts them: one past the one before.
            std::vector<bool> implicit(ro.members.size());
            int64_t next = 0;
            for (size_t j = 0; j < ro.members.size(); ++j) {
                const int16_t p = ro.members[j].pos;
                implicit[j] = next >= -32768 && next <= 65535 &&
                              static_cast<int16_t>(static_cast<uint16_t>(next)) == p;
                next = implicit[j] ? next + 1 : int64_t{p} + 1;
            }
            out_ += "route ";
            Word(route_[r], false);
            if (ro.xfer_cost != 0) {
                out_ += " xfer=";
                Num(out_, ro.xfer_cost);
            }
            if (ro.ring != 0) {
                if (!ro.members.empty() && next == ro.ring) {
                    out_ += " ring";
                } else {
                    out_ += " ring=";
                    Num(out_, ro.ring);
                }
            }
            if (ro.flags != 0) {
                out_ += " flags=";
                Hex16(out_, ro.flags);
            }
            if (ro.kaisya_len != 0) {
                const Text& name = route_[r];
                Text prefix;
                if (ro.kaisya_len <= name.sjis.size()) {
                    prefix.sjis = name.sjis.substr(0, ro.kaisya_len);
                    prefix.utf8 = codec_.Escaped(prefix.sjis);
                    prefix.plain = prefix.utf8.find('\\') == std::string::npos;
                }
                bool bare = prefix.plain && !prefix.utf8.empty();
                for (char c : prefix.utf8)
                    if (c == ' ' || c == '\t') bare = false;
                out_ += bare ? " company=" : " kaisya_len=";
                if (bare)
                    out_ += prefix.utf8;
                else
                    Num(out_, ro.kaisya_len);
            }
            if (ro.max_sta) {
                out_ += " max_sta=";
                Num(out_, *ro.max_sta);
            }
            if (ro.num_sta) {
                out_ += " num_sta=";
                Num(out_, *ro.num_sta);
            }
            if (ro.name_no) {
                out_ += " name_no=";
                Num(out_, *ro.name_no);
            }
            out_ += '\n';
            for (size_t j = 0; j < ro.members.size(); ++j) {
                out_ += j % kMembersPerLine == 0 ? "sta " : " ";
                StationRef(ro.members[j].station);
                if (!implicit[j]) {
                    out_ += ':';
                    Num(out_, ro.members[j].pos);
                }
                if (j % kMembersPerLine == kMembersPerLine - 1 || j + 1 == ro.members.size())
                    out_ += '\n';
            }
        }
    }

    void Links() {
        if (ds_.links.empty()) return;
        out_ += "\n# Links: STATION@ROUTE, then each transfer as TARGET=COST\n";
        // A link is named by its pair where no other link serves the same
        // station on the same route: sorted keys show the pairs that repeat.
        auto key = [](const Link& l) {
            return (uint32_t{static_cast<uint16_t>(l.s_id)} << 16) | static_cast<uint16_t>(l.r_id);
        };
        // How many links each pair names: open addressing over a power of
        // two of slots, at most half full.
        struct Slot {
            uint32_t key = 0;
            uint32_t count = 0;  // 0: empty
        };
        size_t size = 64;
        while (size < 2 * ds_.links.size()) size *= 2;
        std::vector<Slot> slots(size);
        const size_t mask = size - 1;
        auto slot_of = [&](uint32_t k) -> Slot& {
            for (size_t at = static_cast<size_t>((uint64_t{k} * 0x9E3779B97F4A7C15u) >> 32) & mask;; at = (at + 1) & mask)
                if (slots[at].count == 0 || slots[at].key == k) return slots[at];
        };
        for (const Link& l : ds_.links) {
            Slot& slot = slot_of(key(l));
            slot.key = key(l);
            ++slot.count;
        }
        std::vector<bool> by_pair(ds_.links.size());
        for (size_t i = 0; i < ds_.links.size(); ++i)
            by_pair[i] = slot_of(key(ds_.links[i])).count == 1 && Named(ds_.links[i].s_id, ds_.links[i].r_id);
        for (size_t i = 0; i < ds_.links.size(); ++i) {
            const Link& l = ds_.links[i];
            out_ += "link ";
            StationRef(l.s_id);
            out_ += '@';
            RouteRef(l.r_id);
            if (l.count) {
                out_ += " count=";
                Num(out_, *l.count);
            }
            for (size_t k = 0; k < l.entries.size(); ++k) {
                if (k > 0 && k % kTargetsPerLine == 0) {
                    out_ += "\nentry #";
                    Num(out_, static_cast<int64_t>(i));
                }
                const Entry& e = l.entries[k];
                out_ += ' ';
                if (e.a_idx < ds_.links.size() && by_pair[e.a_idx]) {
                    StationRef(ds_.links[e.a_idx].s_id);
                    out_ += '@';
                    RouteRef(ds_.links[e.a_idx].r_id);
                } else {
                    out_ += '#';
                    Num(out_, e.a_idx);
                }
                out_ += '=';
                Num(out_, e.value);
            }
            out_ += '\n';
        }
    }

    void Order(const char* keyword, const std::vector<int16_t>& order) {
        if (order.empty()) {
            out_ += keyword;
            out_ += '\n';
        }
        for (size_t i = 0; i < order.size(); ++i) {
            if (i % kRefsPerLine == 0) out_ += keyword;
            out_ += ' ';
            StationRef(order[i]);
            if (i % kRefsPerLine == kRefsPerLine - 1 || i + 1 == order.size()) out_ += '\n';
        }
    }

    void Raw() {
        const size_t at = out_.size();
        out_ += "\n# Raw: what the file holds where the builder would compute otherwise\n";
        const size_t body = out_.size();
        RawStatements();
        if (out_.size() == body) out_.resize(at);
    }

    void RawStatements() {
        const HeaderOverride& h = ds_.header;
        std::string fields;
        auto field = [&](const char* key, const auto& v) {
            if (!v) return;
            fields += ' ';
            fields += key;
            fields += '=';
            Num(fields, *v);
        };
        auto bytes = [&](const char* key, const auto& v) {
            if (!v) return;
            fields += ' ';
            fields += key;
            fields += '=';
            HexBytes(fields, v->data(), v->size());
        };
        bytes("magic", h.magic);
        field("ofs_station", h.ofs_station);
        field("ofs_flags", h.ofs_flags);
        field("ofs_name_index", h.ofs_name_index);
        field("ofs_name_text", h.ofs_name_text);
        bytes("reserved1", h.reserved1);
        field("num_member", h.num_member);
        field("num_adj", h.num_adj);
        field("num_s", h.num_s);
        field("num_r", h.num_r);
        field("num_name", h.num_name);
        field("size_name", h.size_name);
        field("num_node", h.num_node);
        bytes("reserved2", h.reserved2);
        if (!fields.empty()) {
            out_ += "header";
            out_ += fields;
            out_ += '\n';
        }
        if (ds_.name_order) Order("name_order", *ds_.name_order);
        if (ds_.yomi_order) Order("yomi_order", *ds_.yomi_order);
        if (ds_.raw_name_index) {
            const std::vector<uint16_t>& index = *ds_.raw_name_index;
            if (index.empty()) out_ += "name_index\n";
            for (size_t i = 0; i < index.size(); ++i) {
                out_ += i % kRefsPerLine == 0 ? "name_index " : " ";
                Num(out_, index[i]);
                if (i % kRefsPerLine == kRefsPerLine - 1 || i + 1 == index.size()) out_ += '\n';
            }
        }
        if (ds_.raw_name_text) HexLines(out_, "name_text", *ds_.raw_name_text);
        if (!ds_.station_gap.empty()) HexLines(out_, "station_gap", ds_.station_gap);
        if (!ds_.flag_gap.empty()) HexLines(out_, "flag_gap", ds_.flag_gap);
        if (!ds_.trailer.empty()) HexLines(out_, "trailer", ds_.trailer);
        if (ds_.cut) {
            out_ += "cut ";
            Num(out_, *ds_.cut);
            out_ += '\n';
        }
    }

    const DataSet& ds_;
    const bool literal_;
    NameCodec codec_;
    std::string out_;
    std::vector<Text> station_, route_;
    std::vector<bool> station_ref_, route_ref_;
    std::deque<std::string> encoded_;  // the names given in UTF-8 only, encoded
};

}  // namespace

std::string WriteDesc(const DataSet& ds, const std::vector<std::string>& heading) {
    return Writer(ds, false).Run(heading);
}

std::string WriteDescLiteral(const DataSet& ds, const std::vector<std::string>& heading) {
    return Writer(ds, true).Run(heading);
}

bool IsPlain(const DataSet& ds) {
    const HeaderOverride& h = ds.header;
    if (ds.file || ds.name_order || ds.yomi_order || ds.raw_name_index || ds.raw_name_text ||
        !ds.station_gap.empty() || !ds.flag_gap.empty() || !ds.trailer.empty() || ds.cut)
        return false;
    if (h.magic || h.ofs_station || h.ofs_flags || h.ofs_name_index || h.ofs_name_text ||
        h.num_member || h.num_adj || h.num_s || h.num_r || h.num_name || h.num_node ||
        h.size_name || h.reserved1 || h.reserved2)
        return false;
    for (const Station& st : ds.stations)
        if (st.name_no || st.yomi_no) return false;
    for (const Route& ro : ds.routes)
        if (ro.max_sta || ro.num_sta || ro.name_no) return false;
    for (const Link& l : ds.links)
        if (l.count) return false;
    return true;
}

}  // namespace dataset
