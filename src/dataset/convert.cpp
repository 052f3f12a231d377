#include "dataset/convert.h"

#include <algorithm>
#include <array>

#include "dataset/cursor.h"
#include "dataset/hex.h"
#include "dataset/name_codec.h"

namespace dataset {
namespace {

using namespace layout;

// The file's bytes from from up to to, as far as it holds them.
std::string Str(std::span<const uint8_t> bytes, size_t from, size_t to) {
    const std::span<const uint8_t> b = Cursor(bytes).Upto(from, to > from ? to - from : 0);
    return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

// "1 byte", "2 bytes".
std::string Many(size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// ---- The reader's records to the flat set ----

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

// Where each name of the records lies in the name text. Plain texts when
// the pool is the builder's own numbering of them (by the reading rule that
// needs the fewest stored numbers of its own), else the names the viewer
// shows as labels and the pool as it stands. Either way every name is a run
// of the name text read, which the flat set's texts are.
class PoolNames {
  public:
    explicit PoolNames(const Data& d) : d_(d), texts_(BuilderTexts(d)) {
        if (texts_) {
            for (ReadingRule rule : {ReadingRule::kPointsSomewhere, ReadingRule::kNotMinusOne,
                                     ReadingRule::kInSequence}) {
                Numbering n = Number(d, rule, texts_->size());
                if (n.fits && (!numbering_ || n.overrides < numbering_->overrides)) numbering_ = std::move(n);
            }
        }
        if (numbering_) return;
        // Where each text ends is found once for every byte of the pool
        // (the labels are the pool's names, tens of thousands of them).
        text_end_.resize(d.name_text.size());
        auto end = static_cast<uint32_t>(d.name_text.size());
        for (size_t at = d.name_text.size(); at-- > 0;) {
            if (d.name_text[at] == '\0') end = static_cast<uint32_t>(at);
            text_end_[at] = end;
        }
    }

    bool builders() const { return numbering_.has_value(); }
    bool Reading(size_t station) const {
        return numbering_ ? numbering_->reading[station] : d_.stations[station].yomi != -1;
    }
    // The name the builder numbers k, stored with the given number.
    FlatSet::Text Of(size_t k, int16_t number) const { return numbering_ ? (*texts_)[k] : Label(number); }

  private:
    // The text from the name's offset to its NUL (or the end of the text),
    // or nothing where the number or the offset is outside the pool.
    FlatSet::Text Label(int16_t number) const {
        if (number < 0 || static_cast<size_t>(number) >= d_.name_index.size()) return {};
        const size_t at = d_.name_index[static_cast<size_t>(number)];
        if (at >= d_.name_text.size()) return {};
        return {static_cast<uint32_t>(at), static_cast<uint32_t>(text_end_[at] - at)};
    }

    const Data& d_;
    std::optional<std::vector<FlatSet::Text>> texts_;
    std::optional<Numbering> numbering_;
    std::vector<uint32_t> text_end_;
};

// The conversion's state: the records, the set made of them, the builder's
// next name number, and what was said of the file so far.
struct FromReadStep {
    const Data& d;
    const PoolNames& names;
    FlatSet& ds;
    std::vector<std::string>& said;
    size_t k = 0;           // the builder's next name number
    size_t renumbered = 0;  // stored name numbers other than the builder's

    void Note(std::string n) { said.push_back(std::move(n)); }
};

void StationsFromRead(FromReadStep& s) {
    const Data& d = s.d;
    s.ds.stations.resize(d.stations.size());
    for (size_t i = 0; i < d.stations.size(); ++i) {
        const StoredStation& in = d.stations[i];
        FlatSet::Station& st = s.ds.stations[i];
        st.work = in.work;
        st.name = s.names.Of(s.k, in.name);
        if (in.name != static_cast<int16_t>(s.k)) st.name_no = in.name;
        ++s.k;
        if (s.names.Reading(i)) {
            st.has_yomi = true;
            st.yomi = s.names.Of(s.k, in.yomi);
            if (in.yomi != static_cast<int16_t>(s.k)) st.yomi_no = in.yomi;
            ++s.k;
        } else if (in.yomi != -1) {
            st.yomi_no = in.yomi;
        }
        s.renumbered += st.name_no.has_value() + st.yomi_no.has_value();
    }
}

void RoutesFromRead(FromReadStep& s) {
    const Data& d = s.d;
    FlatSet& ds = s.ds;
    size_t members = 0;
    for (const StoredRoute& in : d.routes) members += in.members.size();
    ds.members.reserve(members);
    ds.routes.resize(d.routes.size());
    for (size_t r = 0; r < d.routes.size(); ++r) {
        const StoredRoute& in = d.routes[r];
        FlatSet::Route& ro = ds.routes[r];
        ro.name = s.names.Of(s.k, in.name);
        if (in.name != static_cast<int16_t>(s.k)) ro.name_no = in.name;
        s.renumbered += ro.name_no.has_value();
        ++s.k;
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
}

// The pool as it stands where it is not the builder's numbering, and the
// stored name numbers that are not the builder's.
void PoolFromRead(FromReadStep& s) {
    const Data& d = s.d;
    if (!s.names.builders()) {
        s.ds.raw_name_index = d.name_index;
        s.ds.raw_name_text = d.name_text;
        s.Note("the name pool (" + std::to_string(d.name_index.size()) + " names, " +
               std::to_string(d.name_text.size()) +
               " bytes) is not the builder's numbering of the names: name_index and name_text give it");
    }
    if (s.renumbered > 0)
        s.Note(Many(s.renumbered, "name number is", "name numbers are") +
               " not the builder's: name_no and yomi_no give them");
}

void OrdersFromRead(FromReadStep& s) {
    const Data& d = s.d;
    const size_t ns = d.stations.size();
    std::vector<std::string_view> names(ns);
    for (size_t i = 0; i < ns; ++i) names[i] = s.ds.TextOf(s.ds.stations[i].name);
    if (!IsDefaultNameOrder(d.name_order, names)) {
        s.ds.name_order = d.name_order;
        s.Note("the name order is not the order of the names' bytes: name_order gives it");
    }
    if (d.yomi_order != DefaultYomiOrder(ns)) {
        s.ds.yomi_order = d.yomi_order;
        s.Note("the reading order is not stations 1 to n-1, then 0: yomi_order gives it");
    }
}

// The links with their entries as stored; then what the routes' and the
// links' counts say other than their members and entries.
void LinksFromRead(FromReadStep& s) {
    const Data& d = s.d;
    FlatSet& ds = s.ds;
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
        s.Note(Many(counts, "member or entry count reads", "member or entry counts read") +
               " nothing: num_sta and count give them");
    if (slots > 0)
        s.Note(Many(slots, "route has", "routes have") +
               " a member slot count other than their members': max_sta gives it");
}

// The bytes between the runs and after the last.
void GapsFromRead(FromReadStep& s, const Runs& runs, std::span<const uint8_t> bytes) {
    FlatSet& ds = s.ds;
    if (runs.stations_used) ds.station_gap = Str(bytes, runs.links_end, s.d.station_run.start);
    if (runs.flags_used) ds.flag_gap = Str(bytes, runs.stations_end, s.d.flag_run.start);
    ds.trailer = Str(bytes, runs.end, bytes.size());
    if (!ds.station_gap.empty())
        s.Note(Many(ds.station_gap.size(), "byte", "bytes") +
               " between the adjacency and the station section: station_gap gives them");
    if (!ds.flag_gap.empty())
        s.Note(Many(ds.flag_gap.size(), "byte", "bytes") +
               " between the name text and the route flags: flag_gap gives them");
    if (!ds.trailer.empty())
        s.Note(Many(ds.trailer.size(), "byte", "bytes") + " after the last section: trailer gives them");
}

// The header: every field the builder would compute otherwise. Its fields
// cover all of its 64 bytes. (The rest is the records as read, in their
// places; kest dump builds the whole to make sure.) False where the set
// does not build.
bool HeaderFromRead(FromReadStep& s, std::span<const uint8_t> want) {
    const Result<std::array<uint8_t, kHeaderSize>> built = BuiltHeader(s.ds);
    if (!built) return false;
    const std::span<const uint8_t> got(*built);
    auto differs = [&](uint32_t at, uint32_t size) {
        return !std::equal(want.begin() + at, want.begin() + at + size, got.begin() + at);
    };
    HeaderOverride& o = s.ds.header;
    std::vector<std::string> fields;
    if (differs(hdr::kMagic, 4)) {
        o.magic.emplace();
        std::copy(want.begin(), want.begin() + 4, o.magic->begin());
        fields.push_back("magic " + hex::Text(want.first(4)));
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
        o, s.d.header);
    if (!fields.empty()) {
        std::string list;
        for (const std::string& f : fields) list += (list.empty() ? "" : ", ") + f;
        s.Note("header fields other than the builder's: " + list);
    }
    return true;
}

}  // namespace

Result<FlatSet> FromRead(const Data& d, const Runs& runs, std::span<const uint8_t> bytes,
                         std::span<const uint8_t> header, std::vector<std::string>& said) {
    FlatSet ds;
    ds.texts = d.name_text;
    const PoolNames names(d);
    FromReadStep s{d, names, ds, said};
    StationsFromRead(s);
    RoutesFromRead(s);
    PoolFromRead(s);
    OrdersFromRead(s);
    LinksFromRead(s);
    GapsFromRead(s, runs, bytes);
    if (!HeaderFromRead(s, header)) return Fail("the records read do not make a data set");
    return ds;
}

// ---- The tests' builder to the flat set and back ----

namespace {

// The flat set being made of a data set, and why it cannot be.
struct Flattening {
    FlatSet fs;
    NameCodec codec;
    std::string error;  // why a name could not be flattened

    // Given bytes as they stand, else the encoding of the UTF-8 text.
    bool Text(const std::optional<std::string>& sjis, const std::string& utf8, const char* what, size_t i,
              FlatSet::Text* out) {
        if (sjis) {
            *out = fs.Add(*sjis);
            return true;
        }
        const size_t at = fs.texts.size();
        if (!codec.EncodeTo(utf8, fs.texts)) {
            error = std::string(what) + " " + std::to_string(i) + " \"" + utf8 + "\" has no Shift_JIS (CP932) form";
            return false;
        }
        *out = FlatSet::Text{static_cast<uint32_t>(at), static_cast<uint32_t>(fs.texts.size() - at)};
        return true;
    }
};

void ReserveTexts(const DataSet& ds, FlatSet& fs) {
    size_t bytes = 0;
    for (const Station& st : ds.stations)
        bytes += (st.name_sjis ? st.name_sjis->size() : st.name.size()) +
                 (st.yomi_sjis ? st.yomi_sjis->size() : st.yomi ? st.yomi->size() : 0);
    for (const Route& ro : ds.routes) bytes += ro.name_sjis ? ro.name_sjis->size() : ro.name.size();
    fs.texts.reserve(bytes);
}

bool FlattenStations(const DataSet& ds, Flattening& f) {
    f.fs.stations.resize(ds.stations.size());
    for (size_t i = 0; i < ds.stations.size(); ++i) {
        const Station& st = ds.stations[i];
        FlatSet::Station& out = f.fs.stations[i];
        if (!f.Text(st.name_sjis, st.name, "the name of station", i, &out.name)) return false;
        out.has_yomi = HasReading(st);
        if (out.has_yomi && !f.Text(st.yomi_sjis, st.yomi.value_or(""), "the reading of station", i, &out.yomi))
            return false;
        out.work = st.work;
        out.name_no = st.name_no;
        out.yomi_no = st.yomi_no;
    }
    return true;
}

bool FlattenRoutes(const DataSet& ds, Flattening& f) {
    FlatSet& fs = f.fs;
    fs.routes.resize(ds.routes.size());
    for (size_t r = 0; r < ds.routes.size(); ++r) {
        const Route& ro = ds.routes[r];
        FlatSet::Route& out = fs.routes[r];
        if (!f.Text(ro.name_sjis, ro.name, "the name of route", r, &out.name)) return false;
        out.xfer_cost = ro.xfer_cost;
        out.ring = ro.ring;
        out.kaisya_len = ro.kaisya_len;
        out.flags = ro.flags;
        out.max_sta = ro.max_sta;
        out.num_sta = ro.num_sta;
        out.name_no = ro.name_no;
        out.first_member = static_cast<uint32_t>(fs.members.size());
        out.members = static_cast<uint32_t>(ro.members.size());
        fs.members.insert(fs.members.end(), ro.members.begin(), ro.members.end());
    }
    return true;
}

void FlattenLinks(const DataSet& ds, FlatSet& fs) {
    fs.links.resize(ds.links.size());
    for (size_t i = 0; i < ds.links.size(); ++i) {
        const Link& l = ds.links[i];
        FlatSet::Link& out = fs.links[i];
        out.s_id = l.s_id;
        out.r_id = l.r_id;
        out.count = l.count;
        out.first_entry = static_cast<uint32_t>(fs.entries.size());
        out.entries = static_cast<uint32_t>(l.entries.size());
        fs.entries.insert(fs.entries.end(), l.entries.begin(), l.entries.end());
    }
}

// Each name of the flat set as its bytes and as the text wrote it, taken
// from written in the builder's numbering; k is the next name.
void StationsWritten(const FlatSet& fs, const std::vector<std::string_view>& written, size_t& k, DataSet& ds) {
    ds.stations.resize(fs.stations.size());
    for (size_t i = 0; i < fs.stations.size(); ++i) {
        const FlatSet::Station& f = fs.stations[i];
        Station& st = ds.stations[i];
        st.name = written[k++];
        st.name_sjis = fs.TextOf(f.name);
        if (f.has_yomi) {
            st.yomi = written[k++];
            st.yomi_sjis = fs.TextOf(f.yomi);
        }
        st.work = f.work;
        st.name_no = f.name_no;
        st.yomi_no = f.yomi_no;
    }
}

void RoutesWritten(const FlatSet& fs, const std::vector<std::string_view>& written, size_t& k, DataSet& ds) {
    ds.routes.resize(fs.routes.size());
    for (size_t r = 0; r < fs.routes.size(); ++r) {
        const FlatSet::Route& f = fs.routes[r];
        Route& ro = ds.routes[r];
        ro.name = written[k++];
        ro.name_sjis = fs.TextOf(f.name);
        ro.xfer_cost = f.xfer_cost;
        ro.ring = f.ring;
        ro.kaisya_len = f.kaisya_len;
        ro.flags = f.flags;
        ro.members.assign(fs.members.begin() + f.first_member, fs.members.begin() + f.first_member + f.members);
        ro.max_sta = f.max_sta;
        ro.num_sta = f.num_sta;
        ro.name_no = f.name_no;
    }
}

void LinksOf(const FlatSet& fs, DataSet& ds) {
    ds.links.resize(fs.links.size());
    for (size_t i = 0; i < fs.links.size(); ++i) {
        const FlatSet::Link& f = fs.links[i];
        Link& l = ds.links[i];
        l.s_id = f.s_id;
        l.r_id = f.r_id;
        l.count = f.count;
        l.entries.assign(fs.entries.begin() + f.first_entry, fs.entries.begin() + f.first_entry + f.entries);
    }
}

}  // namespace

Result<FlatSet> Flatten(const DataSet& ds) {
    Flattening f{.fs = {}, .codec = {}, .error = {}};
    ReserveTexts(ds, f.fs);
    if (!FlattenStations(ds, f) || !FlattenRoutes(ds, f)) return Fail(std::move(f.error));
    FlattenLinks(ds, f.fs);
    static_cast<FileParts&>(f.fs) = ds;
    return std::move(f.fs);
}

Result<Image> Build(const DataSet& ds) {
    if (ds.file) {
        Image img;
        img.bytes.assign(ds.file->begin(), ds.file->end());
        img.layout.end = img.layout.trailer = static_cast<uint32_t>(img.bytes.size());
        return img;
    }
    const Result<FlatSet> fs = Flatten(ds);
    if (!fs) return Fail(fs.error());
    return Build(*fs);
}

DataSet ToDataSet(FlatSet fs, const std::vector<std::string_view>& written) {
    DataSet ds;
    size_t k = 0;
    StationsWritten(fs, written, k, ds);
    RoutesWritten(fs, written, k, ds);
    LinksOf(fs, ds);
    static_cast<FileParts&>(ds) = std::move(static_cast<FileParts&>(fs));
    return ds;
}

}  // namespace dataset
