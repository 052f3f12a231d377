// What the description parser's statements leave for its last stage: the
// references to links and routes kept until every record exists, and the
// hash tables by which that stage resolves names and links
// (desc_resolve.cpp). For the parser only (desc_parser.h).
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

namespace dataset::desc_parse {

// A reference to a link: "#N" or "STA@ROUTE", kept until every link exists.
// The quick reading of a link line resolves what it can of a reference
// at once: "#N" alone, or the station and route of "#N@ROUTE".
struct PendingTarget {
    std::string_view ref;
    uint16_t value = 0;
    uint16_t target = 0;  // the link it names, once every link exists (kKnownLink: already)
    uint32_t pair = 0;    // kKnownPair: PairKey of its station and route
    uint8_t known = 0;
};
inline constexpr uint8_t kKnownLink = 1, kKnownPair = 2;

// A link or entry statement, in the order of the lines: the link it makes
// or names, and its targets. There is one for each link line of the
// largest file: indexes into tables of links and targets take 32 bits.
struct PendingGroup {
    std::string_view ref;          // link: STA@ROUTE; entry: the link named
    size_t line = 0;
    uint32_t first = 0, end = 0;   // its targets in the parser's one list of them
    uint32_t index = 0;            // the link it makes or names, once every link exists
    std::optional<int16_t> count;  // link: count=N
    uint32_t pair = 0;             // link: PairKey of ref, when known_pair
    bool link = false;             // a link statement (else an entry statement)
    bool known_pair = false;
};

struct RouteExtra {
    size_t line = 0;
    std::optional<uint16_t> seg;
    bool ring_auto = false;
    std::vector<std::optional<uint16_t>> seg_before;  // cost of the segment (j-1, j)
    std::optional<uint16_t> closing;                  // loop: last to first
    std::optional<uint16_t> pending;                  // (N) waiting for a member
    size_t pending_line = 0;
    int64_t next_pos = 0;
};

inline uint64_t Load8(const char* p) {
    uint64_t x = 0;
    std::memcpy(&x, p, 8);
    return x;
}
inline uint64_t Load4(const char* p) {
    uint32_t x = 0;
    std::memcpy(&x, p, 4);
    return x;
}

// A hash of a name's bytes or of a word: names are a few bytes, taken
// eight at a time, the last eight to sixteen as two pieces of eight that
// may overlap (and four to seven as two of four), since the length is
// mixed in first; each piece mixed in by a multiplication whose high half
// folds into the low bits, which choose the slot.
[[gnu::always_inline]] inline uint64_t HashBytes(std::string_view s) {
    constexpr uint64_t kMul = 0x9E3779B97F4A7C15u;
    uint64_t h = s.size() * kMul;
    auto mix = [&](uint64_t piece) {
        h = (h ^ piece) * kMul;
        h ^= h >> 32;
    };
    const char* p = s.data();
    size_t n = s.size();
    for (; n > 16; p += 8, n -= 8) mix(Load8(p));
    if (n >= 8) {
        mix(Load8(p));
        mix(Load8(p + n - 8));
    } else if (n >= 4) {
        mix(Load4(p) | Load4(p + n - 4) << 32);
    } else if (n > 0) {
        mix(uint64_t{static_cast<unsigned char>(p[0])} | uint64_t{static_cast<unsigned char>(p[n / 2])} << 8 |
            uint64_t{static_cast<unsigned char>(p[n - 1])} << 16);
    }
    return h;
}

// Whether n bytes at a and b are the same: those of most names compared
// as two pieces of eight.
inline bool SameBytes(const char* a, const char* b, size_t n) {
    if (n >= 8 && n <= 16) return Load8(a) == Load8(b) && Load8(a + n - 8) == Load8(b + n - 8);
    return std::memcmp(a, b, n) == 0;
}

// Station or route numbers by the Shift_JIS bytes of their names, and by
// the words that found them before (most references repeat a word). Made
// when a reference first needs them, so that a description that refers by
// index only never makes them. Both tables are open addressing over a power
// of two of slots, at most half of them full; the names' bytes stay in the
// records, which a table slot only points at by index.
struct Names {
    struct Slot {
        uint64_t hash = 0;
        int32_t first = -1;  // the first record of these bytes; -1: empty
    };
    struct WordSlot {
        std::string_view word;
        uint64_t hash = 0;
        int32_t first = -1;
    };
    std::vector<Slot> by_bytes;
    std::vector<uint8_t> ambiguous;  // by first record: another record has its bytes
    std::vector<WordSlot> by_word;
    size_t words = 0;    // the words in by_word
    size_t indexed = 0;  // the records in by_bytes so far
};

// Each (station, route) of the links: its first link and how many links
// it names. Open addressing over a power of two of slots, at most half full.
struct LinkSlot {
    uint32_t key = 0;
    uint32_t count = 0;  // 0: empty
    size_t first = 0;
};
class LinkTable {
  public:
    void Reset(size_t n) {
        size_t size = 64;
        while (size < 2 * n) size *= 2;
        slots_.assign(size, LinkSlot{});
        mask_ = size - 1;
    }
    void Add(uint32_t key, size_t index) {
        for (size_t at = Hash(key) & mask_;; at = (at + 1) & mask_) {
            LinkSlot& slot = slots_[at];
            if (slot.count == 0) {
                slot = LinkSlot{key, 1, index};
                return;
            }
            if (slot.key == key) {
                ++slot.count;
                return;
            }
        }
    }
    const LinkSlot* Find(uint32_t key) const {
        if (slots_.empty()) return nullptr;
        for (size_t at = Hash(key) & mask_;; at = (at + 1) & mask_) {
            const LinkSlot& slot = slots_[at];
            if (slot.count == 0) return nullptr;
            if (slot.key == key) return &slot;
        }
    }

  private:
    static size_t Hash(uint32_t key) { return static_cast<size_t>((uint64_t{key} * 0x9E3779B97F4A7C15u) >> 32); }
    std::vector<LinkSlot> slots_;
    size_t mask_ = 0;
};

// The routes that the quick reading of link lines found by bare words of
// up to sixteen bytes, by those bytes as two numbers and their length:
// open addressing over a power of two of slots, at most half full.
class WordTable {
  public:
    int32_t Find(uint64_t a, uint64_t b, size_t size) const {
        if (slots_.empty()) return -1;
        for (size_t at = Hash(a, b, size) & mask_;; at = (at + 1) & mask_) {
            const Slot& slot = slots_[at];
            if (slot.value < 0) return -1;
            if (slot.a == a && slot.b == b && slot.size == size) return slot.value;
        }
    }
    void Put(uint64_t a, uint64_t b, size_t size, int32_t value) {
        if (2 * (count_ + 1) > slots_.size()) {
            std::vector<Slot> old = std::move(slots_);
            size_t n = 64;
            while (n < 2 * (count_ + 1)) n *= 2;
            slots_.assign(n, Slot{});
            mask_ = n - 1;
            count_ = 0;
            for (const Slot& o : old)
                if (o.value >= 0) Put(o.a, o.b, o.size, o.value);
        }
        size_t at = Hash(a, b, size) & mask_;
        while (slots_[at].value >= 0) at = (at + 1) & mask_;
        slots_[at] = Slot{a, b, static_cast<uint32_t>(size), value};
        ++count_;
    }

  private:
    struct Slot {
        uint64_t a = 0, b = 0;
        uint32_t size = 0;
        int32_t value = -1;  // -1: empty
    };
    static size_t Hash(uint64_t a, uint64_t b, size_t size) {
        const uint64_t h = (a ^ (b * 0xC2B2AE3D27D4EB4Fu) ^ size) * 0x9E3779B97F4A7C15u;
        return static_cast<size_t>(h >> 40);
    }
    std::vector<Slot> slots_;
    size_t mask_ = 0, count_ = 0;
};

// Room for n entries at half load; true when the table must be made anew.
inline bool Grow(size_t slots, size_t n) { return 2 * n > slots; }
inline size_t SlotsFor(size_t n) {
    size_t size = 64;
    while (size < 2 * n) size *= 2;
    return size;
}

}  // namespace dataset::desc_parse
