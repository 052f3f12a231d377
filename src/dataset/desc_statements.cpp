// The general path: a line's words, the statement that its keyword names,
// and the statements that describe the data set (station, route, sta, auto,
// link, entry) with the numbers of their keys. References are kept for the
// last stage, except those of sta, whose stations precede it.
#include "dataset/desc_parser.h"

namespace dataset::desc_parse {

// Cuts a line into words that are views into it, so the line must outlive them. Quotes are dropped
// and only remembered in the flag, and escapes are left as written for the codec to decode. An
// empty pair of quotes gives an empty quoted word.
bool Parser::Split(std::string_view line, std::vector<Word>* words) {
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
            if (end + 1 < n && !IsBlank(line[end + 1]))
                return Fail("a blank must follow a closing quote");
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
bool Parser::Line(std::string_view line, bool tried) {
    size_t first = 0;
    while (first < line.size() && IsBlank(line[first])) ++first;
    // Only a '#' that opens the line makes a comment; Split gives it no meaning, so a later word
    // such as #5 can be a reference. Returning here also ensures that w[0] exists below.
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
        // A shortcut past the tests for file; Statement would choose the same methods for these
        // two keywords.
        if (Is(k, "station")) return Station(w);
        if (Is(k, "link")) return LinkStmt(w);
    }
    // The whole file as bytes stands alone.
    if (Is(k, "file")) return FileStmt(w);
    // A nonzero file_line_ shuts out every later statement but file itself, which FileStmt has
    // been handed just above.
    if (file_line_)
        return Fail("\"" + Str(k) + "\": the whole file is given as bytes (line " +
                    std::to_string(file_line_) + "); no other statement goes with it");
    // Zero means that no statement but file has been met yet. It is set before the statement is
    // read, so one that then fails counts too, and from the next line on the short paths above are
    // open.
    if (!other_line_) other_line_ = line_;
    return Statement(k, w);
}

// Any statement but file, by its keyword k.
bool Parser::Statement(std::string_view k, const std::vector<Word>& w) {
    // Tested here as well as in Line, because the first statement of a description arrives before
    // other_line_ lets the shortcut apply.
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
        // The text is made even if no bytes follow, so a bare name_text means an empty text and
        // not an absent one. It is made only once, so a further name_text line does not discard
        // what is there.
        if (!ds_.raw_name_text) ds_.raw_name_text.emplace();
        return Hex(w, "name_text", &*ds_.raw_name_text);
    }
    if (Is(k, "station_gap")) return Hex(w, "station_gap", &ds_.station_gap);
    if (Is(k, "flag_gap")) return Hex(w, "flag_gap", &ds_.flag_gap);
    if (Is(k, "trailer")) return Hex(w, "trailer", &ds_.trailer);
    if (Is(k, "cut")) return Cut(w);
    return Fail("unknown statement \"" + Str(k) + "\"");
}

// key=value of an unquoted word; false when the word has no '='.
bool Parser::KeyValue(const Word& w, std::string_view* key, std::string_view* value) {
    // Quoting is thus the way to write a name or reading that holds a '='.
    if (w.quoted) return false;
    // The first '=' splits the word, so a=b=c has the value b=c. An empty key is let through here
    // and refused by the callers as one they don't know.
    const size_t eq = w.text.find('=');
    if (eq == std::string_view::npos) return false;
    *key = Piece(w.text, 0, eq);
    *value = Piece(w.text, eq + 1, w.text.size());
    return true;
}

// The message names prefix and key, such as "the value of " and a target.
bool Parser::Num16(std::string_view key, std::string_view v, uint16_t* out,
                   std::string_view prefix) {
    int64_t x = 0;
    // The range covers signed and unsigned spellings alike: -1 and 65535 both store 0xFFFF. On
    // failure *out keeps its old value.
    if (!ParseNum(v, -32768, 65535, &x)) return Bad16(key, v, prefix);
    *out = static_cast<uint16_t>(x);
    return true;
}

bool Parser::Bad16(std::string_view key, std::string_view v, std::string_view prefix) {
    return Fail("bad 16-bit number for " + Str(prefix) + Str(key) + ": \"" + Str(v) + "\"");
}

// Goes through Num16, so numbers above 32767 are accepted and wrap: 40000 is stored as -25536, and
// 65535 as -1.
bool Parser::NumS16(std::string_view key, std::string_view v, int16_t* out) {
    uint16_t u = 0;
    if (!Num16(key, v, &u)) return false;
    *out = static_cast<int16_t>(u);
    return true;
}

bool Parser::Num8(std::string_view key, std::string_view v, uint8_t* out) {
    int64_t x = 0;
    if (!ParseNum(v, 0, 255, &x))
        return Fail("bad 8-bit number for " + Str(key) + ": \"" + Str(v) + "\"");
    *out = static_cast<uint8_t>(x);
    return true;
}

bool Parser::Num32(std::string_view key, std::string_view v, int32_t* out) {
    int64_t x = 0;
    // As with 16 bits, both spellings are taken: 4294967295 and -1 give the same stored value.
    if (!ParseNum(v, INT64_C(-2147483648), INT64_C(4294967295), &x))
        return Fail("bad 32-bit number for " + Str(key) + ": \"" + Str(v) + "\"");
    *out = static_cast<int32_t>(static_cast<uint32_t>(x));
    return true;
}

// The Shift_JIS bytes of a word: a bare word is UTF-8; a quoted one may
// hold the escapes \xHH, \\ and \".
std::optional<std::string> Parser::Bytes(const Word& w) {
    // Nothing is reported from here: a word without an encoding and a bad escape both give
    // nullopt, and the message is left to the caller.
    if (!w.quoted) return codec_.Encode(w.text);
    Result<std::string> bytes = codec_.Unescape(w.text);
    if (!bytes) return std::nullopt;
    return std::move(*bytes);
}

// Adds the bytes of a name or reading to the texts.
bool Parser::NameBytes(const Word& w, const char* what, FlatSet::Text* out) {
    if (!w.quoted) {
        scratch_.clear();
        if (!codec_.EncodeTo(w.text, scratch_))
            return Fail(std::string(what) + " \"" + Str(w.text) +
                        "\" has no Shift_JIS (CP932) form");
        *out = AddText(scratch_);
    } else {
        const Result<std::string> s = codec_.Unescape(w.text);
        if (!s) return Fail(std::string(what) + " \"" + Str(w.text) + "\": " + s.error());
        *out = AddText(*s);
    }
    // Recorded only once the bytes are accepted, as the word stands in the line without its
    // quotes. A station thus adds its name and then its reading, if it has one.
    if (written_) written_->push_back(w.text);
    return true;
}

bool Parser::Station(const std::vector<Word>& w) {
    if (w.size() < 2) return Fail("station: name missing");
    // Made in its place in the table, and taken back on a bad line.
    FlatSet::Station& st = ds_.stations.emplace_back();
    // st refers into the table itself, so nothing called from StationFields may add a station: the
    // table could move and leave st dangling.
    if (!StationFields(w, st)) {
        ds_.stations.pop_back();
        return false;
    }
    // Tested after the station is added, so 32768 are allowed; the highest index is then 32767,
    // the most an int16_t holds.
    if (ds_.stations.size() > 32768) {
        ds_.stations.pop_back();
        return Fail("too many stations");
    }
    return true;
}

bool Parser::StationFields(const std::vector<Word>& w, FlatSet::Station& st) {
    if (!NameBytes(w[1], "station name", &st.name)) return false;
    bool have_reading = false;
    for (size_t i = 2; i < w.size(); ++i) {
        std::string_view key, value;
        if (KeyValue(w[i], &key, &value)) {
            int16_t v = 0;
            // The key is settled before its value is parsed, so an unknown key is reported as such
            // even when its value is bad too. A key given twice keeps the last value.
            const int field = Is(key, "work")      ? 0
                              : Is(key, "name_no") ? 1
                              : Is(key, "yomi_no") ? 2
                                                   : -1;
            if (field < 0) return Fail("station: unknown key \"" + Str(key) + "\"");
            if (!NumS16(key, value, &v)) return false;
            if (field == 0) st.work = v;
            if (field == 1) st.name_no = v;
            if (field == 2) st.yomi_no = v;
            continue;
        }
        // Any word that is not key=value counts as the reading, wherever it stands among the keys,
        // and '-' uses up that one place as well.
        if (have_reading) return Fail("station: more than one reading: \"" + Str(w[i].text) + "\"");
        have_reading = true;
        // A bare - says that there is no reading and leaves has_yomi as it was; a quoted "-" is a
        // reading made of that character.
        if (!w[i].quoted && Is(w[i].text, "-")) continue;
        if (!NameBytes(w[i], "reading", &st.yomi)) return false;
        st.has_yomi = true;
    }
    return true;
}

// The route and its extra are built aside and added together only when the whole line is good. The
// two tables therefore stay in step, which Sta relies on when it takes the last of each.
bool Parser::Route(const std::vector<Word>& w) {
    if (w.size() < 2) return Fail("route: name missing");
    FlatSet::Route ro;
    RouteExtra ex;
    ex.line = line_;
    if (!NameBytes(w[1], "route name", &ro.name)) return false;
    for (size_t i = 2; i < w.size(); ++i) {
        std::string_view key, v;
        if (KeyValue(w[i], &key, &v)) {
            if (!RouteKey(key, v, w[1], ro, ex)) return false;
        } else if (!w[i].quoted && w[i].text == "ring") {
            // Only a flag can be set here, since the members come on the sta lines that follow.
            ex.ring_auto = true;
        } else {
            return Fail("route: expected key=value or ring, got \"" + Str(w[i].text) + "\"");
        }
    }
    if (ds_.routes.size() >= 32768) return Fail("too many routes");
    // Sta adds members to the last route alone, so each route's members lie together from here on.
    // With 10 members in the table this route starts at 10, and if it gets 3, the next starts at
    // 13.
    ro.first_member = static_cast<uint32_t>(ds_.members.size());
    ds_.routes.push_back(ro);
    extra_.push_back(std::move(ex));
    return true;
}

// One key=value of a route line; name is the route's name as written.
bool Parser::RouteKey(std::string_view key, std::string_view v, const Word& name,
                      FlatSet::Route& ro, RouteExtra& ex) {
    if (key == "xfer") return NumS16(key, v, &ro.xfer_cost);
    if (key == "ring") {
        // An explicit number cancels a bare ring earlier on the line; a bare ring after it sets
        // the flag again.
        ex.ring_auto = false;
        return Num8(key, v, &ro.ring);
    }
    if (key == "flags") return Num16(key, v, &ro.flags);
    if (key == "kaisya_len") return Num8(key, v, &ro.kaisya_len);
    if (key == "company") {
        const std::optional<std::string> s = codec_.Encode(v);
        if (!s || s->empty() || s->size() > 255)
            return Fail("route: bad company prefix \"" + Str(v) + "\"");
        // Needs ro.name, which is why Route reads the name before any key. The comparison is of
        // encoded bytes, and a prefix longer than the name fails it.
        if (ds_.TextOf(ro.name).compare(0, s->size(), *s) != 0)
            return Fail("route: company \"" + Str(v) + "\" does not begin the name \"" +
                        Str(name.text) + "\"");
        // The length counts bytes, not characters: a company of two double-byte characters gives
        // 4. The limit of 255 above is what fits in this field.
        ro.kaisya_len = static_cast<uint8_t>(s->size());
        return true;
    }
    if (key == "seg") {
        uint16_t s = 0;
        const bool ok = Num16(key, v, &s);
        // Set even if the number was bad, which does no harm: Route drops ex when this returns
        // false.
        ex.seg = s;
        return ok;
    }
    if (key == "max_sta" || key == "num_sta" || key == "name_no") {
        int16_t n = 0;
        const bool ok = NumS16(key, v, &n);
        (key == "max_sta" ? ro.max_sta : key == "num_sta" ? ro.num_sta : ro.name_no) = n;
        return ok;
    }
    return Fail("route: unknown key \"" + Str(key) + "\"");
}

// Takes (12) and hands back 12; the digits are checked by the caller. An empty () is no cost and
// is read as a station reference, as is a quoted "(12)".
static bool SegmentCost(const Word& w, std::string_view* digits) {
    if (w.quoted || w.text.size() < 3 || w.text.front() != '(' || w.text.back() != ')')
        return false;
    *digits = w.text.substr(1, w.text.size() - 2);
    return true;
}

// The next position and a waiting segment cost live in the route's extra, not in this call, so a
// route's members may be spread over several sta lines and a cost may end one line and apply to
// the first member of the next.
bool Parser::Sta(const std::vector<Word>& w) {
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
        // The last colon splits off a position only if a number follows it: A:B:7 is station A:B
        // at 7, while A:B stays whole. A quoted word is always a name alone.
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
        // A written position has passed this range already; the test catches the counted one.
        // After X:65535 the next member without a position would get 65536.
        if (p < -32768 || p > 65535)
            return Fail("sta: position out of range for \"" + Str(ref.text) + "\"");
        m.pos = static_cast<int16_t>(static_cast<uint16_t>(p));
        // Counted from the position as written, not as stored: after 40000, stored as -25536, the
        // next is 40001.
        ex.next_pos = p + 1;
        // The members of the last route end the table.
        ds_.members.push_back(m);
        ++ro.members;
        // One element per member, unset where no cost precedes it: A (5) B gives unset, then 5.
        // The reset keeps a cost from reaching a second member.
        ex.seg_before.push_back(ex.pending);
        ex.pending.reset();
    }
    return true;
}

// The word alone is enough to turn this on; seg is optional, and the last one given holds.
bool Parser::Auto(const std::vector<Word>& w) {
    auto_ = true;
    for (size_t i = 1; i < w.size(); ++i) {
        std::string_view key, v;
        if (!KeyValue(w[i], &key, &v) || key != "seg")
            return Fail("auto: expected seg=N, got \"" + Str(w[i].text) + "\"");
        if (!Num16(key, v, &auto_seg_)) return false;
    }
    return true;
}

// Shared by link and entry. The targets of all groups go into one table, and the group keeps its
// own as the range from first up to but not including end; the two are equal when it has none.
bool Parser::Targets(const std::vector<Word>& w, size_t from, PendingGroup* g, bool allow_count,
                     std::optional<int16_t>* count) {
    g->first = static_cast<uint32_t>(targets_.size());
    for (size_t i = from; i < w.size(); ++i) {
        // The last '=' splits here, unlike in KeyValue, because the target may be a name that
        // holds one: A=B=5 is target A=B with value 5.
        const size_t eq = w[i].text.rfind('=');
        if (w[i].quoted || eq == std::string_view::npos || eq == 0)
            return Fail("expected TARGET=VALUE, got \"" + Str(w[i].text) + "\"");
        const std::string_view ref = Piece(w[i].text, 0, eq),
                               v = Piece(w[i].text, eq + 1, w[i].text.size());
        // For a link, count=3 sets the count and adds no target. For an entry the same word is an
        // ordinary target called count.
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

bool Parser::LinkStmt(const std::vector<Word>& w) {
    // Only the presence of an '@' is checked; what stands on either side is not looked up here.
    if (w.size() < 2 || w[1].quoted || w[1].text.find('@') == std::string_view::npos)
        return Fail("link: expected STATION@ROUTE");
    PendingGroup g;
    g.line = line_;
    g.ref = w[1].text;
    g.link = true;
    if (!Targets(w, 2, &g, true, &g.count)) return false;
    // Links and entries share this list in the order of their lines, told apart by the link flag.
    groups_.push_back(g);
    return true;
}

bool Parser::EntryStmt(const std::vector<Word>& w) {
    // An entry must carry at least one target, whereas a link may stand with none.
    if (w.size() < 3 || w[1].quoted) return Fail("entry: expected LINK TARGET=VALUE ...");
    PendingGroup g;
    g.line = line_;
    g.ref = w[1].text;
    std::optional<int16_t> unused;
    if (!Targets(w, 2, &g, false, &unused)) return false;
    groups_.push_back(std::move(g));
    return true;
}

}  // namespace dataset::desc_parse
