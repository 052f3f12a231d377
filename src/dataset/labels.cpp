#include "labels.h"

#include "cp932.h"

namespace dataset {

std::optional<std::string> NameUtf8(const Data& d, int32_t k) {
    const Name n = GetName(d, k);
    if (n.stop) return std::nullopt;
    return cp932::ToUtf8(n.bytes, cp932::BadByte::kEscape);
}

std::optional<std::string> StationName(const Data& d, int32_t s) {
    if (s < 0 || static_cast<size_t>(s) >= d.stations.size()) return std::nullopt;
    return NameUtf8(d, d.stations[static_cast<size_t>(s)].name);
}

std::optional<std::string> StationReading(const Data& d, int32_t s) {
    if (s < 0 || static_cast<size_t>(s) >= d.stations.size()) return std::nullopt;
    const int16_t yomi = d.stations[static_cast<size_t>(s)].yomi;
    if (yomi == -1) return std::nullopt;
    return NameUtf8(d, yomi);
}

std::optional<std::string> RouteName(const Data& d, int32_t r) {
    if (r < 0 || static_cast<size_t>(r) >= d.routes.size()) return std::nullopt;
    return NameUtf8(d, d.routes[static_cast<size_t>(r)].name);
}

std::string StationLabel(const Data& d, int32_t s) {
    std::optional<std::string> name = StationName(d, s);
    return name ? std::move(*name) : "station #" + std::to_string(s);
}

std::string RouteLabel(const Data& d, int32_t r) {
    std::optional<std::string> name = RouteName(d, r);
    return name ? std::move(*name) : "route #" + std::to_string(r);
}

}  // namespace dataset
