// The reports, one per kind, each reading the loaded data model and writing
// through the console module.
#pragma once

#include <cstdint>

namespace kest {

void CountReport();
void AdjReport(int16_t from, int16_t to);
void NodeReport(int16_t from, int16_t to, int16_t max, int16_t min);
void StationReport(int16_t from, int16_t to);
void StationReport2(int16_t from, int16_t to);
void RosenReport(int16_t from, int16_t to);
void RosenReport2(int16_t from, int16_t to);

}  // namespace kest
