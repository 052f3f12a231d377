// What every rule group of the checker shares: the notices found so far,
// the limits of what the loader read, the names as the viewer fetches them
// (each text looked at once) and the labels the messages name records by.
// The rule groups themselves are one file each, in the order of
// docs/check.md: check_loader, check_reports, check_header, check_links,
// check_stations, check_names, check_routes.
#pragma once

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/check.h"
#include "dataset/check_text.h"
#include "dataset/cp932.h"
#include "dataset/notices.h"
#include "dataset/reader.h"

namespace dataset::check {

// The notices of one check: at most per_code of a code listed, each message
// made only when it is listed; the rest of a code are counted.
class NoticeList {
  public:
    explicit NoticeList(std::size_t per_code) : per_code_(per_code) {}

    template <class F>
    void Add(Code code, std::string_view section, int64_t index, int64_t offset, F&& message) {
        const auto c = static_cast<std::size_t>(code);
        if (full_[c]) {  // the common case of a code met many times
            ++dropped_[c];
            return;
        }
        uint16_t& slot = slot_[c];
        if (slot == 0) {
            buckets_.push_back({code, section, {}, 0});
            slot = static_cast<uint16_t>(buckets_.size());
        }
        // A code is marked full as it lists its last: every notice that
        // reaches here is listed.
        Bucket& b = buckets_[slot - 1u];
        Notice n;
        n.code = CodeName(code);
        n.severity = KindOf(code).severity;
        n.section = section;
        n.index = index;
        n.offset = offset;
        n.message = message();
        b.listed.push_back(std::move(n));
        if (per_code_ != 0 && b.listed.size() >= per_code_) full_[c] = true;
    }

    // first, then the notices by severity and code, each code's in the order
    // found and followed by the count of those left out; *folded is set to
    // that count over every code.
    std::vector<Notice> Assemble(std::vector<Notice> first, std::size_t* folded);

  private:
    static constexpr std::size_t kCodes = kNoticeKinds.size();
    struct Bucket {
        Code code;
        std::string_view section;  // its first notice's
        std::vector<Notice> listed;
        std::size_t dropped = 0;
    };
    const std::size_t per_code_;
    std::vector<Bucket> buckets_;           // the codes met, in the order met
    std::array<uint16_t, kCodes> slot_{};   // per code: 1 + its bucket, 0 before it is met
    std::array<bool, kCodes> full_{};       // per code: as many listed as a code may have
    std::array<uint32_t, kCodes> dropped_{};  // per code: left out once full
};

// The entries that make nodes: the first num_node + 100 read.
inline std::size_t NodeEntries(const Data& d) {
    const int32_t budget = int32_t{d.header.num_node} + layout::kExtraNodes;
    return std::min<std::size_t>(d.entries.size(), static_cast<std::size_t>(std::max<int32_t>(budget, 0)));
}

// each(i) for every i below n whose byte is zero, in order.
template <class Each>
void ForEachZero(const std::vector<uint8_t>& bytes, std::size_t n, Each&& each) {
    const uint8_t* const from = bytes.data();
    const uint8_t* const end = from + std::min(n, bytes.size());
    for (const uint8_t* z = from; z < end; ++z) {
        z = static_cast<const uint8_t*>(std::memchr(z, 0, static_cast<std::size_t>(end - z)));
        if (z == nullptr) break;
        each(static_cast<std::size_t>(z - from));
    }
}

class Context {
  public:
    Context(const ReadResult& r, const CheckOptions& options);
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    const Data& d;

    // ---- Notices: the severity and, for a code of one section, the
    // section come from the catalogue.
    template <class F>
    void Note(Code code, int64_t index, int64_t offset, F&& message) {
        notes_.Add(code, KindOf(code).sections, index, offset, std::forward<F>(message));
    }
    template <class F>
    void Note(Code code, std::string_view section, int64_t index, int64_t offset, F&& message) {
        notes_.Add(code, section, index, offset, std::forward<F>(message));
    }
    std::vector<Notice> Assemble(std::vector<Notice> first, std::size_t* folded) {
        return notes_.Assemble(std::move(first), folded);
    }

    // ---- Limits. Each section read whole: its records are the file's.
    bool stations_read = false, orders_read = false, routes_read = false, names_read = false, links_read = false;
    // The stations and routes that exist (below the count and read), and the
    // names that can be fetched (none unless the pool was read whole).
    uint32_t station_lim = 0, route_lim = 0, name_lim = 0;
    // The tables' sizes, fixed while the checker runs.
    const std::size_t n_stations, n_routes, n_links, n_names;

    bool HasStation(int32_t s) const { return static_cast<uint32_t>(s) < station_lim; }
    bool HasRoute(int32_t r) const { return static_cast<uint32_t>(r) < route_lim; }
    // Whether name k is shown: a name of a pool read whole, fetched without
    // a stop.
    bool Fetchable(int32_t k) const {
        return static_cast<uint32_t>(k) < name_lim && d.name_index[static_cast<std::size_t>(k)] < d.size_name;
    }

    // ---- The name cache.
    struct NameBytes {
        std::string_view bytes;
        bool cut = false;
    };

    // Name k as the viewer shows it; k must fetch without a stop. A name
    // is its text offset's: each offset is looked up once, however many
    // name numbers share it.
    [[gnu::always_inline]] NameBytes Fetch(int32_t k) {
        const uint32_t off = d.name_index[static_cast<std::size_t>(k)];
        if (off < text_len_.size() && text_len_[off] < kCut)
            return {std::string_view(d.name_text.data() + off, text_len_[off]), false};
        return FetchOnce(k, off);
    }

    // What name k's text is, once per text offset: kTextKnown, with
    // kTextEmpty, kTextBad (not CP932) and kTextCut as they hold. k must
    // fetch without a stop.
    static constexpr uint8_t kTextKnown = 1, kTextEmpty = 2, kTextBad = 4, kTextCut = 8;
    [[gnu::always_inline]] uint8_t TextFacts(int32_t k) {
        const uint32_t off = d.name_index[static_cast<std::size_t>(k)];
        if (off < text_facts_.size() && text_facts_[off] != 0) return text_facts_[off];
        return TextFactsOnce(k, off);
    }

    // ---- Labels.

    // A name in quotes, in UTF-8; a byte that does not decode is escaped.
    std::string Quote(std::string_view sjis) {
        std::string q = "\"";
        quote_.Append(sjis, q);
        q += '"';
        return q;
    }
    // "station 5 "新宿"", "route 2 "JR山手線"", "link 5 (新宿 on JR山手線)":
    // each with the names its indexes reach.
    std::string StationLabel(int32_t s);
    std::string RouteLabel(int32_t r);
    std::string LinkLabel(std::size_t i);
    // "station 7, but the file has 3 stations", and the like for routes.
    std::string OutOfStations(int16_t s) const;
    std::string OutOfRoutes(int16_t r) const;

  private:
    static constexpr uint8_t kCut = 0xFE, kUnknown = 0xFF;
    [[gnu::noinline]] NameBytes FetchOnce(int32_t k, uint32_t off);
    [[gnu::noinline]] uint8_t TextFactsOnce(int32_t k, uint32_t off);
    // Whether name k's text decodes as CP932, once per text offset.
    bool Valid(int32_t k);

    NoticeList notes_;
    std::vector<uint8_t> text_len_;    // per text offset: its name's length, kCut, or kUnknown
    std::vector<uint8_t> text_ok_;     // per text offset: 1 decodes as CP932, 2 does not, 0 not known
    std::vector<uint8_t> text_facts_;  // per text offset: TextFacts, 0 not known
    Cp932Checker cp_;
    // The names the messages quote, which text shows on a terminal.
    cp932::Decoder quote_{cp932::BadByte::kEscapeControls};
};

// The rule groups, one per section of docs/check.md. The loader's and the
// reports' are errors; the others find warnings and infos and apply only to
// the sections the loader read whole.
void LoaderRules(Context& c);
// The stops of every report kind (in kViewerKinds order) go to *outcome.
void ReportRules(Context& c, std::array<std::optional<ViewerStop>, kViewerKinds.size()>* outcome);
void HeaderRules(Context& c);
void FileRules(Context& c);
void LinkRules(Context& c);
void StationRules(Context& c);
void NameRules(Context& c);
void RouteRules(Context& c);

}  // namespace dataset::check
