// The JSON document of an export. The records (tens of thousands in a full
// file) are written straight into one buffer, one record a line; the few
// small objects with free text (header, notices) go through the JSON
// library.
#include <nlohmann/json.hpp>

#include <charconv>

#include "export.h"

namespace kest::exporting {

namespace {

class Writer {
public:
    explicit Writer(std::string& out) : out_(out) {}

    void Raw(std::string_view s) { out_ += s; }

    void Int(int64_t v) {
        char buf[24];
        const auto r = std::to_chars(buf, buf + sizeof buf, v);
        out_.append(buf, r.ptr);
    }

    // A JSON string of valid UTF-8 (the decoder's output always is).
    void Str(std::string_view s) {
        static constexpr char kDigits[] = "0123456789abcdef";
        out_ += '"';
        std::size_t run = 0;  // start of the bytes not yet copied
        for (std::size_t i = 0; i < s.size(); ++i) {
            const auto c = static_cast<unsigned char>(s[i]);
            if (c >= 0x20 && c != '"' && c != '\\') continue;
            out_.append(s.data() + run, i - run);
            run = i + 1;
            switch (c) {
                case '"': out_ += "\\\""; break;
                case '\\': out_ += "\\\\"; break;
                case '\n': out_ += "\\n"; break;
                case '\r': out_ += "\\r"; break;
                case '\t': out_ += "\\t"; break;
                default:
                    out_ += "\\u00";
                    out_ += kDigits[c >> 4];
                    out_ += kDigits[c & 0xF];
            }
        }
        out_.append(s.data() + run, s.size() - run);
        out_ += '"';
    }

    void Key(std::string_view k) {
        out_ += '"';
        out_ += k;
        out_ += "\":";
    }

    // "name": text, "name_sjis": hex; null bytes where the viewer cannot
    // fetch the name.
    void Name(std::string_view key, const Text& t) {
        Key(key);
        Str(t.utf8);
        out_ += ",\"";
        out_ += key;
        out_ += "_sjis\":";
        if (!t.fetched) {
            out_ += "null";
            return;
        }
        out_ += '"';
        out_ += Hex(t.sjis);
        out_ += '"';
    }

    void IntOrNull(int64_t v, bool null) {
        if (null)
            out_ += "null";
        else
            Int(v);
    }

private:
    std::string& out_;
};

std::string Dump(const nlohmann::ordered_json& j) {
    return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace

std::string ToJson(const Export& e) {
    std::string out;
    out.reserve(256 * (e.stations.size() + e.routes.size()) + 96 * (e.links.size() + e.nodes.size()) +
                4096);
    Writer w(out);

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
        if (s.reading) {
            w.Name("reading", *s.reading);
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
        for (std::size_t j = 0; j < l.chain.size(); ++j) {
            const NodeRow& n = e.nodes[static_cast<std::size_t>(l.chain[j])];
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
        j["file_offset"] = n.offset < 0 ? nlohmann::ordered_json() : nlohmann::ordered_json(n.offset);
        j["message"] = n.message;
        w.Raw(i == 0 ? "\n" : ",\n");
        w.Raw(Dump(j));
    }
    w.Raw(e.notices.empty() ? "]\n}\n" : "\n]\n}\n");
    return out;
}

}  // namespace kest::exporting
