// The few services the viewer takes from its host: standard output, one
// data-file stream, memory blocks, and the end of the process. Every module
// reaches the host only through these, so a test harness, a fuzz build or
// another operating system links its own implementation in place of the
// ordinary one without touching a module.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kest::plat {

// Standard output, buffered; bytes are written as they stand, except that
// the host's text mode decides how a line end goes out.
void Write(const char* bytes, std::size_t n);

// A data-file stream. Open yields null when the name does not open as a
// readable regular file.
struct File;
File* Open(const char* name, const char* mode);
std::size_t Read(File* f, void* dest, std::size_t n);
int Seek(File* f, int32_t offset, int origin);
int Close(File* f);

// Memory. AllocGeneral serves the near work pool; AllocLarge serves the far
// data tables, yields zero-filled blocks that may exceed 64 KB, and yields
// null for a request of zero bytes. Both yield null when refused.
void* AllocGeneral(std::size_t bytes);
void* AllocLarge(uint32_t bytes);

// Ends the run: flushes standard output and leaves with the given status.
[[noreturn]] void Exit(int status);

}  // namespace kest::plat
