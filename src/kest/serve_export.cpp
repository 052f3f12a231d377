// GET /api/export.json, export.zip, export.sqlite: the exports of kest
// export, as downloads. The CSV files come as one zip archive; CSV and
// SQLite are made in memory, as their writers hand over whole files.
#include <array>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "kest/export.h"
#include "kest/serve_api.h"

namespace kest::serve {

namespace {

uint32_t Crc32(std::string_view bytes) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    uint32_t c = 0xFFFFFFFFu;
    for (char ch : bytes) c = table[(c ^ static_cast<uint8_t>(ch)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

void Le(std::string& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

struct Member {
    std::string name, bytes;
};

// A zip archive of the files stored as they are (no compression), dated
// 1980-01-01 so that the same export gives the same archive.
std::string Zip(const std::vector<Member>& files) {
    std::string out, central;
    for (const Member& f : files) {
        const uint32_t crc = Crc32(f.bytes), size = static_cast<uint32_t>(f.bytes.size());
        const auto at = static_cast<uint32_t>(out.size());
        auto fields = [&](std::string& s) {
            Le(s, 20, 2);      // version needed: 2.0
            Le(s, 0x0800, 2);  // names in UTF-8
            Le(s, 0, 2);       // stored
            Le(s, 0, 2);       // time
            Le(s, 0x21, 2);    // date: 1980-01-01
            Le(s, crc, 4);
            Le(s, size, 4);
            Le(s, size, 4);
            Le(s, static_cast<uint32_t>(f.name.size()), 2);
            Le(s, 0, 2);  // no extra field
        };
        Le(out, 0x04034b50, 4);
        fields(out);
        out += f.name;
        out += f.bytes;
        Le(central, 0x02014b50, 4);
        Le(central, 20, 2);  // made by
        fields(central);
        Le(central, 0, 2);   // comment
        Le(central, 0, 2);   // disk
        Le(central, 0, 2);   // internal attributes
        Le(central, 0, 4);   // external attributes
        Le(central, at, 4);  // where its local header is
        central += f.name;
    }
    const auto central_at = static_cast<uint32_t>(out.size());
    out += central;
    Le(out, 0x06054b50, 4);
    Le(out, 0, 4);  // this disk, the central directory's disk
    Le(out, static_cast<uint32_t>(files.size()), 2);
    Le(out, static_cast<uint32_t>(files.size()), 2);
    Le(out, static_cast<uint32_t>(central.size()), 4);
    Le(out, central_at, 4);
    Le(out, 0, 2);
    return out;
}

// The download's name: the data file's own, its characters limited to
// those that need no quoting in a header.
std::string DownloadName(const std::string& path, const char* ending) {
    std::string base = std::filesystem::path(path).stem().string();
    for (char& c : base)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.') c = '_';
    return (base.empty() ? std::string("network") : base) + ending;
}

}  // namespace

Reply ExportReply(const Snapshot& s, std::string_view format) {
    const exporting::Export e = exporting::Collect(s.read.data, s.report.notices, s.path);
    Reply r;
    if (format == "json") {
        r.body = exporting::ToJson(e);
        r.attachment = DownloadName(s.path, ".json");
        return r;
    }
    std::string error;
    if (format == "zip") {
        std::vector<Member> members;
        exporting::WriteCsv(e, [&members](const std::string& name, std::string_view bytes) {
            members.push_back(Member{name, std::string(bytes)});
            return true;
        });
        r.body = Zip(members);
        r.type = "application/zip";
        r.attachment = DownloadName(s.path, "-csv.zip");
        return r;
    }
#ifdef KEST_HAVE_SQLITE
    const auto keep = [&r](std::string_view bytes) {
        r.body.assign(bytes);
        return true;
    };
    if (!exporting::WriteSqlite(e, keep, &error)) return Error(503, "the SQLite export failed: " + error);
    r.type = "application/vnd.sqlite3";
    r.attachment = DownloadName(s.path, ".sqlite");
    return r;
#else
    return Error(404, "this build of kest has no SQLite library");
#endif
}

}  // namespace kest::serve
