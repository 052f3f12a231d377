// Fuzz target: kest import gtfs over a small feed held in memory, from its
// tables to the data file and its description, as the command runs them.
// The input's first line holds the options (words, see Options below); the
// feed's files follow, each after a line "=== NAME". With the option zip,
// everything after the first line is instead a zip archive of the feed.
// Properties, else the run aborts: a feed that is refused says why and
// where; a data set within the format's limits builds; and one that kestview
// loads has a description that builds back to the same bytes. Every
// sanitizer finding aborts too.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/desc.h"
#include "dataset/desc_write.h"
#include "dataset/file_limits.h"
#include "dataset/flat.h"
#include "kest/import_gtfs_feed.h"
#include "kest/import_gtfs_files.h"
#include "kest/import_gtfs_map.h"
#include "kest/import_gtfs_table.h"

namespace {

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "kest_gtfs_fuzz: %s\n", what.c_str());
    std::abort();
}

struct Options {
    kest::gtfs::Selection selection;
    kest::gtfs::MapOptions map;
    bool zip = false;
};

// The words of the first line: lenient, no-company, zip, minutes=N,
// date=YYYYMMDD, route=ID and agency=ID (these two may repeat). Other words
// are ignored. A date that is no date is left out, as the command refuses it
// before it reads the feed.
Options ParseOptions(std::string_view line) {
    Options o;
    std::istringstream in{std::string(line)};
    for (std::string w; in >> w;) {
        const size_t eq = w.find('=');
        const std::string key = w.substr(0, eq), value = eq == std::string::npos ? "" : w.substr(eq + 1);
        if (w == "lenient") o.map.lenient = true;
        if (w == "no-company") o.map.company = false;
        if (w == "zip") o.zip = true;
        // The command drops empty ids from its lists.
        if (key == "route" && !value.empty()) o.selection.routes.push_back(value);
        if (key == "agency" && !value.empty()) o.selection.agencies.push_back(value);
        if (key == "minutes" && !value.empty() && value.size() <= 5 &&
            value.find_first_not_of("0123456789") == std::string::npos && std::stoi(value) <= 32767)
            o.map.transfer_minutes = std::stoi(value);
        int32_t date = 0;
        if (key == "date" && kest::gtfs::ParseDate(value, &date)) o.selection.date = date;
    }
    return o;
}

// The files after the first line: "=== NAME" starts each; a name given again
// replaces the file before.
std::map<std::string, std::string> SplitFiles(std::string_view rest) {
    std::map<std::string, std::string> files;
    std::string* current = nullptr;
    size_t at = 0;
    while (at < rest.size()) {
        const size_t end = std::min(rest.find('\n', at), rest.size());
        const std::string_view line = rest.substr(at, end - at);
        const size_t next = end < rest.size() ? end + 1 : end;
        if (line.starts_with("=== ")) {
            current = &files[std::string(line.substr(4))];
            current->clear();
        } else if (current != nullptr) {
            current->append(rest.substr(at, next - at));
        }
        at = next;
    }
    return files;
}

void ExpectPlace(const kest::gtfs::Problem& p, const char* what) {
    if (p.message.empty()) Fail(std::string(what) + " refuses the feed without a reason");
    if (p.where.file == nullptr || *p.where.file == '\0') Fail(std::string(what) + " names no file: " + p.message);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t nl = std::min(input.find('\n'), input.size());
    const Options o = ParseOptions(input.substr(0, nl));
    const std::string_view rest = input.substr(std::min(nl + 1, input.size()));

    std::optional<kest::gtfs::FeedFiles> files;
    if (o.zip) {
        std::string error;
        files = kest::gtfs::FeedFiles::OpenZip(std::string(rest), &error);
        if (!files) {
            if (error.empty()) Fail("a zip archive is refused without a reason");
            return 0;
        }
    } else {
        files = kest::gtfs::FeedFiles::InMemory(SplitFiles(rest));
    }

    kest::gtfs::Problem problem;
    const std::optional<kest::gtfs::Feed> feed = kest::gtfs::ReadFeed(*files, o.selection, &problem);
    if (!feed) {
        ExpectPlace(problem, "reading");
        return 0;
    }
    const std::optional<kest::gtfs::Imported> im = kest::gtfs::MapFeed(*feed, o.map, &problem);
    if (!im) {
        ExpectPlace(problem, "the mapping");
        return 0;
    }
    for (const kest::gtfs::Problem& w : im->warnings) ExpectPlace(w, "a warning");

    // As the command goes on: within the limits, the set builds; a file that
    // kestview loads is written, or its description.
    if (!dataset::ExceededLimits(im->set).empty()) return 0;
    const dataset::Result<dataset::Image> built = dataset::Build(im->set);
    if (!built) Fail("a data set within the format's limits does not build: " + built.error());
    const dataset::Image& img = *built;
    if (!dataset::ViewerErrors(img.bytes).empty()) return 0;
    const std::string desc = dataset::WriteDesc(im->set, {"Imported by kest import gtfs from the fuzz input"});
    const dataset::Result<dataset::FlatSet> back = dataset::TryParseDesc(desc, "import");
    if (!back) Fail("the description does not parse: " + back.error());
    const dataset::Result<dataset::Image> again = dataset::Build(*back);
    if (!again || again->bytes != img.bytes)
        Fail("the description does not build back to the data file" + (again ? "" : ": " + again.error()));
    return 0;
}
