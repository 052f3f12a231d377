// Names between a file's Shift_JIS (CP932) and a description's UTF-8, for
// the builder, the description parser and the description writer, which
// convert tens of thousands of short names per file. Each conversion gives
// exactly what its counterpart in cp932.h gives; a codec remembers every
// character it has converted, so that iconv is asked once per distinct
// character instead of once per name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/result.h"

namespace dataset {

class NameCodec {
  public:
    NameCodec();
    ~NameCodec();
    NameCodec(const NameCodec&) = delete;
    NameCodec& operator=(const NameCodec&) = delete;

    // cp932::ToUtf8Escaped: every character that comes back to the same
    // bytes as itself, every other byte as \xHH, a backslash as \\ and a
    // quote as \".
    std::string Escaped(std::string_view sjis);
    void EscapedTo(std::string_view sjis, std::string& out);  // the same, appended to out

    // True when Escaped(sjis) holds no escape at all: the bytes are the
    // CP932 form of their UTF-8 text, which then stands for them as it is.
    bool Plain(std::string_view sjis);

    // cp932::FromUtf8: no value when the text is not UTF-8 or holds a
    // character without a CP932 form.
    std::optional<std::string> Encode(std::string_view utf8);
    // The same, appended to out; false (out as it was) when there is no form.
    bool EncodeTo(std::string_view utf8, std::string& out);

    // EncodeTo of the word that begins text (its bytes up to the first
    // space or tab, or all of text), written at out, which has room for
    // text.size() + 1 bytes; *size gets the word's length and *bytes the
    // length of its Shift_JIS form. The description parser's names,
    // encoded as they are found straight into its one buffer of them.
    bool EncodeWordAt(std::string_view text, char* out, size_t* size, size_t* bytes);

    // cp932::Unescape: UTF-8 with \xHH, \\ and \" taken as bytes; or why
    // not, when an escape is malformed or a character has no CP932 form.
    Result<std::string> Unescape(std::string_view text);

  private:
    struct Decoded {
        uint8_t state = 0;  // 0 not yet asked, 1 stands as itself, 2 escaped
        uint8_t size = 0;   // bytes of utf8
        char utf8[3] = {};
    };
    struct Encoded {
        uint8_t state = 0;  // 0 not yet asked, 1 has a CP932 form, 2 has none
        uint8_t size = 0;
        char sjis[2] = {};
    };

    [[gnu::noinline]] bool EncodeWordSlow(std::string_view text, char* out, size_t* size, size_t* bytes);

    const Decoded& Decode(std::string_view ch);
    const Encoded& EncodeChar(uint32_t code, std::string_view utf8);

    void* to_utf8_;  // iconv descriptors, (iconv_t)-1 when not available
    void* to_sjis_;
    std::vector<Decoded> decoded_;  // one-byte codes, then lead byte slot * 256 + trail
    std::vector<Encoded> encoded_;  // by code point, U+0000 to U+FFFF
};

}  // namespace dataset
