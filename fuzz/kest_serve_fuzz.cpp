// Fuzz target: the JSON interface of kest serve, called in this process as
// the server calls it, without a socket. The input starts with up to eight
// request targets, one a line ("/api/station/3?file=0"), ended by an empty
// line; the rest is the data file served. Each target is decoded as the
// HTTP library decodes it (the path, then the query's parameters) and
// answered from one snapshot of the file. Properties, else the run aborts:
// the status is 200, 400 or 404; a JSON answer parses; a zip download opens
// and holds every CSV file. Every sanitizer finding aborts too.
//
// GET /api/report is not asked: it runs the viewer as a process of its own,
// and the viewer's whole run is fuzzed in process by kest_fuzz. Nor are
// export.sqlite, whose writer is slow to start for every input, and
// graph.svg, whose layout by the Graphviz library takes longer still.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "kest/export.h"
#include "kest/import_gtfs_files.h"
#include "kest/serve_api.h"
#include "kest/serve_data.h"

namespace {

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "kest_serve_fuzz: %s\n", what.c_str());
    std::abort();
}

constexpr size_t kMaxRequests = 8;

void ExpectZip(const kest::serve::Reply& r) {
    std::string error;
    const std::optional<kest::gtfs::FeedFiles> zip = kest::gtfs::FeedFiles::OpenZip(r.body, &error);
    if (!zip) Fail("the CSV download is no zip archive: " + error);
    for (const std::string& name : kest::exporting::CsvFileNames())
        if (!zip->Read(name, &error)) Fail("the CSV download lacks " + name + " " + error);
}

void Ask(kest::serve::Files& files, std::string_view target) {
    const size_t q = std::min(target.find('?'), target.size());
    const std::string path = httplib::detail::decode_url(std::string(target.substr(0, q)), false);
    httplib::Params params;
    if (q < target.size()) httplib::detail::parse_query_text(std::string(target.substr(q + 1)), params);
    // The route "/api/(.*)" takes a path of one line only.
    if (!path.starts_with("/api/") || path.find_first_of("\r\n") != std::string::npos) return;
    const std::string api = path.substr(5);
    if (api == "report" || api == "export.sqlite" || api == "graph.svg") return;
    const kest::serve::Reply r = kest::serve::Answer(files, api, params);
    if (r.status != 200 && r.status != 400 && r.status != 404)
        Fail(path + " is answered with status " + std::to_string(r.status) + ": " + r.body);
    if (r.type == "application/json") {
        if (r.body.empty() || r.body.back() != '\n') Fail(path + ": the answer does not end its line");
        if (nlohmann::json::parse(r.body, nullptr, false).is_discarded()) Fail(path + ": the answer is no JSON");
    } else if (r.type == "application/zip") {
        ExpectZip(r);
    } else {
        Fail(path + " is answered as " + r.type);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> targets;
    size_t at = 0;
    while (at < input.size() && targets.size() < kMaxRequests) {
        const size_t end = std::min(input.find('\n', at), input.size());
        const std::string_view line = input.substr(at, end - at);
        at = std::min(end + 1, input.size());
        if (line.empty()) break;
        targets.push_back(line);
    }
    const std::vector<uint8_t> bytes(input.begin() + static_cast<std::ptrdiff_t>(at), input.end());
    kest::serve::Files files;
    files.push_back(std::make_unique<kest::serve::ServedFile>(
        "fuzz.dat", kest::serve::MakeSnapshot("fuzz.dat", bytes, 1)));
    for (std::string_view t : targets) Ask(files, t);
    return 0;
}
