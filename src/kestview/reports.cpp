#include "reports.h"

#include <cstring>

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

// Appends the text the last name fetch left in NameBuf, before the next
// fetch overwrites it.
inline void OutName() { OutAddShort(NameBuf, NameLen, kNameBufSize); }

}  // namespace

// Every report gathers its text in the output block of the console module,
// a line at a time after making room for the longest line it can write, and
// hands the rest over when it ends.

void CountReport() {
    OutRoom(kOutLineRoom);
    OutText(text::kCountStations);
    OutNum(static_cast<uint16_t>(Num_s));
    OutText(text::kCountRoutes);
    OutNum(static_cast<uint16_t>(Num_r));
    OutText(text::kCountAdj);
    OutNum(static_cast<uint16_t>(Num_adj));
    OutText(text::kCountNodes);
    OutNum(Num_node);
    OutChar('\n');
    OutFlush();
}

void AdjReport(int16_t from, int16_t to) {
    OutWrite(text::kAdjHeading, sizeof text::kAdjHeading - 1);
    const int32_t last = LastIndex(to, Num_adj);
    for (int32_t i = FirstIndex(from); i <= last; ++i) {
        const Adj& adj = GetAdj(static_cast<int16_t>(i));
        OutRoom(kOutLineRoom);
        OutIndex4(static_cast<uint16_t>(i));
        OutText(", ");
        StationName(GetStation(adj.s_id));
        OutName();
        OutText(", ");
        RosenName(GetRosen(adj.r_id));
        OutName();
        OutChar('\n');
    }
    OutFlush();
}

void NodeReport(int16_t from, int16_t to, int16_t max, int16_t min) {
    OutWrite(text::kNodeHeading, sizeof text::kNodeHeading - 1);
    const int32_t last = LastIndex(to, Num_adj);
    // A chain is shown when its length is not 0, not above max (when max is
    // above 0) and not below min (when min is above 0). Counting stops at
    // the first length beyond which no answer changes; without limits that
    // is 1, and the first node decides.
    int32_t enough = 1;
    if (max > 0) enough = int32_t{max} + 1;
    if (min > enough) enough = min;
    // Two names of at most 99 bytes and their separators, and the bytes a
    // short copy writes past a name.
    char prefix[2 * kNameBufSize + 40] = {};
    for (int32_t i = FirstIndex(from); i <= last; ++i) {
        const Adj& adj = GetAdj(static_cast<int16_t>(i));
        if (adj.node_head == NODE_END) continue;
        if (enough > 1) {
            int32_t length = 0;
            for (uint16_t n = adj.node_head; n != NODE_END && length < enough; n = GetNode(n).next)
                ++length;
            if (!(max <= 0 || length <= max)) continue;
            if (!(min <= 0 || length >= min)) continue;
        }

        OutRoom(kOutLineRoom);
        OutChar('[');
        OutIndex4(static_cast<uint16_t>(i));
        OutText("]\n");
        // The prefix of every line of the block, built once.
        std::size_t prefix_len = 0;
        StationName(GetStation(adj.s_id));
        CopyShort(prefix, NameBuf, NameLen, kNameBufSize);
        prefix_len += NameLen;
        std::memcpy(prefix + prefix_len, ", ", 2);
        prefix_len += 2;
        RosenName(GetRosen(adj.r_id));
        CopyShort(prefix + prefix_len, NameBuf, NameLen, kNameBufSize);
        prefix_len += NameLen;
        std::memcpy(prefix + prefix_len, ", ", 2);
        prefix_len += 2;
        // The lines are written through a local position, stored back
        // before each step that can end the run.
        for (uint16_t n = adj.node_head; n != NODE_END;) {
            const Node& node = GetNode(n);
            OutRoom(kOutLineRoom);
            char* p = PutShort(OutPos, prefix, prefix_len, sizeof prefix);
            OutPos = p;
            const Adj& t = NodeTarget(node);
            StationName(GetStation(t.s_id));
            p = PutShort(p, NameBuf, NameLen, kNameBufSize);
            p = PutText(p, ", ");
            OutPos = p;
            RosenName(GetRosen(t.r_id));
            p = PutShort(p, NameBuf, NameLen, kNameBufSize);
            p = PutText(p, ", ");
            p = FormatNum(node.value, p);
            *p++ = '\n';
            OutPos = p;
            n = node.next;
        }
    }
    OutFlush();
}

void StationReport(int16_t from, int16_t to) {
    OutWrite(text::kStationHeading, sizeof text::kStationHeading - 1);
    const int32_t last = LastIndex(to, Num_s);
    // A start below 0 is refused by NameOrder, as an index beyond the
    // name order table would be.
    for (int32_t p = from; p <= last; ++p) {
        const Station& st = GetStation(NameOrder(static_cast<int16_t>(p)));
        OutRoom(kOutLineRoom);
        StationName(st);
        OutName();
        OutText(", ");
        StationYomi(st);
        OutName();
        OutChar('\n');
    }
    OutFlush();
}

void StationReport2(int16_t from, int16_t to) {
    OutWrite(text::kStation2Heading, sizeof text::kStation2Heading - 1);
    const int32_t last = LastIndex(to, Num_s);
    for (int32_t s = FirstIndex(from); s <= last; ++s) {
        const Station& st = GetStation(static_cast<int16_t>(s));
        OutRoom(kOutLineRoom);
        OutNum(static_cast<uint16_t>(s));
        OutChar(',');
        StationName(st);
        OutName();
        OutChar(',');
        StationYomi(st);
        OutName();
        OutChar('\n');
    }
    OutFlush();
}

void RosenReport(int16_t from, int16_t to) {
    OutWrite(text::kRosenHeading, sizeof text::kRosenHeading - 1);
    const int32_t last = LastIndex(to, Num_r);
    for (int32_t r = FirstIndex(from); r <= last; ++r) {
        const Rosen& ro = GetRosen(static_cast<int16_t>(r));
        OutRoom(kOutLineRoom);
        RosenName(ro);
        OutName();
        OutChar(' ');
        OutNum(static_cast<uint16_t>(ro.xfer_cost));
        OutChar('\n');
    }
    OutFlush();
}

void RosenReport2(int16_t from, int16_t to) {
    OutWrite(text::kRosen2Heading, sizeof text::kRosen2Heading - 1);
    const int32_t last = LastIndex(to, Num_r);
    for (int32_t r = FirstIndex(from); r <= last; ++r) {
        const Rosen& ro = GetRosen(static_cast<int16_t>(r));
        OutRoom(kOutLineRoom);
        OutChar('#');
        RosenName(ro);
        OutName();
        OutChar(',');
        OutNum(static_cast<uint16_t>(ro.xfer_cost));
        OutChar('\n');
        const int16_t n = ro.num_sta;
        for (int16_t j = 0; j < n; ++j) {
            const Station& st = GetStation(ro.sta_list[j]);
            OutRoom(kOutLineRoom);
            StationName(st);
            OutName();
            OutChar('\n');
        }
    }
    OutFlush();
}

}  // namespace kest
