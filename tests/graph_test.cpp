/*
 * Stores the same entries twice, once through SetNode in a captured run and once in a plain vector
 * model, and compares nodes and chain heads index by index. The program's tables are copied out
 * inside the run, because RunInProcess resets the program state before it returns. The remaining
 * tests push the tables to their limits and check the message and status that end the run.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "inproc.h"
#include "kestview/ltool.h"
#include "memtext/texts.h"
#include "routedata/graph.h"

namespace {

using kesttest::RunInProcess;

// One store to make: link picks the chain, and target may carry bit 15, which does not count as
// part of the number.
struct Stored {
    int16_t link;
    uint16_t target;
    uint16_t value;
};

// next is an index into the same vector, or NODE_END. Equality covers all three fields, so nodes
// must match in order of creation and in linking, not only in content.
struct RefNode {
    uint16_t a_idx, value, next;
    bool operator==(const RefNode&) const = default;
};

// The chain walk, as the graph is defined: a known target takes the new
// value in place, a new one is hung behind the tail.
void ReferenceStore(std::vector<RefNode>& nodes, std::vector<uint16_t>& heads, const Stored& s) {
    const uint16_t t = s.target & 0x7FFF;
    // Points at the field that holds the current index, first the head and then each next, so an
    // empty chain and a full walk end in the same append.
    uint16_t* link = &heads[static_cast<std::size_t>(s.link)];
    while (*link != kest::NODE_END) {
        RefNode& n = nodes[*link];
        if ((n.a_idx & 0x7FFF) == t) {
            n.value = s.value;
            return;
        }
        link = &n.next;
    }
    *link = static_cast<uint16_t>(nodes.size());
    // The new index goes in through link before this call, since push_back may move the vector and
    // leave link pointing into the old storage.
    nodes.push_back({t, s.value, kest::NODE_END});
}

struct Loaded {
    std::vector<RefNode> nodes;
    std::vector<uint16_t> heads;
    int status = 0;
};

// The body captures nothing and reaches its input and output through statics, which are set anew
// on each call and point at objects that live only as long as it. If the run ends early, nodes and
// heads stay empty and only status tells what happened.
Loaded StoreAll(const std::vector<Stored>& entries, int16_t links, uint16_t max_node) {
    Loaded got;
    static std::vector<Stored> const* pending;
    pending = &entries;
    static int16_t n_links;
    n_links = links;
    static uint16_t cap;
    cap = max_node;
    static Loaded* out;
    out = &got;
    auto r = RunInProcess([] {
        kest::CreateAdjTable(n_links);
        kest::Max_node = cap;
        for (const Stored& s : *pending) {
            kest::Adj& a = kest::GetAdj(s.link);
            // The returned head must be stored back: for an empty chain it changes from NODE_END
            // to the index of the new node.
            a.node_head = kest::SetNode(a.node_head, s.target, s.value);
        }
        for (uint16_t i = 0; i < kest::Num_node; ++i) {
            const kest::Node& n = kest::GetNode(i);
            out->nodes.push_back({n.a_idx, n.value, n.next});
        }
        for (int16_t i = 0; i < n_links; ++i) out->heads.push_back(kest::GetAdj(i).node_head);
    });
    got.status = r.status;
    return got;
}

Loaded Reference(const std::vector<Stored>& entries, int16_t links) {
    Loaded want;
    want.heads.assign(static_cast<std::size_t>(links), kest::NODE_END);
    for (const Stored& s : entries) ReferenceStore(want.nodes, want.heads, s);
    return want;
}

TEST(SetNode, DuplicatesAndMaskedTargetsInEveryPosition) {
    // Link 0 builds a chain 5, 6, 7 and then repeats each of head, middle
    // and tail, plain and with bit 15 set; link 1 shares targets with link
    // 0; link 0 is taken up again after link 1.
    const std::vector<Stored> entries = {
        {0, 5, 1},      {0, 6, 2},      {0, 7, 3},      {0, 5, 10},     {0, 0x8006, 11},
        {0, 7, 12},     {0, 0x8005, 13}, {1, 0x8007, 20}, {1, 5, 21},   {1, 7, 22},
        {0, 6, 30},     {0, 8, 31},     {0, 0x8008, 32}, {2, 0x8000, 40}, {2, 0, 41},
    };
    // Fifteen stores make seven nodes: targets 5, 6, 7 of link 0 at 0 to 2, targets 7 and 5 of
    // link 1 at 3 and 4, target 8 of link 0 at 5, and target 0 of link 2 at 6. The heads are
    // therefore 0, 3 and 6.
    const Loaded got = StoreAll(entries, 3, 100);
    ASSERT_EQ(got.status, 0);
    const Loaded want = Reference(entries, 3);
    EXPECT_EQ(got.nodes, want.nodes);
    EXPECT_EQ(got.heads, want.heads);
    // Spot checks against the rules themselves, not only the reference.
    ASSERT_EQ(got.nodes.size(), 7u);
    EXPECT_EQ(got.nodes[0].value, 13);  // head target 5: the last value wins
    EXPECT_EQ(got.nodes[6].a_idx, 0);   // bit 15 cleared
    EXPECT_EQ(got.nodes[6].value, 41);
}

TEST(SetNode, RandomInterleavedChainsMatchTheChainWalk) {
    // The fixed seed repeats the same rounds on every run. With 40 targets and at most 6 links no
    // round needs more than 240 nodes, so the cap of 1000 is not reached.
    std::mt19937 rng(12345);
    for (int round = 0; round < 20; ++round) {
        std::vector<Stored> entries;
        const int16_t links = static_cast<int16_t>(1 + rng() % 6);
        const int n = static_cast<int>(rng() % 400);
        int16_t link = 0;
        for (int i = 0; i < n; ++i) {
            // Changing link about once in eight entries gives runs on one chain as well as returns
            // to chains begun earlier.
            if (rng() % 8 == 0) link = static_cast<int16_t>(rng() % static_cast<unsigned>(links));
            uint16_t target = static_cast<uint16_t>(rng() % 40);
            if (rng() % 4 == 0) target |= 0x8000;
            entries.push_back({link, target, static_cast<uint16_t>(rng())});
        }
        const Loaded got = StoreAll(entries, links, 1000);
        ASSERT_EQ(got.status, 0);
        const Loaded want = Reference(entries, links);
        ASSERT_EQ(got.nodes, want.nodes) << "round " << round;
        ASSERT_EQ(got.heads, want.heads) << "round " << round;
    }
}

TEST(SetNode, AFullNodeTableEndsTheRun) {
    const std::vector<Stored> entries = {{0, 1, 1}, {0, 2, 2}, {0, 1, 3}, {0, 3, 4}};
    const Loaded got = StoreAll(entries, 1, 2);  // the update of 1 takes no node
    EXPECT_EQ(got.status, 1);
    // Reads the message with a cap of one: the first call takes node 0, so 0 is the head given to
    // the second, whose new target finds no room.
    auto r = RunInProcess([] {
        kest::CreateAdjTable(1);
        kest::Max_node = 1;
        kest::SetNode(kest::NODE_END, 1, 1);
        kest::SetNode(0, 2, 2);
    });
    EXPECT_EQ(r.out, kest::text::kNodeOverflow);
    EXPECT_EQ(r.status, 1);
}

TEST(CreateAdjTable, EveryRecordStartsEmptyEvenWhenTheCountWraps) {
    // 32767 + 20 reads as a negative 16-bit count; the table still has
    // 32787 records and every one of them is in its created state.
    bool all_created = true;
    int16_t num_adj = 0;
    auto r = RunInProcess([&] {
        kest::CreateAdjTable(static_cast<int16_t>(32767 + 20));
        num_adj = kest::Num_adj;
        // The wrapped count is -32749, so the loop counts to 32787 in 32 bits and reaches the
        // records through FarElem.
        for (uint32_t i = 0; i < 32787; ++i) {
            const kest::Adj& a = *static_cast<kest::Adj*>(kest::FarElem(kest::AdjHandle, i));
            all_created = all_created && a.s_id == 0 && a.r_id == 0 && a.node_head == kest::NODE_END &&
                          a.fnode_idx == 0xFFFF && a.num_fnode == 0;
        }
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(all_created);
    EXPECT_EQ(num_adj, static_cast<int16_t>(32787));
}

TEST(GraphError, MessagesByCode) {
    const struct { int16_t code; const char* want; } cases[] = {
        {6, kest::text::kNodeOverflow}, {20, kest::text::kAdjOverflow},
        {0, kest::text::kUnknownError}, {-1, kest::text::kUnknownError},
    };
    // Codes 0 and -1 have no message of their own and fall to the unknown error; each call ends
    // its run with status 1.
    for (const auto& c : cases) {
        auto r = RunInProcess([&] { kest::GraphError(c.code); });
        EXPECT_EQ(r.out, c.want) << c.code;
        EXPECT_EQ(r.status, 1);
    }
}

}  // namespace
