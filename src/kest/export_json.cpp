// The JSON document of an export. The records (tens of thousands in a full
// file) are written straight into a buffer, one record a line, each name
// made JSON once however many records show it; the few small objects with
// free text (header, notices) go through the JSON library.
#include <charconv>
#include <cstring>
#include <nlohmann/json.hpp>

#include "kest/check_format.h"
#include "kest/export.h"
#include "kest/text_out.h"

namespace kest::exporting {

namespace {

using out::Put;
using out::PutInt;

constexpr char kDigits[] = "0123456789abcdef";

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
                p = Put(p, "u00");
                *p++ = kDigits[c >> 4];
                *p++ = kDigits[c & 0xF];
        }
    }
    *p++ = '"';
    return p;
}

void Str(out::Buffer& w, std::string_view s) { w.End(PutStr(w.Room(MaxStr(s.size())), s)); }

void Int(out::Buffer& w, int64_t v) { w.End(PutInt(w.Room(out::kMaxNumber), v)); }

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
            for (const char ch : e.Sjis(t)) {
                const auto b = static_cast<unsigned char>(ch);
                *p++ = kDigits[b >> 4];
                *p++ = kDigits[b & 0xF];
            }
            *p++ = '"';
            at_.push_back(static_cast<uint32_t>(p - text_.get()));
        }
    }

    // The longest that Put writes for t under a key of n bytes.
    std::size_t Size(Text t, std::size_t key) const {
        return 2 * key + 16 + 2 * kCopy + (t.fetched() ? at_[2 * t.slot] - at_[2 * t.slot - 2] : 0);
    }

    // "key":text,"key_sjis":hex; the bytes null for a name not fetched.
    template <std::size_t N>
    char* Put(char* p, const char (&key)[N], Text t) const {
        *p++ = '"';
        p = out::Put(p, key);
        if (!t.fetched()) {
            p = out::Put(p, "\":\"\",\"");
            p = out::Put(p, key);
            return out::Put(p, "_sjis\":null");
        }
        const char* text = text_.get();
        const uint32_t a = at_[2 * t.slot - 2], b = at_[2 * t.slot - 1], c = at_[2 * t.slot];
        p = out::Put(p, "\":");
        p = Copy(p, text + a, b - a);
        p = out::Put(p, ",\"");
        p = out::Put(p, key);
        p = out::Put(p, "_sjis\":");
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
    constexpr std::size_t N = out::kMaxNumber;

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
    w.Raw(",\n\"stations\":[");
    for (std::size_t i = 0; i < e.stations.size(); ++i) {
        const StationRow& s = e.stations[i];
        char* p = w.Room(128 + 3 * N + names.Size(s.name, 4) + names.Size(s.reading, 7));
        p = i == 0 ? Put(p, "\n{\"id\":") : Put(p, ",\n{\"id\":");
        p = PutInt(p, s.id);
        *p++ = ',';
        p = names.Put(p, "name", s.name);
        *p++ = ',';
        if (s.has_reading) {
            p = names.Put(p, "reading", s.reading);
        } else {
            p = Put(p, "\"reading\":null,\"reading_sjis\":null");
        }
        p = Put(p, ",\"name_rank\":");
        p = IntOrNull(p, s.name_rank, s.name_rank < 0);
        p = Put(p, ",\"reading_rank\":");
        p = IntOrNull(p, s.reading_rank, s.reading_rank < 0);
        *p++ = '}';
        w.End(p);
    }

    w.Raw("\n],\n\"routes\":[");
    for (std::size_t i = 0; i < e.routes.size(); ++i) {
        const RouteRow& r = e.routes[i];
        char* p = w.Room(128 + 5 * N + names.Size(r.name, 4));
        p = i == 0 ? Put(p, "\n{\"id\":") : Put(p, ",\n{\"id\":");
        p = PutInt(p, r.id);
        *p++ = ',';
        p = names.Put(p, "name", r.name);
        p = Put(p, ",\"transfer_cost\":");
        p = PutInt(p, r.transfer_cost);
        p = Put(p, ",\"ring\":");
        p = PutInt(p, r.ring);
        p = Put(p, ",\"company_len\":");
        p = PutInt(p, r.company_len);
        p = Put(p, ",\"flags\":");
        p = PutInt(p, r.flags);
        p = Put(p, ",\"members\":[");
        w.End(p);
        for (std::size_t j = 0; j < r.members_size; ++j) {
            const MemberRow& m = e.members[r.members_at + j];
            p = w.Room(64 + 3 * N);
            p = j == 0 ? Put(p, "{\"seq\":") : Put(p, ",{\"seq\":");
            p = PutInt(p, static_cast<int64_t>(j));
            p = Put(p, ",\"station\":");
            p = PutInt(p, m.station);
            p = Put(p, ",\"station_id\":");
            p = PutInt(p, m.station);
            p = Put(p, ",\"position\":");
            p = PutInt(p, m.position);
            *p++ = '}';
            w.End(p);
        }
        p = w.Room(2);
        w.End(Put(p, "]}"));
    }

    w.Raw("\n],\n\"links\":[");
    for (std::size_t i = 0; i < e.links.size(); ++i) {
        const LinkRow& l = e.links[i];
        // A link with its chain (most have one node or two) in one go.
        constexpr std::size_t kNode = 56 + 4 * N;
        char* p = w.Room(80 + 5 * N + kNode * l.chain_size);
        p = i == 0 ? Put(p, "\n{\"id\":") : Put(p, ",\n{\"id\":");
        p = PutInt(p, l.id);
        p = Put(p, ",\"station\":");
        p = PutInt(p, l.station);
        p = Put(p, ",\"route\":");
        p = PutInt(p, l.route);
        p = Put(p, ",\"station_id\":");
        p = PutInt(p, l.station);
        p = Put(p, ",\"route_id\":");
        p = PutInt(p, l.route);
        p = Put(p, ",\"nodes\":[");
        for (std::size_t j = 0; j < l.chain_size; ++j) {
            const NodeRow& n = e.nodes[static_cast<std::size_t>(e.chains[l.chain_at + j])];
            p = j == 0 ? Put(p, "{\"id\":") : Put(p, ",{\"id\":");
            p = PutInt(p, n.id);
            p = Put(p, ",\"seq\":");
            p = PutInt(p, static_cast<int64_t>(j));
            p = Put(p, ",\"target\":");
            p = PutInt(p, n.target);
            p = Put(p, ",\"cost\":");
            p = PutInt(p, n.cost);
            p = n.cancelled ? Put(p, ",\"cancelled\":true}") : Put(p, ",\"cancelled\":false}");
        }
        w.End(Put(p, "]}"));
    }

    w.Raw("\n],\n\"notices\":[");
    for (std::size_t i = 0; i < e.notices.size(); ++i) {
        const dataset::Notice& n = e.notices[i];
        // The names every document uses, then those of the first version.
        nlohmann::ordered_json j = check::NoticeJson(n);
        j["record"] = n.index < 0 ? nlohmann::ordered_json() : nlohmann::ordered_json(n.index);
        j["file_offset"] =
            n.offset < 0 ? nlohmann::ordered_json() : nlohmann::ordered_json(n.offset);
        w.Raw(i == 0 ? "\n" : ",\n");
        w.Raw(Dump(j));
    }
    w.Raw(e.notices.empty() ? "]\n}\n" : "\n]\n}\n");
    return w.Flush();
}

}  // namespace kest::exporting
