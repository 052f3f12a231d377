// Console output and diagnostics: every byte the viewer produces goes
// through here, to standard output only.
#pragma once

#include <cstdint>
#include <cstring>

#include "platform.h"

namespace kest {

// Inline, so that the length of a constant text is known where it is written.
inline void PutStr(const char* s) { plat::Write(s, std::strlen(s)); }

// Writes the message (no line end added) and ends the run as a failure.
[[noreturn]] void FatalMsg(const char* msg);

// One line "Assertion failed: EXPR, file FILE, line LINE", then the end of
// the run. The line is the check's fixed number, part of the output contract.
[[noreturn]] void AssertFail(const char* expr, const char* file, uint16_t line);

// Unsigned decimal, 1 to 5 digits and a terminator: out has room for 6.
void NumToStr(uint16_t value, char* out);

// Right-aligned in a field of at least width characters, padded on the left
// with fill. A number wider than the field is written whole, never cut, so
// out needs room for the larger of width and 5, plus the terminator.
void NumToStrPad(uint16_t value, char* out, int width, char fill);

// Copies s with its terminator to cursor and leaves cursor on the copied
// terminator, so the next append continues the text.
void AppendStr(char*& cursor, const char* s);

// Exit statuses of the run.
inline constexpr int kExitReport = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

}  // namespace kest
