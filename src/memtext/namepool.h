// The name pool: every name and reading as NUL-terminated Shift_JIS text in
// one table, found through a second table of byte offsets by name number.
#pragma once

#include <cstdint>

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

// The text of name k in NameBuf, valid until the next call.
char* GetName(int16_t k);

// NameBuf holding the empty text, as for a station without a reading.
char* ClearName();

void NamePoolReset();

}  // namespace kest
