#include "dataset/cp932.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dataset/hex.h"

namespace dataset::cp932 {
namespace {

// One iconv conversion, opened for the length of a call.
class Converter {
  public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (ok()) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts as much of in as converts, appending to out; returns the
    // number of input bytes taken. Stops at the first byte that does not
    // convert (or at a character cut by the end of in).
    std::size_t Convert(std::string_view in, std::string& out) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* ip = const_cast<char*>(in.data());
        std::size_t ileft = in.size();
        char buf[1024];
        while (ileft > 0) {
            char* op = buf;
            std::size_t oleft = sizeof buf;
            const std::size_t r = iconv(cd_, &ip, &ileft, &op, &oleft);
            out.append(buf, static_cast<std::size_t>(op - buf));
            if (r != static_cast<std::size_t>(-1)) continue;
            if (errno != E2BIG) break;
        }
        return in.size() - ileft;
    }

  private:
    iconv_t cd_;
};

bool IsLead(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

void PutBad(unsigned char b, BadByte bad, std::string& out) {
    if (bad == BadByte::kReplace) {
        out += "\xEF\xBF\xBD";
    } else {
        hex::AppendEscape(out, b);
    }
}

// What kEscapeControls escapes of the ASCII bytes, and of the characters
// decoded (in the packed form below): the C1 controls U+0080 to U+009F.
bool IsShownEscaped(unsigned char b) { return b < 0x20 || b == 0x7F || b == '\\'; }
bool IsC1(uint32_t packed) { return packed >> 24 == 2 && (packed & 0xFF) == 0xC2 && ((packed >> 8) & 0xFF) < 0xA0; }

// An escaped byte of kEscapeControls at q: \\ for the backslash, else \xHH.
char* PutShown(unsigned char b, char* q) {
    *q++ = '\\';
    if (b == '\\') {
        *q++ = '\\';
        return q;
    }
    *q++ = 'x';
    return hex::Put(q, b);
}

// The UTF-8 of the bytes of one character, as the decoders remember it: its
// length times 2^24 plus its bytes, first byte lowest; no value when the
// bytes are not one character that converts.
std::optional<uint32_t> PackedUtf8(Converter& cv, std::string_view bytes) {
    std::string utf8;
    if (!cv.ok() || cv.Convert(bytes, utf8) != bytes.size() || utf8.empty() || utf8.size() > 3) return std::nullopt;
    uint32_t m = static_cast<uint32_t>(utf8.size()) << 24;
    for (std::size_t i = 0; i < utf8.size(); ++i)
        m |= static_cast<uint32_t>(static_cast<unsigned char>(utf8[i])) << (8 * i);
    return m;
}

}  // namespace

namespace {

std::string Escaped(std::string_view bytes, bool backslash) {
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (!IsShownEscaped(b) || (b == '\\' && !backslash)) {
            out += c;
            continue;
        }
        char esc[4];
        out.append(esc, static_cast<std::size_t>(PutShown(b, esc) - esc));
    }
    return out;
}

}  // namespace

std::string Shown(std::string_view bytes) { return Escaped(bytes, true); }
std::string ControlsEscaped(std::string_view bytes) { return Escaped(bytes, false); }

std::string ToUtf8(std::string_view sjis, BadByte bad) {
    if (bad == BadByte::kEscapeControls) {
        std::string out;
        Decoder(bad).Append(sjis, out);
        return out;
    }
    std::string out;
    out.reserve(sjis.size() * 3 / 2);
    Converter cv("UTF-8", "CP932");
    while (!sjis.empty()) {
        const std::size_t taken = cv.ok() ? cv.Convert(sjis, out) : 0;
        sjis.remove_prefix(taken);
        if (sjis.empty()) break;
        PutBad(static_cast<unsigned char>(sjis[0]), bad, out);
        sjis.remove_prefix(1);
    }
    return out;
}

// The decoder asks iconv once per distinct character and remembers the
// answer: a report of a megabyte holds a few hundred distinct characters.
// ASCII stands for itself in CP932 and needs no asking.
struct StreamDecoder::State {
    BadByte bad;
    Converter cv{"UTF-8", "CP932"};
    bool has_lead = false;
    unsigned char lead = 0;
    // By code (a single byte, or lead * 256 + trail): 0 not asked yet,
    // kNoChar when the code is no character, else the UTF-8 length times
    // 2^24 plus its bytes, first byte lowest.
    std::vector<uint32_t> memo = std::vector<uint32_t>(1 << 16, 0);

    static constexpr uint32_t kNoChar = 0xFF000000u;

    uint32_t Lookup(unsigned code, std::string_view bytes) {
        uint32_t& m = memo[code];
        if (m == 0) m = PackedUtf8(cv, bytes).value_or(kNoChar);
        return m;
    }

    // The character m of the bytes p (n of them).
    void Put(uint32_t m, const unsigned char* p, std::size_t n, std::string& out) const {
        if (bad == BadByte::kEscapeControls && IsC1(m)) {
            for (std::size_t k = 0; k < n; ++k) Escape(p[k], out);
            return;
        }
        const char bytes[3] = {static_cast<char>(m), static_cast<char>(m >> 8), static_cast<char>(m >> 16)};
        out.append(bytes, m >> 24);
    }
    static void Escape(unsigned char b, std::string& out) {
        char esc[4];
        out.append(esc, static_cast<std::size_t>(PutShown(b, esc) - esc));
    }

    // Decodes the character that starts at p: returns the bytes it takes,
    // 0 for a lead byte that is the last of the n bytes.
    std::size_t One(const unsigned char* p, std::size_t n, std::string& out) {
        const unsigned char b = p[0];
        if (IsLead(b)) {
            if (n < 2) return 0;
            const char pair[2] = {static_cast<char>(b), static_cast<char>(p[1])};
            const uint32_t m = Lookup(b * 256u + p[1], std::string_view(pair, 2));
            if (m != kNoChar) {
                Put(m, p, 2, out);
                return 2;
            }
            // As in ToUtf8: the lead byte alone is bad, and decoding goes
            // on at the byte after it.
            PutBad(b, bad, out);
            return 1;
        }
        const char single = static_cast<char>(b);
        const uint32_t m = Lookup(b, std::string_view(&single, 1));
        if (m != kNoChar) {
            Put(m, p, 1, out);
        } else {
            PutBad(b, bad, out);
        }
        return 1;
    }
};

StreamDecoder::StreamDecoder(BadByte bad) : state_(std::make_unique<State>()) { state_->bad = bad; }

StreamDecoder::~StreamDecoder() = default;

void StreamDecoder::Feed(std::string_view piece, std::string& out) {
    State& st = *state_;
    const auto* p = reinterpret_cast<const unsigned char*>(piece.data());
    std::size_t n = piece.size();
    if (st.has_lead) {
        if (n == 0) return;
        st.has_lead = false;
        const unsigned char pair[2] = {st.lead, p[0]};
        if (st.One(pair, 2, out) == 2) {
            ++p;
            --n;
        }
    }
    out.reserve(out.size() + n + n / 2);
    while (n > 0) {
        const bool controls = st.bad == BadByte::kEscapeControls;
        std::size_t ascii = 0;
        while (ascii < n && p[ascii] < 0x80 && !(controls && IsShownEscaped(p[ascii]))) ++ascii;
        out.append(reinterpret_cast<const char*>(p), ascii);
        p += ascii;
        n -= ascii;
        if (n == 0) break;
        if (p[0] < 0x80) {  // a control byte or a backslash
            State::Escape(p[0], out);
            ++p;
            --n;
            continue;
        }
        const std::size_t taken = st.One(p, n, out);
        if (taken == 0) {
            st.lead = p[0];
            st.has_lead = true;
            break;
        }
        p += taken;
        n -= taken;
    }
}

void StreamDecoder::Finish(std::string& out) {
    State& st = *state_;
    if (st.has_lead) PutBad(st.lead, st.bad, out);
    st.has_lead = false;
}

struct Decoder::Converter {
    cp932::Converter cv{"UTF-8", "CP932"};
};

Decoder::Decoder(BadByte bad) : bad_(bad), memo_(256, kUnknown) {}

Decoder::~Decoder() = default;

uint32_t Decoder::Lookup(unsigned code) {
    const unsigned lead = code >> 8;
    if (block_[lead] == 0 && lead != 0) {
        block_[lead] = static_cast<uint8_t>(memo_.size() / 256);
        memo_.resize(memo_.size() + 256, kUnknown);
    }
    uint32_t& m = memo_[std::size_t{block_[lead]} * 256 + (code & 0xFF)];
    if (m != kUnknown) return m;
    if (!cv_) cv_ = std::make_unique<Converter>();
    // As ToUtf8 decodes it: a pair that does not convert whole leaves its
    // lead byte bad, and a single byte converts or is bad.
    const char bytes[2] = {static_cast<char>(lead), static_cast<char>(code & 0xFF)};
    const std::string_view in = lead != 0 ? std::string_view(bytes, 2) : std::string_view(bytes + 1, 1);
    m = PackedUtf8(cv_->cv, in).value_or(kNoChar);
    return m;
}

char* Decoder::Write(std::string_view sjis, char* q) {
    const auto* p = reinterpret_cast<const unsigned char*>(sjis.data());
    const std::size_t n = sjis.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char b = p[i];
        if (b < 0x80) {  // ASCII stands for itself in CP932
            if (bad_ == BadByte::kEscapeControls && IsShownEscaped(b)) {
                q = PutShown(b, q);
            } else {
                *q++ = static_cast<char>(b);
            }
            ++i;
            continue;
        }
        const bool pair = IsLead(b);
        uint32_t m = kNoChar;
        if (!pair || i + 1 < n) {  // else a lead byte cut by the end of the text
            const unsigned code = pair ? b * 256u + p[i + 1] : b;
            const std::size_t block = block_[code >> 8];  // 0 for a lead not met yet
            const uint32_t known = block != 0 || !pair ? memo_[block * 256 + (code & 0xFF)] : kUnknown;
            m = known != kUnknown ? known : Lookup(code);
        }
        if (m == kNoChar) {
            if (bad_ == BadByte::kReplace) {
                q = std::copy_n("\xEF\xBF\xBD", 3, q);
            } else {
                q = hex::PutEscape(q, b);
            }
            ++i;
            continue;
        }
        if (bad_ == BadByte::kEscapeControls && IsC1(m)) {
            for (std::size_t k = 0; k < (pair ? 2u : 1u); ++k) q = PutShown(p[i + k], q);
        } else {
            q[0] = static_cast<char>(m);
            q[1] = static_cast<char>(m >> 8);
            q[2] = static_cast<char>(m >> 16);
            q += m >> 24;
        }
        i += pair ? 2 : 1;
    }
    return q;
}

void Decoder::Append(std::string_view sjis, std::string& out) {
    // A short text (a name) through a buffer on the stack, a long one in
    // place.
    char buf[MaxSize(128)];
    if (MaxSize(sjis.size()) <= sizeof buf) {
        out.append(buf, static_cast<std::size_t>(Write(sjis, buf) - buf));
        return;
    }
    const std::size_t at = out.size();
    out.resize(at + MaxSize(sjis.size()));
    out.resize(static_cast<std::size_t>(Write(sjis, out.data() + at) - out.data()));
}

bool Decodes(std::string_view sjis) {
    Converter cv("UTF-8", "CP932");
    std::string sink;
    return cv.ok() && cv.Convert(sjis, sink) == sjis.size();
}

std::optional<std::string> FromUtf8(std::string_view utf8) {
    Converter cv("CP932", "UTF-8");
    std::string out;
    if (!cv.ok() || cv.Convert(utf8, out) != utf8.size()) return std::nullopt;
    return out;
}

std::string ToUtf8Escaped(std::string_view sjis) {
    Converter dec("UTF-8", "CP932");
    Converter enc("CP932", "UTF-8");
    std::string out;
    std::size_t i = 0;
    while (i < sjis.size()) {
        const auto b = static_cast<unsigned char>(sjis[i]);
        if (b == '\\' || b == '"') {
            out += '\\';
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        const std::size_t width = IsLead(b) && i + 1 < sjis.size() ? 2 : 1;
        const std::string_view ch = sjis.substr(i, width);
        std::string utf8, back;
        // A character stands as itself only where it comes back the same:
        // CP932 gives some characters two codes and re-encodes one of them.
        if (dec.ok() && enc.ok() && b >= 0x20 && b != 0x7F && dec.Convert(ch, utf8) == width &&
            enc.Convert(utf8, back) == utf8.size() && back == ch) {
            out += utf8;
            i += width;
            continue;
        }
        PutBad(b, BadByte::kEscape, out);
        ++i;
    }
    return out;
}

Result<std::string> Unescape(std::string_view text) {
    std::string out, literal, error;
    auto flush = [&]() -> bool {
        if (literal.empty()) return true;
        const std::optional<std::string> s = FromUtf8(literal);
        if (!s) {
            error = "\"" + literal + "\" has no Shift_JIS (CP932) form";
            return false;
        }
        out += *s;
        literal.clear();
        return true;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            literal += text[i];
            continue;
        }
        if (!flush()) return Fail(std::move(error));
        if (i + 1 < text.size() && (text[i + 1] == '\\' || text[i + 1] == '"')) {
            out += text[++i];
            continue;
        }
        if (i + 3 < text.size() && text[i + 1] == 'x' && hex::Digit(text[i + 2]) >= 0 &&
            hex::Digit(text[i + 3]) >= 0) {
            out += static_cast<char>(hex::Digit(text[i + 2]) * 16 + hex::Digit(text[i + 3]));
            i += 3;
            continue;
        }
        return Fail("bad escape at \"" + std::string(text.substr(i, 4)) + "\" (use \\xHH, \\\\ or \\\")");
    }
    if (!flush()) return Fail(std::move(error));
    return out;
}

}  // namespace dataset::cp932
