// Routes (docs/check.md, "Routes"): each route's head and its members.
#include <algorithm>

#include "dataset/check_context.h"

namespace dataset::check {

using namespace layout;

// The section's rules (docs/check.md), each the few lines under its code, in
// the order the section's records are read: the function is as long as the
// section has rules, and cut up it would only hand its state along.
void RouteRules(Context& c) {
    // One mark per route, set when some link names it; only the K422 test below reads them.
    std::vector<uint8_t> has_link(c.n_routes, 0);
    {
        uint8_t* const marks = has_link.data();  // as in LinkRules
        const uint32_t route_lim = c.route_lim;
        // A negative r_id turns into a huge unsigned number, so this one comparison rejects both
        // ends of the range. It also guards the write, which relies on route_lim being no more
        // than n_routes.
        for (const StoredLink& l : c.d.links)
            if (static_cast<uint32_t>(l.r_id) < route_lim) marks[static_cast<std::size_t>(l.r_id)] = 1;
    }
    // Shared by all routes: -1 means the station has not been met in the current route, so each
    // route must leave it all -1 for the next.
    std::vector<int16_t> member_at(c.n_stations, -1);  // member numbers are below num_sta
    for (std::size_t r = 0; r < c.n_routes; ++r) {
        const StoredRoute& ro = c.d.routes[r];
        const auto ri = static_cast<int64_t>(r);
        const auto rr = static_cast<int32_t>(r);
        if (ro.num_sta < 0)
            c.Note(Code::K410, ri, ro.offset + route::kNumSta, [&] {
                return c.RouteLabel(rr) + " has a member count of " + Dec(ro.num_sta) +
                       ": the loader reads no members for it";
            });
        if (ro.max_sta != ro.num_sta)
            c.Note(Code::K420, ri, ro.offset + route::kMaxSta, [&] {
                return c.RouteLabel(rr) + " has max_sta " + Dec(ro.max_sta) + " and " +
                       Plural(static_cast<uint64_t>(std::max<int16_t>(ro.num_sta, 0)), "member", "members") +
                       "; the loader takes max_sta from the member count";
            });
        if (ro.num_sta == 0)
            c.Note(Code::K421, ri, ro.offset + route::kNumSta, [&] { return c.RouteLabel(rr) + " has no members"; });
        // Without the links read, an unset mark says nothing about the route.
        if (c.links_read && c.HasRoute(rr) && !has_link[r])
            c.Note(Code::K422, ri, ro.offset, [&] { return "no link serves " + c.RouteLabel(rr); });

        // The company prefix is the first kaisya_len bytes of the name.
        if (ro.kaisya_len > 0 && c.Fetchable(ro.name)) {
            const std::string_view name = c.Fetch(ro.name).bytes;
            bool splits = false;
            // Steps by whole characters, so a second byte that looks like a first byte is never
            // tested as one. For bytes 82 A0 82 A2, a length of 3 splits (at i = 2 the character
            // ends at 4, beyond 3), while a length of 4 ends cleanly.
            for (std::size_t i = 0; i < name.size() && i < ro.kaisya_len;) {
                const auto b = static_cast<unsigned char>(name[i]);
                // The first-byte ranges of two-byte characters in CP932; other bytes stand alone.
                const std::size_t w = ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) ? 2 : 1;
                if (i + w > ro.kaisya_len) splits = true;
                i += w;
            }
            if (ro.kaisya_len > name.size() || splits)
                c.Note(Code::K411, ri, ro.offset + route::kKaisyaLen, [&] {
                    return c.RouteLabel(rr) + " has a company prefix of " + Plural(ro.kaisya_len, "byte", "bytes") +
                           (splits && ro.kaisya_len <= name.size()
                                ? std::string(", which ends inside a character of the name")
                                : ", longer than its name (" + Plural(name.size(), "byte", "bytes") + ")");
                });
        }

        int32_t top = -1;
        for (std::size_t j = 0; j < ro.members.size(); ++j) {
            const StoredMember& m = ro.members[j];
            const int64_t at = ro.offset + kRouteHeadSize + int64_t{kMemberSize} * static_cast<int64_t>(j);
            // Equal positions count too. Only the neighbour before is compared: in 0, 5, 3, 4 the
            // 3 is noted and the 4 is not.
            if (j > 0 && m.pos <= ro.members[j - 1].pos)
                c.Note(Code::K413, ri, at + member::kPos, [&] {
                    return "member " + Dec(static_cast<int64_t>(j)) + " of " + c.RouteLabel(rr) + " is at position " +
                           Dec(m.pos) + ", not beyond member " + Dec(static_cast<int64_t>(j - 1)) +
                           "'s position " + Dec(ro.members[j - 1].pos);
                });
            // The highest position so far, not the last one, since members may be out of order.
            top = std::max<int32_t>(top, m.pos);
            if (c.HasStation(m.station)) {
                int16_t& was = member_at[static_cast<std::size_t>(m.station)];
                // The first place is kept, so a station at members 0, 2 and 3 is noted twice, both
                // times against member 0.
                if (was >= 0)
                    c.Note(Code::K414, ri, at, [&] {
                        return "member " + Dec(static_cast<int64_t>(j)) + " of " + c.RouteLabel(rr) + " is " +
                               c.StationLabel(m.station) + " again (as member " + Dec(was) + " is)";
                    });
                else
                    was = static_cast<int16_t>(j);
            }
        }
        // Clears only the entries this route set, under the same station test, which costs less
        // than refilling the vector for every route.
        for (const StoredMember& m : ro.members)
            if (c.HasStation(m.station)) member_at[static_cast<std::size_t>(m.station)] = -1;
        // A ring of 0 is no loop. Otherwise it must lie beyond every member: with positions 0, 4
        // and 9, a ring of 9 is noted and 10 passes. A negative ring is always noted, as top is
        // never below -1.
        if (ro.ring != 0 && (ro.members.empty() || ro.ring <= top))
            c.Note(Code::K412, ri, ro.offset + route::kRing, [&] {
                return c.RouteLabel(rr) + " is a loop line closing at position " + Dec(ro.ring) +
                       (ro.members.empty() ? std::string(", but it has no members")
                                           : ", but its members reach position " + Dec(top) + " already");
            });
    }
}

}  // namespace dataset::check
