// The JSON document of an export. The records (tens of thousands in a full
// file) are written straight into a buffer, one record a line, each name
// made JSON once however many records show it; the few small objects with
// free text (header, notices) go through the JSON library. Every record's
// keys are the export schema's (schema::JsonKeys), in its order.
#include <algorithm>
#include <charconv>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string_view>

#include "dataset/hex.h"
#include "kest/check_format.h"
#include "kest/export.h"
#include "kest/export_schema.h"
#include "kest/text_out.h"

namespace kest::exporting {

namespace {

using out::Put;
using out::PutInt;

// The longest form of a JSON string of n bytes.
constexpr std::size_t MaxStr(std::size_t n) { return 6 * n + 2; }

// A JSON string of valid UTF-8 (the decoder's output always is).
char* PutStr(char* p, std::string_view s) {
    *p++ = '"';
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c != '"' && c != '\\') {
            *p++ = ch;
            continue;
        }
        *p++ = '\\';
        switch (c) {
            case '"': *p++ = '"'; break;
            case '\\': *p++ = '\\'; break;
            case '\n': *p++ = 'n'; break;
            case '\r': *p++ = 'r'; break;
            case '\t': *p++ = 't'; break;
            default:
                p = dataset::hex::Put(Put(p, "u00"), static_cast<uint8_t>(c), dataset::hex::kLower);
        }
    }
    *p++ = '"';
    return p;
}

void Str(out::Buffer& w, std::string_view s) { w.End(PutStr(w.Room(MaxStr(s.size())), s)); }

void Int(out::Buffer& w, int64_t v) { w.End(PutInt(w.Room(out::kMaxNumber), v)); }

// The keys of one table's records, each ready to copy: the first as
// {"key": and every other as ,"key":. The writer looks up where each key
// stands once (At) and gives the values in the same order. A key is copied
// kPad bytes at once (each is padded for it), which writes the bytes after
// it too: a record's room leaves kPad more.
class Keys {
  public:
    static constexpr std::size_t kPad = 32;

    explicit Keys(const char* table)
        : member_(std::string("\"") + table + "\":["), names_(schema::JsonKeys(schema::Get(table))) {
        for (const std::string& name : names_) {
            const std::string key = (keys_.empty() ? "{\"" : ",\"") + name + "\":";
            Key& k = keys_.emplace_back();
            k.size = key.size();
            if (key.size() <= kPad)
                key.copy(k.text, key.size());
            else
                k.long_text = key;
            size_ += key.size();
        }
        // Where At sends a name the schema does not have (twice, for the
        // bytes that follow a text): a key no document may hold, which every
        // test of the export then finds.
        for (int twice = 0; twice < 2; ++twice) {
            Key& unknown = keys_.emplace_back();
            unknown.size = std::string_view(",\"?\":").copy(unknown.text, kPad);
        }
    }

    // The position of a key of the schema's.
    std::size_t At(std::string_view name) const {
        const auto it = std::find(names_.begin(), names_.end(), name);
        return static_cast<std::size_t>(it - names_.begin());
    }

    [[gnu::always_inline]] char* Put(char* p, std::size_t i) const {
        const Key& k = keys_[i];
        if (k.size <= kPad)
            std::memcpy(p, k.text, kPad);
        else
            std::memcpy(p, k.long_text.data(), k.size);
        return p + k.size;
    }
    const std::string& Name(std::size_t i) const { return names_[i]; }
    // A table of its own opens its array so: "name":[
    const std::string& Member() const { return member_; }
    // The most that all of them take, with the padding of the last.
    std::size_t Size() const { return size_ + kPad; }

  private:
    struct Key {
        char text[kPad] = {};
        std::size_t size = 0;
        std::string long_text;  // a key longer than kPad
    };
    std::string member_;
    std::vector<std::string> names_;
    std::vector<Key> keys_;
    std::size_t size_ = 0;
};

// Every distinct name of the export as JSON once: its text as a string and
// its bytes as a string of hex digits, so that a record copies them.
class NameJson {
  public:
    explicit NameJson(const Export& e) {
        const std::vector<Export::Names::Span>& spans = e.names->spans;
        std::size_t size = 0;
        for (const Export::Names::Span& s : spans) size += MaxStr(s.utf8_size) + 2 * s.sjis_size + 2;
        text_.reset(new char[size + kCopy]);
        std::memset(text_.get() + size, 0, kCopy);
        at_.reserve(2 * spans.size() + 1);
        char* p = text_.get();
        at_.push_back(0);
        for (std::size_t i = 0; i < spans.size(); ++i) {
            const Text t{static_cast<uint32_t>(i + 1)};
            p = PutStr(p, e.Utf8(t));
            at_.push_back(static_cast<uint32_t>(p - text_.get()));
            *p++ = '"';
            for (const char ch : e.Sjis(t))
                p = dataset::hex::Put(p, static_cast<uint8_t>(ch), dataset::hex::kLower);
            *p++ = '"';
            at_.push_back(static_cast<uint32_t>(p - text_.get()));
        }
    }

    // The longest that Put writes for t, past its keys.
    std::size_t Size(Text t) const {
        return 16 + 2 * kCopy + (t.fetched() ? at_[2 * t.slot] - at_[2 * t.slot - 2] : 0);
    }

    // The text under key i of k, then its bytes under the next key (the
    // schema puts a BLOB right after its text); the bytes null for a name
    // not fetched.
    [[gnu::always_inline]] char* Put(char* p, const Keys& k, std::size_t i, Text t) const {
        p = k.Put(p, i);
        if (!t.fetched()) {
            p = out::Put(p, "\"\"");
            p = k.Put(p, i + 1);
            return out::Put(p, "null");
        }
        const char* text = text_.get();
        const uint32_t a = at_[2 * t.slot - 2], b = at_[2 * t.slot - 1], c = at_[2 * t.slot];
        p = Copy(p, text + a, b - a);
        p = k.Put(p, i + 1);
        return Copy(p, text + b, c - b);
    }

  private:
    // Most names are short: copied kCopy bytes at once (the text is padded
    // for it, and Size leaves room), which writes the bytes after it too.
    static constexpr std::size_t kCopy = 32;
    [[gnu::always_inline]] static char* Copy(char* p, const char* from, std::size_t n) {
        if (n <= kCopy)
            std::memcpy(p, from, kCopy);
        else
            std::memcpy(p, from, n);
        return p + n;
    }

    std::unique_ptr<char[]> text_;
    std::vector<uint32_t> at_;  // slot s: text [at_[2s-2], at_[2s-1]), hex up to at_[2s]
};

[[gnu::always_inline]] inline char* IntOrNull(char* p, int64_t v, bool null) { return null ? Put(p, "null") : PutInt(p, v); }

std::string Dump(const nlohmann::ordered_json& j) {
    return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

constexpr std::size_t N = out::kMaxNumber;

void WriteStations(out::Buffer& w, const Export& e, const NameJson& names) {
    const Keys k("stations");
    const std::size_t id = k.At("id"), name = k.At("name"), reading = k.At("reading"),
                      name_rank = k.At("name_rank"), reading_rank = k.At("reading_rank");
    w.Raw(k.Member());
    for (std::size_t i = 0; i < e.stations.size(); ++i) {
        const StationRow& s = e.stations[i];
        char* p = w.Room(8 + k.Size() + 3 * N + names.Size(s.name) + names.Size(s.reading));
        if (i != 0) *p++ = ',';
        *p++ = '\n';
        p = k.Put(p, id);
        p = PutInt(p, s.id);
        p = names.Put(p, k, name, s.name);
        if (s.has_reading) {
            p = names.Put(p, k, reading, s.reading);
        } else {
            p = k.Put(p, reading);
            p = Put(p, "null");
            p = k.Put(p, reading + 1);
            p = Put(p, "null");
        }
        p = k.Put(p, name_rank);
        p = IntOrNull(p, s.name_rank, s.name_rank < 0);
        p = k.Put(p, reading_rank);
        p = IntOrNull(p, s.reading_rank, s.reading_rank < 0);
        *p++ = '}';
        w.End(p);
    }
    w.Raw("\n]");
}

// Each route with its members inside it.
void WriteRoutes(out::Buffer& w, const Export& e, const NameJson& names) {
    const Keys k("routes"), mk("route_members");
    const std::size_t id = k.At("id"), name = k.At("name"), transfer_cost = k.At("transfer_cost"),
                      ring = k.At("ring"), company_len = k.At("company_len"), flags = k.At("flags"),
                      members = k.At("members");
    const std::size_t seq = mk.At("seq"), station = mk.At("station"),
                      station_id = mk.At("station_id"), position = mk.At("position");
    w.Raw(k.Member());
    for (std::size_t i = 0; i < e.routes.size(); ++i) {
        const RouteRow& r = e.routes[i];
        char* p = w.Room(8 + k.Size() + 5 * N + names.Size(r.name));
        if (i != 0) *p++ = ',';
        *p++ = '\n';
        p = k.Put(p, id);
        p = PutInt(p, r.id);
        p = names.Put(p, k, name, r.name);
        p = k.Put(p, transfer_cost);
        p = PutInt(p, r.transfer_cost);
        p = k.Put(p, ring);
        p = PutInt(p, r.ring);
        p = k.Put(p, company_len);
        p = PutInt(p, r.company_len);
        p = k.Put(p, flags);
        p = PutInt(p, r.flags);
        p = k.Put(p, members);
        *p++ = '[';
        w.End(p);
        for (std::size_t j = 0; j < r.members_size; ++j) {
            const MemberRow& m = e.members[r.members_at + j];
            p = w.Room(8 + mk.Size() + 4 * N);
            if (j != 0) *p++ = ',';
            p = mk.Put(p, seq);
            p = PutInt(p, static_cast<int64_t>(j));
            p = mk.Put(p, station);
            p = PutInt(p, m.station);
            p = mk.Put(p, station_id);
            p = PutInt(p, m.station);
            p = mk.Put(p, position);
            p = PutInt(p, m.position);
            *p++ = '}';
            w.End(p);
        }
        p = w.Room(2);
        w.End(Put(p, "]}"));
    }
    w.Raw("\n]");
}

// Each link with its chain inside it.
void WriteLinks(out::Buffer& w, const Export& e) {
    const Keys k("links"), nk("nodes");
    const std::size_t id = k.At("id"), station = k.At("station"), route = k.At("route"),
                      station_id = k.At("station_id"), route_id = k.At("route_id"),
                      nodes = k.At("nodes");
    const std::size_t node_id = nk.At("id"), seq = nk.At("seq"), target = nk.At("target"),
                      cost = nk.At("cost"), cancelled = nk.At("cancelled");
    const std::size_t node_size = 8 + nk.Size() + 4 * N;
    w.Raw(k.Member());
    for (std::size_t i = 0; i < e.links.size(); ++i) {
        const LinkRow& l = e.links[i];
        // A link with its chain (most have one node or two) in one go.
        char* p = w.Room(8 + k.Size() + 5 * N + node_size * l.chain_size);
        if (i != 0) *p++ = ',';
        *p++ = '\n';
        p = k.Put(p, id);
        p = PutInt(p, l.id);
        p = k.Put(p, station);
        p = PutInt(p, l.station);
        p = k.Put(p, route);
        p = PutInt(p, l.route);
        p = k.Put(p, station_id);
        p = PutInt(p, l.station);
        p = k.Put(p, route_id);
        p = PutInt(p, l.route);
        p = k.Put(p, nodes);
        *p++ = '[';
        for (std::size_t j = 0; j < l.chain_size; ++j) {
            const NodeRow& n = e.nodes[static_cast<std::size_t>(e.chains[l.chain_at + j])];
            if (j != 0) *p++ = ',';
            p = nk.Put(p, node_id);
            p = PutInt(p, n.id);
            p = nk.Put(p, seq);
            p = PutInt(p, static_cast<int64_t>(j));
            p = nk.Put(p, target);
            p = PutInt(p, n.target);
            p = nk.Put(p, cost);
            p = PutInt(p, n.cost);
            p = nk.Put(p, cancelled);
            p = n.cancelled ? Put(p, "true}") : Put(p, "false}");
        }
        w.End(Put(p, "]}"));
    }
    w.Raw("\n]");
}

// The notices as every document has them, then the table's own keys.
void WriteNotices(out::Buffer& w, const Export& e) {
    const Keys k("notices");
    w.Raw(k.Member());
    for (std::size_t i = 0; i < e.notices.size(); ++i) {
        const dataset::Notice& n = e.notices[i];
        nlohmann::ordered_json j = check::NoticeJson(n);
        j[k.Name(0)] = n.index < 0 ? nlohmann::ordered_json() : nlohmann::ordered_json(n.index);
        j[k.Name(1)] = n.offset < 0 ? nlohmann::ordered_json() : nlohmann::ordered_json(n.offset);
        w.Raw(i == 0 ? "\n" : ",\n");
        w.Raw(Dump(j));
    }
    w.Raw(e.notices.empty() ? "]" : "\n]");
}

}  // namespace

std::string ToJson(const Export& e) {
    std::string out;
    WriteJson(e, [&out](std::string_view piece) {
        out += piece;
        return true;
    });
    return out;
}

bool WriteJson(const Export& e, const JsonSink& sink) {
    out::Buffer w(sink);
    nlohmann::ordered_json header;
    header["magic"] = e.magic_hex;
    for (const Export::HeaderField& f : e.header) header[f.name] = f.value;
    nlohmann::ordered_json source;
    source["file"] = e.source.file;
    source["size"] = e.source.size;

    w.Raw("{\n\"format\":");
    Str(w, kFormatName);
    w.Raw(",\n\"format_version\":");
    Int(w, kFormatVersion);
    w.Raw(",\n\"kest_version\":");
    Str(w, e.kest_version);
    w.Raw(",\n\"source\":");
    w.Raw(Dump(source));
    w.Raw(",\n\"header\":");
    w.Raw(Dump(header));

    const NameJson names(e);
    w.Raw(",\n");
    WriteStations(w, e, names);
    w.Raw(",\n");
    WriteRoutes(w, e, names);
    w.Raw(",\n");
    WriteLinks(w, e);
    w.Raw(",\n");
    WriteNotices(w, e);
    w.Raw("\n}\n");
    return w.Flush();
}

}  // namespace kest::exporting
