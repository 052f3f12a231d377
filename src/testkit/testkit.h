// Conveniences for the tests, the fuzz seeds and the benchmark generators,
// which make data sets of known texts and patch built files by hand. Those
// that can fail end the run with a message where the library would return
// an error, since a fault there is the fixture's own. Nothing that kest or
// kestbuild links uses them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/model.h"

namespace dataset {

// A description read into a DataSet; a bad line is written to stderr and
// ends the run with status 1.
DataSet ParseDesc(std::string_view text, const std::string& source = "<desc>");

// The same for the file at path; an unreadable file is reported like a bad
// line.
DataSet ParseDescFile(const std::string& path);

// A known text in CP932 (cp932::FromUtf8); aborts with a message on text it
// cannot encode.
std::string ToSjis(std::string_view utf8);

// Write v little-endian at byte offset at; a vector too short for the field
// grows first, zero-filled.
void Put16(std::vector<uint8_t>& bytes, uint32_t at, uint16_t v);
void Put32(std::vector<uint8_t>& bytes, uint32_t at, uint32_t v);

// Writes the bytes to path; aborts with a message when it cannot.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace dataset
