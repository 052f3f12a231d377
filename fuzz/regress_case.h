// A kept input of the regression corpus: a data set description (the
// kestbuild format) whose comment lines also say how to run it and how the
// run must end:
//
//   # args: 2 0 65535          the numbers after the file name (words)
//   # cut: 120                 keep only the first 120 bytes of the built file
//   # append: 00 ff            bytes added after the built file (hex)
//   # status: 1                the exit status
//   # last: Assertion failed: index < Num_s, file base.cpp, line 214\n
//
// "last" is the output's last line in readable text, with \n at its end when
// the line ends with a line end (fatal messages have none). Every other
// comment is free text; the description ignores all of them.
#pragma once

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "dataset/desc.h"
#include "dataset/model.h"

namespace kestfuzz {

struct RegressCase {
    std::string name;  // file name without its directory
    std::vector<std::string> args;
    std::vector<uint8_t> file;  // the data file, cut and appended to
    int status = -1;
    std::string last;  // readable (UTF-8) text
    bool last_has_eol = false;
};

inline bool Fail(const std::string& name, const std::string& what, std::string* error) {
    *error = name + ": " + what;
    return false;
}

inline std::vector<std::string> Words(const std::string& s) {
    std::istringstream in(s);
    std::vector<std::string> w;
    for (std::string t; in >> t;) w.push_back(t);
    return w;
}

// A whole word as a number in the given base.
inline bool ParseWord(const std::string& w, int base, unsigned long* out) {
    const auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), *out, base);
    return ec == std::errc() && end == w.data() + w.size() && !w.empty();
}

// Reads one case; on failure sets *error and returns false.
inline bool LoadRegressCase(const std::filesystem::path& path, RegressCase* out,
                            std::string* error) {
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        *error = path.string() + ": cannot read";
        return false;
    }
    std::stringstream text;
    text << f.rdbuf();
    RegressCase c;
    c.name = path.filename().string();
    dataset::Result<dataset::DataSet> parsed = dataset::TryParseDataSet(text.str(), c.name);
    if (!parsed) {
        *error = parsed.error();
        return false;
    }
    dataset::DataSet& ds = *parsed;

    std::optional<std::size_t> cut;
    std::vector<uint8_t> append;
    bool have_status = false, have_last = false;
    std::istringstream lines(text.str());
    for (std::string line; std::getline(lines, line);) {
        const auto colon = line.find(':');
        if (line.rfind("# ", 0) != 0 || colon == std::string::npos) continue;
        const std::string key = line.substr(2, colon - 2);
        std::string value = line.substr(colon + 1);
        if (!value.empty() && value[0] == ' ') value.erase(0, 1);
        unsigned long n = 0;
        if (key == "args") {
            c.args = Words(value);
        } else if (key == "cut") {
            if (!ParseWord(value, 10, &n)) return Fail(c.name, "bad cut: " + value, error);
            cut = n;
        } else if (key == "append") {
            for (const std::string& h : Words(value)) {
                if (!ParseWord(h, 16, &n) || n > 0xFF) return Fail(c.name, "bad byte: " + h, error);
                append.push_back(static_cast<uint8_t>(n));
            }
        } else if (key == "status") {
            if (!ParseWord(value, 10, &n)) return Fail(c.name, "bad status: " + value, error);
            c.status = static_cast<int>(n);
            have_status = true;
        } else if (key == "last") {
            c.last_has_eol = value.size() >= 2 && value.compare(value.size() - 2, 2, "\\n") == 0;
            if (c.last_has_eol) value.resize(value.size() - 2);
            c.last = value;
            have_last = true;
        }
    }
    if (!have_status || !have_last) return Fail(c.name, "needs a '# status:' and a '# last:' line", error);
    c.file = dataset::Build(ds)->bytes;
    if (cut && *cut < c.file.size()) c.file.resize(*cut);
    c.file.insert(c.file.end(), append.begin(), append.end());
    *out = std::move(c);
    return true;
}

// The descriptions of a corpus directory, in name order; none when the
// directory is not there.
inline std::vector<std::filesystem::path> RegressFiles(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
        if (e.is_regular_file(ec) && e.path().extension() == ".desc") files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace kestfuzz
