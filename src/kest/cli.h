// What every command of kest shares: the exit statuses, the one-line error
// message on stderr, reading a data file whole, and the registry through
// which each command adds itself to the command line.
#pragma once

#include <CLI/CLI.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dataset {
struct FitReport;
}

namespace kest::cli {

inline constexpr int kOk = 0;
inline constexpr int kNo = 1;     // the command's negative answer
inline constexpr int kUsage = 2;  // a usage error, or a file that cannot be read

// The chosen command's action, set by its parse callback; returns the status.
using Action = std::function<int()>;

// Adds the command to app; when the command line chooses it, *action is set.
using Register = void (*)(CLI::App& app, Action* action);

// --force, as every command that writes a file declares it: the output
// policy (output.h) replaces an existing file or directory only with it.
CLI::Option* AddForce(CLI::App& command, bool& force);

// "kest: " and the message, one line on stderr.
void Error(std::string_view message);

// One line on stderr as it stands but for its control bytes, shown as
// escapes: for the lines that name their place themselves (FILE:LINE: ...).
void Say(std::string_view line);

// How a command words what dataset::CheckFit found. Every line begins with
// "SOURCE: ", and "warning: " after it where the report is not strict.
struct FitWording {
    std::string build_failed;    // before SOURCE in the builder's refusal ("import gtfs: ")
    std::string viewer_heading;  // a line before kestview's errors; empty: none
    std::string viewer_lead;     // before each error's code
    bool offsets = true;         // each error's place gives its file offset
};

// The findings on stderr: the limits not kept, the builder's refusal (as an
// Error) and kestview's errors, in that order.
void SayFit(const std::string& source, const dataset::FitReport& report, const FitWording& wording);

// A file's bytes. Growing the buffer leaves the new bytes as they are
// instead of clearing them: the file is read over them at once, and clearing
// a whole file's worth of memory first would cost as much again.
template <class T>
struct UnclearedAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UnclearedAllocator<U>;
    };
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};
using Bytes = std::vector<uint8_t, UnclearedAllocator<uint8_t>>;

// No input is read beyond this many bytes (16 MiB): the largest data file
// is under 1 MiB, and every damaged one worth reading fits.
inline constexpr std::size_t kMaxInput = std::size_t{16} << 20;

// The bytes of a file, "-" standard input, or no value after an error message
// on stderr (not found, a directory, a FIFO, a device or a socket, more than
// kMaxInput bytes, no permission, a read error). Defined in input.cpp.
std::optional<Bytes> ReadFile(const std::string& path);

// Writes bytes to stdout as they stand; false after an error message when
// the write fails.
bool WriteStdout(std::string_view bytes);

// The version of kest, as --version and exports show it.
const char* Version();

// The commit kest was built from ("unknown" outside a git checkout), as
// --version shows it.
const char* Commit();

}  // namespace kest::cli
