/*
 * Splits CSV text into records in one forward pass, with each field a view into the text or, where
 * doubled quotes had to be reduced, into a buffer of the parser. ReadHeader must come first,
 * because Column searches the names it stores and Next compares every record with their number.
 * Both go through ReadRecord, which moves the shared position and line count. The text must
 * outlive the parser, and a field is good only until the next record is read.
 */
#include "kest/import_gtfs_csv.h"

#include <cstring>

namespace kest::gtfs {

Csv::Csv(std::string_view text) : text_(text) {
    if (text_.substr(0, 3) == "\xEF\xBB\xBF") text_.remove_prefix(3);
}

bool Csv::ReadHeader(std::string* error) {
    // ReadRecord returns false with an empty error only at the end of the text, which for the
    // header means that there was nothing to read.
    if (!ReadRecord(error)) {
        if (error->empty()) *error = "the file is empty: it has no header line";
        return false;
    }
    // Copied into strings, because the next record replaces fields_ and may reuse the buffers
    // behind it.
    header_.assign(fields_.begin(), fields_.end());
    return true;
}

// When a name occurs twice, the first column wins.
int Csv::Column(std::string_view name) const {
    for (size_t i = 0; i < header_.size(); ++i) {
        std::string_view h = header_[i];
        // Header names are matched as written, apart from blanks around them.
        while (!h.empty() && h.front() == ' ') h.remove_prefix(1);
        while (!h.empty() && h.back() == ' ') h.remove_suffix(1);
        if (h == name) return static_cast<int>(i);
    }
    return -1;
}

bool Csv::Next(std::string* error) {
    if (!ReadRecord(error)) return false;
    if (fields_.size() != header_.size()) {
        *error = "the line has " + std::to_string(fields_.size()) + " fields, the header " +
                 std::to_string(header_.size());
        return false;
    }
    return true;
}

bool Csv::ReadRecord(std::string* error) {
    error->clear();
    fields_.clear();
    const size_t n = text_.size();
    // Lines that hold nothing are no records.
    while (at_ < n && (text_[at_] == '\n' || text_[at_] == '\r')) {
        // Only LF counts, so a CR LF pair is one line.
        if (text_[at_] == '\n') ++line_;
        ++at_;
    }
    if (at_ >= n) return false;
    // Saved before the fields are read, since line ends inside quotes move line_ on.
    record_line_ = line_;
    size_t quoted = 0;
    for (;;) {
        if (at_ < n && text_[at_] == '"') {
            // A quoted field: up to the quote that is not doubled.
            const size_t start = ++at_;
            bool doubled = false;
            size_t end = start;
            for (;;) {
                const void* q = at_ < n ? std::memchr(text_.data() + at_, '"', n - at_) : nullptr;
                if (q == nullptr) {
                    *error = "a quoted field is not closed";
                    return false;
                }
                const size_t qi = static_cast<size_t>(static_cast<const char*>(q) - text_.data());
                // at_ is already past any doubled quote, so each line end is counted once.
                for (size_t i = at_; i < qi; ++i) line_ += text_[i] == '\n';
                // For "a""b" the quote at 2 has another at 3, so the search resumes at 4 and ends
                // at the quote at 5.
                if (qi + 1 < n && text_[qi + 1] == '"') {
                    doubled = true;
                    at_ = qi + 2;
                    continue;
                }
                end = qi;
                at_ = qi + 1;
                break;
            }
            std::string_view field = text_.substr(start, end - start);
            if (doubled) {
                if (unquoted_.size() <= quoted) unquoted_.resize(quoted + 1);
                std::string& u = unquoted_[quoted++];
                u.clear();
                // Quotes inside the field occur only in pairs here, so skipping one after each
                // copied quote turns a""b into a"b.
                for (size_t i = 0; i < field.size(); ++i) {
                    u += field[i];
                    if (field[i] == '"') ++i;
                }
                field = u;
            }
            fields_.push_back(field);
            if (at_ < n && text_[at_] != ',' && text_[at_] != '\n' && text_[at_] != '\r') {
                *error = "text follows the closing quote of a field";
                return false;
            }
        } else {
            size_t end = at_;
            while (end < n && text_[end] != ',' && text_[end] != '\n' && text_[end] != '\r') {
                if (text_[end] == '"') {
                    *error = "a quote inside a field that does not start with one";
                    return false;
                }
                ++end;
            }
            // May be empty: "a,,b" gives three fields, and "a," gives two, as the loop runs once
            // more after the comma.
            fields_.push_back(text_.substr(at_, end - at_));
            at_ = end;
        }
        if (at_ < n && text_[at_] == ',') {
            ++at_;
            continue;
        }
        // The record ends at a line end or at the end of the text.
        if (at_ < n && text_[at_] == '\r') {
            // A CR is accepted before LF or as the very last byte.
            if (at_ + 1 < n && text_[at_ + 1] != '\n') {
                *error = "a carriage return that does not end the line";
                return false;
            }
            ++at_;
        }
        if (at_ < n && text_[at_] == '\n') {
            ++at_;
            ++line_;
        }
        return true;
    }
}

}  // namespace kest::gtfs
