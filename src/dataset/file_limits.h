// What a data file can hold: the counts that the header's 16-bit fields
// keep, and the least that kestview's loader takes. The builder writes every
// count modulo 2^16, so a data set beyond a limit builds into a file whose
// header says something else; kest build refuses such a plain description,
// and an importer asks the same before it writes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "dataset/flat.h"
#include "dataset/reader.h"

namespace dataset {

// One limit that a data set does not keep.
struct LimitExceeded {
    const char* field;   // the header field that holds the count ("num_s")
    const char* what;    // what is counted, plural ("stations")
    uint64_t count;      // what the data set has
    uint64_t limit;      // the most (or, with at_least, the least) the file takes
    bool at_least;       // a lower limit: kestview's loader needs this many
    const char* change;  // what to change in the data set, as advice
};

// Every limit fs does not keep, in header field order. A count that a raw
// header field gives, and a data set given as the whole file, keep theirs.
std::vector<LimitExceeded> ExceededLimits(const FlatSet& fs);

// One line for it, without a line end: "40000 stations, but num_s holds at
// most 32767: ADVICE".
std::string Describe(const LimitExceeded& e);

// Whether fs names on purpose what its tables do not hold, as a description
// may with #N: a link's station or route, a member's station or a target
// beyond its table, or a target with the cancel bit.
bool NamesOutsideTables(const FlatSet& fs);

// The errors kest check finds in a built file: where kestview does not get
// through. Ten of each code at most, and one notice more per code that
// says how many were left out.
std::vector<Notice> ViewerErrors(std::span<const uint8_t> file);

// What building a data set into a data file comes to: the limits it does
// not keep, the builder's refusal, the errors kest check finds where
// kestview does not get through, and the file where it may be written.
struct FitReport {
    bool strict = true;
    std::vector<LimitExceeded> over;
    std::string build_error;            // empty: Build made the file
    std::vector<Notice> viewer_errors;  // as ViewerErrors gives them
    std::vector<uint8_t> file;          // the built file; empty when refused
    bool refused = false;
};

// Builds fs and says what keeps the file from loading. strict, for a set
// meant to load as it is (a plain description, an import): a limit not
// kept refuses it before it is built, and so does an error kestview stops
// at. Otherwise (raw statements, references beyond the tables make what
// they say on purpose) only the builder's refusal refuses it, and the lower
// limits are left out, since kest check's errors tell of those already.
FitReport CheckFit(const FlatSet& fs, bool strict);

}  // namespace dataset
