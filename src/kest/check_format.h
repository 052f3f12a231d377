// kest check without the process around it: the check of one file's bytes
// and the text and JSON that the command prints for it, so that tests and
// the fuzz target run exactly what the command runs.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dataset/check.h"
#include "dataset/reader.h"

namespace kest::check {

// The check of one file.
struct FileReport {
    std::string file;      // the name as the user gave it
    bool readable = true;  // false: it could not be read (the message went to stderr)
    std::vector<dataset::Notice> notices;
    std::size_t folded = 0;  // notices left out by the limit per code
    // What kestview does with each report kind of dataset::kViewerKinds, in
    // that order: no value where it prints its whole report.
    std::vector<std::optional<dataset::ViewerStop>> kestview;
};

// The check of a file that Read has read.
FileReport CheckRead(const std::string& file, const dataset::ReadResult& read,
                     const dataset::CheckOptions& options);
FileReport Unreadable(const std::string& file);

struct Counts {
    std::size_t errors = 0, warnings = 0, infos = 0;
};
Counts CountOf(const FileReport& r);

// One line per notice, then the summary line ("FILE: ok" or
// "FILE: N errors, M warnings, K infos"); every line ends with a line end.
std::string FormatText(const FileReport& r);

// What the JSON document of kest check says it is, and its version.
inline constexpr const char* kJsonFormat = "kest-check";
inline constexpr int kJsonFormatVersion = 1;

// A notice as every JSON document of kest writes it: code, severity,
// section, index, offset (null where there is none) and message.
nlohmann::ordered_json NoticeJson(const dataset::Notice& n);

// The object of one file in the JSON document, and the whole document
// ({"format", "format_version", "files": [...]}, json_layout.h).
nlohmann::ordered_json FileJson(const FileReport& r);
std::string FormatJson(const std::vector<FileReport>& reports);

}  // namespace kest::check
