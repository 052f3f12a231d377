// Fuzz target: kest diff over two sides made of one input, each side a data
// file or a description as the command tells them apart. The input's first
// byte holds the options (bit 0 --json, bit 1 --by-index, bit 2 --lenient),
// the next two the length of the old side (little-endian, cut to what
// follows); the new side is the rest. Properties, else the run aborts: the
// status is 0, 1 or 2; a side compared with itself is the same; the text
// lists one line per change and then their count, the JSON document parses
// and says what the status says. Every sanitizer finding aborts too.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "kest/cli.h"
#include "kest/commands.h"

namespace {

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "kest_diff_fuzz: %s\n", what.c_str());
    std::abort();
}

size_t Lines(const std::string& text) {
    size_t n = 0;
    for (char c : text) n += c == '\n';
    return n;
}

int Run(std::string_view a, std::string_view b, const kest::cmd::DiffSides& sides, std::string* out) {
    const int status = kest::cmd::DiffOfBytes(a, b, sides, out);
    if (status != kest::cli::kOk && status != kest::cli::kNo && status != kest::cli::kUsage)
        Fail("kest diff ends with status " + std::to_string(status));
    if (status == kest::cli::kUsage) {
        if (!out->empty()) Fail("kest diff writes a diff of a side it cannot read");
        return status;
    }
    if (sides.json) {
        const nlohmann::json doc = nlohmann::json::parse(*out, nullptr, false);
        if (doc.is_discarded()) Fail("the JSON document does not parse");
        if (doc.value("same", false) != (status == kest::cli::kOk)) Fail("\"same\" disagrees with the status");
        if (!doc.contains("changes") || !doc["changes"].is_array()) Fail("the JSON document has no changes");
        if (doc.value("same_data", false))
            for (const nlohmann::json& c : doc["changes"])
                if (c.value("section", "") != "layout") Fail("the same data, yet a change outside the layout");
        return status;
    }
    if (status == kest::cli::kOk) {
        if (!out->empty()) Fail("the same bytes, yet changes are listed");
        return status;
    }
    // The changes, one a line, then "N changes: ..." with N the lines above.
    if (out->empty() || out->back() != '\n') Fail("files that differ, and no change listed");
    const size_t n = Lines(*out) - 1;
    const size_t last = out->rfind('\n', out->size() - 2);
    const std::string summary = out->substr(last == std::string::npos ? 0 : last + 1);
    const std::string count = std::to_string(n) + (n == 1 ? " change" : " changes");
    if (summary.compare(0, count.size(), count) != 0) Fail("the summary does not count the lines: " + summary);
    return status;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const uint8_t flags = size > 0 ? data[0] : 0;
    const size_t given = (size > 1 ? data[1] : 0) | (size > 2 ? data[2] : 0) << 8;
    const std::string_view rest(reinterpret_cast<const char*>(data) + std::min<size_t>(size, 3),
                                size - std::min<size_t>(size, 3));
    const std::string_view a = rest.substr(0, std::min(given, rest.size())), b = rest.substr(a.size());
    kest::cmd::DiffSides sides{"old.dat", "new.dat", (flags & 1) != 0, (flags & 2) != 0, (flags & 4) != 0};
    std::string out;
    if (Run(a, b, sides, &out) == kest::cli::kUsage) return 0;
    // The old side, which the run read, against itself.
    std::string self;
    sides.new_name = sides.old_name;
    if (Run(a, a, sides, &self) != kest::cli::kOk) Fail("a side differs from itself");
    return 0;
}
