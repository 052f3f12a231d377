// The reader: decodes the bytes of any intermediate data file into the data
// set as the viewer's loader builds it, without ever ending the run. It
// follows the loader read for read (the header, then from the station offset
// the station to name text sections, then from the flag offset the route
// flags, then from offset 64 the links), including how the loader's stream
// behaves where the file is short or an offset is out of range, so that what
// it decodes is what the viewer holds. What it cannot decode it reports as
// notices, and it goes on where it can.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/cursor.h"
#include "dataset/layout.h"
#include "dataset/stops.h"

namespace dataset {

enum class Severity { kError, kWarning, kInfo };
const char* SeverityName(Severity s);  // "error", "warning", "info"

// One finding about a file.
struct Notice {
    std::string code;  // stable: "K" and three digits
    Severity severity = Severity::kError;
    std::string section;  // "file", "header", "links", "stations", "station order", "routes",
                          // "name index", "name text", "route flags", "graph"
    int64_t index = -1;   // record index within the section; -1 for none
    int64_t offset = -1;  // byte offset in the file; -1 for none
    std::string message;  // plain English, names in UTF-8
};

// A byte range that the loader read, and whether it read all it wanted there.
struct Run {
    uint32_t start = 0;
    uint32_t end = 0;  // one past the last byte read
    bool complete = false;
};

struct Header {
    bool complete = false;  // all 64 bytes are there
    std::array<uint8_t, layout::kHeaderSize> raw{};  // as stored (zero past the file's end)
    bool magic_ok = false;
    int32_t ofs_station = 0, ofs_flags = 0, ofs_name_index = 0, ofs_name_text = 0;
    int16_t num_member = 0, num_adj = 0, num_s = 0, num_r = 0, num_name = 0, num_node = 0;
    uint16_t size_name = 0;

    // A field of kHeaderFields as stored in raw, signed where the field is:
    // what the export and the diff show, for a header cut short too.
    int64_t Value(const layout::Field& f) const {
        const std::span<const uint8_t> b(raw);
        if (f.size == 4) {
            const int32_t v = S32At(b, f.offset);
            return f.is_signed ? int64_t{v} : int64_t{static_cast<uint32_t>(v)};
        }
        const uint16_t v = U16At(b, f.offset);
        return f.is_signed ? int64_t{static_cast<int16_t>(v)} : int64_t{v};
    }
};

// Entry k of a link lies at EntryOffset(link, k).
struct StoredEntry {
    uint16_t a_idx = 0;  // as stored, bit 15 included
    uint16_t value = 0;
};

struct StoredLink {
    uint32_t offset = 0;  // of its head
    int16_t s_id = 0, r_id = 0;
    int16_t count = 0;  // entry count as stored in the head
    // The entries read (fewer than count where the file ends), which the
    // Data that holds the link keeps: Data::EntriesOf.
    uint16_t entries_read = 0;
    uint32_t first_entry = 0;  // index of the first in Data::entries
};

// Station i lies at StationOffset(data, i).
struct StoredStation {
    int16_t name = 0, yomi = 0, work = 0;
};

struct StoredMember {
    int16_t station = 0, pos = 0;
};

struct StoredRoute {
    uint32_t offset = 0;  // of its head
    int16_t name = 0, max_sta = 0, num_sta = 0, xfer_cost = 0;
    uint8_t ring = 0, kaisya_len = 0;
    uint16_t flags = 0;                 // from the route flag section; 1 where it was not read
    std::vector<StoredMember> members;  // the member entries read
};

// A node of the graph as the loader builds it: a link's targets in the order
// each was first stored, each with the value of the last entry that stored it.
struct GraphNode {
    uint16_t link = 0;    // the link whose chain holds it
    uint16_t target = 0;  // bits 0 to 14 of a_idx
    uint16_t value = 0;
    uint16_t next = 0xFFFF;  // next node of the chain; 0xFFFF ends it
    // Bit 15 of the last entry that stored this target (the entry whose value
    // the node takes). The viewer keeps every node with the bit clear.
    bool cancelled = false;
};

// Everything the loader read, as the viewer holds it after loading. It can
// be moved but not copied (it is large, and a copy is never meant).
struct Data {
    Data() = default;
    Data(const Data&) = delete;
    Data& operator=(const Data&) = delete;
    Data(Data&&) = default;
    Data& operator=(Data&&) = default;

    uint32_t file_size = 0;
    Header header;
    // How the loader ends: no value when it gets through, else the stop that
    // every report kind of the viewer meets.
    std::optional<ViewerStop> load_stop;

    // The counts as the viewer holds them (signed 16-bit, as in the header).
    int16_t num_s = 0, num_r = 0, num_adj = 0, num_name = 0;
    uint16_t size_name = 0;

    std::vector<StoredStation> stations;  // num_s records where the file holds them
    std::vector<int16_t> yomi_order, name_order;
    std::vector<StoredRoute> routes;
    std::vector<uint16_t> name_index;
    std::string name_text;  // size_name bytes (fewer where the file ends)
    std::vector<StoredLink> links;
    std::vector<StoredEntry> entries;  // every link's entries, link after link
    std::span<const StoredEntry> EntriesOf(const StoredLink& l) const {
        return std::span<const StoredEntry>(entries).subspan(l.first_entry, l.entries_read);
    }

    std::vector<GraphNode> nodes;     // in node index order
    std::vector<uint16_t> node_head;  // per link: its first node, 0xFFFF for an empty chain

    // The three runs of reads: from 64 the links, from the station offset
    // the station to name text sections, from the flag offset the flags.
    Run link_run, station_run, flag_run;
    // Start of each section of the station run as read (valid up to where it stopped).
    uint32_t station_order_start = 0, route_start = 0, name_index_start = 0, name_text_start = 0;
};

// Where records lie: the loader reads the stations one after another from
// the start of the station run, and a link's entries right after its head.
inline int64_t StationOffset(const Data& d, std::size_t i) {
    return int64_t{d.station_run.start} + int64_t{layout::kStationSize} * static_cast<int64_t>(i);
}
inline int64_t EntryOffset(const StoredLink& l, std::size_t k) {
    return int64_t{l.offset} + layout::kAdjHeadSize + int64_t{layout::kNodeEntrySize} * static_cast<int64_t>(k);
}

// The name k as the viewer fetches it: its bytes, or where the viewer stops.
struct Name {
    std::string bytes;  // Shift_JIS, without the terminator, as the viewer writes it
    bool cut = false;   // no terminator in the table within 99 bytes: the viewer shows the bytes above
    std::optional<ViewerStop> stop;  // k or its offset outside the pool
};
Name GetName(const Data& d, int32_t k);

// The same without copying: the name's bytes as a view into d.name_text (a
// name is always a run of the text read), valid while d lives.
struct NameRef {
    enum Fault { kNone, kNumber, kOffset };  // kNumber: k outside the pool; kOffset: its offset
    std::string_view bytes;
    bool cut = false;
    Fault fault = kNone;
};
NameRef NameAt(const Data& d, int32_t k);

// Decodes the file; never fails: a file that is short, foreign or damaged
// gives what could be read and the notices that say why the rest could not.
struct ReadResult {
    Data data;
    std::vector<Notice> notices;  // what the reading itself found (a short file, a foreign magic)
};
ReadResult Read(std::span<const uint8_t> bytes);

struct ReadOptions {
    // Build the graph (Data::nodes and Data::node_head). A caller that needs
    // only the records, or builds the graph itself when it must, can leave it.
    bool graph = true;
};
ReadResult Read(std::span<const uint8_t> bytes, const ReadOptions& options);

// The graph as the loader builds it from the links and entries read: each
// link's chain of the targets its entries name, in the order first stored,
// with the first num_node + 100 entries of the file (nodes in node index
// order, and per link its first node or 0xFFFF).
void BuildGraph(const Data& d, std::vector<GraphNode>* nodes, std::vector<uint16_t>* heads);
// Whether d holds its graph: Read built it (a chain head per link).
bool HasGraph(const Data& d);

// Every rule of the format and of the viewer, applied to what Read found:
// errors (the viewer does not get through some report), warnings (it does,
// but the data are suspect) and infos. Includes Read's own notices.
std::vector<Notice> Check(const ReadResult& r);

// How the viewer's report `kind` (0 to 7, no range given) ends on this data:
// no value when it prints its whole report, else the stop it meets first.
std::optional<ViewerStop> ViewerOutcome(const Data& d, int kind);

// True when the notices hold an error.
bool HasErrors(const std::vector<Notice>& notices);

}  // namespace dataset
