// Names (docs/check.md, "Names"): the texts the records use, and the names
// that no record uses.

#include <algorithm>

#include "dataset/check_context.h"

namespace dataset::check {
namespace {

using namespace layout;

// look(k, section, index, offset, whose) for each use of a name: the
// stations' names and readings, then the routes' names.
template <class Look>
void LookAtUses(Context& c, Look& look) {
    for (std::size_t s = 0; s < c.n_stations; ++s) {
        const StoredStation& st = c.d.stations[s];
        const auto si = static_cast<int32_t>(s);
        look(st.name, "stations", si, StationOffset(c.d, s) + station::kName,
             [&] { return "the name of station " + Dec(si); });
        if (st.yomi >= 0)
            look(st.yomi, "stations", si, StationOffset(c.d, s) + station::kYomi,
                 [&] { return "the reading of " + c.StationLabel(si); });
    }
    for (std::size_t r = 0; r < c.n_routes; ++r) {
        const auto ri = static_cast<int32_t>(r);
        look(c.d.routes[r].name, "routes", ri, c.d.routes[r].offset + route::kName,
             [&] { return "the name of route " + Dec(ri); });
    }
}

}  // namespace

// The section's rules (docs/check.md), each the few lines under its code, in
// the order the section's records are read: the function is as long as the
// section has rules, and cut up it would only hand its state along.
void NameRules(Context& c) {
    const std::size_t nn = c.n_names;
    // Per name, what its uses have found: each is looked at once, at its
    // first use, which its notices are about.
    enum : uint8_t { kUsed = 1, kSeen = 2, kEmpty = 4 };
    std::vector<uint8_t> state(nn, 0);
    // What a name's first use finds, as notices that its text calls for.
    auto first_use = [&](int32_t k, uint8_t& st, const char* section, int64_t index, int64_t field_at,
                         auto& whose) {
        const auto uk = static_cast<std::size_t>(k);
        const uint8_t text = c.TextFacts(k);
        st |= kSeen | ((text & Context::kTextEmpty) ? kEmpty : 0);
        if ((text & (Context::kTextEmpty | Context::kTextBad | Context::kTextCut)) == 0) return;  // the common case: nothing to say
        const Context::NameBytes nb = c.Fetch(k);
        if (nb.bytes.empty())
            c.Note(Code::K313, section, index, field_at, [&] { return whose() + " is empty (name " + Dec(k) + ")"; });
        const int64_t text_at = c.d.name_text_start + int64_t{c.d.name_index[uk]};
        if (text & Context::kTextBad)
            c.Note(Code::K310, k, text_at, [&] {
                return "name " + Dec(k) + " (" + whose() + ") is not valid CP932: " + c.Quote(nb.bytes);
            });
        if (nb.cut)
            c.Note(Code::K311, k, text_at, [&] {
                return "name " + Dec(k) + " (" + whose() + ") has no terminator within " +
                       (uint32_t{c.d.size_name} - c.d.name_index[uk] < kNameBufSize ? std::string("the name text")
                                                                          : "its first 99 bytes") +
                       ": the viewer shows its first " + Plural(nb.bytes.size(), "byte", "bytes") + ", " +
                       c.Quote(nb.bytes);
            });
    };
    auto look = [&](int32_t k, const char* section, int64_t index, int64_t field_at, auto whose) {
        if (static_cast<uint32_t>(k) >= nn) return;
        const auto uk = static_cast<std::size_t>(k);
        uint8_t& st = state[uk];
        if (st & kSeen) {  // seen implies used
            if (st & kEmpty)
                c.Note(Code::K313, section, index, field_at, [&] { return whose() + " is empty (name " + Dec(k) + ")"; });
            return;
        }
        st |= kUsed;
        if (c.d.name_index[uk] >= c.d.size_name) return;  // not fetched: an error of the reports
        first_use(k, st, section, index, field_at, whose);
    };
    // The uses' notices are about a text that is empty, not CP932 or
    // cut: first the names used, and whether any of their texts is one.
    // Each name's text is looked at as the name is first met.
    uint8_t facts = 0;
    const uint16_t* const index = c.d.name_index.data();
    const uint16_t size_name = c.d.size_name;
    auto use = [&](int16_t k) {
        if (static_cast<uint32_t>(k) >= nn) return;
        uint8_t& st = state[static_cast<std::size_t>(k)];
        if (st != 0) return;
        st = kUsed;
        if (index[static_cast<std::size_t>(k)] < size_name) facts |= c.TextFacts(k);
    };
    const StoredStation* const stations = c.d.stations.data();
    for (std::size_t s = 0; s < c.n_stations; ++s) {
        use(stations[s].name);
        if (stations[s].yomi >= 0) use(stations[s].yomi);
    }
    for (std::size_t r = 0; r < c.n_routes; ++r) use(c.d.routes[r].name);
    if (facts & (Context::kTextEmpty | Context::kTextBad | Context::kTextCut)) {
        // Some use has a notice: each use in turn, as the notices go.
        state.assign(nn, 0);
        LookAtUses(c, look);
    }
    const std::size_t in_use = std::min<std::size_t>(nn, c.d.num_name > 0 ? static_cast<std::size_t>(c.d.num_name) : 0);
    // A name's state is set only once it is used: the unused are the zeros.
    ForEachZero(state, in_use, [&](std::size_t k) {
        const int64_t at = c.d.name_index_start + int64_t{kNameIndexSize} * static_cast<int64_t>(k);
        if (c.d.name_index[k] >= c.d.size_name)
            c.Note(Code::K312, static_cast<int64_t>(k), at, [&] {
                return "name index entry " + Dec(static_cast<int64_t>(k)) + " points at offset " +
                       Num(uint64_t{c.d.name_index[k]}) + ", not below the " +
                       Plural(c.d.size_name, "byte", "bytes") + " of name text; no record uses the name";
            });
        else
            c.Note(Code::K320, static_cast<int64_t>(k), at, [&] {
                return "no station or route uses name " + Dec(static_cast<int64_t>(k)) + ", " +
                       c.Quote(c.Fetch(static_cast<int32_t>(k)).bytes);
            });
    });
}

}  // namespace dataset::check
