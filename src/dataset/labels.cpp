/*
 * Decodes each name when it is first asked for and keeps the text for later requests. The slot
 * table calls Add for an offset it has not met; Add appends the text to the current block and
 * returns its slot, from which the output helpers fetch it.
 */
#include "dataset/labels.h"

#include <algorithm>

namespace dataset {

Labels::Labels(const Data& d, cp932::BadByte bad) : d_(d), decoder_(bad), slots_(d) {}

uint32_t Labels::Add(int32_t k) {
    const NameRef n = NameAt(d_, k);
    if (n.fault != NameRef::kNone) return 0;
    const std::size_t need = cp932::Decoder::MaxSize(n.bytes.size());
    // Room is checked against the worst case before decoding. A new block leaves the old ones in
    // place, so views handed out earlier stay valid.
    if (need > room_) {
        constexpr std::size_t kChunk = 1 << 14;
        const std::size_t size = std::max(kChunk, need);
        chunks_.emplace_back(new char[size]);
        free_ = chunks_.back().get();
        room_ = size;
    }
    char* end = decoder_.Write(n.bytes, free_);
    const auto size = static_cast<std::size_t>(end - free_);
    texts_.emplace_back(free_, size);
    // Only the bytes really written are used up, not the worst case.
    free_ = end;
    room_ -= size;
    return static_cast<uint32_t>(texts_.size());
}

void Labels::AppendStation(int32_t s, std::string& out) {
    if (const uint32_t slot = StationSlot(s)) {
        out += Text(slot);
    } else {
        out += "station #";
        out += std::to_string(s);
    }
}

void Labels::AppendRoute(int32_t r, std::string& out) {
    if (const uint32_t slot = RouteSlot(r)) {
        out += Text(slot);
    } else {
        out += "route #";
        out += std::to_string(r);
    }
}

std::string Labels::Station(int32_t s) {
    std::string out;
    AppendStation(s, out);
    return out;
}

std::string Labels::Route(int32_t r) {
    std::string out;
    AppendRoute(r, out);
    return out;
}

}  // namespace dataset
