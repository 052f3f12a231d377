// The one way the reader reaches a file's bytes: every access is a range
// that is checked here against the file's size, with the offset arithmetic
// done in 64 bits, so that no other line of the reader can read out of
// bounds. A run of records is checked once, as a whole, and then handed out
// record by record; a record's fields lie at offsets checked against its
// size when the reader is compiled.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>

namespace dataset {

class Cursor;
template <std::size_t Size>
class Records;

// Size bytes of the file, all of which the cursor found in it.
template <std::size_t Size>
class Record {
  public:
    template <std::size_t At>
    uint8_t U8() const {
        static_assert(At < Size, "the field lies outside the record");
        return p_[At];
    }
    template <std::size_t At>
    uint16_t U16() const {
        static_assert(At + 2 <= Size, "the field lies outside the record");
        return static_cast<uint16_t>(p_[At] | (p_[At + 1] << 8));
    }
    template <std::size_t At>
    int16_t S16() const {
        return static_cast<int16_t>(U16<At>());
    }

  private:
    friend class Cursor;
    friend class Records<Size>;
    explicit Record(const uint8_t* p) : p_(p) {}
    const uint8_t* p_;
};

// A run of records of Size bytes one after another, checked as a whole.
template <std::size_t Size>
class Records {
  public:
    static_assert(Size > 0);

    // Random access, so that a vector made from the records takes their
    // count first; the records are handed out by value.
    class iterator {
      public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = Record<Size>;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = Record<Size>;

        iterator() = default;
        Record<Size> operator*() const { return Record<Size>(p_); }
        iterator& operator++() {
            p_ += Size;
            return *this;
        }
        iterator operator++(int) {
            iterator was = *this;
            p_ += Size;
            return was;
        }
        iterator& operator--() {
            p_ -= Size;
            return *this;
        }
        iterator& operator+=(difference_type n) {
            p_ += n * static_cast<difference_type>(Size);
            return *this;
        }
        bool operator==(const iterator& o) const { return p_ == o.p_; }
        friend difference_type operator-(const iterator& a, const iterator& b) {
            return (a.p_ - b.p_) / static_cast<difference_type>(Size);
        }

      private:
        friend class Records;
        explicit iterator(const uint8_t* p) : p_(p) {}
        const uint8_t* p_ = nullptr;
    };

    std::size_t size() const { return bytes_.size() / Size; }
    bool empty() const { return bytes_.empty(); }
    iterator begin() const { return iterator(bytes_.data()); }
    iterator end() const { return iterator(bytes_.data() + bytes_.size()); }

  private:
    friend class Cursor;
    explicit Records(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    std::span<const uint8_t> bytes_;  // a whole number of records
};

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

    // The record of Size bytes at offset, or none when the file does not
    // hold it whole.
    template <std::size_t Size>
    std::optional<Record<Size>> At(uint64_t offset) const {
        const auto b = Bytes(offset, Size);
        if (!b) return std::nullopt;
        return Record<Size>(b->data());
    }

    // The count records of Size bytes from offset, or none when the file
    // does not hold them all; count may be any number, the check divides
    // rather than multiplies.
    template <std::size_t Size>
    std::optional<Records<Size>> Table(uint64_t offset, uint64_t count) const {
        if (offset > bytes_.size() || count > (bytes_.size() - offset) / Size) return std::nullopt;
        return Records<Size>(bytes_.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(count * Size)));
    }

    // The bytes from offset to the file's end as a cursor of their own
    // (none past the end), for records whose sizes the file gives: each is
    // taken at 0 from the rest of the ones before it.
    Cursor From(uint64_t offset) const {
        if (offset > bytes_.size()) return Cursor({});
        return Cursor(bytes_.subspan(static_cast<std::size_t>(offset)));
    }

  private:
    std::span<const uint8_t> bytes_;
};

// Little-endian fields of the header, taken whole through the cursor: the
// header's fields all lie inside it, as layout.h checks of its table.
inline uint16_t U16At(std::span<const uint8_t> rec, std::size_t at) {
    const auto b = rec.subspan(at, 2);
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
}
inline int32_t S32At(std::span<const uint8_t> rec, std::size_t at) {
    const auto b = rec.subspan(at, 4);
    return static_cast<int32_t>(uint32_t{b[0]} | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16) |
                                (uint32_t{b[3]} << 24));
}

}  // namespace dataset
