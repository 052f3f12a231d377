// Helpers for end-to-end tests: run the built kestview on a data file and
// get its exact output bytes and exit status; write expected output as
// readable text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dataset/model.h"
#include "testkit/testkit.h"

namespace kesttest {

struct RunResult {
    std::string out;  // stdout bytes as written
    std::string err;  // stderr bytes; the program writes none
    int status = -1;  // exit status, or -1 when it ended by a signal or hung
};

// Runs the program under test with these arguments (the program name is
// added). KEST_TEST_BINARY names another binary to test and KEST_TEST_RUNNER
// a program to run it with (for example an emulator).
RunResult RunKestview(const std::vector<std::string>& args);

// Runs kest (KEST_TEST_KEST_BINARY names another) with these arguments and
// input on its standard input, in TempDir().
RunResult RunKest(const std::vector<std::string>& args, const std::string& input = "");

// Runs any program the same way (KEST_TEST_RUNNER applies).
RunResult RunProgram(const std::string& binary, const std::vector<std::string>& args,
                     const std::string& input = "");

// The text with line ends as the binary under test writes them (CR LF when
// KEST_TEST_CRLF is set), its other bytes as they stand.
std::string Lines(std::string_view text);

// Shift_JIS bytes of a readable UTF-8 text, with line ends as the binary
// under test writes them (CR LF when KEST_TEST_CRLF is set).
std::string Sjis(std::string_view utf8);

// The banner every run starts with.
std::string Banner();

// The expected whole output of a run: the banner, then body.
std::string Out(std::string_view body_utf8);

// A fresh directory for this test process's files.
const std::string& TempDir();

// Builds the data set and writes it to TempDir()/name. Returns the name,
// which is how a run (started in TempDir()) reaches the file.
std::string WriteData(const std::string& name, const dataset::DataSet& ds);
std::string WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes);

}  // namespace kesttest
