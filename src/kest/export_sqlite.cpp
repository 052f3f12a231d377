// The SQLite database of an export: the schema below is what users' queries
// are written against, so it changes only with the export format's version
// (PRAGMA user_version). Everything is written in one transaction through
// prepared statements; the indexes are made after the rows, which is faster
// than keeping them up to date row by row.
#ifdef KEST_HAVE_SQLITE

#include <sqlite3.h>

#include "kest/export.h"
#include "kest/export_schema.h"

namespace kest::exporting {

namespace {

// The tables, from the one schema; STRICT where the library has it.
std::string Tables() {
    const bool strict = sqlite3_libversion_number() >= 3037000;
    std::string sql;
    for (const schema::Table& t : schema::Tables()) sql += schema::CreateTable(t, strict);
    return sql;
}

// route_members (route_id) is served by its primary key; stations and routes
// are looked up by name. A node's own link always exists (the node is in its
// chain), so the views join it without LEFT: the planner may then start
// from the station named and reach the nodes through the indexes. Every
// other reference may be missing in a file with errors (--lenient), and a
// LEFT JOIN keeps such a row with NULL names.
constexpr const char* kIndexesAndViews = R"(
CREATE INDEX route_members_station ON route_members (station_id);
CREATE INDEX links_station ON links (station_id);
CREATE INDEX links_route ON links (route_id);
CREATE INDEX nodes_link ON nodes (link_id);
CREATE INDEX nodes_target ON nodes (target_link_id);
CREATE INDEX stations_name ON stations (name);
CREATE INDEX stations_reading ON stations (reading);
CREATE INDEX routes_name ON routes (name);
CREATE VIEW transfers AS
SELECT s.name AS station, r.name AS route, ts.name AS target_station, tr.name AS target_route,
       n.cost AS cost
FROM nodes AS n
JOIN links AS l ON l.id = n.link_id
LEFT JOIN links AS t ON t.id = n.target_link_id
LEFT JOIN stations AS s ON s.id = l.station_id
LEFT JOIN routes AS r ON r.id = l.route_id
LEFT JOIN stations AS ts ON ts.id = t.station_id
LEFT JOIN routes AS tr ON tr.id = t.route_id
WHERE n.cancelled = 0
ORDER BY n.link_id, n.seq;
CREATE VIEW route_stations AS
SELECT r.name AS route, m.seq AS seq, s.name AS station, m.position AS position
FROM route_members AS m
JOIN routes AS r ON r.id = m.route_id
LEFT JOIN stations AS s ON s.id = m.station_id
ORDER BY m.route_id, m.seq;
)";

class Db {
  public:
    ~Db() { sqlite3_close(db_); }
    // A database in memory (SQLite's memdb file system), the bytes of which
    // Serialize hands over: a file is written only once it is complete.
    bool Open() {
        // One thread uses the connection: no locking per call.
        return Check(sqlite3_open_v2("export.db", &db_,
                                     SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                     "memdb"),
                     "open");
    }
    bool Exec(const char* sql) {
        return Check(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr), sql);
    }
    bool Close() {
        const int rc = sqlite3_close(db_);
        if (rc == SQLITE_OK) db_ = nullptr;
        return Check(rc, "close");
    }
    bool Check(int rc, const char* what) {
        if (rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW) return true;
        if (error_.empty())
            error_ = std::string("SQLite: ") + (db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc)) +
                     " (" + std::string(what).substr(0, 60) + ")";
        return false;
    }
    // The database's bytes as a file holds them; empty after an error.
    std::string Serialize() {
        sqlite3_int64 size = 0;
        unsigned char* bytes = sqlite3_serialize(db_, "main", &size, SQLITE_SERIALIZE_NOCOPY);
        if (bytes == nullptr) {
            Check(SQLITE_NOMEM, "serialize");
            return {};
        }
        return std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(size));
    }
    sqlite3* handle() { return db_; }
    const std::string& error() const { return error_; }

  private:
    sqlite3* db_ = nullptr;
    std::string error_;
};

// The rows of one table, inserted through a prepared statement that takes
// kBatch rows at a time (SQLite runs one statement of many rows some times
// faster than as many statements of one row); the last rows go through a
// statement of their own count. Values are held until their statement runs,
// so texts and blobs must outlive Flush().
class Insert {
  public:
    Insert(Db& db, const char* table)
        : db_(db), table_(table), columns_(static_cast<int>(schema::Get(table).columns.size())) {
        values_.reserve(static_cast<std::size_t>(kBatch * columns_));
    }
    ~Insert() {
        sqlite3_finalize(batch_);
        sqlite3_finalize(rest_);
    }

    Insert& Int(int64_t v) { return Add({Value::kInt, v, nullptr, 0}); }
    Insert& IntOrNull(int64_t v, bool null) { return null ? Null() : Int(v); }
    Insert& Null() { return Add({Value::kNull, 0, nullptr, 0}); }
    Insert& Str(std::string_view s) {
        return Add({Value::kText, 0, s.empty() ? "" : s.data(), static_cast<int>(s.size())});
    }
    // A blob of zero bytes is still a blob (an empty name), never NULL.
    Insert& Blob(std::string_view b) {
        return Add({Value::kBlob, 0, b.empty() ? "" : b.data(), static_cast<int>(b.size())});
    }
    Insert& Name(const Export& e, Text t) {
        Str(e.Utf8(t));
        return t.fetched() ? Blob(e.Sjis(t)) : Null();
    }
    // Ends a row; runs the batch when it is full.
    bool Row() {
        if (++rows_ == kBatch) return Run(&batch_);
        return ok_;
    }
    // Runs the rows not yet inserted.
    bool Flush() { return rows_ == 0 ? ok_ : Run(&rest_); }

  private:
    static constexpr int kBatch = 64;
    struct Value {
        enum Kind { kInt, kNull, kText, kBlob } kind;
        int64_t i;
        const char* p;
        int n;
    };

    Insert& Add(const Value& v) {
        values_.push_back(v);
        return *this;
    }

    bool Run(sqlite3_stmt** stmt) {
        if (ok_ && *stmt == nullptr) {
            std::string sql = std::string("INSERT INTO ") + table_ + " VALUES ";
            for (int r = 0; r < rows_; ++r) {
                sql += r == 0 ? "(" : ", (";
                for (int c = 0; c < columns_; ++c) sql += c == 0 ? "?" : ", ?";
                sql += ")";
            }
            ok_ =
                db_.Check(sqlite3_prepare_v2(db_.handle(), sql.c_str(), -1, stmt, nullptr), table_);
        }
        for (std::size_t k = 0; ok_ && k < values_.size(); ++k) {
            const Value& v = values_[k];
            const int at = static_cast<int>(k) + 1;
            int rc = SQLITE_OK;
            switch (v.kind) {
                case Value::kInt: rc = sqlite3_bind_int64(*stmt, at, v.i); break;
                case Value::kNull: rc = sqlite3_bind_null(*stmt, at); break;
                case Value::kText:
                    rc = sqlite3_bind_text(*stmt, at, v.p, v.n, SQLITE_STATIC);
                    break;
                case Value::kBlob:
                    rc = sqlite3_bind_blob(*stmt, at, v.p, v.n, SQLITE_STATIC);
                    break;
            }
            ok_ = db_.Check(rc, table_);
        }
        if (ok_) ok_ = db_.Check(sqlite3_step(*stmt), table_);
        if (ok_) ok_ = db_.Check(sqlite3_reset(*stmt), table_);
        values_.clear();
        rows_ = 0;
        return ok_;
    }

    Db& db_;
    const char* table_;
    int columns_;
    sqlite3_stmt* batch_ = nullptr;
    sqlite3_stmt* rest_ = nullptr;
    std::vector<Value> values_;
    int rows_ = 0;
    bool ok_ = true;
};

bool Fill(Db& db, const Export& e) {
    {
        Insert ins(db, "stations");
        for (const StationRow& s : e.stations) {
            ins.Int(s.id).Str(e.Utf8(s.name));
            if (s.has_reading)
                ins.Str(e.Utf8(s.reading));
            else
                ins.Null();
            if (s.name.fetched())
                ins.Blob(e.Sjis(s.name));
            else
                ins.Null();
            if (s.has_reading && s.reading.fetched())
                ins.Blob(e.Sjis(s.reading));
            else
                ins.Null();
            ins.IntOrNull(s.name_rank, s.name_rank < 0)
                .IntOrNull(s.reading_rank, s.reading_rank < 0);
            if (!ins.Row()) return false;
        }
        if (!ins.Flush()) return false;
    }
    {
        Insert ins(db, "routes");
        Insert mem(db, "route_members");
        for (const RouteRow& r : e.routes) {
            ins.Int(r.id)
                .Name(e, r.name)
                .Int(r.transfer_cost)
                .Int(r.ring)
                .Int(r.company_len)
                .Int(r.flags);
            if (!ins.Row()) return false;
            for (std::size_t j = 0; j < r.members_size; ++j) {
                const MemberRow& m = e.members[r.members_at + j];
                mem.Int(r.id).Int(static_cast<int64_t>(j)).Int(m.station).Int(m.position);
                if (!mem.Row()) return false;
            }
        }
        if (!ins.Flush() || !mem.Flush()) return false;
    }
    {
        Insert ins(db, "links");
        for (const LinkRow& l : e.links) {
            if (!ins.Int(l.id).Int(l.station).Int(l.route).Row()) return false;
        }
        if (!ins.Flush()) return false;
    }
    {
        Insert ins(db, "nodes");
        for (const NodeRow& n : e.nodes) {
            ins.Int(n.id)
                .Int(n.link)
                .IntOrNull(n.seq, n.seq < 0)
                .Int(n.target)
                .Int(n.cost)
                .Int(n.cancelled ? 1 : 0);
            if (!ins.Row()) return false;
        }
        if (!ins.Flush()) return false;
    }
    {
        // The rows outlive the statement that binds their texts.
        const std::vector<MetaEntry> rows = MetaRows(e);
        Insert ins(db, "meta");
        for (const MetaEntry& m : rows) {
            ins.Str(m.key);
            if (const auto* v = std::get_if<int64_t>(&m.value))
                ins.Int(*v);
            else
                ins.Str(std::get<std::string>(m.value));
            if (!ins.Row()) return false;
        }
        if (!ins.Flush()) return false;
    }
    {
        Insert ins(db, "notices");
        for (std::size_t i = 0; i < e.notices.size(); ++i) {
            const dataset::Notice& n = e.notices[i];
            ins.Int(static_cast<int64_t>(i))
                .Str(n.code)
                .Str(dataset::SeverityName(n.severity))
                .Str(n.section)
                .IntOrNull(n.index, n.index < 0)
                .IntOrNull(n.offset, n.offset < 0)
                .Str(n.message);
            if (!ins.Row()) return false;
        }
        if (!ins.Flush()) return false;
    }
    return true;
}

}  // namespace

bool WriteSqlite(const Export& e, const std::function<bool(std::string_view)>& sink, std::string* error) {
    Db db;
    // The database is built in memory and thrown away on any failure: no
    // journal is needed while it is written. A cache that holds the whole
    // database (some 6 MB for the largest file) keeps pages from being
    // spilled and read back before the commit.
    const bool ok =
        db.Open() && db.Exec("PRAGMA journal_mode = OFF") &&
        db.Exec("PRAGMA synchronous = OFF") && db.Exec("PRAGMA locking_mode = EXCLUSIVE") &&
        db.Exec("PRAGMA cache_size = -65536") && db.Exec("PRAGMA temp_store = MEMORY") &&
        db.Exec(("PRAGMA user_version = " + std::to_string(kFormatVersion)).c_str()) &&
        db.Exec("BEGIN") && db.Exec(Tables().c_str()) && Fill(db, e) && db.Exec(kIndexesAndViews) &&
        db.Exec("COMMIT");
    const std::string bytes = ok ? db.Serialize() : std::string();
    if (!ok || bytes.empty() || !db.Close()) {
        *error = db.error();
        return false;
    }
    return sink(bytes);
}

}  // namespace kest::exporting

#endif  // KEST_HAVE_SQLITE
