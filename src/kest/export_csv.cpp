// The CSV files of an export: one per table, UTF-8 without a byte-order
// mark, a header row, CR LF after every row, as RFC 4180 has it. A field is
// quoted when it holds a comma, a double quote, CR or LF, and a text that is
// empty is quoted too ("") so that it stays apart from an empty field, which
// stands for NULL.
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "kest/cli.h"
#include "kest/export.h"
#include "kest/export_schema.h"

namespace kest::exporting {

namespace {

// Builds one CSV file in memory: the constructor writes the header, each field call puts its own
// separator first, and End closes the row. Nothing checks a row against the header, so callers
// must chain the fields in the order of schema::CsvColumns.
class Table {
  public:
    // Column names are copied as they are, so none may need quoting. The header leaves fresh_
    // true, so the first row starts without a comma.
    explicit Table(const char* table, CsvFor style) : spreadsheet_(style == CsvFor::kSpreadsheet) {
        if (spreadsheet_) out_ += "\xEF\xBB\xBF";
        bool first = true;
        for (const char* c : schema::CsvColumns(schema::Get(table))) {
            if (!first) out_ += ',';
            out_ += c;
            first = false;
        }
        out_ += "\r\n";
    }

    Table& Int(int64_t v) {
        Sep();
        // The longest int64_t takes 20 characters with its sign, so to_chars cannot run out of
        // room here; it writes no terminator, hence the append by range.
        char buf[24];
        const auto r = std::to_chars(buf, buf + sizeof buf, v);
        out_.append(buf, r.ptr);
        return *this;
    }
    Table& IntOrNull(int64_t v, bool null) {
        if (null) return Null();
        return Int(v);
    }
    // Adds the separator alone: Int(7).Null().Int(3) gives 7,,3.
    Table& Null() {
        Sep();
        return *this;
    }
    Table& Str(std::string_view s) {
        Sep();
        // A spreadsheet runs a cell that begins so as a formula (OWASP's list).
        const bool formula = spreadsheet_ && !s.empty() && std::strchr("=+-@\t\r", s[0]) != nullptr;
        // An empty text must miss this branch to come out as "" and not as NULL.
        if (!s.empty() && s.find_first_of(",\"\r\n") == std::string_view::npos) {
            if (formula) out_ += '\'';
            out_ += s;
            return *this;
        }
        out_ += '"';
        // The apostrophe goes inside the quotes, as part of the cell's text: =A1,2 becomes
        // "'=A1,2".
        if (formula) out_ += '\'';
        for (char c : s) {
            if (c == '"') out_ += '"';
            out_ += c;
        }
        out_ += '"';
        return *this;
    }
    void End() {
        out_ += "\r\n";
        fresh_ = true;
    }

    const std::string& Text() const { return out_; }

  private:
    void Sep() {
        if (!fresh_) out_ += ',';
        fresh_ = false;
    }
    bool spreadsheet_;
    std::string out_;
    bool fresh_ = true;
};

}  // namespace

// StagedOutput::MayWrite also takes these names as the only files a replaceable export directory
// may hold, so renaming a table makes it refuse directories written under the old name.
const std::vector<std::string>& CsvFileNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (const schema::Table& t : schema::Tables()) n.push_back(std::string(t.name) + ".csv");
        return n;
    }();
    return names;
}

// Every table is complete in memory before the sink gets the first one; a false from the sink ends
// the export, with earlier files already handed over.
bool WriteCsv(const Export& e, const CsvSink& sink, CsvFor style) {
    Table stations("stations", style);
    for (const StationRow& s : e.stations) {
        stations.Int(s.id).Str(e.Utf8(s.name));
        if (s.has_reading)
            stations.Str(e.Utf8(s.reading));
        else
            stations.Null();
        stations.IntOrNull(s.name_rank, s.name_rank < 0)
            .IntOrNull(s.reading_rank, s.reading_rank < 0)
            .End();
    }

    Table routes("routes", style);
    Table members("route_members", style);
    for (const RouteRow& r : e.routes) {
        routes.Int(r.id)
            .Str(e.Utf8(r.name))
            .Int(r.transfer_cost)
            .Int(r.ring)
            .Int(r.company_len)
            .Int(r.flags)
            .End();
        for (std::size_t j = 0; j < r.members_size; ++j) {
            // A route's members are a slice of the shared e.members, and j restarts at 0 for each
            // route.
            const MemberRow& m = e.members[r.members_at + j];
            members.Int(r.id).Int(static_cast<int64_t>(j)).Int(m.station).Int(m.position).End();
        }
    }

    Table links("links", style);
    for (const LinkRow& l : e.links) links.Int(l.id).Int(l.station).Int(l.route).End();

    Table nodes("nodes", style);
    for (const NodeRow& n : e.nodes) {
        // Collect leaves seq at -1 for a node that no link's chain reached, which becomes NULL
        // here.
        nodes.Int(n.id)
            .Int(n.link)
            .IntOrNull(n.seq, n.seq < 0)
            .Int(n.target)
            .Int(n.cost)
            .Int(n.cancelled ? 1 : 0)
            .End();
    }

    Table meta("meta", style);
    for (const MetaEntry& m : MetaRows(e)) {
        meta.Str(m.key);
        if (const auto* v = std::get_if<int64_t>(&m.value))
            meta.Int(*v);
        else
            meta.Str(std::get<std::string>(m.value));
        meta.End();
    }

    Table notices("notices", style);
    for (std::size_t i = 0; i < e.notices.size(); ++i) {
        const dataset::Notice& n = e.notices[i];
        notices.Int(static_cast<int64_t>(i))
            .Str(n.code)
            .Str(dataset::SeverityName(n.severity))
            .Str(n.section)
            .IntOrNull(n.index, n.index < 0)
            .IntOrNull(n.offset, n.offset < 0)
            .Str(n.message)
            .End();
    }

    // Paired with CsvFileNames by index, so this must keep the order and the length of
    // schema::Tables().
    const Table* tables[] = {&stations, &routes, &members, &links, &nodes, &meta, &notices};
    const std::vector<std::string>& names = CsvFileNames();
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (!sink(names[i], tables[i]->Text())) return false;
    }
    return true;
}

}  // namespace kest::exporting
