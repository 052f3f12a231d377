// What changed between two versions of a data set, in the terms of the
// data: stations, routes, the members of each route, links and nodes, and,
// where the data sets are the same but the files are not, the file's
// layout. Each side is a file as the reader decodes it (a description is
// built first), so that both are seen as the viewer sees them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "dataset/cp932.h"
#include "dataset/reader.h"

namespace dataset {

struct DiffField;

// A value of a change: nothing, a number, a flag word, a yes or no, a text
// (a name: UTF-8, escaped as kest's text outputs escape names), or a record
// as its fields (a station, route, member, link or node added or removed).
struct DiffValue {
    enum Kind { kNull, kNumber, kFlags, kBool, kText, kRecord };
    Kind kind = kNull;
    int64_t number = 0;  // kNumber, kFlags; kBool: 0 or 1
    std::string text;    // kText
    std::vector<DiffField> fields;  // kRecord, in order

    static DiffValue Number(int64_t n);
    static DiffValue Flags(uint16_t f);
    static DiffValue Bool(bool b);
    static DiffValue Text(std::string t);
};

struct DiffField {
    std::string name;
    DiffValue value;
};

inline DiffValue DiffValue::Number(int64_t n) { return {kNumber, n, {}, {}}; }
inline DiffValue DiffValue::Flags(uint16_t f) { return {kFlags, f, {}, {}}; }
inline DiffValue DiffValue::Bool(bool b) { return {kBool, b ? 1 : 0, {}, {}}; }
inline DiffValue DiffValue::Text(std::string t) { return {kText, 0, std::move(t), {}}; }

// The sections of a diff, in the order they are given.
inline constexpr const char* kDiffSections[] = {"stations", "routes", "members", "links", "nodes", "layout"};

struct DiffChange {
    std::string section;  // one of kDiffSections
    char op = '~';        // '+' added, '-' removed, '~' changed (a member: also moved)
    std::string key;      // which record: see docs/diff.md for each section's key
    std::string field;    // '~': what changed; empty for '+' and '-'
    DiffValue old_value, new_value;  // '+': only new (a record); '-': only old
};

struct DiffOptions {
    // Match stations and routes by their index rather than by name.
    bool by_index = false;
    // How names are decoded: kEscapeControls for text on a terminal,
    // kEscape for output that escapes them itself (JSON).
    cp932::BadByte names = cp932::BadByte::kEscape;
};

struct DiffResult {
    std::vector<DiffChange> changes;  // grouped by section, in kDiffSections order
    bool same_data = false;           // no change but (perhaps) the layout's
    bool same_bytes = false;
};

// The changes from old to new; each side is the reader's data of a file and
// the file's bytes.
DiffResult Diff(const Data& old_data, std::span<const uint8_t> old_bytes, const Data& new_data,
                std::span<const uint8_t> new_bytes, const DiffOptions& options = {});

}  // namespace dataset
