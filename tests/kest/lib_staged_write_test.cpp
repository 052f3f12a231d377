// The staged output of kest dump and kest build: written to a temporary
// beside the file, renamed into place only when committed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "staged_write.h"

namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

fs::path ScratchDir(const std::string& name) {
    const fs::path dir = fs::temp_directory_path() / ("kest-staged-" + std::to_string(getpid()) + "-" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// kest dump writes each text it tries while the text is checked, and
// starts afresh when a text fails: what was written before is gone.
TEST(StagedFile, ARestartedFileHoldsOnlyWhatWasWrittenAfter) {
    const fs::path dir = ScratchDir("restart");
    const fs::path path = dir / "out.txt";
    {
        std::ofstream(path) << "what was there";
        kest::staged::StagedFile f(path.string());
        ASSERT_TRUE(f.Open());
        ASSERT_TRUE(f.Write("a longer first text\n"));
        f.StartWriteback();
        EXPECT_EQ(Slurp(path), "what was there");
        f.Restart();
        ASSERT_TRUE(f.Write("second\n"));
        ASSERT_TRUE(f.Commit());
    }
    EXPECT_EQ(Slurp(path), "second\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    fs::remove_all(dir);
}

}  // namespace
