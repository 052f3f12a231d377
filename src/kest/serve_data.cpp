/*
 * Turns the bytes of a data file into a Snapshot holding what the endpoints read: records, check
 * report, names, folded search keys, reverse indexes and the transfer graph with its parts. A
 * changed file gets a new Snapshot with the next generation number instead of an update in place.
 * ServedFile guards the current one with a mutex and decides in Get whether to read the file
 * again, keeping the older snapshot if that fails. Searches fold the query as the keys were
 * folded, rank the matches and cut the sorted list.
 */
#include "kest/serve_data.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <nlohmann/json.hpp>

#include "dataset/check.h"
#include "dataset/labels.h"
#include "kest/cli.h"

namespace kest::serve {

namespace {

// The next code point of UTF-8 text from *i, or -1 (and one byte on) where
// the bytes there are not UTF-8.
int32_t NextCodePoint(std::string_view s, std::size_t* i) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(*i);
    // The top bits of the lead byte give the length, and a stray continuation byte gives 0. A
    // sequence cut off by the end of the text is refused here too, before its missing bytes could
    // be read.
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || *i + n > s.size()) {
        ++*i;
        return -1;
    }
    int32_t cp = n == 1 ? c : c & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
        if ((b(*i + k) & 0xC0) != 0x80) {
            // Steps over the lead byte alone, so that the byte that broke the sequence is tried as
            // a start of its own: in E3 41 42 the letters A and B survive.
            ++*i;
            return -1;
        }
        cp = (cp << 6) | (b(*i + k) & 0x3F);
    }
    *i += n;
    return cp;
}

// The inverse of NextCodePoint: か, 0x304B, splits into 3, 1 and 0x0B and is written as E3 81 8B.
// cp must not be negative.
void PutCodePoint(int32_t cp, std::string& out) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Half-width katakana U+FF66 to U+FF9D as hiragana (U+FF70, the long
// vowel mark, as the full-width one).
constexpr char16_t kHalfWidth[] =
    u"をぁぃぅぇぉゃゅょっーあいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもやゆよらりるれろわん";

// The voiced (and for は to ほ the semi-voiced) form of a hiragana, which
// follows it in the code table; 0 where it has none.
int32_t Voiced(int32_t cp, bool semi) {
    // は, ひ, ふ, へ and ほ stand three apart, each followed by its voiced and semi-voiced forms: は
    // 0x306F, ば 0x3070, ぱ 0x3071.
    const bool ha_row = cp >= 0x306F && cp <= 0x307B && (cp - 0x306F) % 3 == 0;
    if (semi) return ha_row ? cp + 2 : 0;
    if (ha_row) return cp + 1;
    if (cp == 0x3046) return 0x3094;  // う
    // か to ぢ step two; つ, て, と are one apart after the small っ.
    if (cp >= 0x304B && cp <= 0x3061 && (cp - 0x304B) % 2 == 0) return cp + 1;
    if (cp == 0x3064 || cp == 0x3066 || cp == 0x3068) return cp + 1;
    return 0;
}

}  // namespace

// Brings different spellings to one key, so that a plain substring search finds them: ｶﾞ, ガ and が
// all give が. Keys and queries must both pass through here, or they no longer meet.
std::string Fold(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    int32_t last = -1;       // the last code point written
    std::size_t last_at = 0;  // where it starts in out
    for (std::size_t i = 0; i < utf8.size();) {
        const std::size_t from = i;
        int32_t cp = NextCodePoint(utf8, &i);
        if (cp < 0) {
            // Bad bytes are copied unchanged, and last is reset so that a mark after them joins
            // nothing.
            out.append(utf8.substr(from, i - from));
            last = -1;
            continue;
        }
        if (cp >= 'A' && cp <= 'Z') cp += 'a' - 'A';
        else if (cp >= 0xFF01 && cp <= 0xFF5E) cp = cp - 0xFF01 + '!';
        else if (cp == 0x3000) cp = ' ';
        else if ((cp >= 0x30A1 && cp <= 0x30F6) || cp == 0x30FD || cp == 0x30FE) cp -= 0x60;
        else if (cp >= 0xFF66 && cp <= 0xFF9D) cp = kHalfWidth[cp - 0xFF66];
        // Full-width Ａ, U+FF21, has only now become 0x20 + 0x21 = 0x41, 'A', so letters are
        // lowered a second time.
        if (cp >= 'A' && cp <= 'Z') cp += 'a' - 'A';  // from full width
        // A voicing mark after its kana joins it, as a user types the two as one.
        const bool mark = cp == 0xFF9E || cp == 0x309B || cp == 0x3099;
        const bool semi = cp == 0xFF9F || cp == 0x309C || cp == 0x309A;
        if ((mark || semi) && last >= 0) {
            if (const int32_t v = Voiced(last, semi)) {
                // Cuts off the plain kana and writes the joined one in its place. Resetting last
                // keeps a second mark as a character of its own.
                out.resize(last_at);
                PutCodePoint(v, out);
                last = -1;
                continue;
            }
        }
        // A mark that joined nothing gets one spelling for its half-width, combining and spacing
        // forms.
        if (cp == 0xFF9E || cp == 0x3099) cp = 0x309B;
        if (cp == 0xFF9F || cp == 0x309A) cp = 0x309C;
        last_at = out.size();
        last = cp;
        PutCodePoint(cp, out);
    }
    return out;
}

// The snapshot owns the descriptor, so code that uses bytes_fd must hold the snapshot meanwhile.
Snapshot::~Snapshot() {
    if (bytes_fd >= 0) close(bytes_fd);
}

namespace {

// The name, key and JSON tables run parallel to the stations and routes of d, so one index fits
// them all.
void IndexRecords(const dataset::Data& d, Snapshot& s) {
    dataset::Labels labels(d);
    const std::size_t ns = d.stations.size(), nr = d.routes.size();
    s.station_name.reserve(ns);
    s.station_reading.reserve(ns);
    for (std::size_t i = 0; i < ns; ++i) {
        const auto id = static_cast<int32_t>(i);
        s.station_name.push_back(labels.Station(id));
        const std::optional<std::string_view> y = labels.StationReading(id);
        s.station_reading.push_back(y ? std::optional<std::string>(std::string(*y)) : std::nullopt);
        s.station_key.push_back(Fold(s.station_name.back()));
        // A station without a reading gets an empty key to keep the positions aligned;
        // SearchStations tests station_reading before using it.
        s.reading_key.push_back(y ? Fold(*y) : std::string());
    }
    for (std::size_t r = 0; r < nr; ++r) {
        s.route_name.push_back(labels.Route(static_cast<int32_t>(r)));
        s.route_key.push_back(Fold(s.route_name.back()));
    }
    const auto as_json = [](const std::string& text) {
        return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    };
    s.station_json.reserve(ns);
    for (const std::string& name : s.station_name) s.station_json.push_back(as_json(name));
    s.route_json.reserve(nr);
    for (const std::string& name : s.route_name) s.route_json.push_back(as_json(name));
    // Reverse tables from stations and routes to what refers to them. References outside the
    // tables are left out, and a station that a route lists twice gets two entries.
    s.routes_of.resize(ns);
    for (std::size_t r = 0; r < nr; ++r)
        for (const dataset::StoredMember& m : d.routes[r].members)
            if (m.station >= 0 && static_cast<std::size_t>(m.station) < ns)
                s.routes_of[static_cast<std::size_t>(m.station)].push_back({static_cast<int32_t>(r), m.pos});
    s.links_of.resize(ns);
    s.route_links.resize(nr);
    // Link numbers are stored in 16 bits, which relies on the file having at most 65536 links.
    for (std::size_t l = 0; l < d.links.size(); ++l) {
        const dataset::StoredLink& k = d.links[l];
        if (k.s_id >= 0 && static_cast<std::size_t>(k.s_id) < ns)
            s.links_of[static_cast<std::size_t>(k.s_id)].push_back(static_cast<uint16_t>(l));
        if (k.r_id >= 0 && static_cast<std::size_t>(k.r_id) < nr)
            s.route_links[static_cast<std::size_t>(k.r_id)].push_back(static_cast<uint16_t>(l));
    }
}

// The parts of the network, by joining the two ends of every edge.
std::vector<uint32_t> Parts(const dataset::TransferGraph& g) {
    // Each link starts as its own part, and every edge then merges two, whatever its direction.
    // With edges 0-2 and 2-5, first part[2] and then part[5] becomes 0.
    std::vector<uint32_t> part(g.links());
    for (uint32_t l = 0; l < part.size(); ++l) part[l] = l;
    const auto root = [&part](uint32_t l) {
        while (part[l] != l) l = part[l] = part[part[l]];
        return l;
    };
    for (uint32_t u = 0; u < part.size(); ++u)
        for (uint32_t e = g.first[u]; e < g.first[u + 1]; ++e) {
            const uint32_t a = root(u), b = root(g.edges[e].target);
            // The smaller root wins, so a part ends up numbered by its lowest link.
            if (a != b) part[std::max(a, b)] = std::min(a, b);
        }
    // Flattens the chains, so that MayConnect can compare entries directly.
    for (uint32_t l = 0; l < part.size(); ++l) part[l] = root(l);
    return part;
}

// An anonymous file holding the bytes, or -1.
int BytesFile(std::span<const uint8_t> bytes) {
    const int fd = memfd_create("kest-serve", MFD_CLOEXEC);
    if (fd < 0) return -1;
    std::size_t done = 0;
    // write may take fewer bytes than asked, so it continues from done. The file position ends up
    // behind the last byte; a reader must rewind or give its own offset.
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            close(fd);
            return -1;
        }
        done += static_cast<std::size_t>(n);
    }
    return fd;
}

}  // namespace

std::shared_ptr<const Snapshot> MakeSnapshot(const std::string& path, std::span<const uint8_t> bytes,
                                             uint64_t generation) {
    auto s = std::make_shared<Snapshot>();
    s->path = path;
    s->generation = generation;
    s->loaded_at = static_cast<int64_t>(std::time(nullptr));
    s->size = bytes.size();
    // The order matters: the report, the indexes and the graph are made from s->read, and the
    // parts from the graph.
    s->read = dataset::Read(bytes);
    s->report = check::CheckRead(path, s->read, dataset::CheckOptions{});
    IndexRecords(s->read.data, *s);
    s->graph = dataset::BuildTransferGraph(s->read.data);
    s->link_part = Parts(s->graph);
    s->bytes_fd = BytesFile(bytes);
    return s;
}

// A station's links may lie in several parts, and one in common is enough: {0, 3} and {1, 3} meet
// at 3. A station without links or outside the table gives false.
bool MayConnect(const Snapshot& s, int32_t from, int32_t to) {
    const auto parts = [&s](int32_t station) {
        std::vector<uint32_t> out;
        if (station < 0 || static_cast<std::size_t>(station) >= s.links_of.size()) return out;
        for (uint16_t l : s.links_of[static_cast<std::size_t>(station)])
            if (l < s.link_part.size()) out.push_back(s.link_part[l]);
        std::sort(out.begin(), out.end());
        return out;
    };
    // Sorted, so that a station of thousands of links costs no more than a scan.
    const std::vector<uint32_t> a = parts(from), b = parts(to);
    for (std::size_t i = 0, k = 0; i < a.size() && k < b.size();) {
        if (a[i] == b[k]) return true;
        a[i] < b[k] ? ++i : ++k;
    }
    return false;
}

// Inode and device reveal a file replaced by another under the same name, even with equal size and
// time.
std::optional<ServedFile::Stamp> ServedFile::StampOf(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return std::nullopt;
    Stamp s;
    s.mtime_ns = int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
    s.size = st.st_size;
    s.inode = static_cast<int64_t>(st.st_ino);
    s.device = static_cast<int64_t>(st.st_dev);
    return s;
}

// Load and Get call this with mutex_ held. The stamp is taken before the read, so a change during
// it makes the stamps differ at the next Get, which reads again.
bool ServedFile::ReadIn(const Stamp& stamp, std::string* error) {
    // As every command reads its input (its limits, its refusals, "-" for
    // standard input), with the reason on the server's standard error.
    const std::optional<cli::Bytes> bytes = cli::ReadFile(path_);
    // Snapshot and stamp stay as they were, so Get still has the older data to hand out.
    if (!bytes) {
        *error = path_ + " cannot be read now (the server's messages say why)";
        return false;
    }
    const uint64_t generation = snapshot_ ? snapshot_->generation + 1 : 1;
    snapshot_ = MakeSnapshot(path_, *bytes, generation);
    stamp_ = stamp;
    return true;
}

// Must succeed before the file is served, since Answer uses the snapshot without testing it.
bool ServedFile::Load() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string error;
    return ReadIn(StampOf(path_).value_or(Stamp{}), &error);
}

// The lock is held through a reread, so other requests for this file wait instead of reading it as
// well.
ServedFile::Current ServedFile::Get() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (held_) return {snapshot_, {}};
    // Standard input is read once.
    if (path_ == "-") return {snapshot_, stale_};
    const std::optional<Stamp> stamp = StampOf(path_);
    if (!stamp) {
        stale_ = path_ + " cannot be read now: " + std::strerror(errno);
    } else if (!(*stamp == stamp_)) {
        std::string error;
        stale_ = ReadIn(*stamp, &error) ? std::string() : error;
    }
    return {snapshot_, stale_};
}

namespace {

// rank of key against the folded query: 0 whole, 1 start, 2 inside, -1 none.
int Rank(const std::string& key, const std::string& q) {
    if (q.empty()) return 2;
    const std::size_t at = key.find(q);
    if (at == std::string::npos) return -1;
    if (at == 0) return key.size() == q.size() ? 0 : 1;
    return 2;
}

std::vector<Hit> Best(std::vector<Hit> hits, std::size_t limit, std::size_t* total) {
    *total = hits.size();
    // Equal ranks fall back to the index, which leaves no ties, so successive pages of one
    // snapshot neither overlap nor skip a hit.
    auto better = [](const Hit& a, const Hit& b) { return a.rank != b.rank ? a.rank < b.rank : a.id < b.id; };
    if (hits.size() > limit) {
        std::partial_sort(hits.begin(), hits.begin() + static_cast<std::ptrdiff_t>(limit), hits.end(), better);
        hits.resize(limit);
    } else {
        std::sort(hits.begin(), hits.end(), better);
    }
    return hits;
}

}  // namespace

std::vector<Hit> SearchStations(const Snapshot& s, std::string_view query, std::size_t limit,
                                std::size_t* total) {
    const std::string q = Fold(query);
    std::vector<Hit> hits;
    for (std::size_t i = 0; i < s.station_key.size(); ++i) {
        const int by_name = Rank(s.station_key[i], q);
        const int by_reading = s.station_reading[i] ? Rank(s.reading_key[i], q) : -1;
        if (by_name < 0 && by_reading < 0) continue;
        // The better rank counts and the name wins a tie: inside the name (2) but the whole
        // reading (0) gives rank 0 by reading.
        const bool reading = by_name < 0 || (by_reading >= 0 && by_reading < by_name);
        hits.push_back({static_cast<int32_t>(i), reading ? by_reading : by_name, reading});
    }
    return Best(std::move(hits), limit, total);
}

std::vector<Hit> SearchRoutes(const Snapshot& s, std::string_view query, std::size_t limit,
                              std::size_t* total) {
    const std::string q = Fold(query);
    std::vector<Hit> hits;
    for (std::size_t i = 0; i < s.route_key.size(); ++i)
        if (const int rank = Rank(s.route_key[i], q); rank >= 0) hits.push_back({static_cast<int32_t>(i), rank, false});
    return Best(std::move(hits), limit, total);
}

}  // namespace kest::serve
