// kest completion: the scripts that kest writes, loaded into the shells
// themselves and asked to complete partial command lines.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "harness.h"

namespace {

using kesttest::RunKest;
using kesttest::RunProgram;

bool Have(const std::string& shell) { return std::system(("command -v " + shell + " >/dev/null 2>&1").c_str()) == 0; }

// The script of shell, written to the tests' directory; its name there.
std::string Script(const std::string& shell) {
    const kesttest::RunResult r = RunKest({"completion", shell});
    EXPECT_EQ(r.status, 0) << shell;
    EXPECT_EQ(r.err, "") << shell;
    const std::string name = "completion." + shell;
    std::ofstream(kesttest::TempDir() + "/" + name, std::ios::binary) << r.out;
    return name;
}

// Files for the file-name cases: a directory of their own.
void MakeFiles() {
    const std::string dir = kesttest::TempDir() + "/comp";
    std::system(("mkdir -p '" + dir + "/sub' && touch '" + dir + "/net1.dat' '" + dir + "/net2.dat'").c_str());
}

struct Case {
    std::vector<std::string> words;  // the words typed, the last one partial
    std::string want;                // the completions, sorted, one a line
};

// Cases bash and fish agree on (zsh's lists are checked apart).
const std::vector<Case>& Cases() {
    static const std::vector<Case> cases = {
        {{"kest", "ch"}, "check\n"},
        {{"kest", "co"}, "completion\n"},
        {{"kest", "--v"}, "--version\n"},
        {{"kest", "check", "--a"}, "--all\n"},
        {{"kest", "export", "f.dat", "--format", ""}, "csv\njson\nsqlite\n"},
        {{"kest", "export", "--format", "s"}, "sqlite\n"},
        {{"kest", "help", "gr"}, "graph\n"},
        {{"kest", "completion", "z"}, "zsh\n"},
        {{"kest", "check", "comp/ne"}, "comp/net1.dat\ncomp/net2.dat\n"},
        {{"kest", "dump", "comp/net1.dat", "-o", "comp/ne"}, "comp/net1.dat\ncomp/net2.dat\n"},
    };
    return cases;
}

std::string Typed(const std::vector<std::string>& words) {
    std::string s;
    for (const std::string& w : words) s += (s.empty() ? "" : " ") + w;
    return s;
}

std::string Quoted(const std::string& s) { return "'" + s + "'"; }

TEST(Completion, BashCompletesCommandsOptionsValuesAndFiles) {
    if (!Have("bash")) GTEST_SKIP() << "bash is not installed";
    const std::string script = Script("bash");
    MakeFiles();
    std::vector<Case> cases = Cases();
    // bash splits --format=VALUE at the =; an operand whose kind is not a
    // file (a station) completes to nothing.
    cases.push_back({{"kest", "export", "f.dat", "--format", "=", "j"}, "json\n"});
    cases.push_back({{"kest", "route", "f.dat", ""}, ""});
    cases.push_back({{"kest", "view", "--", "comp/net1"}, "comp/net1.dat\n"});
    for (const Case& c : cases) {
        std::string words;
        for (const std::string& w : c.words) words += " " + Quoted(w);
        const std::string run = "source " + script + "; COMP_WORDS=(" + words + "); COMP_CWORD=" +
                                std::to_string(c.words.size() - 1) +
                                "; _kest; [ ${#COMPREPLY[@]} -eq 0 ] || printf '%s\\n' \"${COMPREPLY[@]}\" | sort";
        const kesttest::RunResult r = RunProgram("bash", {"-c", run});
        EXPECT_EQ(r.status, 0) << Typed(c.words) << ": " << r.err;
        EXPECT_EQ(r.out, c.want) << Typed(c.words) << ": " << r.err;
    }
}

TEST(Completion, FishCompletesCommandsOptionsValuesAndFiles) {
    if (!Have("fish")) GTEST_SKIP() << "fish is not installed";
    const std::string script = Script("fish");
    MakeFiles();
    for (const Case& c : Cases()) {
        const std::string run = "source " + script + "; complete -C " + Quoted(Typed(c.words)) + " | cut -f1 | sort";
        const kesttest::RunResult r = RunProgram("fish", {"-c", run});
        EXPECT_EQ(r.status, 0) << Typed(c.words) << ": " << r.err;
        EXPECT_EQ(r.out, c.want) << Typed(c.words) << ": " << r.err;
    }
}

// Drives an interactive zsh on a pseudo-terminal: loads the completion from
// the directory $1 as compinit does, types $2 and a tab, and prints every
// match that the completion adds (through compadd), one a line.
constexpr const char* kZshDriver = R"(zmodload zsh/zpty
zpty z zsh -f -i
zpty -w z "PROMPT=''; RPROMPT=''; fpath=($1 \$fpath); autoload -Uz compinit; compinit -u -D"
zpty -w z "zstyle ':completion:*' menu no; unsetopt beep"
zpty -w z "compadd() { builtin compadd \"\$@\"; local -a m; builtin compadd -O m \"\$@\"; print -rl -- '' '<<' \$m '>>' > /dev/tty }"
zpty -w z "print READY"
zpty -r z line '*READY*'
zpty -r z line '*READY*'
zpty -w -n z "$2"$'\t'
out=
for i in {1..100}; do
  while zpty -r -t z chunk; do out+=$chunk; done
  [[ $out == *'>>'* ]] && break
  sleep 0.05
done
sleep 0.3
while zpty -r -t z chunk; do out+=$chunk; done
print -r -- "$out" | tr -d '\r' | awk '/^<<$/ {on=1; next} /^>>$/ {on=0; next} on' | sort -u
zpty -d z
)";

TEST(Completion, ZshCompletesCommandsOptionsValuesAndFiles) {
    if (!Have("zsh")) GTEST_SKIP() << "zsh is not installed";
    const std::string script = Script("zsh");
    const kesttest::RunResult syntax = RunProgram("zsh", {"-n", script});
    EXPECT_EQ(syntax.status, 0) << syntax.err;
    // compinit finds the completion by its name, _kest, in a directory of fpath.
    const std::string dir = kesttest::TempDir() + "/zsh-functions";
    std::system(("mkdir -p '" + dir + "' && cp '" + kesttest::TempDir() + "/" + script + "' '" + dir + "/_kest'").c_str());
    std::ofstream(kesttest::TempDir() + "/driver.zsh") << kZshDriver;
    MakeFiles();
    const Case cases[] = {
        {{"kest", "ch"}, "check\n"},
        {{"kest", "--v"}, "--version\n"},
        {{"kest", "check", "--a"}, "--all\n"},
        {{"kest", "export", "f.dat", "--format", ""}, "csv\njson\nsqlite\n"},
        {{"kest", "export", "f.dat", "--format=s"}, "sqlite\n"},
        {{"kest", "help", "gr"}, "graph\n"},
        {{"kest", "completion", ""}, "bash\nfish\nzsh\n"},
        // _files offers the names in the directory typed, and the directory.
        {{"kest", "dump", "f.dat", "-o", "comp/ne"}, "comp\nnet1.dat\nnet2.dat\n"},
    };
    for (const Case& c : cases) {
        const kesttest::RunResult r = RunProgram("zsh", {"-f", "driver.zsh", dir, Typed(c.words)});
        EXPECT_EQ(r.status, 0) << Typed(c.words) << ": " << r.err;
        EXPECT_EQ(r.out, c.want) << Typed(c.words) << ": " << r.err;
    }
}

}  // namespace
