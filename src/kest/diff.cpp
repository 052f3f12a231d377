// kest diff OLD NEW [--json] [--by-index] [--lenient]: what changed between
// two versions of a data set, in the terms of the data. Either side may be
// a data file, a description (kest dump's text, told apart by its content)
// or - for standard input. The status is that of diff and cmp: 0 the same
// data set and the same bytes, 1 they differ, 2 a side cannot be read.
#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "dataset/desc.h"
#include "dataset/diff.h"
#include "dataset/hex.h"
#include "dataset/layout.h"
#include "kest/commands.h"
#include "kest/load.h"
#include "kest/output.h"

namespace kest::cmd {
namespace {

using dataset::DiffChange;
using dataset::DiffValue;

// Reads two sides into the same form, compares them, and turns the list of changes into lines of
// text or one JSON document. Run, for the command line, and DiffOfBytes, for bytes already in
// memory, both fill an Options, pass the old side and then the new through FromBytes, and end in
// Compare. A side that fails ends the work with its own status before any result is made.
struct Options {
    std::string old_path, new_path;
    bool json = false;
    bool by_index = false;
    bool lenient = false;
};

// One side: the file's bytes (a description's as built) and their reading.
struct Side {
    std::vector<uint8_t> bytes;
    cli::Loaded loaded;
};

// A description is text: it holds no NUL, which every data file's header
// does unless it is damaged past reading, and does not begin with the magic.
bool IsDescription(std::string_view bytes) {
    const auto& magic = dataset::layout::kMagic;
    // Without this test an empty input would pass for a description, since a search for NUL in it
    // finds nothing.
    if (bytes.empty()) return false;
    // The size is tested first because std::equal reads magic.size() chars from bytes with no
    // bound of its own. The cast matters where char is signed: a magic byte of 0x80 or more would
    // never equal a negative char.
    if (bytes.size() >= magic.size() && std::equal(magic.begin(), magic.end(), bytes.begin(),
                                                   [](uint8_t m, char c) { return m == static_cast<uint8_t>(c); }))
        return false;
    return bytes.find('\0') == std::string_view::npos;
}

// One side from the bytes of its file, named name in the messages.
std::optional<Side> FromBytes(std::string_view text, const std::string& name, bool lenient, int* status) {
    *status = cli::kUsage;
    Side side;
    if (IsDescription(text)) {
        const dataset::Result<dataset::FlatSet> ds = dataset::TryParseDesc(text, name);
        if (!ds) {
            cli::Error("diff: " + ds.error());
            return std::nullopt;
        }
        // Building the description turns it into data file bytes, so from here on both kinds of
        // side take the same path and can be compared byte for byte.
        dataset::Result<dataset::Image> img = dataset::Build(*ds);
        if (!img) {
            // TryParseDesc was given the name for its messages; Build was not, so the name is put
            // in front here.
            cli::Error("diff: " + name + ": " + img.error());
            return std::nullopt;
        }
        side.bytes = std::move(img->bytes);
    } else {
        side.bytes.assign(text.begin(), text.end());
    }
    // A built image goes through the same check as bytes read from a file. The reading is made
    // from side.bytes, so the bytes must be in place before this call.
    std::optional<cli::Loaded> loaded =
        cli::CheckLoaded(side.bytes, name, lenient, status, cli::Notices::kErrors, cli::kUsage);
    if (!loaded) return std::nullopt;
    side.loaded = std::move(*loaded);
    return side;
}

std::optional<Side> Load(const std::string& path, bool lenient, int* status) {
    *status = cli::kUsage;
    const std::optional<cli::Bytes> read = cli::ReadFile(path);
    if (!read) return std::nullopt;
    // The view borrows read's buffer, which lives until this function returns; FromBytes copies
    // the bytes or builds new ones, so side.bytes does not point into it.
    const std::string_view text(reinterpret_cast<const char*>(read->data()), read->size());
    // Only the messages say <stdin>; the JSON document takes its names from Options and keeps the
    // "-".
    return FromBytes(text, path == "-" ? "<stdin>" : path, lenient, status);
}

// The singular of a section, which the text's lines begin with.
std::string_view Singular(std::string_view section) {
    // Cuts the last letter, so "stations" gives "station"; "layout" has no plural ending to lose.
    // A new section whose singular is formed otherwise needs a case here.
    return section == "layout" ? section : section.substr(0, section.size() - 1);
}

// Calls itself for the fields of a record: a field a with the number 3 and a field b with a false
// kBool give "a=3 b=no". A record without fields gives an empty string, which Line tests for.
std::string Text(const DiffValue& v) {
    switch (v.kind) {
    case DiffValue::kNull:
        return "none";
    case DiffValue::kNumber:
        return std::to_string(v.number);
    case DiffValue::kFlags:
        return dataset::hex::Text16(static_cast<uint16_t>(v.number));
    case DiffValue::kBool:
        return v.number ? "yes" : "no";
    case DiffValue::kText:
        // An empty text is shown as a pair of quotes, so that it stays visible after "=" or beside
        // "->".
        return v.text.empty() ? "\"\"" : v.text;
    case DiffValue::kRecord: {
        std::string s;
        for (const dataset::DiffField& f : v.fields) s += (s.empty() ? "" : " ") + f.name + "=" + Text(f.value);
        return s;
    }
    }
    return {};
}

// An op of '+', the section "stations", the key K and a new value with one field a=3 give "+
// station K a=3". An op other than '+' and '-' is a change of one field and shows that field's
// name after a colon.
std::string Line(const DiffChange& c) {
    std::string s(1, c.op);
    s += ' ';
    s += Singular(c.section);
    s += ' ';
    s += c.key;
    if (c.op == '+' || c.op == '-') {
        const std::string fields = Text(c.op == '+' ? c.new_value : c.old_value);
        // The space is added only with fields to follow, so a record without them leaves no
        // trailing blank.
        if (!fields.empty()) s += " " + fields;
    } else if (c.old_value.kind == DiffValue::kNull && c.section == "layout") {
        // A layout entry with no old value shows the new one alone; in other sections a missing
        // old value is written out, as "none -> 5".
        s += ": " + c.field + " " + Text(c.new_value);
    } else {
        s += ": " + c.field + " " + Text(c.old_value) + " -> " + Text(c.new_value);
    }
    return s + "\n";
}

// "12 changes: stations 1 added, 2 changed; nodes 3 removed".
std::string Summary(const std::vector<DiffChange>& changes) {
    std::string s = std::to_string(changes.size()) + (changes.size() == 1 ? " change" : " changes");
    const char* sep = ": ";
    // Walks the fixed list of sections and not the changes, so the counts keep that order however
    // the changes are sorted.
    for (const char* section : dataset::kDiffSections) {
        // Counts added, removed and changed, in the order of word below. With {0, 3, 0} only the
        // middle count is written, as " 3 removed".
        std::size_t n[3] = {0, 0, 0};
        for (const DiffChange& c : changes)
            if (c.section == section) ++n[c.op == '+' ? 0 : c.op == '-' ? 1 : 2];
        if (n[0] + n[1] + n[2] == 0) continue;
        s += sep;
        s += section;
        const char* word[3] = {" added", " removed", " changed"};
        const char* comma = " ";
        for (int k = 0; k < 3; ++k) {
            if (n[k] == 0) continue;
            s += comma + std::to_string(n[k]) + word[k];
            comma = ", ";
        }
        // The first section written follows ": ", later ones "; ". A skipped section does not get
        // this far, so it leaves no separator behind.
        sep = "; ";
    }
    return s + "\n";
}

// Keeps the types that Text flattens: flags stay a plain number instead of hex, a bool becomes
// true or false, and a record becomes an object with its fields in their given order.
nlohmann::ordered_json Json(const DiffValue& v) {
    switch (v.kind) {
    case DiffValue::kNull:
        return nullptr;
    case DiffValue::kNumber:
    case DiffValue::kFlags:
        return v.number;
    case DiffValue::kBool:
        return v.number != 0;
    case DiffValue::kText:
        return v.text;
    case DiffValue::kRecord: {
        nlohmann::ordered_json o = nlohmann::ordered_json::object();
        for (const dataset::DiffField& f : v.fields) o[f.name] = Json(f.value);
        return o;
    }
    }
    return nullptr;
}

std::string JsonText(const Options& o, const dataset::DiffResult& r) {
    nlohmann::ordered_json doc = {{"format", "kest-diff"}, {"format_version", 1},
                                  {"old", o.old_path},    {"new", o.new_path},
                                  {"same", r.same_bytes}, {"same_data", r.same_data}};
    // The reference points into doc, and ordered_json keeps an object's members in a vector.
    // Adding another key to doc while changes is in use could move them and leave the reference
    // dangling.
    nlohmann::ordered_json& changes = doc["changes"] = nlohmann::ordered_json::array();
    for (const DiffChange& c : r.changes) {
        const char* op = c.op == '+' ? "added" : c.op == '-' ? "removed" : "changed";
        changes.push_back({{"section", c.section},
                           {"op", op},
                           {"key", c.key},
                           {"field", c.field.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(c.field)},
                           {"old", Json(c.old_value)},
                           {"new", Json(c.new_value)}});
    }
    // Names are UTF-8 with escapes of what does not decode: never invalid.
    return doc.dump(1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

// What kest diff writes of the two sides, and its status.
int Compare(const Options& o, const Side& a, const Side& b, std::string* out) {
    // JSON and text ask for different escaping of names, so the strings in the changes already
    // depend on o.json and one result cannot serve both forms.
    const dataset::DiffResult r = dataset::Diff(a.loaded.read.data, a.bytes, b.loaded.read.data, b.bytes,
                                                {.by_index = o.by_index,
                                                 .names = o.json ? dataset::cp932::BadByte::kEscape
                                                                 : dataset::cp932::BadByte::kEscapeControls});
    std::string& text = *out;
    // JSON is written even when nothing changed, whereas the text form then stays empty and the
    // status alone answers. Text is appended to *out, so the caller hands in an empty string.
    if (o.json) {
        text = JsonText(o, r);
    } else if (!r.changes.empty()) {
        for (const DiffChange& c : r.changes) text += Line(c);
        text += Summary(r.changes);
    }
    // The status follows the bytes, not the data: two files with equal data but different bytes
    // still give kNo.
    return r.same_bytes ? cli::kOk : cli::kNo;
}

int Run(const Options& o) {
    // Standard input can be read only once; the second side would find it at its end. The test
    // comes before either side is loaded.
    if (o.old_path == "-" && o.new_path == "-") {
        cli::Error("diff: standard input can be only one of the two sides");
        return cli::kUsage;
    }
    int status = cli::kUsage;
    const std::optional<Side> a = Load(o.old_path, o.lenient, &status);
    if (!a) return status;
    const std::optional<Side> b = Load(o.new_path, o.lenient, &status);
    if (!b) return status;
    std::string text;
    status = Compare(o, *a, *b, &text);
    output::Output out = output::Output::File("-", false);
    // The chain stops at the first step that fails, so Commit is reached only after a full write.
    // A failure replaces the result of Compare with kUsage, so lost output does not pass for an
    // answer.
    if (!out.Check({}) || !out.Open() || !out.Write(text) || !out.Commit()) {
        cli::Error(out.error());
        return cli::kUsage;
    }
    return status;
}

}  // namespace

// Does the work of Run without reading files or writing output: the result goes to *out, which is
// left untouched when a side fails. The names in sides serve both the messages and the JSON
// document.
int DiffOfBytes(std::string_view old_bytes, std::string_view new_bytes, const DiffSides& sides, std::string* out) {
    // Filled by position, so the order must match the fields of Options; swapping two of its bools
    // there would still compile and exchange their meaning here.
    const Options o{sides.old_name, sides.new_name, sides.json, sides.by_index, sides.lenient};
    int status = cli::kUsage;
    const std::optional<Side> a = FromBytes(old_bytes, o.old_path, o.lenient, &status);
    if (!a) return status;
    const std::optional<Side> b = FromBytes(new_bytes, o.new_path, o.lenient, &status);
    if (!b) return status;
    return Compare(o, *a, *b, out);
}

void AddDiff(CLI::App& app, cli::Action* action) {
    // The parser keeps references to these fields and fills them after this function has returned,
    // so they live on the heap, shared with the callback.
    auto o = std::make_shared<Options>();
    CLI::App* sub = app.add_subcommand("diff", "List what changed between two versions of a data set");
    sub->add_option("OLD", o->old_path, "the old version: a data file, a description, or - for standard input")
        ->required()
        ->type_name("FILE");
    sub->add_option("NEW", o->new_path, "the new version, the same way")->required()->type_name("FILE");
    sub->add_flag("--json", o->json, "write the changes as JSON");
    sub->add_flag("--by-index", o->by_index, "match stations and routes by their index instead of their name");
    sub->add_flag("--lenient", o->lenient, "compare what can be read of a file that kest check finds errors in");
    sub->footer(
        "The changes come by section (stations, routes, members, links, nodes, and the file's layout where "
        "the data sets are the same), one a line, then a count per section; docs/diff.md describes them and "
        "how to use kest diff and kest dump with git.\n\n"
        "Exit status: 0 the same data set and the same bytes; 1 they differ; 2 a side could not be read.\n\n"
        "Examples:\n"
        "  kest diff last-month.dat network.dat\n"
        "  kest diff network.dat network.txt --json");
    // Parsing only stores the action; Run starts when the caller invokes it. The inner lambda
    // holds its own share of the options.
    sub->callback([action, o] { *action = [o] { return Run(*o); }; });
}

}  // namespace kest::cmd
