// Fuzz target: the CSV reader of kest import gtfs on arbitrary text (the
// whole input is one table). The header and every record read before the
// first malformed one are written again with every field quoted and read
// back, which must give the same fields, each record again on its own line;
// every header name is found at its first column; records start on lines
// that only grow. A property that fails aborts, and so does every sanitizer
// finding.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "kest/import_gtfs_csv.h"

namespace {

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "kest_csv_fuzz: %s\n", what.c_str());
    std::abort();
}

using Record = std::vector<std::string>;

struct Table {
    Record header;
    std::vector<Record> records;
    std::vector<size_t> lines;  // of the header, then of each record
    bool header_read = false;
    std::string error;  // of the record that ended the reading, if any
};

Record Fields(const kest::gtfs::Csv& csv) {
    Record r;
    for (size_t c = 0; c < csv.Columns(); ++c) r.emplace_back(csv.Field(static_cast<int>(c)));
    return r;
}

Table ReadAll(std::string_view text) {
    Table t;
    kest::gtfs::Csv csv(text);
    if (!csv.ReadHeader(&t.error)) {
        if (t.error.empty()) Fail("the header is refused without a reason");
        return t;
    }
    t.header_read = true;
    t.header = Fields(csv);
    t.lines.push_back(csv.Line());
    if (csv.Line() < 1) Fail("the header starts before line 1");
    while (csv.Next(&t.error)) {
        if (csv.Line() < t.lines.back()) Fail("a record starts on a line before the one before it");
        if (t.records.size() > text.size()) Fail("more records than bytes");
        t.lines.push_back(csv.Line());
        t.records.push_back(Fields(csv));
    }
    // A column is found by its name, blanks around it left out: at the
    // first column of that name.
    const auto name = [&](size_t c) {
        std::string_view h = t.header[c];
        while (!h.empty() && h.front() == ' ') h.remove_prefix(1);
        while (!h.empty() && h.back() == ' ') h.remove_suffix(1);
        return h;
    };
    // (The first columns only: each look-up walks the header.)
    for (size_t c = 0; c < t.header.size() && c < 256; ++c) {
        const int at = csv.Column(name(c));
        if (at < 0 || static_cast<size_t>(at) > c || name(static_cast<size_t>(at)) != name(c))
            Fail("header column " + std::to_string(c) + " is not found by its name");
    }
    return t;
}

void Quote(const Record& r, std::string* out) {
    for (size_t i = 0; i < r.size(); ++i) {
        if (i > 0) *out += ',';
        *out += '"';
        for (char c : r[i]) {
            *out += c;
            if (c == '"') *out += '"';
        }
        *out += '"';
    }
    *out += "\r\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const Table t = ReadAll(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!t.header_read) return 0;
    std::string again;
    Quote(t.header, &again);
    for (const Record& r : t.records) Quote(r, &again);
    const Table back = ReadAll(again);
    if (!back.header_read || back.header != t.header) Fail("the header does not read back as written");
    if (!back.error.empty()) Fail("the table written again is malformed: " + back.error);
    if (back.records != t.records) Fail("the records do not read back as written");
    // Written again, each record starts on its own line, after every line
    // end its fields hold.
    size_t line = 1;
    for (size_t i = 0; i < back.lines.size(); ++i) {
        if (back.lines[i] != line) Fail("record " + std::to_string(i) + " is said to start on another line");
        const Record& r = i == 0 ? back.header : back.records[i - 1];
        for (const std::string& f : r)
            for (char c : f) line += c == '\n';
        ++line;
    }
    return 0;
}
