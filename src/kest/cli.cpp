/*
 * Carries what the commands tell the user: messages to stderr, results to stdout. Messages pass
 * through Say, which escapes control bytes; Error puts the program's name before them, and SayFit
 * turns a fit report into a series of such lines. WriteStdout escapes nothing, since its bytes may
 * be binary data, so a caller that prints text from the input has to escape it first.
 */
#include "kest/cli.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "dataset/cp932.h"
#include "dataset/file_limits.h"

namespace kest::cli {

CLI::Option* AddForce(CLI::App& command, bool& force) {
    return command.add_flag("--force", force, "replace the output if it exists");
}

void Say(std::string_view line) {
    // A file name, an argument as typed or a text of the input may hold
    // control bytes, which a terminal would take as commands.
    const std::string shown = dataset::cp932::ControlsEscaped(line);
    std::fprintf(stderr, "%s\n", shown.c_str());
}

void Error(std::string_view message) { Say("kest: " + std::string(message)); }

void SayFit(const std::string& source, const dataset::FitReport& report, const FitWording& wording) {
    // Only a report that is not strict calls its findings warnings.
    const std::string lead = source + ": " + (report.strict ? "" : "warning: ");
    for (const dataset::LimitExceeded& e : report.over) Say(lead + dataset::Describe(e));
    if (!report.build_error.empty()) Error(wording.build_failed + source + ": " + report.build_error);
    if (!report.viewer_errors.empty() && !wording.viewer_heading.empty()) Say(lead + wording.viewer_heading);
    for (const dataset::Notice& n : report.viewer_errors) {
        std::string where = n.section;
        if (n.index >= 0) where += " #" + std::to_string(n.index);
        if (wording.offsets && n.offset >= 0) where += ", offset " + std::to_string(n.offset);
        Say(lead + wording.viewer_lead + n.code + ": " + where + ": " + n.message);
    }
}

bool WriteStdout(std::string_view bytes) {
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) {
        Error(std::string("cannot write to standard output: ") + std::strerror(errno));
        return false;
    }
    // fwrite may only have filled the buffer; a full disk can first show itself here.
    if (std::fflush(stdout) != 0) {
        Error(std::string("cannot write to standard output: ") + std::strerror(errno));
        return false;
    }
    return true;
}

}  // namespace kest::cli
