// kest graph FILE [-o OUT] [--links] [--lenient]: the network as a Graphviz
// DOT graph. By default one vertex per station and, for each route, an edge
// between each two consecutive members (and from the last back to the first
// on a loop line), coloured and labelled by route, with a legend of the
// routes. --links draws the transfer graph itself: one vertex per link and
// one edge per node, labelled with its cost.
#include <algorithm>
#include <charconv>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "commands.h"
#include "labels.h"
#include "load.h"
#include "staged_write.h"

namespace kest::cmd {
namespace {

using namespace std::string_view_literals;

struct Options {
    std::string file, output;
    bool links = false;
    bool lenient = false;
};

// Route colours, reused in turn when there are more routes: distinct on a
// white background and for the common forms of colour blindness.
constexpr const char* kPalette[] = {"#1f77b4", "#d62728", "#2ca02c", "#ff7f0e", "#9467bd",
                                    "#8c564b", "#e377c2", "#17becf", "#bcbd22", "#7f7f7f",
                                    "#393b79", "#637939"};
constexpr size_t kPaletteSize = sizeof kPalette / sizeof kPalette[0];

const char* Colour(int32_t route) {
    return route < 0 ? "#000000" : kPalette[static_cast<size_t>(route) % kPaletteSize];
}

void PutControl(unsigned char c, std::string& out, bool dot) {
    constexpr char kHex[] = "0123456789ABCDEF";
    // Shown as the \xHH that stands for an undecodable byte; in a DOT string
    // the backslash itself needs escaping.
    out += dot ? "\\\\x" : "\\x";
    out += kHex[c >> 4];
    out += kHex[c & 0xF];
}

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// Text for the inside of a DOT quoted string, showing it as it stands:
// quotes and backslashes escaped (so that no escape sequence of Graphviz is
// formed), control characters written as \xHH.
std::string DotText(std::string_view text) {
    auto special = [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return c == '"' || c == '\\' || IsControl(c);
    };
    if (std::none_of(text.begin(), text.end(), special)) return std::string(text);
    std::string out;
    out.reserve(text.size() + 8);
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (IsControl(c)) {
            PutControl(c, out, true);
        } else {
            out += ch;
        }
    }
    return out;
}

// Text inside an HTML-like label.
void AppendHtml(std::string_view text, std::string& out) {
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (ch) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default:
                if (IsControl(c))
                    PutControl(c, out, false);
                else
                    out += ch;
        }
    }
}

void AppendNumber(uint32_t n, std::string& out) {
    char buf[16];
    const auto r = std::to_chars(buf, buf + sizeof buf, n);
    out.append(buf, r.ptr);
}

// A vertex or edge name: a letter and a number, which DOT takes unquoted.
void AppendId(char kind, uint32_t n, std::string& out) {
    out += kind;
    AppendNumber(n, out);
}

// The names of the stations and routes, each ready for a DOT string.
struct Names {
    std::vector<std::string> station_dot, route_dot;
    std::vector<std::string> route_text;  // as decoded, for the legend
};

Names GetNames(const dataset::Data& d) {
    dataset::Labels labels(d);
    Names n;
    n.station_dot.reserve(d.stations.size());
    for (size_t s = 0; s < d.stations.size(); ++s)
        n.station_dot.push_back(DotText(labels.Station(static_cast<int32_t>(s))));
    for (size_t r = 0; r < d.routes.size(); ++r) {
        n.route_text.push_back(labels.Route(static_cast<int32_t>(r)));
        n.route_dot.push_back(DotText(n.route_text.back()));
    }
    return n;
}

// The routes with their colours, as the graph's label under the drawing.
void AppendLegend(const std::vector<std::string>& routes, std::string& out) {
    if (routes.empty()) return;
    out += "  label=<<table border=\"0\" cellspacing=\"2\" cellpadding=\"2\">";
    out += "<tr><td colspan=\"2\" align=\"left\"><b>Routes</b></td></tr>";
    for (size_t r = 0; r < routes.size(); ++r) {
        out += "<tr><td bgcolor=\"";
        out += Colour(static_cast<int32_t>(r));
        out += "\" width=\"30\"></td><td align=\"left\">";
        AppendHtml(routes[r], out);
        out += "</td></tr>";
    }
    out += "</table>>;\n";
}

void AppendHead(const char* kind, const char* name, const char* graph_attrs,
                const char* node_attrs, std::string& out) {
    out += kind;
    out += ' ';
    out += name;
    out += " {\n  graph [fontname=\"sans-serif\", labelloc=b, labeljust=l";
    out += graph_attrs;
    out += "];\n  node [fontname=\"sans-serif\", fontsize=10";
    out += node_attrs;
    out += "];\n  edge [fontname=\"sans-serif\", fontsize=8];\n";
}

std::string StationGraph(const dataset::Data& d) {
    const Names names = GetNames(d);
    std::string out;
    out.reserve(64 * (d.stations.size() + d.routes.size()) + 96 * d.links.size());
    // Laid out like a map (neato) rather than in ranks; `dot -K` overrides it.
    AppendHead("graph", "network", ", layout=neato, overlap=false, splines=true", "", out);
    AppendLegend(names.route_text, out);
    for (size_t s = 0; s < names.station_dot.size(); ++s) {
        out += "  "sv;
        AppendId('s', static_cast<uint32_t>(s), out);
        out += " [label=\""sv;
        out += names.station_dot[s];
        out += "\"];\n"sv;
    }
    const auto n = static_cast<int32_t>(names.station_dot.size());
    for (size_t r = 0; r < d.routes.size(); ++r) {
        const std::vector<dataset::StoredMember>& m = d.routes[r].members;
        const char* colour = Colour(static_cast<int32_t>(r));
        const std::string attrs = std::string(" [color=\"") + colour + "\", fontcolor=\"" + colour +
                                  "\", label=\"" + names.route_dot[r] + "\"];\n";
        auto edge = [&](const dataset::StoredMember& a, const dataset::StoredMember& b) {
            // A member outside the station table has no vertex to join.
            if (a.station < 0 || a.station >= n || b.station < 0 || b.station >= n) return;
            out += "  "sv;
            AppendId('s', static_cast<uint32_t>(a.station), out);
            out += " -- "sv;
            AppendId('s', static_cast<uint32_t>(b.station), out);
            out += attrs;
        };
        for (size_t j = 1; j < m.size(); ++j) edge(m[j - 1], m[j]);
        // A loop line closes from its last member back to its first; with two
        // members that segment is the one already drawn.
        if (d.routes[r].ring != 0 && m.size() > 2) edge(m.back(), m.front());
    }
    out += "}\n"sv;
    return out;
}

std::string LinkGraph(const dataset::Data& d) {
    const Names names = GetNames(d);
    std::string out;
    out.reserve(64 * d.routes.size() + 96 * d.links.size() + 40 * d.nodes.size());
    AppendHead("digraph", "links", "", ", shape=box", out);
    AppendLegend(names.route_text, out);
    dataset::Labels labels(d);  // for the odd link whose station or route is not in its table
    const size_t n = d.links.size();
    for (size_t l = 0; l < n; ++l) {
        const dataset::StoredLink& k = d.links[l];
        const bool has_station = k.s_id >= 0 && static_cast<size_t>(k.s_id) < names.station_dot.size();
        const bool has_route = k.r_id >= 0 && static_cast<size_t>(k.r_id) < names.route_dot.size();
        out += "  "sv;
        AppendId('l', static_cast<uint32_t>(l), out);
        out += " [label=\""sv;
        out += has_station ? names.station_dot[static_cast<size_t>(k.s_id)]
                           : DotText(labels.Station(k.s_id));
        out += "\\n"sv;
        out += has_route ? names.route_dot[static_cast<size_t>(k.r_id)] : DotText(labels.Route(k.r_id));
        out += "\\nlink "sv;
        AppendNumber(static_cast<uint32_t>(l), out);
        out += "\", color=\""sv;
        out += Colour(has_route ? k.r_id : -1);
        out += "\"];\n"sv;
    }
    // A target that is not a link of the file (a file with errors) gets a
    // vertex of its own, so that every node still shows.
    std::vector<bool> missing_drawn(0x8000, false);
    for (const dataset::GraphNode& node : d.nodes) {
        if (node.target >= n && !missing_drawn[node.target]) {
            missing_drawn[node.target] = true;
            out += "  "sv;
            AppendId('l', node.target, out);
            out += " [label=\"link "sv;
            AppendNumber(node.target, out);
            out += "\\n(missing)\", style=dashed, color=red];\n"sv;
        }
        out += "  "sv;
        AppendId('l', node.link, out);
        out += " -> "sv;
        AppendId('l', node.target, out);
        out += " [label=\""sv;
        AppendNumber(node.value, out);
        out += node.cancelled ? " (cancelled)\", style=dashed];\n"sv : "\"];\n"sv;
    }
    out += "}\n"sv;
    return out;
}

int Run(const Options& o) {
    int status = cli::kOk;
    const std::optional<cli::Loaded> loaded = cli::LoadChecked(o.file, o.lenient, &status, cli::Notices::kErrors);
    if (!loaded) return status;
    const dataset::Data& d = loaded->read.data;
    const std::string dot = o.links ? LinkGraph(d) : StationGraph(d);
    // A file is written whole to a temporary beside it and renamed into
    // place, so that a reader of it never sees half a graph.
    const bool ok = o.output.empty() || o.output == "-" ? cli::WriteStdout(dot)
                                                        : staged::WriteFile(o.output, dot);
    return ok ? cli::kOk : cli::kUsage;
}

}  // namespace

void AddGraph(CLI::App& app, cli::Action* action) {
    auto o = std::make_shared<Options>();
    CLI::App* sub = app.add_subcommand(
        "graph", "The network as a Graphviz DOT graph: stations joined by their routes, or "
                 "with --links the transfer graph itself");
    sub->add_option("FILE", o->file, "the data file")->required();
    sub->add_option("-o,--output", o->output, "write the graph to OUT instead of standard output")
        ->type_name("OUT");
    sub->add_flag("--links", o->links, "one vertex per link and one edge per node, with its cost");
    sub->add_flag("--lenient", o->lenient, "go on with a file that kest check finds errors in");
    sub->callback([action, o] { *action = [o] { return Run(*o); }; });
}

}  // namespace kest::cmd
