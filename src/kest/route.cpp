// kest route FILE FROM TO [--json] [--lenient]: the cheapest way from one
// station to another through the transfer graph, link by link, with the
// cost so far at each link and the total.
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "dataset/cp932.h"
#include "dataset/labels.h"
#include "dataset/route_search.h"
#include "kest/commands.h"
#include "kest/json_layout.h"
#include "kest/load.h"
#include "kest/text_out.h"

namespace kest::cmd {
namespace {

// Finds the cheapest path between two stations and prints it as text or JSON. AddRoute binds these
// options to the command line and leaves Run as the action to carry out. Run loads the file, turns
// both station arguments into indices with Resolve, and checks that each station has a link before
// it builds the graph and searches it. A path goes to Text or Json, and a missing path is also an
// answer on standard output, while a station that cannot be settled is reported through
// cli::Error.
struct Options {
    std::string file, from, to;
    bool json = false;
    bool lenient = false;
};

// The station the user means, or no value after a usage message.
std::optional<int32_t> Resolve(const dataset::Data& d, dataset::Labels& labels,
                               const std::string& text) {
    // The match also says how the text was taken (by_index, by_reading), which picks the wording
    // of the messages below.
    const dataset::StationMatch m = dataset::FindStation(d, text);
    switch (m.kind) {
        case dataset::StationMatch::Kind::kFound: return m.station;
        case dataset::StationMatch::Kind::kNone:
            if (m.by_index)
                cli::Error("route: there is no station " + text + " (the file has " +
                           std::to_string(d.stations.size()) + " stations)");
            else
                cli::Error("route: no station is named or read \"" + dataset::cp932::Shown(text) + "\"");
            return std::nullopt;
        case dataset::StationMatch::Kind::kAmbiguous: {
            std::string msg = "route: \"" + dataset::cp932::Shown(text) + "\" is the " +
                              (m.by_reading ? "reading" : "name") + " of " +
                              std::to_string(m.candidates.size()) + " stations (";
            for (size_t i = 0; i < m.candidates.size(); ++i) {
                const int32_t s = m.candidates[i];
                // Each candidate is listed with its index, so the user can copy one: stations 3
                // and 7, both named A, give "#3 A, #7 A", each followed by its reading if it has
                // one.
                msg += (i > 0 ? ", #" : "#") + std::to_string(s) + " " + labels.Station(s);
                if (const std::optional<std::string_view> y = labels.StationReading(s)) {
                    msg += " ";
                    msg += *y;
                }
            }
            cli::Error(msg + "); name one as #INDEX");
            return std::nullopt;
        }
    }
    // Each kind returns above; this covers a value outside the enumeration.
    return std::nullopt;
}

std::string Text(const dataset::Data& d, dataset::Labels& labels, const dataset::Path& p) {
    // The costs are right-aligned to the total's width, which relies on no step's cost having more
    // digits than the total.
    const size_t width = std::to_string(p.cost).size();
    std::string out;
    out.reserve(64 * p.steps.size() + 32);
    // Holds the route of the previous link. The start value is not compared, since the test below
    // needs i > 0.
    int32_t route = -1;
    char num[out::kMaxNumber];
    for (size_t i = 0; i < p.steps.size(); ++i) {
        const dataset::StoredLink& l = d.links[p.steps[i].link];
        // The mark goes on the first link of each route after the first.
        const bool change = i > 0 && l.r_id != route;
        route = l.r_id;
        // PutUint returns the end of the digits it wrote, so the difference is their count. Before
        // "::" the name out means the namespace, not the local string.
        const auto cost = static_cast<size_t>(out::PutUint(num, p.steps[i].cost) - num);
        out += change ? "* " : "  ";
        // With a total of 1250 and a step cost of 90, width is 4 and cost is 2, so two spaces go
        // in front.
        out.append(width - cost, ' ');
        out.append(num, cost);
        out += "  ";
        labels.AppendStation(l.s_id, out);
        out += "  ";
        labels.AppendRoute(l.r_id, out);
        out += "  (link ";
        out.append(num, static_cast<size_t>(out::PutUint(num, p.steps[i].link) - num));
        out += ")\n";
    }
    out += "total " + std::to_string(p.cost) + "\n";
    return out;
}

// What the JSON document says it is, and its version.
constexpr const char* kJsonFormat = "kest-route";
constexpr int kJsonFormatVersion = 1;

// No path is written as cost null and no steps. Names beside ids, under the
// keys every JSON document of kest uses (station_id, route_id).
std::string Json(dataset::Labels& labels, const dataset::Data& d, int32_t from, int32_t to,
                 const dataset::Path* p) {
    // The ordered variant keeps the keys in the order they are set here; the plain json type would
    // sort them.
    nlohmann::ordered_json j;
    j["from"] = labels.Station(from);
    j["from_id"] = from;
    j["to"] = labels.Station(to);
    j["to_id"] = to;
    j["cost"] = p ? nlohmann::ordered_json(p->cost) : nlohmann::ordered_json(nullptr);
    nlohmann::ordered_json steps = nlohmann::ordered_json::array();
    // The conditional yields a temporary vector, a copy of the steps or an empty one, which lives
    // until the loop ends.
    for (const dataset::PathStep& s : p ? p->steps : std::vector<dataset::PathStep>{}) {
        const dataset::StoredLink& l = d.links[s.link];
        // A list made up of pairs that each start with a string becomes a JSON object, so this
        // appends one object per step.
        steps.push_back({{"link", s.link},
                         {"station", labels.Station(l.s_id)},
                         {"station_id", l.s_id},
                         {"route", labels.Route(l.r_id)},
                         {"route_id", l.r_id},
                         {"cost", s.cost}});
    }
    j["steps"] = std::move(steps);
    return json_layout::Document(kJsonFormat, kJsonFormatVersion, j);
}

int Run(const Options& o) {
    int status = cli::kOk;
    const std::optional<cli::Loaded> loaded = cli::LoadChecked(o.file, o.lenient, &status, cli::Notices::kErrors);
    // LoadChecked gets the address of status, and its value is the exit status when nothing was
    // loaded.
    if (!loaded) return status;
    const dataset::Data& d = loaded->read.data;

    // Names for JSON, which escapes them itself, and for text and messages,
    // where no name may command the terminal.
    dataset::Labels labels(d);
    // Resolve and the text output use this one; labels is for Json alone.
    dataset::Labels shown(d, dataset::cp932::BadByte::kEscapeControls);
    const std::optional<int32_t> from = Resolve(d, shown, o.from);
    if (!from) return cli::kUsage;
    const std::optional<int32_t> to = Resolve(d, shown, o.to);
    if (!to) return cli::kUsage;
    // No path is the negative answer, given like a path: on standard output.
    auto no_path = [&](const std::string& why) {
        const std::string out = o.json ? Json(labels, d, *from, *to, nullptr) : why + "\n";
        // Failing to write the answer outranks the answer: the status is then kUsage, not kNo.
        return cli::WriteStdout(out) ? cli::kNo : cli::kUsage;
    };
    auto name = [&](int32_t s) { return "#" + std::to_string(s) + " " + shown.Station(s); };
    bool has_link[2] = {false, false};
    // One pass over the links settles both stations, so a station without links gets its own
    // explanation before the graph is built.
    for (const dataset::StoredLink& l : d.links) {
        has_link[0] |= l.s_id == *from;
        has_link[1] |= l.s_id == *to;
    }
    for (int i = 0; i < 2; ++i) {
        // FROM is checked first, so it is the one named when neither station has a link.
        const int32_t s = i == 0 ? *from : *to;
        if (!has_link[i])
            return no_path("station " + name(s) + " has no link, so no path starts or ends there");
    }

    const dataset::TransferGraph g = dataset::BuildTransferGraph(d);
    const std::optional<dataset::Path> path = dataset::FindRoute(d, g, *from, *to);
    if (!path) return no_path("no path leads from " + name(*from) + " to " + name(*to));
    const std::string out = o.json ? Json(labels, d, *from, *to, &*path) : Text(d, shown, *path);
    return cli::WriteStdout(out) ? cli::kOk : cli::kUsage;
}

}  // namespace

void AddRoute(CLI::App& app, cli::Action* action) {
    // Shared because the options are filled in during parsing but read later: the parser keeps
    // references into the struct, and the callback and the action each hold a share that keeps it
    // alive.
    auto o = std::make_shared<Options>();
    CLI::App* sub =
        app.add_subcommand("route", "Find the cheapest path from one station to another through the transfer graph");
    sub->add_option("FILE", o->file, "the data file")->required();
    sub->add_option("FROM", o->from, "the station to start at: a name, a reading or #INDEX")
        ->required()
        ->type_name("STATION");
    sub->add_option("TO", o->to, "the station to arrive at: a name, a reading or #INDEX")
        ->required()
        ->type_name("STATION");
    sub->add_flag("--json", o->json, "write the path as JSON instead of text");
    sub->add_flag("--lenient", o->lenient, "go on with a file that kest check finds errors in");
    sub->footer(
        "Each link of the path is written with the cost so far, its station and its route; a * marks a "
        "change of route.\n\n"
        "Exit status: 0 a path; 1 no path; 2 a usage error, a station that is not found or a file that "
        "cannot be read.\n\n"
        "Examples:\n"
        "  kest route network.dat '#0' '#5'\n"
        "  kest route --json network.dat '#0' '#5'");
    // Parsing only stores the action, and Run starts when the caller invokes it. The pointer
    // action must therefore stay valid until parsing is over.
    sub->callback([action, o] { *action = [o] { return Run(*o); }; });
}

}  // namespace kest::cmd
