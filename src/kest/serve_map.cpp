// GET /api/graph.svg: the map, as kest graph draws the network, laid out
// and rendered to SVG here by the Graphviz library. A network too large to
// read as one picture is drawn in part: around a station, a route, or the
// routes of a planned path.
#include <graphviz/gvc.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <string>

#include "kest/graph_dot.h"
#include "kest/serve_api.h"

namespace kest::serve {

namespace {

// Beyond this many stations the whole network is not drawn: a part is.
constexpr std::size_t kWholeStations = 400;

// The Graphviz library keeps state of its own between calls (its plugins,
// its layout's globals, a cache of text sizes that outlives the context it
// was filled in): one layout at a time, all in the one context of the
// process, which is never freed.
std::mutex& GraphvizLock() {
    static std::mutex lock;
    return lock;
}

// DOT text laid out with the engine and rendered as SVG; empty on failure.
std::string Render(const std::string& dot, const std::string& engine) {
    std::lock_guard<std::mutex> hold(GraphvizLock());
    static GVC_t* const gvc = gvContext();
    if (!gvc) return {};
    std::string svg;
    if (Agraph_t* g = agmemread(dot.c_str())) {
        if (gvLayout(gvc, g, engine.c_str()) == 0) {
            char* data = nullptr;
            unsigned int size = 0;
            if (gvRenderData(gvc, g, "svg", &data, &size) == 0 && data) svg.assign(data, size);
            gvFreeRenderData(data);
            gvFreeLayout(gvc, g);
        }
        agclose(g);
    }
    return svg;
}

// What to draw, from the parameters; an error reply where they ask for
// nothing this file has.
std::optional<Reply> Choose(const Snapshot& s, const Params& p, graph::DotOptions* o) {
    const dataset::Data& d = s.read.data;
    int64_t station = -1, route = -1, hops = 2;
    std::string from, to;
    if (auto e = api::Int(p, "station", 0, 0x7FFF, -1, &station)) return e;
    if (auto e = api::Int(p, "route", 0, 0x7FFF, -1, &route)) return e;
    if (auto e = api::Int(p, "hops", 0, 10, 2, &hops)) return e;
    if (auto e = api::Text(p, "from", &from)) return e;
    if (auto e = api::Text(p, "to", &to)) return e;
    if (station >= static_cast<int64_t>(d.stations.size()))
        return Error(404, "there is no station " + std::to_string(station));
    if (route >= static_cast<int64_t>(d.routes.size())) return Error(404, "there is no route " + std::to_string(route));
    if (from.empty() != to.empty()) return Error(400, "a path needs both from=... and to=...");
    if (station >= 0) {
        o->around = "#" + std::to_string(station);
        o->hops = static_cast<int>(hops);
    }
    if (route >= 0) o->routes.push_back("#" + std::to_string(route));
    if (!from.empty()) {
        // The routes the cheapest path rides, which the page marks it on.
        int32_t a = 0, b = 0;
        if (auto e = api::ResolveStation(s, from, &a)) return e;
        if (auto e = api::ResolveStation(s, to, &b)) return e;
        const std::optional<dataset::Path> path = dataset::FindRoute(d, s.graph, a, b);
        if (!path) return Error(404, "no path leads from " + from + " to " + to);
        std::vector<int32_t> rides;
        for (const dataset::PathStep& step : path->steps) {
            const int16_t r = d.links[step.link].r_id;
            if (r >= 0 && std::find(rides.begin(), rides.end(), r) == rides.end()) rides.push_back(r);
        }
        for (int32_t r : rides) o->routes.push_back("#" + std::to_string(r));
        if (rides.empty()) o->around = "#" + std::to_string(a);
    }
    if (!o->around && o->routes.empty() && d.stations.size() > kWholeStations)
        return Error(413, "the network has " + std::to_string(d.stations.size()) +
                              " stations, too many to read as one picture: choose a station or a route, and the "
                              "map shows the part around it");
    return std::nullopt;
}

}  // namespace

Reply GraphReply(const Snapshot& s, const Params& p) {
    if (auto e = api::Unknown(p, {"file", "station", "hops", "route", "from", "to"})) return *e;
    graph::DotOptions o;
    o.layout = "auto";
    if (auto e = Choose(s, p, &o)) return *e;
    std::string dot;
    const graph::DotResult drawn = graph::Dot(s.read.data, o, &dot);
    if (!drawn.ok()) return Error(404, drawn.error.empty() ? "the map could not be drawn" : drawn.error);
    Reply r;
    r.body = Render(dot, drawn.engine);
    if (r.body.empty()) return Error(503, "the map could not be laid out");
    r.type = "image/svg+xml";
    r.headers.push_back({"X-Kest-Stations-Shown", std::to_string(drawn.vertices)});
    r.headers.push_back({"X-Kest-Stations", std::to_string(s.read.data.stations.size())});
    return r;
}

}  // namespace kest::serve
