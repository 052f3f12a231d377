// kest export in process: the SQLite database through the library (the
// documented schema and example queries, foreign keys on generated data),
// and names that are hard to carry (bytes that do not decode, control
// characters) through JSON.
#include <gtest/gtest.h>

#include <fstream>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>

#include "dataset/cp932.h"
#include "dataset/desc.h"
#include "dataset/reader.h"
#include "export_support.h"
#include "fixtures.h"
#include "kest/export.h"
#include "testkit/testkit.h"

#ifdef KEST_HAVE_SQLITE
#include <sqlite3.h>
#endif

namespace {

namespace fs = std::filesystem;
namespace exp = kesttest::exp;
using kest::exporting::Collect;
using kest::exporting::Export;

// Takes the long way round: the set is built to bytes, read back and checked, so the export holds
// what a reader of the file gets, raw name pools included, and not the model's own strings. A
// build that gives no image is dereferenced here, so callers pass only sets that can be built.
Export ExportOf(const dataset::DataSet& ds, bool* errors = nullptr) {
    const dataset::Image img = *dataset::Build(ds);
    const dataset::ReadResult r = dataset::Read(img.bytes);
    std::vector<dataset::Notice> notices = dataset::Check(r);
    // Asked before the next line moves the notices away; after the move the vector's content can't
    // be relied on.
    if (errors != nullptr) *errors = dataset::HasErrors(notices);
    return Collect(r.data, std::move(notices), "test.dat");
}

// A directory of this test process's files, removed when the process ends.
std::string TempPath(const std::string& name) {
    // The process id in the name keeps test processes that run side by side out of each other's
    // files.
    struct Dir {
        fs::path path = fs::temp_directory_path() / ("kest_lib_export." + std::to_string(getpid()));
        Dir() { fs::create_directories(path); }
        ~Dir() {
            // The overload with an error code doesn't throw for a failed removal, which inside a
            // destructor would end the process.
            std::error_code ec;
            fs::remove_all(path, ec);
        }
    };
    // Built on the first call and destroyed at exit, so all tests of the process share one
    // directory and a name used twice is the same file.
    static const Dir dir;
    return (dir.path / name).string();
}

TEST(ExportLib, NamesThatDoNotDecodeKeepTheirBytesAndStayValidJson) {
    dataset::DataSet ds = kesttest::Small();
    // Names 0 to 5: a byte that starts no character, control characters
    // and JSON's own specials, a lead byte cut by the terminator, a
    // half-width katakana, a trail byte 0x5C, an empty name.
    const std::vector<std::string> names = {"\x80", "a\x01\t\"\\/", "\x93", "\xB1", "\x95\x5C", ""};
    std::string text;
    std::vector<uint16_t> index;
    for (const std::string& n : names) {
        // The offset is taken before the name is appended, so it points at the name's first byte.
        // The six names start at 0, 2, 9, 11, 13 and 16, and the last is a lone terminator, 17
        // bytes in all.
        index.push_back(static_cast<uint16_t>(text.size()));
        text += n;
        text += '\0';
    }
    ds.raw_name_index = index;
    ds.raw_name_text = text;
    const Export e = ExportOf(ds);
    // The parser throws on malformed JSON and on bytes that aren't UTF-8, so getting past this
    // line is already the proof that the output is valid.
    const nlohmann::json j = nlohmann::json::parse(kest::exporting::ToJson(e));
    // EF BF BD is U+FFFD, the replacement character. The trail byte of 表 is 0x5C, an ASCII
    // backslash, so escaping before decoding would break that name.
    const char* const utf8[] = {"\xEF\xBF\xBD", "a\x01\t\"\\/", "\xEF\xBF\xBD", "ｱ", "表", ""};
    // Station 0 has names 0 and 1, station 1 names 2 and 3, station 2 name
    // 4 and no reading, the route name 5.
    const nlohmann::json& st = j["stations"];
    EXPECT_EQ(st[0]["name"], utf8[0]);
    EXPECT_EQ(st[0]["reading"], utf8[1]);
    EXPECT_EQ(st[1]["name"], utf8[2]);
    EXPECT_EQ(st[1]["reading"], utf8[3]);
    EXPECT_EQ(st[2]["name"], utf8[4]);
    EXPECT_EQ(j["routes"][0]["name"], utf8[5]);
    // Names 0 and 2 both decode to the replacement character, and only these hex fields still tell
    // 80 from 93.
    EXPECT_EQ(st[0]["name_sjis"], "80");
    EXPECT_EQ(st[0]["reading_sjis"], kest::exporting::Hex(names[1]));
    EXPECT_EQ(st[1]["name_sjis"], "93");
    EXPECT_EQ(st[2]["name_sjis"], "955c");
    EXPECT_EQ(j["routes"][0]["name_sjis"], "");
}

#ifdef KEST_HAVE_SQLITE

class Db {
  public:
    // Opening succeeds for a path with no file too, giving an empty database, so a file that
    // wasn't written shows up in the queries and not here.
    explicit Db(const std::string& path) { EXPECT_EQ(sqlite3_open(path.c_str(), &db_), SQLITE_OK); }
    ~Db() { sqlite3_close(db_); }
    // The rows as the sqlite3 shell lists them: columns joined by |, NULL empty.
    std::string Query(const std::string& sql) {
        std::string out;
        char* err = nullptr;
        // The callback has to be a plain C function pointer, so the lambda captures nothing and
        // reaches the output string through the void pointer. It runs once per row.
        const int rc = sqlite3_exec(
            db_, sql.c_str(),
            [](void* o, int n, char** values, char**) {
                auto* s = static_cast<std::string*>(o);
                for (int i = 0; i < n; ++i) {
                    if (i > 0) *s += '|';
                    if (values[i] != nullptr) *s += values[i];
                }
                *s += '\n';
                // Any other value would stop the query and make the call return SQLITE_ABORT.
                return 0;
            },
            &out, &err);
        EXPECT_EQ(rc, SQLITE_OK) << sql << ": " << (err ? err : "");
        // The message belongs to SQLite's allocator and is freed only after the check above has
        // printed it; freeing null does nothing.
        sqlite3_free(err);
        return out;
    }

  private:
    sqlite3* db_ = nullptr;
};

std::string WriteDb(const Export& e, const std::string& name) {
    const std::string path = TempPath(name);
    // Names are reused, as gen.db is for each seed, and a leftover file would let a failed write
    // pass on the previous database.
    fs::remove(path);
    std::string error;
    const bool wrote = kest::exporting::WriteSqlite(
        e,
        [&path](std::string_view bytes) {
            // Each call opens the file afresh and truncates it, so the bytes of one call replace
            // those of an earlier one.
            std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            return true;
        },
        &error);
    EXPECT_TRUE(wrote) << error;
    return path;
}

// The fenced blocks of a document: info string -> bodies, in order.
std::vector<std::pair<std::string, std::string>> Fences(const std::string& path) {
    std::vector<std::pair<std::string, std::string>> out;
    const std::string text = exp::ReadText(path);
    std::size_t at = 0;
    while ((at = text.find("```", at)) != std::string::npos) {
        const std::size_t info_end = text.find('\n', at);
        // Searching from the newline that ends the info string lets an empty block match, since
        // that newline may be the one before the closing fence.
        const std::size_t body_end = text.find("\n```", info_end);
        if (info_end == std::string::npos || body_end == std::string::npos) break;
        // The body keeps its last newline, the form in which Query ends a row. In a block "sql"
        // holding SELECT 1; the info ends at 6 and the body at 16, so ten characters from 7 are
        // taken.
        out.emplace_back(text.substr(at + 3, info_end - at - 3),
                         text.substr(info_end + 1, body_end - info_end));
        // Moves past the closing fence, which would otherwise be taken for the opening of the next
        // block.
        at = text.find('\n', body_end + 4);
        if (at == std::string::npos) break;
    }
    return out;
}

TEST(ExportLib, TheDocumentedSchemaAndQueriesHoldOnTheSample) {
    // Starts as true so that the check below passes only if ExportOf has really written the
    // result.
    bool errors = true;
    const Export e = ExportOf(dataset::ParseDescFile(KEST_SAMPLE_DESC), &errors);
    EXPECT_FALSE(errors);
    Db db(WriteDb(e, "sample.db"));
    const std::string doc = std::string(KEST_SOURCE_DIR) + "/docs/export.md";
    const auto fences = Fences(doc);
    // The schema block is the one plain sql block: it is what the database holds.
    std::string schema;
    for (const auto& [info, body] : fences)
        if (info == "sql") schema = body;
    // Compares text, so the document must match in wording, spacing and order of statements.
    // Indexes that SQLite makes by itself have NULL for sql and are left out.
    EXPECT_EQ(db.Query("SELECT sql || ';' FROM sqlite_master WHERE sql IS NOT NULL"), schema);
    EXPECT_EQ(db.Query("PRAGMA user_version"), "1\n");
    std::size_t examples = 0;
    for (const char* file : {"/docs/export.md", "/README.md"}) {
        const auto blocks = Fences(std::string(KEST_SOURCE_DIR) + file);
        // Written as i + 1 < size because size() - 1 would wrap around for a document without
        // blocks.
        for (std::size_t i = 0; i + 1 < blocks.size(); ++i) {
            if (blocks[i].first != "sql example" || blocks[i + 1].first != "text") continue;
            EXPECT_EQ(db.Query(blocks[i].second), blocks[i + 1].second) << blocks[i].second;
            ++examples;
        }
    }
    // Keeps the loop from passing with nothing compared, as it would if the info strings in the
    // documents changed.
    EXPECT_GE(examples, 8u);
    EXPECT_EQ(db.Query("PRAGMA foreign_key_check"), "");
    EXPECT_EQ(db.Query("PRAGMA integrity_check"), "ok\n");
}

TEST(ExportLib, ForeignKeysAreCleanOnEveryFileWithoutErrors) {
    for (uint32_t seed = 1; seed <= 150; ++seed) {
        bool errors = true;
        const Export e = ExportOf(exp::Generate(seed), &errors);
        ASSERT_FALSE(errors) << "seed " << seed;
        Db db(WriteDb(e, "gen.db"));
        EXPECT_EQ(db.Query("PRAGMA foreign_key_check"), "") << "seed " << seed;
        // Each table holds every record.
        std::size_t members = 0;
        for (const auto& r : e.routes) members += r.members_size;
        // Five scalar subqueries make one row, so a single comparison covers the five tables.
        EXPECT_EQ(db.Query("SELECT (SELECT COUNT(*) FROM stations), (SELECT COUNT(*) FROM routes), "
                           "(SELECT COUNT(*) FROM route_members), (SELECT COUNT(*) FROM links), "
                           "(SELECT COUNT(*) FROM nodes)"),
                  std::to_string(e.stations.size()) + "|" + std::to_string(e.routes.size()) + "|" +
                      std::to_string(members) + "|" + std::to_string(e.links.size()) + "|" +
                      std::to_string(e.nodes.size()) + "\n")
            << "seed " << seed;
        // The transfers are the nodes that are not cancelled.
        std::size_t live = 0;
        for (const auto& n : e.nodes) live += !n.cancelled;
        EXPECT_EQ(db.Query("SELECT COUNT(*) FROM transfers WHERE station IS NOT NULL AND "
                           "target_route IS NOT NULL"),
                  std::to_string(live) + "\n");
        // Stops at the first seed that fails, whose messages would otherwise drown among those of
        // later seeds.
        if (HasFailure()) break;
    }
}

// Tables of several full batches of rows and a remainder: every row in
// its place.
TEST(ExportLib, EveryRowOfALargeTableArrives) {
    dataset::DataSet ds;
    for (int i = 0; i < 200; ++i)
        ds.stations.push_back({"駅" + std::to_string(i),
                               i % 3 == 0 ? std::nullopt : std::optional<std::string>("えき")});
    ds.routes = {{"線", 0, 0, 0, 0, {}}};
    for (int i = 0; i < 131; ++i) {
        ds.routes[0].members.push_back({static_cast<int16_t>(i), static_cast<int16_t>(i)});
        // The links form a ring: link i has one entry leading to link i + 1, and link 130 leads
        // back to 0. Each target exists, so the foreign keys hold, and the cost i shows a row that
        // landed under the wrong link.
        ds.links.push_back({static_cast<int16_t>(i),
                            0,
                            {{static_cast<uint16_t>((i + 1) % 131), static_cast<uint16_t>(i)}}});
    }
    bool errors = true;
    const Export e = ExportOf(ds, &errors);
    ASSERT_FALSE(errors);
    Db db(WriteDb(e, "large.db"));
    // The expected rows follow from the index alone: station 0 gives "0|駅0|" with its NULL reading
    // empty, and link 130 gives "130|130|0|130".
    std::string names, members, links;
    for (int i = 0; i < 200; ++i)
        names +=
            std::to_string(i) + "|駅" + std::to_string(i) + "|" + (i % 3 == 0 ? "" : "えき") + "\n";
    for (int i = 0; i < 131; ++i) {
        members += std::to_string(i) + "|" + std::to_string(i) + "\n";
        links += std::to_string(i) + "|" + std::to_string(i) + "|" + std::to_string((i + 1) % 131) +
                 "|" + std::to_string(i) + "\n";
    }
    // The explicit order matters, as SQL promises none without it and the whole listing is
    // compared as one string.
    EXPECT_EQ(db.Query("SELECT id, name, reading FROM stations ORDER BY id"), names);
    EXPECT_EQ(db.Query("SELECT seq, station_id FROM route_members ORDER BY seq"), members);
    EXPECT_EQ(
        db.Query(
            "SELECT l.id, l.station_id, n.target_link_id, n.cost FROM links AS l JOIN nodes AS n "
            "ON n.link_id = l.id ORDER BY l.id"),
        links);
    EXPECT_EQ(db.Query("PRAGMA foreign_key_check"), "");
}

#endif  // KEST_HAVE_SQLITE

}  // namespace
