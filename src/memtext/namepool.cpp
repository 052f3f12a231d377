#include "namepool.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "console.h"
#include "ltool.h"

namespace kest {

int16_t NameIndexHandle = -1;
int16_t NameTextHandle = -1;
int16_t Num_name = 0;
uint16_t Size_name = 0;
char NameBuf[kNameBufSize];
uint16_t NameLen = 0;
const uint16_t* NameIndexBase = nullptr;
const uint8_t* NameTextBase = nullptr;

namespace {
constexpr char kModule[] = "namepool.cpp";

bool IsLeadByte(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
}  // namespace

void CreateNamePool(uint16_t names, uint16_t bytes) {
    if (NameTextHandle != -1) return;
    NameIndexHandle = AllocFarData(2, names);
    NameTextHandle = AllocFarData(1, bytes);
    NameIndexBase = NameIndexEntry(0);
    NameTextBase = NameText();
}

char* GetNameFull(int16_t k) {
    // A file of this system keeps name numbers and offsets inside the pool;
    // any other is a broken file, stopped before a byte outside is read.
    if (k < 0 || k >= Num_name) AssertFail("k >= 0 && k < Num_name", kModule, 61);
    const uint16_t off = *NameIndexEntry(static_cast<uint16_t>(k));
    if (off >= Size_name) AssertFail("off < Size_name", kModule, 63);
    const uint8_t* text = NameText() + off;
    const uint32_t end = Size_name;
    // A text whose terminator lies in the table, at most 99 bytes on, is
    // copied whole, up to and with the terminator; bytes of the table after
    // it may follow it in NameBuf. A name is a few bytes, so the copy goes
    // a word at a time and finds the terminator in the word it copies.
    const uint32_t room = std::min<uint32_t>(end - off, kNameBufSize);
    uint32_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        // The lowest marked byte of zeros is the first zero byte of word.
        auto copy_word = [&](uint32_t at) {
            uint64_t word;
            std::memcpy(&word, text + at, 8);
            std::memcpy(NameBuf + at, &word, 8);
            const uint64_t zeros = (word - 0x0101010101010101u) & ~word & 0x8080808080808080u;
            if (zeros == 0) return false;
            NameLen =
                static_cast<uint16_t>(at + static_cast<uint32_t>(std::countr_zero(zeros)) / 8);
            return true;
        };
        if (room == kNameBufSize) {
            // The usual case, a name with the whole buffer's length of the
            // table behind it: a fixed count of words.
            for (; i + 8 <= kNameBufSize; i += 8) {
                if (copy_word(i)) return NameBuf;
            }
        } else {
            for (; i + 8 <= room; i += 8) {
                if (copy_word(i)) return NameBuf;
            }
        }
    }
    for (; i < room; ++i) {
        NameBuf[i] = static_cast<char>(text[i]);
        if (text[i] == 0) {
            NameLen = static_cast<uint16_t>(i);
            return NameBuf;
        }
    }
    // A text without its terminator in the table, or longer than NameBuf
    // holds, is cut at a character boundary.
    const uint32_t left = end - off;
    int n = 0;
    for (uint32_t j = 0; j < left && text[j] != 0;) {
        const int width = IsLeadByte(text[j]) && j + 1 < left && text[j + 1] != 0 ? 2 : 1;
        if (n + width > kNameBufSize - 1) break;
        if (width == 1 && IsLeadByte(text[j]) && j + 1 >= left)
            break;  // lead byte cut by the table's end
        for (int w = 0; w < width; ++w) NameBuf[n++] = static_cast<char>(text[j++]);
    }
    NameBuf[n] = '\0';
    NameLen = static_cast<uint16_t>(n);
    return NameBuf;
}

char* ClearName() {
    NameBuf[0] = '\0';
    NameLen = 0;
    return NameBuf;
}

void NamePoolReset() {
    NameIndexHandle = -1;
    NameTextHandle = -1;
    Num_name = 0;
    Size_name = 0;
    NameBuf[0] = '\0';
    NameLen = 0;
    NameIndexBase = nullptr;
    NameTextBase = nullptr;
}

}  // namespace kest
