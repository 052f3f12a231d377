// kest graph FILE [-o OUT] [--links] [--route NAME...] [--around STATION
// [--hops N]] [--layout ENGINE] [--edge-labels] [--lenient]: the network as
// a Graphviz DOT graph (graph_dot.h). By default one vertex per station and,
// for each route, an edge between each two consecutive members (and from
// the last back to the first on a loop line), coloured and styled by route,
// with a legend of the routes. --links draws the transfer graph itself: one
// vertex per link and one edge per node, labelled with its cost.
#include <algorithm>
#include <memory>
#include <string>

#include "kest/commands.h"
#include "kest/graph_dot.h"
#include "kest/load.h"
#include "kest/output.h"

namespace kest::cmd {
namespace {

struct Options {
    std::string file, output;
    bool links = false;
    bool lenient = false;
    bool force = false;
    graph::DotOptions dot;
};

int Refused(const output::Output& out) {
    cli::Error(out.error());
    return cli::kUsage;
}

int Run(Options o) {
    o.dot.kind = o.links ? graph::Kind::kLinks : graph::Kind::kStations;
    output::Output out = output::Output::File(o.output, o.force);
    if (!out.Check({o.file})) return Refused(out);
    int status = cli::kOk;
    const std::optional<cli::Loaded> loaded = cli::LoadChecked(o.file, o.lenient, &status, cli::Notices::kErrors);
    if (!loaded) return status;
    const dataset::Data& d = loaded->read.data;
    // The graph goes out a piece at a time: to a stream as it is made, to a
    // file that takes its name only at the end, so that a reader of it never
    // sees half a graph; an unknown route or station is found before
    // anything is written, and the file is never made.
    if (!out.Open()) return Refused(out);
    const graph::DotResult r = graph::WriteDot(d, o.dot, [&out](std::string_view piece) { return out.Write(piece); });
    if (!r.error.empty()) {
        cli::Error(r.error);
        return cli::kUsage;
    }
    // A failed write is Commit's to report.
    return out.Commit() ? cli::kOk : Refused(out);
}

}  // namespace

void AddGraph(CLI::App& app, cli::Action* action) {
    auto o = std::make_shared<Options>();
    CLI::App* sub = app.add_subcommand("graph", "Write the network as a Graphviz DOT graph");
    sub->add_option("FILE", o->file, "the data file")->required();
    sub->add_option("-o,--output", o->output, "write the graph to FILE instead of standard output")
        ->type_name("FILE");
    cli::AddForce(*sub, o->force);
    sub->add_flag("--links", o->links, "one vertex per link and one edge per node, with its cost");
    sub->add_option("--route", o->dot.routes, "draw only these routes (names or #INDEX) and their stations")
        ->type_name("NAME")
        ->expected(1, -1);
    sub->add_option("--around", o->dot.around,
                    "draw only the stations within --hops steps of STATION (name, reading or #INDEX)")
        ->type_name("STATION");
    sub->add_option("--hops", o->dot.hops, "how far --around reaches along the routes (default 2)")
        ->type_name("N")
        ->check(CLI::NonNegativeNumber);
    sub->add_option("--layout", o->dot.layout,
                    "name the layout engine in the graph (auto: by its size); by default none is "
                    "named, so that dot -K chooses")
        ->type_name("ENGINE")
        ->check(CLI::IsMember(graph::Engines()));
    sub->add_flag("--edge-labels", o->dot.edge_labels, "label each edge with its route's name");
    sub->add_flag("--lenient", o->lenient, "go on with a file that kest check finds errors in");
    sub->footer(
        "The stations are joined by their routes; with --links the graph is the transfer graph itself. "
        "No layout engine is named unless --layout asks; the first line says which suits the graph's "
        "size.\n\n"
        "Examples:\n"
        "  kest graph network.dat | neato -Tsvg -o network.svg\n"
        "  kest graph network.dat --around 渋谷 | dot -Kneato -Tsvg -o part.svg\n"
        "  kest graph --links network.dat -o links.dot");
    sub->callback([action, o] { *action = [o] { return Run(*o); }; });
}

}  // namespace kest::cmd
