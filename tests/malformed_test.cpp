// Damaged and hostile data files, run through the real binary: each one must
// end in a report or in one of the program's own messages, exactly as the
// loader and the reports decide, and never by a signal, a hang or a read
// outside the tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"
#include "malformed_cases.h"

namespace {

using kesttest::malformed::Row;
using kesttest::malformed::Table;

// The output's last line: its line end included, or the text after the last
// line end when the output ends without one (a fatal message).
std::string LastLine(const std::string& out) {
    const std::size_t end = !out.empty() && out.back() == '\n' ? out.size() - 1 : out.size();
    const std::size_t nl = end == 0 ? std::string::npos : out.rfind('\n', end - 1);
    return out.substr(nl == std::string::npos ? 0 : nl + 1);
}

TEST(Malformed, EveryFileEndsAsDecided) {
    for (const Row& row : Table()) {
        std::vector<std::string> args = {kesttest::WriteBytes("malformed.dat", row.file)};
        args.insert(args.end(), row.args.begin(), row.args.end());
        const kesttest::RunResult r = kesttest::RunKestview(args);
        EXPECT_EQ(r.out.substr(0, kesttest::Banner().size()), kesttest::Banner()) << row.what;
        EXPECT_EQ(LastLine(r.out), kesttest::Sjis(row.last)) << row.what;
        EXPECT_EQ(r.status, row.status) << row.what;
        EXPECT_EQ(r.err, "") << row.what;
    }
}

}  // namespace
