#include "graph.h"

#include <algorithm>
#include <cstring>

#include "console.h"
#include "ltool.h"
#include "texts.h"

namespace kest {

namespace {
constexpr char kModule[] = "graph.cpp";

// Index of the chain that SetNode builds, so that storing an entry costs the
// same whatever the chain's length: for each target, the node that holds it,
// and the chain's tail. It stays right because every change to a chain goes
// through SetNode. Most chains are a few nodes long: their first nodes are
// kept in a short list that a scan searches, and only a chain that outgrows
// it moves to the table by target (valid where its stamp is the chain's),
// whose pages a file of short chains then never touches.
constexpr uint32_t kShortChain = 8;
uint16_t short_target[kShortChain];
uint16_t short_node[kShortChain];
uint32_t chain_stamp[kTargetMask + 1];
uint16_t chain_node[kTargetMask + 1];
uint32_t current_stamp = 0;
uint16_t cached_head = NODE_END;
uint16_t cached_tail = NODE_END;
uint32_t cached_len = 0;

[[gnu::always_inline]] inline void StartCache(uint16_t head) {
    cached_head = head;
    cached_tail = NODE_END;
    cached_len = 0;
}

// The first node of a target wins, as the walk would find it first.
void IndexNode(uint16_t t, uint16_t idx) {
    if (chain_stamp[t] != current_stamp) {
        chain_stamp[t] = current_stamp;
        chain_node[t] = idx;
    }
}

// A chain outgrowing the short list: its nodes go to the table by target.
[[gnu::noinline]] void IndexLongChain(uint16_t idx, uint16_t t) {
    if (cached_len == kShortChain) {
        ++current_stamp;
        for (uint32_t k = 0; k < kShortChain; ++k) IndexNode(short_target[k], short_node[k]);
    }
    IndexNode(t, idx);
}

// Node idx, of target t, hung behind the cached chain's tail.
[[gnu::always_inline]] inline void CacheNode(uint16_t idx, uint16_t t) {
    if (cached_len < kShortChain) {
        short_target[cached_len] = t;
        short_node[cached_len] = idx;
    } else {
        IndexLongChain(idx, t);
    }
    ++cached_len;
    cached_tail = idx;
}

// The node of target t in the cached chain, or NODE_END.
[[gnu::always_inline]] inline uint16_t FindCached(uint16_t t) {
    if (cached_len <= kShortChain) {
        for (uint32_t k = 0; k < cached_len; ++k) {
            if (short_target[k] == t) return short_node[k];
        }
        return NODE_END;
    }
    return chain_stamp[t] == current_stamp ? chain_node[t] : NODE_END;
}

// Taking up a chain that was not built last: index it by one walk.
[[gnu::noinline]] void CacheChain(uint16_t head) {
    StartCache(head);
    for (uint16_t n = head; n != NODE_END; n = GetNode(n).next)
        CacheNode(n, GetNode(n).a_idx & kTargetMask);
}
}  // namespace

int16_t AdjHandle = -1;
int16_t Num_adj = 0;
int16_t Max_adj = 0;
int16_t NodeHandle = -1;
uint16_t Num_node = 0;
uint16_t Max_node = 0;
int16_t FNodeHandle = -1;
Adj* AdjBase = nullptr;
Node* NodeBase = nullptr;

namespace {
// The nodes SetNode may take without a call: none until the node table is
// created, then its capacity, which Max_node fixes when the table is made.
uint16_t node_room = 0;
}  // namespace

void CreateAdjTable(int16_t count) {
    if (AdjHandle != -1) AssertFail("AdjHandle == -1", kModule, 1641);
    Max_adj = count;
    Num_adj = count;
    // The table is as large as the allocation's unsigned count, and every
    // record of it starts in its created state, even where the signed count
    // has wrapped below zero.
    const auto records = static_cast<uint16_t>(count);
    AdjHandle = AllocFarData(sizeof(Adj), records);
    AdjBase = static_cast<Adj*>(FarElem(AdjHandle, 0));
    std::fill_n(AdjBase, records, Adj{0, 0, NODE_END, 0xFFFF, 0});
}

void CreateNodeTable() {
    if (NodeHandle != -1) AssertFail("NodeHandle == -1", kModule, 37);
    Num_node = 0;
    NodeHandle = AllocFarData(sizeof(Node), Max_node);
    NodeBase = static_cast<Node*>(FarElem(NodeHandle, 0));
    node_room = Max_node;
}

namespace {
[[gnu::always_inline]] inline uint16_t NewNode(uint16_t target, uint16_t value) {
    if (Num_node >= Max_node) GraphError(6);
    const uint16_t idx = Num_node;
    Num_node = static_cast<uint16_t>(idx + 1);
    GetNode(idx) = Node{static_cast<uint16_t>(target & kTargetMask), value, NODE_END};
    return idx;
}
}  // namespace

uint16_t AllocNode(uint16_t target, uint16_t value) { return NewNode(target, value); }

namespace {
// Every case of SetNode: the table still to be created, a chain taken up
// anew or grown past the short list, the node table full.
[[gnu::noinline]] uint16_t SetNodeAny(uint16_t head, uint16_t target, uint16_t value) {
    if (NodeHandle == -1) CreateNodeTable();
    if (head != NODE_END) {
        if (head != cached_head) CacheChain(head);
        const uint16_t found = FindCached(target);
        if (found != NODE_END) {
            GetNode(found).value = value;
            return head;
        }
    }
    const uint16_t idx = NewNode(target, value);
    if (head == NODE_END) {
        StartCache(idx);
        head = idx;
    } else {
        GetNode(cached_tail).next = idx;
    }
    CacheNode(idx, target);
    return head;
}
}  // namespace

uint16_t SetNode(uint16_t head, uint16_t target, uint16_t value) {
    target &= kTargetMask;
    // The loader's cases, without a call: a new chain, or the chain it is
    // building while that fits the short list, with room in the node table.
    if (Num_node >= node_room) return SetNodeAny(head, target, value);
    uint32_t len = 0;
    if (head != NODE_END) {
        if (head != cached_head || cached_len >= kShortChain) return SetNodeAny(head, target, value);
        len = cached_len;
        for (uint32_t k = 0; k < len; ++k) {
            if (short_target[k] == target) {
                NodeBase[short_node[k]].value = value;
                return head;
            }
        }
        NodeBase[cached_tail].next = Num_node;
    }
    const uint16_t idx = Num_node;
    Num_node = static_cast<uint16_t>(idx + 1);
    NodeBase[idx] = Node{target, value, NODE_END};
    if (head == NODE_END) {
        head = idx;
        cached_head = idx;
    }
    short_target[len] = target;
    short_node[len] = idx;
    cached_len = len + 1;
    cached_tail = idx;
    return head;
}

void GraphError(int16_t code) {
    switch (code) {
        case 6: FatalMsg(text::kNodeOverflow);
        case 20: FatalMsg(text::kAdjOverflow);
        default: FatalMsg(text::kUnknownError);
    }
}

void GraphReset() {
    AdjHandle = -1;
    Num_adj = 0;
    Max_adj = 0;
    NodeHandle = -1;
    Num_node = 0;
    Max_node = 0;
    FNodeHandle = -1;
    AdjBase = nullptr;
    NodeBase = nullptr;
    node_room = 0;
    std::memset(chain_stamp, 0, sizeof chain_stamp);
    current_stamp = 0;
    cached_head = NODE_END;
    cached_tail = NODE_END;
    cached_len = 0;
}

}  // namespace kest
