// The converters between the forms a data set takes: the records the reader
// decodes from a file (reader.h), the editable model that the parser makes,
// the builder writes and the dump, the diff and the import use (flat.h), and
// the tests' and tools' builder with its names in UTF-8 (model.h). Each
// converter is a sequence of named steps, one for each part of the set.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/flat.h"
#include "dataset/model.h"
#include "dataset/reader.h"

namespace dataset {

// Where the loader's three runs of reads lie - the links from offset 64,
// the stations to the name text from the station offset, the route flags
// from the flag offset - and whether the builder can lay a file out so:
// each run that reads anything whole, at its offset, and after the one
// before. kest dump finds them (Examine); FromRead needs them whole.
struct Runs {
    bool whole = false;
    bool cut = false;  // a run comes up short, but only because the file ends
    std::string why;   // not whole: why
    bool links_used = false, stations_used = false, flags_used = false;
    uint32_t links_end = 0, stations_end = 0, end = 0;
};

// The data set of a file whose runs are whole, every name a run of the name
// text read: bytes is the file (its magic may be the right one in place of
// the file's own), header its own 64 bytes. Each place where the file
// departs from what the builder computes by itself is said in said, one
// line each. Fails when the records do not make a data set.
Result<FlatSet> FromRead(const Data& d, const Runs& runs, std::span<const uint8_t> bytes,
                         std::span<const uint8_t> header, std::vector<std::string>& said);

// The flat form of a data set: its UTF-8 names encoded; or which name has no
// CP932 form.
Result<FlatSet> Flatten(const DataSet& ds);

// The data set that a flat set stands for, every name both as its bytes and
// as written: written holds the texts of the names in the builder's order
// (each station's name, then its reading if it has one; then each route's
// name), as the parser read them.
DataSet ToDataSet(FlatSet fs, const std::vector<std::string_view>& written);

}  // namespace dataset
