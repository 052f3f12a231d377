// The feed's CSV reader: records as RFC 4180 has them, their lines, and
// what makes one malformed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kest/import_gtfs_csv.h"

namespace {

// Every record after the header as its fields joined by "|" and its line,
// or the error with its line.
std::vector<std::string> Records(const std::string& text) {
    kest::gtfs::Csv csv(text);
    std::string error;
    if (!csv.ReadHeader(&error)) return {"header: " + error};
    std::vector<std::string> out;
    // A name the header lacks gives -1, which is recorded as a result and not treated as an error.
    const int b = csv.Column("b");
    out.push_back("b at " + std::to_string(b));
    // Next returns false both at the end and on a malformed record; only the error text tells them
    // apart, so it is looked at after the loop. Records read before the error stay in the list.
    while (csv.Next(&error)) {
        std::string r = std::to_string(csv.Line()) + ":";
        // Fields are fetched by position and not through b, so the header "b,a" moves b to 0 while
        // the record still reads 1|2.
        for (int c = 0; c < 2; ++c) r += (c ? "|" : "") + std::string(csv.Field(c));
        out.push_back(r);
    }
    if (!error.empty()) out.push_back(std::to_string(csv.Line()) + ": " + error);
    return out;
}

TEST(GtfsCsv, RecordsFieldsAndLines) {
    using V = std::vector<std::string>;
    // A record's line is the one it starts on: the quoted line end makes one record at 2 and the
    // next at 4, and an unclosed quote is reported at 2 although the text runs on. The byte order
    // mark is a literal of its own because the a after it would be read as another hex digit.
    struct Case {
        const char* name;
        std::string text;
        V records;
    } cases[] = {
        {"plain", "a,b\n1,2\n3,4\n", V{"b at 1", "2:1|2", "3:3|4"}},
        {"crlf, bom, no last line end", "\xEF\xBB\xBF" "a,b\r\n1,2\r\n3,4", V{"b at 1", "2:1|2", "3:3|4"}},
        {"columns by name", "b,a\n1,2\n", V{"b at 0", "2:1|2"}},
        {"quotes", "a,b\n\"x,y\",\"say \"\"hi\"\"\"\n", V{"b at 1", "2:x,y|say \"hi\""}},
        {"a line end inside quotes", "a,b\n\"two\nlines\",z\n5,6\n", V{"b at 1", "2:two\nlines|z", "4:5|6"}},
        {"empty fields and lines", "a,b\n\n,\n\r\n7,\n", V{"b at 1", "3:|", "5:7|"}},
        {"no column b", "a,c\n1,2\n", V{"b at -1", "2:1|2"}},
        {"unclosed quote", "a,b\n1,\"2\n3,4\n", V{"b at 1", "2: a quoted field is not closed"}},
        {"text after a quote", "a,b\n\"1\"x,2\n", V{"b at 1", "2: text follows the closing quote of a field"}},
        {"a quote inside", "a,b\n1,2\"3\n", V{"b at 1", "2: a quote inside a field that does not start with one"}},
        {"too few fields", "a,b\n1,2\n3\n", V{"b at 1", "2:1|2", "3: the line has 1 fields, the header 2"}},
        {"a bare carriage return", "a,b\n1,2\r3,4\n", V{"b at 1", "2: a carriage return that does not end the line"}},
        {"nothing", "", V{"header: the file is empty: it has no header line"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Records(c.text), c.records) << c.name;
}

}  // namespace
