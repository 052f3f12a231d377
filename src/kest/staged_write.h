// Output of kest dump and kest build: a file is written whole to a temporary
// beside it and renamed into place, so that a failed run never leaves a
// partial file behind; or the bytes go to standard output.
#pragma once

#include <string>
#include <string_view>

namespace kest::staged {

// Writes bytes to path through a temporary in the same directory. False,
// after a "kest: ..." message on stderr, when it cannot; the temporary is
// then gone and path is as it was.
bool WriteFile(const std::string& path, std::string_view bytes);

// True when standard output is a terminal.
bool StdoutIsTerminal();

// Writes bytes to standard output unchanged (no line-end translation on
// Windows). False after a message when the write fails.
bool WriteStdout(std::string_view bytes);

// Appends the whole of standard input, unchanged, to *out; false after a
// message when it cannot be read.
bool ReadStdin(std::string* out);

}  // namespace kest::staged
