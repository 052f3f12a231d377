// The nodes of the links, in the order docs/import.md states: along the
// route, then to the other links of the station, then to the links of other
// stations that transfers.txt names, each group in link order; a target
// reached twice keeps its first node.
#include <algorithm>
#include <map>

#include "kest/import_gtfs_network.h"

namespace kest::gtfs {
namespace {

struct Node {
    int32_t target = 0;
    int32_t minutes = 0;
};

// The minutes of a transfer between two stations of the set (a station and
// itself for its own), from the rows of transfers.txt between their stops:
// the most minutes of the rows that allow it (min_transfer_time rounded up
// to whole minutes, else the default); -1 where every row is of type 3,
// which forbids it.
std::map<std::pair<int32_t, int32_t>, int32_t> StationTransfers(const Feed& feed, const std::vector<int32_t>& station_of,
                                                                const std::vector<int32_t>& station_index,
                                                                int default_minutes, size_t* left_out) {
    std::map<std::pair<int32_t, int32_t>, int32_t> minutes;
    for (const Feed::Transfer& x : feed.transfers) {
        const int32_t a = station_of[static_cast<size_t>(x.from)], b = station_of[static_cast<size_t>(x.to)];
        const int32_t sa = a < 0 ? -1 : station_index[static_cast<size_t>(a)];
        const int32_t sb = b < 0 ? -1 : station_index[static_cast<size_t>(b)];
        if (sa < 0 || sb < 0) {
            ++*left_out;
            continue;
        }
        const int32_t m = x.type == 3 ? -1 : x.seconds >= 0 ? (x.seconds + 59) / 60 : default_minutes;
        auto [it, added] = minutes.try_emplace({sa, sb}, m);
        if (!added) it->second = std::max(it->second, m);
    }
    return minutes;
}

uint16_t Value(int32_t minutes) { return static_cast<uint16_t>(std::clamp(minutes, 0, 65535)); }

}  // namespace

bool AddEntries(const Feed& feed, const std::vector<int32_t>& station_of, const std::vector<int32_t>& station_index,
                const std::vector<const RouteTrips*>& routes, const std::unordered_map<uint64_t, int32_t>& link_of,
                const std::vector<std::vector<int32_t>>& links_at, const MapOptions& options, Imported* out) {
    dataset::FlatSet& fs = out->set;
    const size_t n = fs.links.size();
    std::vector<int32_t> station_of_link(n, 0);
    for (size_t s = 0; s < links_at.size(); ++s)
        for (int32_t l : links_at[s]) station_of_link[static_cast<size_t>(l)] = static_cast<int32_t>(s);

    // Along each route, the way its trips run.
    std::vector<std::vector<Node>> along(n);
    for (size_t r = 0; r < routes.size(); ++r) {
        const auto ri = static_cast<int32_t>(r);
        for (const auto& [key, minutes] : routes[r]->segments) {
            const auto from = static_cast<int32_t>(key >> 32), to = static_cast<int32_t>(key & 0xFFFFFFFFu);
            const int32_t a = link_of.at(RouteTrips::Key(ri, station_index[static_cast<size_t>(from)]));
            const int32_t b = link_of.at(RouteTrips::Key(ri, station_index[static_cast<size_t>(to)]));
            along[static_cast<size_t>(a)].push_back({b, MedianMinutes(minutes)});
        }
    }
    const auto by_target = [](const Node& x, const Node& y) { return x.target < y.target; };
    for (auto& nodes : along) std::sort(nodes.begin(), nodes.end(), by_target);

    // Transfers: at each station, and to other stations.
    const auto minutes = StationTransfers(feed, station_of, station_index, options.transfer_minutes,
                                          &out->transfers_left_out);
    std::vector<int32_t> own(links_at.size(), options.transfer_minutes);
    std::vector<std::vector<std::pair<int32_t, int32_t>>> others(links_at.size());
    for (const auto& [pair, m] : minutes) {
        if (pair.first == pair.second)
            own[static_cast<size_t>(pair.first)] = m;
        else if (m >= 0)
            others[static_cast<size_t>(pair.first)].push_back({pair.second, m});
    }

    std::vector<size_t> seen(n, SIZE_MAX);  // the link whose list last took the target
    std::vector<Node> far;
    for (size_t l = 0; l < n; ++l) {
        auto& link = fs.links[l];
        link.first_entry = static_cast<uint32_t>(fs.entries.size());
        const auto put = [&](int32_t target, int32_t value) {
            const auto t = static_cast<size_t>(target);
            if (t == l || seen[t] == l) return;
            seen[t] = l;
            fs.entries.push_back({static_cast<uint16_t>(target), Value(value)});
        };
        for (const Node& x : along[l]) put(x.target, x.minutes);
        const auto s = static_cast<size_t>(station_of_link[l]);
        if (own[s] >= 0)
            for (int32_t t : links_at[s]) put(t, own[s]);
        far.clear();
        for (const auto& [b, m] : others[s])
            for (int32_t t : links_at[static_cast<size_t>(b)]) far.push_back({t, m});
        std::stable_sort(far.begin(), far.end(), by_target);
        for (const Node& x : far) put(x.target, x.minutes);
        link.entries = static_cast<uint32_t>(fs.entries.size()) - link.first_entry;
    }
    return true;
}

}  // namespace kest::gtfs
