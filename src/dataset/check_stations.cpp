// Stations and the station orders (docs/check.md, "Stations and the station
// orders"): each order lists every station once, and the name order sorts
// them by the bytes of their names.

#include <optional>
#include <string_view>

#include "dataset/check_context.h"

namespace dataset::check {
namespace {

using namespace layout;

// Whether a sorts before b by their bytes taken as unsigned, as
// char_traits<char> compares them; names are short, so inline.
bool BytesBefore(std::string_view a, std::string_view b) {
    if (a.data() == b.data()) return a.size() < b.size();  // one text: names often share one
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
    return a.size() < b.size();
}

// A station order must list every station once.
void OrderRules(Context& c, const std::vector<int16_t>& ord, std::size_t n, uint32_t field, const char* what,
                std::optional<Code> out_code, Code twice_code, Code missing_code) {
    const std::size_t m = std::min(n, ord.size());
    std::vector<uint8_t> seen(n, 0);
    // The first position of each station, made only when one is met
    // twice (positions are below num_s).
    std::vector<int16_t> first;
    // A negative station, taken as unsigned, is out of range too.
    auto station_at = [&](std::size_t p) { return static_cast<std::size_t>(static_cast<uint16_t>(ord[p])); };
    std::size_t p = 0;
    {
        // Through pointers of their own, which a byte written cannot change.
        const int16_t* const at = ord.data();
        uint8_t* const marks = seen.data();
        for (; p < m; ++p) {  // the common case: each station at its first place
            const auto us = static_cast<std::size_t>(static_cast<uint16_t>(at[p]));
            if (us >= n || marks[us]) break;
            marks[us] = 1;
        }
    }
    for (; p < m; ++p) {
        const int16_t s = ord[p];
        const std::size_t us = station_at(p);
        const int64_t at = c.d.station_order_start + int64_t{kOrderSize} * static_cast<int64_t>(p) + field;
        if (us >= n) {
            if (out_code)
                c.Note(*out_code, static_cast<int64_t>(p), at, [&] {
                    return "position " + Dec(static_cast<int64_t>(p)) + " of the " + what + " holds " +
                           c.OutOfStations(s) + " (no report reads the " + what + ")";
                });
            continue;
        }
        if (!seen[us]) {  // the common case: its first place
            seen[us] = 1;
            if (!first.empty()) first[us] = static_cast<int16_t>(p);
            continue;
        }
        if (first.empty()) {
            first.assign(n, -1);
            for (std::size_t q = 0; q < p; ++q) {
                const std::size_t t = station_at(q);
                if (t < n && first[t] < 0) first[t] = static_cast<int16_t>(q);
            }
        }
        const int32_t was = first[us];
        c.Note(twice_code, static_cast<int64_t>(p), at, [&] {
            return "position " + Dec(static_cast<int64_t>(p)) + " of the " + what + " holds " + c.StationLabel(s) +
                   " again (as position " + Dec(was) + " does)";
        });
    }
    if (m < n) return;
    ForEachZero(seen, std::min(n, c.n_stations), [&](std::size_t st) {
        c.Note(missing_code, static_cast<int64_t>(st), StationOffset(c.d, st), [&] {
            return c.StationLabel(static_cast<int32_t>(st)) + " is missing from the " + what;
        });
    });
}

}  // namespace

void StationRules(Context& c) {
    const std::size_t ns = c.n_stations;
    for (std::size_t s = 0; s < ns; ++s) {
        const StoredStation& st = c.d.stations[s];
        if (st.yomi < -1)
            c.Note(Code::K216, static_cast<int64_t>(s), StationOffset(c.d, s) + station::kYomi, [&] {
                return c.StationLabel(static_cast<int32_t>(s)) + " has the reading number " + Dec(st.yomi) +
                       ", which the viewer takes as no reading; files of this system write -1";
            });
    }
    if (c.d.num_s <= 0 || !c.orders_read) return;
    const auto n = static_cast<std::size_t>(c.d.num_s);
    // Out of range in the name order is an error (kind 3 stops there);
    // the reading order is never read.
    OrderRules(c, c.d.name_order, n, order::kName, "name order", std::nullopt, Code::K210, Code::K211);
    OrderRules(c, c.d.yomi_order, n, order::kYomi, "reading order", Code::K213, Code::K214, Code::K215);

    // The name order sorts the stations by the bytes of their names.
    const std::size_t m = std::min(n, c.d.name_order.size());
    // The name at a position, if the viewer shows one there.
    auto name_at = [&](std::size_t p) -> std::optional<std::string_view> {
        const int16_t st = c.d.name_order[p];
        if (!c.HasStation(st)) return std::nullopt;
        const int16_t k = c.d.stations[static_cast<std::size_t>(st)].name;
        if (!c.Fetchable(k)) return std::nullopt;
        return c.Fetch(k).bytes;
    };
    std::optional<std::string_view> next = m > 0 ? name_at(0) : std::nullopt;
    for (std::size_t p = 0; p + 1 < m; ++p) {
        const std::optional<std::string_view> here = next;
        next = name_at(p + 1);
        if (!here || !next) continue;
        const int16_t a = c.d.name_order[p], b = c.d.name_order[p + 1];
        const bool after = BytesBefore(*next, *here);
        if (after)
            c.Note(Code::K212, static_cast<int64_t>(p),
                    c.d.station_order_start + uint64_t{kOrderSize} * p + order::kName, [&] {
                        return "position " + Dec(static_cast<int64_t>(p)) + " of the name order holds " +
                               c.StationLabel(a) + ", which sorts after " + c.StationLabel(b) + " at position " +
                               Dec(static_cast<int64_t>(p + 1)) + " (by the bytes of the names)";
                    });
    }
}

}  // namespace dataset::check
