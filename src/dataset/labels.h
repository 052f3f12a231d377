// Station and route names as kest shows them: the name the viewer fetches,
// decoded from CP932 to UTF-8, with every byte that does not decode written
// as \xHH so that none is lost (and for a terminal, control bytes and
// backslashes escaped too).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/cp932.h"
#include "dataset/reader.h"

namespace dataset {

// The distinct names of one data set, numbered from 1 in the order they are
// first asked for. A name is a run of the name text and depends only on
// where it starts, which many name numbers share: each such place gets one
// slot. 0 stands for a name the viewer cannot fetch (k or its offset outside
// the pool).
class NameSlots {
  public:
    explicit NameSlots(const Data& d)
        : d_(d), slot_of_(static_cast<uint16_t*>(std::calloc(d.size_name + std::size_t{1}, sizeof(uint16_t)))) {}

    // The slot of name number k. add() is called for a name not met before
    // and gives it the next slot (0 where it cannot be fetched).
    template <class Add>
    uint32_t Slot(int32_t k, Add&& add) {
        if (slot_of_ && k >= 0 && k < d_.num_name && static_cast<std::size_t>(k) < d_.name_index.size()) {
            const uint16_t off = d_.name_index[static_cast<std::size_t>(k)];
            if (off < d_.size_name) {
                uint16_t& slot = slot_of_.get()[off];
                if (slot == 0) slot = static_cast<uint16_t>(add());
                return slot;
            }
        }
        return add();
    }

  private:
    struct Free {
        void operator()(uint16_t* p) const { std::free(p); }
    };
    const Data& d_;
    // By offset in the name text: the slot of the name there, 0 for one not
    // met yet (16 bits hold them all: an offset lies below size_name, and
    // each has one slot). From calloc, so that the pages of offsets no name
    // starts at cost nothing.
    std::unique_ptr<uint16_t, Free> slot_of_;
};

// The names of one data set, each decoded once and all through one
// converter, so that output naming every station of a full file stays
// quick. A name is a run of the name text and depends only on where it
// starts, which many name numbers share: each such place is decoded once
// and known by its slot. Holds a reference to d, which must outlive it; the
// texts it gives stay valid as long as it lives.
class Labels {
  public:
    // Names decoded as bad says: kEscape for output that escapes them
    // itself (JSON, CSV, DOT), kEscapeControls for text on a terminal.
    explicit Labels(const Data& d, cp932::BadByte bad = cp932::BadByte::kEscape);

    // The slot of name number k: 1 or more, each for one distinct text; 0
    // when the viewer cannot fetch it (k or its offset outside the pool).
    uint32_t Slot(int32_t k) {
        return slots_.Slot(k, [&] { return Add(k); });
    }
    // The slots of station s's name and reading and of route r's name; 0
    // also when s or r is outside its table or (for readings) the station
    // has none.
    uint32_t StationSlot(int32_t s) {
        if (s < 0 || static_cast<size_t>(s) >= d_.stations.size()) return 0;
        return Slot(d_.stations[static_cast<size_t>(s)].name);
    }
    uint32_t ReadingSlot(int32_t s) {
        if (s < 0 || static_cast<size_t>(s) >= d_.stations.size()) return 0;
        const int16_t yomi = d_.stations[static_cast<size_t>(s)].yomi;
        return yomi == -1 ? 0 : Slot(yomi);
    }
    uint32_t RouteSlot(int32_t r) {
        if (r < 0 || static_cast<size_t>(r) >= d_.routes.size()) return 0;
        return Slot(d_.routes[static_cast<size_t>(r)].name);
    }
    // The text of a slot other than 0.
    std::string_view Text(uint32_t slot) const { return texts_[slot - 1]; }
    // The number of slots given so far (the highest slot).
    uint32_t Slots() const { return static_cast<uint32_t>(texts_.size()); }

    // Name number k, the name and the reading of station s, the name of
    // route r; no value where the slot is 0.
    std::optional<std::string_view> Name(int32_t k) { return Of(Slot(k)); }
    std::optional<std::string_view> StationName(int32_t s) { return Of(StationSlot(s)); }
    std::optional<std::string_view> StationReading(int32_t s) { return Of(ReadingSlot(s)); }
    std::optional<std::string_view> RouteName(int32_t r) { return Of(RouteSlot(r)); }

    // For output: the name, or "station #s" / "route #r" where there is none.
    std::string Station(int32_t s);
    std::string Route(int32_t r);
    void AppendStation(int32_t s, std::string& out);
    void AppendRoute(int32_t r, std::string& out);

  private:
    std::optional<std::string_view> Of(uint32_t slot) const {
        if (slot == 0) return std::nullopt;
        return Text(slot);
    }
    // Decodes name k and gives it the next slot; 0 where it cannot be fetched.
    uint32_t Add(int32_t k);

    const Data& d_;
    cp932::Decoder decoder_;
    NameSlots slots_;
    std::vector<std::string_view> texts_;  // by slot - 1, in chunks_
    // The texts, in blocks that never move once written.
    std::vector<std::unique_ptr<char[]>> chunks_;
    char* free_ = nullptr;  // where the next text goes in the last block
    std::size_t room_ = 0;  // and how much room is left there
};

}  // namespace dataset
