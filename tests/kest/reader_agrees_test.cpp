// The reader against the real viewer: on intact and damaged files alike, the
// reader must stop where the viewer's loader stops, with the same message,
// and otherwise hold the counts the viewer's count report prints.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "dataset/cp932.h"
#include "dataset/model.h"
#include "testkit/testkit.h"
#include "dataset/reader.h"
#include "fixtures.h"
#include "harness.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Sample {
    std::string what;
    Bytes bytes;
};

// What the viewer's kind 0 makes of the file: the last line of its output,
// converted, without the banner.
std::string ViewerEnd(const Bytes& bytes) {
    const std::string name = kesttest::WriteBytes("agree.dat", bytes);
    const kesttest::RunResult r = kesttest::RunKestview({name, "0"});
    std::string out = r.out;
    const std::string banner = kesttest::Banner();
    if (out.compare(0, banner.size(), banner) == 0) out.erase(0, banner.size());
    if (!out.empty() && out.back() == '\n') out.pop_back();
    if (!out.empty() && out.back() == '\r') out.pop_back();
    return out + " [status " + std::to_string(r.status) + "]";
}

// The same, predicted by the reader.
std::string ReaderEnd(const Bytes& bytes) {
    const dataset::ReadResult r = dataset::Read(bytes);
    const dataset::Data& d = r.data;
    if (d.load_stop) return d.load_stop->text + " [status 1]";
    const std::string counts = "    駅数 = " + std::to_string(static_cast<uint16_t>(d.num_s)) +
                               ", 路線数 = " + std::to_string(static_cast<uint16_t>(d.num_r)) +
                               ", Adj-Link数 = " + std::to_string(static_cast<uint16_t>(d.num_adj)) +
                               ", Node数 = " + std::to_string(d.nodes.size());
    return dataset::cp932::FromUtf8(counts).value() + " [status 0]";
}

void Put16(Bytes& b, uint32_t at, uint16_t v) {
    if (at + 2 <= b.size()) {
        b[at] = static_cast<uint8_t>(v);
        b[at + 1] = static_cast<uint8_t>(v >> 8);
    }
}
void Put32(Bytes& b, uint32_t at, uint32_t v) {
    Put16(b, at, static_cast<uint16_t>(v));
    Put16(b, at + 2, static_cast<uint16_t>(v >> 16));
}

std::vector<Sample> Damaged() {
    namespace hdr = dataset::layout::hdr;
    std::vector<Sample> out;
    const Bytes small = dataset::Build(kesttest::Small())->bytes;
    const Bytes links_only = dataset::Build(kesttest::LinksOnly())->bytes;
    out.push_back({"small", small});
    out.push_back({"links only", links_only});
    out.push_back({"empty", {}});
    // Every cut of both files.
    for (const Bytes* base : {&small, &links_only}) {
        for (std::size_t n = 0; n < base->size(); ++n)
            out.push_back({"cut at " + std::to_string(n), Bytes(base->begin(), base->begin() + n)});
    }
    // Header fields set to values at and around every limit the loader has.
    const uint32_t fields16[] = {hdr::kNumAdj, hdr::kNumS, hdr::kNumR, hdr::kNumName,
                                 hdr::kSizeName, hdr::kNumNode, hdr::kNumMember};
    const uint16_t values16[] = {0, 1, 2, 5, 100, 0x7FFF, 0x8000, 0xFFFF, 0xFFEC, 0xFF9C, 0xFFFE};
    for (uint32_t f : fields16) {
        for (uint16_t v : values16) {
            Bytes b = small;
            Put16(b, f, v);
            out.push_back({"field " + std::to_string(f) + " = " + std::to_string(v), b});
        }
    }
    const uint32_t fields32[] = {hdr::kOfsStation, hdr::kOfsFlags};
    const uint32_t values32[] = {0, 20, 64, 100, 1024, 1025, 5000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
    for (uint32_t f : fields32) {
        for (uint32_t v : values32) {
            Bytes b = small;
            Put32(b, f, v);
            out.push_back({"offset " + std::to_string(f) + " = " + std::to_string(v), b});
        }
    }
    // A file larger than the viewer's stream buffer, so that a failed seek
    // leaves the stream somewhere inside it.
    dataset::DataSet many = kesttest::Small();
    for (int i = 0; i < 300; ++i) many.stations.push_back({"駅" + std::to_string(i), "えき"});
    const Bytes big = dataset::Build(many)->bytes;
    for (uint32_t v : {0xFFFFFFFFu, 0x80000000u}) {
        Bytes b = big;
        Put32(b, hdr::kOfsStation, v);
        out.push_back({"big, negative station offset", b});
        b = big;
        Put32(b, hdr::kOfsFlags, v);
        out.push_back({"big, negative flag offset", b});
    }
    // The node budget: one entry more than it allows, and exactly as many.
    dataset::DataSet chain = kesttest::Small();
    for (uint16_t t = 0; t < 104; ++t) chain.links[3].entries.push_back({t, 1});
    for (int16_t num_node : {10, 11}) {
        chain.header.num_node = num_node;
        out.push_back({"budget, num_node " + std::to_string(num_node), dataset::Build(chain)->bytes});
    }
    // The work pool: member arrays that fill it exactly, and one unit more.
    for (int extra : {0, 1}) {
        dataset::DataSet pool = kesttest::Small();
        // Two blocks of (2m + 3) / 4 + 1 units each: 4096 each for 8190 members.
        pool.routes[0].members.resize(static_cast<std::size_t>(8190 + extra), {0, 0});
        out.push_back({"pool, extra " + std::to_string(extra), dataset::Build(pool)->bytes});
    }
    // Random damage, from a fixed seed.
    std::mt19937 rng(20261230);
    for (int i = 0; i < 150; ++i) {
        Bytes b = (i % 3 == 0) ? big : small;
        const int flips = 1 + static_cast<int>(rng() % 4);
        for (int k = 0; k < flips; ++k) {
            const std::size_t at = rng() % b.size();
            b[at] = static_cast<uint8_t>(rng());
        }
        if (rng() % 4 == 0) b.resize(rng() % b.size());
        out.push_back({"random " + std::to_string(i), b});
    }
    return out;
}

TEST(ReaderAgrees, StopsWhereTheViewersLoaderStops) {
    for (const Sample& s : Damaged()) {
        EXPECT_EQ(ReaderEnd(s.bytes), ViewerEnd(s.bytes)) << s.what;
    }
}

TEST(ReaderAgrees, TheSampleLoadsWithItsCounts) {
    std::FILE* f = std::fopen(KEST_SAMPLE_DATA, "rb");
    ASSERT_NE(f, nullptr);
    Bytes b;
    for (int c; (c = std::fgetc(f)) != EOF;) b.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
    const dataset::ReadResult r = dataset::Read(b);
    EXPECT_FALSE(r.data.load_stop);
    EXPECT_EQ(r.data.stations.size(), 45u);
    EXPECT_EQ(r.data.routes.size(), 6u);
    EXPECT_EQ(r.data.links.size(), 56u);
    EXPECT_EQ(r.data.nodes.size(), 134u);
    EXPECT_TRUE(r.data.link_run.complete && r.data.station_run.complete && r.data.flag_run.complete);
    EXPECT_EQ(r.data.flag_run.end, b.size());
    EXPECT_EQ(ReaderEnd(b), ViewerEnd(b));
}

}  // namespace
