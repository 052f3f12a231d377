// The JSON document of an export. The records (tens of thousands in a full
// file) are written straight into a buffer, one record a line; the few
// small objects with free text (header, notices) go through the JSON
// library.
#include <charconv>
#include <cstring>
#include <nlohmann/json.hpp>

#include "export.h"

namespace kest::exporting {

namespace {

// Writes into a buffer through a cursor and hands the buffer to the sink
// whenever the next piece might not fit, so that a large export never sits
// in memory whole. Every piece first makes room for its longest form.
class Writer {
  public:
    explicit Writer(const JsonSink& sink) : sink_(sink), buf_(kChunk) {}

    bool Flush() {
        if (ok_ && pos_ > 0) ok_ = sink_(std::string_view(buf_.data(), pos_));
        pos_ = 0;
        return ok_;
    }

    void Raw(std::string_view s) {
        char* p = Room(s.size());
        std::memcpy(p, s.data(), s.size());
        pos_ += s.size();
    }

    void Int(int64_t v) {
        char* p = Room(24);
        pos_ = static_cast<std::size_t>(std::to_chars(p, p + 24, v).ptr - buf_.data());
    }

    void IntOrNull(int64_t v, bool null) {
        if (null)
            Raw("null");
        else
            Int(v);
    }

    // A JSON string of valid UTF-8 (the decoder's output always is).
    void Str(std::string_view s) {
        char* p = Room(6 * s.size() + 2);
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
                    std::memcpy(p, "u00", 3);
                    p += 3;
                    *p++ = kDigits[c >> 4];
                    *p++ = kDigits[c & 0xF];
            }
        }
        *p++ = '"';
        pos_ = static_cast<std::size_t>(p - buf_.data());
    }

    // "key":text,"key_sjis":hex; null bytes where the viewer cannot fetch
    // the name.
    void Name(std::string_view key, const Text& t) {
        Raw("\"");
        Raw(key);
        Raw("\":");
        Str(t.utf8());
        Raw(",\"");
        Raw(key);
        Raw("_sjis\":");
        if (!t.fetched) {
            Raw("null");
            return;
        }
        char* p = Room(2 * t.sjis().size() + 2);
        *p++ = '"';
        for (const char ch : t.sjis()) {
            const auto b = static_cast<unsigned char>(ch);
            *p++ = kDigits[b >> 4];
            *p++ = kDigits[b & 0xF];
        }
        *p++ = '"';
        pos_ = static_cast<std::size_t>(p - buf_.data());
    }

  private:
    static constexpr std::size_t kChunk = 1 << 16;
    static constexpr char kDigits[] = "0123456789abcdef";

    // Where the next n bytes go.
    char* Room(std::size_t n) {
        if (pos_ + n > buf_.size()) {
            Flush();
            if (n > buf_.size()) buf_.resize(n);
        }
        return buf_.data() + pos_;
    }

    const JsonSink& sink_;
    std::vector<char> buf_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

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
    Writer w(sink);

    nlohmann::ordered_json header;
    header["magic"] = e.magic_hex;
    for (const MetaEntry& f : e.header) header[f.key] = std::get<int64_t>(f.value);
    nlohmann::ordered_json source;
    for (const MetaEntry& m : e.meta) {
        if (m.key == "source_file") source["file"] = std::get<std::string>(m.value);
        if (m.key == "source_size") source["size"] = std::get<int64_t>(m.value);
    }

    w.Raw("{\n\"format\":");
    w.Str(kFormatName);
    w.Raw(",\n\"format_version\":");
    w.Int(kFormatVersion);
    for (const MetaEntry& m : e.meta) {
        if (m.key != "kest_version") continue;
        w.Raw(",\n\"kest_version\":");
        w.Str(std::get<std::string>(m.value));
    }
    w.Raw(",\n\"source\":");
    w.Raw(Dump(source));
    w.Raw(",\n\"header\":");
    w.Raw(Dump(header));

    w.Raw(",\n\"stations\":[");
    for (std::size_t i = 0; i < e.stations.size(); ++i) {
        const StationRow& s = e.stations[i];
        w.Raw(i == 0 ? "\n{\"id\":" : ",\n{\"id\":");
        w.Int(s.id);
        w.Raw(",");
        w.Name("name", s.name);
        w.Raw(",");
        if (s.has_reading) {
            w.Name("reading", s.reading);
        } else {
            w.Raw("\"reading\":null,\"reading_sjis\":null");
        }
        w.Raw(",\"name_rank\":");
        w.IntOrNull(s.name_rank, s.name_rank < 0);
        w.Raw(",\"reading_rank\":");
        w.IntOrNull(s.reading_rank, s.reading_rank < 0);
        w.Raw("}");
    }

    w.Raw("\n],\n\"routes\":[");
    for (std::size_t i = 0; i < e.routes.size(); ++i) {
        const RouteRow& r = e.routes[i];
        w.Raw(i == 0 ? "\n{\"id\":" : ",\n{\"id\":");
        w.Int(r.id);
        w.Raw(",");
        w.Name("name", r.name);
        w.Raw(",\"transfer_cost\":");
        w.Int(r.transfer_cost);
        w.Raw(",\"ring\":");
        w.Int(r.ring);
        w.Raw(",\"company_len\":");
        w.Int(r.company_len);
        w.Raw(",\"flags\":");
        w.Int(r.flags);
        w.Raw(",\"members\":[");
        for (std::size_t j = 0; j < r.members.size(); ++j) {
            w.Raw(j == 0 ? "{\"station\":" : ",{\"station\":");
            w.Int(r.members[j].station);
            w.Raw(",\"position\":");
            w.Int(r.members[j].position);
            w.Raw("}");
        }
        w.Raw("]}");
    }

    w.Raw("\n],\n\"links\":[");
    for (std::size_t i = 0; i < e.links.size(); ++i) {
        const LinkRow& l = e.links[i];
        w.Raw(i == 0 ? "\n{\"id\":" : ",\n{\"id\":");
        w.Int(l.id);
        w.Raw(",\"station\":");
        w.Int(l.station);
        w.Raw(",\"route\":");
        w.Int(l.route);
        w.Raw(",\"nodes\":[");
        for (std::size_t j = 0; j < l.chain_size; ++j) {
            const NodeRow& n = e.nodes[static_cast<std::size_t>(e.chains[l.chain_at + j])];
            w.Raw(j == 0 ? "{\"id\":" : ",{\"id\":");
            w.Int(n.id);
            w.Raw(",\"target\":");
            w.Int(n.target);
            w.Raw(",\"cost\":");
            w.Int(n.cost);
            w.Raw(n.cancelled ? ",\"cancelled\":true}" : ",\"cancelled\":false}");
        }
        w.Raw("]}");
    }

    w.Raw("\n],\n\"notices\":[");
    for (std::size_t i = 0; i < e.notices.size(); ++i) {
        const dataset::Notice& n = e.notices[i];
        nlohmann::ordered_json j;
        j["code"] = n.code;
        j["severity"] = dataset::SeverityName(n.severity);
        j["section"] = n.section;
        j["record"] = n.index < 0 ? nlohmann::ordered_json() : nlohmann::ordered_json(n.index);
        j["file_offset"] =
            n.offset < 0 ? nlohmann::ordered_json() : nlohmann::ordered_json(n.offset);
        j["message"] = n.message;
        w.Raw(i == 0 ? "\n" : ",\n");
        w.Raw(Dump(j));
    }
    w.Raw(e.notices.empty() ? "]\n}\n" : "\n]\n}\n");
    return w.Flush();
}

}  // namespace kest::exporting
