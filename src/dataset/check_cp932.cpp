// Whether names decode as CP932, one character at a time: each character is
// asked of iconv once, then looked up.
#include <iconv.h>

#include "dataset/check.h"

namespace dataset {

struct Cp932Checker::Converter {
    iconv_t cd = iconv_open("UTF-8", "CP932");
    ~Converter() {
        if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
    }
};

Cp932Checker::Cp932Checker() : cv_(std::make_unique<Converter>()) {}
Cp932Checker::~Cp932Checker() = default;

// Whether these bytes are exactly one character that decodes.
bool Cp932Checker::Known(const char* bytes, std::size_t n) {
    if (cv_->cd == reinterpret_cast<iconv_t>(-1)) return false;
    iconv(cv_->cd, nullptr, nullptr, nullptr, nullptr);
    char in[2] = {bytes[0], n > 1 ? bytes[1] : '\0'};
    char out[16];
    char* ip = in;
    std::size_t ileft = n;
    char* op = out;
    std::size_t oleft = sizeof out;
    const std::size_t r = iconv(cv_->cd, &ip, &ileft, &op, &oleft);
    return r != static_cast<std::size_t>(-1) && ileft == 0;
}

uint8_t Cp932Checker::Ask(uint8_t b0, uint8_t b1, std::size_t n) {
    const char bytes[2] = {static_cast<char>(b0), static_cast<char>(b1)};
    return Known(bytes, n) ? 1 : 2;
}

bool Cp932Checker::AskPair(uint8_t lead, uint8_t trail) {
    std::unique_ptr<std::array<uint8_t, 256>>& row = rows_[lead];
    if (!row) row = std::make_unique<std::array<uint8_t, 256>>();
    uint8_t& known = (*row)[trail];
    if (known == 0) known = Ask(lead, trail, 2);
    return known == 1;
}

bool Cp932Checker::Decodes(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        const bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
        if (!lead) {
            if (!Single(b)) return false;
            ++i;
            continue;
        }
        if (i + 1 >= s.size()) return false;  // a lead byte cut by the end
        if (!Pair(b, static_cast<unsigned char>(s[i + 1]))) return false;
        i += 2;
    }
    return true;
}

}  // namespace dataset
