// The tables of a transit feed: CSV as RFC 4180 has it (quoted fields with
// doubled quotes, line ends LF or CR LF, a byte order mark before the
// header), read record by record over the file's bytes without copying
// them, columns found by their header names.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace kest::gtfs {

class Csv {
  public:
    explicit Csv(std::string_view text);

    // Reads the header record. False, with *error set, when the file is
    // empty or its header is malformed.
    bool ReadHeader(std::string* error);
    // The index of the column of that name, -1 when the header has none.
    int Column(std::string_view name) const;
    // How many columns the header has, which every record has too.
    size_t Columns() const { return header_.size(); }

    // Reads the next record into the fields; false at the end of the text,
    // or with *error set when the record is malformed (an unclosed quote,
    // text after a closing quote, another number of fields than the
    // header's). Lines that hold nothing are skipped.
    bool Next(std::string* error);
    // The field of the current record in that column; empty for -1.
    std::string_view Field(int column) const {
        return column < 0 ? std::string_view() : fields_[static_cast<size_t>(column)];
    }
    // The line on which the current record (or the header) starts, from 1.
    size_t Line() const { return record_line_; }

  private:
    bool ReadRecord(std::string* error);

    std::string_view text_;
    size_t at_ = 0;
    size_t line_ = 1;
    size_t record_line_ = 0;
    std::vector<std::string> header_;
    std::vector<std::string_view> fields_;
    // Quoted fields with doubled quotes, undoubled: one string per field
    // of the record, kept until the next record (a deque, so that growing
    // it leaves the fields already read where they are).
    std::deque<std::string> unquoted_;
};

}  // namespace kest::gtfs
