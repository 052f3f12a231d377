// The loader's stops (docs/check.md, "The loader"): the stop the loader
// meets, and each stop it would meet once the ones before it are mended.
// Where the loader stops, every report kind stops with it.
#include <algorithm>

#include "dataset/check_context.h"

namespace dataset::check {
namespace {

using namespace layout;

// What a loader's error says about the viewer: the first notice of the stop
// it meets is where it stops; the others are met once that is mended.
struct Tail {
    // A reference, so the stop must outlive the Tail; LoaderRules binds it to the stop kept in the
    // loaded data.
    const ViewerStop& stop;
    // Set by the first notice whose site equals the stop's, and never cleared. LoaderRules reads
    // it at the end to learn whether the stop was named at all.
    bool matched = false;
    std::string operator()(const ViewerStop& s) {
        // Only the site is compared, not the record. If num_r and num_name both ask for tables of
        // no records, both notices carry the same site: the first made claims the stop and the
        // second gets the "once mended" wording. The order of the checks therefore decides the
        // text.
        const bool here = s.site == stop.site && !matched;
        if (here) matched = true;
        return here ? "; kestview stops here with " + StopText(s) + ", whatever the report kind"
                    : "; once the stop before it is mended, kestview stops here with " + StopText(s);
    }
};

// One case for each place the loader reads a record (stops.h): as long as
// the loader has such places, each case the record and what it needs.
void ShortRead(Context& c, const ViewerStop& stop, Tail& tail) {
    const uint64_t size = c.d.file_size;
    const char* section = nullptr;
    // Stays -1 for the name text, which is read in pieces and has no record number.
    int64_t index = -1;
    uint64_t at = 0, need = 0;
    std::string what;
    // Each case works out where the next unread record would start from what was read before it,
    // since the stop itself is used only for its site.
    switch (stop.site) {
        case StopSite::kStationRead:
            section = "stations";
            index = static_cast<int64_t>(c.n_stations);
            // Station records have a fixed size, so the first unread one lies right after the
            // n_stations records already read.
            at = c.d.station_run.start + uint64_t{kStationSize} * c.n_stations;
            need = kStationSize;
            what = "the record of station " + Dec(index) + " (num_s is " + Dec(c.d.num_s) + ")";
            break;
        case StopSite::kOrderRead:
            section = "station order";
            index = static_cast<int64_t>(c.d.yomi_order.size());
            at = c.d.station_order_start + uint64_t{kOrderSize} * c.d.yomi_order.size();
            need = kOrderSize;
            what = "the station order record of position " + Dec(index) + " (num_s is " + Dec(c.d.num_s) + ")";
            break;
        case StopSite::kRouteHeadRead: {
            section = "routes";
            index = static_cast<int64_t>(c.n_routes);
            at = c.d.route_start;
            // Routes vary in length, so the next head starts where the last stored route's members
            // end. With no route stored yet, it is the start of the section.
            if (!c.d.routes.empty()) {
                const StoredRoute& last = c.d.routes.back();
                at = last.offset + kRouteHeadSize + uint64_t{kMemberSize} * last.members.size();
            }
            need = kRouteHeadSize;
            what = "the head of route " + Dec(index) + " (num_r is " + Dec(c.d.num_r) + ")";
            break;
        }
        case StopSite::kMemberRead: {
            // A member belongs to a route whose head is already stored; without one there is no
            // back() to take.
            if (c.d.routes.empty()) return;
            section = "routes";
            index = static_cast<int64_t>(c.n_routes - 1);
            const StoredRoute& ro = c.d.routes.back();
            // Counts the members actually read, not num_sta: the read failed part way through the
            // route, so the next member follows those.
            at = ro.offset + kRouteHeadSize + uint64_t{kMemberSize} * ro.members.size();
            need = kMemberSize;
            what = "member " + Dec(static_cast<int64_t>(ro.members.size())) + " of route " + Dec(index) +
                   " (its member count is " + Dec(ro.num_sta) + ")";
            break;
        }
        case StopSite::kNameIndexRead: {
            section = "name index";
            index = static_cast<int64_t>(c.n_names);
            at = c.d.name_index_start + uint64_t{kNameIndexSize} * c.n_names;
            // The index is read in pieces of at most 512 bytes, two bytes an entry. With num_name
            // 1000, entry 0 starts a piece of 512 bytes, while entry 900 starts one of min(2 *
            // 100, 512) = 200.
            need = std::min<uint64_t>(2 * static_cast<uint64_t>(c.d.num_name - index), 512);
            what = "the " + Num(need) + "-byte piece of the name index from entry " + Dec(index) +
                   " (num_name is " + Dec(c.d.num_name) + ")";
            break;
        }
        case StopSite::kNameTextRead: {
            section = "name text";
            const uint64_t done = c.d.name_text.size();
            at = c.d.name_text_start + done;
            // The same piece limit, counted in bytes: with size_name 1300 and 1024 bytes read, the
            // last piece needs 276.
            need = std::min<uint64_t>(c.d.size_name - done, 512);
            what = "the " + Num(need) + "-byte piece of the name text from its byte " + Num(done) +
                   " (size_name is " + Num(uint64_t{c.d.size_name}) + ")";
            break;
        }
        case StopSite::kFlagRead: {
            section = "route flags";
            const uint64_t start = c.d.flag_run.start;
            // The division counts the whole flag words that fit before the end of the file and
            // drops a partial one, so the index is that of the first word cut short. A run
            // starting at or past the end gives 0, which also keeps the unsigned subtraction from
            // wrapping.
            index = start < size ? static_cast<int64_t>((size - start) / kFlagSize) : 0;
            at = start + uint64_t{kFlagSize} * static_cast<uint64_t>(index);
            need = kFlagSize;
            what = "the flag word of route " + Dec(index) + " (num_r is " + Dec(c.d.num_r) + ")";
            break;
        }
        case StopSite::kLinkHeadRead: {
            section = "links";
            index = static_cast<int64_t>(c.n_links);
            at = c.d.link_run.start;
            // Links vary in length like routes: the next head follows the entries read of the last
            // link.
            if (!c.d.links.empty()) {
                const StoredLink& last = c.d.links.back();
                at = last.offset + kAdjHeadSize + uint64_t{kNodeEntrySize} * last.entries_read;
            }
            need = kAdjHeadSize;
            what = "the head of link " + Dec(index) + " (num_adj is " + Dec(c.d.num_adj) + ")";
            break;
        }
        case StopSite::kEntryRead: {
            // An entry needs a stored link head, as a member needs its route above.
            if (c.d.links.empty()) return;
            section = "links";
            index = static_cast<int64_t>(c.n_links - 1);
            const StoredLink& l = c.d.links.back();
            at = l.offset + kAdjHeadSize + uint64_t{kNodeEntrySize} * l.entries_read;
            need = kNodeEntrySize;
            what = "entry " + Dec(static_cast<int64_t>(l.entries_read)) + " of link " + Dec(index) +
                   " (its entry count is " + Dec(l.count) + ")";
            break;
        }
        // Stops that are not short reads add no notice here and leave tail unmatched, so a later
        // check can claim them.
        default: return;
    }
    c.Note(Code::K004, section, index, static_cast<int64_t>(at), [&] {
        std::string m = what;
        // This test must come first: size - at in the other branch is unsigned and would wrap if
        // at lay beyond the end. With size 1000, at 998 and need 4, the text says the file ends 2
        // bytes after the offset.
        if (at >= size)
            m += " would start at offset " + Num(at) + ", at or beyond the end of the file (" +
                 Plural(size, "byte", "bytes") + ")";
        else
            m += " at offset " + Num(at) + " needs " + Plural(need, "byte", "bytes") + ", but the file ends " +
                 Plural(size - at, "byte", "bytes") + " after it";
        return m + tail(stop);
    });
}

// The two member arrays of each route, carved from the 8192 units of the
// work pool; the first route whose arrays do not fit ends the load.
void PoolError(Context& c, Tail& tail) {
    // Units still free. Each route that fits lowers it, so whether a route fits depends on all the
    // routes before it.
    uint32_t left = kPoolUnits;
    for (std::size_t i = 0; i < c.n_routes && static_cast<int64_t>(i) < c.d.num_r; ++i) {
        const StoredRoute& ro = c.d.routes[i];
        // The byte count is kept to 16 bits, so a negative member count becomes a large request:
        // -1 gives 65534 bytes, which no pool of this size can hold.
        const auto bytes = static_cast<uint16_t>(2 * ro.num_sta);
        // Rounds the bytes up to whole units and adds one for the block's header. Ten members take
        // 20 bytes: (20 + 3) / 4 + 1 = 6 units, so 12 for the two arrays. Even a route of no
        // members costs 2 units.
        const uint32_t units = (uint32_t{bytes} + 3) / kPoolUnitSize + 1;
        if (2 * units <= left) {
            left -= 2 * units;
            continue;
        }
        c.Note(Code::K005, static_cast<int64_t>(i), ro.offset + route::kNumSta, [&] {
            std::string m = c.RouteLabel(static_cast<int32_t>(i)) + " has a member count of " + Dec(ro.num_sta) +
                            ": it asks the work pool for two member arrays of " + Num(uint64_t{bytes}) +
                            " bytes (" + Num(units) + " units of 4 bytes each, with the block's header)";
            // Tells a route that could not fit even in an empty pool from one that fails because
            // earlier routes used the space. The largest count that fits alone is 8190: 4096 units
            // an array, 8192 for both.
            if (2 * units > kPoolUnits)
                m += ", more than the whole pool of " + Num(kPoolUnits) + " units";
            else
                m += ", but only " + Num(left) + " of the pool's " + Num(kPoolUnits) + " units are left";
            return m + tail(StopAt(StopSite::kWorkPool));
        });
        return;
    }
}

// Adds up the entries read link by link and notes the first entry past the budget, then ends. A
// file whose links stay within the budget gets no notice.
void BudgetError(Context& c, Tail& tail) {
    // Widened to 64 bits before the addition, so the sum cannot overflow the header field's type.
    const int64_t budget = int64_t{c.d.header.num_node} + kExtraNodes;
    int64_t seen = 0;
    for (std::size_t i = 0; i < c.n_links; ++i) {
        const StoredLink& l = c.d.links[i];
        if (seen + int64_t{l.entries_read} <= budget) {
            seen += l.entries_read;
            continue;
        }
        // The zero-based place, within this link, of the first entry too many. With num_node 50
        // the budget is 150; after a link of 100 entries, a link of 80 gives k = 50, which is node
        // entry 151 of the file counted from 1.
        const auto k = static_cast<std::size_t>(budget - seen);
        const uint64_t total = c.d.entries.size();
        c.Note(Code::K007, static_cast<int64_t>(i), EntryOffset(l, k), [&] {
            return "entry " + Dec(static_cast<int64_t>(k)) + " of " + c.LinkLabel(i) + " is node entry " +
                   Num(static_cast<uint64_t>(budget + 1)) + " of the file, one beyond the loader's budget of num_node + 100 = " +
                   Num(static_cast<uint64_t>(budget)) + " entries (the links hold " +
                   (c.d.link_run.complete ? "" : "at least ") + Num(total) + "; num_node is " +
                   Dec(c.d.header.num_node) + ")" +
                   tail(StopAt(StopSite::kNodeBudget));
        });
        return;
    }
}

// ---- Errors: the reports.

}  // namespace

// Where the loader stops, and every other stop of the loader that the
// file would meet once the first is mended.
void LoaderRules(Context& c) {
    // Requires a load that stopped: load_stop is dereferenced without a test, so callers must
    // check it first.
    const ViewerStop& stop = *c.d.load_stop;
    const Header& h = c.d.header;
    // One Tail serves every check below, by reference. Since the first notice of a matching site
    // claims the stop, moving a check changes which notice says the viewer stops there.
    Tail tail{stop};

    // With the header cut short its fields cannot be relied on, so no further rule is applied.
    if (!h.complete) {
        c.Note(Code::K001, -1, static_cast<int64_t>(c.d.file_size), [&] {
            return "the file is " + Plural(c.d.file_size, "byte", "bytes") + " long, shorter than the " +
                   Num(kHeaderSize) + "-byte header" + tail(stop);
        });
        return;
    }
    // Without the magic the file is of another kind, and its counts and offsets would only yield
    // misleading notices.
    if (!h.magic_ok) {
        c.Note(Code::K002, -1, 0, [&] {
            std::string what = "the file starts with the bytes " +
                               HexBytes(std::span<const uint8_t>(h.raw.data(), 4)) +
                               ", not the magic 41 44 34 1A (\"AD4\" and 0x1A): it is not an "
                               "intermediate data file of this system";
            return what + tail(stop);
        });
        return;
    }

    // Tables of no records, in the order the loader creates them.
    const ViewerStop no_table = StopAt(StopSite::kNoTable);
    struct Table {
        const char* field;
        uint32_t at;
        int64_t value;
        // Records the loader adds to the header's count when it sizes the table; 0 where the count
        // is used as it is.
        int extra;
        const char* what;
    };
    const Table tables[] = {
        {"num_s", hdr::kNumS, h.num_s, kExtraStations, "the station table"},
        {"num_r", hdr::kNumR, h.num_r, kExtraRoutes, "the route table"},
        {"num_name", hdr::kNumName, h.num_name, 0, "the name index"},
        {"size_name", hdr::kSizeName, h.size_name, 0, "the name text table"},
    };
    auto table_error = [&](const Table& t) {
        c.Note(Code::K003, -1, t.at, [&] {
            std::string sum = t.extra == 0 ? std::string(t.field) : std::string(t.field) + " + " + Dec(t.extra);
            return std::string(t.field) + " is " + Dec(t.value) + ": " + t.what + " would have " + sum +
                   " = 0 records, which the viewer cannot allocate" + tail(no_table);
        });
    };
    for (const Table& t : tables)
        if (static_cast<uint16_t>(t.value + t.extra) == 0) table_error(t);

    ShortRead(c, stop, tail);
    PoolError(c, tail);

    // After the station run and the flags: the adjacency table, the node
    // count, the links.
    const Table adj = {"num_adj", hdr::kNumAdj, h.num_adj, kExtraLinks, "the adjacency table"};
    // Kept out of the array above because this table is created only after the stations, routes
    // and flags are read; its notice must come after theirs to get the right tail.
    if (static_cast<uint16_t>(static_cast<int16_t>(h.num_adj + kExtraLinks)) == 0) table_error(adj);
    // A count below 1 stops the loader before any link is read, so the budget is checked only in
    // the other branch.
    if (h.num_node < 1) {
        c.Note(Code::K006, -1, hdr::kNumNode, [&] {
            return "num_node is " + Dec(h.num_node) +
                   ": the loader takes only files with at least one node entry" +
                   tail(StopAt(StopSite::kNoNodes));
        });
    } else {
        BudgetError(c, tail);
    }
    if (!tail.matched) {
        // Every stop the reader models is named above; this keeps an error
        // for any other.
        c.Note(Code::K009, -1, -1, [&] { return "kestview stops with " + StopText(stop) + " while loading the file"; });
    }
}

}  // namespace dataset::check
