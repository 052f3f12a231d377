#include "win32/iconv.h"

#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace {

constexpr UINT kCp932 = 932;

// The two conversions; a descriptor is the address of one of them.
char to_utf8_tag;
char to_cp932_tag;

constexpr std::size_t kFailed = static_cast<std::size_t>(-1);

bool SameName(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        char x = *a, y = *b;
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return *a == *b;
}

bool IsUtf8(const char* name) { return SameName(name, "UTF-8") || SameName(name, "UTF8"); }
bool IsCp932(const char* name) { return SameName(name, "CP932") || SameName(name, "WINDOWS-31J"); }

bool IsLead(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool IsTrail(unsigned char b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

// The UTF-8 form of a character of the Basic Multilingual Plane (every
// character CP932 has lies there).
std::size_t PutUtf8(uint32_t c, char* out) {
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<char>(0xC0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    out[0] = static_cast<char>(0xE0 | (c >> 12));
    out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
}

// One step of a conversion: how many input bytes the next character takes
// and the bytes it converts to, or an errno value.
struct Step {
    int error = 0;
    std::size_t in = 0;
    char out[4];
    std::size_t out_size = 0;
};

// CP932 to UTF-8. The byte classes are checked here, so that a byte the
// system table maps for its own round trips (0x80, 0xA0, 0xFD to 0xFF) is
// refused, as a CP932 decoder refuses it; the table decides the pairs.
Step FromCp932(const unsigned char* p, std::size_t n) {
    Step s;
    const unsigned char b = p[0];
    if (b < 0x80) {
        s.in = 1;
        s.out[0] = static_cast<char>(b);
        s.out_size = 1;
        return s;
    }
    if (b >= 0xA1 && b <= 0xDF) {  // half-width katakana
        s.in = 1;
        s.out_size = PutUtf8(0xFF61u + (b - 0xA1u), s.out);
        return s;
    }
    if (!IsLead(b)) {
        s.error = EILSEQ;
        return s;
    }
    if (n < 2) {
        s.error = EINVAL;
        return s;
    }
    wchar_t w[2];
    if (!IsTrail(p[1]) || MultiByteToWideChar(kCp932, MB_ERR_INVALID_CHARS,
                                              reinterpret_cast<const char*>(p), 2, w, 2) != 1) {
        s.error = EILSEQ;
        return s;
    }
    s.in = 2;
    s.out_size = PutUtf8(static_cast<uint16_t>(w[0]), s.out);
    return s;
}

// UTF-8 to CP932: one well-formed UTF-8 character, then the system table
// without its best-fit guesses (a character CP932 lacks is refused, not
// replaced by a look-alike).
Step ToCp932(const unsigned char* p, std::size_t n) {
    Step s;
    const unsigned char b = p[0];
    if (b < 0x80) {
        s.in = 1;
        s.out[0] = static_cast<char>(b);
        s.out_size = 1;
        return s;
    }
    std::size_t len;
    uint32_t c;
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2;
        c = b & 0x1Fu;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3;
        c = b & 0x0Fu;
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4;
        c = b & 0x07u;
    } else {
        s.error = EILSEQ;
        return s;
    }
    for (std::size_t i = 1; i < len; ++i) {
        if (i >= n) {
            s.error = EINVAL;
            return s;
        }
        if ((p[i] & 0xC0) != 0x80) {
            s.error = EILSEQ;
            return s;
        }
        c = (c << 6) | (p[i] & 0x3Fu);
    }
    const bool overlong = (len == 3 && c < 0x800) || (len == 4 && c < 0x10000);
    if (overlong || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) || c > 0xFFFF) {
        s.error = EILSEQ;
        return s;
    }
    const wchar_t w = static_cast<wchar_t>(c);
    BOOL defaulted = FALSE;
    const int m = WideCharToMultiByte(kCp932, WC_NO_BEST_FIT_CHARS, &w, 1, s.out, 2, nullptr, &defaulted);
    if (m <= 0 || defaulted) {
        s.error = EILSEQ;
        return s;
    }
    s.in = len;
    s.out_size = static_cast<std::size_t>(m);
    return s;
}

}  // namespace

iconv_t iconv_open(const char* tocode, const char* fromcode) {
    if (IsUtf8(tocode) && IsCp932(fromcode)) return &to_utf8_tag;
    if (IsCp932(tocode) && IsUtf8(fromcode)) return &to_cp932_tag;
    errno = EINVAL;
    return reinterpret_cast<iconv_t>(-1);
}

std::size_t iconv(iconv_t cd, char** inbuf, std::size_t* inbytesleft, char** outbuf,
                  std::size_t* outbytesleft) {
    if (cd != &to_utf8_tag && cd != &to_cp932_tag) {
        errno = EBADF;
        return kFailed;
    }
    if (inbuf == nullptr || *inbuf == nullptr) return 0;
    const bool decode = cd == &to_utf8_tag;
    while (*inbytesleft > 0) {
        const auto* p = reinterpret_cast<const unsigned char*>(*inbuf);
        const Step s = decode ? FromCp932(p, *inbytesleft) : ToCp932(p, *inbytesleft);
        if (s.error != 0) {
            errno = s.error;
            return kFailed;
        }
        if (s.out_size > *outbytesleft) {
            errno = E2BIG;
            return kFailed;
        }
        std::memcpy(*outbuf, s.out, s.out_size);
        *outbuf += s.out_size;
        *outbytesleft -= s.out_size;
        *inbuf += s.in;
        *inbytesleft -= s.in;
    }
    return 0;
}

int iconv_close(iconv_t cd) {
    if (cd != &to_utf8_tag && cd != &to_cp932_tag) {
        errno = EBADF;
        return -1;
    }
    return 0;
}
