// Any file as a description that builds back to it byte for byte (kest dump).
//
// The file is read as the viewer's loader reads it (Read). When its three
// runs of reads - the links from offset 64, the stations to the name text
// from the station offset, the route flags from the flag offset - are whole,
// in that order and apart, the file is the header, the links, a gap, the
// station run, a gap, the flags and a trailer: a data set says that exactly,
// with raw statements wherever the file departs from what the builder
// computes by itself; a file cut short, as if its missing bytes were zero,
// and cut. Any other file (one shorter than its header, one whose runs
// overlap or come in another order, ...) is described as its bytes. Either
// way the description is parsed and built again before it is given out, and
// a description that does not build back to the same bytes gives way to its
// literal form (every name quoted, every reference by index), and that to
// the bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/flat.h"

namespace dataset {

enum class DumpForm {
    kPlain,  // stations, routes and links only: no raw statement
    kRaw,    // the same with the raw statements the file needs
    kBytes,  // the whole file as bytes (the file statement)
};

struct Dump {
    std::string text;
    DumpForm form = DumpForm::kBytes;
    std::string why;  // kBytes: why the file is not given as a data set
    // A data set was found but its description did not build back to the
    // file (a fault of the writer or the parser): the literal form of the
    // description, or failing that the bytes, were given instead.
    bool fell_back = false;
};

// The data set that builds to exactly these bytes, from the records the
// loader reads, in the builder's flat form (every name a run of the name
// text read); or why not, when the file is not laid out as the builder lays
// out files. notes (if given) gets one line for each place where the file
// departs from what the builder computes by itself.
Result<FlatSet> Describe(std::span<const uint8_t> bytes, std::vector<std::string>* notes = nullptr);

// What to do with each text of a dump as it is made. Each text that must be
// checked is given to it on a second thread while the calling one parses
// and builds it (kest dump writes it to its staged output meanwhile); the
// bytes form, which needs no check, on the calling thread. The last text it
// is given is the dump's text. It may only read the text it is given.
using DumpMeanwhile = std::function<void(std::string_view text)>;

// The description of the file; name is shown in its first comment line.
Dump DumpFile(std::span<const uint8_t> bytes, std::string_view name, const DumpMeanwhile& meanwhile = {});

}  // namespace dataset
