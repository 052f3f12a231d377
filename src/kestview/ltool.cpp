/*
 * Keeps one data-file stream with its buffer, and a table of large blocks named by handle. Fopen
 * must succeed before Fread, Fseek or Fclose, which otherwise end the run through AssertFail. The
 * bytes from F_bufpos up to F_buflen have been read from the stream but not yet handed out.
 */
#include "ltool.h"

#include <cstring>

#include "console.h"

namespace kest {

namespace {
constexpr char kModule[] = "ltool.cpp";

// A copy of zero or fewer bytes copies nothing.
void CopyBytes(void* dest, const char* src, int16_t n) {
    if (n > 0) std::memcpy(dest, src, static_cast<std::size_t>(n));
}
}  // namespace

int16_t F_fopen = 0;
plat::File* F_fp = nullptr;
char F_buf[kFileBufSize];
int16_t F_buflen = 0;
int16_t F_bufpos = 0;

int16_t Num_fardata = 0;
int16_t FarSize[MAX_DATA];
void* FarPtr[MAX_DATA];

int16_t Fopen(const char* name, const char* mode) {
    if (F_fopen != 0) AssertFail("F_fopen == 0", kModule, 22);
    F_bufpos = 0;
    F_buflen = 0;
    F_fp = plat::Open(name, mode);
    if (F_fp == nullptr) return -1;
    F_fopen = 1;
    return 0;
}

int16_t Fread(void* dest, int16_t n) {
    if (F_fopen == 0) AssertFail("F_fopen", kModule, 37);
    if (n <= 0) return 0;
    return static_cast<int16_t>(plat::Read(F_fp, dest, static_cast<std::size_t>(n)));
}

// Hands out the leftover, refills once and takes the rest from the front. With 4 bytes left and n
// 10, it copies 4, then 6, and F_bufpos becomes 6; if the refill brings only 3, the result is 7.
// One refill can do because n is at most 1024.
int16_t FreadBufRefill(char* out, int16_t n) {
    const auto avail = static_cast<int16_t>(F_buflen - F_bufpos);
    if (avail > 0) {
        CopyBytes(out, F_buf + F_bufpos, avail);
        out += avail;
    }
    F_buflen = Fread(F_buf, kFileBufSize);
    const auto rest = static_cast<int16_t>(n - avail);
    if (rest <= F_buflen) {
        CopyBytes(out, F_buf, rest);
        F_bufpos = rest;
        return n;
    }
    CopyBytes(out, F_buf, F_buflen);
    F_bufpos = F_buflen;
    return avail > 0 ? static_cast<int16_t>(avail + F_buflen) : F_buflen;
}

// The stream already stands past the bytes handed out, so the buffer is dropped; keeping it would
// serve bytes from the old place.
int Fseek(int32_t offset, int origin) {
    if (F_fopen == 0) AssertFail("F_fopen", kModule, 118);
    F_bufpos = 0;
    F_buflen = 0;
    return plat::Seek(F_fp, offset, origin);
}

int Fclose() {
    if (F_fopen == 0) AssertFail("F_fopen", kModule, 110);
    const int result = plat::Close(F_fp);
    F_fp = nullptr;
    F_fopen = 0;
    return result;
}

int16_t AllocFarData(int16_t size, uint16_t count) {
    // The product needs 32 bits: 20000 elements of 6 bytes make 120000.
    const uint32_t bytes = uint32_t{count} * static_cast<uint32_t>(size);
    if (Num_fardata >= MAX_DATA) AssertFail("Num_fardata <= MAX_DATA", kModule, 187);
    FarSize[Num_fardata] = size;
    FarPtr[Num_fardata] = plat::AllocLarge(bytes);
    if (FarPtr[Num_fardata] == nullptr) AssertFail("FarPtr[ Num_fardata ]", kModule, 191);
    return Num_fardata++;
}

// Handles given out earlier name no table after this; numbering restarts at 0.
void LtoolReset() {
    if (F_fopen != 0) plat::Close(F_fp);
    F_fopen = 0;
    F_fp = nullptr;
    F_buflen = 0;
    F_bufpos = 0;
    // The blocks belong to the host layer, which releases them.
    Num_fardata = 0;
    for (int h = 0; h < MAX_DATA; ++h) {
        FarSize[h] = 0;
        FarPtr[h] = nullptr;
    }
}

}  // namespace kest
