// The endpoints of /api/ that answer from a snapshot's records: the files,
// the summary and the check, the search, one station, route or link, and
// route planning.
#include "kest/serve_api.h"

#include <algorithm>
#include <charconv>
#include <set>

#include "dataset/cp932.h"
#include "dataset/hex.h"

namespace kest::serve {

using json = nlohmann::ordered_json;

// Dumps on one line, with the keys in the order they were added. The status stays 200 and the type
// application/json unless the caller changes them, as Error does.
Reply JsonReply(const json& j) {
    Reply r;
    // A name that is not UTF-8 cannot reach here (names are decoded), but a
    // query echoed back can: its bad bytes become U+FFFD.
    r.body = j.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
    return r;
}

namespace {

// Undoes percent-encoding in one pass. '+' becomes a space, so a real plus sign has to arrive as
// %2B: hi = 2, lo = 11 and 2 * 16 + 11 = 43, which is '+'. On false *out holds only the part
// decoded so far. The bytes may form any sequence here; Answer tests them for UTF-8 later.
bool Decode(std::string_view text, std::string* out) {
    out->clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            *out += ' ';
        } else if (text[i] != '%') {
            *out += text[i];
        } else {
            // Both digits must lie inside the text: in "%4" i + 2 is 2, not below the size 2, so
            // hi and then lo become -1 and the escape is refused without reading past the end.
            const int hi = i + 2 < text.size() ? dataset::hex::Digit(text[i + 1]) : -1;
            const int lo = hi >= 0 ? dataset::hex::Digit(text[i + 2]) : -1;
            if (lo < 0) return false;
            *out += static_cast<char>(hi * 16 + lo);
            // The loop's own ++i then passes the last character of the escape.
            i += 2;
        }
    }
    return true;
}

}  // namespace

// Splits on '&' and then on the first '=' before decoding, so that an encoded %26 or %3D stays
// part of its name or value. "q=a=b&&x" gives q = "a=b" and x = "": a later '=' belongs to the
// value, an empty pair is skipped, and a name without '=' gets an empty value.
std::optional<Params> ParseQuery(std::string_view query, std::string* error) {
    Params p;
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        if (pair.empty()) continue;
        const std::size_t eq = pair.find('=');
        std::string name, value;
        // eq may be npos. substr(0, npos) is then the whole pair, and the test before the second
        // Decode keeps eq + 1, which would wrap to 0, from being used.
        if (!Decode(pair.substr(0, eq), &name) ||
            (eq != std::string_view::npos && !Decode(pair.substr(eq + 1), &value))) {
            *error = "a parameter holds a % that is not followed by two hex digits";
            return std::nullopt;
        }
        // The multimap keeps a repeated name, which lets api::Text see and refuse it.
        p.emplace(std::move(name), std::move(value));
    }
    return p;
}

// The message goes through JsonReply, so it may quote text from the request: quotes and control
// characters come out escaped.
Reply Error(int status, std::string_view message) {
    Reply r = JsonReply(json{{"error", std::string(message)}});
    r.status = status;
    return r;
}

namespace api {

// Here and in the helpers below, a value is the error reply to send at once and nullopt means
// carry on. Params is sorted by name, so of several unknown parameters the first in that order is
// reported.
std::optional<Reply> Unknown(const Params& p, std::initializer_list<std::string_view> allowed) {
    for (const auto& [name, value] : p)
        if (std::find(allowed.begin(), allowed.end(), name) == allowed.end())
            return Error(400, "unknown parameter '" + name + "'");
    return std::nullopt;
}

// *out is written only when the parameter is there, so what the caller put in it beforehand serves
// as the default. "q=" counts as given and makes it empty.
std::optional<Reply> Text(const Params& p, const char* name, std::string* out) {
    if (p.count(name) > 1) return Error(400, std::string("parameter '") + name + "' is given more than once");
    const auto it = p.find(name);
    if (it != p.end()) *out = it->second;
    return std::nullopt;
}

// *out is written only on success. Text runs first, so a repeated parameter is refused before its
// number is looked at.
std::optional<Reply> Int(const Params& p, const char* name, int64_t lo, int64_t hi, int64_t fallback,
                         int64_t* out) {
    std::string text;
    if (std::optional<Reply> e = Text(p, name, &text)) return e;
    // An empty text alone does not tell the two cases apart: a missing parameter takes the
    // fallback, while "limit=" is an error below.
    if (p.find(name) == p.end()) {
        *out = fallback;
        return std::nullopt;
    }
    int64_t v = 0;
    const char* end = text.data() + text.size();
    // from_chars takes no leading space or '+' and stops at the first character that does not fit,
    // so at must reach end: "12x" stops at the x and is refused. A number too large for int64_t is
    // reported through ec.
    const auto [at, ec] = std::from_chars(text.data(), end, v);
    if (text.empty() || ec != std::errc() || at != end || v < lo || v > hi)
        return Error(400, std::string("parameter '") + name + "' must be a whole number from " +
                              std::to_string(lo) + " to " + std::to_string(hi));
    *out = v;
    return std::nullopt;
}

// *station is set only when a single station was found. Plan then indexes the snapshot's tables
// with it without a further check.
std::optional<Reply> ResolveStation(const Snapshot& s, const std::string& text, int32_t* station) {
    const dataset::Data& d = s.read.data;
    const dataset::StationMatch m = dataset::FindStation(d, text);
    switch (m.kind) {
        case dataset::StationMatch::Kind::kFound: *station = m.station; return std::nullopt;
        case dataset::StationMatch::Kind::kNone:
            return Error(404, m.by_index ? "there is no station " + text + " (the file has " +
                                               std::to_string(d.stations.size()) + " stations)"
                                         : "no station is named or read \"" + text + "\"");
        case dataset::StationMatch::Kind::kAmbiguous: {
            Reply r = Error(400, "\"" + text + "\" is the " + (m.by_reading ? "reading" : "name") + " of " +
                                     std::to_string(m.candidates.size()) + " stations; name one as #INDEX");
            // The error body is parsed back so that the candidates can stand beside its "error"
            // key. Only the body is replaced; the 400 status stays.
            json j = json::parse(r.body);
            json c = json::array();
            for (int32_t k : m.candidates) c.push_back({{"station_id", k}, {"station", s.station_name[k]}});
            j["candidates"] = std::move(c);
            r.body = JsonReply(j).body;
            return r;
        }
    }
    // Reached only if kind holds none of the three values above, since each case returns.
    return Error(404, "no such station");
}

}  // namespace api

namespace {

// A station without a reading gives null, which a client can tell from an empty string.
json Reading(const Snapshot& s, int32_t station) {
    const std::optional<std::string>& y = s.station_reading[static_cast<std::size_t>(station)];
    return y ? json(*y) : json(nullptr);
}

// A station or route by its index in the tables; "station #s" where it is
// not in them (a file with errors).
std::string StationName(const Snapshot& s, int32_t id) {
    if (id >= 0 && static_cast<std::size_t>(id) < s.station_name.size()) return s.station_name[id];
    return "station #" + std::to_string(id);
}
std::string RouteName(const Snapshot& s, int32_t id) {
    if (id >= 0 && static_cast<std::size_t>(id) < s.route_name.size()) return s.route_name[id];
    return "route #" + std::to_string(id);
}

// Get is called on each file, so listing them also rereads those that changed on disk. The "file"
// number is the position in files, which the other endpoints take as their file parameter.
json FileList(serve::Files& files) {
    json list = json::array();
    for (std::size_t i = 0; i < files.size(); ++i) {
        const ServedFile::Current c = files[i]->Get();
        list.push_back({{"file", i},
                        {"name", c.snapshot->path},
                        {"size", c.snapshot->size},
                        {"generation", c.snapshot->generation},
                        {"loaded_at", c.snapshot->loaded_at},
                        {"stale", c.stale.empty() ? json(nullptr) : json(c.stale)}});
    }
    return json{{"files", std::move(list)}};
}

// stale is passed in because it belongs to the ServedFile, not to the snapshot: it tells why a
// newer state of the file could not be read. FileJson is called here just for its "kestview"
// value.
json Summary(const Snapshot& s, std::size_t file, const std::string& stale) {
    const dataset::Data& d = s.read.data;
    const check::Counts c = check::CountOf(s.report);
    json j = check::FileJson(s.report);
    json out = {{"file", file},
                {"name", s.path},
                {"size", s.size},
                {"generation", s.generation},
                {"loaded_at", s.loaded_at},
                {"stale", stale.empty() ? json(nullptr) : json(stale)},
                {"stations", d.stations.size()},
                {"routes", d.routes.size()},
                {"links", d.links.size()},
                {"nodes", d.nodes.size()},
                {"names", d.name_index.size()},
                {"name_text", d.name_text.size()},
                {"errors", c.errors},
                {"warnings", c.warnings},
                {"infos", c.infos},
                {"not_listed", s.report.folded},
                {"kestview", j["kestview"]}};
    return out;
}

// The record a notice is about, where its section is a table of records.
json RecordOf(const Snapshot& s, const dataset::Notice& n) {
    const dataset::Data& d = s.read.data;
    // A negative index, one past its table and a section not named below all give null, so an id
    // that is given finds its record in this snapshot.
    if (n.index < 0) return nullptr;
    const auto in = [&](std::size_t size) { return static_cast<uint64_t>(n.index) < size; };
    if (n.section == "stations" && in(d.stations.size())) return {{"kind", "station"}, {"id", n.index}};
    if ((n.section == "routes" || n.section == "route flags") && in(d.routes.size()))
        return {{"kind", "route"}, {"id", n.index}};
    if (n.section == "links" && in(d.links.size())) return {{"kind", "link"}, {"id", n.index}};
    return nullptr;
}

// The records are attached by position, which relies on FileJson listing the notices in the order
// of s.report.notices.
json Check(const Snapshot& s) {
    json j = check::FileJson(s.report);
    for (std::size_t i = 0; i < s.report.notices.size(); ++i)
        j["notices"][i]["record"] = RecordOf(s, s.report.notices[i]);
    return j;
}

// A link's chain of nodes from its head, as the graph holds it.
json Nodes(const Snapshot& s, std::size_t link) {
    const dataset::Data& d = s.read.data;
    json nodes = json::array();
    // A link past the end of node_head has no chain and gives an empty list.
    if (link >= d.node_head.size()) return nodes;
    std::size_t walked = 0;
    // Three things end the walk: the end mark 0xFFFF, a node number outside the table, and as many
    // steps as there are nodes. The last stops a chain that runs back into itself: with 3 nodes it
    // yields 3 entries at most.
    for (uint16_t n = d.node_head[link]; n != 0xFFFF && n < d.nodes.size() && walked < d.nodes.size();
         n = d.nodes[n].next, ++walked) {
        const dataset::GraphNode& g = d.nodes[n];
        json o = {{"node", n}, {"target", g.target}, {"cost", g.value}, {"cancelled", g.cancelled}};
        // A node's target is itself a link number; the station and route shown are those of that
        // link.
        if (g.target < d.links.size()) {
            const dataset::StoredLink& t = d.links[g.target];
            o["station_id"] = t.s_id;
            o["station"] = StationName(s, t.s_id);
            o["route_id"] = t.r_id;
            o["route"] = RouteName(s, t.r_id);
        } else {
            o["station_id"] = nullptr;  // not a link of the file
        }
        nodes.push_back(std::move(o));
    }
    return nodes;
}

// l must be below the number of links. ForRecord has checked it, and links_of is filled from the
// same table. Station embeds this object for its own links.
json Link(const Snapshot& s, std::size_t l) {
    const dataset::StoredLink& k = s.read.data.links[l];
    return {{"link", l},
            {"offset", k.offset},
            {"station_id", k.s_id},
            {"station", StationName(s, k.s_id)},
            {"route_id", k.r_id},
            {"route", RouteName(s, k.r_id)},
            {"nodes", Nodes(s, l)}};
}

// id must be a checked station index. The neighbours come from two sources gathered in near: the
// stations that the nodes of its links lead to, and those beside it on its routes. The set drops
// duplicates and puts them in index order.
json Station(const Snapshot& s, int32_t id) {
    const dataset::Data& d = s.read.data;
    json routes = json::array();
    for (const StationUse& u : s.routes_of[id])
        routes.push_back({{"route_id", u.route}, {"route", s.route_name[u.route]}, {"position", u.position}});
    json links = json::array();
    std::set<int32_t> near;
    for (uint16_t l : s.links_of[id]) {
        links.push_back(Link(s, l));
        // Nodes writes a null station_id for a target that is not a link, and get would throw on
        // it, so is_number is asked first.
        for (const json& n : links.back()["nodes"])
            if (n["station_id"].is_number() && n["station_id"].get<int32_t>() != id) near.insert(n["station_id"].get<int32_t>());
    }
    // And the stations next to it on its routes.
    for (const StationUse& u : s.routes_of[id]) {
        const std::vector<dataset::StoredMember>& m = d.routes[u.route].members;
        // The whole member list is scanned, so a station that stands on the route more than once
        // gets the neighbours of each place.
        for (std::size_t i = 0; i < m.size(); ++i) {
            if (m[i].station != id) continue;
            // On a ring the two ends meet: with members 5, 6, 7, 8 station 5 gets 6 and, through
            // back(), 8. With two members the other one is already beside it, so the wrap is
            // skipped.
            const bool ring = d.routes[u.route].ring != 0;
            if (i > 0) near.insert(m[i - 1].station);
            else if (ring && m.size() > 2) near.insert(m.back().station);
            if (i + 1 < m.size()) near.insert(m[i + 1].station);
            else if (ring && m.size() > 2) near.insert(m.front().station);
        }
    }
    json neighbours = json::array();
    // Station numbers from members and links may lie outside the table in a file with errors. They
    // are dropped here, before they could index station_name, and so is the station itself.
    for (int32_t n : near)
        if (n != id && n >= 0 && static_cast<std::size_t>(n) < d.stations.size())
            neighbours.push_back({{"station_id", n}, {"station", s.station_name[n]}});
    const dataset::StoredStation& st = d.stations[id];
    return {{"station_id", id},  {"name", s.station_name[id]}, {"reading", Reading(s, id)},
            {"name_number", st.name}, {"reading_number", st.yomi}, {"routes", std::move(routes)},
            {"links", std::move(links)}, {"neighbours", std::move(neighbours)}};
}

// Expects a checked index, as Station does. A member may still name a station outside the table,
// for which StationName supplies a "station #" name.
json Route(const Snapshot& s, int32_t id) {
    const dataset::Data& d = s.read.data;
    const dataset::StoredRoute& r = d.routes[id];
    json members = json::array();
    for (const dataset::StoredMember& m : r.members)
        members.push_back({{"position", m.pos}, {"station_id", m.station}, {"station", StationName(s, m.station)}});
    json links = json::array();
    for (uint16_t l : s.route_links[id]) {
        const dataset::StoredLink& k = d.links[l];
        links.push_back({{"link", l}, {"station_id", k.s_id}, {"station", StationName(s, k.s_id)}});
    }
    // The company is the start of the name, company_len bytes of it.
    const dataset::NameRef name = dataset::NameAt(d, r.name);
    // The length counts bytes of the stored CP932 name, so the cut comes before the conversion:
    // two kanji are 4 bytes there but usually 6 in UTF-8. min limits a length beyond the end to
    // the whole name.
    const std::string company = dataset::cp932::ToUtf8(
        name.bytes.substr(0, std::min<std::size_t>(r.kaisya_len, name.bytes.size())));
    return {{"route_id", id},
            {"name", s.route_name[id]},
            {"transfer_cost", static_cast<uint16_t>(r.xfer_cost)},
            {"flags", r.flags},
            {"company_len", r.kaisya_len},
            {"company", company},
            {"loop", r.ring != 0},
            {"members", std::move(members)},
            {"links", std::move(links)}};
}

// A station or route as a JSON string: the name written out ready, or for
// an index outside the tables (a file with errors) the name shown for it.
void AppendStation(std::string& out, const Snapshot& s, int32_t id) {
    if (id >= 0 && static_cast<std::size_t>(id) < s.station_json.size()) out += s.station_json[static_cast<std::size_t>(id)];
    else out += json(StationName(s, id)).dump();
}
void AppendRoute(std::string& out, const Snapshot& s, int32_t id) {
    if (id >= 0 && static_cast<std::size_t>(id) < s.route_json.size()) out += s.route_json[static_cast<std::size_t>(id)];
    else out += json(RouteName(s, id)).dump();
}

template <typename Int>
void AppendInt(std::string& out, Int v) {
    // The longest 64-bit number, -9223372036854775808, has 20 characters, so to_chars cannot run
    // out of room and its error code needs no test. It writes no closing zero; ptr marks the end.
    char buf[24];
    out.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

// The same path and cost as kest route, with the same keys, and the indexes.
// Written out directly, as JsonReply would write it: a path across the
// network has a thousand steps, and a document of that many objects costs
// more to build than the search that found them.
Reply Plan(const Snapshot& s, const Params& p) {
    // "file" is allowed though not read here, since Answer has already chosen the snapshot by it.
    // Each check returns at its first error, so of two bad stations the one in "from" is reported.
    if (auto e = api::Unknown(p, {"file", "from", "to"})) return *e;
    std::string from_text, to_text;
    if (auto e = api::Text(p, "from", &from_text)) return *e;
    if (auto e = api::Text(p, "to", &to_text)) return *e;
    // Text leaves a missing parameter empty, so this test covers both a missing and an empty
    // station.
    if (from_text.empty() || to_text.empty()) return Error(400, "give the stations as from=...&to=...");
    int32_t from = 0, to = 0;
    if (auto e = api::ResolveStation(s, from_text, &from)) return *e;
    if (auto e = api::ResolveStation(s, to_text, &to)) return *e;
    const dataset::Data& d = s.read.data;
    // MayConnect ignores the direction of edges: false skips the search, while true still leaves
    // it to FindRoute whether there is a path. Finding none is no error; the reply is a 200 with a
    // null cost and no steps.
    const std::optional<dataset::Path> path =
        MayConnect(s, from, to) ? dataset::FindRoute(d, s.graph, from, to) : std::nullopt;
    const std::vector<dataset::PathStep> none;
    // A reference, so a long path is not copied; none has to live as long as steps does.
    const std::vector<dataset::PathStep>& steps = path ? path->steps : none;
    Reply r;
    std::string& out = r.body;
    // An estimate of 128 bytes a step to save regrowth. It is no limit: longer names just make the
    // string grow.
    out.reserve(128 + steps.size() * 128);
    out += "{\"from\":";
    // ResolveStation gave a valid index, so the table is read directly. A step's link may carry
    // numbers outside the tables and goes through AppendStation and AppendRoute instead.
    out += s.station_json[static_cast<std::size_t>(from)];
    out += ",\"to\":";
    out += s.station_json[static_cast<std::size_t>(to)];
    out += ",\"cost\":";
    if (path) AppendInt(out, path->cost);
    else out += "null";
    out += ",\"steps\":[";
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const dataset::PathStep& step = steps[i];
        const dataset::StoredLink& l = d.links[step.link];
        if (i > 0) out += ',';
        out += "{\"link\":";
        AppendInt(out, step.link);
        out += ",\"station\":";
        AppendStation(out, s, l.s_id);
        out += ",\"route\":";
        AppendRoute(out, s, l.r_id);
        out += ",\"cost\":";
        AppendInt(out, step.cost);
        out += ",\"station_id\":";
        AppendInt(out, l.s_id);
        out += ",\"route_id\":";
        AppendInt(out, l.r_id);
        out += '}';
    }
    out += "],\"from_id\":";
    AppendInt(out, from);
    out += ",\"to_id\":";
    AppendInt(out, to);
    out += "}\n";
    return r;
}

// Serves both lists; stations chooses the search and the keys. An empty or missing q matches every
// record, which makes this a plain paged listing.
Reply Search(const Snapshot& s, const Params& p, bool stations) {
    if (auto e = api::Unknown(p, {"file", "q", "limit", "offset"})) return *e;
    std::string q;
    int64_t limit = 50, offset = 0;
    if (auto e = api::Text(p, "q", &q)) return *e;
    if (auto e = api::Int(p, "limit", 1, 1000, 50, &limit)) return *e;
    if (auto e = api::Int(p, "offset", 0, 1 << 20, 0, &offset)) return *e;
    std::size_t total = 0;
    // The search returns its best hits from the first one on, so the skipped ones must be asked
    // for too: offset 100 and limit 50 ask for 150, and the loop starts at 100. An offset beyond
    // the hits gives an empty list, while total still counts all matches.
    const auto want = static_cast<std::size_t>(limit + offset);
    const std::vector<Hit> hits = stations ? SearchStations(s, q, want, &total) : SearchRoutes(s, q, want, &total);
    json list = json::array();
    for (std::size_t i = static_cast<std::size_t>(offset); i < hits.size(); ++i) {
        const Hit& h = hits[i];
        // Indexed by the hit's rank, so the order must follow the 0, 1 and 2 that Rank assigns.
        const char* match[] = {"whole", "start", "inside"};
        if (stations)
            list.push_back({{"station_id", h.id}, {"name", s.station_name[h.id]}, {"reading", Reading(s, h.id)},
                            {"match", match[h.rank]}, {"by", h.by_reading ? "reading" : "name"}});
        else
            list.push_back({{"route_id", h.id}, {"name", s.route_name[h.id]}, {"match", match[h.rank]}});
    }
    return JsonReply(json{{"total", total}, {stations ? "stations" : "routes", std::move(list)}});
}

// The record index at the end of path ("station/12"), or an error.
std::optional<Reply> RecordIndex(std::string_view tail, std::size_t size, const char* what, int32_t* out) {
    int64_t v = -1;
    // A malformed number is a 400 and a well-formed one past the table a 404: with 10 stations
    // "1x" gives 400 and "12" gives 404. *out is written only after both tests.
    const auto [at, ec] = std::from_chars(tail.data(), tail.data() + tail.size(), v);
    if (tail.empty() || ec != std::errc() || at != tail.data() + tail.size() || v < 0)
        return Error(400, std::string("a ") + what + " is named by its index, a whole number");
    if (static_cast<uint64_t>(v) >= size)
        return Error(404, std::string("there is no ") + what + " " + std::string(tail) + " (the file has " +
                              std::to_string(size) + ")");
    *out = static_cast<int32_t>(v);
    return std::nullopt;
}

// Answer passes only the kinds station, route and link, so what remains after the first two tests
// is a link.
Reply ForRecord(const Snapshot& s, std::string_view kind, std::string_view tail, const Params& p) {
    if (auto e = api::Unknown(p, {"file"})) return *e;
    const dataset::Data& d = s.read.data;
    int32_t id = 0;
    if (kind == "station") {
        if (auto e = RecordIndex(tail, d.stations.size(), "station", &id)) return *e;
        return JsonReply(Station(s, id));
    }
    if (kind == "route") {
        if (auto e = RecordIndex(tail, d.routes.size(), "route", &id)) return *e;
        return JsonReply(Route(s, id));
    }
    if (auto e = RecordIndex(tail, d.links.size(), "link", &id)) return *e;
    return JsonReply(Link(s, static_cast<std::size_t>(id)));
}

// Whether text is UTF-8: no stray, overlong or surrogate sequence.
bool IsUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The lead byte gives the length. Continuation bytes, C0 and C1 (which could start only
        // overlong pairs) and F5 upwards get 0 and are refused.
        const std::size_t n = c < 0x80 ? 1 : (c >= 0xC2 && c <= 0xDF) ? 2 : (c >> 4) == 0xE ? 3 : (c >= 0xF0 && c <= 0xF4) ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        // 0x7F >> n keeps the payload bits of the lead byte: for E3 81 8B it leaves 3, and the two
        // bytes after it make that 0xC1 and then 0x304B.
        uint32_t cp = n == 1 ? c : c & (0x7F >> n);
        for (std::size_t k = 1; k < n; ++k) {
            const auto b = static_cast<unsigned char>(s[i + k]);
            if ((b & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (b & 0x3F);
        }
        // An overlong form shows only once the value is known: E0 80 AF decodes to 0x2F, below
        // 0x800, and is refused.
        if ((n == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        i += n;
    }
    return true;
}

}  // namespace

// Validates the text, picks the file, then dispatches on the path. With the UTF-8 test up front,
// the handlers can compare and echo names and values without testing them again.
Reply Answer(serve::Files& files, std::string_view path, const Params& params) {
    if (!IsUtf8(path)) return Error(400, "the path is not UTF-8");
    for (const auto& [name, value] : params)
        if (!IsUtf8(name) || !IsUtf8(value)) return Error(400, "a parameter is not UTF-8");
    // Comes before the file number is read, because this endpoint concerns all files and refuses
    // even a file parameter.
    if (path == "files") {
        if (auto e = api::Unknown(params, {})) return *e;
        return JsonReply(FileList(files));
    }
    int64_t file = 0;
    if (auto e = api::Int(params, "file", 0, 1 << 20, 0, &file)) return *e;
    if (static_cast<std::size_t>(file) >= files.size())
        return Error(404, "there is no file " + std::to_string(file) + " (kest serves " +
                              std::to_string(files.size()) + ")");
    // Get is called once, so the whole answer comes from one snapshot even if the file changes
    // meanwhile. c must stay in scope as long as s, which refers into it.
    const ServedFile::Current c = files[static_cast<std::size_t>(file)]->Get();
    const Snapshot& s = *c.snapshot;
    if (path == "summary") {
        if (auto e = api::Unknown(params, {"file"})) return *e;
        return JsonReply(Summary(s, static_cast<std::size_t>(file), c.stale));
    }
    if (path == "check") {
        if (auto e = api::Unknown(params, {"file"})) return *e;
        return JsonReply(Check(s));
    }
    if (path == "stations") return Search(s, params, true);
    if (path == "routes") return Search(s, params, false);
    if (path == "plan") return Plan(s, params);
    if (path == "report") return ReportReply(s, params);
    if (path == "graph.svg") return GraphReply(s, params);
    // The size test pins the whole name: export.json has 7 + 4 = 11 characters, so "export.x.json"
    // does not match.
    for (std::string_view format : {"json", "zip", "sqlite"})
        if (path.size() == 7 + format.size() && path.starts_with("export.") && path.ends_with(format)) {
            if (auto e = api::Unknown(params, {"file"})) return *e;
            return ExportReply(s, format);
        }
    // The size test also keeps path[kind.size()] in range. "station/12" has its '/' at 7 and hands
    // on "12"; "station/" hands on an empty tail, which RecordIndex refuses with 400.
    for (std::string_view kind : {"station", "route", "link"})
        if (path.size() > kind.size() && path.starts_with(kind) && path[kind.size()] == '/')
            return ForRecord(s, kind, path.substr(kind.size() + 1), params);
    return Error(404, "no such endpoint: /api/" + std::string(path) + " (see docs/serve.md)");
}

}  // namespace kest::serve
