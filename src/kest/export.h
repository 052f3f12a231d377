// kest export: the data set as the viewer holds it, gathered once into
// plain rows, and the three writers (JSON, CSV, SQLite) that turn the rows
// into files. The rows are what every format shows; the writers only lay
// them out.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "dataset/reader.h"

namespace kest::exporting {

// A name as the viewer fetches it: which of the export's distinct names
// (Export::names) it is. Where the viewer cannot fetch it (its number or
// its offset lies outside the name pool) it is none of them, and the
// formats show no bytes (JSON null, SQLite NULL) and an empty text.
struct Text {
    uint32_t slot = 0;  // 0: not fetched; else 1 + its place in Export::Names::spans
    bool fetched() const { return slot != 0; }
};

struct StationRow {
    int32_t id = 0;
    int32_t name_rank = -1;     // first position in the name order; -1: none
    int32_t reading_rank = -1;  // first position in the reading order; -1: none
    bool has_reading = false;   // false: yomi < 0, the station has no reading
    Text name;
    Text reading;
};

struct MemberRow {
    int16_t station = 0;
    int16_t position = 0;
};

struct RouteRow {
    int32_t id = 0;
    Text name;
    uint16_t transfer_cost = 0;  // as the viewer prints it
    uint8_t ring = 0;
    uint8_t company_len = 0;
    uint16_t flags = 0;
    // Its members in route order: Export::members[members_at ..
    // members_at + members_size).
    uint32_t members_at = 0;
    uint32_t members_size = 0;
};

struct NodeRow {
    int32_t id = 0;
    int32_t seq = -1;  // place in the link's chain from 0; -1 for a node no chain reaches
    uint16_t link = 0;
    uint16_t target = 0;
    uint16_t cost = 0;
    bool cancelled = false;
};

struct LinkRow {
    int32_t id = 0;
    int16_t station = 0;
    int16_t route = 0;
    // Its chain, node ids from the head: Export::chains[chain_at ..
    // chain_at + chain_size).
    uint32_t chain_at = 0;
    uint32_t chain_size = 0;
};

// One row of the meta table (CSV and SQLite): a number or a text.
struct MetaEntry {
    std::string key;
    std::variant<int64_t, std::string> value;
};

struct Export {
    std::string kest_version;
    struct Source {
        std::string file;  // the data file's name as given
        int64_t size = 0;  // its size in bytes
    } source;
    std::string magic_hex;  // the header's first four bytes
    struct HeaderField {
        const char* name;
        int64_t value;
    };
    std::vector<HeaderField> header;  // the numeric fields, in file order
    std::vector<StationRow> stations;
    std::vector<RouteRow> routes;
    std::vector<MemberRow> members;  // every route's members, one route after another
    std::vector<LinkRow> links;
    std::vector<NodeRow> nodes;
    std::vector<int32_t> chains;  // every link's chain, one after another
    std::vector<dataset::Notice> notices;

    // Every distinct name the rows show, each once: a name is a run of the
    // name text, and every name that starts at the same place of it is the
    // same. Shared between copies of the export.
    struct Names {
        struct Span {
            uint32_t sjis_at = 0, utf8_at = 0;
            uint16_t sjis_size = 0, utf8_size = 0;
        };
        std::string sjis;  // the name text as read
        std::string utf8;  // each name decoded, U+FFFD for a bad byte
        std::vector<Span> spans;
    };
    std::shared_ptr<const Names> names;

    // A name's bytes as the viewer writes them, and its text; both empty for
    // a name not fetched.
    std::string_view Sjis(Text t) const {
        if (!t.fetched()) return {};
        const Names::Span& s = names->spans[t.slot - 1];
        return std::string_view(names->sjis).substr(s.sjis_at, s.sjis_size);
    }
    std::string_view Utf8(Text t) const {
        if (!t.fetched()) return {};
        const Names::Span& s = names->spans[t.slot - 1];
        return std::string_view(names->utf8).substr(s.utf8_at, s.utf8_size);
    }
};

// What a file of this export format says it is, and its version.
inline constexpr const char* kFormatName = "kest-export";
inline constexpr int kFormatVersion = 1;

// The rows of what the reader decoded; source is the file's name as given.
Export Collect(const dataset::Data& data, std::vector<dataset::Notice> notices,
               const std::string& source);

// The rows of the meta table: format, format_version, kest_version,
// source_file, source_size, magic, then every header field.
std::vector<MetaEntry> MetaRows(const Export& e);

// Lower-case hex digits of the bytes, two per byte.
std::string Hex(const std::string& bytes);

// Takes the JSON document piece by piece; returns false to stop.
using JsonSink = std::function<bool(std::string_view)>;

// Writes the JSON document, ending in a line end, through sink, a piece of
// some 64 KiB at a time; false when the sink fails.
bool WriteJson(const Export& e, const JsonSink& sink);

// The whole JSON document in memory.
std::string ToJson(const Export& e);

// The CSV file names, one per table, in the order they are written.
const std::vector<std::string>& CsvFileNames();

// How the CSV files are written: as the data's exact bytes, or for a
// spreadsheet, with a UTF-8 byte order mark and every text that it would
// take as a formula (one that begins with =, +, -, @, a tab or CR) behind a
// leading ', which makes it text.
enum class CsvFor { kData, kSpreadsheet };

// Takes one CSV file whole: its name and its bytes; returns false to stop.
using CsvSink = std::function<bool(const std::string& name, std::string_view bytes)>;

// Hands every CSV file to sink, in the order of CsvFileNames(); false when
// the sink fails.
bool WriteCsv(const Export& e, const CsvSink& sink, CsvFor style = CsvFor::kData);

#ifdef KEST_HAVE_SQLITE
// Builds the database in memory, closes it, and hands its bytes to sink
// whole. False, with *error set, when SQLite fails (and false too when the
// sink does, with *error left empty).
bool WriteSqlite(const Export& e, const std::function<bool(std::string_view)>& sink, std::string* error);
#endif

}  // namespace kest::exporting
