#include "namepool.h"

#include <algorithm>
#include <cstring>

#include "console.h"
#include "ltool.h"

namespace kest {

int16_t NameIndexHandle = -1;
int16_t NameTextHandle = -1;
int16_t Num_name = 0;
uint16_t Size_name = 0;
char NameBuf[kNameBufSize];

namespace {
constexpr char kModule[] = "namepool.cpp";

bool IsLeadByte(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
}  // namespace

void CreateNamePool(uint16_t names, uint16_t bytes) {
    if (NameTextHandle != -1) return;
    NameIndexHandle = AllocFarData(2, names);
    NameTextHandle = AllocFarData(1, bytes);
}

uint16_t* NameIndexEntry(uint16_t k) { return static_cast<uint16_t*>(FarElem(NameIndexHandle, k)); }

uint8_t* NameText() { return static_cast<uint8_t*>(FarElem(NameTextHandle, 0)); }

char* GetName(int16_t k) {
    // A file of this system keeps name numbers and offsets inside the pool;
    // any other is a broken file, stopped before a byte outside is read.
    if (k < 0 || k >= Num_name) AssertFail("k >= 0 && k < Num_name", kModule, 61);
    const uint16_t off = *NameIndexEntry(static_cast<uint16_t>(k));
    if (off >= Size_name) AssertFail("off < Size_name", kModule, 63);
    const uint8_t* text = NameText();
    const uint32_t end = Size_name;
    // A text whose terminator lies in the table, at most 99 bytes on, is
    // copied whole by the walk below: copy it at once.
    const uint32_t room = std::min<uint32_t>(end - off, kNameBufSize);
    if (const void* nul = std::memchr(text + off, 0, room)) {
        std::memcpy(NameBuf, text + off,
                    static_cast<std::size_t>(static_cast<const uint8_t*>(nul) - (text + off)) + 1);
        return NameBuf;
    }
    // A text without its terminator in the table, or longer than NameBuf
    // holds, is cut at a character boundary.
    int n = 0;
    for (uint32_t i = off; i < end && text[i] != 0;) {
        const int width = IsLeadByte(text[i]) && i + 1 < end && text[i + 1] != 0 ? 2 : 1;
        if (n + width > kNameBufSize - 1) break;
        if (width == 1 && IsLeadByte(text[i]) && i + 1 >= end)
            break;  // lead byte cut by the table's end
        for (int w = 0; w < width; ++w) NameBuf[n++] = static_cast<char>(text[i++]);
    }
    NameBuf[n] = '\0';
    return NameBuf;
}

void NamePoolReset() {
    NameIndexHandle = -1;
    NameTextHandle = -1;
    Num_name = 0;
    Size_name = 0;
    NameBuf[0] = '\0';
}

}  // namespace kest
