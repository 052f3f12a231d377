// The description writer: a data set as text in the description language
// (docs/description.md), which TryParseDesc reads back to a data set that
// builds to the same bytes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dataset/flat.h"

namespace dataset {

// The description of ds: stations, routes with their members and links one
// statement a line, names in UTF-8 (a name that would not come back to the
// same bytes through UTF-8 is quoted with escapes), references by name where
// a name is unique and safe as a word, else by #index; then the raw
// statements the data set needs. Each line of heading becomes a comment at
// the top. (model.h declares the same for the tests' DataSet, whose names
// may be given in UTF-8 only.)
std::string WriteDesc(const FlatSet& ds, const std::vector<std::string>& heading = {});

// The same in its most literal form: every name in quotes with escapes
// wherever a byte is not plain text, every reference by index, every name
// of a raw pool as it stands. Less readable; kest dump's second try.
std::string WriteDescLiteral(const FlatSet& ds, const std::vector<std::string>& heading = {});

// True when the data set uses none of the raw overrides (raw name numbers,
// counts and slots, station orders, header fields, the raw name pool, bytes
// between or after the sections, the whole file): a description of it holds
// no raw statement.
bool IsPlain(const FlatSet& ds);

}  // namespace dataset
