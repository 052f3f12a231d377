// kest import gtfs FEED -o OUT [--desc] [--date YYYYMMDD] [--route ID,...]
// [--agency ID,...] [--transfer-minutes N] [--no-company] [--lenient]
// [--force]: a transit feed (a zip or a directory of .txt files) as a data
// file, or as its description; one summary line on standard error.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/desc_write.h"
#include "dataset/file_limits.h"
#include "dataset/flat.h"
#include "kest/commands.h"
#include "kest/import_gtfs_feed.h"
#include "kest/import_gtfs_map.h"
#include "kest/import_gtfs_table.h"
#include "kest/output.h"

namespace kest::cmd {
namespace {

using cli::Say;

// CLI11 fills these while it parses the command line, and RunImport reads them afterwards. An
// empty date, routes or agencies sets no limit. The format is checked at parsing and not looked at
// by RunImport.
struct ImportArgs {
    std::string format, feed, out, date, routes, agencies;
    int transfer_minutes = 3;
    bool desc = false, no_company = false, lenient = false, force = false;
};

// Cuts at each comma and drops empty pieces, so "R1,,R2," gives R1 and R2; blanks stay part of an
// id. For "R1,R2" the second search finds no comma and takes the size, 5, so at becomes 6 and the
// loop ends.
std::vector<std::string> SplitIds(const std::string& list) {
    std::vector<std::string> ids;
    size_t at = 0;
    while (at <= list.size() && !list.empty()) {
        const size_t comma = std::min(list.find(',', at), list.size());
        if (comma > at) ids.push_back(list.substr(at, comma - at));
        at = comma + 1;
    }
    return ids;
}

// FEED/FILE:LINE, as a compiler names a place.
std::string Place(const std::string& feed, const gtfs::Where& w) {
    std::string s = feed;
    // A directory may be given with or without its slash: "feed/" and "feed" both give
    // feed/stops.txt:12. A zip's member is named the same way, as feed.zip/stops.txt:12.
    if (!s.empty() && s.back() != '/') s += '/';
    s += w.file;
    if (w.line > 0) s += ":" + std::to_string(w.line);
    return s;
}

// Only 1 takes the singular, so a count of zero reads "0 trips".
std::string Plural(size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The set gives the counts of what was made; im and feed give those of what was read and left out.
// A left-out part is named only when its count is above zero, so an import that drops nothing ends
// after the stop times.
std::string Summary(const ImportArgs& args, const gtfs::Feed& feed, const gtfs::Imported& im) {
    const dataset::FlatSet& fs = im.set;
    std::string s = "kest: import gtfs: " + args.feed + ": " + Plural(fs.stations.size(), "station", "stations") + ", " +
                    Plural(fs.routes.size(), "route", "routes") + ", " + Plural(fs.links.size(), "link", "links") +
                    ", " + Plural(fs.entries.size(), "node", "nodes") + " from " +
                    Plural(im.trips, "trip", "trips") + " and " + Plural(im.stop_times, "stop time", "stop times");
    std::vector<std::string> left;
    if (feed.trips_not_running > 0)
        left.push_back(Plural(feed.trips_not_running, "trip", "trips") + " not running on " + args.date);
    if (feed.trips_of_routes_left_out > 0)
        left.push_back(Plural(feed.trips_of_routes_left_out, "trip", "trips") + " of routes not named by --route or --agency");
    if (im.stops_without_trips > 0)
        left.push_back(Plural(im.stops_without_trips, "station", "stations") + " that no kept trip calls at");
    if (feed.transfers_of_trips > 0)
        left.push_back(Plural(feed.transfers_of_trips, "transfer", "transfers") + " between routes or trips");
    if (im.transfers_left_out > 0)
        left.push_back(Plural(im.transfers_left_out, "transfer", "transfers") + " at stations left out");
    if (!left.empty()) {
        s += "; left out: ";
        for (size_t i = 0; i < left.size(); ++i) s += (i > 0 ? ", " : "") + left[i];
    }
    return s;
}

// Whether the set makes a file that the format holds and kestview loads;
// what it does not keep is said, with the options that keep less.
bool Fits(const std::string& feed, const dataset::FlatSet& set, std::vector<uint8_t>* built) {
    // The report carries the built file as well as the verdict, so the bytes that were checked are
    // the ones handed to the caller.
    dataset::FitReport fit = dataset::CheckFit(set, true);
    cli::SayFit(feed, fit,
                {.build_failed = "import gtfs: ",
                 .viewer_heading = "",
                 .viewer_lead = "kestview cannot load the file: ",
                 .offsets = false});
    // On a refusal *built is left as it was, so the caller may use it only after true. The advice
    // to keep less of the feed is added when the report has no build error.
    if (fit.refused) {
        if (fit.build_error.empty())
            Say(feed + ": the feed does not fit a data file; --route, --agency or --date keep less of it");
        return false;
    }
    *built = std::move(fit.file);
    return true;
}

// Arguments and output are checked before the feed is opened, and the output is opened only once
// all its bytes are ready, so a feed that fails never reaches out.Open(). kUsage answers bad
// arguments and a feed or output that cannot be opened or written; kNo answers a feed that fails
// in reading, mapping or fitting.
int RunImport(const ImportArgs& args) {
    gtfs::Selection sel;
    if (!args.date.empty()) {
        int32_t date = 0;
        // sel.date is set only after ParseDate accepts the text, so ReadFeed gets either a parsed
        // day or no value.
        if (!gtfs::ParseDate(args.date, &date)) {
            cli::Error("import gtfs: --date " + args.date + " is no date YYYYMMDD");
            return cli::kUsage;
        }
        sel.date = date;
    }
    sel.routes = SplitIds(args.routes);
    sel.agencies = SplitIds(args.agencies);
    // The feed is read: neither it nor one of its files may be the output.
    std::vector<std::string> inputs = {args.feed};
    // For a directory these are the files about to be read, such as feed/stops.txt, listed whether
    // or not they exist. For a zip the entry that matters is args.feed itself, already in the
    // list.
    for (const char* file : gtfs::kFeedFiles) inputs.push_back((std::filesystem::path(args.feed) / file).string());
    output::Output out = output::Output::File(args.out, args.force);
    if (!out.Check(inputs)) {
        cli::Error("import gtfs: " + out.error());
        return cli::kUsage;
    }
    // Only the binary form is refused: a description is text, which a terminal can show.
    if (out.ToTerminal() && !args.desc) {
        cli::Error("import gtfs: not writing a binary data file to a terminal; give -o FILE or redirect "
                   "standard output");
        return cli::kUsage;
    }

    std::string error;
    std::optional<gtfs::FeedFiles> files = gtfs::FeedFiles::Open(args.feed, &error);
    if (!files) {
        cli::Error(args.feed + ": " + error);
        return cli::kUsage;
    }
    gtfs::Problem problem;
    // Captures problem by reference and so reports what the call that has just failed wrote there.
    // Use it only after ReadFeed or MapFeed has returned no value.
    const auto fail = [&] {
        Say(Place(args.feed, problem.where) + ": " + problem.message);
        return cli::kNo;
    };
    std::optional<gtfs::Feed> feed = gtfs::ReadFeed(*files, sel, &problem);
    if (!feed) return fail();
    gtfs::MapOptions options;
    options.transfer_minutes = args.transfer_minutes;
    options.company = !args.no_company;
    options.lenient = args.lenient;
    std::optional<gtfs::Imported> im = gtfs::MapFeed(*feed, options, &problem);
    if (!im) return fail();
    // Printed before the checks below, so the warnings appear even when the import then ends
    // without a file.
    for (const gtfs::Problem& w : im->warnings)
        Say(Place(args.feed, w.where) + ": warning: " + w.message);

    // The hint at the options is dropped when the feed has no trips at all, since no option can
    // then be the cause.
    if (im->trips == 0) {
        // Limits would only say that the file needs a station and a node.
        Say(args.feed + ": no trip of the feed is kept" +
            (feed->trips_in_feed == 0 ? "" : " (see --date, --route and --agency)") +
            ", and a data file needs at least one");
        return cli::kNo;
    }
    std::vector<uint8_t> built;
    // This runs for --desc too, so a description is written only for a set that also fits a data
    // file; the built bytes are then not used.
    if (!Fits(args.feed, im->set, &built)) return cli::kNo;
    std::string bytes;
    if (args.desc)
        bytes = dataset::WriteDesc(im->set, {"Imported by kest import gtfs from " + args.feed});
    else
        bytes.assign(reinterpret_cast<const char*>(built.data()), built.size());
    // Each step runs only if the one before succeeded, so Commit is reached only after the whole
    // text was written.
    if (!out.Open() || !out.Write(bytes) || !out.Commit()) {
        cli::Error("import gtfs: " + out.error());
        return cli::kUsage;
    }
    // Comes last, so the summary is printed only for output that was committed.
    Say(Summary(args, *feed, *im));
    return cli::kOk;
}

}  // namespace

// CLI11 keeps references to the fields of args until parsing, so they must outlive this function;
// the callback's copy of the shared pointer sees to that. The action pointer must still be valid
// when the command line is parsed.
void AddImport(CLI::App& app, cli::Action* action) {
    auto args = std::make_shared<ImportArgs>();
    CLI::App* sub = app.add_subcommand(
        "import", "Make a data file, or its description, from a transit feed of another format: from GTFS "
                  "or GTFS-JP, stations with their readings, routes, and the transfer graph in scheduled "
                  "minutes");
    // CLI11 fills positionals in the order they are added, so FORMAT has to come before FEED.
    sub->add_option("FORMAT", args->format, "the feed's format: gtfs")
        ->required()
        ->check(CLI::IsMember({"gtfs"}))
        ->type_name("FORMAT");
    sub->add_option("FEED", args->feed, "the feed: a .zip, or a directory of its .txt files")
        ->required()
        ->type_name("FEED");
    sub->add_option("-o,--output", args->out, "write the data file to FILE")->required()->type_name("FILE");
    sub->add_flag("--desc", args->desc, "write the description (as kest dump does) instead of the data file");
    sub->add_option("--date", args->date, "keep only the trips that run on that day")->type_name("YYYYMMDD");
    sub->add_option("--route", args->routes, "keep only the routes of these route_ids")->type_name("ID,...");
    sub->add_option("--agency", args->agencies, "keep only the routes of these agency_ids")->type_name("ID,...");
    // Range rejects other numbers at parsing, so RunImport passes the value on unchecked. The
    // default named in the text repeats the initializer in ImportArgs and must change with it.
    sub->add_option("--transfer-minutes", args->transfer_minutes,
                    "the minutes of a transfer where transfers.txt gives none (default 3)")
        ->check(CLI::Range(0, 32767))
        ->type_name("N");
    // Off by default; RunImport inverts it into options.company.
    sub->add_flag("--no-company", args->no_company, "name the routes without their agency's name in front");
    sub->add_flag("--lenient", args->lenient,
                  "write a character that Shift_JIS lacks as U+3013, the customary stand-in, with a "
                  "warning, instead of failing");
    cli::AddForce(*sub, args->force);
    sub->footer(
        "One summary line on standard error says what was made and what was left out. "
        "docs/import.md describes the mapping.\n\n"
        "Exit status: 0 the file is written; 1 the feed has an error or does not fit the format; 2 a file "
        "could not be read or written, or FILE exists.\n\n"
        "Examples:\n"
        "  kest import gtfs feed.zip -o city.dat --date 20250401\n"
        "  kest import gtfs feed/ -o city.txt --desc --route R1,R2");
    // Parsing only stores the work in *action; the import runs when that is called. The inner
    // lambda holds args too, so the values live as long as the action.
    sub->callback([action, args] { *action = [args] { return RunImport(*args); }; });
}

}  // namespace kest::cmd
