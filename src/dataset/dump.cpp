#include "dataset/dump.h"

#include <algorithm>

#include "dataset/beside.h"
#include "dataset/desc.h"
#include "dataset/desc_write.h"
#include "dataset/file_limits.h"
#include "dataset/flat.h"
#include "dataset/reader.h"

namespace dataset {
namespace {

using namespace layout;

constexpr char kHex[] = "0123456789ABCDEF";

std::string Str(std::span<const uint8_t> bytes, size_t from, size_t to) {
    return std::string(reinterpret_cast<const char*>(bytes.data()) + from, to - from);
}

// Where the texts of a name pool laid out as the builder lays one out lie
// (each text right after the one before, with its NUL, nothing after the
// last), or no value.
std::optional<std::vector<FlatSet::Text>> BuilderTexts(const Data& d) {
    const std::string_view text = d.name_text;
    std::vector<FlatSet::Text> texts;
    texts.reserve(d.name_index.size());
    size_t at = 0;
    for (const uint16_t off : d.name_index) {
        if (off != at) return std::nullopt;
        const size_t nul = text.find('\0', at);
        if (nul == std::string_view::npos) return std::nullopt;
        texts.push_back({static_cast<uint32_t>(at), static_cast<uint32_t>(nul - at)});
        at = nul + 1;
    }
    if (at != text.size()) return std::nullopt;
    return texts;
}

// Which stations have a reading, by one of three readings of the stored
// numbers; the builder numbers station name, reading, ...; route names.
enum class ReadingRule { kPointsSomewhere, kNotMinusOne, kInSequence };

struct Numbering {
    bool fits = false;          // the rule numbers exactly the pool's names
    size_t overrides = 0;       // stored numbers other than the builder's
    std::vector<bool> reading;  // per station
};

Numbering Number(const Data& d, ReadingRule rule, size_t names) {
    Numbering n;
    n.reading.resize(d.stations.size());
    size_t k = 0;
    for (size_t i = 0; i < d.stations.size(); ++i) {
        const StoredStation& st = d.stations[i];
        n.overrides += st.name != static_cast<int16_t>(k);
        ++k;
        const bool has = rule == ReadingRule::kPointsSomewhere ? st.yomi >= 0
                         : rule == ReadingRule::kNotMinusOne   ? st.yomi != -1
                                                               : st.yomi == static_cast<int16_t>(k);
        n.reading[i] = has;
        if (has) {
            n.overrides += st.yomi != static_cast<int16_t>(k);
            ++k;
        } else {
            n.overrides += st.yomi != -1;
        }
    }
    for (const StoredRoute& ro : d.routes) {
        n.overrides += ro.name != static_cast<int16_t>(k);
        ++k;
    }
    n.fits = k == names;
    return n;
}

std::string HexText(std::span<const uint8_t> b) {
    std::string s;
    for (uint8_t x : b) {
        s += kHex[x >> 4];
        s += kHex[x & 0xF];
    }
    return s;
}

// "1 byte", "2 bytes".
std::string Many(size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// A file name as a comment shows it: control characters as \xHH.
std::string Printable(std::string_view name) {
    std::string s;
    for (char c : name) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) {
            s += "\\x";
            s += kHex[b >> 4];
            s += kHex[b & 0xF];
        } else {
            s += c;
        }
    }
    return s;
}

bool BuildsTo(const std::string& text, std::span<const uint8_t> bytes) {
    FlatSet ds;
    std::string error;
    if (!TryParseDesc(text, "dump", &ds, &error)) return false;
    const Image img = Build(ds);
    return img.error.empty() && std::equal(img.bytes.begin(), img.bytes.end(), bytes.begin(), bytes.end());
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

}  // namespace

namespace {

// Where the loader's three runs of reads lie, and whether the builder can
// lay a file out so: each run that reads anything whole, at its offset, and
// after the one before.
struct Runs {
    bool whole = false;
    bool cut = false;  // a run comes up short, but only because the file ends
    std::string why;   // not whole: why
    bool links_used = false, stations_used = false, flags_used = false;
    uint32_t links_end = 0, stations_end = 0, end = 0;
};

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

// The data set of a file whose runs are whole: body is the file (its magic
// may be the right one in place of the file's own), header its own 64 bytes.
std::optional<FlatSet> FromRead(const Data& d, const Runs& runs, std::span<const uint8_t> body,
                                std::span<const uint8_t> header, std::vector<std::string>& said,
                                std::string* why);

}  // namespace

std::optional<FlatSet> Describe(std::span<const uint8_t> bytes, std::string* why,
                                std::vector<std::string>* notes) {
    auto fail = [&](const std::string& w) -> std::optional<FlatSet> {
        if (why) *why = w;
        return std::nullopt;
    };
    if (bytes.size() < kHeaderSize) return fail("the file is shorter than its 64-byte header");
    if (bytes.size() > UINT32_MAX / 2) return fail("the file is larger than 2 GiB");
    const std::span<const uint8_t> header = bytes.first(kHeaderSize);

    // The loader reads nothing past a foreign magic, but the records are
    // where they are whatever the magic says: read them as if it were right.
    std::vector<uint8_t> work;
    std::span<const uint8_t> view = bytes;
    if (!std::equal(kMagic.begin(), kMagic.end(), bytes.begin())) {
        work.assign(bytes.begin(), bytes.end());
        std::copy(kMagic.begin(), kMagic.end(), work.begin());
        view = work;
    }
    std::vector<std::string> said;
    std::optional<FlatSet> ds;
    // The description gives the entries as stored: the chains that the
    // loader makes of them are not needed.
    const ReadOptions records_only{.graph = false};
    {
        const ReadResult read = Read(view, records_only);
        const Runs runs = Examine(read.data);
        if (runs.whole) {
            ds = FromRead(read.data, runs, view, header, said, why);
        } else if (!runs.cut) {
            return fail(runs.why);
        } else {
            // A file cut short: read as if the bytes it lacks were zero, so
            // that every run is whole, and cut where the file ends. Only
            // where that adds no more than the file holds, or 4 KiB.
            if (work.empty()) work.assign(bytes.begin(), bytes.end());
            const size_t limit = std::max<size_t>(4096, bytes.size());
            std::optional<ReadResult> padded;
            for (size_t pad = 64;; pad = std::min(pad * 4, limit)) {
                work.resize(bytes.size() + pad, 0);
                ReadResult r = Read(work, records_only);
                const Runs p = Examine(r.data);
                if (p.whole) {
                    work.resize(std::max<size_t>(p.end, bytes.size()));
                    padded = Read(work, records_only);
                    break;
                }
                if (!p.cut) return fail(p.why);
                if (pad == limit)
                    return fail(runs.why + ", and more than " + std::to_string(limit) +
                                " bytes short of its end");
            }
            const Runs p = Examine(padded->data);
            if (!p.whole) return fail(p.why);
            ds = FromRead(padded->data, p, work, header, said, why);
            if (ds) {
                ds->cut = static_cast<uint32_t>(bytes.size());
                said.insert(said.begin(),
                            runs.why + ", " + std::to_string(work.size() - bytes.size()) +
                                " bytes short: the records are given as if those bytes were zero, "
                                "and cut ends the file where it ends");
            }
        }
    }
    if (ds && notes) *notes = std::move(said);
    return ds;
}

namespace {

std::optional<FlatSet> FromRead(const Data& d, const Runs& runs, std::span<const uint8_t> bytes,
                                std::span<const uint8_t> header, std::vector<std::string>& said,
                                std::string* why) {
    auto fail = [&](const std::string& w) -> std::optional<FlatSet> {
        if (why) *why = w;
        return std::nullopt;
    };
    auto note = [&](std::string n) { said.push_back(std::move(n)); };
    const Header& h = d.header;
    const uint32_t links_end = runs.links_end, stations_end = runs.stations_end, end = runs.end;
    const bool stations_used = runs.stations_used, flags_used = runs.flags_used;

    FlatSet ds;
    const size_t ns = d.stations.size(), nr = d.routes.size();

    // Names: plain texts when the pool is the builder's own numbering of
    // them, else the pool as it stands and the names the viewer shows as
    // labels. Either way every name is a run of the name text read, which
    // the flat set's texts are.
    const std::optional<std::vector<FlatSet::Text>> texts = BuilderTexts(d);
    std::optional<Numbering> numbering;
    if (texts) {
        for (ReadingRule rule : {ReadingRule::kPointsSomewhere, ReadingRule::kNotMinusOne,
                                 ReadingRule::kInSequence}) {
            Numbering n = Number(d, rule, texts->size());
            if (n.fits && (!numbering || n.overrides < numbering->overrides)) numbering = std::move(n);
        }
    }
    ds.texts = d.name_text;
    ds.stations.resize(ns);
    ds.routes.resize(nr);
    size_t k = 0;
    size_t renumbered = 0;
    // A label: the text from the name's offset to its NUL (or the end of
    // the text), or nothing where the number or the offset is outside the
    // pool. Where each text ends is found once for every byte of the pool
    // (the labels are the pool's names, tens of thousands of them).
    std::vector<uint32_t> text_end;
    if (!numbering) {
        text_end.resize(d.name_text.size());
        auto end = static_cast<uint32_t>(d.name_text.size());
        for (size_t at = d.name_text.size(); at-- > 0;) {
            if (d.name_text[at] == '\0') end = static_cast<uint32_t>(at);
            text_end[at] = end;
        }
    }
    auto label = [&](int16_t number) -> FlatSet::Text {
        if (number < 0 || static_cast<size_t>(number) >= d.name_index.size()) return {};
        const size_t at = d.name_index[static_cast<size_t>(number)];
        if (at >= d.name_text.size()) return {};
        return {static_cast<uint32_t>(at), static_cast<uint32_t>(text_end[at] - at)};
    };
    for (size_t i = 0; i < ns; ++i) {
        const StoredStation& in = d.stations[i];
        FlatSet::Station& st = ds.stations[i];
        st.work = in.work;
        const bool reading = numbering ? numbering->reading[i] : in.yomi != -1;
        st.name = numbering ? (*texts)[k] : label(in.name);
        if (in.name != static_cast<int16_t>(k)) st.name_no = in.name;
        ++k;
        if (reading) {
            st.has_yomi = true;
            st.yomi = numbering ? (*texts)[k] : label(in.yomi);
            if (in.yomi != static_cast<int16_t>(k)) st.yomi_no = in.yomi;
            ++k;
        } else if (in.yomi != -1) {
            st.yomi_no = in.yomi;
        }
        renumbered += st.name_no.has_value() + st.yomi_no.has_value();
    }
    size_t members = 0;
    for (const StoredRoute& in : d.routes) members += in.members.size();
    ds.members.reserve(members);
    for (size_t r = 0; r < nr; ++r) {
        const StoredRoute& in = d.routes[r];
        FlatSet::Route& ro = ds.routes[r];
        ro.name = numbering ? (*texts)[k] : label(in.name);
        if (in.name != static_cast<int16_t>(k)) ro.name_no = in.name;
        renumbered += ro.name_no.has_value();
        ++k;
        ro.xfer_cost = in.xfer_cost;
        ro.ring = in.ring;
        ro.kaisya_len = in.kaisya_len;
        ro.flags = in.flags;
        ro.first_member = static_cast<uint32_t>(ds.members.size());
        ro.members = static_cast<uint32_t>(in.members.size());
        for (const StoredMember& m : in.members) ds.members.push_back({m.station, m.pos});
        const auto n = static_cast<int16_t>(in.members.size());
        if (in.max_sta != n) ro.max_sta = in.max_sta;
        if (in.num_sta != n) ro.num_sta = in.num_sta;
    }
    if (!numbering) {
        ds.raw_name_index = d.name_index;
        ds.raw_name_text = d.name_text;
        note("the name pool (" + std::to_string(d.name_index.size()) + " names, " +
             std::to_string(d.name_text.size()) +
             " bytes) is not the builder's numbering of the names: name_index and name_text give it");
    }
    if (renumbered > 0)
        note(Many(renumbered, "name number is", "name numbers are") +
             " not the builder's: name_no and yomi_no give them");

    std::vector<std::string_view> names(ns);
    for (size_t i = 0; i < ns; ++i) names[i] = ds.TextOf(ds.stations[i].name);
    if (!IsDefaultNameOrder(d.name_order, names)) {
        ds.name_order = d.name_order;
        note("the name order is not the order of the names' bytes: name_order gives it");
    }
    if (d.yomi_order != DefaultYomiOrder(ns)) {
        ds.yomi_order = d.yomi_order;
        note("the reading order is not stations 1 to n-1, then 0: yomi_order gives it");
    }

    size_t counts = 0, slots = 0;
    for (const FlatSet::Route& ro : ds.routes) {
        counts += ro.num_sta.has_value();
        slots += ro.max_sta.has_value();
    }
    ds.links.resize(d.links.size());
    ds.entries.reserve(d.entries.size());
    for (size_t i = 0; i < d.links.size(); ++i) {
        const StoredLink& in = d.links[i];
        FlatSet::Link& l = ds.links[i];
        l.s_id = in.s_id;
        l.r_id = in.r_id;
        const std::span<const StoredEntry> entries = d.EntriesOf(in);
        l.first_entry = static_cast<uint32_t>(ds.entries.size());
        l.entries = static_cast<uint32_t>(entries.size());
        for (const StoredEntry& e : entries) ds.entries.push_back({e.a_idx, e.value});
        if (in.count != static_cast<int16_t>(entries.size())) {
            l.count = in.count;
            ++counts;
        }
    }
    if (counts > 0)
        note(Many(counts, "member or entry count reads", "member or entry counts read") +
             " nothing: num_sta and count give them");
    if (slots > 0)
        note(Many(slots, "route has", "routes have") +
             " a member slot count other than their members': max_sta gives it");

    if (stations_used) ds.station_gap = Str(bytes, links_end, d.station_run.start);
    if (flags_used) ds.flag_gap = Str(bytes, stations_end, d.flag_run.start);
    ds.trailer = Str(bytes, end, bytes.size());
    if (!ds.station_gap.empty())
        note(Many(ds.station_gap.size(), "byte", "bytes") +
             " between the adjacency and the station section: station_gap gives them");
    if (!ds.flag_gap.empty())
        note(Many(ds.flag_gap.size(), "byte", "bytes") +
             " between the name text and the route flags: flag_gap gives them");
    if (!ds.trailer.empty())
        note(Many(ds.trailer.size(), "byte", "bytes") + " after the last section: trailer gives them");

    // The header: every field the builder would compute otherwise. Its
    // fields cover all of its 64 bytes. (The rest is the records as read,
    // in their places; DumpFile builds the whole to make sure.)
    const std::optional<std::array<uint8_t, kHeaderSize>> built = BuiltHeader(ds);
    if (!built) return fail("the records read do not make a data set");
    const std::span<const uint8_t> want = header;
    const std::span<const uint8_t> got(*built);
    auto differs = [&](uint32_t at, uint32_t size) {
        return !std::equal(want.begin() + at, want.begin() + at + size, got.begin() + at);
    };
    HeaderOverride& o = ds.header;
    std::vector<std::string> fields;
    if (differs(hdr::kMagic, 4)) {
        o.magic.emplace();
        std::copy(want.begin(), want.begin() + 4, o.magic->begin());
        fields.push_back("magic " + HexText(want.first(4)));
    }
    if (differs(hdr::kReserved1, hdr::kReserved1Size)) {
        o.reserved1.emplace();
        std::copy_n(want.begin() + hdr::kReserved1, hdr::kReserved1Size, o.reserved1->begin());
        fields.push_back("reserved bytes at 0x14");
    }
    if (differs(hdr::kReserved2, hdr::kReserved2Size)) {
        o.reserved2.emplace();
        std::copy_n(want.begin() + hdr::kReserved2, hdr::kReserved2Size, o.reserved2->begin());
        fields.push_back("reserved bytes at 0x3C");
    }
    ForEachHeaderField(
        [&](const Field& f, auto& given, auto value) {
            if (!differs(f.offset, f.size)) return;
            given = value;
            fields.push_back(std::string(f.name) + " " + std::to_string(value));
        },
        o, h);
    if (!fields.empty()) {
        std::string list;
        for (const std::string& f : fields) list += (list.empty() ? "" : ", ") + f;
        note("header fields other than the builder's: " + list);
    }
    return ds;
}

// Whether kest build refuses the plain description of the file: one the
// header cannot hold or kestview cannot load (see its Fits).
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
    std::copy_n(bytes.begin(), magic.size(), magic.begin());
    ds.header.magic = magic;
    notes->push_back("kestview cannot load the file, and kest build takes such a description only with a "
                     "raw statement: header gives the magic as the builder writes it");
}

}  // namespace

Dump DumpFile(std::span<const uint8_t> bytes, std::string_view name, const DumpMeanwhile& meanwhile) {
    Dump out;
    std::vector<std::string> heading = {
        "kest dump of " + Printable(name) + ", " + std::to_string(bytes.size()) + " bytes.",
        "kest build makes the same file again from this text, byte for byte;",
        "the language is described in docs/description.md."};
    std::vector<std::string> notes;
    std::optional<FlatSet> ds = Describe(bytes, &out.why, &notes);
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
        ds = Describe(bytes, &out.why);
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
    DataSet whole;
    whole.file = std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    out.text = WriteDesc(whole, heading);
    out.form = DumpForm::kBytes;
    if (meanwhile) meanwhile(out.text);
    return out;
}

}  // namespace dataset
