// The raw statements: the bytes and fields of the file that the builder
// would compute otherwise (header, name_order and yomi_order, name_index,
// the hex sections, cut, and file, the whole file as bytes).
#include <type_traits>

#include "dataset/desc_parser.h"

namespace dataset::desc_parse {

// The whole file as bytes, with no other statement.
bool Parser::FileStmt(const std::vector<Word>& w) {
    // other_line_ is zero until a line holds some other statement, so it serves both as the test
    // and as the line number in the message.
    if (other_line_)
        return Fail("file: the whole file as bytes goes with no other statement (line " +
                    std::to_string(other_line_) + " has one)");
    // Only the first file line is recorded and makes the string. Later ones append to it, so the
    // bytes may be spread over many lines.
    if (!ds_.file) {
        file_line_ = line_;
        ds_.file.emplace();
    }
    return Hex(w, "file", &*ds_.file);
}

// A header field's value, read as its width and sign call for.
template <class T>
bool Parser::HeaderValue(std::string_view key, std::string_view v, std::optional<T>* out) {
    T n = 0;
    bool ok = false;
    // T is the field's own type, so the field picks its reader at compile time: int32_t takes
    // Num32, int16_t takes NumS16, and the rest take Num16.
    if constexpr (std::is_same_v<T, int32_t>)
        ok = Num32(key, v, &n);
    else if constexpr (std::is_same_v<T, int16_t>)
        ok = NumS16(key, v, &n);
    else
        ok = Num16(key, v, &n);
    *out = n;
    return ok;
}

template <size_t N>
bool Parser::FixedHex(std::string_view key, std::string_view v,
                      std::optional<std::array<uint8_t, N>>* out) {
    std::string b;
    // The length is tested first, so b ends with exactly N bytes for the loop below: with N = 4, v
    // must be 8 digits. The field is set only once both tests pass, and a bad value leaves it as
    // it was.
    if (v.size() != 2 * N || !ParseHex(v, &b))
        return Fail("header: " + Str(key) + " takes " + std::to_string(2 * N) + " hex digits");
    std::array<uint8_t, N>& bytes = out->emplace();
    for (size_t k = 0; k < N; ++k) bytes[k] = static_cast<uint8_t>(b[k]);
    return true;
}

// Header lines add up in the one ds_.header, and a key given again replaces its earlier value.
bool Parser::Header(const std::vector<Word>& w) {
    HeaderOverride& h = ds_.header;
    for (size_t i = 1; i < w.size(); ++i) {
        std::string_view key, v;
        if (!KeyValue(w[i], &key, &v))
            return Fail("header: expected KEY=N, got \"" + Str(w[i].text) + "\"");
        bool ok = true;
        if (key == "magic") {
            ok = FixedHex(key, v, &h.magic);
        } else if (key == "reserved1") {
            ok = FixedHex(key, v, &h.reserved1);
        } else if (key == "reserved2") {
            ok = FixedHex(key, v, &h.reserved2);
        } else {
            bool known = false;
            // The visit can't be broken off from inside the lambda, so known makes it pass over
            // the fields after the match. The auto parameter keeps each field's type for
            // HeaderValue.
            layout::ForEachHeaderField(
                [&](const layout::Field& f, auto& field) {
                    if (known || key != f.name) return;
                    known = true;
                    ok = HeaderValue(key, v, &field);
                },
                h);
            // Tested before ok, which is still true when no field matched.
            if (!known) return Fail("header: unknown field \"" + Str(key) + "\"");
        }
        if (!ok) return false;
    }
    return true;
}

bool Parser::Order(const std::vector<Word>& w) {
    const bool by_name = w[0].text == "name_order";
    auto& order = by_name ? ds_.name_order : ds_.yomi_order;
    // A statement with no stations still makes the list, so an empty order differs from none
    // given.
    if (!order) {
        order.emplace();
        (by_name ? name_order_line_ : yomi_order_line_) = line_;
    }
    for (size_t i = 1; i < w.size(); ++i) {
        int16_t s = 0;
        if (!StationRef(w[i], line_, &s)) return false;
        order->push_back(s);
    }
    return true;
}

bool Parser::NameIndex(const std::vector<Word>& w) {
    // QuickNameIndex cuts the list back to its old size before it gives up, so reading the line
    // again here doubles no number.
    if (!ds_.raw_name_index) ds_.raw_name_index.emplace();
    for (size_t i = 1; i < w.size(); ++i) {
        uint16_t v = 0;
        if (!Num16("name_index", w[i].text, &v)) return false;
        ds_.raw_name_index->push_back(v);
    }
    return true;
}

// Bytes in hex, appended: words of two digits or more, an even number each.
bool Parser::Hex(const std::vector<Word>& w, const char* what, std::string* out) {
    for (size_t i = 1; i < w.size(); ++i)
        if (w[i].quoted || !ParseHex(w[i].text, out))
            return Fail(std::string(what) + ": bad hex bytes \"" + Str(w[i].text) + "\"");
    return true;
}

bool Parser::Cut(const std::vector<Word>& w) {
    int64_t n = 0;
    // The upper bound is the largest uint32_t, so the cast below loses nothing. A second cut
    // replaces the first and its line.
    if (w.size() != 2 || w[1].quoted || !ParseNum(w[1].text, 0, INT64_C(4294967295), &n))
        return Fail("cut: expected one byte offset");
    ds_.cut = static_cast<uint32_t>(n);
    cut_line_ = line_;
    return true;
}

}  // namespace dataset::desc_parse
