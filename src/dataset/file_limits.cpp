/*
 * Tells whether a data set fits the file format before it is written out. The counts the builder
 * would write are held against the header fields' capacities and the loader's minimums; then the
 * set is built in memory and the bytes go through the reader and the checker. CheckFit runs these
 * steps in that order and gathers one report, and a strict run ends at the first step that finds
 * something, leaving the later parts of the report empty.
 */
#include "dataset/file_limits.h"

#include <optional>
#include <utility>

#include "dataset/check.h"
#include "dataset/layout.h"

namespace dataset {
namespace {

// The most a header field holds: a signed field gives up its top bit, as
// the viewer reads it signed and a count above that reads as negative.
uint64_t Most(const char* field) {
    // A signed 2-byte field gives (1 << 15) - 1 = 32767, an unsigned one (1 << 16) - 1 = 65535.
    for (const layout::Field& f : layout::kHeaderFields)
        if (std::string(f.name) == field) return (uint64_t{1} << (8 * f.size - (f.is_signed ? 1 : 0))) - 1;
    // With 0 for an unknown name, every count but zero would be reported as too high, so the rules
    // must spell fields as the header table does.
    return 0;
}

// One row per checked count. count points to a member of BuiltCounts so that a single loop serves
// all rows; raise may be null only where least is 0, since an unsigned count is never below that.
struct Rule {
    const char* field;
    const char* what;
    size_t BuiltCounts::*count;
    bool given;          // the description gives the field itself
    uint64_t least;      // kestview's loader takes no fewer (0: no lower limit)
    const char* change;  // above the most
    const char* raise;   // below the least
};

}  // namespace

std::vector<LimitExceeded> ExceededLimits(const FlatSet& fs) {
    std::vector<LimitExceeded> out;
    if (fs.file) return out;
    const HeaderOverride& h = fs.header;
    // The loader needs a name to make the name pool's tables at all (and a
    // name brings its NUL into the text), and one node entry.
    const Rule rules[] = {
        {"num_member", "route members", &BuiltCounts::members, h.num_member.has_value(), 0,
         "shorten the routes or split the network into several files", nullptr},
        {"num_adj", "links", &BuiltCounts::links, h.num_adj.has_value(), 0,
         "split the network into several files", nullptr},
        {"num_s", "stations", &BuiltCounts::stations, h.num_s.has_value(), 0,
         "split the network into several files", nullptr},
        {"num_r", "routes", &BuiltCounts::routes, h.num_r.has_value(), 0,
         "split the network into several files", nullptr},
        {"num_name", "names (a station's name and its reading, a route's name)", &BuiltCounts::names,
         h.num_name.has_value(), 1, "drop readings or split the network into several files",
         "add a station: kestview cannot load a file without names"},
        {"size_name", "bytes of name text (every name with its NUL)", &BuiltCounts::text,
         h.size_name.has_value(), 0, "shorten names, drop readings or split the network into several files",
         nullptr},
        {"num_node", "node entries (transfers between links)", &BuiltCounts::nodes, h.num_node.has_value(), 1,
         "derive fewer transfers or split the network into several files",
         "add a link with a transfer (auto derives them from routes of two members or more): kestview "
         "cannot load a file without node entries"},
    };
    const BuiltCounts counts = CountBuilt(fs);
    for (const Rule& r : rules) {
        if (r.given) continue;
        const uint64_t n = counts.*r.count, most = Most(r.field);
        // 40000 stations exceed 32767 and are reported; kept in 16 bits and read as signed, they
        // would come back as -25536.
        if (n > most) out.push_back({r.field, r.what, n, most, false, r.change});
        else if (n < r.least) out.push_back({r.field, r.what, n, r.least, true, r.raise});
    }
    return out;
}

std::string Describe(const LimitExceeded& e) {
    return std::to_string(e.count) + " " + e.what + ", but " +
           (e.at_least ? "kestview needs at least " : std::string(e.field) + " holds at most ") +
           std::to_string(e.limit) + ": " + e.change;
}

bool NamesOutsideTables(const FlatSet& fs) {
    // Takes 64 bits so that the signed ids and the unsigned a_idx both keep their value: -1 stays
    // negative, 40000 stays 40000.
    auto outside = [](int64_t i, size_t n) { return i < 0 || static_cast<uint64_t>(i) >= n; };
    for (const FlatSet::Link& l : fs.links)
        if (outside(l.s_id, fs.stations.size()) || outside(l.r_id, fs.routes.size())) return true;
    // The cancel bit needs its own test: with 40000 links, 0x8005 is 32773 and would pass as
    // inside the table.
    for (const Entry& e : fs.entries)
        if ((e.a_idx & layout::kCancelBit) != 0 || outside(e.a_idx, fs.links.size())) return true;
    for (const Member& m : fs.members)
        if (outside(m.station, fs.stations.size())) return true;
    return false;
}

std::vector<Notice> ViewerErrors(std::span<const uint8_t> file) {
    const ReadResult read = Read(file, ReadOptions{.graph = false});
    CheckOptions options;
    options.errors_only = true;
    std::vector<Notice> notices = Check(read, options);
    // Nothing but errors may remain, because CheckFit refuses a strict set as soon as this list is
    // not empty.
    std::erase_if(notices, [](const Notice& n) { return n.severity != Severity::kError; });
    return notices;
}

FitReport CheckFit(const FlatSet& fs, bool strict) {
    FitReport r;
    r.strict = strict;
    r.over = ExceededLimits(fs);
    // Without strict, counts above a field's capacity stay in the report but do not stop the
    // build.
    if (!strict) std::erase_if(r.over, [](const LimitExceeded& e) { return e.at_least; });
    if (strict && !r.over.empty()) {
        r.refused = true;
        return r;
    }
    Result<Image> img = Build(fs);
    if (!img) {
        r.build_error = img.error();
        r.refused = true;
        return r;
    }
    r.viewer_errors = ViewerErrors(img->bytes);
    if (strict && !r.viewer_errors.empty()) {
        r.refused = true;
        return r;
    }
    // Moved only now, since the check above reads these bytes through a span.
    r.file = std::move(img->bytes);
    return r;
}

}  // namespace dataset
