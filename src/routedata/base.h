// Stations and routes: the station table with its name and reading orders,
// the route table, and the accessors through which every module reaches a
// station or a route by index.
#pragma once

#include <cstdint>

#include "console.h"
#include "ltool.h"
#include "namepool.h"

namespace kest {

struct Station {
    int16_t name;
    int16_t yomi;  // negative: no reading
    int16_t work;
};

struct Rosen {
    int16_t name;
    int16_t max_sta;
    int16_t* sta_list;  // near pool block: member stations in route order
    int16_t* pos_list;  // near pool block: a position per member
    int16_t kaisya;
    int16_t num_sta;
    int16_t xfer_cost;
    uint8_t ring;
    uint8_t kaisya_len;
    uint16_t flags;
};

extern int16_t StationHandle;
extern int16_t YomiOrderHandle;
extern int16_t NameOrderHandle;
extern int16_t RosenHandle;
extern int16_t Max_s;
extern int16_t Max_r;
extern int16_t Num_s;
extern int16_t Num_r;
// The first records of the two tables, taken when they are created: the
// tables hold records of exactly these types, so record i is base + i.
extern Station* StationBase;
extern Rosen* RosenBase;

void CreateStationTable();
void CreateRosenTable();

// The accessors are inline: the reports reach a record per name they write.
inline Station& GetStation(int16_t index) {
    if (index >= Num_s) AssertFail("index < Num_s", "base.cpp", 214);
    if (index < 0) AssertFail("index >= 0", "base.cpp", 214);
    return StationBase[static_cast<uint16_t>(index)];
}

inline Rosen& GetRosen(int16_t index) {
    if (index >= Num_r) AssertFail("index < Num_r", "base.cpp", 221);
    if (index < 0) AssertFail("index >= 0", "base.cpp", 221);
    return RosenBase[static_cast<uint16_t>(index)];
}

// Position p of an order table, for the loader that fills them.
inline int16_t& YomiOrderEntry(uint16_t p) {
    return *static_cast<int16_t*>(FarElem(YomiOrderHandle, p));
}
inline int16_t& NameOrderEntry(uint16_t p) {
    return *static_cast<int16_t*>(FarElem(NameOrderHandle, p));
}

inline int16_t NameOrder(int16_t index) {
    if (index < 0 || index >= Num_s) AssertFail("index >= 0 && index < Num_s", "base.cpp", 235);
    return NameOrderEntry(static_cast<uint16_t>(index));
}

// The texts come in NameBuf, their length in NameLen (the name pool).
inline const char* StationName(const Station& st) { return GetName(st.name); }
inline const char* StationYomi(const Station& st) {
    return st.yomi < 0 ? ClearName() : GetName(st.yomi);
}
inline const char* RosenName(const Rosen& ro) { return GetName(ro.name); }

void BaseReset();

}  // namespace kest
