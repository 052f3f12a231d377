// The reader follows the viewer's loader step by step: the same reads in the
// same order, through a model of the same buffered stream, so that a short
// file, a seek that fails or an offset past the end gives exactly the bytes,
// and exactly the stop, that the viewer meets. Where the viewer would stop,
// the reader notes the stop and reads on as far as the file allows, so that
// a damaged file still shows everything it holds.
#include "reader.h"

#include <algorithm>
#include <cstring>

#include "cursor.h"

namespace dataset {
namespace {

using namespace layout;

ViewerStop Assertion(const char* expr, const char* module, uint16_t line) {
    ViewerStop s;
    s.fatal = false;
    s.module = module;
    s.line = line;
    s.text = std::string("Assertion failed: ") + expr + ", file " + module + ", line " +
             std::to_string(line);
    return s;
}

ViewerStop Fatal(const char* text) {
    ViewerStop s;
    s.fatal = true;
    s.text = text;
    return s;
}

// The loader's stream: a 1024-byte buffer refilled from the position where
// the file stream stands. A failed seek (a negative offset) leaves that
// position as it was; a seek past the end succeeds and every read then
// comes up short.
class ViewerStream {
  public:
    explicit ViewerStream(const Cursor& file) : file_(file) {}

    void Seek(int32_t offset) {
        buf_len_ = buf_pos_ = 0;
        if (offset >= 0) pos_ = static_cast<uint64_t>(offset);
    }

    // Where the next byte comes from.
    uint64_t Tell() const { return buf_pos_ < buf_len_ ? buf_start_ + buf_pos_ : pos_; }

    // The n bytes the loader asks for (n at most 1024), or none when fewer
    // come; the stream then stands where the viewer's would.
    std::optional<std::span<const uint8_t>> Read(uint32_t n) {
        const uint32_t avail = buf_len_ - buf_pos_;
        if (avail >= n) {
            const auto got = file_.Bytes(buf_start_ + buf_pos_, n);
            buf_pos_ += n;
            return got;
        }
        // The rest of the buffer, then one refill: the bytes are contiguous,
        // from buf_start_ + buf_pos_ on.
        const uint64_t from = buf_start_ + buf_pos_;
        const uint64_t was_pos = pos_;
        Refill();
        const uint32_t rest = n - avail;
        if (rest <= buf_len_) {
            buf_pos_ = rest;
            return file_.Bytes(avail > 0 ? from : was_pos, n);
        }
        buf_pos_ = buf_len_;
        return std::nullopt;
    }

  private:
    void Refill() {
        const std::span<const uint8_t> got = file_.Upto(pos_, kFileBufSize);
        buf_start_ = pos_;
        buf_len_ = static_cast<uint32_t>(got.size());
        pos_ += got.size();
    }

    const Cursor& file_;
    uint64_t pos_ = 0;        // the file stream's position
    uint64_t buf_start_ = 0;  // file offset of the buffer's first byte
    uint32_t buf_len_ = 0, buf_pos_ = 0;
};

class Loader {
  public:
    Loader(std::span<const uint8_t> bytes, Data* out) : file_(bytes), in_(file_), d_(*out) {}

    void Load() {
        d_.file_size = static_cast<uint32_t>(std::min<uint64_t>(file_.size(), UINT32_MAX));
        in_.Seek(0);
        const auto head = in_.Read(kHeaderSize);
        const std::span<const uint8_t> have = file_.Upto(0, kHeaderSize);
        std::copy(have.begin(), have.end(), d_.header.raw.begin());
        if (!head) {
            Stop(Assertion("FreadBuf( (char*) &DatHeader, sizeof DatHeader ) == sizeof DatHeader",
                           "datcom.cpp", 405));
            return;
        }
        DecodeHeader(*head);
        if (!d_.header.magic_ok) {
            Stop(Fatal("E005:Obsolete Data"));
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
            Stop(Assertion("FarPtr[ Num_fardata ]", "ltool.cpp", 191));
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
        h.ofs_station = S32At(b, hdr::kOfsStation);
        h.ofs_flags = S32At(b, hdr::kOfsFlags);
        h.ofs_name_index = S32At(b, hdr::kOfsNameIndex);
        h.ofs_name_text = S32At(b, hdr::kOfsNameText);
        h.num_member = S16At(b, hdr::kNumMember);
        h.num_adj = S16At(b, hdr::kNumAdj);
        h.num_s = S16At(b, hdr::kNumS);
        h.num_r = S16At(b, hdr::kNumR);
        h.num_name = S16At(b, hdr::kNumName);
        h.size_name = U16At(b, hdr::kSizeName);
        h.num_node = S16At(b, hdr::kNumNode);
    }

    // One read of the run; a short one stops the viewer with its assertion
    // and ends the run.
    std::optional<std::span<const uint8_t>> Take(Run& run, uint32_t n, const char* expr,
                                                 uint16_t line) {
        const auto got = in_.Read(n);
        if (!got) {
            Stop(Assertion(expr, "datcom.cpp", line));
            run.end = static_cast<uint32_t>(std::min<uint64_t>(file_.size(), UINT32_MAX));
            run.complete = false;
            return std::nullopt;
        }
        run.end = static_cast<uint32_t>(std::min<uint64_t>(in_.Tell(), UINT32_MAX));
        return got;
    }

    static uint32_t Pos32(uint64_t p) { return static_cast<uint32_t>(std::min<uint64_t>(p, UINT32_MAX)); }

    void ReadStationRun() {
        Run& run = d_.station_run;
        run.start = run.end = Pos32(in_.Tell());
        run.complete = false;
        const int16_t num_s = d_.num_s;
        for (int32_t i = 0; i < num_s; ++i) {
            StoredStation st;
            st.offset = Pos32(in_.Tell());
            const auto rec = Take(run, kStationSize, "FreadBuf( DatTmp, 6 ) == 6", 427);
            if (!rec) return;
            st.name = S16At(*rec, station::kName);
            st.yomi = S16At(*rec, station::kYomi);
            st.work = S16At(*rec, station::kWork);
            d_.stations.push_back(st);
        }
        d_.station_order_start = Pos32(in_.Tell());
        for (int32_t i = 0; i < num_s; ++i) {
            const auto rec = Take(run, kOrderSize, "FreadBuf( DatTmp, 4 ) == 4", 439);
            if (!rec) return;
            d_.yomi_order.push_back(S16At(*rec, order::kYomi));
            d_.name_order.push_back(S16At(*rec, order::kName));
        }
        d_.route_start = Pos32(in_.Tell());
        uint32_t pool_left = kPoolUnits;
        for (int32_t i = 0; i < d_.num_r; ++i) {
            StoredRoute ro;
            ro.offset = Pos32(in_.Tell());
            const auto rec = Take(run, kRouteHeadSize, "FreadBuf( DatTmp, 10 ) == 10", 450);
            if (!rec) return;
            ro.name = S16At(*rec, route::kName);
            ro.max_sta = S16At(*rec, route::kMaxSta);
            ro.num_sta = S16At(*rec, route::kNumSta);
            ro.xfer_cost = S16At(*rec, route::kXferCost);
            ro.ring = (*rec)[route::kRing];
            ro.kaisya_len = (*rec)[route::kKaisyaLen];
            ro.flags = 1;
            // Two member arrays from the work pool, each of the byte count
            // as a 16-bit quantity, which a malformed member count wraps.
            const auto bytes = static_cast<uint16_t>(2 * ro.num_sta);
            const uint32_t units = (uint32_t{bytes} + 3) / kPoolUnitSize + 1;
            for (int block = 0; block < 2; ++block) {
                if (units > pool_left) {
                    Stop(Fatal("E000:Out of near-memory(-m)"));
                    pool_left = 0;
                } else {
                    pool_left -= units;
                }
            }
            for (int32_t j = 0; j < ro.num_sta; ++j) {
                const auto m = Take(run, kMemberSize, "FreadBuf( DatTmp, 4 ) == 4", 464);
                if (!m) {
                    d_.routes.push_back(std::move(ro));
                    return;
                }
                ro.members.push_back({S16At(*m, member::kStation), S16At(*m, member::kPos)});
            }
            d_.routes.push_back(std::move(ro));
        }
        d_.name_index_start = Pos32(in_.Tell());
        const int16_t num_name = d_.num_name;
        for (int32_t i = 0; i < num_name;) {
            const auto piece = static_cast<uint32_t>(std::min<int32_t>(2 * (num_name - i), 512));
            const auto got = Take(run, piece, "FreadBuf( DatTmp, rsize ) == rsize", 479);
            if (!got) return;
            for (uint32_t at = 0; at < piece; at += kNameIndexSize, ++i)
                d_.name_index.push_back(U16At(*got, at));
        }
        d_.name_text_start = Pos32(in_.Tell());
        for (uint32_t left = d_.size_name; left > 0;) {
            const uint32_t piece = std::min<uint32_t>(left, 512);
            const auto got = Take(run, piece, "FreadBuf( DatTmp, rsize ) == rsize", 494);
            if (!got) return;
            d_.name_text.append(reinterpret_cast<const char*>(got->data()), got->size());
            left -= piece;
        }
        run.complete = true;
    }

    void ReadFlags() {
        in_.Seek(d_.header.ofs_flags);
        Run& run = d_.flag_run;
        run.start = run.end = Pos32(in_.Tell());
        run.complete = false;
        for (int32_t i = 0; i < d_.num_r; ++i) {
            const auto rec = Take(run, kFlagSize, "FreadBuf( DatTmp, 2 ) == 2", 505);
            if (!rec) return;
            if (static_cast<std::size_t>(i) < d_.routes.size())
                d_.routes[static_cast<std::size_t>(i)].flags = U16At(*rec, 0);
        }
        run.complete = true;
    }

    void ReadLinks() {
        in_.Seek(static_cast<int32_t>(kAdjacencyStart));
        Run& run = d_.link_run;
        run.start = run.end = Pos32(in_.Tell());
        run.complete = false;
        const Header& h = d_.header;
        d_.num_adj = h.num_adj;
        if (static_cast<uint16_t>(static_cast<int16_t>(h.num_adj + kExtraLinks)) == 0)
            Stop(Assertion("FarPtr[ Num_fardata ]", "ltool.cpp", 191));
        if (h.num_node < 1) Stop(Assertion("DatHeader.num_node > 0", "datcom.cpp", 517));
        int32_t budget = int32_t{h.num_node} + kExtraNodes;
        // The chain being built: for each target, its node; links are read
        // one after another, so one index serves every chain in turn.
        std::vector<int32_t> node_of(kTargetMask + 1, -1);
        std::vector<uint16_t> touched;
        for (int32_t i = 0; i < d_.num_adj; ++i) {
            StoredLink l;
            l.offset = Pos32(in_.Tell());
            const auto rec = Take(run, kAdjHeadSize, "FreadBuf( DatTmp, 6 ) == 6", 524);
            if (!rec) return;
            l.s_id = S16At(*rec, adj::kStation);
            l.r_id = S16At(*rec, adj::kRoute);
            l.count = S16At(*rec, adj::kCount);
            const auto link = static_cast<uint16_t>(i);
            d_.node_head.push_back(0xFFFF);
            for (uint16_t t : touched) node_of[t] = -1;
            touched.clear();
            uint16_t tail = 0xFFFF;
            for (int32_t k = 0; k < l.count; ++k) {
                StoredEntry e;
                e.offset = Pos32(in_.Tell());
                const auto ent = Take(run, kNodeEntrySize, "FreadBuf( DatTmp, 4 ) == 4", 535);
                if (!ent) {
                    d_.links.push_back(std::move(l));
                    return;
                }
                e.a_idx = U16At(*ent, entry::kTarget);
                e.value = U16At(*ent, entry::kValue);
                l.entries.push_back(e);
                if (budget <= 0) {
                    // The viewer stops here; the entries are still read, but
                    // no node beyond its budget exists.
                    Stop(Assertion("num_n", "datcom.cpp", 541));
                    continue;
                }
                --budget;
                const uint16_t target = e.a_idx & kTargetMask;
                if (node_of[target] >= 0) {
                    // A known target keeps its place and takes the latest value.
                    GraphNode& n = d_.nodes[static_cast<std::size_t>(node_of[target])];
                    n.value = e.value;
                    n.cancelled = (e.a_idx & kCancelBit) != 0;
                    n.entry_offset = e.offset;
                    continue;
                }
                GraphNode n;
                n.link = link;
                n.target = target;
                n.value = e.value;
                n.cancelled = (e.a_idx & kCancelBit) != 0;
                n.entry_offset = e.offset;
                const auto idx = static_cast<uint16_t>(d_.nodes.size());
                d_.nodes.push_back(n);
                node_of[target] = idx;
                touched.push_back(target);
                if (tail == 0xFFFF)
                    d_.node_head.back() = idx;
                else
                    d_.nodes[tail].next = idx;
                tail = idx;
            }
            d_.links.push_back(std::move(l));
        }
        run.complete = true;
    }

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

ReadResult Read(std::span<const uint8_t> bytes) {
    ReadResult r;
    Loader(bytes, &r.data).Load();
    return r;
}

Name GetName(const Data& d, int32_t k) {
    Name name;
    if (k < 0 || k >= d.num_name || static_cast<std::size_t>(k) >= d.name_index.size()) {
        name.stop = Assertion("k >= 0 && k < Num_name", "namepool.cpp", 61);
        return name;
    }
    const uint32_t off = d.name_index[static_cast<std::size_t>(k)];
    if (off >= d.size_name) {
        name.stop = Assertion("off < Size_name", "namepool.cpp", 63);
        return name;
    }
    // The table holds size_name bytes; what the file did not supply is zero.
    const uint32_t end = d.size_name;
    auto at = [&](uint32_t i) -> uint8_t {
        return i < d.name_text.size() ? static_cast<uint8_t>(d.name_text[i]) : 0;
    };
    const uint32_t room = std::min<uint32_t>(end - off, kNameBufSize);
    for (uint32_t i = 0; i < room; ++i) {
        if (at(off + i) == 0) {
            for (uint32_t j = 0; j < i; ++j) name.bytes += static_cast<char>(at(off + j));
            return name;
        }
    }
    // No terminator within the table or the buffer: the text is cut at a
    // character boundary, as the viewer cuts it.
    name.cut = true;
    uint32_t n = 0;
    for (uint32_t i = off; i < end && at(i) != 0;) {
        const uint32_t width = IsLeadByte(at(i)) && i + 1 < end && at(i + 1) != 0 ? 2 : 1;
        if (n + width > kNameBufSize - 1) break;
        if (width == 1 && IsLeadByte(at(i)) && i + 1 >= end) break;
        for (uint32_t w = 0; w < width; ++w, ++n) name.bytes += static_cast<char>(at(i++));
    }
    return name;
}

}  // namespace dataset
