#include "dataset/name_codec.h"

#include <iconv.h>

#include <algorithm>
#include <bit>
#include <cstring>

#include "dataset/cp932.h"
#include "dataset/hex.h"

namespace dataset {
namespace {

iconv_t Handle(void* p) { return static_cast<iconv_t>(p); }
bool Usable(void* p) { return Handle(p) != reinterpret_cast<iconv_t>(-1); }

// One character through iconv: the whole of in converted, or no value.
std::optional<std::string> Convert(void* cd, std::string_view in) {
    if (!Usable(cd)) return std::nullopt;
    iconv(Handle(cd), nullptr, nullptr, nullptr, nullptr);
    char buf[16];
    char* ip = const_cast<char*>(in.data());
    size_t ileft = in.size();
    char* op = buf;
    size_t oleft = sizeof buf;
    if (iconv(Handle(cd), &ip, &ileft, &op, &oleft) == static_cast<size_t>(-1) || ileft != 0)
        return std::nullopt;
    return std::string(buf, static_cast<size_t>(op - buf));
}

bool IsLead(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// Slot of a two-byte code in the table after the 256 one-byte codes.
size_t Slot(unsigned char lead, unsigned char trail) {
    const size_t l = lead <= 0x9F ? lead - 0x81u : lead - 0xE0u + 31u;
    return 256 + l * 256 + trail;
}
constexpr size_t kDecodedSlots = 256 + 60 * 256;

}  // namespace

NameCodec::NameCodec()
    : to_utf8_(iconv_open("UTF-8", "CP932")),
      to_sjis_(iconv_open("CP932", "UTF-8")) {}

NameCodec::~NameCodec() {
    if (Usable(to_utf8_)) iconv_close(Handle(to_utf8_));
    if (Usable(to_sjis_)) iconv_close(Handle(to_sjis_));
}

const NameCodec::Decoded& NameCodec::Decode(std::string_view ch) {
    if (decoded_.empty()) decoded_.resize(kDecodedSlots);
    const auto b = static_cast<unsigned char>(ch[0]);
    Decoded& d = decoded_[ch.size() == 1 ? b : Slot(b, static_cast<unsigned char>(ch[1]))];
    if (d.state != 0) return d;
    d.state = 2;
    // A character stands as itself only where it comes back the same: CP932
    // gives some characters two codes and re-encodes one of them.
    if (b < 0x20 || b == 0x7F) return d;
    const std::optional<std::string> utf8 = Convert(to_utf8_, ch);
    if (!utf8 || utf8->empty() || utf8->size() > sizeof d.utf8) return d;
    const std::optional<std::string> back = Convert(to_sjis_, *utf8);
    if (!back || *back != ch) return d;
    d.state = 1;
    d.size = static_cast<uint8_t>(utf8->size());
    for (size_t i = 0; i < utf8->size(); ++i) d.utf8[i] = (*utf8)[i];
    return d;
}

std::string NameCodec::Escaped(std::string_view sjis) {
    std::string out;
    out.reserve(sjis.size() * 3 / 2);
    EscapedTo(sjis, out);
    return out;
}

void NameCodec::EscapedTo(std::string_view sjis, std::string& out) {
    if (decoded_.empty()) decoded_.resize(kDecodedSlots);
    // The text gathers in a small buffer and joins out once a piece is full.
    char buf[256];
    size_t used = 0;
    size_t i = 0;
    while (i < sjis.size()) {
        if (used + 4 > sizeof buf) {
            out.append(buf, used);
            used = 0;
        }
        const auto b = static_cast<unsigned char>(sjis[i]);
        // Kana and kanji: two bytes, converted once before, three in UTF-8.
        if (IsLead(b) && i + 1 < sjis.size()) {
            const Decoded& d = decoded_[Slot(b, static_cast<unsigned char>(sjis[i + 1]))];
            if (d.state == 1 && d.size == 3) {
                buf[used] = d.utf8[0];
                buf[used + 1] = d.utf8[1];
                buf[used + 2] = d.utf8[2];
                used += 3;
                i += 2;
                continue;
            }
        }
        if (b == '\\' || b == '"') {
            buf[used++] = '\\';
            buf[used++] = static_cast<char>(b);
            ++i;
            continue;
        }
        const size_t width = IsLead(b) && i + 1 < sjis.size() ? 2 : 1;
        const Decoded* d = &decoded_[width == 1 ? b : Slot(b, static_cast<unsigned char>(sjis[i + 1]))];
        if (d->state == 0) d = &Decode(sjis.substr(i, width));
        if (d->state == 1) {
            for (uint8_t k = 0; k < d->size; ++k) buf[used++] = d->utf8[k];
            i += width;
            continue;
        }
        used = static_cast<size_t>(hex::PutEscape(buf + used, b) - buf);
        ++i;
    }
    out.append(buf, used);
}

bool NameCodec::Plain(std::string_view sjis) {
    size_t i = 0;
    while (i < sjis.size()) {
        const auto b = static_cast<unsigned char>(sjis[i]);
        if (b == '\\' || b == '"') return false;
        const size_t width = IsLead(b) && i + 1 < sjis.size() ? 2 : 1;
        if (Decode(sjis.substr(i, width)).state != 1) return false;
        i += width;
    }
    return true;
}

const NameCodec::Encoded& NameCodec::EncodeChar(uint32_t code, std::string_view utf8) {
    if (encoded_.empty()) encoded_.resize(0x10000);
    Encoded& e = encoded_[code];
    if (e.state != 0) return e;
    e.state = 2;
    const std::optional<std::string> s = Convert(to_sjis_, utf8);
    if (!s || s->size() > sizeof e.sjis) return e;
    e.state = 1;
    e.size = static_cast<uint8_t>(s->size());
    for (size_t i = 0; i < s->size(); ++i) e.sjis[i] = (*s)[i];
    return e;
}

bool NameCodec::EncodeTo(std::string_view utf8, std::string& out) {
    if (encoded_.empty()) encoded_.resize(0x10000);
    // No character takes more bytes in Shift_JIS than in UTF-8 (one for
    // one, at most two for two or three): the bytes go straight into room
    // made for them, cut to their size at the end.
    // A short text (every name) is encoded on the stack, so that out grows
    // by its Shift_JIS size only and a name stays in the string's own room.
    // A character's two bytes are copied even where it has one: one byte of
    // room more than the text.
    const size_t start = out.size();
    char local[65];
    const bool small = utf8.size() < sizeof local;
    if (!small) out.resize(start + utf8.size() + 1);
    char* const first = small ? local : out.data() + start;
    char* o = first;
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* const end = p + utf8.size();
    const Encoded* const encoded = encoded_.data();
    while (p < end) {
        const unsigned char b = *p;
        // Kana and kanji, three bytes each, already converted once. No
        // surrogate is ever converted (the general path below leaves them
        // to iconv), so that their slots are never ready here.
        if ((b & 0xF0u) == 0xE0u && end - p >= 3) {
            const unsigned c1 = p[1] ^ 0x80u, c2 = p[2] ^ 0x80u;
            const uint32_t c = ((b & 0x0Fu) << 12) | (c1 << 6) | c2;
            const Encoded& e = encoded[c];
            if ((c1 | c2) < 0x40 && c >= 0x800 && e.state == 1) {
                std::memcpy(o, e.sjis, 2);
                o += e.size;
                p += 3;
                continue;
            }
        }
        size_t n = 0;
        uint32_t code = 0;
        if (b < 0x80) {
            n = 1;
            code = b;
        } else if (b >= 0xE0 && b <= 0xEF && end - p >= 3 && (p[1] & 0xC0u) == 0x80u &&
                   (p[2] & 0xC0u) == 0x80u) {
            n = 3;
            code = ((b & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
            if (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF)) n = 0;
        } else if (b >= 0xC2 && b <= 0xDF && end - p >= 2 && (p[1] & 0xC0u) == 0x80u) {
            n = 2;
            code = ((b & 0x1Fu) << 6) | (p[1] & 0x3Fu);
        }
        if (n == 0) {
            // Four-byte characters and whatever is not plain UTF-8: iconv
            // decides on the whole text, as cp932::FromUtf8 does.
            const std::optional<std::string> s = cp932::FromUtf8(utf8);
            out.resize(start);
            if (!s) return false;
            out += *s;
            return true;
        }
        const Encoded* e = &encoded_[code];
        if (e->state == 0) e = &EncodeChar(code, std::string_view(reinterpret_cast<const char*>(p), n));
        if (e->state != 1) {
            out.resize(start);
            return false;
        }
        *o++ = e->sjis[0];
        if (e->size == 2) *o++ = e->sjis[1];
        p += n;
    }
    if (small)
        out.append(local, static_cast<size_t>(o - local));
    else
        out.resize(start + static_cast<size_t>(o - first));
    return true;
}

// Anything but characters converted before: the word's end found first,
// then EncodeTo of it. Apart from EncodeWordAt, whose every call would
// otherwise make room for a string.
bool NameCodec::EncodeWordSlow(std::string_view text, char* out, size_t* size, size_t* bytes) {
    const auto* const begin = reinterpret_cast<const unsigned char*>(text.data());
    const auto* p = begin;
    const auto* const end = begin + text.size();
    while (p < end && *p != ' ' && *p != '\t') ++p;
    *size = static_cast<size_t>(p - begin);
    std::string s;
    if (!EncodeTo(text.substr(0, *size), s) || s.size() > text.size()) return false;
    if (!s.empty()) std::memcpy(out, s.data(), s.size());
    *bytes = s.size();
    return true;
}

bool NameCodec::EncodeWordAt(std::string_view text, char* out, size_t* size, size_t* bytes) {
    if (encoded_.empty()) encoded_.resize(0x10000);
    // Characters converted before, up to the word's end: most names are a
    // few kana or kanji. A character's two bytes are written even where it
    // has one, which the room for one byte more than the text allows.
    char* o = out;
    const auto* const begin = reinterpret_cast<const unsigned char*>(text.data());
    const auto* p = begin;
    const auto* const end = begin + text.size();
    const Encoded* const encoded = encoded_.data();
    for (;;) {
        // A three-byte character that is not an overlong form (its code
        // at least U+0800), converted before. Four bytes read at once
        // where they lie inside the text (the fourth is not looked at),
        // else the three one by one.
        uint32_t w = 0;
        const ptrdiff_t left = end - p;
        if (left >= 4 && std::endian::native == std::endian::little)
            std::memcpy(&w, p, 4);
        else if (left >= 3)
            w = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16;
        if ((w & 0xC0C0F0u) == 0x8080E0u && (w & 0x200Fu) != 0) {
            const uint32_t c = ((w & 0x0Fu) << 12) | ((w >> 2) & 0xFC0u) | ((w >> 16) & 0x3Fu);
            const Encoded& e = encoded[c];
            if (e.state == 1) {
                std::memcpy(o, e.sjis, 2);
                o += e.size;
                p += 3;
                continue;
            }
        }
        if (p == end || *p == ' ' || *p == '\t') break;
        const unsigned char b = *p;
        if (b < 0x80 && encoded[b].state == 1 && encoded[b].size == 1) {
            *o++ = encoded[b].sjis[0];
            ++p;
            continue;
        }
        return EncodeWordSlow(text, out, size, bytes);
    }
    *size = static_cast<size_t>(p - begin);
    *bytes = static_cast<size_t>(o - out);
    return true;
}

std::optional<std::string> NameCodec::Encode(std::string_view utf8) {
    std::string out;
    if (!EncodeTo(utf8, out)) return std::nullopt;
    return out;
}

Result<std::string> NameCodec::Unescape(std::string_view text) {
    std::string out, error;
    size_t literal = 0;  // start of the text not yet taken
    auto flush = [&](size_t end) -> bool {
        if (end == literal) return true;
        const std::string_view piece = text.substr(literal, end - literal);
        const size_t at = out.size();
        if (!EncodeTo(piece, out)) {
            out.resize(at);
            error = "\"" + std::string(piece) + "\" has no Shift_JIS (CP932) form";
            return false;
        }
        return true;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') continue;
        if (!flush(i)) return Fail(std::move(error));
        if (i + 1 < text.size() && (text[i + 1] == '\\' || text[i + 1] == '"')) {
            out += text[++i];
            literal = i + 1;
            continue;
        }
        if (i + 3 < text.size() && text[i + 1] == 'x' && hex::Digit(text[i + 2]) >= 0 &&
            hex::Digit(text[i + 3]) >= 0) {
            out += static_cast<char>(hex::Digit(text[i + 2]) * 16 + hex::Digit(text[i + 3]));
            i += 3;
            literal = i + 1;
            continue;
        }
        return Fail("bad escape at \"" + std::string(text.substr(i, 4)) + "\" (use \\xHH, \\\\ or \\\")");
    }
    if (!flush(text.size())) return Fail(std::move(error));
    return out;
}

}  // namespace dataset
