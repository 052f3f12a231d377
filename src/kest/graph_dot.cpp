// The DOT text of a graph. How it is laid out depends on its size, so that
// every graph the format allows is drawn in good time: curved edges and
// overlap removal cost Graphviz more than the rest of the layout on a large
// graph, so they are asked for only while the graph is small, and the
// vertices that no edge reaches are tied into one block (a square grid of
// invisible edges) instead of being left as thousands of components to pack.
#include <algorithm>
#include <cmath>

#include "kest/graph_dot.h"
#include "kest/graph_select.h"
#include "kest/graph_text.h"

namespace kest::graph {
namespace {

// Edges drawn as splines up to this many; straight beyond.
constexpr size_t kSplineEdges = 300;
// Overlapping vertices moved apart up to this many vertices.
constexpr size_t kOverlapVertices = 5000;
// neato (stations) or dot (links) up to this many vertices, sfdp beyond.
constexpr size_t kNeatoVertices = 500;
constexpr size_t kDotVertices = 200;

// Twelve colours, distinct on a white background and for the common forms
// of colour blindness, times five line styles: 60 routes each drawn their
// own way before one repeats.
constexpr const char* kColours[] = {"#1f77b4", "#d62728", "#2ca02c", "#ff7f0e", "#9467bd", "#8c564b",
                                    "#e377c2", "#17becf", "#bcbd22", "#7f7f7f", "#393b79", "#637939"};
constexpr size_t kNumColours = sizeof kColours / sizeof kColours[0];
// The DOT style, and the word for it in the legend ("" for solid lines).
struct LineStyle {
    const char* attr;
    const char* word;
};
constexpr LineStyle kStyles[] = {
    {"", ""}, {", style=dashed", "dashed"}, {", style=dotted", "dotted"},
    {", style=bold", "bold"}, {", style=\"bold,dashed\"", "bold, dashed"}};
constexpr size_t kNumStyles = sizeof kStyles / sizeof kStyles[0];

const char* Colour(int32_t route) { return route < 0 ? "#000000" : kColours[static_cast<size_t>(route) % kNumColours]; }
const LineStyle& Style(int32_t route) {
    return route < 0 ? kStyles[0] : kStyles[(static_cast<size_t>(route) / kNumColours) % kNumStyles];
}

constexpr size_t kNum = out::kMaxNumber;

// The drawn graph before it is written: its edges, so that the size is known
// for the head and the vertices without an edge can be tied together.
struct Edge {
    uint32_t a, b;
    int32_t route;  // station graph: the route; link graph: the node index
};

struct Plan {
    std::vector<uint32_t> vertices;  // in the order written
    std::vector<Edge> edges;
    std::vector<uint32_t> loose;  // vertices without an edge
};

void FindLoose(Plan& p, size_t ids) {
    std::vector<uint8_t> has(ids, 0);
    for (const Edge& e : p.edges) {
        if (e.a < ids) has[e.a] = 1;
        if (e.b < ids) has[e.b] = 1;
    }
    for (uint32_t v : p.vertices)
        if (!has[v]) p.loose.push_back(v);
}

Plan StationPlan(const dataset::Data& d, const Selection& sel) {
    Plan p;
    const auto n = static_cast<int32_t>(d.stations.size());
    for (int32_t s = 0; s < n; ++s)
        if (sel.Station(s)) p.vertices.push_back(static_cast<uint32_t>(s));
    for (size_t r = 0; r < d.routes.size(); ++r) {
        if (!sel.Route(static_cast<int32_t>(r))) continue;
        const std::vector<dataset::StoredMember>& m = d.routes[r].members;
        auto edge = [&](const dataset::StoredMember& a, const dataset::StoredMember& b) {
            // A member outside the station table has no vertex to join.
            if (!sel.Station(a.station) || !sel.Station(b.station)) return;
            p.edges.push_back({static_cast<uint32_t>(a.station), static_cast<uint32_t>(b.station),
                               static_cast<int32_t>(r)});
        };
        for (size_t j = 1; j < m.size(); ++j) edge(m[j - 1], m[j]);
        // A loop line closes from its last member back to its first; with two
        // members that segment is the one already drawn.
        if (d.routes[r].ring != 0 && m.size() > 2) edge(m.back(), m.front());
    }
    FindLoose(p, d.stations.size());
    return p;
}

bool LinkDrawn(const dataset::Data& d, const Selection& sel, size_t l) {
    return sel.whole || (sel.Station(d.links[l].s_id) && sel.Route(d.links[l].r_id));
}

Plan LinkPlan(const dataset::Data& d, const Selection& sel) {
    Plan p;
    for (size_t l = 0; l < d.links.size(); ++l)
        if (LinkDrawn(d, sel, l)) p.vertices.push_back(static_cast<uint32_t>(l));
    for (size_t k = 0; k < d.nodes.size(); ++k) {
        const dataset::GraphNode& node = d.nodes[k];
        // The whole graph shows every node, also one to a target that is no
        // link of the file; a part shows the nodes between its links.
        const bool drawn = sel.whole || (node.link < d.links.size() && node.target < d.links.size() &&
                                         LinkDrawn(d, sel, node.link) && LinkDrawn(d, sel, node.target));
        if (drawn) p.edges.push_back({node.link, node.target, static_cast<int32_t>(k)});
    }
    FindLoose(p, std::max<size_t>(d.links.size(), 0x8000));
    return p;
}

void PutHead(const char* kind, const char* name, const char* node_attrs, const Plan& p,
             const std::string& layout, const char* suggested, out::Buffer& w) {
    if (layout.empty()) {
        w.Raw("// No layout engine named: ");
        w.Raw(suggested);
        w.Raw(" suits this graph's size (dot -K");
        w.Raw(suggested);
        w.Raw(" -Tsvg).\n");
    }
    w.Raw(kind);
    w.Raw(" ");
    w.Raw(name);
    w.Raw(" {\n  graph [fontname=\"sans-serif\", labelloc=b, labeljust=l, outputorder=edgesfirst");
    w.Raw(p.vertices.size() <= kOverlapVertices ? ", overlap=false" : "");
    w.Raw(p.edges.size() <= kSplineEdges ? ", splines=true" : ", splines=false");
    if (!layout.empty()) {
        w.Raw(", layout=");
        w.Raw(layout);
    }
    w.Raw("];\n  node [fontname=\"sans-serif\", fontsize=10");
    w.Raw(node_attrs);
    w.Raw("];\n  edge [fontname=\"sans-serif\", fontsize=8];\n");
}

// The routes drawn with their colours and styles, as the graph's label.
void PutLegend(const dataset::Data& d, const Selection& sel, DotNames& names, out::Buffer& w) {
    if (std::find(sel.route.begin(), sel.route.end(), 1) == sel.route.end()) return;
    w.Raw("  label=<<table border=\"0\" cellspacing=\"2\" cellpadding=\"2\">");
    w.Raw("<tr><td colspan=\"2\" align=\"left\"><b>Routes</b></td></tr>");
    for (size_t r = 0; r < d.routes.size(); ++r) {
        if (!sel.route[r]) continue;
        const std::string_view text = names.RouteText(r);
        const LineStyle& style = Style(static_cast<int32_t>(r));
        char* p = w.Room(128 + MaxEscaped(text.size()));
        p = out::Put(p, "<tr><td bgcolor=\"");
        p = out::Put(p, Colour(static_cast<int32_t>(r)));
        p = out::Put(p, "\" width=\"30\"></td><td align=\"left\">");
        p = PutHtml(p, text);
        if (*style.word) {
            p = out::Put(p, " (");
            p = out::Put(p, style.word);
            p = out::Put(p, ")");
        }
        w.End(out::Put(p, "</td></tr>"));
    }
    w.Raw("</table>>;\n");
}

// The loose vertices in rows of the square root of their number, each tied
// to the next in its row and to the one below: a chain per row and one per
// column, in a subgraph whose edges are invisible.
void PutTies(const Plan& p, char kind, const char* join, out::Buffer& w) {
    const size_t n = p.loose.size();
    if (n < 2) return;
    const auto width = static_cast<size_t>(std::ceil(std::sqrt(static_cast<double>(n))));
    auto chain = [&](size_t first, size_t step, size_t count) {
        if (count < 2) return;
        w.Raw("    ");
        for (size_t k = 0; k < count; ++k) {
            char* q = w.Room(16 + kNum);
            if (k > 0) q = out::Put(q, join);
            w.End(PutId(q, kind, p.loose[first + k * step]));
        }
        w.Raw(";\n");
    };
    w.Raw("  subgraph loose {\n    edge [style=invis];\n");
    for (size_t row = 0; row < n; row += width) chain(row, 1, std::min(width, n - row));
    for (size_t col = 0; col < width && col < n; ++col) chain(col, width, (n - col + width - 1) / width);
    w.Raw("  }\n");
}

void StationGraph(const dataset::Data& d, const Selection& sel, const Plan& plan, const DotOptions& o,
                  DotNames& names, out::Buffer& w) {
    PutHead("graph", "network", "", plan, o.layout, SuggestedEngine(Kind::kStations, plan.vertices.size()), w);
    PutLegend(d, sel, names, w);
    for (const uint32_t s : plan.vertices) {
        const std::string_view label = names.Station(static_cast<int32_t>(s));
        char* p = w.Room(32 + kNum + kCopy + label.size());
        p = out::Put(p, "  ");
        p = PutId(p, 's', s);
        p = out::Put(p, " [label=\"");
        p = Copy(p, label.data(), label.size());
        w.End(out::Put(p, "\"];\n"));
    }
    std::string attrs;
    int32_t route = -1;
    for (const Edge& e : plan.edges) {
        if (e.route != route) {
            route = e.route;
            const char* colour = Colour(route);
            attrs.assign(" [color=\"").append(colour).append("\"").append(Style(route).attr);
            if (o.edge_labels)
                attrs.append(", fontcolor=\"").append(colour).append("\", label=\"").append(names.Route(route)).append("\"");
            attrs += "];\n";
        }
        char* p = w.Room(16 + 2 * kNum + attrs.size());
        p = out::Put(p, "  ");
        p = PutId(p, 's', e.a);
        p = out::Put(p, " -- ");
        p = PutId(p, 's', e.b);
        w.End(out::Put(p, attrs));
    }
    PutTies(plan, 's', " -- ", w);
    w.Raw("}\n");
}

void LinkVertex(const dataset::Data& d, size_t l, DotNames& names, out::Buffer& w) {
    const dataset::StoredLink& k = d.links[l];
    // A link whose station or route is not in its table is labelled
    // "station #s" or "route #r".
    const std::string_view station = names.Station(k.s_id);
    char* p = w.Room(64 + 2 * kNum + kCopy + station.size());
    p = out::Put(p, "  ");
    p = PutId(p, 'l', static_cast<uint32_t>(l));
    p = out::Put(p, " [label=\"");
    p = Copy(p, station.data(), station.size());
    w.End(out::Put(p, "\\n"));
    const std::string_view route = names.Route(k.r_id);
    const int32_t r = k.r_id >= 0 && static_cast<size_t>(k.r_id) < d.routes.size() ? k.r_id : -1;
    p = w.Room(96 + 2 * kNum + kCopy + route.size());
    p = Copy(p, route.data(), route.size());
    p = out::Put(p, "\\nlink ");
    p = out::PutUint(p, l);
    p = out::Put(p, "\", color=\"");
    p = out::Put(p, Colour(r));
    p = out::Put(p, "\"");
    p = out::Put(p, Style(r).attr);
    w.End(out::Put(p, "];\n"));
}

void LinkGraph(const dataset::Data& d, const Selection& sel, const Plan& plan, const DotOptions& o,
               DotNames& names, out::Buffer& w) {
    PutHead("digraph", "links", ", shape=box", plan, o.layout, SuggestedEngine(Kind::kLinks, plan.vertices.size()), w);
    PutLegend(d, sel, names, w);
    for (const uint32_t l : plan.vertices) LinkVertex(d, l, names, w);
    // A target that is not a link of the file (a file with errors) gets a
    // vertex of its own, so that every node still shows.
    const size_t n = d.links.size();
    std::vector<bool> missing_drawn(0x8000, false);
    for (const Edge& e : plan.edges) {
        const dataset::GraphNode& node = d.nodes[static_cast<size_t>(e.route)];
        char* p = w.Room(128 + 4 * kNum);
        if (node.target >= n && !missing_drawn[node.target]) {
            missing_drawn[node.target] = true;
            p = out::Put(p, "  ");
            p = PutId(p, 'l', node.target);
            p = out::Put(p, " [label=\"link ");
            p = out::PutUint(p, node.target);
            p = out::Put(p, "\\n(missing)\", style=dashed, color=red];\n");
        }
        p = out::Put(p, "  ");
        p = PutId(p, 'l', node.link);
        p = out::Put(p, " -> ");
        p = PutId(p, 'l', node.target);
        p = out::Put(p, " [label=\"");
        p = out::PutUint(p, node.value);
        w.End(node.cancelled ? out::Put(p, " (cancelled)\", style=dashed];\n") : out::Put(p, "\"];\n"));
    }
    PutTies(plan, 'l', " -> ", w);
    w.Raw("}\n");
}

}  // namespace

const std::vector<std::string>& Engines() {
    static const std::vector<std::string> engines = {"auto", "neato", "sfdp", "fdp", "dot", "circo", "twopi", "osage", "patchwork"};
    return engines;
}

const char* SuggestedEngine(Kind kind, std::size_t vertices) {
    if (kind == Kind::kLinks) return vertices <= kDotVertices ? "dot" : "sfdp";
    return vertices <= kNeatoVertices ? "neato" : "sfdp";
}

DotResult WriteDot(const dataset::Data& d, const DotOptions& o, const Sink& sink) {
    DotResult result;
    DotNames names(d);
    const Selection sel = Select(d, names.labels(), o);
    if (!sel.error.empty()) {
        result.error = sel.error;
        return result;
    }
    const Plan plan = o.kind == Kind::kLinks ? LinkPlan(d, sel) : StationPlan(d, sel);
    result.vertices = plan.vertices.size();
    result.edges = plan.edges.size();
    const char* suggested = SuggestedEngine(o.kind, plan.vertices.size());
    DotOptions named = o;
    if (named.layout == "auto") named.layout = suggested;
    result.engine = named.layout.empty() ? suggested : named.layout;
    out::Buffer w(sink);
    if (o.kind == Kind::kLinks)
        LinkGraph(d, sel, plan, named, names, w);
    else
        StationGraph(d, sel, plan, named, names, w);
    result.write_failed = !w.Flush();
    return result;
}

DotResult Dot(const dataset::Data& d, const DotOptions& o, std::string* out) {
    return WriteDot(d, o, [out](std::string_view piece) {
        out->append(piece);
        return true;
    });
}

}  // namespace kest::graph
