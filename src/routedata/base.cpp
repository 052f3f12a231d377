#include "base.h"

#include "console.h"
#include "ltool.h"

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
Station* StationBase = nullptr;
Rosen* RosenBase = nullptr;

void CreateStationTable() {
    if (StationHandle != -1) AssertFail("StationHandle == -1", kModule, 163);
    // The capacity is a 16-bit count: a file near the station limit makes
    // it read negative as a signed number, but the table still holds it all.
    const auto count = static_cast<uint16_t>(Max_s);
    StationHandle = AllocFarData(sizeof(Station), count);
    YomiOrderHandle = AllocFarData(sizeof(int16_t), count);
    NameOrderHandle = AllocFarData(sizeof(int16_t), count);
    StationBase = static_cast<Station*>(FarElem(StationHandle, 0));
    Num_s = 0;
}

void CreateRosenTable() {
    if (RosenHandle != -1) AssertFail("RosenHandle==-1", kModule, 188);
    RosenHandle = AllocFarData(sizeof(Rosen), static_cast<uint16_t>(Max_r));
    RosenBase = static_cast<Rosen*>(FarElem(RosenHandle, 0));
    Num_r = 0;
}

void BaseReset() {
    StationHandle = YomiOrderHandle = NameOrderHandle = RosenHandle = -1;
    Max_s = Max_r = 0;
    Num_s = Num_r = 0;
    StationBase = nullptr;
    RosenBase = nullptr;
}

}  // namespace kest
