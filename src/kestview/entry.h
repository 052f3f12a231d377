// The program's entry: banner, usage, arguments, load, one report.
#pragma once

#include <cstdint>

namespace kest {

// The decimal number at the start of an argument, in 16-bit arithmetic.
int16_t ParseNum(const char* text);

// The whole run. Returns after a report; every other end of the run goes
// through the host layer's Exit.
void KestMain(int argc, const char* const* argv);

// Returns every module to its state at program start, so that one process
// can run the whole path again (tests, fuzzing).
void ResetProgramState();

}  // namespace kest
