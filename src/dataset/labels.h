// Station and route names as kest shows them: the name the viewer fetches,
// decoded from CP932 to UTF-8, with every byte that does not decode written
// as \xHH so that none is lost.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "reader.h"

namespace dataset {

// Name number k in UTF-8; no value when the viewer cannot fetch it (k or
// its offset outside the name pool).
std::optional<std::string> NameUtf8(const Data& d, int32_t k);

// The name and the reading of station s, the name of route r; no value when
// s or r is outside its table, the name cannot be fetched, or (readings)
// the station has none.
std::optional<std::string> StationName(const Data& d, int32_t s);
std::optional<std::string> StationReading(const Data& d, int32_t s);
std::optional<std::string> RouteName(const Data& d, int32_t r);

// For output: the name, or "station #s" / "route #r" where there is none.
std::string StationLabel(const Data& d, int32_t s);
std::string RouteLabel(const Data& d, int32_t r);

}  // namespace dataset
