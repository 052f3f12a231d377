// The catalogue of notices, held to what the checker gives and to the codes
// docs/check.md describes.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "dataset/check.h"
#include "dataset/model.h"
#include "dataset/notices.h"
#include "dataset/reader.h"
#include "fixtures.h"

namespace {

using dataset::Severity;

// Holds the catalogue in dataset::kNoticeKinds against two sources. The first test reads the
// Markdown tables of docs/check.md into a map from code to Documented and compares it with the
// catalogue in both directions. The second damages built files, runs the checker on them and looks
// up each notice's code in the catalogue. Both compare severities and sections as text or enum
// values taken from the same catalogue entries.
struct Documented {
    std::string severity;
    std::string sections;
};

// Dropping the leading bar keeps an empty first cell from appearing, and a bar that ends the row
// adds none: "| K1 | a b |" gives "K1" and "a b". The row must not be empty, or substr throws.
std::vector<std::string> Cells(const std::string& row) {
    std::vector<std::string> cells;
    std::stringstream in(row.substr(1));
    std::string cell;
    while (std::getline(in, cell, '|')) {
        const auto a = cell.find_first_not_of(' '), b = cell.find_last_not_of(' ');
        // A cell of blanks alone has no first non-blank, so it becomes an empty string and still
        // holds its column's place.
        cells.push_back(a == std::string::npos ? "" : cell.substr(a, b - a + 1));
    }
    return cells;
}

// The codes of docs/check.md's tables: a table's severity is its column of
// that name, or its heading's "(errors)" or "(warnings)".
std::map<std::string, Documented> DocumentedCodes() {
    std::ifstream doc(std::string(KEST_SOURCE_DIR) + "/docs/check.md");
    std::map<std::string, Documented> codes;
    std::string line, heading_severity;
    std::vector<std::string> columns;
    bool in_codes = false;
    while (std::getline(doc, line)) {
        // A "### " heading does not match this prefix, so subsections stay inside the section; the
        // next "## " heading ends it.
        if (line.rfind("## ", 0) == 0) in_codes = line == "## The codes";
        if (!in_codes) continue;
        if (line.rfind("### ", 0) == 0) {
            heading_severity = line.find("(errors)") != std::string::npos     ? "error"
                               : line.find("(warnings)") != std::string::npos ? "warning"
                                                                              : "";
            // Column names last only until the next subheading, so a table cannot be read by the
            // columns of the one before.
            columns.clear();
        } else if (line.rfind("| code", 0) == 0) {
            columns = Cells(line);
        } else if (line.rfind("| K", 0) == 0) {
            const std::vector<std::string> cells = Cells(line);
            Documented d{heading_severity, ""};
            // Stops at the shorter of the two rows; a column that is absent leaves the heading's
            // severity or empty sections in place.
            for (std::size_t i = 0; i < columns.size() && i < cells.size(); ++i) {
                if (columns[i] == "severity") d.severity = cells[i];
                if (columns[i] == "section") d.sections = cells[i];
            }
            EXPECT_TRUE(codes.emplace(cells[0], d).second) << cells[0] << " is documented twice";
        }
    }
    return codes;
}

TEST(NoticeCatalogue, IsWhatTheDocumentationDescribes) {
    const std::map<std::string, Documented> doc = DocumentedCodes();
    // A document that cannot be opened, or has no such section, yields an empty map and stops the
    // test here.
    ASSERT_FALSE(doc.empty());
    std::set<std::string> listed;
    for (const dataset::NoticeKind& k : dataset::kNoticeKinds) {
        const std::string code = dataset::CodeName(k.code);
        listed.insert(code);
        const auto it = doc.find(code);
        if (it == doc.end()) {
            ADD_FAILURE() << code << " is not documented";
            continue;
        }
        EXPECT_EQ(it->second.severity, dataset::SeverityName(k.severity)) << code;
        // The whole list is compared as one string, so order and separators must match too.
        EXPECT_EQ(it->second.sections, k.sections) << code;
        EXPECT_FALSE(k.title.empty()) << code;
    }
    for (const auto& [code, d] : doc) EXPECT_TRUE(listed.count(code)) << code << " is documented but not in the catalogue";
}

// Whether section is one of the catalogue's sections for the code.
bool OneOf(std::string_view sections, const std::string& section) {
    // For "a, bc" the items are [0,1) and [3,5), then at becomes 7 and the loop ends. The <= lets
    // an empty list match an empty section.
    for (std::size_t at = 0; at <= sections.size();) {
        const std::size_t end = std::min(sections.find(", ", at), sections.size());
        if (sections.substr(at, end - at) == section) return true;
        at = end + 2;
    }
    return false;
}

// Every notice of files damaged byte by byte, and cut at every length, has
// its code's severity and one of its code's sections.
TEST(NoticeCatalogue, GivesEveryNoticeItsSeverityAndSection) {
    std::map<std::string, const dataset::NoticeKind*> by_name;
    // Iterating by reference makes the stored pointers refer to the catalogue's own entries.
    for (const dataset::NoticeKind& k : dataset::kNoticeKinds) by_name[dataset::CodeName(k.code)] = &k;
    std::set<std::string> met;
    for (const dataset::DataSet& ds : {kesttest::Small(), kesttest::Clean()}) {
        const std::vector<uint8_t> good = dataset::Build(ds)->bytes;
        std::vector<std::vector<uint8_t>> files;
        for (std::size_t i = 0; i < good.size(); ++i) {
            // Cuts run from zero bytes to one short of the whole; with the three overwrites, 100
            // bytes give 400 files.
            files.emplace_back(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(i));
            for (uint8_t v : {0x00, 0x80, 0xFF}) {
                std::vector<uint8_t> f = good;
                f[i] = v;
                files.push_back(f);
            }
        }
        for (const std::vector<uint8_t>& f : files) {
            for (const dataset::Notice& n : dataset::Check(dataset::Read(f), dataset::CheckOptions{0})) {
                met.insert(n.code);
                const auto it = by_name.find(n.code);
                ASSERT_NE(it, by_name.end()) << n.code;
                EXPECT_EQ(n.severity, it->second->severity) << n.code;
                EXPECT_TRUE(OneOf(it->second->sections, n.section)) << n.code << " in " << n.section;
            }
        }
    }
    // The damage reaches every group of rules.
    for (const char* code : {"K001", "K004", "K101", "K201", "K301", "K110", "K212", "K310", "K412"})
        EXPECT_TRUE(met.count(code)) << code;
}

}  // namespace
