// A host for running the program's whole path many times in one process, as
// tests and the fuzz target do: standard output is captured, the end of the
// run returns to the caller of Run instead of ending the process, every
// block is released after the run, and a data file can be served from memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kest::plat::capture {

struct Result {
    std::string out;  // every byte written, as written
    int status = -1;  // the status given to Exit; 0 when body returned
};

// Runs body(ctx) and returns what it wrote and how it ended. body and what it
// calls must hold no object with a destructor on the stack: an end of the
// run leaves their frames without unwinding them.
Result Run(void (*body)(void*), void* ctx);

// While set, Open of exactly this name reads these bytes instead of a file.
// The bytes must outlive the runs that read them.
void ServeFromMemory(const char* name, const uint8_t* data, std::size_t size);
void StopServing();

// Keep only a running checksum of the output instead of its bytes (for
// fuzzing, where the bytes are not looked at but must still be produced).
void DiscardOutput(bool discard);
uint32_t OutputChecksum();

}  // namespace kest::plat::capture
