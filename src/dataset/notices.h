// The catalogue of the checker's notices: every code with its severity, the
// sections its notices are about and a title, in one list from which both
// the codes and the table are made. A notice takes its severity from here,
// so a code means one thing however the rule that finds it is written;
// docs/check.md describes the same codes, and a test holds the two together.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "dataset/reader.h"

namespace dataset {

// X(code, severity, sections, title), by number. Where a code is about
// several sections they are listed with ", " between them, and each notice
// names its own.
#define DATASET_NOTICES(X) \
    X(K001, kError, "file", "the file is shorter than its header") \
    X(K002, kError, "header", "the magic is not this system's") \
    X(K003, kError, "header", "a count gives a table of no records") \
    X(K004, kError, "stations, station order, routes, name index, name text, route flags, links", \
      "the file ends inside a record the loader reads") \
    X(K005, kError, "routes", "a route's member arrays do not fit the work pool") \
    X(K006, kError, "header", "num_node is below 1") \
    X(K007, kError, "links", "a node entry beyond the loader's budget") \
    X(K009, kError, "file", "another stop of the loader") \
    X(K020, kWarning, "header", "ofs_station is negative") \
    X(K021, kWarning, "header", "ofs_flags is negative") \
    X(K022, kWarning, "header", "ofs_station is not where the adjacency section ends") \
    X(K023, kWarning, "header", "ofs_name_index is not where the name index starts") \
    X(K024, kWarning, "header", "ofs_name_text is not where the name text starts") \
    X(K025, kWarning, "header", "ofs_flags is not where the name text ends") \
    X(K026, kWarning, "header", "num_member is not the routes' member count") \
    X(K027, kWarning, "header", "num_node is not the number of node entries") \
    X(K028, kWarning, "header", "a negative count") \
    X(K029, kWarning, "file", "bytes that no section covers") \
    X(K030, kWarning, "file", "bytes the loader reads as two sections") \
    X(K031, kInfo, "header", "the reserved header bytes are not zero") \
    X(K101, kError, "links", "a link's station is not a station") \
    X(K102, kError, "links", "a link's route is not a route") \
    X(K103, kError, "links", "a node's target is not a link") \
    X(K110, kWarning, "links", "a target with the cancel bit") \
    X(K111, kWarning, "links", "a link's entries name one target twice") \
    X(K112, kWarning, "links", "a link's station is not a member of its route") \
    X(K113, kWarning, "links", "a negative entry count") \
    X(K114, kWarning, "links", "a link leads to itself") \
    X(K115, kWarning, "links", "two links of one station on one route") \
    X(K120, kInfo, "links", "a link without transfers") \
    X(K121, kInfo, "links", "a link that no transfer leads to") \
    X(K122, kInfo, "stations", "a station that no link serves") \
    X(K201, kError, "station order", "a name order entry is not a station") \
    X(K210, kWarning, "station order", "a station twice in the name order") \
    X(K211, kWarning, "stations", "a station missing from the name order") \
    X(K212, kWarning, "station order", "the name order is not sorted") \
    X(K213, kWarning, "station order", "a reading order entry is not a station") \
    X(K214, kWarning, "station order", "a station twice in the reading order") \
    X(K215, kWarning, "stations", "a station missing from the reading order") \
    X(K216, kWarning, "stations", "a reading number below -1") \
    X(K301, kError, "stations, routes", "a name number outside the pool") \
    X(K302, kError, "stations, routes", "a name whose index entry points beyond the name text") \
    X(K310, kWarning, "name text", "a used name is not CP932") \
    X(K311, kWarning, "name text", "a name without a terminator") \
    X(K312, kWarning, "name index", "an unused index entry beyond the name text") \
    X(K313, kWarning, "stations, routes", "an empty name") \
    X(K320, kInfo, "name index", "a name that nothing uses") \
    X(K401, kError, "routes", "a member is not a station") \
    X(K410, kWarning, "routes", "a negative member count") \
    X(K411, kWarning, "routes", "a company prefix that does not fit the name") \
    X(K412, kWarning, "routes", "a loop line that does not close beyond its members") \
    X(K413, kWarning, "routes", "a member not beyond the one before") \
    X(K414, kWarning, "routes", "a station twice in one route") \
    X(K420, kInfo, "routes", "max_sta differs from the member count") \
    X(K421, kInfo, "routes", "a route without members") \
    X(K422, kInfo, "routes", "a route that no link serves")

// The list expands here with only the code kept, so the enumerators count up from 0 without gaps
// while the numbers in their names have them: K007 is 6, K009 is 7 and K020 is 8. A code inserted
// into the list shifts the value of each one after it, so the value is good as an index within one
// build, and the number in NoticeKind is what stays with a code.
enum class Code : uint16_t {
#define DATASET_NOTICE_CODE(code, severity, sections, title) code,
    DATASET_NOTICES(DATASET_NOTICE_CODE)
#undef DATASET_NOTICE_CODE
};

// One row of the catalogue. The two views point at string literals from the list, which live as
// long as the program, so a row can be copied freely.
struct NoticeKind {
    Code code;
    // Taken from the code's spelling, not from its position: K020 has 20 here, though its
    // enumerator is 8.
    int number;  // 1 for K001
    Severity severity;
    // One name, or several joined by ", " in a single string; a user that wants them apart has to
    // split it.
    std::string_view sections;
    std::string_view title;
};

namespace notices_detail {
// Turns a code's spelling into its number while the table is being compiled. It expects one letter
// and then decimal digits, and checks neither.
constexpr int Number(std::string_view name) {
    int n = 0;
    // The letter is skipped and leading zeros add nothing: "K020" goes 0, 2, 20.
    for (char ch : name.substr(1)) n = n * 10 + (ch - '0');
    return n;
}
}  // namespace notices_detail

// Every code, by number; a code's enumerator is its position.
inline constexpr std::array kNoticeKinds = {
#define DATASET_NOTICE_KIND(code, severity, sections, title) \
    NoticeKind{Code::code, notices_detail::Number(#code), Severity::severity, sections, title},
    DATASET_NOTICES(DATASET_NOTICE_KIND)
#undef DATASET_NOTICE_KIND
};

namespace notices_detail {
// Stands after the table, in the namespace opened a second time, because it reads the finished
// rows.
constexpr bool ByNumber() {
    // Starts at 1 since each row is compared with the one before it. Equal numbers fail as well as
    // falling ones, while gaps such as 7 to 9 pass.
    for (std::size_t i = 1; i < kNoticeKinds.size(); ++i)
        if (kNoticeKinds[i - 1].number >= kNoticeKinds[i].number) return false;
    return true;
}
// Checked at compile time, so a row put in the wrong place stops the build. Together with the
// positions this makes comparing two codes the same as comparing their numbers.
static_assert(ByNumber(), "the catalogue lists the codes by number, each once");
}  // namespace notices_detail

// A plain index, without a search or a range check: enum and table come from the same list in the
// same order. The argument has to be one of the enumerators; a Code cast from a printed number
// picks another row, as 20 is the position of K101. The reference is to the static table and stays
// valid.
constexpr const NoticeKind& KindOf(Code code) { return kNoticeKinds[static_cast<std::size_t>(code)]; }

// "K001".
inline std::string CodeName(Code code) {
    // The printed form comes from the number, since the enumerator's value would give the
    // position.
    const int n = KindOf(code).number;
    // Three digits with leading zeros, to match the spelling in the list: 302 gives '3', then 30 %
    // 10 = '0', then '2'. This holds for numbers up to 999; a fourth digit would push the first
    // character past '9'. The casts are needed because braces do not allow narrowing an int to
    // char.
    return {'K', static_cast<char>('0' + n / 100), static_cast<char>('0' + n / 10 % 10), static_cast<char>('0' + n % 10)};
}

}  // namespace dataset
