// Every rule of the format and of the viewer, applied to what the reader
// decoded. An error is a fault that ends some report of the viewer (or its
// loader) before the report is whole; warnings are data the viewer gets
// through but that no file of this system holds; infos are facts about the
// network that a maintainer wants to see. The rules are grouped as
// docs/check.md lists them, one file each (check_context.h); this file runs
// them in turn.
#include "dataset/check.h"

#include "dataset/check_context.h"

namespace dataset {
namespace {

Assessment RunRules(const ReadResult& r, const CheckOptions& options) {
    check::Context c(r, options);
    const Data& d = r.data;
    Assessment a;
    for (std::optional<ViewerStop>& k : a.kestview) k = d.load_stop;
    if (d.load_stop) check::LoaderRules(c);
    if (d.header.complete && d.header.magic_ok) {
        // The reports run only after a good load: where the loader stops,
        // its stop is what kestview does. The rules of a section apply
        // where the loader read all of it; past a short read the bytes
        // it took for records are not the file's records.
        if (!d.load_stop) check::ReportRules(c, &a.kestview);
        if (!options.errors_only) {
            check::HeaderRules(c);
            // Each code comes from one rule, so the rules' order is free:
            // the names' rule first learns each text's length in one scan.
            if (c.stations_read && c.routes_read && c.names_read) check::NameRules(c);
            if (c.links_read) check::LinkRules(c);
            if (c.stations_read) check::StationRules(c);
            if (c.routes_read) check::RouteRules(c);
            if (!d.load_stop) check::FileRules(c);
        }
    }
    a.notices = c.Assemble(r.notices, &a.folded);
    return a;
}

}  // namespace

Assessment Assess(const ReadResult& r, const CheckOptions& options) { return RunRules(r, options); }

std::vector<Notice> Check(const ReadResult& r, const CheckOptions& options, std::size_t* folded) {
    Assessment a = Assess(r, options);
    if (folded) *folded = a.folded;
    return std::move(a.notices);
}

std::vector<Notice> Check(const ReadResult& r) { return Check(r, CheckOptions{}); }

bool HasErrors(const std::vector<Notice>& notices) {
    for (const Notice& n : notices)
        if (n.severity == Severity::kError) return true;
    return false;
}

}  // namespace dataset
