// References to stations and routes (a name or #index) and to links
// (#N or STATION@ROUTE), through the tables of desc_refs.h, which are made
// the first time a reference needs them and grow with the records.
#include "dataset/desc_parser.h"

namespace dataset::desc_parse {

// Adds the records made since the last reference to the index.
void Parser::Index(Names& names) {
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
int32_t Parser::FindBytes(const Names& names, std::string_view bytes) const {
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
int32_t Parser::FindWord(const Names& names, std::string_view word, uint64_t* hash) {
    *hash = HashBytes(word);
    if (names.by_word.empty()) return -1;
    const size_t mask = names.by_word.size() - 1;
    for (size_t at = *hash & mask;; at = (at + 1) & mask) {
        const Names::WordSlot& slot = names.by_word[at];
        if (slot.first < 0) return -1;
        if (slot.hash == *hash && slot.word == word) return slot.first;
    }
}

void Parser::PutWord(Names& names, std::string_view word, uint64_t hash, int32_t first) {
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

// The bytes of the name of station or route i, for messages.
std::string_view Parser::NameOf(const Names& names, size_t i) const {
    return ds_.TextOf(&names == &station_names_ ? ds_.stations[i].name : ds_.routes[i].name);
}

size_t Parser::Count(const Names& names) const {
    return &names == &station_names_ ? ds_.stations.size() : ds_.routes.size();
}

bool Parser::Ref(Names& names, const char* what, const Word& w, size_t line, int16_t* out) {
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
    if (names.ambiguous[static_cast<size_t>(index)]) return Ambiguous(names, what, w, line);
    *out = static_cast<int16_t>(index);
    return true;
}

// The message for a name that several records have: those records.
bool Parser::Ambiguous(Names& names, const char* what, const Word& w, size_t line) {
    const std::optional<std::string> bytes = Bytes(w);
    std::string list;
    for (size_t i = 0; i < Count(names); ++i)
        if (bytes && NameOf(names, i) == *bytes)
            list += (list.empty() ? "" : ", ") + std::to_string(i);
    return FailAt(line, std::string(what) + " name \"" + Str(w.text) + "\" is ambiguous (" + what +
                            "s " + list + "); use #index");
}

// "#N" (raw_ok: any 16-bit value, else an existing link) or "STA@ROUTE".
bool Parser::LinkRef(std::string_view ref, size_t line, bool raw_ok, size_t* out) {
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
        if (!ParseNum(Piece(ref, 1, ref.size()), 0, hi, &x))
            return FailAt(line, "no link " + Str(ref));
        *out = static_cast<size_t>(x);
        return true;
    }
    int16_t s = 0, r = 0;
    if (!PairRef(ref, at, line, &s, &r)) return false;
    return FoundLink(ref, s, r, line, out);
}

// The one link of (s, r), which ref names.
bool Parser::FoundLink(std::string_view ref, int16_t s, int16_t r, size_t line, size_t* out) {
    return FoundLink(ref, PairKey(s, r), line, out);
}

bool Parser::FoundLink(std::string_view ref, uint32_t pair, size_t line, size_t* out) {
    const LinkSlot* slot = link_of_.Find(pair);
    if (!slot) return FailAt(line, "no link " + Str(ref));
    if (slot->count > 1)
        return FailAt(line,
                      Str(ref) + " names " + std::to_string(slot->count) + " links; use #index");
    *out = slot->first;
    return true;
}

bool Parser::PairRef(std::string_view ref, size_t line, int16_t* s, int16_t* r) {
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
bool Parser::QuickRoute(std::string_view word, int16_t* r) const {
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
bool Parser::PairTail(std::string_view ref, size_t at, size_t line, int16_t* r) {
    if (at + 1 == ref.size())
        return FailAt(line, "expected STATION@ROUTE or #N, got \"" + Str(ref) + "\"");
    return RouteRef(Word{Piece(ref, at + 1, ref.size()), false}, line, r);
}

// The same, the first '@' of ref (or npos) found at `at`.
bool Parser::PairRef(std::string_view ref, size_t at, size_t line, int16_t* s, int16_t* r) {
    if (at == std::string_view::npos || at == 0 || at + 1 == ref.size())
        return FailAt(line, "expected STATION@ROUTE or #N, got \"" + Str(ref) + "\"");
    return StationRef(Word{Piece(ref, 0, at), false}, line, s) &&
           RouteRef(Word{Piece(ref, at + 1, ref.size()), false}, line, r);
}

// The link of each statement and of each of its targets, in the order of
// the lines, and in *fill how many entries each link gets (those derived
// have theirs already). early: the line pass's references still hold.
bool Parser::ResolveTargets(size_t derived, bool early, std::vector<uint32_t>* fill) {
    fill->assign(ds_.links.size(), 0);
    for (size_t i = 0; i < derived; ++i) (*fill)[i] = ds_.links[i].entries;
    size_t next = derived;  // the link of the next link statement
    for (PendingGroup& g : groups_) {
        size_t index = 0;
        if (g.link)
            index = next++;
        else if (!LinkRef(g.ref, g.line, false, &index))
            return false;
        g.index = static_cast<uint32_t>(index);
        for (size_t k = g.first; k < g.end; ++k) {
            PendingTarget& t = targets_[k];
            if (t.known == kKnownLink) continue;
            size_t target = 0;
            if (early && t.known == kKnownPair) {
                if (!FoundLink(t.ref, t.pair, g.line, &target)) return false;
            } else if (!LinkRef(t.ref, g.line, true, &target)) {
                return false;
            }
            t.target = static_cast<uint16_t>(target);
        }
        (*fill)[g.index] += static_cast<uint32_t>(g.end - g.first);
    }
    return true;
}

}  // namespace dataset::desc_parse
