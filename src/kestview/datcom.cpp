#include "datcom.h"

#include <algorithm>

#include "base.h"
#include "console.h"
#include "datfmt.h"
#include "graph.h"
#include "ltool.h"
#include "namepool.h"
#include "nearpool.h"

namespace kest {

DatHeaderFields DatHeader;
int16_t Extra_name = 500;
int16_t Extra_size = 2000;

namespace {

constexpr char kModule[] = "datcom.cpp";
constexpr int16_t kTmpSize = 512;
uint8_t DatHeaderRaw[dat::kHeaderSize];
uint8_t DatTmp[kTmpSize];

// Every read must bring exactly the bytes asked for. Inlined, so that the
// copy of a record of fixed size is a few moves.
[[gnu::always_inline]] inline void ReadExact(uint8_t* dest, int16_t n, const char* expr,
                                             uint16_t line) {
    if (FreadBuf(dest, n) != n) AssertFail(expr, kModule, line);
}

// The record that ReadExact(DatTmp, n, ...) would read: in place in the file
// buffer when it lies there whole, else copied to DatTmp by ReadExact.
[[gnu::always_inline]] inline const uint8_t* TakeExact(int16_t n, const char* expr,
                                                       uint16_t line) {
    if (const uint8_t* rec = FreadBufTake(n)) return rec;
    ReadExact(DatTmp, n, expr, line);
    return DatTmp;
}

// count records of size bytes, read as count checked reads of size bytes
// each; decode(i, rec) takes record i. The records that the buffer holds
// whole are decoded where they lie, a run at a time; the one that crosses
// its end goes through ReadExact, which refills it.
template <class Decode>
[[gnu::always_inline]] inline void ReadRecords(int32_t count, int16_t size, const char* expr,
                                               uint16_t line, Decode decode) {
    for (int32_t i = 0; i < count;) {
        int32_t run = std::min<int32_t>(count - i, FreadBufAvail() / size);
        const uint8_t* rec = FreadBufTake(static_cast<int16_t>(run * size));
        for (; run > 0; --run, ++i, rec += size) decode(i, rec);
        if (i < count) {
            ReadExact(DatTmp, size, expr, line);
            decode(i, DatTmp);
            ++i;
        }
    }
}

void DecodeHeader() {
    using namespace dat;
    const uint8_t* h = DatHeaderRaw;
    std::copy(h, h + 4, DatHeader.magic);
    DatHeader.ofs_station = S32(h + kOfsStation);
    DatHeader.ofs_flags = S32(h + kOfsFlags);
    DatHeader.ofs_name_index = S32(h + kOfsNameIndex);
    DatHeader.ofs_name_text = S32(h + kOfsNameText);
    DatHeader.num_member = S16(h + kNumMember);
    DatHeader.num_adj = S16(h + kNumAdj);
    DatHeader.num_s = S16(h + kNumS);
    DatHeader.num_r = S16(h + kNumR);
    DatHeader.num_name = S16(h + kNumName);
    DatHeader.size_name = U16(h + kSizeName);
    DatHeader.num_node = S16(h + kNumNode);
}

void ReadStations() {
    // The tables hold records of exactly these types, so element i of each
    // lies at its base + i.
    Station* const stations = static_cast<Station*>(FarElem(StationHandle, 0));
    ReadRecords(Num_s, dat::kStationSize, "FreadBuf( DatTmp, 6 ) == 6", 427,
                [stations](int32_t i, const uint8_t* rec) {
                    Station& st = stations[i];
                    st.name = dat::S16(rec);
                    st.yomi = dat::S16(rec + 2);
                    st.work = 0;
                });
    int16_t* const yomi_order = &YomiOrderEntry(0);
    int16_t* const name_order = &NameOrderEntry(0);
    ReadRecords(Num_s, dat::kOrderSize, "FreadBuf( DatTmp, 4 ) == 4", 439,
                [yomi_order, name_order](int32_t i, const uint8_t* rec) {
                    yomi_order[i] = dat::S16(rec);
                    name_order[i] = dat::S16(rec + 2);
                });
}

void ReadRoutes() {
    for (int16_t i = 0; i < Num_r; ++i) {
        const uint8_t* rec = TakeExact(dat::kRouteHeadSize, "FreadBuf( DatTmp, 10 ) == 10", 450);
        Rosen& ro = *static_cast<Rosen*>(FarElem(RosenHandle, static_cast<uint16_t>(i)));
        ro.name = dat::S16(rec);
        ro.num_sta = dat::S16(rec + 4);
        ro.max_sta = ro.num_sta;
        ro.xfer_cost = dat::S16(rec + 6);
        ro.ring = rec[8];
        ro.kaisya_len = rec[9];
        ro.flags = 1;
        ro.kaisya = -1;
        // The byte count is a 16-bit quantity: a malformed member count
        // wraps here, and the pool refuses what it cannot hold.
        const auto bytes = static_cast<uint16_t>(2 * ro.num_sta);
        int16_t* const sta_list = static_cast<int16_t*>(DatAlloc(bytes));
        int16_t* const pos_list = static_cast<int16_t*>(DatAlloc(bytes));
        ro.sta_list = sta_list;
        ro.pos_list = pos_list;
        ReadRecords(ro.num_sta, dat::kMemberSize, "FreadBuf( DatTmp, 4 ) == 4", 464,
                    [sta_list, pos_list](int32_t j, const uint8_t* m) {
                        sta_list[j] = dat::S16(m);
                        pos_list[j] = dat::S16(m + 2);
                    });
    }
}

void ReadNames() {
    const int16_t num_name = DatHeader.num_name;
    int16_t rsize = 0;
    uint16_t* const index = NameIndexEntry(0);
    for (int32_t i = 0; i < num_name;) {
        // A piece of whole entries, up to the temporary buffer's size.
        rsize = static_cast<int16_t>(std::min<int32_t>(2 * (int32_t{num_name} - i), kTmpSize));
        const uint8_t* take = TakeExact(rsize, "FreadBuf( DatTmp, rsize ) == rsize", 479);
        for (; rsize > 0; rsize = static_cast<int16_t>(rsize - 2), take += 2, ++i)
            index[i] = dat::U16(take);
    }
    if (rsize != 0) AssertFail("rsize == 0", kModule, 486);

    uint8_t* dest = NameText();
    for (uint32_t left = DatHeader.size_name; left > 0;) {
        rsize = static_cast<int16_t>(std::min<uint32_t>(left, kTmpSize));
        const uint8_t* take = TakeExact(rsize, "FreadBuf( DatTmp, rsize ) == rsize", 494);
        std::copy(take, take + rsize, dest);
        dest += rsize;
        left -= static_cast<uint32_t>(rsize);
    }
}

void ReadFlags() {
    Fseek(DatHeader.ofs_flags, 0);
    ReadRecords(Num_r, dat::kFlagSize, "FreadBuf( DatTmp, 2 ) == 2", 505,
                [](int32_t i, const uint8_t* rec) {
                    GetRosen(static_cast<int16_t>(i)).flags = dat::U16(rec);
                });
}

void ReadLinks() {
    Fseek(dat::kHeaderSize, 0);
    CreateAdjTable(static_cast<int16_t>(DatHeader.num_adj + Extra_adj));
    Num_adj = DatHeader.num_adj;
    if (DatHeader.num_node < 1) AssertFail("DatHeader.num_node > 0", kModule, 517);
    // Counted wide: with num_node near its limit the budget would wrap in
    // 16 bits and stop guarding the node table.
    int32_t num_n = int32_t{DatHeader.num_node} + Extra_node;
    Max_node = static_cast<uint16_t>(num_n);
    Num_node = 0;
    for (int16_t i = 0; i < Num_adj; ++i) {
        const uint8_t* rec = TakeExact(dat::kAdjHeadSize, "FreadBuf( DatTmp, 6 ) == 6", 524);
        const int16_t count = dat::S16(rec + 4);
        Adj& adj = GetAdj(i);
        adj.s_id = dat::S16(rec);
        adj.r_id = dat::S16(rec + 2);
        // A link has a few entries: each is taken by itself.
        for (int16_t k = 0; k < count; ++k) {
            const uint8_t* ent = TakeExact(dat::kNodeEntrySize, "FreadBuf( DatTmp, 4 ) == 4", 535);
            const uint16_t a = dat::U16(ent);
            const uint16_t v = dat::U16(ent + 2);
            if (num_n == 0) AssertFail("num_n", kModule, 541);
            --num_n;
            CancelFNode(adj.fnode_idx, adj.num_fnode, a);
            adj.node_head = SetNode(adj.node_head, a, v);
        }
    }
}

}  // namespace

void* DatAlloc(uint16_t n) {
    void* ptr = NearAlloc(n);
    if (ptr == nullptr) AssertFail("ptr != 0", kModule, 21);
    return ptr;
}

void DatRead() {
    if (Num_s != 0 || Num_r != 0) AssertFail("!Num_s && !Num_r", kModule, 402);
    Fseek(0, 0);
    ReadExact(DatHeaderRaw, dat::kHeaderSize,
              "FreadBuf( (char*) &DatHeader, sizeof DatHeader ) == sizeof DatHeader", 405);
    DecodeHeader();
    for (int b = 0; b < 4; ++b) {
        if (DatHeader.magic[b] != dat::kMagic[b]) FatalMsg("E005:Obsolete Data");
    }
    Max_s = static_cast<int16_t>(DatHeader.num_s + Extra_s);
    Max_r = static_cast<int16_t>(DatHeader.num_r + Extra_r);
    Num_name = DatHeader.num_name;
    Size_name = DatHeader.size_name;
    Fseek(DatHeader.ofs_station, 0);
    CreateStationTable();
    CreateRosenTable();
    CreateNamePool(static_cast<uint16_t>(DatHeader.num_name + Extra_name),
                   static_cast<uint16_t>(DatHeader.size_name + Extra_size));
    Num_s = DatHeader.num_s;
    Num_r = DatHeader.num_r;
    ReadStations();
    ReadRoutes();
    ReadNames();
    ReadFlags();
    ReadLinks();
}

void DatcomReset() {
    DatHeader = DatHeaderFields{};
    Extra_name = 500;
    Extra_size = 2000;
}

}  // namespace kest
