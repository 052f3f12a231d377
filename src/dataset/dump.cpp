#include "dataset/dump.h"

#include <algorithm>

#include "dataset/beside.h"
#include "dataset/cp932.h"
#include "dataset/cursor.h"
#include "dataset/convert.h"
#include "dataset/desc.h"
#include "dataset/desc_write.h"
#include "dataset/file_limits.h"
#include "dataset/flat.h"
#include "dataset/reader.h"

namespace dataset {
namespace {

using namespace layout;

bool BuildsTo(const std::string& text, std::span<const uint8_t> bytes) {
    const Result<FlatSet> ds = TryParseDesc(text, "dump");
    if (!ds) return false;
    const Result<Image> img = Build(*ds);
    return img && std::equal(img->bytes.begin(), img->bytes.end(), bytes.begin(), bytes.end());
}

// The same, while meanwhile (where given) has the text on a second thread.
// Both only read the text and the bytes, and the second is joined before
// the answer is given.
bool BuildsTo(const std::string& text, std::span<const uint8_t> bytes, const DumpMeanwhile& meanwhile) {
    if (!meanwhile) return BuildsTo(text, bytes);
    bool builds = false;
    Beside([&] { meanwhile(text); }, [&] { builds = BuildsTo(text, bytes); });
    return builds;
}

// Where the loader's three runs of reads lie in the file (convert.h).
Runs Examine(const Data& d) {
    Runs r;
    const Header& h = d.header;
    r.links_used = h.num_adj > 0;
    r.stations_used = h.num_s > 0 || h.num_r > 0 || h.num_name > 0 || h.size_name > 0;
    r.flags_used = h.num_r > 0;
    if (r.stations_used && h.ofs_station < 0) {
        r.why = "the station offset " + std::to_string(h.ofs_station) + " is negative";
        return r;
    }
    if (r.flags_used && h.ofs_flags < 0) {
        r.why = "the flag offset " + std::to_string(h.ofs_flags) + " is negative";
        return r;
    }
    if (r.links_used && !d.link_run.complete) {
        r.cut = true;
        r.why = "the file ends inside the adjacency section";
        return r;
    }
    if (r.stations_used && !d.station_run.complete) {
        r.cut = true;
        r.why = "the file ends inside the station to name text sections (from " +
                std::to_string(h.ofs_station) + ")";
        return r;
    }
    if (r.flags_used && !d.flag_run.complete) {
        r.cut = true;
        r.why = "the file ends inside the route flags (from " + std::to_string(h.ofs_flags) + ")";
        return r;
    }
    r.links_end = r.links_used ? d.link_run.end : kHeaderSize;
    if (r.stations_used && d.station_run.start < r.links_end) {
        r.why = "the station section (at " + std::to_string(d.station_run.start) +
                ") starts inside the header or the adjacency section (which ends at " +
                std::to_string(r.links_end) + ")";
        return r;
    }
    r.stations_end = r.stations_used ? d.station_run.end : r.links_end;
    if (r.flags_used && d.flag_run.start < r.stations_end) {
        r.why = "the route flags (at " + std::to_string(d.flag_run.start) +
                ") start inside an earlier section (which ends at " + std::to_string(r.stations_end) + ")";
        return r;
    }
    r.end = r.flags_used ? d.flag_run.end : r.stations_end;
    r.whole = true;
    return r;
}

// The description gives the entries as stored: the chains that the loader
// makes of them are not needed.
constexpr ReadOptions kRecordsOnly{.graph = false};

// A file cut short (work holds its size bytes): read as if the bytes it
// lacks were zero, so that every run is whole, and cut where the file ends.
// Only where that adds no more than the file holds, or 4 KiB; work is left
// holding the bytes read.
Result<ReadResult> ReadPadded(size_t size, const Runs& runs, std::vector<uint8_t>& work) {
    const size_t limit = std::max<size_t>(4096, size);
    for (size_t pad = 64;; pad = std::min(pad * 4, limit)) {
        work.resize(size + pad, 0);
        const ReadResult r = Read(work, kRecordsOnly);
        const Runs p = Examine(r.data);
        if (p.whole) {
            work.resize(std::max<size_t>(p.end, size));
            return Read(work, kRecordsOnly);
        }
        if (!p.cut) return Fail(p.why);
        if (pad == limit)
            return Fail(runs.why + ", and more than " + std::to_string(limit) + " bytes short of its end");
    }
}

}  // namespace

Result<FlatSet> Describe(std::span<const uint8_t> bytes, std::vector<std::string>* notes) {
    if (bytes.size() < kHeaderSize) return Fail("the file is shorter than its 64-byte header");
    if (bytes.size() > UINT32_MAX / 2) return Fail("the file is larger than 2 GiB");
    const std::span<const uint8_t> header = Cursor(bytes).Upto(0, kHeaderSize);

    // The loader reads nothing past a foreign magic, but the records are
    // where they are whatever the magic says: read them as if it were right.
    std::vector<uint8_t> work;
    std::span<const uint8_t> view = bytes;
    if (!std::equal(kMagic.begin(), kMagic.end(), header.begin())) {
        work.assign(bytes.begin(), bytes.end());
        std::copy(kMagic.begin(), kMagic.end(), work.begin());
        view = work;
    }
    std::vector<std::string> said;
    auto done = [&](Result<FlatSet> ds) {
        if (ds && notes) *notes = std::move(said);
        return ds;
    };
    const ReadResult read = Read(view, kRecordsOnly);
    const Runs runs = Examine(read.data);
    if (runs.whole) return done(FromRead(read.data, runs, view, header, said));
    if (!runs.cut) return Fail(runs.why);
    if (work.empty()) work.assign(bytes.begin(), bytes.end());
    const Result<ReadResult> padded = ReadPadded(bytes.size(), runs, work);
    if (!padded) return Fail(padded.error());
    const Runs p = Examine(padded->data);
    if (!p.whole) return Fail(p.why);
    Result<FlatSet> ds = FromRead(padded->data, p, work, header, said);
    if (ds) {
        ds->cut = static_cast<uint32_t>(bytes.size());
        said.insert(said.begin(), runs.why + ", " + std::to_string(work.size() - bytes.size()) +
                                      " bytes short: the records are given as if those bytes were zero, "
                                      "and cut ends the file where it ends");
    }
    return done(std::move(ds));
}

namespace {

// Whether kest build refuses the plain description of the file: one the
// header cannot hold or kestview cannot load. It is CheckFit's strict test
// made on the file's own bytes, which the description builds back to, so
// that the dump does not build the file a second time.
bool PlainIsRefused(const FlatSet& ds, std::span<const uint8_t> bytes) {
    if (NamesOutsideTables(ds)) return false;
    return !ExceededLimits(ds).empty() || !ViewerErrors(bytes).empty();
}

// kest build takes a description with a raw statement as the user's
// deliberate choice: the magic, stated as the file holds it (which is what
// the builder writes), makes it so and changes no byte; the rest of the
// data set stays as editable as a plain dump.
void MarkDeliberate(FlatSet& ds, std::span<const uint8_t> bytes, std::vector<std::string>* notes) {
    std::array<uint8_t, 4> magic{};
    const std::span<const uint8_t> stored = Cursor(bytes).Upto(hdr::kMagic, magic.size());
    std::copy(stored.begin(), stored.end(), magic.begin());
    ds.header.magic = magic;
    notes->push_back("kestview cannot load the file, and kest build takes such a description only with a "
                     "raw statement: header gives the magic as the builder writes it");
}

}  // namespace

Dump DumpFile(std::span<const uint8_t> bytes, std::string_view name, const DumpMeanwhile& meanwhile) {
    Dump out;
    std::vector<std::string> heading = {
        "kest dump of " + cp932::ControlsEscaped(name) + ", " + std::to_string(bytes.size()) + " bytes.",
        "kest build makes the same file again from this text, byte for byte;",
        "the language is described in docs/description.md."};
    std::vector<std::string> notes;
    std::optional<FlatSet> ds;
    if (Result<FlatSet> described = Describe(bytes, &notes))
        ds = std::move(*described);
    else
        out.why = described.error();
    if (ds && IsPlain(*ds) && PlainIsRefused(*ds, bytes)) MarkDeliberate(*ds, bytes, &notes);
    if (ds) {
        if (!notes.empty()) {
            heading.push_back("");
            heading.push_back("Where the file departs from what the builder computes by itself:");
            for (const std::string& n : notes) heading.push_back("- " + n);
        }
        std::string text = WriteDesc(*ds, heading);
        const DumpForm form = IsPlain(*ds) ? DumpForm::kPlain : DumpForm::kRaw;
        // What the data set frees, the parse that checks its text reuses.
        ds.reset();
        if (BuildsTo(text, bytes, meanwhile)) {
            out.text = std::move(text);
            out.form = form;
            return out;
        }
        // Then every name quoted and every reference by index.
        out.fell_back = true;
        ds = *Describe(bytes);
        text = WriteDescLiteral(*ds, heading);
        if (BuildsTo(text, bytes, meanwhile)) {
            out.text = std::move(text);
            out.form = form;
            return out;
        }
        out.why = "its description as a data set did not build back to the same bytes";
        heading.resize(3);
    }
    heading.push_back("");
    heading.push_back("The file is given whole as bytes: " + out.why + ".");
    FlatSet whole;
    whole.file = std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    out.text = WriteDesc(whole, heading);
    out.form = DumpForm::kBytes;
    if (meanwhile) meanwhile(out.text);
    return out;
}

}  // namespace dataset
