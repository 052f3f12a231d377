// The reader follows the viewer's loader step by step: the same reads in the
// same order, through a model of the same buffered stream, so that a short
// file, a seek that fails or an offset past the end gives exactly the bytes,
// and exactly the stop, that the viewer meets. Where the viewer would stop,
// the reader notes the stop and reads on as far as the file allows, so that
// a damaged file still shows everything it holds.
#include "dataset/reader.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <type_traits>

#include "dataset/cursor.h"

namespace dataset {
namespace {

using namespace layout;

// The loader's stream: a 1024-byte buffer refilled from the position where
// the file stream stands. A failed seek (a negative offset) leaves that
// position as it was; a seek past the end succeeds and every read then
// comes up short. The stream only keeps the positions: the bytes of a read
// that comes whole are the file's from where it stood, which the loader
// takes through the cursor.
class ViewerStream {
  public:
    explicit ViewerStream(const Cursor& file) : file_(file) {}

    void Seek(int32_t offset) {
        filled_ = 0;
        taken_ = 0;
        if (offset >= 0) pos_ = static_cast<uint64_t>(offset);
    }

    // Where the next byte comes from.
    uint64_t Tell() const { return taken_ < filled_ ? start_ + taken_ : pos_; }

    // Whether the n bytes the loader asks for (n at most 1024) come whole;
    // either way the stream then stands where the viewer's would.
    bool Read(uint32_t n) {
        if (filled_ - taken_ >= n) {
            taken_ += n;
            return true;
        }
        return ReadAcross(n);
    }

    // Brings the stream to where reads that all came whole, one after
    // another from Tell() up to end, leave it: refills happen only when a
    // read runs past the buffer, so the buffer holds the 1024-byte piece of
    // the file, counted from where the next refill starts, that holds end.
    void SkipTo(uint64_t end) {
        if (filled_ > 0 && end <= start_ + filled_) {
            taken_ = static_cast<std::size_t>(end - start_);
            return;
        }
        if (end <= pos_) return;  // nothing read since the buffer emptied
        const uint64_t piece = (end - pos_ - 1) / kFileBufSize;
        start_ = pos_ + piece * kFileBufSize;
        Refill();
        taken_ = static_cast<std::size_t>(end - start_);
    }

  private:
    // The buffer's rest, then one refill from where the buffer ended.
    bool ReadAcross(uint32_t n) {
        const std::size_t avail = filled_ - taken_;
        start_ = pos_;
        Refill();
        const std::size_t rest = n - avail;
        taken_ = std::min(rest, filled_);
        return rest <= filled_;
    }

    void Refill() {
        filled_ = file_.Upto(start_, kFileBufSize).size();
        pos_ = start_ + filled_;
    }

    const Cursor& file_;
    uint64_t pos_ = 0;        // the file stream's position
    uint64_t start_ = 0;      // file offset of the buffer's first byte
    std::size_t filled_ = 0;  // bytes in the buffer
    std::size_t taken_ = 0;   // of them, read
};

// Bytes of the name text as the string that holds them.
std::string_view AsChars(std::span<const uint8_t> b) {
    return {reinterpret_cast<const char*>(b.data()), b.size()};
}

uint32_t Pos32(uint64_t p) { return static_cast<uint32_t>(std::min<uint64_t>(p, UINT32_MAX)); }

// The records of a table that the file holds whole, decoded one by one as a
// vector is made from them: each element is made once, from its bytes,
// without being cleared first.
template <class T, std::size_t Size, class Decode>
class Decoding {
  public:
    // Random access only for its count, which a vector takes first.
    using iterator_category = std::random_access_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = const T*;
    using reference = T;
    using Inner = typename Records<Size>::iterator;

    Decoding(Inner rec, Decode decode) : rec_(rec), decode_(decode) {}
    T operator*() const { return decode_(*rec_); }
    Decoding& operator++() {
        ++rec_;
        return *this;
    }
    Decoding operator++(int) {
        Decoding was = *this;
        ++rec_;
        return was;
    }
    Decoding& operator--() {
        --rec_;
        return *this;
    }
    Decoding& operator+=(difference_type n) {
        rec_ += n;
        return *this;
    }
    bool operator==(const Decoding& o) const { return rec_ == o.rec_; }
    friend difference_type operator-(const Decoding& a, const Decoding& b) { return a.rec_ - b.rec_; }

  private:
    Inner rec_;
    Decode decode_;
};

// v made of the records recs.
template <class T, std::size_t Size, class Decode>
void DecodeAll(std::vector<T>& v, const Records<Size>& recs, Decode decode) {
    v.assign(Decoding<T, Size, Decode>(recs.begin(), decode), Decoding<T, Size, Decode>(recs.end(), decode));
}

StoredEntry EntryOf(Record<kNodeEntrySize> e) { return {e.U16<entry::kTarget>(), e.U16<entry::kValue>()}; }

// The links from at on that the file holds whole, each head with all its
// entries, up to count of them: the cursor checks each head and each run of
// entries once. Where every link comes whole, as in any sound file, these
// are all the links, and the loader's record-by-record reads never run.
struct WholeLinks {
    int32_t links = 0;
    std::size_t entries = 0;
    uint64_t end = 0;  // where the next link starts
};

WholeLinks TakeWholeLinks(const Cursor& file, uint64_t at, int32_t count, Data& d) {
    WholeLinks got;
    Cursor rest = file.From(at);  // the bytes from the next link on
    for (; got.links < count; ++got.links) {
        const auto head = rest.At<kAdjHeadSize>(0);
        if (!head) break;
        const int16_t stored = head->S16<adj::kCount>();
        const std::size_t n = stored > 0 ? static_cast<std::size_t>(stored) : 0;
        const auto entries = rest.Table<kNodeEntrySize>(kAdjHeadSize, n);
        if (!entries) break;
        d.links.push_back({Pos32(at), head->S16<adj::kStation>(), head->S16<adj::kRoute>(), stored,
                           static_cast<uint16_t>(n), static_cast<uint32_t>(got.entries)});
        for (const Record<kNodeEntrySize> e : *entries) d.entries.push_back(EntryOf(e));
        got.entries += n;
        const uint64_t size = kAdjHeadSize + uint64_t{kNodeEntrySize} * n;
        rest = rest.From(size);
        at += size;
    }
    got.end = at;
    return got;
}

class Loader {
  public:
    Loader(std::span<const uint8_t> bytes, Data* out) : file_(bytes), in_(file_), d_(*out) {}

    void Load() {
        d_.file_size = static_cast<uint32_t>(std::min<uint64_t>(file_.size(), UINT32_MAX));
        in_.Seek(0);
        const bool whole = in_.Read(kHeaderSize);
        const std::span<const uint8_t> have = file_.Upto(0, kHeaderSize);
        std::copy(have.begin(), have.end(), d_.header.raw.begin());
        const auto head = whole ? file_.Bytes(0, kHeaderSize) : std::nullopt;
        if (!head) {
            Stop(StopAt(StopSite::kHeaderRead));
            return;
        }
        DecodeHeader(*head);
        if (!d_.header.magic_ok) {
            Stop(StopAt(StopSite::kMagic));
            return;
        }
        const Header& h = d_.header;
        d_.num_s = h.num_s;
        d_.num_r = h.num_r;
        d_.num_name = h.num_name;
        d_.size_name = h.size_name;

        in_.Seek(h.ofs_station);
        // The tables in the order the loader creates them; one of no
        // elements cannot be had.
        const auto max_s = static_cast<int16_t>(h.num_s + kExtraStations);
        const auto max_r = static_cast<int16_t>(h.num_r + kExtraRoutes);
        if (static_cast<uint16_t>(max_s) == 0 || static_cast<uint16_t>(max_r) == 0 ||
            static_cast<uint16_t>(h.num_name) == 0 || h.size_name == 0) {
            Stop(StopAt(StopSite::kNoTable));
        }
        ReadStationRun();
        ReadFlags();
        ReadLinks();
    }

  private:
    void Stop(ViewerStop s) {
        if (!d_.load_stop) d_.load_stop = std::move(s);
    }

    void DecodeHeader(std::span<const uint8_t> b) {
        Header& h = d_.header;
        h.complete = true;
        h.magic_ok = std::equal(kMagic.begin(), kMagic.end(), b.begin());
        // raw holds the same 64 bytes, which Value decodes as the export and the diff do.
        ForEachHeaderField(
            [&](const Field& f, auto& member) {
                member = static_cast<std::remove_reference_t<decltype(member)>>(h.Value(f));
            },
            h);
    }

    // The reads of a run come one after another from where the stream
    // stands, so while each comes whole they are the file's bytes from there
    // on: they are taken straight through the cursor, and the stream is
    // brought to where they end (Sync) before it reads or seeks by itself.
    void Begin(Run& run) {
        at_ = in_.Tell();
        run.start = run.end = Pos32(at_);
        run.complete = false;
    }
    void Sync() { in_.SkipTo(at_); }

    // One read of the run, of n bytes that get(offset) takes through the
    // cursor. The first that the file cannot serve whole is made by the
    // stream, which comes up short where the viewer's does: the viewer stops
    // with its assertion, and the run ends where the file ends.
    template <class Get>
    [[gnu::always_inline]] auto Take(Run& run, uint32_t n, StopSite site, Get get) -> decltype(get(0)) {
        if (auto got = get(at_)) {
            at_ += n;
            return got;
        }
        return Short(run, n, site, get);
    }
    template <class Get>
    [[gnu::noinline]] auto Short(Run& run, uint32_t n, StopSite site, Get get) -> decltype(get(0)) {
        Sync();
        const uint64_t from = in_.Tell();
        const bool whole = in_.Read(n);
        at_ = in_.Tell();
        decltype(get(0)) got;
        if (whole) got = get(from);
        if (!got) {
            Stop(StopAt(site));
            run.end = Pos32(file_.size());
            run.complete = false;
        }
        return got;
    }

    // One record of the run.
    template <std::size_t Size>
    std::optional<Record<Size>> Next(Run& run, StopSite site) {
        return Take(run, Size, site, [this](uint64_t at) { return file_.At<Size>(at); });
    }
    // count records of the run in one read.
    template <std::size_t Size>
    std::optional<Records<Size>> NextRecords(Run& run, uint32_t count, StopSite site) {
        return Take(run, count * Size, site, [this, count](uint64_t at) { return file_.Table<Size>(at, count); });
    }
    // n bytes of the run in one read.
    std::optional<std::span<const uint8_t>> NextBytes(Run& run, uint32_t n, StopSite site) {
        return Take(run, n, site, [this, n](uint64_t at) { return file_.Bytes(at, n); });
    }

    // count records in a row, when the file holds them all; else none is
    // taken, and the caller reads them one by one up to the short read.
    template <std::size_t Size>
    std::optional<Records<Size>> Table(int32_t count) {
        if (count <= 0) return std::nullopt;
        const auto recs = file_.Table<Size>(at_, static_cast<uint64_t>(count));
        if (recs) at_ += uint64_t{Size} * recs->size();
        return recs;
    }

    // count records one after another: each(rec, i) for the ith; false
    // after a short read. The records read are always the first
    // Bounded(count, Size), which the caller can make room for beforehand.
    // Where the file holds them all they are taken in one piece, else one
    // by one up to the short read.
    template <std::size_t Size, class Each>
    bool ReadEach(Run& run, int32_t count, StopSite site, Each&& each) {
        if (const auto recs = Table<Size>(count)) {
            std::size_t i = 0;
            for (const Record<Size> rec : *recs) each(rec, i++);
            return true;
        }
        for (std::size_t i = 0; i < static_cast<std::size_t>(std::max<int32_t>(count, 0)); ++i) {
            const auto rec = Next<Size>(run, site);
            if (!rec) return false;
            each(*rec, i);
        }
        return true;
    }

    void EndRun(Run& run) {
        Sync();
        run.end = Pos32(at_);
        run.complete = true;
    }

    uint32_t Here() const { return Pos32(at_); }

    // Room for count records of size bytes, but never more than the rest of
    // the file could hold.
    std::size_t Bounded(int32_t count, uint32_t size) const {
        if (count <= 0) return 0;
        const uint64_t fit = (file_.size() - std::min<uint64_t>(file_.size(), at_)) / size;
        return static_cast<std::size_t>(std::min<uint64_t>(static_cast<uint64_t>(count), fit));
    }

    using StationRec = Record<kStationSize>;
    using OrderRec = Record<kOrderSize>;
    using MemberRec = Record<kMemberSize>;
    using NameIndexRec = Record<kNameIndexSize>;
    using EntryRec = Record<kNodeEntrySize>;

    void ReadStationRun() {
        Run& run = d_.station_run;
        Begin(run);
        const int16_t num_s = d_.num_s;
        auto station_of = [](StationRec rec) {
            return StoredStation{rec.S16<station::kName>(), rec.S16<station::kYomi>(), rec.S16<station::kWork>()};
        };
        if (const auto recs = Table<kStationSize>(num_s)) {
            DecodeAll(d_.stations, *recs, station_of);
        } else {
            d_.stations.resize(Bounded(num_s, kStationSize));
            if (!ReadEach<kStationSize>(run, num_s, StopSite::kStationRead,
                                        [&](StationRec rec, std::size_t i) { d_.stations[i] = station_of(rec); }))
                return;
        }
        d_.station_order_start = Here();
        if (const auto recs = Table<kOrderSize>(num_s)) {
            DecodeAll(d_.yomi_order, *recs, [](OrderRec rec) { return rec.S16<order::kYomi>(); });
            DecodeAll(d_.name_order, *recs, [](OrderRec rec) { return rec.S16<order::kName>(); });
        } else {
            d_.yomi_order.resize(Bounded(num_s, kOrderSize));
            d_.name_order.resize(d_.yomi_order.size());
            if (!ReadEach<kOrderSize>(run, num_s, StopSite::kOrderRead, [&](OrderRec rec, std::size_t i) {
                    d_.yomi_order[i] = rec.S16<order::kYomi>();
                    d_.name_order[i] = rec.S16<order::kName>();
                }))
                return;
        }
        d_.route_start = Here();
        if (!ReadRoutes(run)) return;
        d_.name_index_start = Here();
        if (!ReadNameIndex(run)) return;
        d_.name_text_start = Here();
        if (!ReadNameText(run)) return;
        EndRun(run);
    }

    // The route heads, each followed by its members; false after a short
    // read.
    bool ReadRoutes(Run& run) {
        uint32_t pool_left = kPoolUnits;
        d_.routes.reserve(Bounded(d_.num_r, kRouteHeadSize));
        for (int32_t i = 0; i < d_.num_r; ++i) {
            StoredRoute ro;
            ro.offset = Here();
            const auto rec = Next<kRouteHeadSize>(run, StopSite::kRouteHeadRead);
            if (!rec) return false;
            ro.name = rec->S16<route::kName>();
            ro.max_sta = rec->S16<route::kMaxSta>();
            ro.num_sta = rec->S16<route::kNumSta>();
            ro.xfer_cost = rec->S16<route::kXferCost>();
            ro.ring = rec->U8<route::kRing>();
            ro.kaisya_len = rec->U8<route::kKaisyaLen>();
            ro.flags = 1;
            // Two member arrays from the work pool, each of the byte count
            // as a 16-bit quantity, which a malformed member count wraps.
            const auto bytes = static_cast<uint16_t>(2 * ro.num_sta);
            const uint32_t units = (uint32_t{bytes} + 3) / kPoolUnitSize + 1;
            for (int block = 0; block < 2; ++block) {
                if (units > pool_left) {
                    Stop(StopAt(StopSite::kWorkPool));
                    pool_left = 0;
                } else {
                    pool_left -= units;
                }
            }
            ro.members.resize(Bounded(ro.num_sta, kMemberSize));
            const bool whole = ReadEach<kMemberSize>(run, ro.num_sta, StopSite::kMemberRead,
                                                     [&](MemberRec m, std::size_t j) {
                                                         ro.members[j] = {m.S16<member::kStation>(),
                                                                          m.S16<member::kPos>()};
                                                     });
            d_.routes.push_back(std::move(ro));
            if (!whole) return false;
        }
        return true;
    }

    // The viewer reads the name index and the name text in pieces of this
    // many bytes, which all come whole where the file holds the whole table.
    static constexpr uint32_t kPiece = 512;

    bool ReadNameIndex(Run& run) {
        const int16_t num_name = d_.num_name;
        auto offset_of = [](NameIndexRec rec) { return rec.U16<0>(); };
        if (const auto recs = Table<kNameIndexSize>(num_name))
            DecodeAll(d_.name_index, *recs, offset_of);
        else
            d_.name_index.reserve(Bounded(num_name, kNameIndexSize));
        for (int32_t i = static_cast<int32_t>(d_.name_index.size()); i < num_name;) {
            const auto count = static_cast<uint32_t>(std::min<int32_t>(num_name - i, kPiece / kNameIndexSize));
            const auto got = NextRecords<kNameIndexSize>(run, count, StopSite::kNameIndexRead);
            if (!got) return false;
            for (const NameIndexRec rec : *got) d_.name_index.push_back(offset_of(rec));
            i += static_cast<int32_t>(count);
        }
        return true;
    }

    bool ReadNameText(Run& run) {
        if (const auto text = file_.Bytes(at_, d_.size_name)) {
            at_ += text->size();
            d_.name_text.assign(AsChars(*text));
            return true;
        }
        d_.name_text.reserve(Bounded(d_.size_name, 1));
        for (uint32_t left = d_.size_name; left > 0;) {
            const uint32_t piece = std::min<uint32_t>(left, kPiece);
            const auto got = NextBytes(run, piece, StopSite::kNameTextRead);
            if (!got) return false;
            d_.name_text.append(AsChars(*got));
            left -= piece;
        }
        return true;
    }

    void ReadFlags() {
        in_.Seek(d_.header.ofs_flags);
        Run& run = d_.flag_run;
        Begin(run);
        for (int32_t i = 0; i < d_.num_r; ++i) {
            const auto rec = Next<kFlagSize>(run, StopSite::kFlagRead);
            if (!rec) return;
            if (static_cast<std::size_t>(i) < d_.routes.size())
                d_.routes[static_cast<std::size_t>(i)].flags = rec->U16<0>();
        }
        EndRun(run);
    }

    // The links and their entries. The graph the loader builds from them
    // is BuildGraph's; here only the entries' budget is counted, whose end
    // stops the loader.
    void ReadLinks() {
        in_.Seek(static_cast<int32_t>(kAdjacencyStart));
        Run& run = d_.link_run;
        Begin(run);
        const Header& h = d_.header;
        d_.num_adj = h.num_adj;
        if (static_cast<uint16_t>(static_cast<int16_t>(h.num_adj + kExtraLinks)) == 0)
            Stop(StopAt(StopSite::kNoTable));
        if (h.num_node < 1) Stop(StopAt(StopSite::kNoNodes));
        int32_t budget = int32_t{h.num_node} + kExtraNodes;
        d_.links.reserve(Bounded(d_.num_adj, kAdjHeadSize));
        d_.entries.reserve(Bounded(std::max<int32_t>(budget, 0), kNodeEntrySize));
        // Where the file holds a link's head and all its entries, they are
        // taken whole; the first link it does not hold, and every one after
        // it, is read record by record up to the short read.
        const WholeLinks whole = TakeWholeLinks(file_, at_, d_.num_adj, d_);
        const std::size_t total = whole.entries;
        int32_t i = whole.links;
        at_ = whole.end;
        // The viewer stops at the first entry beyond its budget: one of these
        // links went beyond it where they hold more entries than it allows
        // (and any entry at all where it is used up from the start). The
        // budget is then spent, or stays as far below as it started.
        if (total > static_cast<std::size_t>(std::max(budget, 0))) {
            Stop(StopAt(StopSite::kNodeBudget));
            budget = std::min(budget, 0);
        } else {
            budget -= static_cast<int32_t>(total);
        }
        for (; i < d_.num_adj; ++i) {
            const uint32_t head_at = Here();
            const auto rec = Next<kAdjHeadSize>(run, StopSite::kLinkHeadRead);
            if (!rec) return;
            StoredLink& l = d_.links.emplace_back();
            l.offset = head_at;
            l.s_id = rec->S16<adj::kStation>();
            l.r_id = rec->S16<adj::kRoute>();
            l.count = rec->S16<adj::kCount>();
            l.first_entry = static_cast<uint32_t>(d_.entries.size());
            if (l.count <= 0) continue;
            const bool whole = ReadEach<kNodeEntrySize>(run, l.count, StopSite::kEntryRead, [&](EntryRec e, std::size_t) {
                d_.entries.push_back(EntryOf(e));
                // The viewer stops at the first entry beyond its budget.
                if (budget <= 0)
                    Stop(StopAt(StopSite::kNodeBudget));
                else
                    --budget;
            });
            l.entries_read = static_cast<uint16_t>(d_.entries.size() - l.first_entry);
            if (!whole) return;
        }
        EndRun(run);
    }

    uint64_t at_ = 0;  // where the run's next read starts
    Cursor file_;
    ViewerStream in_;
    Data& d_;
};

bool IsLeadByte(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

}  // namespace

const char* SeverityName(Severity s) {
    switch (s) {
        case Severity::kError: return "error";
        case Severity::kWarning: return "warning";
        case Severity::kInfo: return "info";
    }
    return "?";
}

ReadResult Read(std::span<const uint8_t> bytes) { return Read(bytes, ReadOptions{}); }

ReadResult Read(std::span<const uint8_t> bytes, const ReadOptions& options) {
    ReadResult r;
    Loader(bytes, &r.data).Load();
    if (options.graph) BuildGraph(r.data, &r.data.nodes, &r.data.node_head);
    return r;
}

bool HasGraph(const Data& d) { return d.node_head.size() == d.links.size(); }

void BuildGraph(const Data& d, std::vector<GraphNode>* nodes_out, std::vector<uint16_t>* heads_out) {
    std::vector<GraphNode>& nodes = *nodes_out;
    std::vector<uint16_t>& heads = *heads_out;
    const std::size_t n_links = d.links.size();
    heads.assign(n_links, 0xFFFF);
    nodes.clear();
    // The first num_node + 100 entries read make nodes; the loader stops
    // at the next.
    const int32_t budget = int32_t{d.header.num_node} + kExtraNodes;
    const std::size_t made = std::min<std::size_t>(d.entries.size(), static_cast<std::size_t>(std::max<int32_t>(budget, 0)));
    nodes.reserve(made);
    // Chains up to this many nodes are searched; longer ones are indexed.
    constexpr std::size_t kIndexFrom = 16;
    // A chain's nodes lie together at the end of the node table while its
    // link is read; a long chain finds its targets through a table.
    std::vector<uint16_t> node_of;
    const StoredEntry* const entries = d.entries.data();
    std::size_t count = 0;  // nodes.size(), kept at hand
    for (std::size_t i = 0; i < n_links; ++i) {
        const StoredLink& l = d.links[i];
        // The link's entries that make nodes (its entries lie in the table).
        const std::size_t from = std::min<std::size_t>(l.first_entry, made);
        const std::size_t to = std::min<std::size_t>(from + l.entries_read, made);
        if (from == to) continue;
        const auto link = static_cast<uint16_t>(i);
        if (to - from == 1) {  // the common case: a chain of one node
            const StoredEntry& e = entries[from];
            heads[i] = static_cast<uint16_t>(count++);
            nodes.push_back(GraphNode{link, static_cast<uint16_t>(e.a_idx & kTargetMask), e.value, 0xFFFF,
                                      (e.a_idx & kCancelBit) != 0});
            continue;
        }
        const std::size_t first_node = count;
        uint16_t tail = 0xFFFF;
        bool indexed = false;
        for (std::size_t x = from; x < to; ++x) {
            const StoredEntry& e = entries[x];
            const uint16_t target = e.a_idx & kTargetMask;
            const bool cancelled = (e.a_idx & kCancelBit) != 0;
            const std::size_t end = count;
            const std::size_t chain = end - first_node;
            std::size_t known = SIZE_MAX;
            if (chain > 0) {
                if (chain == kIndexFrom && !indexed) {
                    if (node_of.empty()) node_of.assign(kTargetMask + 1, 0xFFFF);
                    for (std::size_t y = first_node; y < end; ++y) node_of[nodes[y].target] = static_cast<uint16_t>(y);
                    indexed = true;
                }
                if (indexed) {
                    const uint16_t y = node_of[target];
                    if (y != 0xFFFF && y >= first_node && y < end) known = y;
                } else {
                    for (std::size_t y = first_node; y < end; ++y)
                        if (nodes[y].target == target) known = y;
                }
            }
            if (known != SIZE_MAX) {
                // A known target keeps its place and takes the latest value.
                GraphNode& n = nodes[known];
                n.value = e.value;
                n.cancelled = cancelled;
                continue;
            }
            const auto idx = static_cast<uint16_t>(end);
            nodes.push_back(GraphNode{link, target, e.value, 0xFFFF, cancelled});
            ++count;
            if (indexed) node_of[target] = idx;
            if (tail == 0xFFFF)
                heads[i] = idx;
            else
                nodes[tail].next = idx;
            tail = idx;
        }
    }
}

NameRef NameAt(const Data& d, int32_t k) {
    NameRef name;
    if (k < 0 || k >= d.num_name || static_cast<std::size_t>(k) >= d.name_index.size()) {
        name.fault = NameRef::kNumber;
        return name;
    }
    const uint32_t off = d.name_index[static_cast<std::size_t>(k)];
    if (off >= d.size_name) {
        name.fault = NameRef::kOffset;
        return name;
    }
    // The table holds size_name bytes; what the file did not supply is zero,
    // so a text ends at the latest where the bytes read end.
    const std::string_view text(d.name_text);
    const uint32_t end = d.size_name;
    const uint32_t room = std::min<uint32_t>(end - off, kNameBufSize);
    const uint32_t avail = off < text.size() ? static_cast<uint32_t>(text.size() - off) : 0;
    const uint32_t scan = std::min(room, avail);
    const char* from = text.data() + (off < text.size() ? off : text.size());
    if (const void* nul = std::memchr(from, 0, scan)) {
        name.bytes = std::string_view(from, static_cast<std::size_t>(static_cast<const char*>(nul) - from));
        return name;
    }
    if (scan < room) {
        name.bytes = std::string_view(from, scan);
        return name;
    }
    // No terminator within the table or the buffer: the text is cut at a
    // character boundary, as the viewer cuts it. Every byte looked at here is
    // non-zero, so it lies in the bytes read.
    auto at = [&](uint32_t i) -> uint8_t {
        return i < text.size() ? static_cast<uint8_t>(text[i]) : 0;
    };
    name.cut = true;
    uint32_t n = 0;
    for (uint32_t i = off; i < end && at(i) != 0;) {
        const uint32_t width = IsLeadByte(at(i)) && i + 1 < end && at(i + 1) != 0 ? 2 : 1;
        if (n + width > kNameBufSize - 1) break;
        if (width == 1 && IsLeadByte(at(i)) && i + 1 >= end) break;
        i += width;
        n += width;
    }
    name.bytes = std::string_view(from, n);
    return name;
}

Name GetName(const Data& d, int32_t k) {
    const NameRef ref = NameAt(d, k);
    Name name;
    switch (ref.fault) {
        case NameRef::kNumber:
            name.stop = StopAt(StopSite::kNameNumber);
            break;
        case NameRef::kOffset:
            name.stop = StopAt(StopSite::kNameOffset);
            break;
        case NameRef::kNone:
            name.bytes.assign(ref.bytes);
            name.cut = ref.cut;
            break;
    }
    return name;
}

}  // namespace dataset
