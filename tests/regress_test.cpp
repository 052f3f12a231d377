// The fuzz target's regression corpus (fuzz/regress): every kept input is
// built and run through the real binary, and must end exactly as its
// description says.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"
#include "regress_case.h"

namespace {

// The output's last line: its line end included, or the text after the last
// line end when the output ends without one (a fatal message).
std::string LastLine(const std::string& out) {
    const std::size_t end = !out.empty() && out.back() == '\n' ? out.size() - 1 : out.size();
    const std::size_t nl = end == 0 ? std::string::npos : out.rfind('\n', end - 1);
    return out.substr(nl == std::string::npos ? 0 : nl + 1);
}

// One test over the whole directory, read when it runs, so that a newly
// kept input is replayed without rebuilding anything.
TEST(Regress, EveryKeptInputEndsAsKept) {
    const std::vector<std::filesystem::path> files = kestfuzz::RegressFiles(KEST_REGRESS_DIR);
    ASSERT_FALSE(files.empty()) << "no kept inputs in " << KEST_REGRESS_DIR;
    for (const std::filesystem::path& path : files) {
        SCOPED_TRACE(path.filename().string());
        kestfuzz::RegressCase c;
        std::string error;
        ASSERT_TRUE(kestfuzz::LoadRegressCase(path, &c, &error)) << error;
        std::vector<std::string> args = {kesttest::WriteBytes("regress.dat", c.file)};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const kesttest::RunResult r = kesttest::RunKestview(args);
        EXPECT_EQ(r.out.substr(0, kesttest::Banner().size()), kesttest::Banner());
        EXPECT_EQ(LastLine(r.out), kesttest::Sjis(c.last + (c.last_has_eol ? "\n" : "")));
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, "");
    }
}

}  // namespace
