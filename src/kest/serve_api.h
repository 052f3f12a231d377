// kest serve's JSON interface under /api/, apart from the HTTP server that
// carries it: a request is a path and its query parameters, an answer a
// status, a type and a body. docs/serve.md describes every endpoint.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kest/serve_data.h"

namespace kest::serve {

struct Reply {
    int status = 200;
    std::string type = "application/json";
    std::string body;
    std::string attachment;  // a download's file name; empty for none
    std::vector<std::pair<std::string, std::string>> headers;
};

// The query parameters, as the server decodes them (a name may repeat).
using Params = std::multimap<std::string, std::string>;

// The parameters of a request's query (what follows its '?'), each name and
// value percent-decoded, '+' standing for a space; no value, with *error
// set, where an escape is not two hex digits.
std::optional<Params> ParseQuery(std::string_view query, std::string* error);

// {"error": message} with a 4xx status.
Reply Error(int status, std::string_view message);

// The JSON body of an answer, with the line end every answer ends in.
Reply JsonReply(const nlohmann::ordered_json& j);

using Files = std::vector<std::unique_ptr<ServedFile>>;

// The answer to GET /api/<path> (path without the prefix).
Reply Answer(Files& files, std::string_view path, const Params& params);

// The pieces the endpoints of other files share with Answer.
namespace api {

// The parameters that are not in allowed, as an error; none when all are.
std::optional<Reply> Unknown(const Params& p, std::initializer_list<std::string_view> allowed);

// Parameter name as a decimal in [lo, hi]; fallback where it is not given.
// An error where it is not such a number or is given twice.
std::optional<Reply> Int(const Params& p, const char* name, int64_t lo, int64_t hi, int64_t fallback,
                         int64_t* out);

// The text of a parameter given once, or fallback; an error where it repeats.
std::optional<Reply> Text(const Params& p, const char* name, std::string* out);

// The station that text names as kest route reads it (name, reading or
// #INDEX); an error reply (404 none, 400 ambiguous) where it names none.
std::optional<Reply> ResolveStation(const Snapshot& s, const std::string& text, int32_t* station);

}  // namespace api

// GET /api/report: one of the viewer's reports, as kest view writes it.
Reply ReportReply(const Snapshot& s, const Params& params);

// GET /api/graph.svg: the map, or the part of it around a selection.
Reply GraphReply(const Snapshot& s, const Params& params);

// GET /api/export.json, export.zip (CSV), export.sqlite.
Reply ExportReply(const Snapshot& s, std::string_view format);

}  // namespace kest::serve
