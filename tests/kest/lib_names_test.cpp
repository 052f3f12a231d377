// The names that export and the labels of graph and route remember, each
// decoded once per place in the name text, against the reader's own fetch
// of every name number: on pools where many numbers share a place, where a
// name starts inside another, runs past the buffer without a terminator,
// or cannot be fetched at all (its number or its offset outside the pool).
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "dataset/cp932.h"
#include "dataset/labels.h"
#include "dataset/model.h"
#include "dataset/reader.h"
#include "kest/export.h"

namespace {

using dataset::cp932::BadByte;
using dataset::cp932::ToUtf8;

// A pool of random bytes (terminators, ASCII, lead and trail bytes, bytes
// that start no character) and an index into it, offsets repeated and past
// its end among them; stations and routes that name numbers in and out of
// the index.
dataset::DataSet RandomPool(std::mt19937& rng) {
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    static const uint8_t kBytes[] = {0x00, 0x00, 0x41, 0x5C, 0x22, 0x0A, 0x7F, 0x80, 0x81, 0x93,
                                     0x8C, 0x40, 0xB1, 0xE0, 0xEA, 0xFC, 0xFD, 0xFF, 0xA0, 0x9F};
    dataset::DataSet ds;
    std::string text;
    const int size = pick(1, 400);
    const int nul_every = pick(2, 150);  // long runs without a terminator at times
    for (int i = 0; i < size; ++i) {
        text += static_cast<char>(pick(0, nul_every) == 0 ? 0
                                  : pick(0, 2) == 0      ? pick(1, 255)
                                                         : kBytes[pick(1, std::size(kBytes) - 1)]);
    }
    std::vector<uint16_t> index;
    const int names = pick(1, 60);
    for (int k = 0; k < names; ++k) {
        const int kind = pick(0, 5);
        index.push_back(static_cast<uint16_t>(
            kind == 0 && !index.empty() ? index[static_cast<size_t>(pick(0, k - 1))]
            : kind == 1                 ? pick(size, size + 40)  // past the text
                                        : pick(0, size - 1)));
    }
    ds.raw_name_index = index;
    ds.raw_name_text = text;
    auto number = [&] { return static_cast<int16_t>(pick(-3, names + 3)); };
    for (int s = pick(1, 40); s > 0; --s) {
        dataset::Station st{"a", std::nullopt};
        st.name_no = number();
        if (pick(0, 3) != 0) {
            st.yomi = "b";
            st.yomi_no = number();
        }
        ds.stations.push_back(st);
    }
    for (int r = pick(1, 6); r > 0; --r) {
        dataset::Route ro{"c", 1, 0, 0, 0, {}};
        ro.name_no = number();
        ds.routes.push_back(ro);
    }
    ds.links = {{0, 0, {{0, 1}}}};
    return ds;
}

TEST(Names, RememberedNamesAreTheReadersFetchOfEachNumber) {
    std::mt19937 rng(20261230);
    int fetched = 0, faults = 0;
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const dataset::ReadResult r = dataset::Read(dataset::Build(RandomPool(rng))->bytes);
        const dataset::Data& d = r.data;
        auto reference = [&](int32_t k, BadByte bad) -> std::optional<std::string> {
            const dataset::Name n = dataset::GetName(d, k);
            if (n.stop) return std::nullopt;
            return ToUtf8(n.bytes, bad);
        };

        const kest::exporting::Export e = kest::exporting::Collect(d, {}, "pool.dat");
        auto expect_text = [&](kest::exporting::Text t, int32_t k) {
            const dataset::Name n = dataset::GetName(d, k);
            ASSERT_EQ(t.fetched(), !n.stop) << "name " << k;
            if (n.stop) {
                ++faults;
                EXPECT_EQ(e.Utf8(t), "");
                return;
            }
            ++fetched;
            EXPECT_EQ(e.Sjis(t), n.bytes) << "name " << k;
            EXPECT_EQ(e.Utf8(t), ToUtf8(n.bytes, BadByte::kReplace)) << "name " << k;
        };
        ASSERT_EQ(e.stations.size(), d.stations.size());
        for (size_t s = 0; s < d.stations.size(); ++s) {
            expect_text(e.stations[s].name, d.stations[s].name);
            if (e.stations[s].has_reading) expect_text(e.stations[s].reading, d.stations[s].yomi);
        }
        for (size_t i = 0; i < d.routes.size(); ++i) expect_text(e.routes[i].name, d.routes[i].name);

        // Every number, in a random order and each twice, so that both the
        // first decoding and the remembered one are asked.
        dataset::Labels labels(d);
        std::vector<int32_t> numbers;
        for (int32_t k = -3; k < static_cast<int32_t>(d.name_index.size()) + 3; ++k) numbers.insert(numbers.end(), {k, k});
        std::shuffle(numbers.begin(), numbers.end(), rng);
        for (const int32_t k : numbers) {
            const std::optional<std::string_view> got = labels.Name(k);
            const std::optional<std::string> want = reference(k, BadByte::kEscape);
            ASSERT_EQ(got.has_value(), want.has_value()) << "name " << k;
            if (want) {
                EXPECT_EQ(*got, *want) << "name " << k;
            }
        }
        for (size_t s = 0; s < d.stations.size(); ++s) {
            const auto i = static_cast<int32_t>(s);
            EXPECT_EQ(labels.StationName(i), reference(d.stations[s].name, BadByte::kEscape));
            EXPECT_EQ(labels.Station(i),
                      reference(d.stations[s].name, BadByte::kEscape).value_or("station #" + std::to_string(s)));
        }
    }
    // Both outcomes, plenty of times.
    EXPECT_GT(fetched, 1000);
    EXPECT_GT(faults, 200);
}

}  // namespace
