// kest's help texts, its messages for wrong command lines and its shell
// completion scripts, all read off the one definition of the command line
// (the CLI11 apps and options that each command declares).
#pragma once

#include <CLI/CLI.hpp>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kest::help {

inline constexpr std::size_t kWidth = 80;

// The help of kest and of its commands, GNU style, wrapped at kWidth.
std::shared_ptr<CLI::FormatterBase> Formatter();

// "kest" or "kest check".
std::string FullName(const CLI::App& app);

// The name of an option's value as the help writes it ("FILE"); empty for
// a flag.
std::string Metavar(const CLI::Option& o);

// "-o, --output=FILE", "--json", or a positional's "FILE...".
std::string Synopsis(const CLI::Option& o);

// The values an option takes when its definition lists them (IsMember).
std::vector<std::string> Choices(const CLI::Option& o);

// What a value or operand names, for the messages and the completion:
// "file", "dir", "path" or another lowercase word.
std::string Kind(const CLI::Option& o);

// The commands of app, in the order they were added.
std::vector<const CLI::App*> Commands(const CLI::App& app);

// text as lines of at most width columns: each paragraph (lines apart from
// blank ones) refilled and indented by indent; a line that starts with a
// blank is kept as it stands.
std::string Wrap(std::string_view text, std::size_t indent, std::size_t width = kWidth);

// Writes the two-line message for a command line that does not parse to
// stderr: what is wrong, then where the help is. Returns the usage status.
int UsageError(const CLI::App& app, int argc, const CLI::ParseError& e);

// The completion script for shell ("bash", "zsh" or "fish"); empty for
// another name.
std::string Completion(const CLI::App& app, std::string_view shell);

}  // namespace kest::help
