// The part of the network to draw. A route is named by its name (every
// route of that name) or #INDEX; a station as kest route takes it. The
// stations around one are found breadth first along the segments of the
// routes drawn, so that the hops are the ones a drawing shows.
#include "kest/graph_select.h"

#include <charconv>
#include <deque>

#include "dataset/route_search.h"

namespace kest::graph {
namespace {

// Reads #INDEX as a number: "#12" gives 12. A bare "#", "#12a" (parsing stops before the end),
// "#-3" and a number too large for int32_t give nullopt, and MarkRoutes then looks the text up as
// a name.
std::optional<int32_t> Index(const std::string& text) {
    if (text.size() < 2 || text[0] != '#') return std::nullopt;
    int32_t n = -1;
    const auto r = std::from_chars(text.data() + 1, text.data() + text.size(), n);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || n < 0) return std::nullopt;
    return n;
}

// Marks the routes named; an error for a name that matches none.
std::string MarkRoutes(const dataset::Data& d, dataset::Labels& labels,
                       const std::vector<std::string>& names, std::vector<uint8_t>* route) {
    // Marks add up over the names, so a route named twice is simply marked again. A text in #INDEX
    // form is settled by its number: out of range it is an error at once, without a search by
    // name.
    for (const std::string& name : names) {
        bool found = false;
        if (const std::optional<int32_t> r = Index(name)) {
            if (static_cast<size_t>(*r) >= d.routes.size())
                return "graph: there is no route " + name + " (the file has " +
                       std::to_string(d.routes.size()) + " routes)";
            (*route)[static_cast<size_t>(*r)] = found = true;
        }
        for (size_t r = 0; r < d.routes.size() && !found; ++r) {
            if (labels.RouteName(static_cast<int32_t>(r)) == std::string_view(name)) {
                for (size_t k = r; k < d.routes.size(); ++k)
                    if (labels.RouteName(static_cast<int32_t>(k)) == std::string_view(name)) (*route)[k] = 1;
                found = true;
            }
        }
        if (!found) return "graph: no route is named \"" + name + "\"";
    }
    return {};
}

// The station the text names, or an error.
std::string FindOne(const dataset::Data& d, dataset::Labels& labels, const std::string& text, int32_t* s) {
    // *s is written just when one station matches; the other outcomes return a message, which
    // makes Select stop before it uses the index.
    const dataset::StationMatch m = dataset::FindStation(d, text);
    switch (m.kind) {
        case dataset::StationMatch::Kind::kFound: *s = m.station; return {};
        case dataset::StationMatch::Kind::kNone:
            if (m.by_index)
                return "graph: there is no station " + text + " (the file has " +
                       std::to_string(d.stations.size()) + " stations)";
            return "graph: no station is named or read \"" + text + "\"";
        case dataset::StationMatch::Kind::kAmbiguous: break;
    }
    std::string msg = "graph: \"" + text + "\" names " + std::to_string(m.candidates.size()) + " stations (";
    for (size_t i = 0; i < m.candidates.size(); ++i)
        msg += (i > 0 ? ", #" : "#") + std::to_string(m.candidates[i]) + " " + labels.Station(m.candidates[i]);
    return msg + "); name one as #INDEX";
}

// Each station's neighbours along the routes marked.
std::vector<std::vector<int32_t>> Neighbours(const dataset::Data& d, const std::vector<uint8_t>& route) {
    std::vector<std::vector<int32_t>> next(d.stations.size());
    const auto n = static_cast<int32_t>(d.stations.size());
    // Stores the segment at both ends, so that the search can walk a route either way. A member
    // whose station is not in the table joins nothing: with 10 stations, members 3, 99, 5 leave 3
    // and 5 unconnected by this route.
    auto join = [&](int32_t a, int32_t b) {
        if (a < 0 || a >= n || b < 0 || b >= n) return;
        next[static_cast<size_t>(a)].push_back(b);
        next[static_cast<size_t>(b)].push_back(a);
    };
    for (size_t r = 0; r < d.routes.size(); ++r) {
        if (!route[r]) continue;
        const std::vector<dataset::StoredMember>& m = d.routes[r].members;
        for (size_t j = 1; j < m.size(); ++j) join(m[j - 1].station, m[j].station);
        // The closing segment of a ring; with two members it would repeat the one the loop above
        // has just added.
        if (d.routes[r].ring != 0 && m.size() > 2) join(m.back().station, m.front().station);
    }
    return next;
}

}  // namespace

// Starts with everything marked, narrows to the named routes, then to the surroundings of one
// station. When error is set, the marks may be half done and do not describe a selection.
Selection Select(const dataset::Data& d, dataset::Labels& labels, const DotOptions& o) {
    Selection sel;
    sel.station.assign(d.stations.size(), 1);
    sel.route.assign(d.routes.size(), 1);
    if (o.routes.empty() && !o.around) return sel;
    sel.whole = false;

    if (!o.routes.empty()) {
        sel.route.assign(d.routes.size(), 0);
        sel.error = MarkRoutes(d, labels, o.routes, &sel.route);
        if (!sel.error.empty()) return sel;
        sel.station.assign(d.stations.size(), 0);
        for (size_t r = 0; r < d.routes.size(); ++r) {
            if (!sel.route[r]) continue;
            for (const dataset::StoredMember& m : d.routes[r].members)
                if (m.station >= 0 && static_cast<size_t>(m.station) < d.stations.size())
                    sel.station[static_cast<size_t>(m.station)] = 1;
        }
    }
    if (o.around) {
        int32_t from = -1;
        sel.error = FindOne(d, labels, *o.around, &from);
        if (!sel.error.empty()) return sel;
        const std::vector<std::vector<int32_t>> next = Neighbours(d, sel.route);
        std::vector<int> hops(d.stations.size(), -1);
        std::deque<int32_t> todo{from};
        hops[static_cast<size_t>(from)] = 0;
        while (!todo.empty()) {
            const int32_t s = todo.front();
            todo.pop_front();
            // A station at the limit is drawn but not expanded. With hops 2 along stations 1-2-3-4
            // from 1, station 2 gets 1 and 3 gets 2, so 4 is not reached; a limit of 0 leaves just
            // the start.
            if (hops[static_cast<size_t>(s)] >= o.hops) continue;
            for (const int32_t t : next[static_cast<size_t>(s)]) {
                // The queue is first in, first out, so the first count a station gets is its
                // smallest; skipping it later also ends the walk round rings and over segments
                // that several routes share.
                if (hops[static_cast<size_t>(t)] >= 0) continue;
                hops[static_cast<size_t>(t)] = hops[static_cast<size_t>(s)] + 1;
                todo.push_back(t);
            }
        }
        // Replaces the marks made from the routes. The start has 0 hops and is drawn even when
        // none of the marked routes calls there.
        for (size_t s = 0; s < d.stations.size(); ++s) sel.station[s] = hops[s] >= 0;
        // The legend names the routes that serve a station drawn.
        for (size_t r = 0; r < d.routes.size(); ++r) {
            if (!sel.route[r]) continue;
            bool serves = false;
            for (const dataset::StoredMember& m : d.routes[r].members) serves |= sel.Station(m.station);
            sel.route[r] = serves;
        }
    }
    return sel;
}

}  // namespace kest::graph
