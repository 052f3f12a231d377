// What the export tests share: random data sets without errors, a reader of
// RFC 4180 CSV files, and CP932 to UTF-8 through iconv (a decoder apart
// from the one kest uses).
#pragma once

#include <iconv.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "dataset/model.h"
#include "testkit/testkit.h"

namespace kesttest::exp {

// A data set the viewer reads through every report: every index in range,
// names short enough for its buffer. It still has what the export must get
// right: names with CP932 bytes that look like ASCII (0x5C as a trail byte),
// half-width katakana, NEC and IBM extension characters, commas and quotes;
// stations without a reading; negative positions and costs above 32767; link
// entries that store a target twice (the last value wins) and cancel bits.
inline dataset::DataSet Generate(uint32_t seed) {
    std::mt19937 rng(seed);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    static const char* const kChars[] = {"東", "京", "駅", "線", "あ", "ん", "ア", "ー", "・", "ｱ",
                                         "ｶ",  "ﾞ",  "表", "ソ", "能", "①",  "ⅰ",  "A",  "z",  "0",
                                         " ",  ",",  "\"", "\\", "'",  "#",  "(",  "髙", "々", "Ω"};
    auto name = [&] {
        std::string s;
        for (int i = pick(0, 6); i > 0; --i) s += kChars[pick(0, std::size(kChars) - 1)];
        return s;
    };
    dataset::DataSet ds;
    const int ns = pick(1, 24), nr = pick(1, 5), nl = pick(1, 30);
    for (int i = 0; i < ns; ++i) {
        dataset::Station st{name(), name()};
        if (pick(0, 3) == 0) st.yomi.reset();
        ds.stations.push_back(st);
    }
    for (int i = 0; i < nr; ++i) {
        dataset::Route r;
        r.name = name();
        r.xfer_cost = static_cast<int16_t>(pick(0, 65535));
        r.ring = static_cast<uint8_t>(pick(0, 3) == 0 ? pick(1, 255) : 0);
        r.kaisya_len =
            static_cast<uint8_t>(pick(0, static_cast<int>(dataset::ToSjis(r.name).size())));
        r.flags = static_cast<uint16_t>(pick(0, 65535));
        for (int j = pick(0, 8); j > 0; --j)
            r.members.push_back(
                {static_cast<int16_t>(pick(0, ns - 1)), static_cast<int16_t>(pick(-300, 300))});
        ds.routes.push_back(r);
    }
    for (int i = 0; i < nl; ++i) {
        dataset::Link l{
            static_cast<int16_t>(pick(0, ns - 1)), static_cast<int16_t>(pick(0, nr - 1)), {}};
        for (int j = pick(0, 5); j > 0; --j) {
            uint16_t target =
                static_cast<uint16_t>(!l.entries.empty() && pick(0, 4) == 0
                                          ? l.entries[pick(0, l.entries.size() - 1)].a_idx & 0x7FFF
                                          : pick(0, nl - 1));
            if (pick(0, 5) == 0) target |= 0x8000;
            l.entries.push_back({target, static_cast<uint16_t>(pick(0, 65535))});
        }
        ds.links.push_back(l);
    }
    if (ds.links[0].entries.empty()) ds.links[0].entries.push_back({0, 1});
    auto permutation = [&] {
        std::vector<int16_t> p(ns);
        for (int i = 0; i < ns; ++i) p[i] = static_cast<int16_t>(i);
        std::shuffle(p.begin(), p.end(), rng);
        return p;
    };
    if (pick(0, 1) == 0) ds.name_order = permutation();
    if (pick(0, 1) == 0) ds.yomi_order = permutation();
    return ds;
}

// A field of a CSV file: quoted or not, so that an empty field (NULL) and
// an empty quoted text stay apart.
struct Field {
    std::string text;
    bool quoted = false;
    bool IsNull() const { return text.empty() && !quoted; }
};
using Row = std::vector<Field>;

// Reads CSV text as RFC 4180 defines it. Rows must end in CR LF (the
// export's line end); anything else, a quote inside an unquoted field or
// text after a closing quote throws.
inline std::vector<Row> ParseCsv(const std::string& text) {
    std::vector<Row> rows;
    Row row;
    Field field;
    bool at_start = true;  // of a field
    std::size_t i = 0;
    auto fail = [&](const char* what) {
        throw std::runtime_error(std::string(what) + " at byte " + std::to_string(i));
    };
    while (i < text.size()) {
        const char c = text[i];
        if (at_start && c == '"') {
            field.quoted = true;
            for (++i;; ++i) {
                if (i >= text.size()) fail("unterminated quote");
                if (text[i] == '"') {
                    if (i + 1 < text.size() && text[i + 1] == '"') {
                        field.text += '"';
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                field.text += text[i];
            }
            at_start = false;
            if (i < text.size() && text[i] != ',' && text[i] != '\r') fail("text after a quote");
            continue;
        }
        if (c == ',') {
            row.push_back(field);
            field = {};
            at_start = true;
            ++i;
        } else if (c == '\r') {
            if (i + 1 >= text.size() || text[i + 1] != '\n') fail("CR without LF");
            row.push_back(field);
            rows.push_back(row);
            row.clear();
            field = {};
            at_start = true;
            i += 2;
        } else if (c == '\n') {
            fail("LF without CR");
        } else if (c == '"') {
            fail("quote in an unquoted field");
        } else {
            field.text += c;
            at_start = false;
            ++i;
        }
    }
    if (!row.empty() || !at_start || field.quoted) fail("last row without a line end");
    return rows;
}

inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// CP932 bytes as UTF-8, through the C library's converter.
inline std::string Utf8(const std::string& sjis) {
    iconv_t cd = iconv_open("UTF-8", "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open");
    std::string out(sjis.size() * 3 + 16, '\0');
    char* in = const_cast<char*>(sjis.data());
    std::size_t in_left = sjis.size();
    char* o = out.data();
    std::size_t o_left = out.size();
    const std::size_t r = iconv(cd, &in, &in_left, &o, &o_left);
    iconv_close(cd);
    if (r == static_cast<std::size_t>(-1))
        throw std::runtime_error("iconv: bytes that CP932 lacks");
    out.resize(out.size() - o_left);
    return out;
}

inline std::string Unhex(const std::string& hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

}  // namespace kesttest::exp
