#include "console.h"

#include <cstring>

#include "platform.h"

namespace kest {

char OutBlock[kOutBlockSize];
char* OutPos = OutBlock;

namespace {
// Where AssertFail composes its report.
char scratch[256];
}  // namespace

void OutFlush() {
    const auto n = static_cast<std::size_t>(OutPos - OutBlock);
    if (n > 0) plat::Write(OutBlock, n);
    OutPos = OutBlock;
}

void OutWrite(const char* s, std::size_t n) {
    if (n <= static_cast<std::size_t>(OutBlock + kOutBlockSize - OutPos)) {
        OutAdd(s, n);
        return;
    }
    OutFlush();
    if (n >= kOutBlockSize) {
        // A piece as large as the block goes to the host as it stands.
        plat::Write(s, n);
        return;
    }
    OutAdd(s, n);
}

void FatalMsg(const char* msg) {
    PutStr(msg);
    plat::Exit(kExitFailure);
}

void AssertFail(const char* expr, const char* file, uint16_t line) {
    char line_text[6];
    NumToStr(line, line_text);
    // Every check's expression and file name are short fixed texts; the
    // bound only guards against a check added with an oversized text.
    const std::size_t need = std::strlen("Assertion failed: ") + std::strlen(expr) +
                             std::strlen(", file ") + std::strlen(file) + std::strlen(", line ") +
                             std::strlen(line_text) + 2;
    if (need > sizeof scratch) expr = "?";
    char* cursor = scratch;
    AppendStr(cursor, "Assertion failed: ");
    AppendStr(cursor, expr);
    AppendStr(cursor, ", file ");
    AppendStr(cursor, file);
    AppendStr(cursor, ", line ");
    AppendStr(cursor, line_text);
    AppendStr(cursor, "\n");
    FatalMsg(scratch);
}

void NumToStr(uint16_t value, char* out) { *FormatNum(value, out) = '\0'; }

void NumToStrPad(uint16_t value, char* out, int width, char fill) {
    char digits[6];
    NumToStr(value, digits);
    const int len = static_cast<int>(std::strlen(digits));
    const int pad = width > len ? width - len : 0;
    std::memset(out, fill, static_cast<std::size_t>(pad));
    std::memcpy(out + pad, digits, static_cast<std::size_t>(len) + 1);
}

void AppendStr(char*& cursor, const char* s) {
    const std::size_t n = std::strlen(s);
    std::memcpy(cursor, s, n + 1);
    cursor += n;
}

}  // namespace kest
