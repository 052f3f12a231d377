// The help texts of kest, GNU style: a synopsis, what the command does, its
// arguments and options as "-o, --output=FILE  what it does", then its notes
// and examples; every paragraph refilled at 80 columns.
#include "kest/help.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "kest/commands.h"

namespace kest::help {

namespace {

// Columns on a terminal: UTF-8 continuation bytes take none.
std::size_t Columns(std::string_view s) {
    // A continuation byte has 10 as its top two bits, so "é" (0xC3 0xA9) counts once: 0xA9 & 0xC0
    // is 0x80.
    return static_cast<std::size_t>(
        std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The words of text refilled into lines of at most width columns (a word
// longer than that has a line of its own).
std::vector<std::string> Fill(std::string_view text, std::size_t width) {
    std::vector<std::string> lines;
    std::string line;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        std::size_t j = i;
        while (j < text.size() && !std::isspace(static_cast<unsigned char>(text[j]))) ++j;
        if (j == i) break;
        const std::string_view word = text.substr(i, j - i);
        // The 1 is the space between. At width 10, "alpha beta" takes 5 + 1 + 4 = 10 and stays
        // together, and "gamma" starts a new line. An empty line takes its first word whatever its
        // length.
        if (!line.empty() && Columns(line) + 1 + Columns(word) > width) {
            lines.push_back(line);
            line.clear();
        }
        if (!line.empty()) line += ' ';
        line += word;
        i = j;
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// "  LEFT   right", the right side filled from column col, or from the next
// line when LEFT reaches into it.
std::string Row(const std::string& left, std::string_view right, std::size_t col) {
    std::string out = "  " + left;
    const std::vector<std::string> lines = Fill(right, kWidth - col);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::size_t at = i == 0 ? Columns(out) : 0;
        // At least two spaces part the sides. With col 30, a left side of 26 columns ends at 28
        // and is padded by 2; one of 27 ends at 29, so its text starts on the next line.
        if (i == 0 && at + 2 > col) out += "\n";
        if (i > 0) out += "\n";
        out.append(i == 0 && at + 2 <= col ? col - at : col, ' ');
        out += lines[i];
    }
    return out + "\n";
}

// Lays out a section with one shared column: the widest left side plus its indent of 2 and a gap
// of 2, at most 30. With "-o, --output=FILE" (17) as the widest, descriptions start after column
// 21.
std::string Rows(const std::vector<std::pair<std::string, std::string>>& rows) {
    std::size_t col = 0;
    for (const auto& r : rows) col = std::max(col, 2 + Columns(r.first) + 2);
    col = std::min<std::size_t>(col, 30);
    std::string out;
    for (const auto& r : rows) out += Row(r.first, r.second, col);
    return out;
}

bool Many(const CLI::Option& o) { return o.get_items_expected_max() > 1; }

// A command's synopsis after "Usage: ".
std::string Usage(const CLI::App& app) {
    std::string u = FullName(app);
    if (!Commands(app).empty()) return u + " COMMAND [OPTION]... [ARG]...";
    u += " [OPTION]...";
    for (const CLI::Option* o : app.get_options()) {
        if (!o->get_positional() && o->get_required()) u += " " + Synopsis(*o).substr(Synopsis(*o).rfind(' ') + 1);
    }
    for (const CLI::Option* o : app.get_options()) {
        if (!o->get_positional()) continue;
        const std::string s = Synopsis(*o);
        // Synopsis has already put "..." on a repeatable argument. When it is optional, those 3
        // characters move outside the brackets: "FILE..." becomes "[FILE]...".
        u += " " + (o->get_required() ? s : "[" + (Many(*o) ? s.substr(0, s.size() - 3) + "]..." : s + "]"));
    }
    return u;
}

// Builds a command's whole help from app alone, ignoring the name and mode passed in. The rows are
// collected anew for each section, and a section without rows is left out with its heading.
class Gnu : public CLI::FormatterBase {
  public:
    std::string make_help(const CLI::App* app, std::string, CLI::AppFormatMode) const override {
        std::string out = Wrap("Usage: " + Usage(*app), 0);
        // A synopsis too long for a line goes on under its first word.
        if (out.find('\n') + 1 != out.size()) {
            const std::vector<std::string> lines = Fill(Usage(*app), kWidth - 6);
            out = "Usage: " + lines.front() + "\n";
            for (std::size_t i = 1; i < lines.size(); ++i) out += "         " + lines[i] + "\n";
        }
        out += Wrap(app->get_description(), 0);
        std::vector<std::pair<std::string, std::string>> rows;
        for (const CLI::App* c : Commands(*app)) rows.emplace_back(c->get_name(), c->get_description());
        if (!rows.empty()) out += "\nCommands:\n" + Rows(rows);
        rows.clear();
        for (const CLI::Option* o : app->get_options())
            if (o->get_positional()) rows.emplace_back(Synopsis(*o), o->get_description());
        if (!rows.empty()) out += "\nArguments:\n" + Rows(rows);
        rows.clear();
        const std::vector<const CLI::Option*> options =
            app->get_options([](const CLI::Option* o) { return !o->get_positional(); });
        // With a short name anywhere in the list, an option that has none is indented by 4, the
        // width of "-o, ".
        const bool shorts = std::any_of(options.begin(), options.end(),
                                        [](const CLI::Option* o) { return !o->get_snames().empty(); });
        for (const CLI::Option* o : options) {
            // Long names line up with those that follow a short one.
            const std::string pad = shorts && o->get_snames().empty() ? "    " : "";
            rows.emplace_back(pad + Synopsis(*o), o->get_description());
        }
        if (!rows.empty()) out += "\nOptions:\n" + Rows(rows);
        if (!app->get_footer().empty()) out += "\n" + Wrap(app->get_footer(), 0);
        return out;
    }
};

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The type name as the command declared it, without what its checks add.
std::string DeclaredType(const CLI::Option& o) {
    // CLI11 appends a check's description after a colon, so "TEXT:{a,b}" gives "TEXT"; with no
    // colon, find gives npos and the whole name is kept.
    const std::string t = o.get_type_name();
    return t.substr(0, t.find(':'));
}

}  // namespace

std::shared_ptr<CLI::FormatterBase> Formatter() { return std::make_shared<Gnu>(); }

std::string FullName(const CLI::App& app) {
    return app.get_parent() ? FullName(*app.get_parent()) + " " + app.get_name() : app.get_name();
}

// The word that stands for an option's value, empty for a flag. A declared type wins unless it is
// TEXT; otherwise the first long name, or else the first short one, is upper-cased: edge-labels
// becomes EDGE_LABELS. Synopsis and Kind handle positionals themselves, as these may have no
// dashed name to take.
std::string Metavar(const CLI::Option& o) {
    if (o.get_expected_max() == 0) return "";
    const std::string t = DeclaredType(o);
    if (!t.empty() && t != "TEXT") return t;
    std::string name = o.get_lnames().empty() ? o.get_snames().front() : o.get_lnames().front();
    for (char& c : name) c = c == '-' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

// Joins short names, then long ones, then the value: "-o, --output=FILE", or "-o FILE" when there
// is no long name. Usage relies on "..." being the last 3 characters of a repeatable positional.
std::string Synopsis(const CLI::Option& o) {
    if (o.get_positional()) return o.get_name(true) + (Many(o) ? "..." : "");
    std::string s;
    for (const std::string& n : o.get_snames()) s += (s.empty() ? "-" : ", -") + n;
    for (const std::string& n : o.get_lnames()) s += (s.empty() ? "--" : ", --") + n;
    const std::string value = Metavar(o);
    if (!value.empty()) s += (o.get_lnames().empty() ? " " : "=") + value;
    return s;
}

// Recovers the allowed values from the type name, where a check's set shows as ":{...}"; empty
// when there is none. "TEXT:{neato,dot}" has open 4 and close 15, so the list is the 9 characters
// from 6, "neato,dot".
std::vector<std::string> Choices(const CLI::Option& o) {
    const std::string t = o.get_type_name();
    const std::size_t open = t.find(":{");
    const std::size_t close = t.find('}', open);
    std::vector<std::string> values;
    if (open == std::string::npos || close == std::string::npos) return values;
    std::string_view list(t);
    list = list.substr(open + 2, close - open - 2);
    while (!list.empty()) {
        const std::size_t comma = std::min(list.find(','), list.size());
        values.emplace_back(list.substr(0, comma));
        list.remove_prefix(std::min(comma + 1, list.size()));
    }
    return values;
}

// A lower-case word for what the value is: "file" for --output=FILE, empty for a flag. A
// positional without a type of its own goes by its name.
std::string Kind(const CLI::Option& o) {
    if (!o.get_positional()) return Lower(Metavar(o));
    const std::string t = DeclaredType(o);
    return Lower(t.empty() || t == "TEXT" ? o.get_name(true) : t);
}

// CLI11 keeps option groups as subcommands without a name; the filter leaves them out.
std::vector<const CLI::App*> Commands(const CLI::App& app) {
    return app.get_subcommands([](const CLI::App* c) { return !c->get_name().empty(); });
}

// Refills paragraphs but keeps blank lines and lines that begin with a space, such as a footer's
// examples: "a" and "b" on two lines join into "a b", while "  kest help check" keeps its own
// line. indent must be below width, since the difference is unsigned.
std::string Wrap(std::string_view text, std::size_t indent, std::size_t width) {
    std::string out, paragraph;
    const std::string pad(indent, ' ');
    auto flush = [&] {
        for (const std::string& line : Fill(paragraph, width - indent)) out += pad + line + "\n";
        paragraph.clear();
    };
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        if (line.find_first_not_of(' ') == std::string_view::npos) {
            flush();
            out += "\n";
        } else if (line.front() == ' ') {
            flush();
            out += pad;
            out += line;
            out += "\n";
        } else {
            paragraph += ' ';
            paragraph += line;
        }
    }
    flush();
    return out;
}

}  // namespace kest::help

namespace kest::cmd {

void AddHelp(CLI::App& app, cli::Action* action) {
    // The option stores into *name during parsing, after AddHelp has returned, so the callback and
    // the action share its ownership.
    auto name = std::make_shared<std::string>();
    CLI::App* sub = app.add_subcommand("help", "Show the help of kest, or of one of its commands");
    sub->add_option("COMMAND", *name, "the command whose help to show")->type_name("COMMAND");
    sub->footer("Examples:\n  kest help check\n  kest help export");
    CLI::App* top = &app;
    // Parsing only stores the work in *action; the help is made when that is run. Both action and
    // app must therefore outlive this call.
    sub->callback([action, name, top] {
        *action = [name, top] {
            const CLI::App* about = top;
            if (!name->empty()) {
                about = nullptr;
                for (const CLI::App* c : help::Commands(*top))
                    if (c->get_name() == *name) about = c;
            }
            if (about == nullptr) {
                std::fprintf(stderr, "kest: help: unknown command '%s'\nTry 'kest --help' for more information.\n",
                             name->c_str());
                return cli::kUsage;
            }
            return cli::WriteStdout(about->get_formatter()->make_help(about, "", CLI::AppFormatMode::Normal))
                       ? cli::kOk
                       : cli::kUsage;
        };
    });
}

}  // namespace kest::cmd
