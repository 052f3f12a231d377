#include "labels.h"

namespace dataset {

Labels::Labels(const Data& d)
    : d_(d), decoded_(d.name_index.size(), false), names_(d.name_index.size()) {}

const std::optional<std::string>& Labels::Name(int32_t k) {
    if (k < 0 || static_cast<size_t>(k) >= names_.size()) return none_;  // GetName stops too
    const auto i = static_cast<size_t>(k);
    if (!decoded_[i]) {
        decoded_[i] = true;
        const dataset::Name n = GetName(d_, k);
        if (!n.stop) {
            std::string text;
            decoder_.Feed(n.bytes, text);
            decoder_.Finish(text);
            names_[i] = std::move(text);
        }
    }
    return names_[i];
}

const std::optional<std::string>& Labels::StationName(int32_t s) {
    if (s < 0 || static_cast<size_t>(s) >= d_.stations.size()) return none_;
    return Name(d_.stations[static_cast<size_t>(s)].name);
}

const std::optional<std::string>& Labels::StationReading(int32_t s) {
    if (s < 0 || static_cast<size_t>(s) >= d_.stations.size()) return none_;
    const int16_t yomi = d_.stations[static_cast<size_t>(s)].yomi;
    return yomi == -1 ? none_ : Name(yomi);
}

const std::optional<std::string>& Labels::RouteName(int32_t r) {
    if (r < 0 || static_cast<size_t>(r) >= d_.routes.size()) return none_;
    return Name(d_.routes[static_cast<size_t>(r)].name);
}

std::string Labels::Station(int32_t s) {
    const std::optional<std::string>& name = StationName(s);
    return name ? *name : "station #" + std::to_string(s);
}

std::string Labels::Route(int32_t r) {
    const std::optional<std::string>& name = RouteName(r);
    return name ? *name : "route #" + std::to_string(r);
}

}  // namespace dataset
