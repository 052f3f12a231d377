#include "base.h"

#include "console.h"
#include "ltool.h"
#include "namepool.h"

namespace kest {

namespace {
constexpr char kModule[] = "base.cpp";
}

int16_t StationHandle = -1;
int16_t YomiOrderHandle = -1;
int16_t NameOrderHandle = -1;
int16_t RosenHandle = -1;
int16_t Max_s = 0;
int16_t Max_r = 0;
int16_t Num_s = 0;
int16_t Num_r = 0;

void CreateStationTable() {
    if (StationHandle != -1) AssertFail("StationHandle == -1", kModule, 163);
    // The capacity is a 16-bit count: a file near the station limit makes
    // it read negative as a signed number, but the table still holds it all.
    const auto count = static_cast<uint16_t>(Max_s);
    StationHandle = AllocFarData(sizeof(Station), count);
    YomiOrderHandle = AllocFarData(sizeof(int16_t), count);
    NameOrderHandle = AllocFarData(sizeof(int16_t), count);
    Num_s = 0;
}

void CreateRosenTable() {
    if (RosenHandle != -1) AssertFail("RosenHandle==-1", kModule, 188);
    RosenHandle = AllocFarData(sizeof(Rosen), static_cast<uint16_t>(Max_r));
    Num_r = 0;
}

Station& GetStation(int16_t index) {
    if (index >= Num_s) AssertFail("index < Num_s", kModule, 214);
    if (index < 0) AssertFail("index >= 0", kModule, 214);
    return *static_cast<Station*>(FarElem(StationHandle, static_cast<uint16_t>(index)));
}

Rosen& GetRosen(int16_t index) {
    if (index >= Num_r) AssertFail("index < Num_r", kModule, 221);
    if (index < 0) AssertFail("index >= 0", kModule, 221);
    return *static_cast<Rosen*>(FarElem(RosenHandle, static_cast<uint16_t>(index)));
}

int16_t NameOrder(int16_t index) {
    if (index < 0 || index >= Num_s) AssertFail("index >= 0 && index < Num_s", kModule, 235);
    return NameOrderEntry(static_cast<uint16_t>(index));
}

int16_t& YomiOrderEntry(uint16_t p) { return *static_cast<int16_t*>(FarElem(YomiOrderHandle, p)); }

int16_t& NameOrderEntry(uint16_t p) { return *static_cast<int16_t*>(FarElem(NameOrderHandle, p)); }

const char* StationName(const Station& st) { return GetName(st.name); }

const char* StationYomi(const Station& st) { return st.yomi < 0 ? "" : GetName(st.yomi); }

const char* RosenName(const Rosen& ro) { return GetName(ro.name); }

void BaseReset() {
    StationHandle = YomiOrderHandle = NameOrderHandle = RosenHandle = -1;
    Max_s = Max_r = 0;
    Num_s = Num_r = 0;
}

}  // namespace kest
