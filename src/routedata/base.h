// Stations and routes: the station table with its name and reading orders,
// the route table, and the accessors through which every module reaches a
// station or a route by index.
#pragma once

#include <cstdint>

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

void CreateStationTable();
void CreateRosenTable();
Station& GetStation(int16_t index);
Rosen& GetRosen(int16_t index);
int16_t NameOrder(int16_t index);

// Position p of an order table, for the loader that fills them.
int16_t& YomiOrderEntry(uint16_t p);
int16_t& NameOrderEntry(uint16_t p);

const char* StationName(const Station& st);
const char* StationYomi(const Station& st);
const char* RosenName(const Rosen& ro);

void BaseReset();

}  // namespace kest
