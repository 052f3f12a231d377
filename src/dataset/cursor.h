// The one way the reader reaches a file's bytes: every access is a range
// that is checked here against the file's size, with the offset arithmetic
// done in 64 bits, so that no other line of the reader can read out of
// bounds.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace dataset {

class Cursor {
  public:
    explicit Cursor(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    uint64_t size() const { return bytes_.size(); }

    // The n bytes at offset, or none when any of them lies outside the file.
    std::optional<std::span<const uint8_t>> Bytes(uint64_t offset, uint64_t n) const {
        if (offset > bytes_.size() || n > bytes_.size() - offset) return std::nullopt;
        return bytes_.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(n));
    }

    // As many of the n bytes at offset as the file holds (none past its end).
    std::span<const uint8_t> Upto(uint64_t offset, uint64_t n) const {
        if (offset >= bytes_.size()) return {};
        const uint64_t avail = bytes_.size() - offset;
        return bytes_.subspan(static_cast<std::size_t>(offset),
                              static_cast<std::size_t>(n < avail ? n : avail));
    }

  private:
    std::span<const uint8_t> bytes_;
};

// Little-endian fields of a record already taken through the cursor; at is
// checked against the record's own size.
inline uint16_t U16At(std::span<const uint8_t> rec, std::size_t at) {
    const auto b = rec.subspan(at, 2);
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
}
inline int16_t S16At(std::span<const uint8_t> rec, std::size_t at) {
    return static_cast<int16_t>(U16At(rec, at));
}
inline int32_t S32At(std::span<const uint8_t> rec, std::size_t at) {
    const auto b = rec.subspan(at, 4);
    return static_cast<int32_t>(uint32_t{b[0]} | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16) |
                                (uint32_t{b[3]} << 24));
}

}  // namespace dataset
