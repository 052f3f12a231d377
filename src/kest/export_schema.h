// The tables of an export, each column once: the SQLite schema is made from
// them, the CSV files' header rows are their columns without the BLOBs, and
// the JSON document's keys are their columns as JsonKeys says. Users'
// queries are written against these names, so a change here is a change of
// the export format's version.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kest::exporting::schema {

enum class Type { kInteger, kText, kBlob, kAny };

// How the JSON document shows a column where it does not show it under
// its name. JSON writes a BLOB as a string of lower-case hex digits and a
// 0/1 flag (a node's cancelled) as false/true.
struct InJson {
    const char* key = nullptr;    // its key instead of the column's name
    bool left_out = false;        // not a key: where the record stands says it
    const char* after = nullptr;  // a BLOB: the key comes right after this text column's
    const char* first = nullptr;  // the same value under the first release's name, too
    bool notice = false;          // held by the notice every JSON document of kest writes
};

struct Column {
    const char* name;
    Type type;
    const char* constraint = "";  // after the type: " PRIMARY KEY", " REFERENCES routes"
    InJson json = {};
};

// Where the JSON document holds a table's records: as a member of its own,
// under the table's name, unless nested or absent.
struct TableJson {
    const char* within = nullptr;  // nested: each record of that table holds its own of these ...
    const char* as = nullptr;      // ... under this key, after its columns
    bool absent = false;           // not in the document
};

struct Table {
    const char* name;
    std::vector<Column> columns;
    const char* key = "";  // a table constraint after the columns
    TableJson json = {};
};

// In the order they are written, which is also the order of the CSV files.
inline const std::vector<Table>& Tables() {
    using T = Type;
    static const std::vector<Table> tables = {
        {"stations",
         {{"id", T::kInteger, " PRIMARY KEY"},
          {"name", T::kText},
          {"reading", T::kText},
          {"name_sjis", T::kBlob, "", {.after = "name"}},
          {"reading_sjis", T::kBlob, "", {.after = "reading"}},
          {"name_rank", T::kInteger},
          {"reading_rank", T::kInteger}}},
        {"routes",
         {{"id", T::kInteger, " PRIMARY KEY"},
          {"name", T::kText},
          {"name_sjis", T::kBlob, "", {.after = "name"}},
          {"transfer_cost", T::kInteger},
          {"ring", T::kInteger},
          {"company_len", T::kInteger},
          {"flags", T::kInteger}}},
        // JSON: a route's members, in route order, inside the route.
        {"route_members",
         {{"route_id", T::kInteger, " REFERENCES routes", {.left_out = true}},
          {"seq", T::kInteger},
          {"station_id", T::kInteger, " REFERENCES stations", {.first = "station"}},
          {"position", T::kInteger}},
         "PRIMARY KEY (route_id, seq)",
         {.within = "routes", .as = "members"}},
        {"links",
         {{"id", T::kInteger, " PRIMARY KEY"},
          {"station_id", T::kInteger, " REFERENCES stations", {.first = "station"}},
          {"route_id", T::kInteger, " REFERENCES routes", {.first = "route"}}}},
        // JSON: a link's chain, from its head, inside the link; a node that
        // no chain reaches (seq NULL) is not in the document.
        {"nodes",
         {{"id", T::kInteger, " PRIMARY KEY"},
          {"link_id", T::kInteger, " REFERENCES links", {.left_out = true}},
          {"seq", T::kInteger},
          {"target_link_id", T::kInteger, " REFERENCES links", {.key = "target"}},
          {"cost", T::kInteger},
          {"cancelled", T::kInteger}},
         "",
         {.within = "links", .as = "nodes"}},
        // JSON: format, format_version and kest_version head the document,
        // and its "source" and "header" objects hold the rest, typed.
        {"meta", {{"key", T::kText, " PRIMARY KEY"}, {"value", T::kAny}}, "", {.absent = true}},
        // JSON: the notice every document of kest writes, which names record
        // and file_offset index and offset; the first release's names follow.
        {"notices",
         {{"seq", T::kInteger, " PRIMARY KEY", {.left_out = true}},
          {"code", T::kText, "", {.notice = true}},
          {"severity", T::kText, "", {.notice = true}},
          {"section", T::kText, "", {.notice = true}},
          {"record", T::kInteger},
          {"file_offset", T::kInteger},
          {"message", T::kText, "", {.notice = true}}}},
    };
    return tables;
}

inline const Table& Get(std::string_view name) {
    for (const Table& t : Tables())
        if (name == t.name) return t;
    return Tables().front();  // not reached: every caller names a table above
}

// The CREATE TABLE statement. A STRICT table (SQLite 3.37 and later) makes
// the library refuse a value of the wrong type; its meta value is ANY,
// which a table that is not STRICT would read as numeric affinity, so there
// it has no type at all.
inline std::string CreateTable(const Table& t, bool strict) {
    std::string sql = std::string("CREATE TABLE ") + t.name + " (\n";
    for (std::size_t i = 0; i < t.columns.size(); ++i) {
        const Column& c = t.columns[i];
        sql += std::string("    ") + c.name;
        switch (c.type) {
            case Type::kInteger: sql += " INTEGER"; break;
            case Type::kText: sql += " TEXT"; break;
            case Type::kBlob: sql += " BLOB"; break;
            case Type::kAny: sql += strict ? " ANY" : ""; break;
        }
        sql += c.constraint;
        if (i + 1 < t.columns.size() || *t.key) sql += ",";
        sql += "\n";
    }
    if (*t.key) sql += std::string("    ") + t.key + "\n";
    return sql + (strict ? ") STRICT;\n" : ");\n");
}

// The CSV header row's columns: every column but the BLOBs.
inline std::vector<const char*> CsvColumns(const Table& t) {
    std::vector<const char*> names;
    for (const Column& c : t.columns)
        if (c.type != Type::kBlob) names.push_back(c.name);
    return names;
}

// The keys of a record in the JSON document, in order: its columns under
// their keys, each BLOB right after its text, the first release's names
// right after the record's first key, and last the key of each table nested
// in it. A notice's record holds only the keys that the notice every
// document writes has not.
inline std::vector<std::string> JsonKeys(const Table& t) {
    std::vector<std::string> keys;
    bool first_key = true;
    for (const Column& c : t.columns) {
        if (c.json.left_out || c.json.notice || c.json.after) continue;
        keys.push_back(c.json.key ? c.json.key : c.name);
        for (const Column& b : t.columns)
            if (b.json.after && std::string_view(b.json.after) == c.name) keys.push_back(b.name);
        if (first_key)
            for (const Column& f : t.columns)
                if (f.json.first) keys.push_back(f.json.first);
        first_key = false;
    }
    for (const Table& n : Tables())
        if (n.json.within && std::string_view(n.json.within) == t.name) keys.push_back(n.json.as);
    return keys;
}

}  // namespace kest::exporting::schema
