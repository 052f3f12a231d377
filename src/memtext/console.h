// Console output and diagnostics: every byte the viewer produces goes
// through here, to standard output only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform.h"

namespace kest {

// --- The output block
// A report is tens of thousands of short pieces. They are gathered here and
// handed to the host a block at a time, so that a piece costs a copy, not a
// call into the host and a measurement of its length. Nothing stays in the
// block when the run can end: PutStr, FatalMsg (and so AssertFail) and the
// end of every report hand it over.
inline constexpr std::size_t kOutBlockSize = 32768;
// What one report line can take at most: four names of up to 99 bytes, their
// separators and a number, and the bytes a short copy writes past its text.
inline constexpr std::size_t kOutLineRoom = 512;

extern char OutBlock[kOutBlockSize];
extern char* OutPos;  // the block's first free byte

// Hands the gathered bytes to the host in one write and empties the block.
void OutFlush();

// Makes sure n more bytes fit in the block (n at most kOutBlockSize),
// handing it over first when they would not.
inline void OutRoom(std::size_t n) {
    if (n > static_cast<std::size_t>(OutBlock + kOutBlockSize - OutPos)) OutFlush();
}

// The appends below write where OutRoom has made room; they test nothing.
inline void OutAdd(const char* s, std::size_t n) {
    std::memcpy(OutPos, s, n);
    OutPos += n;
}
// A constant text, its length known where it is written.
template <std::size_t N>
inline void OutText(const char (&s)[N]) {
    OutAdd(s, N - 1);
}
inline void OutChar(char c) { *OutPos++ = c; }

// Copies n bytes of a text that is mostly short to dest without a call: a
// text of up to 16 or 32 bytes goes as one copy of that fixed size. The
// source area holds cap bytes (cap at least n), and dest has room for n plus
// the 31 bytes that such a copy may write past them.
inline void CopyShort(char* dest, const char* s, std::size_t n, std::size_t cap) {
    if (cap >= 16 && n <= 16)
        std::memcpy(dest, s, 16);
    else if (cap >= 32 && n <= 32)
        std::memcpy(dest, s, 32);
    else
        std::memcpy(dest, s, n);
}

// Appends a short text by CopyShort; the room made covers the bytes written
// past it, which later appends overwrite.
inline void OutAddShort(const char* s, std::size_t n, std::size_t cap) {
    CopyShort(OutPos, s, n, cap);
    OutPos += n;
}

// The same appends at a write position p that a report keeps in a local
// over a line, each returning the position after its bytes: the bytes it
// stores cannot move a local, so the position is not read back from OutPos
// after every piece. The report stores p into OutPos before anything that
// can end the run, so that the bytes before a failure still come out.
inline char* PutShort(char* p, const char* s, std::size_t n, std::size_t cap) {
    CopyShort(p, s, n, cap);
    return p + n;
}
template <std::size_t N>
inline char* PutText(char* p, const char (&s)[N]) {
    std::memcpy(p, s, N - 1);
    return p + (N - 1);
}

// Any number of bytes, more than the block holds too: makes its own room.
void OutWrite(const char* s, std::size_t n);

// Digit pairs "00" to "99", so that a number takes one division per two
// digits.
inline constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The unsigned decimal of value, 1 to 5 digits without a terminator, at out;
// returns the end of the digits.
inline char* FormatNum(uint16_t value, char* out) {
    unsigned v = value;
    if (v < 10) {
        *out = static_cast<char>('0' + v);
        return out + 1;
    }
    if (v < 100) {
        std::memcpy(out, kDigitPairs + 2 * v, 2);
        return out + 2;
    }
    if (v >= 10000) {
        *out++ = static_cast<char>('0' + v / 10000);
        v %= 10000;
    } else if (v < 1000) {
        *out = static_cast<char>('0' + v / 100);
        std::memcpy(out + 1, kDigitPairs + 2 * (v % 100), 2);
        return out + 3;
    }
    std::memcpy(out, kDigitPairs + 2 * (v / 100), 2);
    std::memcpy(out + 2, kDigitPairs + 2 * (v % 100), 2);
    return out + 4;
}

inline void OutNum(uint16_t value) { OutPos = FormatNum(value, OutPos); }

// The index form of the reports, NumToStrPad with width 4 and fill '0':
// four digits below 10000, the number whole above.
inline void OutIndex4(uint16_t value) {
    if (value >= 10000) {
        OutNum(value);
        return;
    }
    std::memcpy(OutPos, kDigitPairs + 2 * (value / 100), 2);
    std::memcpy(OutPos + 2, kDigitPairs + 2 * (value % 100), 2);
    OutPos += 4;
}

// --- Plain output and diagnostics

// Writes the string; it has reached the host, behind everything written
// before it, when PutStr returns.
inline void PutStr(const char* s) {
    OutWrite(s, std::strlen(s));
    OutFlush();
}

// Writes the message (no line end added) and ends the run as a failure.
[[noreturn]] void FatalMsg(const char* msg);

// One line "Assertion failed: EXPR, file FILE, line LINE", then the end of
// the run. The line is the check's fixed number, part of the output contract.
[[noreturn]] void AssertFail(const char* expr, const char* file, uint16_t line);

// Unsigned decimal, 1 to 5 digits and a terminator: out has room for 6.
void NumToStr(uint16_t value, char* out);

// Right-aligned in a field of at least width characters, padded on the left
// with fill. A number wider than the field is written whole, never cut, so
// out needs room for the larger of width and 5, plus the terminator.
void NumToStrPad(uint16_t value, char* out, int width, char fill);

// Copies s with its terminator to cursor and leaves cursor on the copied
// terminator, so the next append continues the text.
void AppendStr(char*& cursor, const char* s);

// Exit statuses of the run.
inline constexpr int kExitReport = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

}  // namespace kest
