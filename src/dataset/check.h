// What `kest check` adds to the reader's API: the report kinds the viewer is
// judged on, the options of a check, and a fast test of CP932 text for the
// many names a file holds.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "dataset/reader.h"

namespace dataset {

// The report kinds of the viewer that a file must get through (0 also
// stands for every kind without a report of its own).
inline constexpr std::array<int, 7> kViewerKinds = {0, 1, 2, 3, 4, 6, 7};

struct CheckOptions {
    // The notices of one code listed one by one; beyond that, one more
    // notice of the code says how many were left out. 0 lists every one.
    std::size_t per_code = 10;
    // Only the errors (and the reader's own notices): the rules that find
    // warnings and infos are skipped, for a caller that only needs to know
    // whether the viewer gets through.
    bool errors_only = false;
};

// Check(r) with these options. *folded, when given, is set to the number of
// notices left out.
std::vector<Notice> Check(const ReadResult& r, const CheckOptions& options,
                          std::size_t* folded = nullptr);

// Check and ViewerOutcome of every kind in kViewerKinds, from one walk of
// the data.
struct Assessment {
    std::vector<Notice> notices;
    std::size_t folded = 0;  // notices left out by the limit per code
    std::array<std::optional<ViewerStop>, kViewerKinds.size()> kestview;  // in kViewerKinds order
};
Assessment Assess(const ReadResult& r, const CheckOptions& options);

// Whether bytes decode as CP932, with the answer of cp932::Decodes, at the
// cost of a table lookup per character once a character has been seen.
class Cp932Checker {
  public:
    Cp932Checker();
    ~Cp932Checker();
    Cp932Checker(const Cp932Checker&) = delete;
    Cp932Checker& operator=(const Cp932Checker&) = delete;

    bool Decodes(std::string_view sjis);

    // Whether the one byte b (not ASCII, not a lead byte) decodes, and
    // whether the lead byte with its trail byte does.
    bool Single(uint8_t b) {
        uint8_t& known = single_[b];
        if (known == 0) known = Ask(b, 0, 1);
        return known == 1;
    }
    bool Pair(uint8_t lead, uint8_t trail) {
        const std::unique_ptr<std::array<uint8_t, 256>>& row = rows_[lead];
        if (row) {
            const uint8_t known = (*row)[trail];
            if (known != 0) return known == 1;
        }
        return AskPair(lead, trail);
    }

  private:
    bool Known(const char* bytes, std::size_t n);
    uint8_t Ask(uint8_t b0, uint8_t b1, std::size_t n);
    bool AskPair(uint8_t lead, uint8_t trail);

    struct Converter;
    std::unique_ptr<Converter> cv_;
    // Per single byte, and per two-byte code in a row of its lead byte made
    // when the lead byte is first met: 0 not yet asked, 1 decodes, 2 does not.
    std::array<uint8_t, 256> single_{};
    std::array<std::unique_ptr<std::array<uint8_t, 256>>, 256> rows_;
};

}  // namespace dataset
