// Station and route names as kest shows them: the name the viewer fetches,
// decoded from CP932 to UTF-8, with every byte that does not decode written
// as \xHH so that none is lost.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cp932.h"
#include "reader.h"

namespace dataset {

// The names of one data set, each name number decoded once and all through
// one converter, so that output naming every station of a full file stays
// quick. Holds a reference to d, which must outlive it.
class Labels {
  public:
    explicit Labels(const Data& d);

    // Name number k; no value when the viewer cannot fetch it (k or its
    // offset outside the name pool).
    const std::optional<std::string>& Name(int32_t k);

    // The name and the reading of station s, the name of route r; no value
    // when s or r is outside its table, the name cannot be fetched, or (for
    // readings) the station has none.
    const std::optional<std::string>& StationName(int32_t s);
    const std::optional<std::string>& StationReading(int32_t s);
    const std::optional<std::string>& RouteName(int32_t r);

    // For output: the name, or "station #s" / "route #r" where there is none.
    std::string Station(int32_t s);
    std::string Route(int32_t r);

  private:
    const Data& d_;
    cp932::StreamDecoder decoder_{cp932::BadByte::kEscape};
    std::vector<bool> decoded_;
    std::vector<std::optional<std::string>> names_;  // by name number
    std::optional<std::string> none_;                // for numbers outside the index
};

}  // namespace dataset
