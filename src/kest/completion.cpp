// kest completion bash|zsh|fish: the completion script of each shell, read
// off the definition of the command line, so that a new command or option
// completes as soon as it is declared. Each value and operand completes by
// its kind: the values its definition lists, file names (FILE, PATH),
// directories (DIR), command names (COMMAND); any other is left to the user.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kest/commands.h"
#include "kest/help.h"

namespace kest::help {

namespace {

// One option or operand as the three script writers need it. The names keep their dashes: the
// writers tell "--output" from "-o" by the second character.
struct Arg {
    std::vector<std::string> names;  // "-o", "--output"; empty for an operand
    bool value = false;              // takes a value (operands always do)
    std::string kind;                // "file", "dir", "command", "choice" or ""
    std::vector<std::string> choices;
    std::string text;  // what it does, in one clause
    bool many = false;
};

// The options and operands keep the order in which they were declared; for operands that order is
// their place on the command line.
struct Command {
    std::string name, text;
    std::vector<Arg> options, operands;
};

// The first clause of a help text, for the shells' short descriptions.
std::string Clause(const std::string& text) {
    // find gives npos, the largest value, for a stop that is not there, so min passes over it and
    // a text without any stop stays whole. "list every notice; by default the first 10" becomes
    // "list every notice".
    std::size_t end = text.size();
    for (const char* stop : {". ", "; ", ": ", " ("}) end = std::min(end, text.find(stop));
    return text.substr(0, end);
}

Arg ArgOf(const CLI::Option& o) {
    Arg a;
    for (const std::string& s : o.get_snames()) a.names.push_back("-" + s);
    for (const std::string& l : o.get_lnames()) a.names.push_back("--" + l);
    // A flag expects no value, so its maximum is 0; an operand counts as a value whatever it
    // expects.
    a.value = o.get_positional() || o.get_expected_max() > 0;
    a.choices = Choices(o);
    const std::string kind = Kind(o);
    // A list of choices goes before the declared type. A type that is none of these leaves kind
    // empty, and the scripts then offer nothing for the value.
    if (!a.choices.empty())
        a.kind = "choice";
    else if (kind == "file" || kind == "path")
        a.kind = "file";
    else if (kind == "dir" || kind == "command")
        a.kind = kind;
    a.text = Clause(o.get_description());
    // Set for operands only, such as the FILE... of kest check; it lets the last operand's
    // completion go on for every further word.
    a.many = o.get_positional() && o.get_items_expected_max() > 1;
    return a;
}

Command CommandOf(const CLI::App& app) {
    Command c{app.get_name(), Clause(app.get_description()), {}, {}};
    for (const CLI::Option* o : app.get_options()) (o->get_positional() ? c.operands : c.options).push_back(ArgOf(*o));
    return c;
}

std::string Join(const std::vector<std::string>& words, const char* between = " ") {
    std::string s;
    // The separator depends on the text so far, so an empty first word leaves none behind it.
    // Words that may be empty must be quoted before they are joined.
    for (const std::string& w : words) s += (s.empty() ? "" : between) + w;
    return s;
}

// text inside single quotes, in any of the three shells.
std::string Quote(std::string_view text) {
    std::string s = "'";
    // A quote inside the text closes the string, adds an escaped quote and opens it again: it's
    // becomes 'it'\''s'.
    for (char c : text) s += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return s + "'";
}

std::vector<std::string> Names(const std::vector<Command>& commands) {
    std::vector<std::string> names;
    for (const Command& c : commands) names.push_back(c.name);
    return names;
}

// How bash completes an argument of this kind: "file", "dir", "command" or
// "=VALUE...".
std::string BashKind(const Arg& a) { return a.kind == "choice" ? "=" + Join(a.choices) : a.kind; }

// Writes one function driven by tables. The script finds the command, takes its options and
// operand kinds from the first case, the kind of an option's value from the second, and otherwise
// counts the words to find which operand the cursor is on.
std::string Bash(const Command& top, const std::vector<Command>& commands) {
    std::string s =
        "# bash completion for kest (written by: kest completion bash)\n"
        "_kest_complete_kind() {\n"
        "    case $1 in\n"
        "        file) compopt -o filenames 2>/dev/null; COMPREPLY=($(compgen -f -- \"$cur\")) ;;\n"
        "        dir) compopt -o filenames 2>/dev/null; COMPREPLY=($(compgen -d -- \"$cur\")) ;;\n"
        "        command) COMPREPLY=($(compgen -W " +
        Quote(Join(Names(commands))) +
        " -- \"$cur\")) ;;\n"
        "        =*) COMPREPLY=($(compgen -W \"${1#=}\" -- \"$cur\")) ;;\n"
        "        *) COMPREPLY=() ;;\n"
        "    esac\n"
        "}\n\n"
        "_kest() {\n"
        "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]} opt= cmd= i w\n"
        "    # --format=VALUE comes as three words: the option, =, the value.\n"
        "    if [[ $cur == = ]]; then cur= opt=$prev\n"
        "    elif [[ $prev == = ]]; then opt=${COMP_WORDS[COMP_CWORD-2]}\n"
        "    fi\n"
        "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
        "        [[ ${COMP_WORDS[i]} == -?* ]] || { cmd=${COMP_WORDS[i]}; break; }\n"
        "    done\n"
        "    if [[ -z $cmd ]]; then\n"
        "        if [[ $cur == -* ]]; then COMPREPLY=($(compgen -W " +
        Quote(Join([&] {
            std::vector<std::string> n;
            for (const Arg& a : top.options) n.insert(n.end(), a.names.begin(), a.names.end());
            return n;
        }())) +
        " -- \"$cur\"))\n"
        "        else _kest_complete_kind command; fi\n"
        "        return\n"
        "    fi\n"
        "    local opts= valued= many= kind=\n"
        "    local -a operands=()\n"
        "    case $cmd in\n";
    // One case line per command. For build it holds valued='-o --output' and operands=('file'):
    // the script needs valued to know which options take the next word with them.
    for (const Command& c : commands) {
        std::vector<std::string> opts, valued, operands;
        for (const Arg& a : c.options) {
            opts.insert(opts.end(), a.names.begin(), a.names.end());
            if (a.value) valued.insert(valued.end(), a.names.begin(), a.names.end());
        }
        // Each kind is quoted on its own, so an empty one still fills its place as '' and the
        // kinds after it keep their numbers.
        for (const Arg& a : c.operands) operands.push_back(Quote(BashKind(a)));
        // Only the last operand can repeat: a word beyond the end of the list is given the last
        // kind.
        const bool many = !c.operands.empty() && c.operands.back().many;
        s += "        " + c.name + ") opts=" + Quote(Join(opts)) + " valued=" + Quote(Join(valued)) +
             " operands=(" + Join(operands) + ")" + (many ? " many=1" : "") + " ;;\n";
    }
    s +=
        "        *) return ;;\n"
        "    esac\n"
        "    if [[ -z $opt && $cur != -* && \" $valued \" == *\" $prev \"* ]]; then opt=$prev; fi\n"
        "    if [[ -n $opt ]]; then\n"
        "        case \"$cmd $opt\" in\n";
    // The keys join command and option, because the same option may take another kind of value in
    // another command. For the output of build the line is 'build -o'|'build --output')
    // kind='file' ;;
    for (const Command& c : commands) {
        for (const Arg& a : c.options) {
            // Without a line here kind stays empty in the script, which then offers nothing.
            if (!a.value || a.kind.empty()) continue;
            std::vector<std::string> keys;
            for (const std::string& n : a.names) keys.push_back(Quote(c.name + " " + n));
            s += "            " + Join(keys, "|") + ") kind=" + Quote(BashKind(a)) + " ;;\n";
        }
    }
    // The loop goes on from i, which still stands on the command. For "kest check a.dat" and a new
    // word, a.dat makes n 1; check has one operand kind, so n is past the end, and many brings it
    // back to 0: a file again. Without many the script returns and offers nothing.
    s +=
        "        esac\n"
        "        _kest_complete_kind \"$kind\"\n"
        "        return\n"
        "    fi\n"
        "    if [[ $cur == -* ]]; then COMPREPLY=($(compgen -W \"$opts\" -- \"$cur\")); return; fi\n"
        "    # Which operand this is: the words since the command that are not\n"
        "    # options or their values.\n"
        "    local n=0 dashdash=\n"
        "    for ((i = i + 1; i < COMP_CWORD; i++)); do\n"
        "        w=${COMP_WORDS[i]}\n"
        "        if [[ -z $dashdash && $w == -- ]]; then dashdash=1\n"
        "        elif [[ -z $dashdash && ( $w == -?* || $w == = ) ]]; then\n"
        "            [[ \" $valued \" == *\" $w \"* && ${COMP_WORDS[i+1]} != = ]] && ((i++))\n"
        "            [[ $w == = ]] && ((i++))\n"
        "        else ((n++)); fi\n"
        "    done\n"
        "    if ((n >= ${#operands[@]})); then\n"
        "        [[ -n $many ]] || return\n"
        "        n=$((${#operands[@]} - 1))\n"
        "    fi\n"
        "    _kest_complete_kind \"${operands[n]}\"\n"
        "}\n"
        "complete -F _kest kest\n";
    return s;
}

// A description inside zsh's [...] and a single-quoted word.
std::string ZshText(std::string text) {
    // A bracket in the description would end zsh's [...] early, so round ones take its place.
    for (char& c : text)
        if (c == '[' || c == ']') c = c == '[' ? '(' : ')';
    return text;
}

std::string ZshAction(const Arg& a, const std::vector<Command>& commands) {
    if (a.kind == "file") return "_files";
    if (a.kind == "dir") return "_files -/";
    if (a.kind == "command") return "(" + Join(Names(commands)) + ")";
    if (a.kind == "choice") return "(" + Join(a.choices) + ")";
    // A lone space makes _arguments show the label and offer no matches.
    return " ";
}

// Builds one quoted specification per option and operand, each on its own continued line. The
// result starts with " \" and a line end, so it can follow directly on the _arguments call, and it
// is empty for a command without either.
std::string ZshArguments(const Command& c, const std::vector<Command>& commands) {
    std::string s;
    for (const Arg& a : c.options) {
        std::string word;
        // The list in round brackets names what zsh stops offering once this option is given, here
        // all the names of the same option.
        if (a.names.size() > 1) word = "(" + Join(a.names) + ")";
        std::vector<std::string> forms;
        // The sign after the name tells zsh how the value may be attached: "--output=" takes it
        // after an equals sign or as the next word, "-o+" directly after the letter or as the next
        // word. A flag gets no sign.
        for (const std::string& n : a.names) forms.push_back(n + (a.value ? (n[1] == '-' ? "=" : "+") : ""));
        word += (forms.size() > 1 ? "{" + Join(forms, ",") + "}" : forms.front()) + "[" + ZshText(a.text) + "]";
        if (a.value) word += ":" + ZshText(a.kind.empty() ? "value" : a.kind) + ":" + ZshAction(a, commands);
        // The brace list of names stays outside the quotes, where zsh expands it.
        const std::size_t brace = word.find('{');
        // For -o and --output this gives '(-o --output)'{-o+,--output=}'[...]:file:_files'. The
        // first braces in word are those of the list, as only the names come before them, so
        // braces in the description do no harm.
        if (forms.size() > 1)
            s += " \\\n        " + Quote(word.substr(0, brace)) + word.substr(brace, word.find('}') - brace + 1) +
                 Quote(word.substr(word.find('}') + 1));
        else
            s += " \\\n        " + Quote(word);
    }
    for (std::size_t i = 0; i < c.operands.size(); ++i) {
        const Arg& a = c.operands[i];
        // Operands are numbered from 1; a last one that repeats gets "*" and takes all the words
        // that are left. The file list of kest check is "*:file:_files".
        const std::string place = a.many && i + 1 == c.operands.size() ? "*" : std::to_string(i + 1);
        s += " \\\n        " + Quote(place + ":" + ZshText(a.kind.empty() ? "argument" : a.kind) + ":" +
                                     ZshAction(a, commands));
    }
    return s;
}

// Writes two levels: the outer _arguments handles the options of kest and the command's name, then
// hands the rest over through state. The "*::" form cuts words down to the command and what
// follows it, which is why the inner case looks at $words[1].
std::string Zsh(const Command& top, const std::vector<Command>& commands) {
    std::string s =
        "#compdef kest\n"
        "# zsh completion for kest (written by: kest completion zsh)\n"
        "_kest() {\n"
        "    local curcontext=$curcontext state line ret=1\n"
        "    _arguments -C" +
        ZshArguments(top, commands) +
        " \\\n        '1:command:->command' '*::argument:->argument' && ret=0\n"
        "    case $state in\n"
        "    command)\n"
        "        local -a commands=(";
    for (const Command& c : commands) {
        // _describe splits the entry at the colon into the name and its description.
        std::string entry = c.name + ":" + c.text;
        s += " \\\n            " + Quote(entry);
    }
    s +=
        ")\n"
        "        _describe -t commands command commands && ret=0 ;;\n"
        "    argument)\n"
        "        curcontext=${curcontext%:*:*}:kest-$words[1]:\n"
        "        case $words[1] in\n";
    for (const Command& c : commands) s += "        " + c.name + ") _arguments -S" + ZshArguments(c, commands) + " && ret=0 ;;\n";
    s +=
        "        esac ;;\n"
        "    esac\n"
        "    return ret\n"
        "}\n"
        "# Loaded from fpath, the file is the completion itself; sourced, it\n"
        "# registers it.\n"
        "if [[ $zsh_eval_context[-1] == loadautofunc ]]; then\n"
        "    _kest \"$@\"\n"
        "else\n"
        "    compdef _kest kest\n"
        "fi\n";
    return s;
}

// Writes one complete line per option, command and operand. The -f at the top turns file names off
// for all of kest, so each place that wants them has to turn them on again with -F.
std::string Fish(const Command& top, const std::vector<Command>& commands) {
    std::string s =
        "# fish completion for kest (written by: kest completion fish)\n"
        "complete -c kest -f\n";
    // when is the fish condition under which the option is offered; it is quoted as one word,
    // since it may hold a command name after the function's.
    auto option = [&s, &commands](const std::string& when, const Arg& a) {
        s += "complete -c kest -n " + Quote(when);
        // fish wants the names without their dashes: "--output" gives "-l output" and "-o" gives
        // "-s o".
        for (const std::string& n : a.names) s += (n[1] == '-' ? " -l " + n.substr(2) : " -s " + n.substr(1));
        // -r says that a value must follow, and -x says the same while keeping file names out. A
        // flag gets neither, so the next word is completed on its own.
        if (a.kind == "file" || a.kind == "dir") s += " -r -F";
        else if (a.kind == "choice") s += " -x -a " + Quote(Join(a.choices));
        else if (a.kind == "command") s += " -x -a " + Quote(Join(Names(commands)));
        else if (a.value) s += " -x";
        s += " -d " + Quote(a.text) + "\n";
    };
    // These are offered only until a command has been typed; after that its own options take over.
    for (const Arg& a : top.options) option("__fish_use_subcommand", a);
    for (const Command& c : commands)
        s += "complete -c kest -n __fish_use_subcommand -a " + c.name + " -d " + Quote(c.text) + "\n";
    for (const Command& c : commands) {
        const std::string when = "__fish_seen_subcommand_from " + c.name;
        for (const Arg& a : c.options) option(when, a);
        // fish is given no position for an operand, so the values of all of a command's operands
        // are offered together. One of no known kind adds no line.
        for (const Arg& a : c.operands) {
            if (a.kind == "file" || a.kind == "dir") s += "complete -c kest -n " + Quote(when) + " -F\n";
            else if (a.kind == "choice") s += "complete -c kest -n " + Quote(when) + " -a " + Quote(Join(a.choices)) + "\n";
            else if (a.kind == "command")
                s += "complete -c kest -n " + Quote(when) + " -a " + Quote(Join(Names(commands))) + "\n";
        }
    }
    return s;
}

}  // namespace

// Reads the command line's definition into plain tables once and hands them to the writer of the
// shell. A shell it does not know gives an empty text; the command never gets that far, as its
// operand accepts only the three names.
std::string Completion(const CLI::App& app, std::string_view shell) {
    const Command top = CommandOf(app);
    std::vector<Command> commands;
    for (const CLI::App* c : Commands(app)) commands.push_back(CommandOf(*c));
    if (shell == "bash") return Bash(top, commands);
    if (shell == "zsh") return Zsh(top, commands);
    if (shell == "fish") return Fish(top, commands);
    return "";
}

}  // namespace kest::help

namespace kest::cmd {

void AddCompletion(CLI::App& app, cli::Action* action) {
    // The parser writes the operand here after this function has returned, so the callback and the
    // action share ownership of it.
    auto shell = std::make_shared<std::string>();
    CLI::App* sub = app.add_subcommand("completion", "Write the completion script of bash, zsh or fish for kest");
    sub->add_option("SHELL", *shell, "bash, zsh or fish")->required()->check(CLI::IsMember({"bash", "zsh", "fish"}));
    sub->footer(
        "The script completes the commands, their options, the values of an option that has a list of them, "
        "and file names where a file is expected. The package installs each shell's script where the shell "
        "finds it; to use one without it, load what this command writes.\n\n"
        "Examples:\n"
        "  source <(kest completion bash)\n"
        "  kest completion fish > ~/.config/fish/completions/kest.fish");
    // Only the address is kept, and the definition is read when the action runs, so commands added
    // after this one are in the script too. app must still exist at that time.
    const CLI::App* top = &app;
    sub->callback([action, shell, top] {
        *action = [shell, top] { return cli::WriteStdout(help::Completion(*top, *shell)) ? cli::kOk : cli::kUsage; };
    });
}

}  // namespace kest::cmd
