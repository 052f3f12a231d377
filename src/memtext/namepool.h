// The name pool: every name and reading as NUL-terminated Shift_JIS text in
// one table, found through a second table of byte offsets by name number.
#pragma once

#include <cstdint>

namespace kest {

inline constexpr int kNameBufSize = 100;  // the terminator included

extern int16_t NameIndexHandle;
extern int16_t NameTextHandle;
extern int16_t Num_name;
extern uint16_t Size_name;
extern char NameBuf[kNameBufSize];

void CreateNamePool(uint16_t names, uint16_t bytes);

// Entry k of the index table, and the name text table's first byte.
uint16_t* NameIndexEntry(uint16_t k);
uint8_t* NameText();

// The text of name k in NameBuf, valid until the next call.
char* GetName(int16_t k);

void NamePoolReset();

}  // namespace kest
