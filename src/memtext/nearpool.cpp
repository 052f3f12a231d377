#include "nearpool.h"

#include "console.h"
#include "platform.h"

namespace kest {

namespace {

// The pool holds one region; blocks are named by pool addresses so that a
// header stays one unit wide. Address 0 is NearBase, which orders below the
// region and, holding 0 units, never borders it.
NearBlock NearBase;
NearBlock* Region = nullptr;
// The rover as a pool address; valid only while has_list is set.
uint16_t NearRover = 0;
bool has_list = false;

NearBlock& Blk(uint16_t a) { return a == 0 ? NearBase : Region[a - 1]; }

void CreateList() {
    NearBase.free_next = 0;
    NearBase.units = 0;
    NearRover = 0;
    has_list = true;
}

void* UserBytes(uint16_t a) { return &Region[a]; }  // the unit behind the header

}  // namespace

void* NearInit(uint16_t bytes) {
    if (!has_list) CreateList();
    return NearGrow(static_cast<uint16_t>(bytes >> 2));
}

void* NearGrow(uint16_t units) {
    const uint32_t u = (uint32_t{units} + 127) / 128 * 128;
    void* mem = plat::AllocGeneral(u * sizeof(NearBlock));
    if (mem == nullptr) return nullptr;
    Region = static_cast<NearBlock*>(mem);
    Region[0].units = static_cast<uint16_t>(u);
    NearFree(UserBytes(1));
    return &Blk(NearRover);
}

void* NearAlloc(uint16_t bytes) {
    // Computed wide: a request near 64 KB must not wrap to a small block.
    const uint32_t needed = (uint32_t{bytes} + 3) / 4 + 1;
    if (!has_list) CreateList();
    uint16_t prev = NearRover;
    uint16_t best = 0, best_prev = 0;
    bool have_best = false;
    for (uint16_t p = Blk(NearRover).free_next;; p = Blk(p).free_next) {
        NearBlock& pb = Blk(p);
        if (pb.units == needed) {
            Blk(prev).free_next = pb.free_next;
            NearRover = prev;
            return UserBytes(p);
        }
        if (pb.units > needed && (!have_best || Blk(best).units > pb.units)) {
            best = p;
            best_prev = prev;
            have_best = true;
        }
        if (p == NearRover) break;
        prev = p;
    }
    if (!have_best) FatalMsg("E000:Out of near-memory(-m)");
    NearBlock& bb = Blk(best);
    bb.units = static_cast<uint16_t>(bb.units - needed);
    const uint16_t carved = static_cast<uint16_t>(best + bb.units);
    Blk(carved).units = static_cast<uint16_t>(needed);
    NearRover = best_prev;
    return UserBytes(carved);
}

void NearFree(void* block) {
    const auto bp = static_cast<uint16_t>(static_cast<NearBlock*>(block) - Region);
    NearBlock& b = Blk(bp);
    uint16_t p = NearRover;
    for (;;) {
        const uint16_t next = Blk(p).free_next;
        if (bp > p && bp < next) break;
        if (p >= next && (bp > p || bp < next)) break;
        p = next;
    }
    NearBlock& pb = Blk(p);
    const uint16_t next = pb.free_next;
    if (next != 0 && uint32_t{bp} + b.units == next) {
        b.units = static_cast<uint16_t>(b.units + Blk(next).units);
        b.free_next = Blk(next).free_next;
    } else {
        b.free_next = next;
    }
    if (p != 0 && uint32_t{p} + pb.units == bp) {
        pb.units = static_cast<uint16_t>(pb.units + b.units);
        pb.free_next = b.free_next;
    } else {
        pb.free_next = bp;
    }
    NearRover = p;
}

void NearReset() {
    // The region itself belongs to the host layer, which releases it.
    Region = nullptr;
    NearRover = 0;
    has_list = false;
    NearBase = NearBlock{};
}

}  // namespace kest
