// kest's own command line: version, help, and the messages for wrong command lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"

namespace {

using kesttest::Lines;
using kesttest::RunKest;

// The commands that kest --help lists, read off its Commands section, so
// that a command added later is held to the same rules.
std::vector<std::string> ListedCommands() {
    const std::string help = RunKest({"--help"}).out;
    std::vector<std::string> names;
    // 11 is the length of the heading searched for, with both its newlines, so reading starts at
    // the first command's line.
    std::istringstream in(help.substr(help.find("\nCommands:\n") + 11));
    std::string line;
    std::smatch m;
    // The blank line after the list ends it. A line counts when it has exactly two spaces, a name
    // in lower-case letters and at least two more spaces, so a more deeply indented continuation
    // line is passed over, and so would be a name with a digit or a dash.
    while (std::getline(in, line) && !line.empty())
        if (std::regex_search(line, m, std::regex("^  ([a-z]+)  "))) names.push_back(m[1]);
    return names;
}

// Returns the first line without its newline. When there is no newline, find gives npos and substr
// returns the whole text.
std::string Head(const std::string& text) {
    std::string::size_type n = text.find('\n');
    return text.substr(0, n);
}

TEST(Cli, VersionNamesTheVersionAndTheCommit) {
    const kesttest::RunResult r = RunKest({"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // The commit of the tree the tests were built from, where it is a checkout.
    std::string commit = "unknown";
    const kesttest::RunResult git = kesttest::RunProgram("git", {"-C", KEST_SOURCE_DIR, "rev-parse", "--short=7", "HEAD"});
    // git also searches the parent directories, so it can succeed in a plain source tree that lies
    // inside some other repository. Asking for .git in the source directory itself keeps that
    // repository's commit out of the expected text. In a linked worktree .git is a file, which
    // exists accepts too.
    if (git.status == 0 && std::filesystem::exists(std::string(KEST_SOURCE_DIR) + "/.git")) commit = Head(git.out);
    // The version macro is joined to its neighbours as adjacent string literals, so it must expand
    // to a quoted string.
    EXPECT_EQ(r.out, Lines("kest " KEST_PROGRAM_VERSION " (" + commit + ")\n"));
}

TEST(Cli, HelpListsEveryCommandWithWhatItDoes) {
    const kesttest::RunResult r = RunKest({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.rfind("Usage: kest COMMAND [OPTION]... [ARG]...\n", 0), 0u) << r.out;
    const std::vector<std::string> listed = ListedCommands();
    // A fixed list beside the one read from the help: the tests that loop over ListedCommands()
    // would not notice a command that vanished from it. More commands than these may be listed.
    for (const std::string command :
         {"check", "view", "dump", "build", "export", "route", "graph", "help", "completion", "diff"}) {
        EXPECT_NE(std::find(listed.begin(), listed.end(), command), listed.end()) << command << " in:\n" << r.out;
    }
    // The overview's closing paragraphs are the overview's own.
    const kesttest::RunResult view = RunKest({"view", "--help"});
    EXPECT_EQ(view.status, 0);
    // The exit statuses are looked for in the overview, and the hint about kest help COMMAND must
    // not appear in the help of a single command.
    EXPECT_NE(r.out.find("\nExit status: "), std::string::npos) << r.out;
    EXPECT_EQ(view.out.find("kest help COMMAND"), std::string::npos) << view.out;
}

// Every help text: at most 80 columns, the GNU synopsis of each option, no
// notation of the parser's own, and examples of the command at its end;
// kest help COMMAND shows the same text as kest COMMAND --help.
TEST(Cli, EveryHelpIsGnuStyleWithinEightyColumnsAndEndsWithExamples) {
    std::vector<std::vector<std::string>> runs = {{"--help"}};
    for (const std::string& c : ListedCommands()) runs.push_back({c, "--help"});
    // The overview and at least nine commands. If the Commands section changed its form and few
    // names were read, the loop below would otherwise pass after checking very little.
    EXPECT_GE(runs.size(), 10u);
    for (const std::vector<std::string>& args : runs) {
        const kesttest::RunResult r = RunKest(args);
        const std::string what = args.front();
        EXPECT_EQ(r.status, 0) << what;
        EXPECT_EQ(r.err, "") << what;
        std::istringstream in(r.out);
        std::string line;
        while (std::getline(in, line)) {
            // size counts bytes, so a character outside ASCII would count as more than one column.
            EXPECT_LE(line.size(), 80u) << what << ": " << line;
            // The pattern "[a-z],--" catches an option written as "-h,--help"; the form wanted
            // here, "-h, --help", has a space after the comma and does not match.
            EXPECT_FALSE(std::regex_search(line, std::regex("TEXT|REQUIRED|:\\{|[a-z],--|Print this"))) << what << ": " << line;
        }
        // The last such heading is taken, since the examples have to close the text.
        const std::string::size_type examples = r.out.rfind("\nExamples:\n");
        ASSERT_NE(examples, std::string::npos) << what << ":\n" << r.out;
        // 11 is the length of the heading with both its newlines, so the tail starts at the first
        // example.
        const std::string tail = r.out.substr(examples + 11);
        // Left empty for the overview, whose examples may show any command.
        const std::string command = args.size() > 1 ? args.front() + " " : "";
        // regex_match has to cover the whole tail, so a single line that is no example, or text
        // after the examples, makes it fail. Text may stand before "kest", as in "source <(kest
        // completion bash)", but the command's name must follow it, with a space after.
        EXPECT_TRUE(std::regex_match(tail, std::regex("(  [^\n]*kest " + command + "[^\n]*\n)+"))) << what << ":\n" << tail;
        if (args.size() > 1) {
            // Both ways to ask for help must give the same bytes, not merely similar text.
            EXPECT_EQ(RunKest({"help", args.front()}).out, r.out) << what;
            EXPECT_EQ(r.out.rfind("Usage: kest " + args.front() + " [OPTION]...", 0), 0u) << r.out;
            EXPECT_NE(r.out.find("\n  -h, --help "), std::string::npos) << r.out;
        }
    }
    EXPECT_EQ(RunKest({"help"}).out, RunKest({"--help"}).out);
    const kesttest::RunResult exp = RunKest({"export", "--help"});
    // A required option stands in the usage line by name, after the general [OPTION]... and before
    // the operand.
    EXPECT_NE(exp.out.find("Usage: kest export [OPTION]... --format=FORMAT FILE\n"), std::string::npos) << exp.out;
    EXPECT_NE(exp.out.find("\n  -o, --output=PATH  "), std::string::npos) << exp.out;
    // An option without a short form is indented by six spaces, which lines up its long name with
    // that of "-o, --output" above.
    EXPECT_NE(exp.out.find("\n      --format=FORMAT  "), std::string::npos) << exp.out;
}

// Every command that writes a file takes --force, and says the same of it.
TEST(Cli, EveryWriterDeclaresForceInOneWording) {
    std::vector<std::string> with_force;
    // A set keeps equal texts once, so one shared wording leaves one element and any variation
    // adds another.
    std::set<std::string> texts;
    for (const std::string& c : ListedCommands()) {
        const std::string help = RunKest({c, "--help"}).out;
        std::smatch m;
        // The match refers to characters inside help, so help has to be a named string that
        // outlives it. The six spaces mean that --force has no short form, and a command without
        // such a line is skipped as one that does not offer the option.
        if (!std::regex_search(help, m, std::regex("\n      --force +([^\n]*)\n"))) continue;
        with_force.push_back(c);
        texts.insert(m[1]);
    }
    // Vectors compare in order, so this also depends on the order in which kest --help lists its
    // commands. A new command that takes --force has to be added here at its place in that list.
    EXPECT_EQ(with_force, (std::vector<std::string>{"dump", "build", "export", "graph", "import"}));
    EXPECT_EQ(texts, std::set<std::string>{"replace the output if it exists"});
}

TEST(Cli, TheHelpOfOneCommandWhole) {
    const kesttest::RunResult r = RunKest({"help", "completion"});
    EXPECT_EQ(r.status, 0);
    // The one help text compared in full, so a changed word, blank line or column in it has to be
    // changed here as well.
    EXPECT_EQ(r.out, Lines("Usage: kest completion [OPTION]... SHELL\n"
                           "Write the completion script of bash, zsh or fish for kest\n"
                           "\n"
                           "Arguments:\n"
                           "  SHELL  bash, zsh or fish\n"
                           "\n"
                           "Options:\n"
                           "  -h, --help  show this help and exit\n"
                           "\n"
                           "The script completes the commands, their options, the values of an option that\n"
                           "has a list of them, and file names where a file is expected. The package\n"
                           "installs each shell's script where the shell finds it; to use one without it,\n"
                           "load what this command writes.\n"
                           "\n"
                           "Examples:\n"
                           "  source <(kest completion bash)\n"
                           "  kest completion fish > ~/.config/fish/completions/kest.fish\n"));
}

TEST(Cli, WrongCommandLinesGetGnuMessagesAndStatus2) {
    // Builds the second line of each message. The name decides which help is suggested: "kest
    // check" for an error within a command, plain "kest" when no valid command was recognised,
    // which includes "kest help frobnicate".
    const auto try_ = [](const std::string& name) { return "Try '" + name + " --help' for more information.\n"; };
    // The messages name an option by its long form even if the short one was typed: "dump f.dat
    // -o" is told that '--output' requires an argument. An unknown short option is shown by its
    // letter alone, without the dash.
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{}, "kest: no command given\n" + try_("kest")},
        {{"--", "view"}, "kest: no command given\n" + try_("kest")},
        {{"frobnicate"}, "kest: unknown command 'frobnicate'\n" + try_("kest")},
        {{"--frobnicate"}, "kest: unrecognized option '--frobnicate'\n" + try_("kest")},
        {{"--frobnicate", "view", "f.dat"}, "kest: unrecognized option '--frobnicate'\n" + try_("kest")},
        {{"check"}, "kest: check: missing file operand\n" + try_("kest check")},
        // An unknown option is named before an operand that is missing.
        {{"check", "-x"}, "kest: check: invalid option -- 'x'\n" + try_("kest check")},
        {{"check", "--bogus", "a.dat"}, "kest: check: unrecognized option '--bogus'\n" + try_("kest check")},
        {{"check", "--json=x", "a.dat"}, "kest: check: option '--json' doesn't allow an argument\n" + try_("kest check")},
        {{"view", "--frobnicate", "f.dat"}, "kest: view: unrecognized option '--frobnicate'\n" + try_("kest view")},
        {{"dump", "f.dat", "-o"}, "kest: dump: option '--output' requires an argument\n" + try_("kest dump")},
        {{"export", "f.dat"}, "kest: export: option '--format' is required\n" + try_("kest export")},
        {{"export", "f.dat", "--format=xml"},
         "kest: export: invalid argument 'xml' for '--format' (valid arguments: 'json', 'csv', 'sqlite')\n" +
             try_("kest export")},
        {{"route", "f.dat", "#0"}, "kest: route: missing station operand\n" + try_("kest route")},
        {{"route", "f.dat", "#0", "#1", "#2"}, "kest: route: extra operand '#2'\n" + try_("kest route")},
        {{"help", "frobnicate"}, "kest: help: unknown command 'frobnicate'\n" + try_("kest")},
        {{"completion", "tcsh"},
         "kest: completion: invalid argument 'tcsh' for 'SHELL' (valid arguments: 'bash', 'zsh', 'fish')\n" +
             try_("kest completion")},
    };
    for (const auto& c : cases) {
        std::string what;
        // Joins the words into a label for failures; for the case without arguments it stays
        // empty.
        for (const std::string& a : c.args) what += " " + a;
        const kesttest::RunResult r = RunKest(c.args);
        EXPECT_EQ(r.status, 2) << what;
        // Nothing may reach stdout on a wrong command line, so that a pipe or a redirected file
        // does not receive the message.
        EXPECT_EQ(r.out, "") << what;
        EXPECT_EQ(r.err, c.err) << what;
    }
}

TEST(Cli, DoubleDashEndsTheOptions) {
    // What follows -- is an argument even when it looks like an option.
    const kesttest::RunResult r = RunKest({"view", "--", "--help"});
    // Status 1 tells this apart from the two other readings of --help: the help text would end
    // with 0 and a wrong command line with 2.
    EXPECT_EQ(r.status, 1);
    // The view command reports on a file of that name, and does so on stdout, which is why stderr
    // is expected to be empty.
    EXPECT_NE(r.out.find("--help -- "), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");
}

}  // namespace
