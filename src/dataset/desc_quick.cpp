// The quick forms of the statements of most lines (station, link,
// name_text, name_index). Each is a subset of its statement's grammar: it
// reads a line of bare words on which nothing is out of the ordinary, as
// the general path (desc_statements.cpp) would, and otherwise returns false
// with nothing changed, so that the general path reads the line again and
// says what is wrong with it. A link line's references are resolved here
// as far as the records so far allow (Early*); the last stage uses that
// only where the routes found by name are still those of the whole text.
#include "dataset/desc_parser.h"

namespace dataset::desc_parse {

// The quick forms of the statements of most lines. Each reads a line of
// bare words on which nothing is wrong, as the general path would, and
// otherwise returns false with nothing changed: the general path then
// reads the line again, and says what is wrong with it.
bool Parser::Quick(std::string_view line, size_t i) {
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
bool Parser::BareWord(std::string_view line, size_t& i, size_t* end) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i == line.size() || line[i] == '"') return false;
    *end = WordEnd(line, i);
    return true;
}

// Num16's number, its one to five decimal digits taken here.
bool Parser::QuickNum16(std::string_view v, uint16_t* out) const {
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

// The bare word from i (not a quote) as a name or reading, its bytes
// added to the texts as NameBytes adds them; *end gets the word's end.
// The texts have room for the rest of the line and one byte more.
bool Parser::QuickName(std::string_view line, size_t i, size_t* end, FlatSet::Text* out) {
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
bool Parser::QuickValue(std::string_view line, size_t i, size_t* end, uint16_t* out) const {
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

bool Parser::QuickStation(std::string_view line, size_t i) {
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
                 (std::memcmp(rest.data(), "name_no", 7) == 0 ||
                  std::memcmp(rest.data(), "yomi_no", 7) == 0))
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

bool Parser::QuickLink(std::string_view line, size_t i) {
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
void Parser::EarlyTarget(PendingTarget* t) {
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
bool Parser::EarlyPair(std::string_view ref, uint32_t* pair) {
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
bool Parser::EarlyRoute(std::string_view word, int16_t* r) {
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
bool Parser::Pieces(std::string_view word, uint64_t* a, uint64_t* b) const {
    const size_t n = word.size();
    if (n == 0 || n > 16) return false;
    if (n >= 8) {
        *a = Load8(word.data());
        *b = Load8(word.data() + n - 8);
    } else {
        uint64_t x = 0;
        for (size_t k = 0; k < n; ++k)
            x |= uint64_t{static_cast<unsigned char>(word[k])} << (8 * k);
        *a = x;
        *b = 0;
    }
    return true;
}

bool Parser::EarlyRouteSlow(std::string_view word, int16_t* r) {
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

void Parser::NoteEarlyRoutes() {
    if (early_routes_ == kNoRoutes)
        early_routes_ = ds_.routes.size();
    else if (early_routes_ != ds_.routes.size())
        early_stale_ = true;
}

// Whether the routes found by name in the line pass are those that the
// routes of the whole text give.
bool Parser::EarlyHolds() const {
    return !early_stale_ && (early_routes_ == kNoRoutes || early_routes_ == ds_.routes.size());
}

// Hex's bytes: words of pairs of hex digits, read pair by pair (most
// words are one pair), a blank or the end of the line after each word.
bool Parser::QuickHex(std::string_view line, size_t i, std::string* out) {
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
bool Parser::QuickNameIndex(std::string_view line, size_t i) {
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

}  // namespace dataset::desc_parse
