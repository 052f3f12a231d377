// The transfer graph: adjacency links (a station as served by a route), each
// with a chain of nodes, a node being one directed link to a target
// adjacency link with a cost value.
#pragma once

#include <cstdint>

#include "console.h"
#include "ltool.h"

namespace kest {

struct Adj {
    int16_t s_id;
    int16_t r_id;
    uint16_t node_head;  // NODE_END: empty chain
    uint16_t fnode_idx;
    uint16_t num_fnode;
};

struct Node {
    uint16_t a_idx;  // bits 0-14: target adjacency link; bit 15: cancel flag
    uint16_t value;
    uint16_t next;  // NODE_END on the last node of a chain
};

inline constexpr uint16_t NODE_END = 0xFFFF;
inline constexpr uint16_t kTargetMask = 0x7FFF;

extern int16_t AdjHandle;
extern int16_t Num_adj;
extern int16_t Max_adj;
extern int16_t NodeHandle;
extern uint16_t Num_node;
extern uint16_t Max_node;
extern int16_t FNodeHandle;
inline constexpr int16_t Extra_adj = 20;
inline constexpr int16_t Extra_node = 100;
// The first records of the two tables, taken when they are created: the
// tables hold records of exactly these types, so record i is base + i.
extern Adj* AdjBase;
extern Node* NodeBase;

void CreateAdjTable(int16_t count);
// The accessors are inline: loading and the node report reach a record per
// entry.
inline Adj& GetAdj(int16_t idx) {
    return AdjBase[static_cast<uint16_t>(idx)];
}
void CreateNodeTable();
uint16_t AllocNode(uint16_t target, uint16_t value);
uint16_t SetNode(uint16_t head, uint16_t target, uint16_t value);
inline Node& GetNode(uint16_t idx) { return NodeBase[idx]; }
// The viewer never creates the fixed-link table: every link keeps the empty
// range it was created with, so there is never one to cancel.
inline int16_t CancelFNode(uint16_t /*first*/, uint16_t /*count*/, uint16_t /*target*/) {
    return 0;
}
[[noreturn]] void GraphError(int16_t code);

// The adjacency link that node n leads to; a target outside the links in
// use is a broken file and ends the run.
inline Adj& NodeTarget(const Node& n) {
    const int32_t t = n.a_idx & kTargetMask;
    if (t >= Num_adj) AssertFail("(a_idx & 0x7FFF) < Num_adj", "graph.cpp", 1702);
    return GetAdj(static_cast<int16_t>(t));
}

void GraphReset();

}  // namespace kest
