#include "dataset/desc_write.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <span>

#include "dataset/beside.h"
#include "dataset/hex.h"
#include "dataset/model.h"
#include "dataset/name_codec.h"

namespace dataset {
namespace {

constexpr size_t kMembersPerLine = 12;
constexpr size_t kTargetsPerLine = 12;
constexpr size_t kRefsPerLine = 16;
constexpr size_t kBytesPerLine = 32;
// A data set of this many stations and links or more is written by two
// threads (the stations, and the routes and links).
constexpr size_t kSplitAt = 4096;
// The most bytes a number takes: a sign and 19 digits.
constexpr size_t kNumRoom = 24;

// The description as it is written: the text grows in steps into room made
// for it beforehand and is written through a pointer, a line or a piece at
// a time, without a check per byte.
class Out {
  public:
    void Reserve(size_t n) { s_.reserve(n); }
    // Room for n more bytes; the pointer is valid until the next call.
    char* Room(size_t n) {
        if (s_.size() - used_ < n) s_.resize(used_ + std::max(n, kStep));
        return s_.data() + used_;
    }
    // The text now ends at end (inside the room last made).
    void Done(const char* end) { used_ = static_cast<size_t>(end - s_.data()); }
    void Put(std::string_view v) {
        char* p = Room(v.size());
        if (!v.empty()) std::memcpy(p, v.data(), v.size());
        Done(p + v.size());
    }
    size_t size() const { return used_; }
    std::string_view View() const { return std::string_view(s_.data(), used_); }
    void Cut(size_t n) { used_ = n; }
    std::string Take() {
        s_.resize(used_);
        return std::move(s_);
    }

  private:
    static constexpr size_t kStep = size_t{1} << 16;
    std::string s_;
    size_t used_ = 0;
};

char* Put(char* p, std::string_view v) {
    if (!v.empty()) std::memcpy(p, v.data(), v.size());
    return p + v.size();
}

// v in decimal; kNumRoom bytes of room. Most numbers are 16-bit: two digits
// a step, from a table of the pairs 00 to 99, from the right.
char* Num(char* p, int64_t v) {
    static constexpr char kPairs[] =
        "0001020304050607080910111213141516171819202122232425262728293031323334353637383940414243444546474849"
        "5051525354555657585960616263646566676869707172737475767778798081828384858687888990919293949596979899";
    uint64_t u = static_cast<uint64_t>(v);
    if (v < 0) {
        *p++ = '-';
        u = 0 - u;
    }
    if (u < 10) {
        *p = static_cast<char>('0' + u);
        return p + 1;
    }
    size_t digits = u < 100 ? 2 : u < 1000 ? 3 : u < 10000 ? 4 : 5;
    for (uint64_t x = u / 100000; x > 0; x /= 10) ++digits;
    char* const end = p + digits;
    char* q = end;
    while (u >= 100) {
        const auto pair = static_cast<size_t>(u % 100);
        u /= 100;
        q -= 2;
        q[0] = kPairs[2 * pair];
        q[1] = kPairs[2 * pair + 1];
    }
    if (u >= 10) {
        q -= 2;
        q[0] = kPairs[2 * u];
        q[1] = kPairs[2 * u + 1];
    } else {
        *--q = static_cast<char>('0' + u);
    }
    return end;
}

// Statement lines of bytes in hex, kBytesPerLine to a line; one bare
// keyword for none.
void HexLines(Out& out, std::string_view keyword, std::string_view bytes) {
    if (bytes.empty()) {
        char* p = Put(out.Room(keyword.size() + 1), keyword);
        *p++ = '\n';
        out.Done(p);
    }
    for (size_t at = 0; at < bytes.size(); at += kBytesPerLine) {
        char* p = Put(out.Room(keyword.size() + 3 * kBytesPerLine + 1), keyword);
        for (size_t i = at; i < bytes.size() && i < at + kBytesPerLine; ++i) {
            *p++ = ' ';
            p = hex::Put(p, static_cast<uint8_t>(bytes[i]));
        }
        *p++ = '\n';
        out.Done(p);
    }
}

// Bytes of an escaped name that decide how it may stand: as a bare word, as
// a reference.
enum : uint8_t { kBlank = 1, kEquals = 2, kRefMark = 4, kBackslash = 8 };
constexpr auto kClasses = [] {
    std::array<uint8_t, 256> c{};
    c[' '] = c['\t'] = kBlank;
    c['='] = kEquals;
    c['@'] = c[':'] = kRefMark;
    c['\\'] = kBackslash;
    return c;
}();

uint8_t Classes(std::string_view w) {
    uint8_t m = 0;
    for (const char c : w) m |= kClasses[static_cast<unsigned char>(c)];
    return m;
}

// How an escaped name stands. Every escape begins with a backslash, which
// UTF-8 holds nowhere else: a name without one is plain.
struct Escaped {
    uint8_t classes = 0;
    bool no_form = false;  // UTF-8 only, without a CP932 form: given as it stands

    bool Plain() const { return !no_form && !(classes & kBackslash); }
    // A statement's word needs no quotes (in a reading, '-' alone and '='
    // need them too).
    bool Bare(std::string_view w, bool reading) const {
        if (w.empty() || !Plain() || (classes & kBlank)) return false;
        return !reading || (!(classes & kEquals) && w != "-");
    }
    // Safe as a bare reference word in sta, the orders and STATION@ROUTE.
    bool RefSafe(std::string_view w) const {
        return Plain() && !w.empty() && w[0] != '#' && w[0] != '(' && !(classes & (kBlank | kEquals | kRefMark));
    }
};

// A name as the writer takes it: Shift_JIS bytes, or UTF-8 that has no
// CP932 form (a data set that does not build).
struct NameIn {
    std::string_view sjis;
    std::string_view utf8;
    bool no_form = false;

    static NameIn Sjis(std::string_view s) { return {s, {}, false}; }
};

// The records of the two forms a data set comes in, as the writer reads them.
std::span<const Member> MembersOf(const DataSet& ds, size_t r) { return ds.routes[r].members; }
std::span<const Member> MembersOf(const FlatSet& fs, size_t r) {
    const FlatSet::Route& ro = fs.routes[r];
    return std::span<const Member>(fs.members).subspan(ro.first_member, ro.members);
}
std::span<const Entry> EntriesOf(const DataSet& ds, size_t i) { return ds.links[i].entries; }
std::span<const Entry> EntriesOf(const FlatSet& fs, size_t i) {
    const FlatSet::Link& l = fs.links[i];
    return std::span<const Entry>(fs.entries).subspan(l.first_entry, l.entries);
}
bool HasReadingOf(const Station& st) { return HasReading(st); }
bool HasReadingOf(const FlatSet::Station& st) { return st.has_yomi; }

// The names of a DataSet, encoded where given in UTF-8 only.
class NameSource {
  public:
    explicit NameSource(NameCodec& codec) : codec_(codec) {}
    NameIn Of(const DataSet&, const Station& st) { return Make(st.name_sjis, st.name); }
    NameIn ReadingOf(const DataSet&, const Station& st) {
        return Make(st.yomi_sjis, st.yomi ? std::string_view(*st.yomi) : std::string_view());
    }
    NameIn Of(const DataSet&, const Route& ro) { return Make(ro.name_sjis, ro.name); }
    NameIn Of(const FlatSet& fs, const FlatSet::Station& st) { return NameIn::Sjis(fs.TextOf(st.name)); }
    NameIn ReadingOf(const FlatSet& fs, const FlatSet::Station& st) { return NameIn::Sjis(fs.TextOf(st.yomi)); }
    NameIn Of(const FlatSet& fs, const FlatSet::Route& ro) { return NameIn::Sjis(fs.TextOf(ro.name)); }

  private:
    NameIn Make(const std::optional<std::string>& sjis, std::string_view utf8) {
        if (sjis) return NameIn::Sjis(*sjis);
        if (std::optional<std::string> s = codec_.Encode(utf8)) {
            encoded_.push_back(std::move(*s));
            return NameIn::Sjis(encoded_.back());
        }
        // No CP932 form: this data set does not build; say what it holds.
        return {{}, utf8, true};
    }

    NameCodec& codec_;
    std::deque<std::string> encoded_;  // the names given in UTF-8 only, encoded; never moved
};

// A character's UTF-8 as the codec gives it where it stands as itself.
struct Char {
    char utf8[3] = {};
    uint8_t size = 0;  // 0: not yet asked
};
constexpr uint8_t kNotItself = 0xFF;  // Char::size of one that is escaped
static_assert(sizeof(Char) == 4);
// One-byte codes, then the two-byte codes by lead byte and trail byte:
// the lead bytes 0x81 to 0x9F and 0xE0 to 0xFC in 60 rows.
constexpr size_t kCharSlots = 256 + 60 * 256;
constexpr uint8_t kNoLead = 0xFF;
constexpr std::array<uint8_t, 256> kLeadSlots = [] {
    std::array<uint8_t, 256> rows{};
    for (unsigned b = 0; b < 256; ++b)
        rows[b] = b >= 0x81 && b <= 0x9F   ? static_cast<uint8_t>(b - 0x81)
                  : b >= 0xE0 && b <= 0xFC ? static_cast<uint8_t>(b - 0xE0 + 31)
                                           : kNoLead;
    return rows;
}();

template <class Set>
class Writer {
  public:
    Writer(const Set& ds, bool literal) : ds_(ds), literal_(literal), names_in_(codec_) {}

    std::string Run(const std::vector<std::string>& heading) {
        // Room enough for what most files make, so that the text seldom
        // moves as it grows; pages not written are never touched.
        size_t size = 4096 + 160 * ds_.stations.size() + 128 * ds_.routes.size() + 64 * ds_.links.size();
        for (size_t r = 0; r < ds_.routes.size(); ++r) size += 16 * MembersOf(ds_, r).size();
        for (size_t i = 0; i < ds_.links.size(); ++i) size += 24 * EntriesOf(ds_, i).size();
        if (ds_.file) size += 3 * ds_.file->size();
        if (ds_.raw_name_text) size += 3 * ds_.raw_name_text->size();
        if (ds_.raw_name_index) size += 6 * ds_.raw_name_index->size();
        out_.Reserve(size);
        for (const std::string& line : heading) {
            char* p = out_.Room(3 + 3 * line.size());
            p = Put(p, line.empty() ? "#" : "# ");
            for (char c : line) {
                *p++ = c;
                if (c == '\n') p = Put(p, "# ");
            }
            *p++ = '\n';
            out_.Done(p);
        }
        if (ds_.file) {
            HexLines(out_, "file", *ds_.file);
            return out_.Take();
        }
        Names();
        if (ds_.stations.size() + ds_.links.size() < kSplitAt) {
            Refs();
            Stations();
            Routes(out_);
            Links(out_);
        } else {
            // The stations on this thread; the references, the routes and
            // the links on a second one, into a text of their own that
            // follows. Neither writes what the other reads: the second
            // reads the names made above, and the references it makes are
            // read here only once it is joined.
            Out rest;
            size_t rest_size = 4096 + 128 * ds_.routes.size() + 64 * ds_.links.size();
            for (size_t r = 0; r < ds_.routes.size(); ++r) rest_size += 16 * MembersOf(ds_, r).size();
            for (size_t i = 0; i < ds_.links.size(); ++i) rest_size += 24 * EntriesOf(ds_, i).size();
            rest.Reserve(rest_size);
            Beside(
                [&] {
                    Refs();
                    Routes(rest);
                    Links(rest);
                },
                [&] { Stations(); });
            out_.Put(rest.View());
        }
        Raw();
        return out_.Take();
    }

  private:
    // A station's or a route's name, escaped once into names_.
    struct Name {
        std::string_view sjis;
        uint32_t at = 0, size = 0;  // of names_
        Escaped how;
    };
    std::string_view Utf8(const Name& n) const { return std::string_view(names_).substr(n.at, n.size); }

    // The escaped form of a name at p (room 4 bytes a byte of it): the
    // characters seen before from a table, the rest through the codec.
    // *classes gets the classes of its bytes.
    char* Escape(char* p, std::string_view sjis, uint8_t* classes) {
        if (chars_.empty()) chars_.resize(kCharSlots);
        const auto* s = reinterpret_cast<const unsigned char*>(sjis.data());
        const size_t n = sjis.size();
        const Char* const chars = chars_.data();
        char* const start = p;
        uint8_t m = 0;
        for (size_t i = 0; i < n;) {
            const unsigned b = s[i];
            const unsigned lead = kLeadSlots[b];
            const bool pair = lead != kNoLead && i + 1 < n;
            const size_t slot = pair ? 256 + lead * 256 + s[i + 1] : b;
            const size_t width = pair ? 2 : 1;
            Char c = chars[slot];
            if (c.size == 0) c = Learn(slot, sjis.substr(i, width));
            if (c.size == kNotItself) {
                // An escape: the codec says how the rest of the name goes.
                scratch_.clear();
                codec_.EscapedTo(sjis, scratch_);
                *classes = Classes(scratch_);
                return Put(start, scratch_);
            }
            // The four bytes of the entry are copied whatever the
            // character's size: room for them is there (a character takes
            // at most three bytes for one or two). Only a character of one
            // byte holds a byte that has a class.
            std::memcpy(p, &c, sizeof c);
            m |= kClasses[static_cast<unsigned char>(c.utf8[0])];
            p += c.size;
            i += width;
        }
        *classes = m;
        return p;
    }

    // What the codec makes of one character standing alone, which is what
    // it makes of it within a name where it needs no escape.
    Char Learn(size_t slot, std::string_view ch) {
        const std::string e = codec_.Escaped(ch);
        Char& c = chars_[slot];
        c.size = kNotItself;
        if (e.empty() || e.size() > 3 || e.find('\\') != std::string::npos) return c;
        std::memcpy(c.utf8, e.data(), e.size());
        c.size = static_cast<uint8_t>(e.size());
        return c;
    }

    // A name into names_.
    Name Keep(const NameIn& in) {
        Name n;
        n.sjis = in.sjis;
        n.at = static_cast<uint32_t>(names_.size());
        if (in.no_form) {
            names_ += in.utf8;
            n.how.no_form = true;
        } else {
            names_.resize(n.at + 4 * in.sjis.size() + 3);
            char* const end = Escape(names_.data() + n.at, in.sjis, &n.how.classes);
            names_.resize(static_cast<size_t>(end - names_.data()));
        }
        n.size = static_cast<uint32_t>(names_.size() - n.at);
        return n;
    }

    void Names() {
        // Room for names as most are: a few characters of kana and kanji.
        names_.reserve(16 * (ds_.stations.size() + ds_.routes.size()));
        station_.reserve(ds_.stations.size());
        for (const auto& st : ds_.stations) station_.push_back(Keep(names_in_.Of(ds_, st)));
        route_.reserve(ds_.routes.size());
        company_.resize(ds_.routes.size());
        for (size_t r = 0; r < ds_.routes.size(); ++r) {
            const auto& ro = ds_.routes[r];
            const Name& name = route_.emplace_back(Keep(names_in_.Of(ds_, ro)));
            // A company that is a prefix of the name, escaped, where it reads
            // as a bare word.
            if (ro.kaisya_len != 0 && ro.kaisya_len <= name.sjis.size()) {
                std::string prefix = codec_.Escaped(name.sjis.substr(0, ro.kaisya_len));
                if (!prefix.empty() && !(Classes(prefix) & (kBackslash | kBlank))) company_[r] = std::move(prefix);
            }
        }
    }

    // Which station and route names are references (none in the literal form).
    void Refs() {
        if (literal_) return;
        station_ref_ = Unique(station_);
        route_ref_ = Unique(route_);
    }

    // Which names are references: unique and safe as words.
    std::vector<uint8_t> Unique(const std::vector<Name>& names) const {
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
        std::vector<uint8_t> refs(names.size());
        for (size_t i = 0; i < names.size(); ++i) refs[i] = !repeated[i] && names[i].how.RefSafe(Utf8(names[i]));
        return refs;
    }

    // A name as a statement's word: bare where it reads back as itself,
    // else quoted with escapes. Room: its size and 2.
    char* Word(char* p, std::string_view w, const Escaped& how, bool reading) const {
        if (how.Bare(w, reading) && !literal_) return Put(p, w);
        *p++ = '"';
        p = Put(p, w);
        *p++ = '"';
        return p;
    }
    // A reading, escaped where it is written. Room: 4 bytes a byte and 3.
    char* ReadingWord(char* p, const NameIn& in) {
        if (in.no_form) {
            Escaped how;
            how.no_form = true;
            return Word(p, in.utf8, how, true);
        }
        Escaped how;
        char* const end = Escape(p + 1, in.sjis, &how.classes);
        const std::string_view w(p + 1, static_cast<size_t>(end - (p + 1)));
        if (how.Bare(w, true) && !literal_) {
            std::memmove(p, p + 1, w.size());
            return p + w.size();
        }
        *p = '"';
        *end = '"';
        return end + 1;
    }

    // The room a reference takes, and the reference. A station or route
    // out of the table is referred to by its index.
    size_t StationRefRoom(int16_t s) const {
        const auto i = static_cast<size_t>(s);
        return s >= 0 && i < station_ref_.size() && station_ref_[i] ? station_[i].size : kNumRoom;
    }
    char* StationRef(char* p, int16_t s) const {
        const auto i = static_cast<size_t>(s);
        if (s >= 0 && i < station_ref_.size() && station_ref_[i]) return Put(p, Utf8(station_[i]));
        *p++ = '#';
        return Num(p, s);
    }
    size_t RouteRefRoom(int16_t r) const {
        const auto i = static_cast<size_t>(r);
        return r >= 0 && i < route_ref_.size() && route_ref_[i] ? route_[i].size : kNumRoom;
    }
    char* RouteRef(char* p, int16_t r) const {
        const auto i = static_cast<size_t>(r);
        if (r >= 0 && i < route_ref_.size() && route_ref_[i]) return Put(p, Utf8(route_[i]));
        *p++ = '#';
        return Num(p, r);
    }
    bool Named(int16_t s, int16_t r) const {
        return (s >= 0 && static_cast<size_t>(s) < station_ref_.size() && station_ref_[static_cast<size_t>(s)]) ||
               (r >= 0 && static_cast<size_t>(r) < route_ref_.size() && route_ref_[static_cast<size_t>(r)]);
    }

    void Stations() {
        if (ds_.stations.empty()) return;
        out_.Put("\n# Stations: name, reading\n");
        for (size_t i = 0; i < ds_.stations.size(); ++i) {
            const auto& st = ds_.stations[i];
            const Name& name = station_[i];
            const bool has_reading = HasReadingOf(st);
            const NameIn reading = has_reading ? names_in_.ReadingOf(ds_, st) : NameIn{};
            char* p = out_.Room(8 + name.size + 2 + 1 + 4 * reading.sjis.size() + reading.utf8.size() + 3 +
                                3 * (10 + kNumRoom) + 1);
            p = Put(p, "station ");
            p = Word(p, Utf8(name), name.how, false);
            if (has_reading) {
                *p++ = ' ';
                p = ReadingWord(p, reading);
            }
            if (st.work != 0) p = Num(Put(p, " work="), st.work);
            if (st.name_no) p = Num(Put(p, " name_no="), *st.name_no);
            if (st.yomi_no) p = Num(Put(p, " yomi_no="), *st.yomi_no);
            *p++ = '\n';
            out_.Done(p);
        }
    }

    void Routes(Out& out) const {
        if (ds_.routes.empty()) return;
        out.Put("\n# Routes and their members\n");
        std::vector<uint8_t> implicit;
        for (size_t r = 0; r < ds_.routes.size(); ++r) {
            const auto& ro = ds_.routes[r];
            const std::span<const Member> members = MembersOf(ds_, r);
            // Positions as the parser counts them: one past the one before.
            implicit.assign(members.size(), 0);
            int64_t next = 0;
            for (size_t j = 0; j < members.size(); ++j) {
                const int16_t pos = members[j].pos;
                implicit[j] = next >= -32768 && next <= 65535 &&
                              static_cast<int16_t>(static_cast<uint16_t>(next)) == pos;
                next = implicit[j] ? next + 1 : int64_t{pos} + 1;
            }
            const Name& name = route_[r];
            const std::string& prefix = company_[r];
            char* p = out.Room(6 + name.size + 2 + prefix.size() + 7 * (16 + kNumRoom) + 1);
            p = Put(p, "route ");
            p = Word(p, Utf8(name), name.how, false);
            if (ro.xfer_cost != 0) p = Num(Put(p, " xfer="), ro.xfer_cost);
            if (ro.ring != 0) {
                if (!members.empty() && next == ro.ring)
                    p = Put(p, " ring");
                else
                    p = Num(Put(p, " ring="), ro.ring);
            }
            if (ro.flags != 0) p = hex::Put16(Put(p, " flags="), ro.flags);
            if (ro.kaisya_len != 0) {
                if (!prefix.empty())
                    p = Put(Put(p, " company="), prefix);
                else
                    p = Num(Put(p, " kaisya_len="), ro.kaisya_len);
            }
            if (ro.max_sta) p = Num(Put(p, " max_sta="), *ro.max_sta);
            if (ro.num_sta) p = Num(Put(p, " num_sta="), *ro.num_sta);
            if (ro.name_no) p = Num(Put(p, " name_no="), *ro.name_no);
            *p++ = '\n';
            out.Done(p);
            for (size_t j = 0; j < members.size(); ++j) {
                p = out.Room(4 + StationRefRoom(members[j].station) + 1 + kNumRoom + 1);
                p = Put(p, j % kMembersPerLine == 0 ? "sta " : " ");
                p = StationRef(p, members[j].station);
                if (!implicit[j]) {
                    *p++ = ':';
                    p = Num(p, members[j].pos);
                }
                if (j % kMembersPerLine == kMembersPerLine - 1 || j + 1 == members.size()) *p++ = '\n';
                out.Done(p);
            }
        }
    }

    void Links(Out& out) const {
        const size_t n = ds_.links.size();
        if (n == 0) return;
        out.Put("\n# Links: STATION@ROUTE, then each transfer as TARGET=COST\n");
        // A link is named by its pair where no other link serves the same
        // station on the same route.
        auto key = [](const auto& l) {
            return (uint32_t{static_cast<uint16_t>(l.s_id)} << 16) | static_cast<uint16_t>(l.r_id);
        };
        // How many links each pair names: open addressing over a power of
        // two of slots, at most half full.
        struct Slot {
            uint32_t key = 0;
            uint32_t count = 0;  // 0: empty
        };
        size_t size = 64;
        while (size < 2 * n) size *= 2;
        std::vector<Slot> slots(size);
        const size_t mask = size - 1;
        auto slot_of = [&](uint32_t k) -> Slot& {
            for (size_t at = static_cast<size_t>((uint64_t{k} * 0x9E3779B97F4A7C15u) >> 32) & mask;; at = (at + 1) & mask)
                if (slots[at].count == 0 || slots[at].key == k) return slots[at];
        };
        for (const auto& l : ds_.links) {
            Slot& slot = slot_of(key(l));
            slot.key = key(l);
            ++slot.count;
        }
        // Each link's STATION@ROUTE, made once for its own line and for
        // every entry that names it by its pair.
        std::vector<uint8_t> by_pair(n);
        size_t room = 0;
        for (size_t i = 0; i < n; ++i) {
            const auto& l = ds_.links[i];
            by_pair[i] = slot_of(key(l)).count == 1 && Named(l.s_id, l.r_id);
            room += StationRefRoom(l.s_id) + 1 + RouteRefRoom(l.r_id);
        }
        std::string pairs(room, '\0');
        std::vector<uint32_t> pair_at(n + 1);
        char* p = pairs.data();
        for (size_t i = 0; i < n; ++i) {
            const auto& l = ds_.links[i];
            pair_at[i] = static_cast<uint32_t>(p - pairs.data());
            p = StationRef(p, l.s_id);
            *p++ = '@';
            p = RouteRef(p, l.r_id);
        }
        pair_at[n] = static_cast<uint32_t>(p - pairs.data());
        auto pair = [&](size_t i) { return std::string_view(pairs).substr(pair_at[i], pair_at[i + 1] - pair_at[i]); };
        for (size_t i = 0; i < n; ++i) {
            const auto& l = ds_.links[i];
            const std::string_view head = pair(i);
            p = out.Room(5 + head.size() + 7 + kNumRoom);
            p = Put(Put(p, "link "), head);
            if (l.count) p = Num(Put(p, " count="), *l.count);
            out.Done(p);
            const std::span<const Entry> entries = EntriesOf(ds_, i);
            for (size_t k = 0; k < entries.size(); ++k) {
                const Entry& e = entries[k];
                const bool named = e.a_idx < n && by_pair[e.a_idx];
                const std::string_view target = named ? pair(e.a_idx) : std::string_view();
                p = out.Room(8 + kNumRoom + 2 + std::max(target.size(), kNumRoom + 1) + 1 + kNumRoom + 1);
                if (k > 0 && k % kTargetsPerLine == 0) p = Num(Put(p, "\nentry #"), static_cast<int64_t>(i));
                *p++ = ' ';
                if (named) {
                    p = Put(p, target);
                } else {
                    *p++ = '#';
                    p = Num(p, e.a_idx);
                }
                *p++ = '=';
                p = Num(p, e.value);
                out.Done(p);
            }
            p = out.Room(1);
            *p++ = '\n';
            out.Done(p);
        }
    }

    void Order(const char* keyword, const std::vector<int16_t>& order) {
        const std::string_view k = keyword;
        if (order.empty()) {
            out_.Put(k);
            out_.Put("\n");
        }
        for (size_t i = 0; i < order.size(); ++i) {
            char* p = out_.Room(k.size() + 1 + StationRefRoom(order[i]) + 1);
            if (i % kRefsPerLine == 0) p = Put(p, k);
            *p++ = ' ';
            p = StationRef(p, order[i]);
            if (i % kRefsPerLine == kRefsPerLine - 1 || i + 1 == order.size()) *p++ = '\n';
            out_.Done(p);
        }
    }

    void Raw() {
        const size_t at = out_.size();
        out_.Put("\n# Raw: what the file holds where the builder would compute otherwise\n");
        const size_t body = out_.size();
        RawStatements();
        if (out_.size() == body) out_.Cut(at);
    }

    void RawStatements() {
        const HeaderOverride& h = ds_.header;
        std::string fields;
        auto field = [&](const char* key, const auto& v) {
            if (!v) return;
            fields += ' ';
            fields += key;
            fields += '=';
            char buf[kNumRoom];
            fields.append(buf, Num(buf, *v));
        };
        auto bytes = [&](const char* key, const auto& v) {
            if (!v) return;
            fields += ' ';
            fields += key;
            fields += '=';
            for (const uint8_t b : *v) hex::Append(fields, b);
        };
        // In file order: the reserved bytes at 0x14 among the fields.
        bytes("magic", h.magic);
        bool reserved1 = false;
        layout::ForEachHeaderField(
            [&](const layout::Field& f, const auto& v) {
                if (!reserved1 && f.offset > layout::hdr::kReserved1) {
                    bytes("reserved1", h.reserved1);
                    reserved1 = true;
                }
                field(f.name, v);
            },
            h);
        bytes("reserved2", h.reserved2);
        if (!fields.empty()) {
            out_.Put("header");
            out_.Put(fields);
            out_.Put("\n");
        }
        if (ds_.name_order) Order("name_order", *ds_.name_order);
        if (ds_.yomi_order) Order("yomi_order", *ds_.yomi_order);
        if (ds_.raw_name_index) {
            const std::vector<uint16_t>& index = *ds_.raw_name_index;
            if (index.empty()) out_.Put("name_index\n");
            for (size_t i = 0; i < index.size(); ++i) {
                char* p = out_.Room(11 + kNumRoom + 1);
                p = Put(p, i % kRefsPerLine == 0 ? "name_index " : " ");
                p = Num(p, index[i]);
                if (i % kRefsPerLine == kRefsPerLine - 1 || i + 1 == index.size()) *p++ = '\n';
                out_.Done(p);
            }
        }
        if (ds_.raw_name_text) HexLines(out_, "name_text", *ds_.raw_name_text);
        if (!ds_.station_gap.empty()) HexLines(out_, "station_gap", ds_.station_gap);
        if (!ds_.flag_gap.empty()) HexLines(out_, "flag_gap", ds_.flag_gap);
        if (!ds_.trailer.empty()) HexLines(out_, "trailer", ds_.trailer);
        if (ds_.cut) {
            char* p = out_.Room(4 + kNumRoom + 1);
            p = Num(Put(p, "cut "), *ds_.cut);
            *p++ = '\n';
            out_.Done(p);
        }
    }

    const Set& ds_;
    const bool literal_;
    NameCodec codec_;
    NameSource names_in_;
    Out out_;
    std::vector<Char> chars_;
    std::string scratch_;
    std::string names_;  // the escaped station and route names, one after another
    std::vector<Name> station_, route_;
    std::vector<std::string> company_;               // per route: company=, or empty for kaisya_len=
    std::vector<uint8_t> station_ref_, route_ref_;  // a reference by name
};

template <class Set>
bool IsPlainSet(const Set& ds) {
    const HeaderOverride& h = ds.header;
    if (ds.file || ds.name_order || ds.yomi_order || ds.raw_name_index || ds.raw_name_text ||
        !ds.station_gap.empty() || !ds.flag_gap.empty() || !ds.trailer.empty() || ds.cut)
        return false;
    bool fields = false;
    layout::ForEachHeaderField([&](const layout::Field&, const auto& v) { fields |= v.has_value(); }, h);
    if (fields || h.magic || h.reserved1 || h.reserved2) return false;
    for (const auto& st : ds.stations)
        if (st.name_no || st.yomi_no) return false;
    for (const auto& ro : ds.routes)
        if (ro.max_sta || ro.num_sta || ro.name_no) return false;
    for (const auto& l : ds.links)
        if (l.count) return false;
    return true;
}

}  // namespace

std::string WriteDesc(const DataSet& ds, const std::vector<std::string>& heading) {
    return Writer<DataSet>(ds, false).Run(heading);
}
std::string WriteDesc(const FlatSet& ds, const std::vector<std::string>& heading) {
    return Writer<FlatSet>(ds, false).Run(heading);
}

std::string WriteDescLiteral(const DataSet& ds, const std::vector<std::string>& heading) {
    return Writer<DataSet>(ds, true).Run(heading);
}
std::string WriteDescLiteral(const FlatSet& ds, const std::vector<std::string>& heading) {
    return Writer<FlatSet>(ds, true).Run(heading);
}

bool IsPlain(const DataSet& ds) { return IsPlainSet(ds); }
bool IsPlain(const FlatSet& ds) { return IsPlainSet(ds); }

}  // namespace dataset
