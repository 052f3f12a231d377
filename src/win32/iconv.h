// The conversions the project asks of iconv, for Windows builds, where the C
// library has none: CP932 to UTF-8 and UTF-8 to CP932, through the system's
// code page 932 tables. The calls behave as the C library's do on Linux:
// they stop at a byte sequence that does not convert (EILSEQ), at a character
// cut by the end of the input (EINVAL) or at a full output buffer (E2BIG),
// with both buffers advanced past what was converted.
#pragma once

#include <cstddef>

typedef void* iconv_t;

// "UTF-8" from "CP932", or "CP932" from "UTF-8"; (iconv_t)-1 and EINVAL for
// any other pair.
iconv_t iconv_open(const char* tocode, const char* fromcode);

// With a null inbuf, returns the descriptor to its initial state (the two
// conversions have no state) and converts nothing.
std::size_t iconv(iconv_t cd, char** inbuf, std::size_t* inbytesleft, char** outbuf,
                  std::size_t* outbytesleft);

int iconv_close(iconv_t cd);
