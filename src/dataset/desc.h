// The data-set description language: a data set as text, one statement a
// line, read into the model (flat.h; model.h reads it into the tests'
// DataSet). The language, its raw statements for files the builder would
// not make by itself, and the escapes of names are documented in
// docs/description.md; desc_write.h writes it.
#pragma once

#include <string>
#include <string_view>

#include "dataset/flat.h"

namespace dataset {

// How the parser reads. The lines of most statements (station, link,
// name_text, name_index) are read first by quick forms, each a subset of
// the statement's grammar that reads a line on which nothing is out of the
// ordinary and hands every other line to the general path unchanged; so a
// description reads the same either way, which tests hold with the quick
// forms turned off.
struct DescOptions {
    bool quick = true;
};

// Reads a description into the model, every name as its bytes; or, at the
// first bad line, "SOURCE:LINE: message".
// Everything the description says is checked here, so that Build of the
// result never fails: a name without a CP932 form, an order of the wrong
// length, a reference to nothing.
Result<FlatSet> TryParseDesc(std::string_view text, const std::string& source, const DescOptions& options = {});

}  // namespace dataset
