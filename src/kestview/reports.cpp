#include "reports.h"

#include "base.h"
#include "console.h"
#include "graph.h"
#include "namepool.h"
#include "texts.h"

namespace kest {

namespace {

// The last index of a ranged report: to, lowered to count - 1 when it is -1
// or beyond the end. Worked in 32 bits, so that a negative count from a
// broken file gives an empty range instead of wrapping to a large one.
int32_t LastIndex(int16_t to, int16_t count) {
    const int32_t last = int32_t{count} - 1;
    return (to == -1 || to > last) ? last : int32_t{to};
}

// Indexes below 0 come only from a wrapped command-line number; there is
// no record there, so such a range starts at the first record.
int32_t FirstIndex(int16_t from) { return from < 0 ? 0 : int32_t{from}; }

void PutNum(uint16_t v) {
    char buf[6];
    NumToStr(v, buf);
    PutStr(buf);
}

void PutIndex4(int32_t i) {
    char buf[8];
    NumToStrPad(static_cast<uint16_t>(i), buf, 4, '0');
    PutStr(buf);
}

}  // namespace

void CountReport() {
    PutStr(text::kCountStations);
    PutNum(static_cast<uint16_t>(Num_s));
    PutStr(text::kCountRoutes);
    PutNum(static_cast<uint16_t>(Num_r));
    PutStr(text::kCountAdj);
    PutNum(static_cast<uint16_t>(Num_adj));
    PutStr(text::kCountNodes);
    PutNum(Num_node);
    PutStr("\n");
}

void AdjReport(int16_t from, int16_t to) {
    PutStr(text::kAdjHeading);
    const int32_t last = LastIndex(to, Num_adj);
    for (int32_t i = FirstIndex(from); i <= last; ++i) {
        const Adj& adj = GetAdj(static_cast<int16_t>(i));
        PutIndex4(i);
        PutStr(", ");
        PutStr(StationName(GetStation(adj.s_id)));
        PutStr(", ");
        PutStr(RosenName(GetRosen(adj.r_id)));
        PutStr("\n");
    }
}

void NodeReport(int16_t from, int16_t to, int16_t max, int16_t min) {
    PutStr(text::kNodeHeading);
    const int32_t last = LastIndex(to, Num_adj);
    // Two names of at most 99 bytes and their separators.
    char prefix[2 * kNameBufSize + 8];
    for (int32_t i = FirstIndex(from); i <= last; ++i) {
        const Adj& adj = GetAdj(static_cast<int16_t>(i));
        int32_t length = 0;
        for (uint16_t n = adj.node_head; n != NODE_END; n = GetNode(n).next) ++length;
        if (!(max <= 0 || length <= max)) continue;
        if (length == 0) continue;
        if (!(min <= 0 || length >= min)) continue;

        PutStr("[");
        PutIndex4(i);
        PutStr("]\n");
        char* cursor = prefix;
        AppendStr(cursor, StationName(GetStation(adj.s_id)));
        AppendStr(cursor, ", ");
        AppendStr(cursor, RosenName(GetRosen(adj.r_id)));
        AppendStr(cursor, ", ");
        for (uint16_t n = adj.node_head; n != NODE_END;) {
            const Node& node = GetNode(n);
            PutStr(prefix);
            const Adj& t = NodeTarget(node);
            PutStr(StationName(GetStation(t.s_id)));
            PutStr(", ");
            PutStr(RosenName(GetRosen(t.r_id)));
            PutStr(", ");
            PutNum(node.value);
            PutStr("\n");
            n = node.next;
        }
    }
}

void StationReport(int16_t from, int16_t to) {
    PutStr(text::kStationHeading);
    const int32_t last = LastIndex(to, Num_s);
    // A start below 0 is refused by NameOrder, as an index beyond the
    // name order table would be.
    for (int32_t p = from; p <= last; ++p) {
        const Station& st = GetStation(NameOrder(static_cast<int16_t>(p)));
        PutStr(StationName(st));
        PutStr(", ");
        PutStr(StationYomi(st));
        PutStr("\n");
    }
}

void StationReport2(int16_t from, int16_t to) {
    PutStr(text::kStation2Heading);
    const int32_t last = LastIndex(to, Num_s);
    for (int32_t s = FirstIndex(from); s <= last; ++s) {
        const Station& st = GetStation(static_cast<int16_t>(s));
        PutNum(static_cast<uint16_t>(s));
        PutStr(",");
        PutStr(StationName(st));
        PutStr(",");
        PutStr(StationYomi(st));
        PutStr("\n");
    }
}

void RosenReport(int16_t from, int16_t to) {
    PutStr(text::kRosenHeading);
    const int32_t last = LastIndex(to, Num_r);
    for (int32_t r = FirstIndex(from); r <= last; ++r) {
        const Rosen& ro = GetRosen(static_cast<int16_t>(r));
        PutStr(RosenName(ro));
        PutStr(" ");
        PutNum(static_cast<uint16_t>(ro.xfer_cost));
        PutStr("\n");
    }
}

void RosenReport2(int16_t from, int16_t to) {
    PutStr(text::kRosen2Heading);
    const int32_t last = LastIndex(to, Num_r);
    for (int32_t r = FirstIndex(from); r <= last; ++r) {
        const Rosen& ro = GetRosen(static_cast<int16_t>(r));
        PutStr("#");
        PutStr(RosenName(ro));
        PutStr(",");
        PutNum(static_cast<uint16_t>(ro.xfer_cost));
        PutStr("\n");
        const int16_t n = ro.num_sta;
        for (int16_t j = 0; j < n; ++j) {
            PutStr(StationName(GetStation(ro.sta_list[j])));
            PutStr("\n");
        }
    }
}

}  // namespace kest
