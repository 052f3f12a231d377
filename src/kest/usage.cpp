// The messages for a command line that does not parse, as GNU tools give
// them: "kest: check: unrecognized option '--bogus'", then where the help is.
#include <cstdio>
#include <string>
#include <vector>

#include "kest/help.h"

namespace kest::help {

namespace {

// The option of app whose name begins the parser's message ("--output: ...").
const CLI::Option* Named(const CLI::App& app, const std::string& what) {
    for (const CLI::Option* o : app.get_options()) {
        const std::string name = o->get_name();
        if (what.compare(0, name.size() + 1, name + ":") == 0) return o;
    }
    return nullptr;
}

std::string Quoted(const std::vector<std::string>& values) {
    std::string s;
    for (const std::string& v : values) s += (s.empty() ? "'" : ", '") + v + "'";
    return s;
}

// What is wrong with the command line of app (kest or the command chosen).
std::string Problem(const CLI::App& app, bool top, const CLI::ParseError& e) {
    // An argument no definition takes is named first, even where the parser
    // stopped at something it missed later (a required FILE).
    for (const std::string& arg : app.remaining(false)) {
        if (arg == "--") continue;
        if (arg.size() > 1 && arg[0] == '-' && arg != "--") {
            if (arg[1] != '-') return "invalid option -- '" + arg.substr(1, 1) + "'";
            return "unrecognized option '" + arg.substr(0, arg.find('=')) + "'";
        }
        if (top) return arg.empty() ? "no command given" : "unknown command '" + arg + "'";
        return "extra operand '" + arg + "'";
    }
    if (top) return "no command given";
    const std::string what = e.what();
    if (dynamic_cast<const CLI::RequiredError*>(&e) != nullptr) {
        for (const CLI::Option* o : app.get_options()) {
            if (!o->get_required() || o->count() > 0) continue;
            if (o->get_positional()) return "missing " + Kind(*o) + " operand";
            return "option '" + o->get_name() + "' is required";
        }
    }
    if (const CLI::Option* o = Named(app, what)) {
        const std::string name = o->get_name();
        if (dynamic_cast<const CLI::ValidationError*>(&e) != nullptr && !o->results().empty()) {
            std::string s = "invalid argument '" + o->results().back() + "' for '" + name + "'";
            const std::vector<std::string> values = Choices(*o);
            if (!values.empty()) s += " (valid arguments: " + Quoted(values) + ")";
            return s;
        }
        if (dynamic_cast<const CLI::ArgumentMismatch*>(&e) != nullptr && o->get_expected_max() > 0)
            return "option '" + name + "' requires an argument";
    }
    // A value given to a flag ("Could not convert: --json = x").
    if (dynamic_cast<const CLI::ConversionError*>(&e) != nullptr) {
        for (const CLI::Option* o : app.get_options())
            if (o->get_expected_max() == 0 && what.find(": " + o->get_name() + " = ") != std::string::npos)
                return "option '" + o->get_name() + "' doesn't allow an argument";
    }
    std::string s = what;
    for (char& c : s)
        if (c == '\n') c = ' ';
    return s;
}

}  // namespace

int UsageError(const CLI::App& app, int argc, const CLI::ParseError& e) {
    const std::vector<CLI::App*> chosen = app.get_subcommands();
    // An option before the command is kest's own problem, whatever follows.
    const bool before = !app.remaining(false).empty();
    const CLI::App& about = chosen.empty() || before ? app : *chosen.front();
    const std::string name = FullName(about);
    std::string where = name.substr(std::min(name.size(), app.get_name().size() + 1));
    if (!where.empty()) where += ": ";
    const std::string problem = argc < 2 ? "no command given" : Problem(about, &about == &app, e);
    std::fprintf(stderr, "%s: %s%s\nTry '%s --help' for more information.\n", app.get_name().c_str(),
                 where.c_str(), problem.c_str(), name.c_str());
    return 2;
}

}  // namespace kest::help
