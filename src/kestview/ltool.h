// Data file access (the one open data-file stream, read through a 1 KB
// buffer) and the far data tables: the registry of the large arrays of the
// data model, each one block named by a handle.
#pragma once

#include <cstdint>
#include <cstring>

#include "platform.h"

namespace kest {

// --- Data file access
extern int16_t F_fopen;
extern plat::File* F_fp;
inline constexpr int16_t kFileBufSize = 1024;
extern char F_buf[kFileBufSize];
extern int16_t F_buflen;
extern int16_t F_bufpos;

int16_t Fopen(const char* name, const char* mode);
int16_t Fread(void* dest, int16_t n);
// The part of FreadBuf that refills the buffer; FreadBuf alone calls it.
int16_t FreadBufRefill(char* dest, int16_t n);
// n from 0 to 1024; returns n, or fewer at the end of the file. Inline, so
// that the loader's many small records are taken from the buffer without a
// call.
inline int16_t FreadBuf(void* dest, int16_t n) {
    const auto avail = static_cast<int16_t>(F_buflen - F_bufpos);
    if (avail >= n) {
        if (n > 0) std::memcpy(dest, F_buf + F_bufpos, static_cast<std::size_t>(n));
        F_bufpos = static_cast<int16_t>(F_bufpos + n);
        return n;
    }
    return FreadBufRefill(static_cast<char*>(dest), n);
}
// The bytes FreadBuf can hand out without a refill.
inline int16_t FreadBufAvail() { return static_cast<int16_t>(F_buflen - F_bufpos); }
// The read FreadBuf(dest, n) without its copy, when the buffer holds all n
// bytes: they are consumed, and a pointer to them in the buffer (valid until
// the next read) is returned. Otherwise nothing is consumed and the result is
// null: the caller reads the n bytes by FreadBuf, which refills.
inline const uint8_t* FreadBufTake(int16_t n) {
    if (FreadBufAvail() < n) return nullptr;
    const char* p = F_buf + F_bufpos;
    F_bufpos = static_cast<int16_t>(F_bufpos + n);
    return reinterpret_cast<const uint8_t*>(p);
}
int Fseek(int32_t offset, int origin);
int Fclose();

// --- Far data tables
inline constexpr int16_t MAX_DATA = 16;
extern int16_t Num_fardata;
extern int16_t FarSize[MAX_DATA];
extern void* FarPtr[MAX_DATA];

// A new table of count elements of size bytes; its handle.
int16_t AllocFarData(int16_t size, uint16_t count);

// Element k of table h. The owner has tested k: there is no test here.
inline void* FarElem(int16_t h, uint32_t k) {
    return static_cast<char*>(FarPtr[h]) + k * static_cast<uint32_t>(FarSize[h]);
}

// Back to the state at program start; an open stream is closed.
void LtoolReset();

}  // namespace kest
