// What the readers of a feed's files share: a table read record by record
// with its problems placed at their line, and the values that GTFS writes
// in its fields.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "kest/import_gtfs_csv.h"
#include "kest/import_gtfs_feed.h"

namespace kest::gtfs {

// One table of the feed, read record by record.
class Table {
  public:
    Table(const char* file, std::string text) : file_(file), text_(std::move(text)), csv_(text_) {}
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    bool Start(Problem* p) {
        std::string error;
        if (csv_.ReadHeader(&error)) return true;
        *p = {{file_, 1}, error};
        return false;
    }
    int Optional(std::string_view name) const { return csv_.Column(name); }
    bool Require(std::string_view name, int* column, Problem* p) const {
        *column = csv_.Column(name);
        if (*column >= 0) return true;
        *p = {{file_, 1}, "the header has no column " + std::string(name)};
        return false;
    }
    // The next record; false at the end, or with *p set on a malformed one.
    bool Next(Problem* p) {
        std::string error;
        if (csv_.Next(&error)) return true;
        if (!error.empty()) *p = {{file_, static_cast<uint32_t>(csv_.Line())}, error};
        return false;
    }
    std::string_view operator[](int column) const { return csv_.Field(column); }
    Where Here() const { return {file_, static_cast<uint32_t>(csv_.Line())}; }
    bool Fail(Problem* p, std::string message) const {
        *p = {Here(), std::move(message)};
        return false;
    }

  private:
    const char* file_;
    std::string text_;
    Csv csv_;
};

// The table of that file; none with *p empty when the feed lacks an
// optional file, with *p set when a required one is missing or a file
// cannot be read.
inline std::unique_ptr<Table> Load(const FeedFiles& files, const char* file, bool required, Problem* p) {
    std::string error;
    std::optional<std::string> text = files.Read(file, &error);
    if (!text) {
        if (!error.empty())
            *p = {{file, 0}, error};
        else if (required)
            *p = {{file, 0}, "the feed has no " + std::string(file) + ", which every feed must have"};
        return nullptr;
    }
    auto t = std::make_unique<Table>(file, std::move(*text));
    if (!t->Start(p)) return nullptr;
    return t;
}

inline std::string Quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

using Index = std::unordered_map<std::string, int32_t>;

// A whole number from lo to hi, blanks around it allowed; an empty field is
// 0 where 0 lies in the range (GTFS leaves such fields empty for their default).
bool ParseSmall(std::string_view text, int lo, int hi, int* out);
// A date YYYYMMDD as the number it reads as; false when it is no date.
bool ParseDate(std::string_view text, int32_t* out);
// The day of the week of a date YYYYMMDD: 0 Monday to 6 Sunday.
int Weekday(int32_t date);
// A time H:MM:SS (hours past 24 allowed) in seconds; -1 for an empty field;
// false when it is no time.
bool ParseTime(std::string_view text, int32_t* seconds);

// The service ids of calendar.txt and calendar_dates.txt; with --date, each
// says whether it runs on that day.
struct Services {
    bool given = false;  // the feed has either file
    std::unordered_map<std::string, bool> runs;
};

bool ReadServices(const FeedFiles& files, const Selection& sel, Services* services, Problem* p);
bool ReadTrips(const FeedFiles& files, const Services& services, const Index& routes, Feed* feed, Index* trips,
               Problem* p);
bool ReadStopTimes(const FeedFiles& files, const Index& stops, const Index& trips, Feed* feed, Problem* p);
bool ReadTransfers(const FeedFiles& files, const Index& stops, Feed* feed, Problem* p);
bool ReadTranslations(const FeedFiles& files, Feed* feed, Problem* p);

}  // namespace kest::gtfs
