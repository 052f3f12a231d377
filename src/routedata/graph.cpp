#include "graph.h"

#include <cstring>

#include "console.h"
#include "ltool.h"
#include "texts.h"

namespace kest {

namespace {
constexpr char kModule[] = "graph.cpp";

// Index of the chain that SetNode builds, so that storing an entry costs the
// same whatever the chain's length: for each target, the node that holds it
// (valid where its stamp is the chain's), and the chain's tail. It stays
// right because every change to a chain goes through SetNode.
uint32_t chain_stamp[kTargetMask + 1];
uint16_t chain_node[kTargetMask + 1];
uint32_t current_stamp = 0;
uint16_t cached_head = NODE_END;
uint16_t cached_tail = NODE_END;

void StartCache(uint16_t head) {
    ++current_stamp;
    cached_head = head;
    cached_tail = NODE_END;
}

void CacheNode(uint16_t idx) {
    const uint16_t t = GetNode(idx).a_idx & kTargetMask;
    // The first node of a target wins, as the walk would find it first.
    if (chain_stamp[t] != current_stamp) {
        chain_stamp[t] = current_stamp;
        chain_node[t] = idx;
    }
    cached_tail = idx;
}

// Taking up a chain that was not built last: index it by one walk.
void CacheChain(uint16_t head) {
    StartCache(head);
    for (uint16_t n = head; n != NODE_END; n = GetNode(n).next) CacheNode(n);
}
}  // namespace

int16_t AdjHandle = -1;
int16_t Num_adj = 0;
int16_t Max_adj = 0;
int16_t NodeHandle = -1;
uint16_t Num_node = 0;
uint16_t Max_node = 0;
int16_t FNodeHandle = -1;

void CreateAdjTable(int16_t count) {
    if (AdjHandle != -1) AssertFail("AdjHandle == -1", kModule, 1641);
    Max_adj = count;
    Num_adj = count;
    // The table is as large as the allocation's unsigned count, and every
    // record of it starts in its created state, even where the signed count
    // has wrapped below zero.
    const auto records = static_cast<uint16_t>(count);
    AdjHandle = AllocFarData(sizeof(Adj), records);
    for (uint32_t i = 0; i < records; ++i) {
        *static_cast<Adj*>(FarElem(AdjHandle, i)) = Adj{0, 0, NODE_END, 0xFFFF, 0};
    }
}

Adj& GetAdj(int16_t idx) {
    return *static_cast<Adj*>(FarElem(AdjHandle, static_cast<uint16_t>(idx)));
}

void CreateNodeTable() {
    if (NodeHandle != -1) AssertFail("NodeHandle == -1", kModule, 37);
    Num_node = 0;
    NodeHandle = AllocFarData(sizeof(Node), Max_node);
}

uint16_t AllocNode(uint16_t target, uint16_t value) {
    if (Num_node >= Max_node) GraphError(6);
    const uint16_t idx = Num_node;
    Num_node = static_cast<uint16_t>(idx + 1);
    GetNode(idx) = Node{static_cast<uint16_t>(target & kTargetMask), value, NODE_END};
    return idx;
}

uint16_t SetNode(uint16_t head, uint16_t target, uint16_t value) {
    if (NodeHandle == -1) CreateNodeTable();
    target &= kTargetMask;
    if (head == NODE_END) {
        const uint16_t idx = AllocNode(target, value);
        StartCache(idx);
        CacheNode(idx);
        return idx;
    }
    if (head != cached_head) CacheChain(head);
    if (chain_stamp[target] == current_stamp) {
        GetNode(chain_node[target]).value = value;
        return head;
    }
    const uint16_t idx = AllocNode(target, value);
    GetNode(cached_tail).next = idx;
    CacheNode(idx);
    return head;
}

Node& GetNode(uint16_t idx) { return *static_cast<Node*>(FarElem(NodeHandle, idx)); }

int16_t CancelFNode(uint16_t /*first*/, uint16_t /*count*/, uint16_t /*target*/) {
    // The viewer never creates the fixed-link table: every link keeps the
    // empty range it was created with, so there is never one to cancel.
    return 0;
}

void GraphError(int16_t code) {
    switch (code) {
        case 6: FatalMsg(text::kNodeOverflow);
        case 20: FatalMsg(text::kAdjOverflow);
        default: FatalMsg(text::kUnknownError);
    }
}

Adj& NodeTarget(const Node& n) {
    const int32_t t = n.a_idx & kTargetMask;
    if (t >= Num_adj) AssertFail("(a_idx & 0x7FFF) < Num_adj", kModule, 1702);
    return GetAdj(static_cast<int16_t>(t));
}

void GraphReset() {
    AdjHandle = -1;
    Num_adj = 0;
    Max_adj = 0;
    NodeHandle = -1;
    Num_node = 0;
    Max_node = 0;
    FNodeHandle = -1;
    std::memset(chain_stamp, 0, sizeof chain_stamp);
    current_stamp = 0;
    cached_head = NODE_END;
    cached_tail = NODE_END;
}

}  // namespace kest
