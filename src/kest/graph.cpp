// kest graph FILE [-o OUT] [--links] [--lenient]: the network as a Graphviz
// DOT graph. By default one vertex per station and, for each route, an edge
// between each two consecutive members (and from the last back to the first
// on a loop line), coloured and labelled by route, with a legend of the
// routes. --links draws the transfer graph itself: one vertex per link and
// one edge per node, labelled with its cost.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "commands.h"
#include "labels.h"
#include "load.h"
#include "output.h"
#include "text_out.h"

namespace kest::cmd {
namespace {

using namespace std::string_view_literals;

struct Options {
    std::string file, output;
    bool links = false;
    bool lenient = false;
    bool force = false;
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

// The colour's seven characters.
char* PutColour(char* p, int32_t route) {
    std::memcpy(p, Colour(route), 7);
    return p + 7;
}

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// Shown as the \xHH that stands for an undecodable byte; in a DOT string
// the backslash itself needs escaping.
char* PutControl(char* p, unsigned char c, bool dot) {
    constexpr char kHex[] = "0123456789ABCDEF";
    p = dot ? out::Put(p, "\\\\x") : out::Put(p, "\\x");
    *p++ = kHex[c >> 4];
    *p++ = kHex[c & 0xF];
    return p;
}

// The longest form of a text of n bytes in DOT or HTML.
constexpr size_t MaxEscaped(size_t n) { return 6 * n; }

// Text for the inside of a DOT quoted string, showing it as it stands:
// quotes and backslashes escaped (so that no escape sequence of Graphviz is
// formed), control characters written as \xHH.
char* PutDot(char* p, std::string_view text) {
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            *p++ = '\\';
            *p++ = ch;
        } else if (IsControl(c)) {
            p = PutControl(p, c, true);
        } else {
            *p++ = ch;
        }
    }
    return p;
}

// Text inside an HTML-like label.
char* PutHtml(char* p, std::string_view text) {
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (ch) {
            case '&': p = out::Put(p, "&amp;"); break;
            case '<': p = out::Put(p, "&lt;"); break;
            case '>': p = out::Put(p, "&gt;"); break;
            case '"': p = out::Put(p, "&quot;"); break;
            default:
                if (IsControl(c))
                    p = PutControl(p, c, false);
                else
                    *p++ = ch;
        }
    }
    return p;
}

// A vertex or edge name: a letter and a number, which DOT takes unquoted.
[[gnu::always_inline]] inline char* PutId(char* p, char kind, uint32_t n) {
    *p++ = kind;
    return out::PutUint(p, n);
}

// Copies n bytes from a text with kCopy readable bytes at `from` into room
// for as many: most labels are short and take one copy of fixed length.
constexpr size_t kCopy = 32;
[[gnu::always_inline]] inline char* Copy(char* p, const char* from, size_t n) {
    if (n <= kCopy)
        std::memcpy(p, from, kCopy);
    else
        std::memcpy(p, from, n);
    return p + n;
}

// The labels of the stations and routes as DOT text, each distinct name
// made DOT once however many vertices and edges show it, and the names of
// the routes as decoded for the legend.
class DotNames {
  public:
    explicit DotNames(const dataset::Data& d) : labels_(d) {
        store_.reserve(std::min<size_t>(d.name_text.size(), 1 << 20) + 4096);
        station_.reserve(d.stations.size());
        for (size_t s = 0; s < d.stations.size(); ++s)
            station_.push_back(Label(labels_.StationSlot(static_cast<int32_t>(s)), "station #", s));
        route_.reserve(d.routes.size());
        for (size_t r = 0; r < d.routes.size(); ++r) {
            const uint32_t slot = labels_.RouteSlot(static_cast<int32_t>(r));
            route_.push_back(Label(slot, "route #", r));
            route_slot_.push_back(slot);
        }
        store_.append(kCopy, '\0');  // for Copy
    }

    // The label of station s, or "station #s" where it has no name or is
    // not in the table; the same for route r. They hold kCopy bytes or
    // more; the views last until the next call.
    std::string_view Station(int32_t s) {
        if (s >= 0 && static_cast<size_t>(s) < station_.size()) return View(station_[static_cast<size_t>(s)]);
        return Spare("station #", s);
    }
    std::string_view Route(int32_t r) {
        if (r >= 0 && static_cast<size_t>(r) < route_.size()) return View(route_[static_cast<size_t>(r)]);
        return Spare("route #", r);
    }
    // Route r's name as decoded, for the legend (r is in the table).
    std::string_view RouteText(size_t r) {
        // A name that is there but empty stays empty.
        if (route_slot_[r] != 0) return labels_.Text(route_slot_[r]);
        return Spare("route #", static_cast<int64_t>(r));
    }

  private:
    struct Span {
        uint32_t at = kNone, size = 0;
    };
    static constexpr uint32_t kNone = 0xFFFFFFFF;

    std::string_view View(Span s) const { return std::string_view(store_).substr(s.at, s.size); }

    std::string_view Spare(const char* what, int64_t n) {
        // Digits and a sign only: nothing for DOT to escape.
        spare_ = what + std::to_string(n);
        spare_.append(kCopy, '\0');
        return std::string_view(spare_).substr(0, spare_.size() - kCopy);
    }

    Span Label(uint32_t slot, const char* what, size_t n) {
        if (slot != 0 && slot < by_slot_.size() && by_slot_[slot].at != kNone) return by_slot_[slot];
        return NewLabel(slot, what, n);
    }

    // The label of a slot met for the first time, or of a name not fetched.
    [[gnu::noinline]] Span NewLabel(uint32_t slot, const char* what, size_t n) {
        if (slot == 0) {
            const std::string text = what + std::to_string(n);
            const Span s{static_cast<uint32_t>(store_.size()), static_cast<uint32_t>(text.size())};
            store_ += text;
            return s;
        }
        if (slot >= by_slot_.size()) by_slot_.resize(std::max<size_t>(2 * by_slot_.size(), labels_.Slots() + 1));
        Span& span = by_slot_[slot];
        const std::string_view text = labels_.Text(slot);
        span.at = static_cast<uint32_t>(store_.size());
        char buf[MaxEscaped(128)];
        if (MaxEscaped(text.size()) <= sizeof buf) {
            store_.append(buf, static_cast<size_t>(PutDot(buf, text) - buf));
        } else {
            store_.resize(span.at + MaxEscaped(text.size()));
            store_.resize(static_cast<size_t>(PutDot(store_.data() + span.at, text) - store_.data()));
        }
        span.size = static_cast<uint32_t>(store_.size() - span.at);
        return span;
    }

    dataset::Labels labels_;
    std::vector<Span> by_slot_;  // each distinct name's DOT text in store_
    std::vector<Span> station_, route_;
    std::vector<uint32_t> route_slot_;  // 0: the route has no name
    std::string store_;
    std::string spare_;
};

// The routes with their colours, as the graph's label under the drawing.
void PutLegend(const dataset::Data& d, DotNames& names, out::Buffer& w) {
    if (d.routes.empty()) return;
    w.Raw("  label=<<table border=\"0\" cellspacing=\"2\" cellpadding=\"2\">");
    w.Raw("<tr><td colspan=\"2\" align=\"left\"><b>Routes</b></td></tr>");
    for (size_t r = 0; r < d.routes.size(); ++r) {
        const std::string_view text = names.RouteText(r);
        char* p = w.Room(96 + MaxEscaped(text.size()));
        p = out::Put(p, "<tr><td bgcolor=\"");
        p = out::Put(p, Colour(static_cast<int32_t>(r)));
        p = out::Put(p, "\" width=\"30\"></td><td align=\"left\">");
        p = PutHtml(p, text);
        w.End(out::Put(p, "</td></tr>"));
    }
    w.Raw("</table>>;\n");
}

void PutHead(const char* kind, const char* name, const char* graph_attrs, const char* node_attrs,
             out::Buffer& w) {
    w.Raw(kind);
    w.Raw(" ");
    w.Raw(name);
    w.Raw(" {\n  graph [fontname=\"sans-serif\", labelloc=b, labeljust=l");
    w.Raw(graph_attrs);
    w.Raw("];\n  node [fontname=\"sans-serif\", fontsize=10");
    w.Raw(node_attrs);
    w.Raw("];\n  edge [fontname=\"sans-serif\", fontsize=8];\n");
}

constexpr size_t kNum = out::kMaxNumber;

void StationGraph(const dataset::Data& d, DotNames& names, out::Buffer& w) {
    // Laid out like a map (neato) rather than in ranks; `dot -K` overrides it.
    PutHead("graph", "network", ", layout=neato, overlap=false, splines=true", "", w);
    PutLegend(d, names, w);
    const auto n = static_cast<int32_t>(d.stations.size());
    for (int32_t s = 0; s < n; ++s) {
        const std::string_view label = names.Station(s);
        char* p = w.Room(32 + kNum + kCopy + label.size());
        p = out::Put(p, "  ");
        p = PutId(p, 's', static_cast<uint32_t>(s));
        p = out::Put(p, " [label=\"");
        p = Copy(p, label.data(), label.size());
        w.End(out::Put(p, "\"];\n"));
    }
    std::string attrs;
    for (size_t r = 0; r < d.routes.size(); ++r) {
        const std::vector<dataset::StoredMember>& m = d.routes[r].members;
        const char* colour = Colour(static_cast<int32_t>(r));
        attrs.assign(" [color=\"");
        attrs += colour;
        attrs += "\", fontcolor=\"";
        attrs += colour;
        attrs += "\", label=\"";
        attrs += names.Route(static_cast<int32_t>(r));
        attrs += "\"];\n";
        auto edge = [&](const dataset::StoredMember& a, const dataset::StoredMember& b) {
            // A member outside the station table has no vertex to join.
            if (a.station < 0 || a.station >= n || b.station < 0 || b.station >= n) return;
            char* p = w.Room(16 + 2 * kNum + attrs.size());
            p = out::Put(p, "  ");
            p = PutId(p, 's', static_cast<uint32_t>(a.station));
            p = out::Put(p, " -- ");
            p = PutId(p, 's', static_cast<uint32_t>(b.station));
            w.End(out::Put(p, attrs));
        };
        for (size_t j = 1; j < m.size(); ++j) edge(m[j - 1], m[j]);
        // A loop line closes from its last member back to its first; with two
        // members that segment is the one already drawn.
        if (d.routes[r].ring != 0 && m.size() > 2) edge(m.back(), m.front());
    }
    w.Raw("}\n");
}

void LinkGraph(const dataset::Data& d, DotNames& names, out::Buffer& w) {
    PutHead("digraph", "links", "", ", shape=box", w);
    PutLegend(d, names, w);
    const size_t n = d.links.size();
    for (size_t l = 0; l < n; ++l) {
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
        const bool has_route = k.r_id >= 0 && static_cast<size_t>(k.r_id) < d.routes.size();
        p = w.Room(64 + 2 * kNum + kCopy + route.size());
        p = Copy(p, route.data(), route.size());
        p = out::Put(p, "\\nlink ");
        p = out::PutUint(p, l);
        p = out::Put(p, "\", color=\"");
        p = PutColour(p, has_route ? k.r_id : -1);
        w.End(out::Put(p, "\"];\n"));
    }
    // A target that is not a link of the file (a file with errors) gets a
    // vertex of its own, so that every node still shows.
    std::vector<bool> missing_drawn(0x8000, false);
    for (const dataset::GraphNode& node : d.nodes) {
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
    w.Raw("}\n");
}

int Run(const Options& o) {
    output::Output out = output::Output::File(o.output, o.force);
    if (!out.Check({o.file})) {
        cli::Error(out.error());
        return cli::kUsage;
    }
    int status = cli::kOk;
    const std::optional<cli::Loaded> loaded = cli::LoadChecked(o.file, o.lenient, &status, cli::Notices::kErrors);
    if (!loaded) return status;
    const dataset::Data& d = loaded->read.data;
    DotNames names(d);
    // The graph goes out a piece at a time: to a stream as it is made, to a
    // file that takes its name only at the end, so that a reader of it never
    // sees half a graph.
    if (!out.Open()) {
        cli::Error(out.error());
        return cli::kUsage;
    }
    out::Buffer w([&out](std::string_view piece) { return out.Write(piece); });
    if (o.links)
        LinkGraph(d, names, w);
    else
        StationGraph(d, names, w);
    w.Flush();  // a failed write is Commit's to report
    if (!out.Commit()) {
        cli::Error(out.error());
        return cli::kUsage;
    }
    return cli::kOk;
}

}  // namespace

void AddGraph(CLI::App& app, cli::Action* action) {
    auto o = std::make_shared<Options>();
    CLI::App* sub = app.add_subcommand("graph", "Write the network as a Graphviz DOT graph");
    sub->add_option("FILE", o->file, "the data file")->required();
    sub->add_option("-o,--output", o->output, "write the graph to FILE instead of standard output")
        ->type_name("FILE");
    sub->add_flag("--force", o->force, "replace FILE if it exists");
    sub->add_flag("--links", o->links, "one vertex per link and one edge per node, with its cost");
    sub->add_flag("--lenient", o->lenient, "go on with a file that kest check finds errors in");
    sub->footer(
        "The stations are joined by their routes; with --links the graph is the transfer graph itself.\n\n"
        "Examples:\n"
        "  kest graph network.dat | dot -Tsvg -o network.svg\n"
        "  kest graph --links network.dat -o links.dot");
    sub->callback([action, o] { *action = [o] { return Run(*o); }; });
}

}  // namespace kest::cmd
