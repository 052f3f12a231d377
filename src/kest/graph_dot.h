// The network as a Graphviz DOT graph, for `kest graph` and for anything
// else that draws it (a server that lays the text out in process): what to
// draw, which part of it, and how Graphviz is to lay it out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/reader.h"

namespace kest::graph {

enum class Kind {
    kStations,  // a vertex per station, an edge per two consecutive members of a route
    kLinks,     // a vertex per link, an edge per node
};

struct DotOptions {
    Kind kind = Kind::kStations;
    // Only these routes (each a name or #INDEX) and their stations; empty:
    // every route.
    std::vector<std::string> routes;
    // Only the stations within `hops` steps along the drawn routes of this
    // one (a name, a reading or #INDEX).
    std::optional<std::string> around;
    int hops = 2;
    // The layout engine the graph names. Empty: none, so that the program
    // that lays it out chooses (`sfdp -Tsvg`, `dot -Kneato`); "auto": the
    // one SuggestedEngine gives for the graph's size.
    std::string layout;
    // Each edge of the station graph labelled with its route's name.
    bool edge_labels = false;
};

// The layout engines a graph may name.
const std::vector<std::string>& Engines();

// The engine that lays out a graph of this kind and this many vertices in
// good time: for stations neato's map-like drawing, for links dot's ranks,
// while they are quick; sfdp's multilevel drawing beyond.
const char* SuggestedEngine(Kind kind, std::size_t vertices);

struct DotResult {
    std::string error;          // not empty: an unknown route or station, and nothing written
    bool write_failed = false;  // the sink refused a piece
    std::size_t vertices = 0, edges = 0;  // drawn, not counting invisible ties
    std::string engine;  // the engine named, or the one suggested when none is
    bool ok() const { return error.empty() && !write_failed; }
};

// Writes the graph through sink, a piece at a time.
using Sink = std::function<bool(std::string_view)>;
DotResult WriteDot(const dataset::Data& d, const DotOptions& o, const Sink& sink);

// The whole graph in memory, appended to *out.
DotResult Dot(const dataset::Data& d, const DotOptions& o, std::string* out);

}  // namespace kest::graph
