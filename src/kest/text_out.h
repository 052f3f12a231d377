// Output of the commands that write a line or more per record of a full
// file (export, graph, route): pieces written straight into a buffer
// through a cursor, each record first making room for its longest form, and
// the buffer handed on a chunk at a time so that a large output never sits
// in memory whole. Numbers are written without the C library's formatting.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>

namespace kest::out {

// Takes the output piece by piece; returns false to stop.
using Sink = std::function<bool(std::string_view)>;

class Buffer {
  public:
    // Hands every chunk to sink.
    explicit Buffer(Sink sink) : sink_(std::move(sink)), buf_(new char[kChunk]), cap_(kChunk) {}
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    // The cursor, with room for n more bytes behind it; End takes it back.
    char* Room(std::size_t n) {
        if (n > cap_ - pos_) Make(n);
        return buf_.get() + pos_;
    }
    void End(char* p) { pos_ = static_cast<std::size_t>(p - buf_.get()); }

    void Raw(std::string_view s) {
        char* p = Room(s.size());
        std::memcpy(p, s.data(), s.size());
        End(p + s.size());
    }

    // Hands the rest to the sink; false when the sink failed at any time.
    bool Flush() {
        if (ok_ && pos_ > 0) ok_ = sink_(std::string_view(buf_.get(), pos_));
        pos_ = 0;
        return ok_;
    }

  private:
    static constexpr std::size_t kChunk = 1 << 16;

    // After a flush the buffer is empty; it grows only for a piece larger
    // than a chunk.
    void Make(std::size_t n) {
        Flush();
        if (n <= cap_) return;
        std::size_t cap = cap_;
        while (cap < n) cap *= 2;
        buf_.reset(new char[cap]);
        cap_ = cap;
    }

    Sink sink_;
    std::unique_ptr<char[]> buf_;  // not cleared: only what is written is read
    std::size_t cap_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

// A literal, its length known when compiled.
template <std::size_t N>
[[gnu::always_inline]] inline char* Put(char* p, const char (&text)[N]) {
    std::memcpy(p, text, N - 1);
    return p + N - 1;
}

[[gnu::always_inline]] inline char* Put(char* p, std::string_view s) {
    std::memcpy(p, s.data(), s.size());
    return p + s.size();
}

// The room to give a number: its longest form (a sign and 19 digits, or 20
// digits) and the bytes past it that writing it may store.
inline constexpr std::size_t kMaxNumber = 24;

namespace detail {
// Every number below 10,000 as four digits with its leading zeros, and how
// many of them it shows: a number of up to eight digits is then one or two
// copies of four bytes.
struct Quads {
    char digits[10000][4];
    uint8_t shown[10000];
};
inline constexpr Quads kQuads = [] {
    Quads q{};
    for (int i = 0; i < 10000; ++i) {
        for (int k = 3, v = i; k >= 0; --k, v /= 10) q.digits[i][k] = static_cast<char>('0' + v % 10);
        q.shown[i] = static_cast<uint8_t>(i < 10 ? 1 : i < 100 ? 2 : i < 1000 ? 3 : 4);
    }
    return q;
}();

// v < 10,000 without leading zeros. It stores four bytes: a number shown
// in fewer takes the digits of the next numbers along, which whatever
// follows it overwrites.
[[gnu::always_inline]] inline char* Short(char* p, uint32_t v) {
    const unsigned n = kQuads.shown[v];
    std::memcpy(p, &kQuads.digits[v][4 - n], 4);
    return p + n;
}

char* Long(char* p, uint64_t v);
}  // namespace detail

// Decimal digits, as std::to_chars writes them.
[[gnu::always_inline]] inline char* PutUint(char* p, uint64_t v) {
    if (v < 10000) return detail::Short(p, static_cast<uint32_t>(v));
    if (v < 100000000) {
        const auto w = static_cast<uint32_t>(v);
        p = detail::Short(p, w / 10000);
        std::memcpy(p, detail::kQuads.digits[w % 10000], 4);
        return p + 4;
    }
    return detail::Long(p, v);
}

// Longer numbers: four digits at a time from the end, then moved to the front.
inline char* detail::Long(char* p, uint64_t v) {
    char digits[kMaxNumber];
    char* q = digits + kMaxNumber;
    while (v >= 10000) {
        q -= 4;
        std::memcpy(q, kQuads.digits[v % 10000], 4);
        v /= 10000;
    }
    const unsigned n = kQuads.shown[v];
    q -= n;
    std::memcpy(q, &kQuads.digits[v][4 - n], n);
    const auto size = static_cast<std::size_t>(digits + kMaxNumber - q);
    std::memcpy(p, q, size);
    return p + size;
}

[[gnu::always_inline]] inline char* PutInt(char* p, int64_t v) {
    if (v >= 0) return PutUint(p, static_cast<uint64_t>(v));
    *p++ = '-';
    return PutUint(p, 0 - static_cast<uint64_t>(v));
}

}  // namespace kest::out
