// Reading a data file for the commands that work on its contents (export,
// route, graph): a file that kest check finds errors in is refused, unless
// the user asks to go on with what the reader could decode.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "dataset/reader.h"
#include "kest/cli.h"

namespace kest::cli {

struct Loaded {
    dataset::ReadResult read;
    std::vector<dataset::Notice> notices;  // what kest check reports (see Notices)
};

// Which notices a command keeps: all that kest check reports, or only the
// errors, for a command that shows no notices and needs only the verdict.
enum class Notices { kAll, kErrors };

// The file read and checked. On failure returns no value and sets *status:
// kUsage when the file cannot be read (message already written), kNo when it
// has errors and lenient is false (a message naming kest check is written).
std::optional<Loaded> LoadChecked(const std::string& path, bool lenient, int* status,
                                  Notices want = Notices::kAll);

// The same for bytes already read, named name in the messages; refused is
// the status of a file with errors (kest diff answers kUsage there, as its
// kNo says that two files differ).
std::optional<Loaded> CheckLoaded(std::span<const uint8_t> bytes, const std::string& name, bool lenient,
                                  int* status, Notices want = Notices::kAll, int refused = kNo);

}  // namespace kest::cli
