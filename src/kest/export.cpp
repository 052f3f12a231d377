// kest export FILE --format json|csv|sqlite [-o PATH] [--force] [--lenient]:
// the data set as the viewer sees it, for the tools of today. JSON goes to
// standard output unless -o names a file; CSV is a directory of one file per
// table; SQLite a database file. Every output goes through the output layer,
// so that a failed export leaves nothing behind.
#include "kest/export.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "kest/commands.h"
#include "kest/load.h"
#include "kest/output.h"

namespace kest::cmd {

namespace {

// Writes a data set as JSON, CSV or SQLite through one output object. Run tests the options and
// the target before it reads the input, lets Collect gather the rows, and opens the target only
// then. The format picks the writer, which hands its bytes to the output through a callback, and
// Commit comes last, after a writer that succeeded.
struct Options {
    std::string file;
    std::string format;
    std::string output;
    bool force = false;
    bool lenient = false;
    bool spreadsheet = false;
};

int Fail(const std::string& message) {
    cli::Error("export: " + message);
    return cli::kUsage;
}

output::Output OutputFor(const Options& o) {
    // A directory is told beforehand which file names the CSV writer will add, from the same list
    // that sets their order.
    if (o.format == "csv") return output::Output::Directory(o.output, o.force, exporting::CsvFileNames());
    output::Output out = output::Output::File(o.output, o.force);
    // A journal or log of an earlier database by that name would be read
    // with the new one.
    if (o.format == "sqlite") out.WithCompanions({"-journal", "-wal", "-shm"});
    return out;
}

int Run(const Options& o) {
#ifndef KEST_HAVE_SQLITE
    // The parser accepts sqlite in every build, so a build without the library has to refuse it
    // here, before anything is read or opened.
    if (o.format == "sqlite")
        return Fail(
            "this build of kest has no SQLite library, so --format sqlite is not "
            "available; json and csv are");
#endif
    if (o.spreadsheet && o.format != "csv") return Fail("--spreadsheet is for --format csv");
    // Only json may go without a path. The other two stop here, so OutputFor never sees an empty
    // path for them.
    if (o.format != "json" && o.output.empty())
        return Fail("--format " + o.format + " needs -o PATH (the " +
                    (o.format == "csv" ? "directory" : "database file") + " to write)");
    output::Output out = OutputFor(o);
    if (!out.Check({o.file})) return Fail(out.error());
    if (o.format == "sqlite" && out.ToTerminal())
        return Fail("not writing a database to a terminal; give -o FILE or redirect standard output");

    int status = cli::kOk;
    std::optional<cli::Loaded> loaded = cli::LoadChecked(o.file, o.lenient, &status);
    if (!loaded) return status;
    // The notices are moved out, so loaded->notices must not be used after this; the data is only
    // read.
    const exporting::Export e =
        exporting::Collect(loaded->read.data, std::move(loaded->notices), o.file);

    // Opened after loading and collecting, so an input that cannot be read ends the run before the
    // target is opened.
    if (!out.Open()) return Fail(out.error());
    // Only the SQLite writer can set this. For json and csv it stays empty, and their failures are
    // reported from out.
    std::string error;
    bool wrote = false;
    if (o.format == "json") {
        wrote = exporting::WriteJson(e, [&out](std::string_view piece) { return out.Write(piece); });
    } else if (o.format == "csv") {
        wrote = exporting::WriteCsv(
            e, [&out](const std::string& name, std::string_view bytes) { return out.Add(name, bytes); },
            o.spreadsheet ? exporting::CsvFor::kSpreadsheet : exporting::CsvFor::kData);
    } else {
#ifdef KEST_HAVE_SQLITE
        wrote = exporting::WriteSqlite(e, [&out](std::string_view bytes) { return out.Write(bytes); }, &error);
#endif
    }
    // Comes before the test of wrote because a failure within SQLite is not known to out, whose
    // message would not explain it. When the sink fails instead, error is empty and the next line
    // reports what out has to say.
    if (!error.empty()) return Fail(error);
    // Commit is not tried after a failed write.
    if (!wrote || !out.Commit()) return Fail(out.error());
    return cli::kOk;
}

}  // namespace

void AddExport(CLI::App& app, cli::Action* action) {
    auto o = std::make_shared<Options>();
    CLI::App* sub = app.add_subcommand("export", "Write the data set as JSON, CSV files or an SQLite database");
    sub->add_option("FILE", o->file, "the data file")->required();
    // Run relies on this list: its last branch takes whatever is neither json nor csv to be
    // sqlite. A format added here needs a branch there.
    sub->add_option("--format", o->format, "the format: json, csv or sqlite")
        ->required()
        ->type_name("FORMAT")
        ->check(CLI::IsMember({"json", "csv", "sqlite"}));
    sub->add_option("-o,--output", o->output,
                    "where to write: a file (json, sqlite) or a directory (csv); json goes to standard "
                    "output without it")
        ->type_name("PATH");
    cli::AddForce(*sub, o->force);
    sub->add_flag("--spreadsheet", o->spreadsheet,
                  "csv for a spreadsheet: a UTF-8 byte order mark, and a leading ' on every text it would "
                  "take as a formula");
    sub->add_flag("--lenient", o->lenient,
                  "go on with a file that kest check finds errors in, with the notices beside the data");
    sub->footer(
#ifdef KEST_HAVE_SQLITE
        "Formats and schema: docs/export.md.\n\n"
#else
        "Formats: docs/export.md. This build has no SQLite library: --format sqlite is not "
        "available.\n\n"
#endif
        "Examples:\n"
        "  kest export network.dat --format json > network.json\n"
        "  kest export network.dat --format sqlite -o network.db");
    // The copy of o in the action keeps the options alive until Run has used them.
    sub->callback([action, o] { *action = [o] { return Run(*o); }; });
}

}  // namespace kest::cmd
