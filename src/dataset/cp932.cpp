#include "cp932.h"

#include <iconv.h>

#include <cerrno>

namespace dataset::cp932 {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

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
        out += "\\x";
        out += kHex[b >> 4];
        out += kHex[b & 0xF];
    }
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string ToUtf8(std::string_view sjis, BadByte bad) {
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

struct StreamDecoder::State {
    BadByte bad;
    Converter cv{"UTF-8", "CP932"};
    bool has_lead = false;
    unsigned char lead = 0;
};

StreamDecoder::StreamDecoder(BadByte bad) : state_(std::make_unique<State>()) { state_->bad = bad; }

StreamDecoder::~StreamDecoder() = default;

void StreamDecoder::Feed(std::string_view piece, std::string& out) {
    State& st = *state_;
    if (st.has_lead) {
        if (piece.empty()) return;
        st.has_lead = false;
        const char pair[2] = {static_cast<char>(st.lead), piece[0]};
        if (st.cv.ok() && st.cv.Convert(std::string_view(pair, 2), out) == 2) {
            piece.remove_prefix(1);
        } else {
            // As in ToUtf8: the lead byte alone is bad, and decoding goes on
            // at the byte after it.
            PutBad(st.lead, st.bad, out);
        }
    }
    while (!piece.empty()) {
        const std::size_t taken = st.cv.ok() ? st.cv.Convert(piece, out) : 0;
        piece.remove_prefix(taken);
        if (piece.empty()) break;
        const auto b = static_cast<unsigned char>(piece[0]);
        if (piece.size() == 1 && IsLead(b)) {
            st.lead = b;
            st.has_lead = true;
            break;
        }
        PutBad(b, st.bad, out);
        piece.remove_prefix(1);
    }
}

void StreamDecoder::Finish(std::string& out) {
    State& st = *state_;
    if (st.has_lead) PutBad(st.lead, st.bad, out);
    st.has_lead = false;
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

std::optional<std::string> Unescape(std::string_view text, std::string* error) {
    std::string out, literal;
    auto flush = [&]() -> bool {
        if (literal.empty()) return true;
        const std::optional<std::string> s = FromUtf8(literal);
        if (!s) {
            if (error) *error = "\"" + literal + "\" has no Shift_JIS (CP932) form";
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
        if (!flush()) return std::nullopt;
        if (i + 1 < text.size() && (text[i + 1] == '\\' || text[i + 1] == '"')) {
            out += text[++i];
            continue;
        }
        if (i + 3 < text.size() && text[i + 1] == 'x' && HexValue(text[i + 2]) >= 0 &&
            HexValue(text[i + 3]) >= 0) {
            out += static_cast<char>(HexValue(text[i + 2]) * 16 + HexValue(text[i + 3]));
            i += 3;
            continue;
        }
        if (error) *error = "bad escape at \"" + std::string(text.substr(i, 4)) +
                            "\" (use \\xHH, \\\\ or \\\")";
        return std::nullopt;
    }
    if (!flush()) return std::nullopt;
    return out;
}

}  // namespace dataset::cp932
