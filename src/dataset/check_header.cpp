// The header and the layout (docs/check.md, "The header and the layout"):
// header fields that disagree with where the loader finds the sections and
// with what they hold, and bytes that no section or two sections cover.

#include <algorithm>

#include "dataset/check_context.h"

namespace dataset::check {
namespace {

using namespace layout;

// True when a run that holds bytes starts inside the header, as the station run does when
// ofs_station is 32. HeaderRules then leaves the reserved bytes alone, since they may be record
// data. A run with end equal to start read nothing and does not count.
bool RunsInHeader(const Data& d) {
    for (const dataset::Run* r : {&d.link_run, &d.station_run, &d.flag_run})
        if (r->end > r->start && r->start < kHeaderSize) return true;
    return false;
}


// One past the furthest byte read, at least the header's size. FileRules uses it to tell bytes
// after the last section from bytes between two.
uint64_t LastRead(const Data& d) {
    return std::max({uint64_t{kHeaderSize}, uint64_t{d.link_run.end}, uint64_t{d.station_run.end},
                     uint64_t{d.flag_run.end}});
}

}  // namespace

// The section's rules (docs/check.md), each the few lines under its code, in
// the order the section's records are read: the function is as long as the
// section has rules, and cut up it would only hand its state along.
void HeaderRules(Context& c) {
    const Header& h = c.d.header;
    if (h.ofs_station < 0)
        c.Note(Code::K020, -1, hdr::kOfsStation, [&] {
            return "ofs_station is " + Dec(h.ofs_station) +
                   ": the loader's seek there fails, and it reads the stations from offset " +
                   Num(c.d.station_run.start) + ", where its stream stood";
        });
    if (h.ofs_flags < 0)
        c.Note(Code::K021, -1, hdr::kOfsFlags, [&] {
            return "ofs_flags is " + Dec(h.ofs_flags) +
                   ": the loader's seek there fails, and it reads the route flags from offset " +
                   Num(c.d.flag_run.start) + ", where its stream stood";
        });
    // Compares the field with where reading the links ended: 10 links with 20 entries end at 64 +
    // 60 + 80 = 204, so an ofs_station of 200 is noted. A negative offset has K020 already, and
    // the cast would turn -1 into 4294967295.
    if (c.d.link_run.complete && h.ofs_station >= 0 && static_cast<uint32_t>(h.ofs_station) != c.d.link_run.end)
        c.Note(Code::K022, -1, hdr::kOfsStation, [&] {
            return "ofs_station is " + Num(static_cast<int64_t>(h.ofs_station)) +
                   ", but the adjacency section ends at offset " + Num(c.d.link_run.end) +
                   " (64 + 6 x " + Plural(c.n_links, "link", "links") + " + 4 x " +
                   Plural(c.d.entries.size(), "entry", "entries") + ")";
        });
    // The positions compared below come from reading the station run, so they mean something only
    // once it is complete.
    if (c.d.station_run.complete) {
        // Compared as 64-bit signed values, so a negative field needs no test of its own here or
        // for K024: it simply differs.
        if (static_cast<int64_t>(h.ofs_name_index) != c.d.name_index_start)
            c.Note(Code::K023, -1, hdr::kOfsNameIndex, [&] {
                return "ofs_name_index is " + Num(static_cast<int64_t>(h.ofs_name_index)) +
                       ", but the name index the loader reads starts at offset " + Num(c.d.name_index_start) +
                       " (the loader does not read the field)";
            });
        if (static_cast<int64_t>(h.ofs_name_text) != c.d.name_text_start)
            c.Note(Code::K024, -1, hdr::kOfsNameText, [&] {
                return "ofs_name_text is " + Num(static_cast<int64_t>(h.ofs_name_text)) +
                       ", but the name text the loader reads starts at offset " + Num(c.d.name_text_start) +
                       " (the loader does not read the field)";
            });
        // A negative ofs_flags is K021's and is not noted a second time here.
        if (h.ofs_flags >= 0 && static_cast<uint32_t>(h.ofs_flags) != c.d.station_run.end)
            c.Note(Code::K025, -1, hdr::kOfsFlags, [&] {
                return "ofs_flags is " + Num(static_cast<int64_t>(h.ofs_flags)) +
                       ", but the name text ends at offset " + Num(c.d.station_run.end);
            });
    }
    if (c.d.station_run.complete) {
        int64_t members = 0;
        // A negative num_sta counts as no members: routes of 5, -1 and 7 hold 12. The sum is 64
        // bits wide, so the file's counts cannot overflow it.
        for (const StoredRoute& ro : c.d.routes) members += std::max<int64_t>(ro.num_sta, 0);
        if (members != h.num_member)
            c.Note(Code::K026, -1, hdr::kNumMember, [&] {
                return "num_member is " + Dec(h.num_member) + ", but the routes hold " +
                       Plural(static_cast<uint64_t>(members), "member", "members") +
                       " (the loader does not read the field)";
            });
    }
    if (c.d.link_run.complete && h.num_node >= 1) {
        const uint64_t entries = c.d.entries.size();
        const int64_t budget = int64_t{h.num_node} + kExtraNodes;
        // Noted for a mismatch within the budget: with num_node 50, 49 or 150 entries are noted,
        // 50 are not, and 151 are over the budget and get no notice from this rule.
        if (static_cast<int64_t>(entries) != h.num_node && static_cast<int64_t>(entries) <= budget)
            c.Note(Code::K027, -1, hdr::kNumNode, [&] {
                std::string m = "num_node is " + Dec(h.num_node) + ", but the links hold " +
                                Plural(entries, "node entry", "node entries");
                if (static_cast<int64_t>(entries) > h.num_node)
                    m += "; they load, as the loader budgets 100 entries beyond num_node";
                return m;
            });
    }
    // extra is what the loader adds to the stored count; it is 0 for the names, which also drops
    // the kestview part of their message.
    const struct {
        const char* field;
        uint32_t at;
        int16_t value;
        int extra;
        const char* what;
    } counts[] = {
        {"num_adj", hdr::kNumAdj, h.num_adj, kExtraLinks, "links"},
        {"num_s", hdr::kNumS, h.num_s, kExtraStations, "stations"},
        {"num_r", hdr::kNumR, h.num_r, kExtraRoutes, "routes"},
        {"num_name", hdr::kNumName, h.num_name, 0, "name index entries"},
    };
    for (const auto& n : counts) {
        // The sum is cut to 16 bits, so a negative count that its extra brings to exactly 0 is
        // passed over. With an extra of 0 that cannot happen: -1 gives 65535 and is noted.
        if (n.value >= 0 || static_cast<uint16_t>(n.value + n.extra) == 0) continue;
        c.Note(Code::K028, -1, n.at, [&] {
            std::string m = std::string(n.field) + " is " + Dec(n.value) + ": the loader reads no " + n.what;
            if (n.extra != 0)
                m += ", and kestview kind 0 shows the count as " + Dec(static_cast<uint16_t>(n.value));
            return m;
        });
    }
    bool reserved = false;
    for (uint32_t i = hdr::kReserved1; i < hdr::kReserved1 + hdr::kReserved1Size; ++i) reserved |= h.raw[i] != 0;
    for (uint32_t i = hdr::kReserved2; i < hdr::kReserved2 + hdr::kReserved2Size; ++i) reserved |= h.raw[i] != 0;
    // Both reserved ranges share one notice, placed at the first range even when the nonzero byte
    // is in the second.
    if (reserved && !RunsInHeader(c.d))
        c.Note(Code::K031, -1, hdr::kReserved1, [&] {
            return "the reserved bytes of the header (offsets 20 to 45 and 60 to 63) are not all zero: " +
                   HexBytes(std::span<const uint8_t>(h.raw.data() + hdr::kReserved1, hdr::kReserved1Size)) +
                   " / " + HexBytes(std::span<const uint8_t>(h.raw.data() + hdr::kReserved2, hdr::kReserved2Size));
        });
}


// Bytes that no read covers, and bytes read twice. Only for a file that
// loads: the runs of a stopped load end where the file does.
void FileRules(Context& c) {
    // Half open: end is one past the last byte, hence the "to - 1" in the messages.
    struct Span {
        uint64_t start, end;
        const char* what;
    };
    std::vector<Span> spans = {{0, kHeaderSize, "the header"}};
    // Empty runs must stay out of the list: one at offset 32 would pass the overlap test against
    // the header and be noted as 0 bytes at 32 to 31.
    if (c.d.link_run.end > c.d.link_run.start) spans.push_back({c.d.link_run.start, c.d.link_run.end, "the adjacency section"});
    if (c.d.station_run.end > c.d.station_run.start)
        spans.push_back({c.d.station_run.start, c.d.station_run.end, "the station to name text sections"});
    if (c.d.flag_run.end > c.d.flag_run.start) spans.push_back({c.d.flag_run.start, c.d.flag_run.end, "the route flags"});
    // Each pair is compared once, so bytes covered by three spans are noted for each of the three
    // pairs. This runs before the sort, so the messages name the spans in the order they were
    // added.
    for (std::size_t i = 0; i < spans.size(); ++i) {
        for (std::size_t j = i + 1; j < spans.size(); ++j) {
            const Span& a = spans[i];
            const Span& b = spans[j];
            // Spans that merely touch do not overlap: a header of 0 to 64 and links from 64 fail
            // b.start < a.end. With stations from 32 to 200 instead, the shared bytes are 32 to
            // 63.
            if (a.start < b.end && b.start < a.end) {
                const uint64_t from = std::max(a.start, b.start), to = std::min(a.end, b.end);
                c.Note(Code::K030, -1, static_cast<int64_t>(from), [&] {
                    return "the loader reads the " + Plural(to - from, "byte", "bytes") + " at offsets " + Num(from) +
                           " to " + Num(to - 1) + " both as " + a.what + " and as " + b.what;
                });
            }
        }
    }
    // The sweep below needs the spans by start; out of order, it would take bytes of a later span
    // for a gap.
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.start < b.start; });
    uint64_t covered = 0;
    const uint64_t size = c.d.file_size;
    auto gap = [&](uint64_t from, uint64_t to) {
        if (to <= from) return;
        c.Note(Code::K029, -1, static_cast<int64_t>(from), [&] {
            // Both conditions are needed to call a gap trailing: it runs to the end of the file
            // and starts no earlier than the last byte read. In a file of 300 bytes last read at
            // 249, that is the 50 bytes from 250 to 299.
            return Plural(to - from, "byte", "bytes") + " at offsets " + Num(from) + " to " + Num(to - 1) +
                   (to == size && from >= LastRead(c.d) ? " follow the last section the loader reads"
                                                     : " lie between sections; the loader never reads them");
        });
    };
    for (const Span& s : spans) {
        // Cut to the file's size, so that a gap does not name offsets past the end.
        gap(covered, std::min(s.start, size));
        // The maximum matters for a span inside an earlier one: after the header, a run from 32 to
        // 40 must leave covered at 64, or bytes 40 to 63 would pass for a gap.
        covered = std::max(covered, s.end);
    }
    gap(covered, size);
}

}  // namespace dataset::check
