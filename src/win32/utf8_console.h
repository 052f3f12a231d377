// kest.exe writes UTF-8; a console shows it as such only while its output
// code page is UTF-8.
#pragma once

namespace kest::win32 {

// When standard output is a console, sets its output code page to UTF-8 for
// the run and has the console's own code page come back when the process
// ends. Output to a file or a pipe is left as it is.
void Utf8Console();

}  // namespace kest::win32
