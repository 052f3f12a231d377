// The values that GTFS writes in its fields: small numbers, dates, times.
#include <string_view>

#include "kest/import_gtfs_table.h"

namespace kest::gtfs {
namespace {

// Turns the text of a feed's fields into numbers. Each parser trims blanks first and returns false
// for text it does not accept. An empty field is no date, but ParseTime takes it as -1 and
// ParseSmall as 0 where the range allows. Weekday does no checking and expects a number that
// ParseDate has accepted.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

bool Digits(std::string_view s) {
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return !s.empty();
}

}  // namespace

bool ParseSmall(std::string_view text, int lo, int hi, int* out) {
    text = Trim(text);
    if (text.empty()) {
        *out = 0;
        return lo <= 0 && 0 <= hi;
    }
    // Signs are refused too, as they are no digits. Nine digits at most keep v within an int.
    if (!Digits(text) || text.size() > 9) return false;
    int v = 0;
    for (char c : text) v = v * 10 + (c - '0');
    if (v < lo || v > hi) return false;
    *out = v;
    return true;
}

bool ParseDate(std::string_view text, int32_t* out) {
    text = Trim(text);
    if (text.size() != 8 || !Digits(text)) return false;
    int32_t v = 0;
    for (char c : text) v = v * 10 + (c - '0');
    const int month = v / 100 % 100, day = v % 100;
    if (month < 1 || month > 12 || day < 1 || day > 31) return false;
    *out = v;
    return true;
}

int Weekday(int32_t date) {
    // Days from 1 March of year 0 in the proleptic Gregorian calendar.
    int y = date / 10000;
    const int m = date / 100 % 100, d = date % 100;
    // Counting years from March puts the leap day at the end of the year, so January and February
    // belong to the year before.
    if (m <= 2) --y;
    const int era = y / 400, yoe = y - era * 400;
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const long days = static_cast<long>(era) * 146097 + doe - 719468;  // from 1970-01-01, a Thursday
    // The remainder can be negative before 1970, hence the 7; the 3 makes day 0 a Thursday.
    return static_cast<int>(((days % 7) + 7 + 3) % 7);
}

bool ParseTime(std::string_view text, int32_t* seconds) {
    text = Trim(text);
    if (text.empty()) {
        *seconds = -1;
        return true;
    }
    const size_t c1 = text.find(':');
    // One to three digits of hours, then exactly :MM:SS. 25:10:00 passes and gives 90600 seconds.
    if (c1 == std::string_view::npos || c1 == 0 || c1 > 3 || text.size() != c1 + 6 || text[c1 + 3] != ':')
        return false;
    const std::string_view h = text.substr(0, c1), m = text.substr(c1 + 1, 2), s = text.substr(c1 + 4, 2);
    if (!Digits(h) || !Digits(m) || !Digits(s)) return false;
    int hours = 0;
    for (char c : h) hours = hours * 10 + (c - '0');
    const int minutes = (m[0] - '0') * 10 + (m[1] - '0'), secs = (s[0] - '0') * 10 + (s[1] - '0');
    if (minutes > 59 || secs > 59) return false;
    *seconds = hours * 3600 + minutes * 60 + secs;
    return true;
}

}  // namespace kest::gtfs
