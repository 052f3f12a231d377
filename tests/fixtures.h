// Small data sets that several end-to-end tests start from.
#pragma once

#include <string>
#include <vector>

#include "dataset/model.h"

namespace kesttest {

// Three stations on one route, four links and six nodes. Names 0 to 5:
// 青山, あおやま, 赤坂, あかさか, 白金, 中央線; 白金 has no reading.
inline dataset::DataSet Small() {
    dataset::DataSet ds;
    ds.stations = {{"青山", "あおやま"}, {"赤坂", "あかさか"}, {"白金", std::nullopt}};
    ds.routes = {{"中央線", 3, 0, 0, 1, {{0, 0}, {1, 1}, {2, 2}}}};
    ds.links = {{0, 0, {{1, 2}, {2, 5}}}, {1, 0, {{0, 2}, {2, 3}}}, {2, 0, {{1, 3}}}, {0, 0, {{0, 7}}}};
    return ds;
}

// Three stations on one route, each a link with transfers to its
// neighbours: a file that kest check has nothing to report on.
inline dataset::DataSet Clean() {
    dataset::DataSet ds;
    ds.stations = {{"青山", "あおやま"}, {"赤坂", "あかさか"}, {"白金", std::nullopt}};
    ds.routes = {{"中央線", 3, 0, 0, 1, {{0, 0}, {1, 1}, {2, 2}}}};
    ds.links = {{0, 0, {{1, 2}}}, {1, 0, {{0, 2}, {2, 3}}}, {2, 0, {{1, 3}}}};
    return ds;
}

// A file whose station to name text sections (no stations, no routes, one
// empty name) lie in the header's reserved bytes, so that the adjacency
// section is the end of the file and can be cut anywhere.
inline dataset::DataSet LinksOnly() {
    dataset::DataSet ds;
    ds.links = {{0, 0, {{0, 1}, {0, 2}}}, {0, 0, {{1, 1}}}};
    ds.raw_name_index = std::vector<uint16_t>{0};
    ds.raw_name_text = std::string(1, '\0');
    ds.header.ofs_station = 20;
    return ds;
}

}  // namespace kesttest
