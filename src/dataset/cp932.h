// Names in the data files are Shift_JIS as the system wrote it, with the
// NEC and IBM extension characters (CP932). Users read them in UTF-8; these
// conversions never drop a byte: what does not decode is shown, by the
// caller's choice, as an escape or as a replacement character.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/result.h"

namespace dataset::cp932 {

enum class BadByte {
    kEscape,   // \xHH, two hex digits in capitals: for text a person reads and for descriptions
    kReplace,  // U+FFFD, one per byte: for output that must stay valid UTF-8
    // \xHH as kEscape, and also for the bytes of every control character
    // (C0, DEL, C1), and \\ for a backslash: for text shown on a terminal,
    // which no name may command and where each escape says which bytes a name
    // holds.
    kEscapeControls,
};

// Text that is not CP932, for a terminal. Shown: as kEscapeControls shows a
// name (control bytes as \xHH, a backslash as \\, every other byte as it
// stands), for what stands for a name, such as a station as the user typed
// it. ControlsEscaped: only the control bytes (C0 and DEL), for a file name
// or a whole message, whose backslashes (a Windows path, a name already
// shown) are their own.
std::string Shown(std::string_view bytes);
std::string ControlsEscaped(std::string_view bytes);

// The UTF-8 text of the bytes. A byte that does not start a character that
// CP932 decodes is written as BadByte says, and decoding goes on at the next
// byte. With kEscape, a backslash of the input (0x5C, which CP932 shows as a
// backslash) is written as it stands; kEscapeControls, and ToUtf8Escaped for
// descriptions, are unambiguous.
std::string ToUtf8(std::string_view sjis, BadByte bad = BadByte::kEscape);

// ToUtf8 for text that arrives in pieces, such as output handed over a block
// at a time: a two-byte character split between two pieces decodes whole, so
// the pieces together give exactly what ToUtf8 gives for their bytes joined.
class StreamDecoder {
  public:
    explicit StreamDecoder(BadByte bad = BadByte::kReplace);
    ~StreamDecoder();
    StreamDecoder(const StreamDecoder&) = delete;
    StreamDecoder& operator=(const StreamDecoder&) = delete;

    // Appends the UTF-8 of piece to out. A lead byte that ends the piece is
    // kept until the next piece shows whether it starts a character.
    void Feed(std::string_view piece, std::string& out);

    // Ends the text: a lead byte still kept is a byte that does not decode.
    // The decoder is then ready for a new text.
    void Finish(std::string& out);

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// ToUtf8 for many short texts, such as every name of a data file: each
// distinct character is asked of the converter once and then remembered
// (the converter costs far more than the rest of the decoding), and the
// converter is opened only when a text holds more than ASCII.
class Decoder {
  public:
    explicit Decoder(BadByte bad = BadByte::kReplace);
    ~Decoder();
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    // Appends ToUtf8(sjis, bad) to out.
    void Append(std::string_view sjis, std::string& out);

    // Writes ToUtf8(sjis, bad) at out, which has room for MaxSize(sjis.size())
    // bytes; returns the end of what it wrote.
    char* Write(std::string_view sjis, char* out);
    static constexpr std::size_t MaxSize(std::size_t n) { return 4 * n; }  // \xHH per byte

  private:
    struct Converter;
    // The UTF-8 of the code (a single byte, or lead * 256 + trail): its
    // length times 2^24 plus its bytes, first byte lowest; or kNoChar.
    uint32_t Lookup(unsigned code);

    static constexpr uint32_t kUnknown = 0, kNoChar = 0xFF000000u;
    BadByte bad_;
    std::unique_ptr<Converter> cv_;
    // Per lead byte the block of its 256 codes in memo_ (0: none yet; block
    // 0 holds the single bytes), so that only the leads a text uses cost
    // memory.
    uint8_t block_[256] = {};
    std::vector<uint32_t> memo_;
};

// True when every byte decodes as CP932.
bool Decodes(std::string_view sjis);

// UTF-8 to CP932; no value when the text is not valid UTF-8 or holds a
// character that CP932 lacks.
std::optional<std::string> FromUtf8(std::string_view utf8);

// The UTF-8 text of the bytes in which a character stands as itself only
// where it comes back to the same bytes through FromUtf8; every other byte,
// and every backslash and double quote, is an escape: \xHH, \\ or \". The
// description language reads it back with Unescape.
std::string ToUtf8Escaped(std::string_view sjis);

// The bytes of a text written by ToUtf8Escaped (or by a person): UTF-8
// encoded to CP932 with the escapes \xHH, \\ and \" taken as bytes; or why
// not, when an escape is malformed or a character has no CP932 form.
Result<std::string> Unescape(std::string_view text);

}  // namespace dataset::cp932
