// The name pool: every name and reading as NUL-terminated Shift_JIS text in
// one table, found through a second table of byte offsets by name number.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "ltool.h"

namespace kest {

inline constexpr int kNameBufSize = 100;  // the terminator included

extern int16_t NameIndexHandle;
extern int16_t NameTextHandle;
extern int16_t Num_name;
extern uint16_t Size_name;
extern char NameBuf[kNameBufSize];
// The length of the text in NameBuf, its terminator not counted: the pool
// knows it from the copy, so a writer need not measure the name again.
extern uint16_t NameLen;

void CreateNamePool(uint16_t names, uint16_t bytes);

// Entry k of the index table, and the name text table's first byte.
inline uint16_t* NameIndexEntry(uint16_t k) {
    return static_cast<uint16_t*>(FarElem(NameIndexHandle, k));
}
inline uint8_t* NameText() { return static_cast<uint8_t*>(FarElem(NameTextHandle, 0)); }

// The first entries of the two tables, taken when the pool is created, so
// that a fetch need not look its tables up in the registry.
extern const uint16_t* NameIndexBase;
extern const uint8_t* NameTextBase;

// GetName whole: the checks, any length, the cut of a long text.
char* GetNameFull(int16_t k);

// The text of name k in NameBuf, valid until the next call. A name is a few
// bytes with the table going on behind it: such a name whose terminator
// lies within its first two blocks of kNameFastBytes is copied here a block
// at a time, and the first zero byte gives its length. Everything else,
// a failed check included, takes GetNameFull.
inline constexpr uint32_t kNameFastBytes = 16;
inline char* GetName(int16_t k) {
    if (k >= 0 && k < Num_name) {
        const uint32_t off = NameIndexBase[k];
        if (off < Size_name && Size_name - off >= kNameFastBytes) {
            const uint8_t* text = NameTextBase + off;
#if defined(__SSE2__)
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(NameBuf), block);
            const auto zeros = static_cast<uint32_t>(
                _mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_setzero_si128())));
            if (zeros != 0) {
                NameLen = static_cast<uint16_t>(std::countr_zero(zeros));
                return NameBuf;
            }
            if (Size_name - off >= 2 * kNameFastBytes) {
                const __m128i next =
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + kNameFastBytes));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(NameBuf + kNameFastBytes), next);
                const auto more = static_cast<uint32_t>(
                    _mm_movemask_epi8(_mm_cmpeq_epi8(next, _mm_setzero_si128())));
                if (more != 0) {
                    NameLen = static_cast<uint16_t>(kNameFastBytes + std::countr_zero(more));
                    return NameBuf;
                }
            }
#else
            if constexpr (std::endian::native == std::endian::little) {
                uint64_t word[kNameFastBytes / 8];
                std::memcpy(word, text, kNameFastBytes);
                std::memcpy(NameBuf, word, kNameFastBytes);
                for (uint32_t w = 0; w < kNameFastBytes / 8; ++w) {
                    // The lowest marked byte is the first zero byte of the word.
                    const uint64_t zeros =
                        (word[w] - 0x0101010101010101u) & ~word[w] & 0x8080808080808080u;
                    if (zeros != 0) {
                        NameLen = static_cast<uint16_t>(
                            8 * w + static_cast<uint32_t>(std::countr_zero(zeros)) / 8);
                        return NameBuf;
                    }
                }
            }
#endif
        }
    }
    return GetNameFull(k);
}

// NameBuf holding the empty text, as for a station without a reading.
char* ClearName();

void NamePoolReset();

}  // namespace kest
