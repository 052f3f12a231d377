// kest check FILE...: every fault of each file, in plain English, with what
// kestview does about it; a summary line per file; --json for scripts.
#include <memory>
#include <string>
#include <vector>

#include "dataset/cp932.h"
#include "kest/check_format.h"
#include "kest/commands.h"
#include "kest/json_layout.h"

namespace kest {

namespace check {

// Turns the assessment into the report that both the text and the JSON are made from. The viewer's
// answers keep their order, since FileJson pairs them with kViewerKinds by position.
FileReport CheckRead(const std::string& file, const dataset::ReadResult& read,
                     const dataset::CheckOptions& options) {
    FileReport r;
    r.file = file;
    dataset::Assessment a = dataset::Assess(read, options);
    r.notices = std::move(a.notices);
    r.folded = a.folded;
    r.kestview.assign(a.kestview.begin(), a.kestview.end());
    return r;
}

// The notices stay empty, so the counts come out as 0, and kestview stays empty, which FileJson
// writes as null. Only readable tells this report from that of a file with no faults.
FileReport Unreadable(const std::string& file) {
    FileReport r;
    r.file = file;
    r.readable = false;
    return r;
}

// Counts the notices that are listed; those left out by the limit per code are in folded and not
// in these numbers.
Counts CountOf(const FileReport& r) {
    Counts c;
    for (const dataset::Notice& n : r.notices) {
        switch (n.severity) {
            case dataset::Severity::kError: ++c.errors; break;
            case dataset::Severity::kWarning: ++c.warnings; break;
            case dataset::Severity::kInfo: ++c.infos; break;
        }
    }
    return c;
}

namespace {

// Only 1 takes the singular: "0 errors", "1 error", "2 errors".
std::string Plural(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

// Does not look at readable: a report from Unreadable has no notices and would come out as "FILE:
// ok", so the caller must leave such a file out, as RunCheck does.
std::string FormatText(const FileReport& r) {
    std::string out;
    // WriteStdout passes bytes on as they stand, so the control bytes of a file name have to be
    // escaped here.
    const std::string file = dataset::cp932::ControlsEscaped(r.file);
    for (const dataset::Notice& n : r.notices) {
        out += file;
        out += ": ";
        out += dataset::SeverityName(n.severity);
        out += ' ';
        out += n.code;
        out += ": ";
        out += n.section;
        // 0 is a real index and a real offset; a negative number means that the notice has none.
        // With index 3 and offset 128 the place reads "SECTION #3, offset 128", with neither just
        // "SECTION".
        if (n.index >= 0) out += " #" + std::to_string(n.index);
        if (n.offset >= 0) out += ", offset " + std::to_string(n.offset);
        out += ": ";
        out += n.message;
        out += '\n';
    }
    const Counts c = CountOf(r);
    out += file;
    // A file is "ok" only without any notice: a single info gives "0 errors, 0 warnings, 1 info"
    // instead, though it does not change the exit status.
    if (r.notices.empty()) {
        out += ": ok\n";
        return out;
    }
    out += ": " + Plural(c.errors, "error", "errors") + ", " + Plural(c.warnings, "warning", "warnings") + ", " +
           Plural(c.infos, "info", "infos");
    if (r.folded > 0) out += " (" + Plural(r.folded, "more notice", "more notices") + " not listed; --all lists them)";
    out += '\n';
    return out;
}

// The keys come out in the order they are set here, as ordered_json keeps it.
nlohmann::ordered_json NoticeJson(const dataset::Notice& n) {
    using json = nlohmann::ordered_json;
    json o = json::object();
    o["code"] = n.code;
    o["severity"] = dataset::SeverityName(n.severity);
    o["section"] = n.section;
    // A missing place is written as null, so a script never meets the negative number that stands
    // for it inside the program.
    o["index"] = n.index >= 0 ? json(n.index) : json(nullptr);
    o["offset"] = n.offset >= 0 ? json(n.offset) : json(nullptr);
    o["message"] = n.message;
    return o;
}

nlohmann::ordered_json FileJson(const FileReport& r) {
    using json = nlohmann::ordered_json;
    const Counts c = CountOf(r);
    json f = json::object();
    f["file"] = r.file;
    f["readable"] = r.readable;
    f["errors"] = c.errors;
    f["warnings"] = c.warnings;
    f["infos"] = c.infos;
    // The three counts above cover the listed notices only; this number tells a script how many
    // more there were.
    f["not_listed"] = r.folded;
    json notices = json::array();
    for (const dataset::Notice& n : r.notices) notices.push_back(NoticeJson(n));
    f["notices"] = std::move(notices);
    // null for the whole object means that there is no answer for this file, while null under one
    // kind means that kestview prints that report in full. The size test also keeps the index into
    // kViewerKinds within its bounds.
    if (r.readable && r.kestview.size() == dataset::kViewerKinds.size()) {
        json kinds = json::object();
        for (std::size_t i = 0; i < r.kestview.size(); ++i) {
            const std::optional<dataset::ViewerStop>& s = r.kestview[i];
            // JSON text must be UTF-8, so the viewer's text is converted, and a byte that does not
            // decode is shown as an escape instead of failing the document.
            kinds[std::to_string(dataset::kViewerKinds[i])] =
                s ? json(dataset::cp932::ToUtf8(s->text, dataset::cp932::BadByte::kEscape)) : json(nullptr);
        }
        f["kestview"] = std::move(kinds);
    } else {
        f["kestview"] = nullptr;
    }
    return f;
}

std::string FormatJson(const std::vector<FileReport>& reports) {
    nlohmann::ordered_json files = nlohmann::ordered_json::array();
    for (const FileReport& r : reports) files.push_back(FileJson(r));
    nlohmann::ordered_json doc = nlohmann::ordered_json::object();
    doc["files"] = std::move(files);
    // Every text of a notice is UTF-8 already; a file name that is not is
    // shown with U+FFFD in place of what does not decode.
    return json_layout::Document(kJsonFormat, kJsonFormatVersion, doc);
}

}  // namespace check

namespace cmd {

namespace {

struct CheckArgs {
    std::vector<std::string> files;
    bool json = false;
    bool all = false;
};

// The file's bytes are given back once read: the check's own tables then
// take the memory they held instead of pages of their own.
check::FileReport CheckFile(const std::string& file, const dataset::CheckOptions& options) {
    std::optional<cli::Bytes> bytes = cli::ReadFile(file);
    if (!bytes) return check::Unreadable(file);
    // The check builds the graph only where a fault calls for the reports' walks.
    const dataset::ReadResult read = dataset::Read(*bytes, dataset::ReadOptions{.graph = false});
    // read is used after this, so it must not point into the bytes given back here.
    bytes.reset();
    return check::CheckRead(file, read, options);
}

// Text is written file by file as each check ends; JSON is one document, so its reports are kept
// until the last file is done. A file that cannot be read does not stop the run, but a failed
// write ends it at once.
int RunCheck(const CheckArgs& args) {
    dataset::CheckOptions options;
    // 0 lifts the limit on how many notices of each code are listed.
    if (args.all) options.per_code = 0;
    bool unreadable = false, errors = false;
    std::vector<check::FileReport> reports;
    for (const std::string& file : args.files) {
        check::FileReport r = CheckFile(file, options);
        unreadable |= !r.readable;
        errors |= dataset::HasErrors(r.notices);
        if (args.json) {
            reports.push_back(std::move(r));
        } else if (r.readable && !cli::WriteStdout(check::FormatText(r))) {
            return cli::kUsage;
        }
    }
    if (args.json && !cli::WriteStdout(check::FormatJson(reports))) return cli::kUsage;
    // Unreadable outranks errors: with one file that has errors and one that cannot be read, the
    // status is 2, not 1.
    if (unreadable) return cli::kUsage;
    return errors ? cli::kNo : cli::kOk;
}

}  // namespace

void AddCheck(CLI::App& app, cli::Action* action) {
    // Shared with the callback, because the parser fills the fields after AddCheck has returned.
    auto args = std::make_shared<CheckArgs>();
    CLI::App* sub = app.add_subcommand("check", "Check data files against every rule of the format and of kestview");
    sub->add_flag("--json", args->json, "write one JSON document for the whole run instead of text");
    sub->add_flag("--all", args->all,
                  "list every notice; by default the first 10 of each code are listed and one more notice "
                  "says how many were left out");
    sub->add_option("FILE", args->files, "the data files, checked in the order given")->required();
    sub->footer(
        "Each finding is written with its code (docs/check.md), its severity, its place and what kestview "
        "does with it; then comes a summary line for each file.\n\n"
        "Exit status: 0 no file has an error; 1 some file has one (kestview does not get through one of its "
        "reports); 2 a file could not be read.\n\n"
        "Examples:\n"
        "  kest check network.dat\n"
        "  kest check --json old.dat new.dat > findings.json");
    // Parsing only stores the action; the check runs when the action is called.
    sub->callback([action, args] { *action = [args] { return RunCheck(*args); }; });
}

}  // namespace cmd

}  // namespace kest
