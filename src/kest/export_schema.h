// The tables of an export, each column once: the SQLite schema is made from
// them, and the CSV files' header rows are their columns without the BLOBs.
// Users' queries are written against these names, so a change here is a
// change of the export format's version.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kest::exporting::schema {

enum class Type { kInteger, kText, kBlob, kAny };

struct Column {
    const char* name;
    Type type;
    const char* constraint = "";  // after the type: " PRIMARY KEY", " REFERENCES routes"
};

struct Table {
    const char* name;
    std::vector<Column> columns;
    const char* key = "";  // a table constraint after the columns
};

// In the order they are written, which is also the order of the CSV files.
inline const std::vector<Table>& Tables() {
    using T = Type;
    static const std::vector<Table> tables = {
        {"stations",
         {{"id", T::kInteger, " PRIMARY KEY"},
          {"name", T::kText},
          {"reading", T::kText},
          {"name_sjis", T::kBlob},
          {"reading_sjis", T::kBlob},
          {"name_rank", T::kInteger},
          {"reading_rank", T::kInteger}}},
        {"routes",
         {{"id", T::kInteger, " PRIMARY KEY"},
          {"name", T::kText},
          {"name_sjis", T::kBlob},
          {"transfer_cost", T::kInteger},
          {"ring", T::kInteger},
          {"company_len", T::kInteger},
          {"flags", T::kInteger}}},
        {"route_members",
         {{"route_id", T::kInteger, " REFERENCES routes"},
          {"seq", T::kInteger},
          {"station_id", T::kInteger, " REFERENCES stations"},
          {"position", T::kInteger}},
         "PRIMARY KEY (route_id, seq)"},
        {"links",
         {{"id", T::kInteger, " PRIMARY KEY"},
          {"station_id", T::kInteger, " REFERENCES stations"},
          {"route_id", T::kInteger, " REFERENCES routes"}}},
        {"nodes",
         {{"id", T::kInteger, " PRIMARY KEY"},
          {"link_id", T::kInteger, " REFERENCES links"},
          {"seq", T::kInteger},
          {"target_link_id", T::kInteger, " REFERENCES links"},
          {"cost", T::kInteger},
          {"cancelled", T::kInteger}}},
        {"meta", {{"key", T::kText, " PRIMARY KEY"}, {"value", T::kAny}}},
        {"notices",
         {{"seq", T::kInteger, " PRIMARY KEY"},
          {"code", T::kText},
          {"severity", T::kText},
          {"section", T::kText},
          {"record", T::kInteger},
          {"file_offset", T::kInteger},
          {"message", T::kText}}},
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

}  // namespace kest::exporting::schema
