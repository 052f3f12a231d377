// The one layout of every JSON document kest writes: an object whose
// members each take a line, and whose arrays of records give each record a
// line of its own, so that a document of any size can be read, compared and
// cut with line tools, and still is plain JSON. Each document begins with
// its "format" and "format_version".
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <utility>

namespace kest::json_layout {

// A compact value; bytes that are not UTF-8 (a file name as given) become
// U+FFFD.
inline std::string Compact(const nlohmann::ordered_json& j) {
    return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// A document of format and version with the members of body after them,
// laid out as above, ending in a line end.
inline std::string Document(const char* format, int version, const nlohmann::ordered_json& body) {
    std::string out = "{\n\"format\":" + Compact(format) + ",\n\"format_version\":" + std::to_string(version);
    for (const auto& [key, value] : body.items()) {
        out += ",\n" + Compact(key) + ":";
        if (!value.is_array() || value.empty()) {
            out += Compact(value);
            continue;
        }
        out += "[";
        bool first = true;
        for (const nlohmann::ordered_json& record : value) {
            out += first ? "\n" : ",\n";
            out += Compact(record);
            first = false;
        }
        out += "\n]";
    }
    return out + "\n}\n";
}

}  // namespace kest::json_layout
