// Parser of the description language (docs/description.md): the pass over
// the lines, each read first by a quick form where it has one and else the
// general way, then the last stage; the stages are named in desc_parser.h.
#include "dataset/desc.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dataset/convert.h"
#include "dataset/desc_parser.h"
#include "dataset/flat.h"
#include "dataset/model.h"

namespace dataset {
namespace desc_parse {

Result<FlatSet> Parser::Run(std::string_view text, std::vector<std::string_view>* written) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    written_ = written;
    text_end_ = text.data() + text.size();
    const std::vector<size_t> ends = Reserve(text);
    size_t pos = 0, line_no = 0;
    for (const size_t end : ends) {
        ++line_no;
        std::string_view line = Piece(text, pos, end);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        line_ = line_no;
        // Most lines begin with the keyword of a statement that the
        // quick forms read.
        const bool quick =
            quick_ && other_line_ && !file_line_ && !line.empty() && !IsBlank(line[0]) && line[0] != '#';
        if (quick && Quick(line, 0)) continue;
        if (!Line(line, quick)) break;
    }
    if (error_.empty()) Finish();
    if (!error_.empty()) return dataset::Fail(std::move(error_));
    return std::move(ds_);
}

// Room for the records of a large description, counted from the lines
// that begin with their keywords, so that the tables grow once; and
// where each line ends (its newline or the end of the text), found once.
std::vector<size_t> Parser::Reserve(std::string_view text) {
    std::vector<size_t> ends;
    // Most lines of a large description take some tens of bytes.
    ends.reserve(text.size() / 40 + 16);
    size_t stations = 0, routes = 0, links = 0, targets = 0, names = 0;
    for (size_t at = 0; at < text.size();) {
        const std::string_view rest = Piece(text, at, text.size());
        const size_t nl = text.find('\n', at);
        const size_t end = nl == std::string_view::npos ? text.size() : nl;
        ends.push_back(end);
        // The first byte tells which of the keywords a line may begin with.
        const char first = rest.empty() ? '\0' : rest[0];
        const bool station = first == 's' && Begins(rest, "station ");
        const bool route = first == 'r' && Begins(rest, "route ");
        stations += station;
        routes += route;
        // No name takes more bytes in Shift_JIS than in UTF-8, and the
        // names are about a third of their lines: room for that, which
        // grows where the names take more.
        if (station || route) names += (end - at) / 3;
        const bool link = first == 'l' && Begins(rest, "link ");
        links += link;
        // A target takes five bytes at least (" #0=0"), but a station
        // and a route named take more: room for what most lines hold,
        // which a line of short targets may exceed (the table then grows).
        if (link || (first == 'e' && Begins(rest, "entry "))) targets += (end - at) / 12;
        if (nl == std::string_view::npos) break;
        at = nl + 1;
    }
    ds_.stations.reserve(stations);
    ds_.routes.reserve(routes);
    ds_.texts.resize(names);
    if (written_) written_->reserve(2 * stations + routes);
    extra_.reserve(routes);
    groups_.reserve(links);
    targets_.reserve(targets);
    return ends;
}

}  // namespace desc_parse

using desc_parse::Parser;

Result<FlatSet> TryParseDesc(std::string_view text, const std::string& source, const DescOptions& options) {
    return Parser(source, options).Run(text, nullptr);
}

Result<DataSet> TryParseDataSet(std::string_view text, const std::string& source) {
    std::vector<std::string_view> written;  // into text
    Result<FlatSet> fs = Parser(source, DescOptions{}).Run(text, &written);
    if (!fs) return dataset::Fail(fs.error());
    // Every name as the text writes it and as its bytes.
    return ToDataSet(std::move(*fs), written);
}

}  // namespace dataset
