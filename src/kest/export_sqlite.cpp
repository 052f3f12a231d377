// The SQLite database of an export: the schema below is what users' queries
// are written against, so it changes only with the export format's version
// (PRAGMA user_version). Everything is written in one transaction through
// prepared statements; the indexes are made after the rows, which is faster
// than keeping them up to date row by row.
#ifdef KEST_HAVE_SQLITE

#include <sqlite3.h>

#include "export.h"

namespace kest::exporting {

namespace {

constexpr const char* kTables = R"(
CREATE TABLE stations (
    id INTEGER PRIMARY KEY,
    name TEXT,
    reading TEXT,
    name_sjis BLOB,
    reading_sjis BLOB,
    name_rank INTEGER,
    reading_rank INTEGER
);
CREATE TABLE routes (
    id INTEGER PRIMARY KEY,
    name TEXT,
    name_sjis BLOB,
    transfer_cost INTEGER,
    ring INTEGER,
    company_len INTEGER,
    flags INTEGER
);
CREATE TABLE route_members (
    route_id INTEGER REFERENCES routes,
    seq INTEGER,
    station_id INTEGER REFERENCES stations,
    position INTEGER,
    PRIMARY KEY (route_id, seq)
);
CREATE TABLE links (
    id INTEGER PRIMARY KEY,
    station_id INTEGER REFERENCES stations,
    route_id INTEGER REFERENCES routes
);
CREATE TABLE nodes (
    id INTEGER PRIMARY KEY,
    link_id INTEGER REFERENCES links,
    seq INTEGER,
    target_link_id INTEGER REFERENCES links,
    cost INTEGER,
    cancelled INTEGER
);
CREATE TABLE meta (
    key TEXT PRIMARY KEY,
    value
);
CREATE TABLE notices (
    seq INTEGER PRIMARY KEY,
    code TEXT,
    severity TEXT,
    section TEXT,
    record INTEGER,
    file_offset INTEGER,
    message TEXT
);
)";

// route_members (route_id) is served by its primary key.
constexpr const char* kIndexesAndViews = R"(
CREATE INDEX route_members_station ON route_members (station_id);
CREATE INDEX links_station ON links (station_id);
CREATE INDEX links_route ON links (route_id);
CREATE INDEX nodes_link ON nodes (link_id);
CREATE INDEX nodes_target ON nodes (target_link_id);
CREATE VIEW transfers AS
SELECT s.name AS station, r.name AS route, ts.name AS target_station, tr.name AS target_route,
       n.cost AS cost
FROM nodes AS n
LEFT JOIN links AS l ON l.id = n.link_id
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
LEFT JOIN routes AS r ON r.id = m.route_id
LEFT JOIN stations AS s ON s.id = m.station_id
ORDER BY m.route_id, m.seq;
)";

class Db {
  public:
    ~Db() { sqlite3_close(db_); }
    bool Open(const std::string& path) {
        return Check(sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                                     nullptr),
                     path.c_str());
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
    sqlite3* handle() { return db_; }
    const std::string& error() const { return error_; }

  private:
    sqlite3* db_ = nullptr;
    std::string error_;
};

// One prepared INSERT; each Row() binds its values in order and runs it.
class Insert {
  public:
    Insert(Db& db, const char* sql) : db_(db), sql_(sql) {
        ok_ = db_.Check(sqlite3_prepare_v2(db_.handle(), sql, -1, &stmt_, nullptr), sql);
    }
    ~Insert() { sqlite3_finalize(stmt_); }

    Insert& Int(int64_t v) {
        if (ok_) ok_ = db_.Check(sqlite3_bind_int64(stmt_, ++col_, v), sql_);
        return *this;
    }
    Insert& IntOrNull(int64_t v, bool null) { return null ? Null() : Int(v); }
    Insert& Null() {
        if (ok_) ok_ = db_.Check(sqlite3_bind_null(stmt_, ++col_), sql_);
        return *this;
    }
    Insert& Str(std::string_view s) {
        if (ok_)
            ok_ = db_.Check(sqlite3_bind_text(stmt_, ++col_, s.empty() ? "" : s.data(),
                                              static_cast<int>(s.size()), SQLITE_STATIC),
                            sql_);
        return *this;
    }
    // A blob of zero bytes is still a blob (an empty name), never NULL.
    Insert& Blob(std::string_view b) {
        if (ok_)
            ok_ = db_.Check(sqlite3_bind_blob(stmt_, ++col_, b.empty() ? "" : b.data(),
                                              static_cast<int>(b.size()), SQLITE_STATIC),
                            sql_);
        return *this;
    }
    Insert& Name(const Text& t) {
        Str(t.utf8());
        return t.fetched ? Blob(t.sjis()) : Null();
    }
    bool Row() {
        if (ok_) ok_ = db_.Check(sqlite3_step(stmt_), sql_);
        if (ok_) ok_ = db_.Check(sqlite3_reset(stmt_), sql_);
        col_ = 0;
        return ok_;
    }
    bool ok() const { return ok_; }

  private:
    Db& db_;
    const char* sql_;
    sqlite3_stmt* stmt_ = nullptr;
    int col_ = 0;
    bool ok_ = false;
};

bool Fill(Db& db, const Export& e) {
    {
        Insert ins(db, "INSERT INTO stations VALUES (?, ?, ?, ?, ?, ?, ?)");
        for (const StationRow& s : e.stations) {
            ins.Int(s.id).Str(s.name.utf8());
            if (s.has_reading)
                ins.Str(s.reading.utf8());
            else
                ins.Null();
            if (s.name.fetched)
                ins.Blob(s.name.sjis());
            else
                ins.Null();
            if (s.has_reading && s.reading.fetched)
                ins.Blob(s.reading.sjis());
            else
                ins.Null();
            ins.IntOrNull(s.name_rank, s.name_rank < 0)
                .IntOrNull(s.reading_rank, s.reading_rank < 0);
            if (!ins.Row()) return false;
        }
        if (!ins.ok()) return false;
    }
    {
        Insert ins(db, "INSERT INTO routes VALUES (?, ?, ?, ?, ?, ?, ?)");
        Insert mem(db, "INSERT INTO route_members VALUES (?, ?, ?, ?)");
        for (const RouteRow& r : e.routes) {
            ins.Int(r.id)
                .Name(r.name)
                .Int(r.transfer_cost)
                .Int(r.ring)
                .Int(r.company_len)
                .Int(r.flags);
            if (!ins.Row()) return false;
            for (std::size_t j = 0; j < r.members.size(); ++j) {
                mem.Int(r.id)
                    .Int(static_cast<int64_t>(j))
                    .Int(r.members[j].station)
                    .Int(r.members[j].position);
                if (!mem.Row()) return false;
            }
        }
        if (!ins.ok() || !mem.ok()) return false;
    }
    {
        Insert ins(db, "INSERT INTO links VALUES (?, ?, ?)");
        for (const LinkRow& l : e.links) {
            if (!ins.Int(l.id).Int(l.station).Int(l.route).Row()) return false;
        }
        if (!ins.ok()) return false;
    }
    {
        Insert ins(db, "INSERT INTO nodes VALUES (?, ?, ?, ?, ?, ?)");
        for (const NodeRow& n : e.nodes) {
            ins.Int(n.id)
                .Int(n.link)
                .IntOrNull(n.seq, n.seq < 0)
                .Int(n.target)
                .Int(n.cost)
                .Int(n.cancelled ? 1 : 0);
            if (!ins.Row()) return false;
        }
        if (!ins.ok()) return false;
    }
    {
        Insert ins(db, "INSERT INTO meta VALUES (?, ?)");
        for (const MetaEntry& m : e.meta) {
            ins.Str(m.key);
            if (const auto* v = std::get_if<int64_t>(&m.value))
                ins.Int(*v);
            else
                ins.Str(std::get<std::string>(m.value));
            if (!ins.Row()) return false;
        }
        if (!ins.ok()) return false;
    }
    {
        Insert ins(db, "INSERT INTO notices VALUES (?, ?, ?, ?, ?, ?, ?)");
        for (std::size_t i = 0; i < e.notices.size(); ++i) {
            const dataset::Notice& n = e.notices[i];
            const std::string severity = dataset::SeverityName(n.severity);
            ins.Int(static_cast<int64_t>(i))
                .Str(n.code)
                .Str(severity)
                .Str(n.section)
                .IntOrNull(n.index, n.index < 0)
                .IntOrNull(n.offset, n.offset < 0)
                .Str(n.message);
            if (!ins.Row()) return false;
        }
        if (!ins.ok()) return false;
    }
    return true;
}

}  // namespace

bool WriteSqlite(const Export& e, const std::string& path, std::string* error) {
    Db db;
    // The database is a fresh temporary that is thrown away on any failure:
    // no journal and no syncing are needed while it is written.
    const bool ok = db.Open(path) && db.Exec("PRAGMA journal_mode = OFF") &&
                    db.Exec("PRAGMA synchronous = OFF") &&
                    db.Exec(("PRAGMA user_version = " + std::to_string(kFormatVersion)).c_str()) &&
                    db.Exec("BEGIN") && db.Exec(kTables) && Fill(db, e) &&
                    db.Exec(kIndexesAndViews) && db.Exec("COMMIT") && db.Close();
    if (!ok) *error = db.error();
    return ok;
}

}  // namespace kest::exporting

#endif  // KEST_HAVE_SQLITE
