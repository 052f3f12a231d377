// The streaming decoder: text cut into pieces anywhere decodes exactly as
// the whole text does.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "dataset/cp932.h"

namespace {

using dataset::cp932::BadByte;
using dataset::cp932::StreamDecoder;
using dataset::cp932::ToUtf8;

// Bytes that are mostly text with every kind of damage among them: lead
// bytes before good and bad second bytes, lone bytes that are no character,
// and lead bytes at the very end.
std::string RandomText(std::mt19937& rng, std::size_t size) {
    static const std::vector<std::string> atoms = {
        "A", " ", "\n", "\x93\x8C", "\x8B\x9E", "\x87\x40", "\xED\x40", "\xB1", "\x81\x5C",
        "\x80", "\xFF", "\xA0", "\x81", "\x93", "\xFC", "\x85\x40", "\x81\x20", "\xF0\x40", "\x1B", "\\",
    };
    std::uniform_int_distribution<std::size_t> pick(0, atoms.size() - 1);
    std::string s;
    while (s.size() < size) s += atoms[pick(rng)];
    return s;
}

std::string Decode(StreamDecoder& d, const std::string& text, const std::vector<std::size_t>& cuts) {
    std::string out;
    std::size_t at = 0;
    for (std::size_t cut : cuts) {
        d.Feed(std::string_view(text).substr(at, cut - at), out);
        at = cut;
    }
    d.Feed(std::string_view(text).substr(at), out);
    d.Finish(out);
    return out;
}

TEST(Cp932Stream, PiecesDecodeAsTheWholeText) {
    std::mt19937 rng(20240611);
    for (BadByte bad : {BadByte::kReplace, BadByte::kEscape, BadByte::kEscapeControls}) {
        StreamDecoder d(bad);  // reused: Finish readies it for the next text
        for (int round = 0; round < 400; ++round) {
            const std::string text = RandomText(rng, 1 + rng() % 40);
            std::vector<std::size_t> cuts;
            for (std::size_t i = 0; i <= text.size(); ++i)
                if (rng() % 3 == 0) cuts.push_back(i);  // empty pieces too, where a cut repeats
            if (round % 5 == 0) cuts.push_back(text.size());
            ASSERT_EQ(Decode(d, text, cuts), ToUtf8(text, bad)) << round;
        }
    }
}

TEST(Cp932Stream, ALeadByteWaitsForTheNextPiece) {
    StreamDecoder d;
    std::string out;
    d.Feed("A\x93", out);
    EXPECT_EQ(out, "A");
    d.Feed("", out);
    EXPECT_EQ(out, "A");
    d.Feed("\x8C\x93", out);
    EXPECT_EQ(out, "A東");
    // The next piece cannot continue it: the lead byte is bad, and the byte
    // after it starts over.
    d.Feed(",", out);
    EXPECT_EQ(out, "A東\xEF\xBF\xBD,");
    d.Feed("\x81", out);
    d.Finish(out);
    EXPECT_EQ(out, "A東\xEF\xBF\xBD,\xEF\xBF\xBD");
}

}  // namespace
