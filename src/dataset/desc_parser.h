// The description parser: its state and its stages, one file each.
//   desc_parse.cpp       the pass over the lines, and the entry points;
//   desc_quick.cpp       the quick forms, which read the ordinary lines of
//                        the commonest statements and hand every other line
//                        to the general path unchanged;
//   desc_statements.cpp  the general path: a line's words, the statements
//                        that describe the data set and their numbers;
//   desc_raw.cpp         the raw statements: bytes and fields of the file
//                        that the builder would compute otherwise;
//   desc_resolve.cpp     references to stations, routes and links by name
//                        or index, resolved once every record exists;
//   desc_links.cpp       the last stage: rings, the links that auto derives
//                        from the routes, the links and entries of the
//                        statements, and the check of cut against the build.
// Words are views into the text, which outlives the parse, so that a
// description of the largest file reads without a copy per word.
// For those files only.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dataset/desc.h"
#include "dataset/desc_lex.h"
#include "dataset/desc_refs.h"
#include "dataset/flat.h"
#include "dataset/name_codec.h"

namespace dataset::desc_parse {

class Parser {
  public:
    Parser(std::string source, const DescOptions& options)
        : source_(std::move(source)), quick_(options.quick) {}

    // The data set the text describes, or its first bad line; written (if
    // given) gets each name and reading as the text writes it, in the order
    // of the builder's name numbers.
    Result<FlatSet> Run(std::string_view text, std::vector<std::string_view>* written);

  private:
    // desc_parse.cpp: the line pass (Reserve inline there, like the quick forms).
    inline std::vector<size_t> Reserve(std::string_view text);

    bool Fail(const std::string& msg) { return FailAt(line_, msg); }
    bool FailAt(size_t line, const std::string& msg) {
        if (error_.empty()) error_ = source_ + ":" + std::to_string(line) + ": " + msg;
        return false;
    }

    // The names' bytes are written straight into ds_.texts, which is kept
    // larger than they need (its bytes from texts_ on are room) and cut to
    // their size once the lines are read: room for n bytes more.
    char* TextRoom(size_t n) {
        if (ds_.texts.size() - texts_ < n)
            ds_.texts.resize(std::max(2 * ds_.texts.size(), texts_ + n + 64));
        return ds_.texts.data() + texts_;
    }
    FlatSet::Text AddText(std::string_view bytes) {
        char* const o = TextRoom(bytes.size());
        if (!bytes.empty()) std::memcpy(o, bytes.data(), bytes.size());
        const FlatSet::Text t{static_cast<uint32_t>(texts_), static_cast<uint32_t>(bytes.size())};
        texts_ += bytes.size();
        return t;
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
    static uint32_t PairKey(int16_t s, int16_t r) {
        return (uint32_t{static_cast<uint16_t>(s)} << 16) | static_cast<uint16_t>(r);
    }

    // desc_quick.cpp: the quick forms. The steps of a line's reading are
    // inline, defined and called in that file only, so that each line is
    // read in one function there, as it was when the parser was one file.
    bool Quick(std::string_view line, size_t i);
    static inline bool BareWord(std::string_view line, size_t& i, size_t* end);
    inline bool QuickNum16(std::string_view v, uint16_t* out) const;
    inline bool QuickName(std::string_view line, size_t i, size_t* end, FlatSet::Text* out);
    inline bool QuickValue(std::string_view line, size_t i, size_t* end, uint16_t* out) const;
    inline bool QuickStation(std::string_view line, size_t i);
    inline bool QuickLink(std::string_view line, size_t i);
    inline void EarlyTarget(PendingTarget* t);
    inline bool EarlyPair(std::string_view ref, uint32_t* pair);
    [[gnu::always_inline]] inline bool EarlyRoute(std::string_view word, int16_t* r);
    inline bool Pieces(std::string_view word, uint64_t* a, uint64_t* b) const;
    [[gnu::noinline]] bool EarlyRouteSlow(std::string_view word, int16_t* r);
    inline void NoteEarlyRoutes();
    bool EarlyHolds() const;
    inline bool QuickHex(std::string_view line, size_t i, std::string* out);
    inline bool QuickNameIndex(std::string_view line, size_t i);

    // desc_statements.cpp: the general path and the statements.
    bool Split(std::string_view line, std::vector<Word>* words);
    bool Line(std::string_view line, bool tried);
    bool Statement(std::string_view k, const std::vector<Word>& w);
    static bool KeyValue(const Word& w, std::string_view* key, std::string_view* value);
    bool Num16(std::string_view key, std::string_view v, uint16_t* out,
               std::string_view prefix = {});
    [[gnu::noinline]] bool Bad16(std::string_view key, std::string_view v, std::string_view prefix);
    bool NumS16(std::string_view key, std::string_view v, int16_t* out);
    bool Num8(std::string_view key, std::string_view v, uint8_t* out);
    bool Num32(std::string_view key, std::string_view v, int32_t* out);
    std::optional<std::string> Bytes(const Word& w);
    bool NameBytes(const Word& w, const char* what, FlatSet::Text* out);
    bool Station(const std::vector<Word>& w);
    bool StationFields(const std::vector<Word>& w, FlatSet::Station& st);
    bool Route(const std::vector<Word>& w);
    bool RouteKey(std::string_view key, std::string_view v, const Word& name, FlatSet::Route& ro,
                  RouteExtra& ex);
    bool Sta(const std::vector<Word>& w);
    bool Auto(const std::vector<Word>& w);
    bool Targets(const std::vector<Word>& w, size_t from, PendingGroup* g, bool allow_count,
                 std::optional<int16_t>* count);
    bool LinkStmt(const std::vector<Word>& w);
    bool EntryStmt(const std::vector<Word>& w);

    // desc_raw.cpp: the raw statements.
    bool FileStmt(const std::vector<Word>& w);
    template <class T>
    bool HeaderValue(std::string_view key, std::string_view v, std::optional<T>* out);
    template <size_t N>
    bool FixedHex(std::string_view key, std::string_view v,
                  std::optional<std::array<uint8_t, N>>* out);
    bool Header(const std::vector<Word>& w);
    bool Order(const std::vector<Word>& w);
    bool NameIndex(const std::vector<Word>& w);
    bool Hex(const std::vector<Word>& w, const char* what, std::string* out);
    bool Cut(const std::vector<Word>& w);

    // desc_resolve.cpp: references by name or index.
    void Index(Names& names);
    int32_t FindBytes(const Names& names, std::string_view bytes) const;
    static int32_t FindWord(const Names& names, std::string_view word, uint64_t* hash);
    static void PutWord(Names& names, std::string_view word, uint64_t hash, int32_t first);
    bool StationRef(const Word& w, size_t line, int16_t* out) {
        return Ref(station_names_, "station", w, line, out);
    }
    bool RouteRef(const Word& w, size_t line, int16_t* out) {
        return Ref(route_names_, "route", w, line, out);
    }
    std::string_view NameOf(const Names& names, size_t i) const;
    size_t Count(const Names& names) const;
    bool Ref(Names& names, const char* what, const Word& w, size_t line, int16_t* out);
    bool Ambiguous(Names& names, const char* what, const Word& w, size_t line);
    bool LinkRef(std::string_view ref, size_t line, bool raw_ok, size_t* out);
    [[gnu::always_inline]] inline bool FoundLink(std::string_view ref, int16_t s, int16_t r,
                                                 size_t line, size_t* out);
    [[gnu::always_inline]] inline bool FoundLink(std::string_view ref, uint32_t pair, size_t line,
                                                 size_t* out);
    bool PairRef(std::string_view ref, size_t line, int16_t* s, int16_t* r);
    bool QuickRoute(std::string_view word, int16_t* r) const;
    bool PairTail(std::string_view ref, size_t at, size_t line, int16_t* r);
    bool PairRef(std::string_view ref, size_t at, size_t line, int16_t* s, int16_t* r);
    bool ResolveTargets(size_t derived, bool early, std::vector<uint32_t>* fill);

    // desc_links.cpp: the last stage.
    void Finish();
    bool FinishRoutes();
    bool OrderLength(const std::optional<std::vector<int16_t>>& order, const char* what,
                     size_t line);
    bool StatementLinks(bool early);
    void GatherEntries(std::vector<uint32_t>& fill);
    void CheckCut();
    std::span<const Member> MembersOf(const FlatSet::Route& ro) const {
        return std::span<const Member>(ds_.members).subspan(ro.first_member, ro.members);
    }
    // auto's links by (station, route).
    using DerivedLinks = std::map<std::pair<int16_t, int16_t>, uint16_t>;
    void Derive();
    void DeriveEntries(size_t li, DerivedLinks& link_of);

    std::string source_;
    const bool quick_;                // the quick forms read the lines they can first
    const char* text_end_ = nullptr;  // the end of the text, which numbers are read up to in eights
    size_t line_ = 0;
    std::string error_;
    FlatSet ds_;
    std::vector<std::string_view>* written_ = nullptr;
    size_t texts_ = 0;  // the bytes of ds_.texts that hold names
    static constexpr size_t kNoRoutes = SIZE_MAX;
    size_t early_routes_ = kNoRoutes;  // the routes that the line pass found routes by name among
    bool early_stale_ = false;         // it found some among fewer routes than others
    WordTable early_words_;            // what it found by name
    std::string scratch_;              // a name of the general path, on its way to the texts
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

}  // namespace dataset::desc_parse
