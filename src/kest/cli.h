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
#include <vector>

namespace kest::cli {

inline constexpr int kOk = 0;
inline constexpr int kNo = 1;     // the command's negative answer
inline constexpr int kUsage = 2;  // a usage error, or a file that cannot be read

// The chosen command's action, set by its parse callback; returns the status.
using Action = std::function<int()>;

// Adds the command to app; when the command line chooses it, *action is set.
using Register = void (*)(CLI::App& app, Action* action);

// "kest: " and the message, one line on stderr.
void Error(std::string_view message);

// The bytes of a file, or no value after an error message on stderr (not
// found, a directory, no permission, a read error).
std::optional<std::vector<uint8_t>> ReadFile(const std::string& path);

// Writes bytes to stdout as they stand; false after an error message when
// the write fails.
bool WriteStdout(std::string_view bytes);

// The version of kest, as --version and exports show it.
const char* Version();

}  // namespace kest::cli
