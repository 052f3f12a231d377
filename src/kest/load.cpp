/*
 * Reads a data file and decides whether a command may work on it. LoadChecked fetches the bytes
 * and hands them to CheckLoaded, which decodes them, checks the result and refuses a file with
 * errors unless lenient is set. *status is written only when no value is returned.
 */
#include "kest/load.h"

#include "dataset/check.h"
#include "kest/cli.h"

namespace kest::cli {

std::optional<Loaded> LoadChecked(const std::string& path, bool lenient, int* status, Notices want) {
    const std::optional<Bytes> bytes = ReadFile(path);
    if (!bytes) {
        *status = kUsage;
        return std::nullopt;
    }
    return CheckLoaded(*bytes, path, lenient, status, want);
}

std::optional<Loaded> CheckLoaded(std::span<const uint8_t> bytes, const std::string& path, bool lenient,
                                  int* status, Notices want, int refused) {
    Loaded l;
    l.read = dataset::Read(bytes);
    dataset::CheckOptions options;
    options.errors_only = want == Notices::kErrors;
    l.notices = dataset::Check(l.read, options);
    // Notices below the severity of an error do not refuse a file. With lenient, the errors stay
    // in l.notices for the caller.
    if (!lenient && dataset::HasErrors(l.notices)) {
        std::size_t errors = 0;
        for (const dataset::Notice& n : l.notices) errors += n.severity == dataset::Severity::kError;
        Error(path + ": the file has " + std::to_string(errors) + (errors == 1 ? " error" : " errors") +
              " that kestview does not get through; see `kest check " + path +
              "`, or give --lenient to go on with what can be read");
        *status = refused;
        return std::nullopt;
    }
    return l;
}

}  // namespace kest::cli
