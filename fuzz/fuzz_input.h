// Layout of one fuzz input: a byte that says how many of the five numbers
// (kind, from, to, max, min) are on the command line, five fields of eight
// bytes that hold them as argument text (up to the field's first NUL), then
// the data file. The fields have a fixed width so that the data file starts
// at the same byte whatever the arguments say, which keeps the file's
// structure stable under the fuzzer's mutations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace kestfuzz {

inline constexpr std::size_t kNumArgs = 5;
inline constexpr std::size_t kFieldSize = 8;
inline constexpr std::size_t kPrefixSize = 1 + kNumArgs * kFieldSize;

struct Input {
    int nargs = 0;                              // 0 to 5 numbers given
    char args[kNumArgs][kFieldSize + 1] = {};  // each NUL-terminated
    const uint8_t* file = nullptr;
    std::size_t file_size = 0;
};

// Any byte string is an input: missing prefix bytes count as NUL, so a short
// input gives no numbers and an empty data file.
inline Input Split(const uint8_t* data, std::size_t size) {
    Input in;
    auto at = [&](std::size_t i) -> uint8_t { return i < size ? data[i] : 0; };
    in.nargs = at(0) % (kNumArgs + 1);
    for (std::size_t a = 0; a < kNumArgs; ++a) {
        for (std::size_t k = 0; k < kFieldSize; ++k) {
            const uint8_t b = at(1 + a * kFieldSize + k);
            if (b == 0) break;
            in.args[a][k] = static_cast<char>(b);
        }
    }
    if (size > kPrefixSize) {
        in.file = data + kPrefixSize;
        in.file_size = size - kPrefixSize;
    }
    return in;
}

// The input that Split turns into these arguments (at most five, each cut to
// eight bytes) and this data file.
inline std::vector<uint8_t> Join(const std::vector<std::string>& args,
                                 const std::vector<uint8_t>& file) {
    std::vector<uint8_t> out(kPrefixSize, 0);
    const std::size_t n = args.size() < kNumArgs ? args.size() : kNumArgs;
    out[0] = static_cast<uint8_t>(n);
    for (std::size_t a = 0; a < n; ++a) {
        const std::size_t len = args[a].size() < kFieldSize ? args[a].size() : kFieldSize;
        std::memcpy(out.data() + 1 + a * kFieldSize, args[a].data(), len);
    }
    out.insert(out.end(), file.begin(), file.end());
    return out;
}

}  // namespace kestfuzz
