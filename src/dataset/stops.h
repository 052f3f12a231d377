// Where the viewer stops instead of printing (the whole of) its report, in
// one table: each place its loader or a report can stop, with the message
// it writes there. The reader notes the stop its loader meets, the checker
// explains each one, and both take the message from here; the viewer's own
// modules write the same messages (tests hold the two sides equal).
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace dataset {

enum class StopSite : uint8_t {
    // The loader, in the order of its reads.
    kHeaderRead,     // the file is shorter than the header
    kMagic,          // not an intermediate data file
    kNoTable,        // a table of no records
    kStationRead,    // the short reads of the station run, section by section
    kOrderRead,
    kRouteHeadRead,
    kMemberRead,
    kNameIndexRead,
    kNameTextRead,
    kWorkPool,       // a route's member arrays do not fit the work pool
    kFlagRead,
    kLinkHeadRead,
    kNoNodes,        // num_node below 1
    kEntryRead,
    kNodeBudget,     // a node entry beyond num_node + 100
    // The reports, after a good load.
    kStationHigh,    // a station index not below num_s
    kStationLow,     // ... below 0
    kRouteHigh,
    kRouteLow,
    kTarget,         // a node's target not below num_adj
    kNameNumber,     // a name number outside the pool
    kNameOffset,     // a name's text offset not below size_name
};

struct StopEntry {
    StopSite site;
    const char* expr;    // an assertion's expression; the message of a fatal stop (module null)
    const char* module;  // the module an assertion report names
    uint16_t line;
};

// Every site, in the order of StopSite.
inline constexpr std::array<StopEntry, 22> kViewerStops = {{
    {StopSite::kHeaderRead, "FreadBuf( (char*) &DatHeader, sizeof DatHeader ) == sizeof DatHeader", "datcom.cpp", 405},
    {StopSite::kMagic, "E005:Obsolete Data", nullptr, 0},
    {StopSite::kNoTable, "FarPtr[ Num_fardata ]", "ltool.cpp", 191},
    {StopSite::kStationRead, "FreadBuf( DatTmp, 6 ) == 6", "datcom.cpp", 427},
    {StopSite::kOrderRead, "FreadBuf( DatTmp, 4 ) == 4", "datcom.cpp", 439},
    {StopSite::kRouteHeadRead, "FreadBuf( DatTmp, 10 ) == 10", "datcom.cpp", 450},
    {StopSite::kMemberRead, "FreadBuf( DatTmp, 4 ) == 4", "datcom.cpp", 464},
    {StopSite::kNameIndexRead, "FreadBuf( DatTmp, rsize ) == rsize", "datcom.cpp", 479},
    {StopSite::kNameTextRead, "FreadBuf( DatTmp, rsize ) == rsize", "datcom.cpp", 494},
    {StopSite::kWorkPool, "E000:Out of near-memory(-m)", nullptr, 0},
    {StopSite::kFlagRead, "FreadBuf( DatTmp, 2 ) == 2", "datcom.cpp", 505},
    {StopSite::kLinkHeadRead, "FreadBuf( DatTmp, 6 ) == 6", "datcom.cpp", 524},
    {StopSite::kNoNodes, "DatHeader.num_node > 0", "datcom.cpp", 517},
    {StopSite::kEntryRead, "FreadBuf( DatTmp, 4 ) == 4", "datcom.cpp", 535},
    {StopSite::kNodeBudget, "num_n", "datcom.cpp", 541},
    {StopSite::kStationHigh, "index < Num_s", "base.cpp", 214},
    {StopSite::kStationLow, "index >= 0", "base.cpp", 214},
    {StopSite::kRouteHigh, "index < Num_r", "base.cpp", 221},
    {StopSite::kRouteLow, "index >= 0", "base.cpp", 221},
    {StopSite::kTarget, "(a_idx & 0x7FFF) < Num_adj", "graph.cpp", 1702},
    {StopSite::kNameNumber, "k >= 0 && k < Num_name", "namepool.cpp", 61},
    {StopSite::kNameOffset, "off < Size_name", "namepool.cpp", 63},
}};

constexpr bool SitesInOrder() {
    for (std::size_t i = 0; i < kViewerStops.size(); ++i)
        if (static_cast<std::size_t>(kViewerStops[i].site) != i) return false;
    return true;
}
static_assert(SitesInOrder(), "kViewerStops lists every site in the order of StopSite");

// How a run of the viewer ends instead of printing (the whole of) its report.
struct ViewerStop {
    StopSite site = StopSite::kHeaderRead;
    bool fatal = false;  // an E-message (FatalMsg); otherwise an assertion report
    std::string text;    // the message exactly as the viewer writes it (Shift_JIS bytes, no line end)
    std::string module;  // assertion: the module file named in the report ("datcom.cpp")
    uint16_t line = 0;   // assertion: its line
};

// The stop at a site, with its message.
ViewerStop StopAt(StopSite site);

}  // namespace dataset
