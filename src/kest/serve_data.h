// kest serve: the files it serves. Each is read and checked once into a
// snapshot that never changes and that every request in flight shares; a
// file that changes on disk is read again when the next request asks for
// it, and requests already holding the old snapshot finish with it.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/reader.h"
#include "dataset/route_search.h"
#include "kest/check_format.h"

namespace kest::serve {

// Text as the search compares it: katakana (full and half width) as
// hiragana, full-width ASCII as ASCII, upper case as lower case. Bytes that
// are not UTF-8 stay as they are.
std::string Fold(std::string_view utf8);

// A route that serves a station, and the member's position on it.
struct StationUse {
    int32_t route = 0;
    int16_t position = 0;
};

struct Snapshot {
    Snapshot() = default;
    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;
    ~Snapshot();

    std::string path;         // as the user gave it
    uint64_t generation = 0;  // 1 for the first read, one more for each read again
    int64_t loaded_at = 0;    // when it was read, in seconds since the epoch
    uint64_t size = 0;        // bytes

    dataset::ReadResult read;
    check::FileReport report;  // what kest check says of it

    // The names in UTF-8 as kest shows them ("station #s" where there is
    // none), and their folded forms for the search.
    std::vector<std::string> station_name, route_name;
    std::vector<std::optional<std::string>> station_reading;
    std::vector<std::string> station_key, reading_key, route_key;
    // The names as JSON strings, quoted and escaped as every answer writes
    // them: a plan across the network names a thousand stations, and
    // writing them out ready is most of its cost.
    std::vector<std::string> station_json, route_json;

    std::vector<std::vector<StationUse>> routes_of;  // per station, in route order
    std::vector<std::vector<uint16_t>> links_of;     // per station: the links at it
    std::vector<std::vector<uint16_t>> route_links;  // per route: its links
    dataset::TransferGraph graph;
    // Per link of the graph, the part of the network it is in (links joined
    // by a node in either direction share one): no path leads from one part
    // to another, so a plan between two needs no search.
    std::vector<uint32_t> link_part;

    // The file's bytes in an anonymous file, from which the viewer's
    // reports are run as they stood when read; -1 where there is none.
    int bytes_fd = -1;
};

// Whether a path may lead from a link of station from to one of station
// to: false only where none can, their links being in different parts.
bool MayConnect(const Snapshot& s, int32_t from, int32_t to);

// The snapshot of data read from bytes (the file's name as given, for what
// is shown). Never fails: a damaged file gives what the reader decoded.
std::shared_ptr<const Snapshot> MakeSnapshot(const std::string& path, std::span<const uint8_t> bytes,
                                             uint64_t generation);

class ServedFile {
  public:
    explicit ServedFile(std::string path) : path_(std::move(path)) {}
    // A file served as a snapshot already made, never read from disk.
    ServedFile(std::string path, std::shared_ptr<const Snapshot> held)
        : path_(std::move(path)), snapshot_(std::move(held)), held_(true) {}

    // The first read; false (the reason written on stderr) when the file
    // cannot be read.
    bool Load();

    struct Current {
        std::shared_ptr<const Snapshot> snapshot;
        // Why the file on disk is not what the snapshot shows (it changed
        // and cannot be read now); empty when it is.
        std::string stale;
    };
    // The snapshot of the file as it is on disk now, read again first when
    // it changed since the last read.
    Current Get();

    const std::string& path() const { return path_; }

  private:
    struct Stamp {
        int64_t mtime_ns = 0, size = -1, inode = 0, device = 0;
        bool operator==(const Stamp&) const = default;
    };
    static std::optional<Stamp> StampOf(const std::string& path);
    bool ReadIn(const Stamp& stamp, std::string* error);

    std::string path_;
    std::mutex mutex_;
    Stamp stamp_;
    std::shared_ptr<const Snapshot> snapshot_;
    std::string stale_;
    bool held_ = false;
};

// One search hit: 0 the whole text, 1 its start, 2 somewhere inside.
struct Hit {
    int32_t id = 0;
    int rank = 0;
    bool by_reading = false;
};

// Stations whose name or reading holds the query, best first (whole, start,
// inside; then by index); at most limit of them, *total set to how many
// there are in all.
std::vector<Hit> SearchStations(const Snapshot& s, std::string_view query, std::size_t limit,
                                std::size_t* total);
std::vector<Hit> SearchRoutes(const Snapshot& s, std::string_view query, std::size_t limit,
                              std::size_t* total);

}  // namespace kest::serve
