// Parser of the description language (docs/description.md), by stage: the
// words and numbers of a line (desc_lex.h); the statements, each line read
// first by a quick form where it has one (Quick) and else the general way
// (Line); and, once every line is read, the resolution of the references
// the statements kept (desc_refs.h, Finish) and the links that auto
// derives from the routes (Derive).
// Words are views into the text, which outlives the parse, so that a
// description of the largest file reads without a copy per word.
#include "dataset/desc.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <span>
#include <type_traits>
#include <sstream>
#include <utility>

#include "dataset/convert.h"
#include "dataset/cp932.h"
#include "dataset/desc_lex.h"
#include "dataset/desc_refs.h"
#include "dataset/flat.h"
#include "dataset/name_codec.h"

namespace dataset {
namespace {

using namespace desc_parse;

class Parser {
  public:
    Parser(std::string source, const DescOptions& options) : source_(std::move(source)), quick_(options.quick) {}

    // written (if given) gets each name and reading as the text writes it,
    // in the order of the builder's name numbers.
    bool Run(std::string_view text, FlatSet* out, std::vector<std::string_view>* written,
             std::string* error) {
        if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
        written_ = written;
        text_end_ = text.data() + text.size();
        const std::vector<size_t> ends = Reserve(text);
        size_t pos = 0, line_no = 0;
        for (const size_t end : ends) {
            ++line_no;
            std::string_view line = Piece(text, pos, end);
            pos = end + 1;
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            line_ = line_no;
            // Most lines begin with the keyword of a statement that the
            // quick forms read.
            const bool quick =
                quick_ && other_line_ && !file_line_ && !line.empty() && !IsBlank(line[0]) && line[0] != '#';
            if (quick && Quick(line, 0)) continue;
            if (!Line(line, quick)) break;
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
    // Room for the records of a large description, counted from the lines
    // that begin with their keywords, so that the tables grow once; and
    // where each line ends (its newline or the end of the text), found once.
    std::vector<size_t> Reserve(std::string_view text) {
        std::vector<size_t> ends;
        // Most lines of a large description take some tens of bytes.
        ends.reserve(text.size() / 40 + 16);
        size_t stations = 0, routes = 0, links = 0, targets = 0, names = 0;
        for (size_t at = 0; at < text.size();) {
            const std::string_view rest = Piece(text, at, text.size());
            const size_t nl = text.find('\n', at);
            const size_t end = nl == std::string_view::npos ? text.size() : nl;
            ends.push_back(end);
            // The first byte tells which of the keywords a line may begin with.
            const char first = rest.empty() ? '\0' : rest[0];
            const bool station = first == 's' && Begins(rest, "station ");
            const bool route = first == 'r' && Begins(rest, "route ");
            stations += station;
            routes += route;
            // No name takes more bytes in Shift_JIS than in UTF-8, and the
            // names are about a third of their lines: room for that, which
            // grows where the names take more.
            if (station || route) names += (end - at) / 3;
            const bool link = first == 'l' && Begins(rest, "link ");
            links += link;
            // A target takes five bytes at least (" #0=0"), but a station
            // and a route named take more: room for what most lines hold,
            // which a line of short targets may exceed (the table then grows).
            if (link || (first == 'e' && Begins(rest, "entry "))) targets += (end - at) / 12;
            if (nl == std::string_view::npos) break;
            at = nl + 1;
        }
        ds_.stations.reserve(stations);
        ds_.routes.reserve(routes);
        ds_.texts.resize(names);
        if (written_) written_->reserve(2 * stations + routes);
        extra_.reserve(routes);
        groups_.reserve(links);
        targets_.reserve(targets);
        return ends;
    }

    bool Fail(const std::string& msg) { return FailAt(line_, msg); }
    bool FailAt(size_t line, const std::string& msg) {
        if (error_.empty()) error_ = source_ + ":" + std::to_string(line) + ": " + msg;
        return false;
    }

    bool Split(std::string_view line, std::vector<Word>* words) {
        words->clear();
        size_t i = 0;
        const size_t n = line.size();
        for (;;) {
            while (i < n && IsBlank(line[i])) ++i;
            if (i == n) return true;
            if (line[i] == '"') {
                // \" and \\ stand inside the quotes; the first other quote ends them.
                size_t end = i + 1;
                while (end < n && line[end] != '"') end += line[end] == '\\' ? 2 : 1;
                if (end >= n) return Fail("unterminated quote");
                if (end + 1 < n && !IsBlank(line[end + 1])) return Fail("a blank must follow a closing quote");
                words->push_back(Word{std::string_view(line.data() + i + 1, end - i - 1), true});
                i = end + 1;
            } else {
                const size_t end = WordEnd(line, i);
                words->push_back(Word{std::string_view(line.data() + i, end - i), false});
                i = end;
            }
        }
    }

    // tried: the quick forms declined the line already.
    bool Line(std::string_view line, bool tried) {
        size_t first = 0;
        while (first < line.size() && IsBlank(line[first])) ++first;
        if (first == line.size() || line[first] == '#') return true;
        // The statements of most lines, once the first line has said there
        // is no file statement, read in one pass when nothing on them is out
        // of the ordinary; any other line the general way below.
        if (!tried && quick_ && other_line_ && !file_line_ && Quick(line, first)) return true;
        std::vector<Word>& w = words_;
        if (!Split(line, &w)) return false;
        if (w[0].quoted) return Fail("a statement must begin with a keyword");
        const std::string_view k = w[0].text;
        // The statements of most lines, once the first line has said there is no file statement.
        if (other_line_ && !file_line_) {
            if (Is(k, "station")) return Station(w);
            if (Is(k, "link")) return LinkStmt(w);
        }
        // The whole file as bytes stands alone.
        if (Is(k, "file")) {
            if (other_line_)
                return Fail("file: the whole file as bytes goes with no other statement (line " +
                            std::to_string(other_line_) + " has one)");
            if (!ds_.file) {
                file_line_ = line_;
                ds_.file.emplace();
            }
            return Hex(w, "file", &*ds_.file);
        }
        if (file_line_)
            return Fail("\"" + Str(k) + "\": the whole file is given as bytes (line " +
                        std::to_string(file_line_) + "); no other statement goes with it");
        if (!other_line_) other_line_ = line_;
        if (Is(k, "station")) return Station(w);
        if (Is(k, "link")) return LinkStmt(w);
        if (Is(k, "route")) return Route(w);
        if (Is(k, "sta")) return Sta(w);
        if (Is(k, "auto")) return Auto(w);
        if (Is(k, "entry")) return EntryStmt(w);
        if (Is(k, "header")) return Header(w);
        if (Is(k, "name_order") || Is(k, "yomi_order")) return Order(w);
        if (Is(k, "name_index")) return NameIndex(w);
        if (Is(k, "name_text")) {
            if (!ds_.raw_name_text) ds_.raw_name_text.emplace();
            return Hex(w, "name_text", &*ds_.raw_name_text);
        }
        if (Is(k, "station_gap")) return Hex(w, "station_gap", &ds_.station_gap);
        if (Is(k, "flag_gap")) return Hex(w, "flag_gap", &ds_.flag_gap);
        if (Is(k, "trailer")) return Hex(w, "trailer", &ds_.trailer);
        if (Is(k, "cut")) return Cut(w);
        return Fail("unknown statement \"" + Str(k) + "\"");
    }

    // The quick forms of the statements of most lines. Each reads a line of
    // bare words on which nothing is wrong, as the general path would, and
    // otherwise returns false with nothing changed: the general path then
    // reads the line again, and says what is wrong with it.
    bool Quick(std::string_view line, size_t i) {
        const std::string_view rest = Piece(line, i, line.size());
        // The keyword, then a blank or the end of the line.
        auto keyword = [&](size_t n) { return n == rest.size() || IsBlank(rest[n]); };
        if (Begins(rest, "station") && keyword(7)) return QuickStation(line, i + 7);
        if (Begins(rest, "link") && keyword(4)) return QuickLink(line, i + 4);
        if (Begins(rest, "name_text") && keyword(9)) {
            if (!ds_.raw_name_text) ds_.raw_name_text.emplace();
            return QuickHex(line, i + 9, &*ds_.raw_name_text);
        }
        if (Begins(rest, "name_index") && keyword(10)) return QuickNameIndex(line, i + 10);
        return false;
    }

    // Skips the blanks from i; true when a bare word begins there, its end
    // then in *end.
    static bool BareWord(std::string_view line, size_t& i, size_t* end) {
        while (i < line.size() && IsBlank(line[i])) ++i;
        if (i == line.size() || line[i] == '"') return false;
        *end = WordEnd(line, i);
        return true;
    }

    // Num16's number, its one to five decimal digits taken here.
    bool QuickNum16(std::string_view v, uint16_t* out) const {
        if (!v.empty()) {
            uint32_t u = 0;
            if (Digits(v.data(), text_end_, &u) == v.size() && u <= 65535) {
                *out = static_cast<uint16_t>(u);
                return true;
            }
        }
        int64_t x = 0;
        if (!ParseNum(v, -32768, 65535, &x)) return false;
        *out = static_cast<uint16_t>(x);
        return true;
    }

    // The names' bytes are written straight into ds_.texts, which is kept
    // larger than they need (its bytes from texts_ on are room) and cut to
    // their size once the lines are read: room for n bytes more.
    char* TextRoom(size_t n) {
        if (ds_.texts.size() - texts_ < n) ds_.texts.resize(std::max(2 * ds_.texts.size(), texts_ + n + 64));
        return ds_.texts.data() + texts_;
    }
    FlatSet::Text AddText(std::string_view bytes) {
        char* const o = TextRoom(bytes.size());
        if (!bytes.empty()) std::memcpy(o, bytes.data(), bytes.size());
        const FlatSet::Text t{static_cast<uint32_t>(texts_), static_cast<uint32_t>(bytes.size())};
        texts_ += bytes.size();
        return t;
    }

    // The bare word from i (not a quote) as a name or reading, its bytes
    // added to the texts as NameBytes adds them; *end gets the word's end.
    // The texts have room for the rest of the line and one byte more.
    bool QuickName(std::string_view line, size_t i, size_t* end, FlatSet::Text* out) {
        size_t size = 0, bytes = 0;
        if (!codec_.EncodeWordAt(Piece(line, i, line.size()), ds_.texts.data() + texts_, &size, &bytes))
            return false;
        *end = i + size;
        *out = FlatSet::Text{static_cast<uint32_t>(texts_), static_cast<uint32_t>(bytes)};
        texts_ += bytes;
        return true;
    }

    // The value of a key from i: one to five decimal digits up to a blank
    // or the end of the line, else Num16's number up to there.
    bool QuickValue(std::string_view line, size_t i, size_t* end, uint16_t* out) const {
        uint32_t u = 0;
        const size_t k = i + Digits(line.data() + i, text_end_, &u);
        if (k > i && u <= 65535 && (k == line.size() || IsBlank(line[k]))) {
            *end = k;
            *out = static_cast<uint16_t>(u);
            return true;
        }
        *end = WordEnd(line, i);
        return QuickNum16(Piece(line, i, *end), out);
    }

    bool QuickStation(std::string_view line, size_t i) {
        if (ds_.stations.size() >= 32768) return false;
        TextRoom(line.size() + 1);  // the name and the reading, which the line holds
        const size_t texts = texts_;
        auto undo = [&] {
            texts_ = texts;
            return false;
        };
        const size_t n = line.size();
        while (i < n && IsBlank(line[i])) ++i;
        if (i == n || line[i] == '"') return false;
        FlatSet::Station st;
        size_t end = 0;
        const size_t name_at = i;
        if (!QuickName(line, i, &end, &st.name)) return false;
        const std::string_view name = Piece(line, name_at, end);
        std::string_view reading;
        bool have_reading = false;
        for (i = end; i < n; i = end) {
            if (IsBlank(line[i])) {
                end = i + 1;
                continue;
            }
            if (line[i] == '"') return undo();
            // work=, name_no= and yomi_no=, the only keys of a station.
            const std::string_view rest = Piece(line, i, n);
            size_t key = 0;
            if (rest.size() > 5 && std::memcmp(rest.data(), "work=", 5) == 0)
                key = 5;
            else if (rest.size() > 8 && rest[7] == '=' &&
                     (std::memcmp(rest.data(), "name_no", 7) == 0 || std::memcmp(rest.data(), "yomi_no", 7) == 0))
                key = 8;
            if (key != 0) {
                uint16_t u = 0;
                if (!QuickValue(line, i + key, &end, &u)) return undo();
                const auto v = static_cast<int16_t>(u);
                if (key == 5)
                    st.work = v;
                else if (rest[0] == 'n')
                    st.name_no = v;
                else
                    st.yomi_no = v;
                continue;
            }
            if (have_reading) return undo();
            have_reading = true;
            if (line[i] == '-' && (i + 1 == n || IsBlank(line[i + 1]))) {
                end = i + 1;
                continue;
            }
            if (!QuickName(line, i, &end, &st.yomi)) return undo();
            reading = Piece(line, i, end);
            if (std::memchr(reading.data(), '=', reading.size()) != nullptr) return undo();
            st.has_yomi = true;
        }
        ds_.stations.push_back(st);
        if (written_) {
            written_->push_back(name);
            if (st.has_yomi) written_->push_back(reading);
        }
        return true;
    }

    bool QuickLink(std::string_view line, size_t i) {
        size_t end = 0;
        if (!BareWord(line, i, &end)) return false;
        PendingGroup g;
        g.ref = Piece(line, i, end);
        // A "#N@ROUTE" whose route is known has its '@' found already.
        g.known_pair = EarlyPair(g.ref, &g.pair);
        if (!g.known_pair && std::memchr(g.ref.data(), '@', g.ref.size()) == nullptr) return false;
        g.line = line_;
        g.link = true;
        g.first = static_cast<uint32_t>(targets_.size());
        auto undo = [&] {
            targets_.resize(g.first);
            return false;
        };
        for (i = end; i < line.size(); i = end) {
            if (!BareWord(line, i, &end)) {
                if (i == line.size()) break;
                return undo();
            }
            const std::string_view word = Piece(line, i, end);
            const size_t eq = word.rfind('=');
            if (eq == std::string_view::npos || eq == 0) return undo();
            PendingTarget t;
            t.ref = Piece(word, 0, eq);
            if (!QuickNum16(Piece(word, eq + 1, word.size()), &t.value)) return undo();
            if (Is(t.ref, "count")) {
                g.count = static_cast<int16_t>(t.value);
                continue;
            }
            EarlyTarget(&t);
            targets_.push_back(t);
        }
        g.end = static_cast<uint32_t>(targets_.size());
        groups_.push_back(g);
        return true;
    }

    // What LinkRef (raw_ok) will find for a target, where it is known now:
    // "#N" alone, or the station and route of "#N@ROUTE" (its link is
    // found once every link exists). Nothing said of a reference that fails.
    void EarlyTarget(PendingTarget* t) {
        uint32_t quick = 0;
        const size_t digits = QuickIndex(t->ref, &quick);
        if (digits == 0) return;
        if (digits == t->ref.size()) {
            t->target = static_cast<uint16_t>(quick);
            t->known = kKnownLink;
            return;
        }
        int16_t r = 0;
        if (t->ref[digits] != '@' || !EarlyRoute(Piece(t->ref, digits + 1, t->ref.size()), &r)) return;
        t->pair = PairKey(static_cast<int16_t>(static_cast<uint16_t>(quick)), r);
        t->known = kKnownPair;
    }
    // PairRef's station and route of a "#N@ROUTE", where known now.
    bool EarlyPair(std::string_view ref, uint32_t* pair) {
        uint32_t quick = 0;
        const size_t digits = QuickIndex(ref, &quick);
        int16_t r = 0;
        if (digits == 0 || digits >= ref.size() || ref[digits] != '@' ||
            !EarlyRoute(Piece(ref, digits + 1, ref.size()), &r))
            return false;
        *pair = PairKey(static_cast<int16_t>(static_cast<uint16_t>(quick)), r);
        return true;
    }
    // RouteRef of a bare word as it would be with the routes so far, or
    // false when it would fail. A route by name holds at the end only if no
    // route line follows: early_routes_ keeps the routes it was found among.
    [[gnu::always_inline]] bool EarlyRoute(std::string_view word, int16_t* r) {
        if (word.empty()) return false;
        if (word[0] == '#') {
            uint32_t quick = 0;
            if (QuickIndex(word, &quick) != word.size()) return false;
            *r = static_cast<int16_t>(static_cast<uint16_t>(quick));
            return true;
        }
        // Most route words were found before: their routes by their bytes.
        uint64_t a = 0, b = 0;
        const bool pieces = Pieces(word, &a, &b);
        if (pieces) {
            const int32_t found = early_words_.Find(a, b, word.size());
            if (found >= 0) {
                *r = static_cast<int16_t>(found);
                NoteEarlyRoutes();
                return true;
            }
        }
        if (!EarlyRouteSlow(word, r)) return false;
        if (pieces) early_words_.Put(a, b, word.size(), *r);
        return true;
    }
    // The bytes of a word of one to sixteen as two numbers (the first eight
    // and the last eight, or the few of a short word and zero), for
    // early_words_; false for any other word.
    bool Pieces(std::string_view word, uint64_t* a, uint64_t* b) const {
        const size_t n = word.size();
        if (n == 0 || n > 16) return false;
        if (n >= 8) {
            *a = Load8(word.data());
            *b = Load8(word.data() + n - 8);
        } else {
            uint64_t x = 0;
            for (size_t k = 0; k < n; ++k) x |= uint64_t{static_cast<unsigned char>(word[k])} << (8 * k);
            *a = x;
            *b = 0;
        }
        return true;
    }
    [[gnu::noinline]] bool EarlyRouteSlow(std::string_view word, int16_t* r) {
        if (QuickRoute(word, r)) {
            NoteEarlyRoutes();
            return true;
        }
        Names& names = route_names_;
        Index(names);
        uint64_t hash = 0;
        int32_t index = FindWord(names, word, &hash);
        if (index < 0) {
            const std::optional<std::string> bytes = codec_.Encode(word);
            if (!bytes) return false;
            index = FindBytes(names, *bytes);
            if (index < 0) return false;
            PutWord(names, word, hash, index);
        }
        if (names.ambiguous[static_cast<size_t>(index)]) return false;
        *r = static_cast<int16_t>(index);
        NoteEarlyRoutes();
        return true;
    }
    void NoteEarlyRoutes() {
        if (early_routes_ == kNoRoutes)
            early_routes_ = ds_.routes.size();
        else if (early_routes_ != ds_.routes.size())
            early_stale_ = true;
    }
    // Whether the routes found by name in the line pass are those that the
    // routes of the whole text give.
    bool EarlyHolds() const {
        return !early_stale_ && (early_routes_ == kNoRoutes || early_routes_ == ds_.routes.size());
    }

    // Hex's bytes: words of pairs of hex digits, read pair by pair (most
    // words are one pair), a blank or the end of the line after each word.
    bool QuickHex(std::string_view line, size_t i, std::string* out) {
        const size_t start = out->size();
        const size_t n = line.size();
        // The bytes gather on the stack and join out a piece at a time.
        char buf[256];
        size_t used = 0;
        while (i < n) {
            if (IsBlank(line[i])) {
                ++i;
                continue;
            }
            do {
                const int hi = kHexValue[static_cast<unsigned char>(line[i])];
                const int lo = i + 1 < n ? kHexValue[static_cast<unsigned char>(line[i + 1])] : -1;
                if ((hi | lo) < 0) {
                    out->resize(start);
                    return false;
                }
                if (used == sizeof buf) {
                    out->append(buf, used);
                    used = 0;
                }
                buf[used++] = static_cast<char>(hi * 16 + lo);
                i += 2;
            } while (i < n && !IsBlank(line[i]));
        }
        out->append(buf, used);
        return true;
    }

    // NameIndex's numbers, those of one to five decimal digits; a line with
    // any other goes the general way.
    bool QuickNameIndex(std::string_view line, size_t i) {
        if (!ds_.raw_name_index) ds_.raw_name_index.emplace();
        std::vector<uint16_t>& index = *ds_.raw_name_index;
        const size_t start = index.size();
        const size_t n = line.size();
        while (i < n) {
            if (IsBlank(line[i])) {
                ++i;
                continue;
            }
            uint32_t u = 0;
            const size_t k = i + Digits(line.data() + i, text_end_, &u);
            if (k == i || u > 65535 || (k < n && !IsBlank(line[k]))) {
                index.resize(start);
                return false;
            }
            i = k;
            index.push_back(static_cast<uint16_t>(u));
        }
        return true;
    }

    // key=value of an unquoted word; false when the word has no '='.
    static bool KeyValue(const Word& w, std::string_view* key, std::string_view* value) {
        if (w.quoted) return false;
        const size_t eq = w.text.find('=');
        if (eq == std::string_view::npos) return false;
        *key = Piece(w.text, 0, eq);
        *value = Piece(w.text, eq + 1, w.text.size());
        return true;
    }

    // The message names prefix and key, such as "the value of " and a target.
    bool Num16(std::string_view key, std::string_view v, uint16_t* out, std::string_view prefix = {}) {
        int64_t x = 0;
        if (!ParseNum(v, -32768, 65535, &x)) return Bad16(key, v, prefix);
        *out = static_cast<uint16_t>(x);
        return true;
    }
    [[gnu::noinline]] bool Bad16(std::string_view key, std::string_view v, std::string_view prefix) {
        return Fail("bad 16-bit number for " + Str(prefix) + Str(key) + ": \"" + Str(v) + "\"");
    }
    bool NumS16(std::string_view key, std::string_view v, int16_t* out) {
        uint16_t u = 0;
        if (!Num16(key, v, &u)) return false;
        *out = static_cast<int16_t>(u);
        return true;
    }
    bool Num8(std::string_view key, std::string_view v, uint8_t* out) {
        int64_t x = 0;
        if (!ParseNum(v, 0, 255, &x))
            return Fail("bad 8-bit number for " + Str(key) + ": \"" + Str(v) + "\"");
        *out = static_cast<uint8_t>(x);
        return true;
    }
    bool Num32(std::string_view key, std::string_view v, int32_t* out) {
        int64_t x = 0;
        if (!ParseNum(v, INT64_C(-2147483648), INT64_C(4294967295), &x))
            return Fail("bad 32-bit number for " + Str(key) + ": \"" + Str(v) + "\"");
        *out = static_cast<int32_t>(static_cast<uint32_t>(x));
        return true;
    }
    // A header field's value, read as its width and sign call for.
    template <class T>
    bool HeaderValue(std::string_view key, std::string_view v, std::optional<T>* out) {
        T n = 0;
        bool ok = false;
        if constexpr (std::is_same_v<T, int32_t>)
            ok = Num32(key, v, &n);
        else if constexpr (std::is_same_v<T, int16_t>)
            ok = NumS16(key, v, &n);
        else
            ok = Num16(key, v, &n);
        *out = n;
        return ok;
    }

    // The Shift_JIS bytes of a word: a bare word is UTF-8; a quoted one may
    // hold the escapes \xHH, \\ and \".
    std::optional<std::string> Bytes(const Word& w) {
        if (!w.quoted) return codec_.Encode(w.text);
        Result<std::string> bytes = codec_.Unescape(w.text);
        if (!bytes) return std::nullopt;
        return std::move(*bytes);
    }
    // Adds the bytes of a name or reading to the texts.
    bool NameBytes(const Word& w, const char* what, FlatSet::Text* out) {
        if (!w.quoted) {
            scratch_.clear();
            if (!codec_.EncodeTo(w.text, scratch_))
                return Fail(std::string(what) + " \"" + Str(w.text) + "\" has no Shift_JIS (CP932) form");
            *out = AddText(scratch_);
        } else {
            const Result<std::string> s = codec_.Unescape(w.text);
            if (!s) return Fail(std::string(what) + " \"" + Str(w.text) + "\": " + s.error());
            *out = AddText(*s);
        }
        if (written_) written_->push_back(w.text);
        return true;
    }
    // Adds the records made since the last reference to the index.
    void Index(Names& names) {
        const size_t count = Count(names);
        if (names.indexed == count) return;
        names.ambiguous.resize(count, 0);
        size_t from = names.indexed;
        if (Grow(names.by_bytes.size(), count)) {
            names.by_bytes.assign(SlotsFor(count), Names::Slot{});
            std::fill(names.ambiguous.begin(), names.ambiguous.end(), 0);
            from = 0;
        }
        const size_t mask = names.by_bytes.size() - 1;
        for (size_t i = from; i < count; ++i) {
            const std::string_view bytes = NameOf(names, i);
            const uint64_t h = HashBytes(bytes);
            for (size_t at = h & mask;; at = (at + 1) & mask) {
                Names::Slot& slot = names.by_bytes[at];
                if (slot.first < 0) {
                    slot = Names::Slot{h, static_cast<int32_t>(i)};
                    break;
                }
                if (slot.hash == h && NameOf(names, static_cast<size_t>(slot.first)) == bytes) {
                    names.ambiguous[static_cast<size_t>(slot.first)] = 1;
                    break;
                }
            }
        }
        names.indexed = count;
    }

    // The first record whose name has these bytes, or -1.
    int32_t FindBytes(const Names& names, std::string_view bytes) const {
        if (names.by_bytes.empty()) return -1;
        const uint64_t h = HashBytes(bytes);
        const size_t mask = names.by_bytes.size() - 1;
        for (size_t at = h & mask;; at = (at + 1) & mask) {
            const Names::Slot& slot = names.by_bytes[at];
            if (slot.first < 0) return -1;
            if (slot.hash == h && NameOf(names, static_cast<size_t>(slot.first)) == bytes)
                return slot.first;
        }
    }

    // The record that a bare word found before, or -1; *hash gets the word's hash.
    static int32_t FindWord(const Names& names, std::string_view word, uint64_t* hash) {
        *hash = HashBytes(word);
        if (names.by_word.empty()) return -1;
        const size_t mask = names.by_word.size() - 1;
        for (size_t at = *hash & mask;; at = (at + 1) & mask) {
            const Names::WordSlot& slot = names.by_word[at];
            if (slot.first < 0) return -1;
            if (slot.hash == *hash && slot.word == word) return slot.first;
        }
    }

    static void PutWord(Names& names, std::string_view word, uint64_t hash, int32_t first) {
        if (Grow(names.by_word.size(), names.words + 1)) {
            std::vector<Names::WordSlot> old = std::move(names.by_word);
            names.by_word.assign(SlotsFor(names.words + 1), Names::WordSlot{});
            const size_t mask = names.by_word.size() - 1;
            for (const Names::WordSlot& o : old) {
                if (o.first < 0) continue;
                size_t at = o.hash & mask;
                while (names.by_word[at].first >= 0) at = (at + 1) & mask;
                names.by_word[at] = o;
            }
        }
        const size_t mask = names.by_word.size() - 1;
        size_t at = hash & mask;
        while (names.by_word[at].first >= 0) at = (at + 1) & mask;
        names.by_word[at] = Names::WordSlot{word, hash, first};
        ++names.words;
    }

    // Station name (its bytes) or #index.
    bool StationRef(const Word& w, size_t line, int16_t* out) {
        return Ref(station_names_, "station", w, line, out);
    }
    bool RouteRef(const Word& w, size_t line, int16_t* out) {
        return Ref(route_names_, "route", w, line, out);
    }
    // The bytes of the name of station or route i, for messages.
    std::string_view NameOf(const Names& names, size_t i) const {
        return ds_.TextOf(&names == &station_names_ ? ds_.stations[i].name : ds_.routes[i].name);
    }
    size_t Count(const Names& names) const {
        return &names == &station_names_ ? ds_.stations.size() : ds_.routes.size();
    }
    bool Ref(Names& names, const char* what, const Word& w, size_t line, int16_t* out) {
        if (!w.quoted && !w.text.empty() && w.text[0] == '#') {
            uint32_t quick = 0;
            if (QuickIndex(w.text, &quick) == w.text.size()) {
                *out = static_cast<int16_t>(static_cast<uint16_t>(quick));
                return true;
            }
            int64_t x = 0;
            if (!ParseNum(Piece(w.text, 1, w.text.size()), -32768, 65535, &x))
                return FailAt(line, std::string("bad ") + what + " index \"" + Str(w.text) + "\"");
            *out = static_cast<int16_t>(static_cast<uint16_t>(x));
            return true;
        }
        Index(names);
        int32_t index = -1;
        uint64_t hash = 0;
        if (!w.quoted) index = FindWord(names, w.text, &hash);
        if (index < 0) {
            const std::optional<std::string> bytes = Bytes(w);
            if (bytes) index = FindBytes(names, *bytes);
            if (index < 0)
                return FailAt(line, std::string("unknown ") + what + " \"" + Str(w.text) + "\"");
            if (!w.quoted) PutWord(names, w.text, hash, index);
        }
        if (names.ambiguous[static_cast<size_t>(index)]) {
            const std::optional<std::string> bytes = Bytes(w);
            std::string list;
            for (size_t i = 0; i < Count(names); ++i)
                if (bytes && NameOf(names, i) == *bytes) list += (list.empty() ? "" : ", ") + std::to_string(i);
            return FailAt(line, std::string(what) + " name \"" + Str(w.text) + "\" is ambiguous (" +
                                    what + "s " + list + "); use #index");
        }
        *out = static_cast<int16_t>(index);
        return true;
    }

    bool Station(const std::vector<Word>& w) {
        if (w.size() < 2) return Fail("station: name missing");
        // Made in its place in the table, and taken back on a bad line.
        FlatSet::Station& st = ds_.stations.emplace_back();
        if (!StationFields(w, st)) {
            ds_.stations.pop_back();
            return false;
        }
        if (ds_.stations.size() > 32768) {
            ds_.stations.pop_back();
            return Fail("too many stations");
        }
        return true;
    }

    bool StationFields(const std::vector<Word>& w, FlatSet::Station& st) {
        if (!NameBytes(w[1], "station name", &st.name)) return false;
        bool have_reading = false;
        for (size_t i = 2; i < w.size(); ++i) {
            std::string_view key, value;
            if (KeyValue(w[i], &key, &value)) {
                int16_t v = 0;
                const int field = Is(key, "work") ? 0 : Is(key, "name_no") ? 1 : Is(key, "yomi_no") ? 2 : -1;
                if (field < 0) return Fail("station: unknown key \"" + Str(key) + "\"");
                if (!NumS16(key, value, &v)) return false;
                if (field == 0) st.work = v;
                if (field == 1) st.name_no = v;
                if (field == 2) st.yomi_no = v;
                continue;
            }
            if (have_reading) return Fail("station: more than one reading: \"" + Str(w[i].text) + "\"");
            have_reading = true;
            if (!w[i].quoted && Is(w[i].text, "-")) continue;
            if (!NameBytes(w[i], "reading", &st.yomi)) return false;
            st.has_yomi = true;
        }
        return true;
    }

    bool Route(const std::vector<Word>& w) {
        if (w.size() < 2) return Fail("route: name missing");
        FlatSet::Route ro;
        RouteExtra ex;
        ex.line = line_;
        if (!NameBytes(w[1], "route name", &ro.name)) return false;
        const std::string_view name = ds_.TextOf(ro.name);
        for (size_t i = 2; i < w.size(); ++i) {
            std::string_view key, v;
            if (!KeyValue(w[i], &key, &v)) {
                if (!w[i].quoted && w[i].text == "ring") {
                    ex.ring_auto = true;
                    continue;
                }
                return Fail("route: expected key=value or ring, got \"" + Str(w[i].text) + "\"");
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
                const std::optional<std::string> s = codec_.Encode(v);
                if (!s || s->empty() || s->size() > 255)
                    return Fail("route: bad company prefix \"" + Str(v) + "\"");
                if (name.compare(0, s->size(), *s) != 0)
                    return Fail("route: company \"" + Str(v) + "\" does not begin the name \"" +
                                Str(w[1].text) + "\"");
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
                return Fail("route: unknown key \"" + Str(key) + "\"");
            }
            if (!ok) return false;
        }
        if (ds_.routes.size() >= 32768) return Fail("too many routes");
        ro.first_member = static_cast<uint32_t>(ds_.members.size());
        ds_.routes.push_back(ro);
        extra_.push_back(std::move(ex));
        return true;
    }

    static bool SegmentCost(const Word& w, std::string_view* digits) {
        if (w.quoted || w.text.size() < 3 || w.text.front() != '(' || w.text.back() != ')')
            return false;
        *digits = w.text.substr(1, w.text.size() - 2);
        return true;
    }

    bool Sta(const std::vector<Word>& w) {
        if (ds_.routes.empty()) return Fail("sta: no route line before it");
        FlatSet::Route& ro = ds_.routes.back();
        RouteExtra& ex = extra_.back();
        for (size_t i = 1; i < w.size(); ++i) {
            std::string_view digits;
            if (SegmentCost(w[i], &digits)) {
                if (ro.members == 0)
                    return Fail("sta: segment cost " + Str(w[i].text) + " before the first member");
                if (ex.pending) return Fail("sta: two segment costs in a row");
                uint16_t c = 0;
                if (!Num16("a segment cost", digits, &c)) return false;
                ex.pending = c;
                ex.pending_line = line_;
                continue;
            }
            Word ref = w[i];
            std::optional<int64_t> pos;
            const size_t colon = ref.text.rfind(':');
            int64_t x = 0;
            if (!ref.quoted && colon != std::string_view::npos && colon > 0 &&
                ParseNum(ref.text.substr(colon + 1), -32768, 65535, &x)) {
                pos = x;
                ref.text = ref.text.substr(0, colon);
            }
            Member m;
            if (!StationRef(ref, line_, &m.station)) return false;
            const int64_t p = pos.value_or(ex.next_pos);
            if (p < -32768 || p > 65535)
                return Fail("sta: position out of range for \"" + Str(ref.text) + "\"");
            m.pos = static_cast<int16_t>(static_cast<uint16_t>(p));
            ex.next_pos = p + 1;
            // The members of the last route end the table.
            ds_.members.push_back(m);
            ++ro.members;
            ex.seg_before.push_back(ex.pending);
            ex.pending.reset();
        }
        return true;
    }

    bool Auto(const std::vector<Word>& w) {
        auto_ = true;
        for (size_t i = 1; i < w.size(); ++i) {
            std::string_view key, v;
            if (!KeyValue(w[i], &key, &v) || key != "seg")
                return Fail("auto: expected seg=N, got \"" + Str(w[i].text) + "\"");
            if (!Num16(key, v, &auto_seg_)) return false;
        }
        return true;
    }

    bool Targets(const std::vector<Word>& w, size_t from, PendingGroup* g, bool allow_count,
                 std::optional<int16_t>* count) {
        g->first = static_cast<uint32_t>(targets_.size());
        for (size_t i = from; i < w.size(); ++i) {
            const size_t eq = w[i].text.rfind('=');
            if (w[i].quoted || eq == std::string_view::npos || eq == 0)
                return Fail("expected TARGET=VALUE, got \"" + Str(w[i].text) + "\"");
            const std::string_view ref = Piece(w[i].text, 0, eq), v = Piece(w[i].text, eq + 1, w[i].text.size());
            if (allow_count && Is(ref, "count")) {
                int16_t c = 0;
                if (!NumS16("count", v, &c)) return false;
                *count = c;
                continue;
            }
            PendingTarget t;
            t.ref = ref;
            if (!Num16(ref, v, &t.value, "the value of ")) return false;
            targets_.push_back(t);
        }
        g->end = static_cast<uint32_t>(targets_.size());
        return true;
    }

    bool LinkStmt(const std::vector<Word>& w) {
        if (w.size() < 2 || w[1].quoted || w[1].text.find('@') == std::string_view::npos)
            return Fail("link: expected STATION@ROUTE");
        PendingGroup g;
        g.line = line_;
        g.ref = w[1].text;
        g.link = true;
        if (!Targets(w, 2, &g, true, &g.count)) return false;
        groups_.push_back(g);
        return true;
    }

    bool EntryStmt(const std::vector<Word>& w) {
        if (w.size() < 3 || w[1].quoted) return Fail("entry: expected LINK TARGET=VALUE ...");
        PendingGroup g;
        g.line = line_;
        g.ref = w[1].text;
        std::optional<int16_t> unused;
        if (!Targets(w, 2, &g, false, &unused)) return false;
        groups_.push_back(std::move(g));
        return true;
    }

    template <size_t N>
    bool FixedHex(std::string_view key, std::string_view v, std::optional<std::array<uint8_t, N>>* out) {
        std::string b;
        if (v.size() != 2 * N || !ParseHex(v, &b))
            return Fail("header: " + Str(key) + " takes " + std::to_string(2 * N) + " hex digits");
        std::array<uint8_t, N>& bytes = out->emplace();
        for (size_t k = 0; k < N; ++k) bytes[k] = static_cast<uint8_t>(b[k]);
        return true;
    }

    bool Header(const std::vector<Word>& w) {
        HeaderOverride& h = ds_.header;
        for (size_t i = 1; i < w.size(); ++i) {
            std::string_view key, v;
            if (!KeyValue(w[i], &key, &v))
                return Fail("header: expected KEY=N, got \"" + Str(w[i].text) + "\"");
            bool ok = true;
            if (key == "magic") {
                ok = FixedHex(key, v, &h.magic);
            } else if (key == "reserved1") {
                ok = FixedHex(key, v, &h.reserved1);
            } else if (key == "reserved2") {
                ok = FixedHex(key, v, &h.reserved2);
            } else {
                bool known = false;
                layout::ForEachHeaderField(
                    [&](const layout::Field& f, auto& field) {
                        if (known || key != f.name) return;
                        known = true;
                        ok = HeaderValue(key, v, &field);
                    },
                    h);
                if (!known) return Fail("header: unknown field \"" + Str(key) + "\"");
            }
            if (!ok) return false;
        }
        return true;
    }

    bool Order(const std::vector<Word>& w) {
        const bool by_name = w[0].text == "name_order";
        auto& order = by_name ? ds_.name_order : ds_.yomi_order;
        if (!order) {
            order.emplace();
            (by_name ? name_order_line_ : yomi_order_line_) = line_;
        }
        for (size_t i = 1; i < w.size(); ++i) {
            int16_t s = 0;
            if (!StationRef(w[i], line_, &s)) return false;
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

    // Bytes in hex, appended: words of two digits or more, an even number each.
    bool Hex(const std::vector<Word>& w, const char* what, std::string* out) {
        for (size_t i = 1; i < w.size(); ++i)
            if (w[i].quoted || !ParseHex(w[i].text, out))
                return Fail(std::string(what) + ": bad hex bytes \"" + Str(w[i].text) + "\"");
        return true;
    }

    bool Cut(const std::vector<Word>& w) {
        int64_t n = 0;
        if (w.size() != 2 || w[1].quoted || !ParseNum(w[1].text, 0, INT64_C(4294967295), &n))
            return Fail("cut: expected one byte offset");
        ds_.cut = static_cast<uint32_t>(n);
        cut_line_ = line_;
        return true;
    }

    // The "#N" that begins ref, its one to five decimal digits, and where
    // they end: what Ref and LinkRef read most, taken without a search for
    // the '@' and without ParseNum. 0 when ref does not begin so.
    [[gnu::always_inline]] size_t QuickIndex(std::string_view ref, uint32_t* value) const {
        if (ref.size() < 2 || ref[0] != '#') return 0;
        uint32_t u = 0;
        const size_t k = Digits(ref.data() + 1, text_end_, &u);
        if (k == 0 || k + 1 > ref.size() || u > 65535) return 0;
        *value = u;
        return k + 1;
    }

    // "#N" (raw_ok: any 16-bit value, else an existing link) or "STA@ROUTE".
    bool LinkRef(std::string_view ref, size_t line, bool raw_ok, size_t* out) {
        uint32_t quick = 0;
        const size_t digits = QuickIndex(ref, &quick);
        if (digits != 0 && digits == ref.size()) {
            // "#N" alone.
            if (!raw_ok && quick >= ds_.links.size()) return FailAt(line, "no link " + Str(ref));
            *out = quick;
            return true;
        }
        if (digits != 0 && ref[digits] == '@') {
            // "#N@ROUTE": the first '@' follows the digits.
            int16_t r = 0;
            if (!QuickRoute(Piece(ref, digits + 1, ref.size()), &r) && !PairTail(ref, digits, line, &r))
                return false;
            return FoundLink(ref, static_cast<int16_t>(static_cast<uint16_t>(quick)), r, line, out);
        }
        const size_t at = ref.find('@');
        if (!ref.empty() && ref[0] == '#' && at == std::string_view::npos) {
            int64_t x = 0;
            const int64_t hi = raw_ok ? 65535 : static_cast<int64_t>(ds_.links.size()) - 1;
            if (!ParseNum(Piece(ref, 1, ref.size()), 0, hi, &x)) return FailAt(line, "no link " + Str(ref));
            *out = static_cast<size_t>(x);
            return true;
        }
        int16_t s = 0, r = 0;
        if (!PairRef(ref, at, line, &s, &r)) return false;
        return FoundLink(ref, s, r, line, out);
    }
    // The one link of (s, r), which ref names.
    [[gnu::always_inline]] bool FoundLink(std::string_view ref, int16_t s, int16_t r, size_t line, size_t* out) {
        return FoundLink(ref, PairKey(s, r), line, out);
    }
    [[gnu::always_inline]] bool FoundLink(std::string_view ref, uint32_t pair, size_t line, size_t* out) {
        const LinkSlot* slot = link_of_.Find(pair);
        if (!slot) return FailAt(line, "no link " + Str(ref));
        if (slot->count > 1)
            return FailAt(line, Str(ref) + " names " + std::to_string(slot->count) + " links; use #index");
        *out = slot->first;
        return true;
    }

    bool PairRef(std::string_view ref, size_t line, int16_t* s, int16_t* r) {
        uint32_t quick = 0;
        const size_t digits = QuickIndex(ref, &quick);
        if (digits != 0 && digits < ref.size() && ref[digits] == '@') {
            *s = static_cast<int16_t>(static_cast<uint16_t>(quick));
            return QuickRoute(Piece(ref, digits + 1, ref.size()), r) || PairTail(ref, digits, line, r);
        }
        return PairRef(ref, ref.find('@'), line, s, r);
    }
    // RouteRef of #N or of a bare word that a reference found before, which
    // names one route: what most references in links are, found without
    // the general path. False (nothing said) for any other word.
    bool QuickRoute(std::string_view word, int16_t* r) const {
        if (word.empty()) return false;
        if (word[0] == '#') {
            uint32_t quick = 0;
            if (QuickIndex(word, &quick) != word.size()) return false;
            *r = static_cast<int16_t>(static_cast<uint16_t>(quick));
            return true;
        }
        const Names& names = route_names_;
        if (names.indexed != ds_.routes.size() || names.by_word.empty()) return false;
        const uint64_t hash = HashBytes(word);
        const size_t mask = names.by_word.size() - 1;
        for (size_t at = hash & mask;; at = (at + 1) & mask) {
            const Names::WordSlot& slot = names.by_word[at];
            if (slot.first < 0) return false;
            if (slot.hash == hash && slot.word.size() == word.size() &&
                SameBytes(slot.word.data(), word.data(), word.size())) {
                if (names.ambiguous[static_cast<size_t>(slot.first)]) return false;
                *r = static_cast<int16_t>(slot.first);
                return true;
            }
        }
    }

    // The route of a ref whose station is #N, its first '@' at `at`.
    bool PairTail(std::string_view ref, size_t at, size_t line, int16_t* r) {
        if (at + 1 == ref.size())
            return FailAt(line, "expected STATION@ROUTE or #N, got \"" + Str(ref) + "\"");
        return RouteRef(Word{Piece(ref, at + 1, ref.size()), false}, line, r);
    }
    // The same, the first '@' of ref (or npos) found at `at`.
    bool PairRef(std::string_view ref, size_t at, size_t line, int16_t* s, int16_t* r) {
        if (at == std::string_view::npos || at == 0 || at + 1 == ref.size())
            return FailAt(line, "expected STATION@ROUTE or #N, got \"" + Str(ref) + "\"");
        return StationRef(Word{Piece(ref, 0, at), false}, line, s) &&
               RouteRef(Word{Piece(ref, at + 1, ref.size()), false}, line, r);
    }

    static uint32_t PairKey(int16_t s, int16_t r) {
        return (uint32_t{static_cast<uint16_t>(s)} << 16) | static_cast<uint16_t>(r);
    }

    bool OrderLength(const std::optional<std::vector<int16_t>>& order, const char* what,
                     size_t line) {
        if (!order || order->size() == ds_.stations.size()) return true;
        return FailAt(line, std::string(what) + " lists " + std::to_string(order->size()) +
                                " stations; the data set has " +
                                std::to_string(ds_.stations.size()));
    }

    void Finish() {
        ds_.texts.resize(texts_);
        for (size_t r = 0; r < ds_.routes.size(); ++r) {
            FlatSet::Route& ro = ds_.routes[r];
            RouteExtra& ex = extra_[r];
            if (ex.ring_auto) {
                if (ro.members == 0) {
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
        if (!OrderLength(ds_.name_order, "name_order", name_order_line_) ||
            !OrderLength(ds_.yomi_order, "yomi_order", yomi_order_line_))
            return;
        if (auto_) Derive();
        const size_t derived = ds_.links.size();
        ds_.links.reserve(derived + groups_.size());
        const bool early = EarlyHolds();
        for (const PendingGroup& g : groups_) {
            if (!g.link) continue;
            FlatSet::Link l;
            if (early && g.known_pair) {
                l.s_id = static_cast<int16_t>(static_cast<uint16_t>(g.pair >> 16));
                l.r_id = static_cast<int16_t>(static_cast<uint16_t>(g.pair));
            } else if (!PairRef(g.ref, g.line, &l.s_id, &l.r_id)) {
                return;
            }
            l.count = g.count;
            ds_.links.push_back(l);
        }
        // Each (station, route): its first link and how many links it names.
        link_of_.Reset(ds_.links.size());
        for (size_t i = 0; i < ds_.links.size(); ++i) link_of_.Add(PairKey(ds_.links[i].s_id, ds_.links[i].r_id), i);
        // The link of each statement and of each of its targets, in the
        // order of the lines, and how many entries each link gets.
        std::vector<uint32_t> fill(ds_.links.size(), 0);
        for (size_t i = 0; i < derived; ++i) fill[i] = ds_.links[i].entries;
        size_t next = derived;  // the link of the next link statement
        for (PendingGroup& g : groups_) {
            size_t index = 0;
            if (g.link)
                index = next++;
            else if (!LinkRef(g.ref, g.line, false, &index))
                return;
            g.index = static_cast<uint32_t>(index);
            for (size_t k = g.first; k < g.end; ++k) {
                PendingTarget& t = targets_[k];
                if (t.known == kKnownLink) continue;
                size_t target = 0;
                if (early && t.known == kKnownPair) {
                    if (!FoundLink(t.ref, t.pair, g.line, &target)) return;
                } else if (!LinkRef(t.ref, g.line, true, &target)) {
                    return;
                }
                t.target = static_cast<uint16_t>(target);
            }
            fill[g.index] += static_cast<uint32_t>(g.end - g.first);
        }
        // The entries of every link together: those derived, then those of
        // the statements in the order of the lines.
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
        if (ds_.cut) {
            FlatSet whole = ds_;
            whole.cut.reset();
            const Result<Image> img = Build(whole);
            if (img && *ds_.cut > img->bytes.size())
                FailAt(cut_line_, "cut: byte " + std::to_string(*ds_.cut) + " lies past the end of the " +
                                      std::to_string(img->bytes.size()) + " bytes built");
        }
    }

    std::span<const Member> MembersOf(const FlatSet::Route& ro) const {
        return std::span<const Member>(ds_.members).subspan(ro.first_member, ro.members);
    }

    void Derive() {
        std::map<std::pair<int16_t, int16_t>, uint16_t> link_of;  // (station, route) -> link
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
        for (size_t li = 0; li < ds_.links.size(); ++li) {
            // The links' entries are made in their order: each link's
            // entries end the table while they are made.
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
                if (it != link_of.end())
                    add(it->second, static_cast<uint16_t>(ds_.routes[r2].xfer_cost));
            }
        }
    }

    std::string source_;
    const bool quick_;  // the quick forms read the lines they can first
    const char* text_end_ = nullptr;  // the end of the text, which numbers are read up to in eights
    size_t line_ = 0;
    std::string error_;
    FlatSet ds_;
    std::vector<std::string_view>* written_ = nullptr;
    size_t texts_ = 0;     // the bytes of ds_.texts that hold names
    static constexpr size_t kNoRoutes = SIZE_MAX;
    size_t early_routes_ = kNoRoutes;  // the routes that the line pass found routes by name among
    bool early_stale_ = false;         // it found some among fewer routes than others
    WordTable early_words_;            // what it found by name
    std::string scratch_;  // a name of the general path, on its way to the texts
    std::vector<Word> words_;
    std::vector<RouteExtra> extra_;
    NameCodec codec_;
    Names station_names_, route_names_;
    LinkTable link_of_;
    size_t file_line_ = 0, other_line_ = 0;  // the file statement's line; the first other's
    size_t name_order_line_ = 0, yomi_order_line_ = 0, cut_line_ = 0;
    bool auto_ = false;
    uint16_t auto_seg_ = 1;
    std::vector<PendingGroup> groups_;
    std::vector<PendingTarget> targets_;
};

}  // namespace

Result<FlatSet> TryParseDesc(std::string_view text, const std::string& source, const DescOptions& options) {
    Parser p(source, options);
    FlatSet fs;
    std::string error;
    if (!p.Run(text, &fs, nullptr, &error)) return dataset::Fail(std::move(error));
    return fs;
}

Result<DataSet> TryParseDataSet(std::string_view text, const std::string& source) {
    FlatSet fs;
    std::vector<std::string_view> written;  // into text
    Parser p(source, DescOptions{});
    std::string error;
    if (!p.Run(text, &fs, &written, &error)) return dataset::Fail(std::move(error));
    // Every name as the text writes it and as its bytes.
    return ToDataSet(std::move(fs), written);
}

}  // namespace dataset
