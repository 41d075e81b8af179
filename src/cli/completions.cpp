// Each shell gets the same walk: from the words before the cursor, follow the
// subcommand names from the root to the command being typed, then offer what that
// command takes next. The tree is flattened once into a list of command paths, and
// each generator writes that list in its shell's own syntax.
#include "cli/completions.hpp"
#include "cli/args.hpp"

#include <fmt/core.h>

#include <cstdio>

#include "cli/command.hpp"
#include "cli/runners.hpp"

namespace varneth::cli {

namespace {

// One visible command as the generators see it. It owns its path but only points into the command
// tree, so the tree must outlive the list of nodes.
struct Node {
    std::vector<std::string> path;  // words after the program name
    CommandSpec const* spec;
    std::vector<ArgSpec const*> options;  // the command's own, then the globals
};

// Adds the command and then what lies below it, depth first, so a parent stands in the list before
// its children. The path is taken by value because each node keeps its own.
void collect(CommandSpec const& spec, std::vector<std::string> path, std::vector<ArgSpec const*> const& globals,
             std::vector<Node>& out) {
    Node node{path, &spec, {}};
    for (auto const& arg : spec.args) {
        // Globals are left out here because they are added for each node just below; taken in both
        // places, they would appear twice on the root.
        if (!arg.is_positional() && !arg.is_hidden && !arg.is_global) {
            node.options.push_back(&arg);
        }
    }
    node.options.insert(node.options.end(), globals.begin(), globals.end());
    out.push_back(node);
    for (auto const& sub : spec.subcommands) {
        // Leaves out the whole branch, since the commands below a hidden one are reached only
        // through it.
        if (sub.is_hidden) {
            continue;
        }
        // A fresh copy for each child, so that one sibling's name does not end up in the path of
        // the next.
        auto sub_path = path;
        sub_path.push_back(sub.name);
        collect(sub, sub_path, globals, out);
    }
}

// Gives the list that each generator walks. The root comes first with an empty path, and the
// generators use that empty path to recognise it.
std::vector<Node> flatten(CommandSpec const& root) {
    std::vector<ArgSpec const*> globals;
    // Globals are looked for on the root alone, and collect() then hands them to each command,
    // because they may be typed after any of them.
    for (auto const& arg : root.args) {
        if (arg.is_global && !arg.is_hidden) {
            globals.push_back(&arg);
        }
    }
    std::vector<Node> nodes;
    collect(root, {}, globals, nodes);
    return nodes;
}

// "varneth-launcher__instance__java": a key that every shell accepts as a word.
std::string key(std::vector<std::string> const& path) {
    // The root's key is the bare program name. The generated scripts compute the same keys while
    // they follow the typed words, so a change here must also be made in the Elvish and PowerShell
    // walks, which join the words with "__" themselves.
    std::string text = "varneth-launcher";
    for (auto const& word : path) {
        text += "__" + word;
    }
    return text;
}

// Direct children only. It leaves out the same commands as collect(), so each name offered as a
// next word also has a node of its own to continue from.
std::vector<CommandSpec const*> visible_subcommands(CommandSpec const& spec) {
    std::vector<CommandSpec const*> list;
    for (auto const& sub : spec.subcommands) {
        if (!sub.is_hidden) {
            list.push_back(&sub);
        }
    }
    return list;
}

// Possible values of the command's positionals, which the shell offers as words.
std::vector<PossibleValue> positional_words(CommandSpec const& spec) {
    // The values of several positionals go into one list. The scripts do not count which
    // positional the cursor is on, so they offer them together.
    std::vector<PossibleValue> values;
    for (auto const& arg : spec.args) {
        if (arg.is_positional() && !arg.is_hidden) {
            values.insert(values.end(), arg.possible_values.begin(), arg.possible_values.end());
        }
    }
    return values;
}

// One positional that takes a path is enough: the scripts then offer files at each position of the
// command.
bool has_path_positional(CommandSpec const& spec) {
    for (auto const& arg : spec.args) {
        if (arg.is_positional() && arg.type == ValueType::Path) {
            return true;
        }
    }
    return false;
}

// A single quote cannot be escaped inside single quotes, so the string is closed, an escaped quote
// is added and the string is opened again: isn't becomes 'isn'\''t'. The zsh and fish generators
// both use this form.
std::string single_quoted(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

// ---- bash ---------------------------------------------------------------------------

std::string bash_script(std::vector<Node> const& nodes) {
    std::string out;
    // The walk starts at 1 because word 0 is the program, and it stops before the word being
    // typed. A word that matches no pattern leaves cmd as it is, so options between command names
    // are passed over.
    out += "_varneth_launcher() {\n"
           "    local cur prev cmd i opts\n"
           "    COMPREPLY=()\n"
           "    cur=\"${COMP_WORDS[COMP_CWORD]}\"\n"
           "    prev=\"${COMP_WORDS[COMP_CWORD-1]}\"\n"
           "    cmd=\"varneth-launcher\"\n"
           "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
           "        case \"${cmd},${COMP_WORDS[i]}\" in\n";
    for (auto const& node : nodes) {
        // The root has no parent, and pop_back() on its empty path would be undefined.
        if (node.path.empty()) {
            continue;
        }
        auto parent = node.path;
        parent.pop_back();
        // One step of the walk. For the path "instance java" the pattern is
        // "varneth-launcher__instance,java" and the new value is
        // "varneth-launcher__instance__java".
        out += fmt::format("            {},{})\n                cmd=\"{}\"\n                ;;\n", key(parent),
                           node.path.back(), key(node.path));
    }
    out += "        esac\n"
           "    done\n"
           "    case \"${cmd}\" in\n";
    for (auto const& node : nodes) {
        std::string words;
        for (auto const* arg : node.options) {
            words += "--" + arg->long_name + " ";
        }
        // Help and version are written by hand here, as in the other generators, and version is
        // offered on the root only.
        words += "-h --help";
        if (node.path.empty()) {
            words += " -V --version";
        }
        for (auto const* sub : visible_subcommands(*node.spec)) {
            words += " " + sub->name;
        }
        if (node.spec->is_family()) {
            words += " help";
        }
        for (auto const& value : positional_words(*node.spec)) {
            words += " " + value.name;
        }
        // fmt needs the doubled braces to write a literal ${prev}. The plain strings that are not
        // formatted have single ones.
        out += fmt::format("        {})\n            opts=\"{}\"\n            case \"${{prev}}\" in\n", key(node.path),
                           words);
        for (auto const* arg : node.options) {
            // A flag takes no value, so the word after it is completed like any other and needs no
            // case of its own.
            if (arg->action == Action::Flag) {
                continue;
            }
            std::string action;
            // Fixed values go before the type: an option that lists them offers those words, even
            // if its type is a path. Free text gets an empty list, which hands the word to the
            // fallbacks named on the "complete" line.
            if (!arg->possible_values.empty()) {
                std::string values;
                for (auto const& value : arg->possible_values) {
                    values += (values.empty() ? "" : " ") + value.name;
                }
                action = fmt::format("COMPREPLY=($(compgen -W \"{}\" -- \"${{cur}}\"))", values);
            } else if (arg->type == ValueType::Path) {
                action = "COMPREPLY=($(compgen -f -- \"${cur}\"))";
            } else {
                action = "COMPREPLY=()";
            }
            // Returns at once, so that after an option waiting for its value the command's other
            // words are not mixed in.
            out += fmt::format("                --{})\n                    {}\n                    return 0\n"
                               "                    ;;\n",
                               arg->long_name, action);
        }
        out += "            esac\n";
        // Files are offered unless the word starts with a dash. The list is set here, and the
        // options are appended to it at the end of the function.
        if (has_path_positional(*node.spec)) {
            out += "            if [[ \"${cur}\" != -* ]]; then\n"
                   "                COMPREPLY=($(compgen -f -- \"${cur}\"))\n"
                   "            fi\n";
        }
        out += "            ;;\n";
    }
    out += "    esac\n"
           "    COMPREPLY+=($(compgen -W \"${opts}\" -- \"${cur}\"))\n"
           "    return 0\n"
           "}\n"
           "\n"
           "complete -F _varneth_launcher -o bashdefault -o default varneth-launcher\n";
    return out;
}

// ---- zsh ----------------------------------------------------------------------------

// An entry of a _describe list: "name:description", with the colons of the name escaped.
std::string zsh_item(std::string_view name, std::string_view description) {
    // _describe splits an entry at its first unescaped colon, so only the name needs escaping and
    // the description may hold colons. The name "a:b" with the description "Text" gives
    // 'a\:b:Text'. Without a description the separator is left out too.
    std::string escaped;
    for (char c : name) {
        if (c == ':') {
            escaped += '\\';
        }
        escaped += c;
    }
    if (description.empty()) {
        return single_quoted(escaped);
    }
    return single_quoted(escaped + ":" + std::string(description));
}

std::string zsh_script(std::vector<Node> const& nodes) {
    // The "#compdef" tag must be the first line, where zsh's completion system looks for it. zsh
    // counts words from 1 and the program is the first, so this walk starts at 2 where the bash
    // one starts at 1.
    std::string out = "#compdef varneth-launcher\n\n"
                      "_varneth_launcher() {\n"
                      "    local cmd=varneth-launcher i\n"
                      "    local -a items\n"
                      "    for ((i = 2; i < CURRENT; i++)); do\n"
                      "        case \"${cmd},${words[i]}\" in\n";
    for (auto const& node : nodes) {
        if (node.path.empty()) {
            continue;
        }
        auto parent = node.path;
        parent.pop_back();
        out += fmt::format("            {},{}) cmd={} ;;\n", key(parent), node.path.back(), key(node.path));
    }
    out += "        esac\n"
           "    done\n"
           "    local cur=\"${words[CURRENT]}\" prev=\"${words[CURRENT-1]}\"\n"
           "    case \"${cmd}\" in\n";
    for (auto const& node : nodes) {
        out += fmt::format("        {})\n            case \"${{prev}}\" in\n", key(node.path));
        for (auto const* arg : node.options) {
            if (arg->action == Action::Flag) {
                continue;
            }
            // The same choice as in bash, but each value can carry its help text, and free text
            // shows the name of the value as a hint instead of an empty list.
            std::string action;
            if (!arg->possible_values.empty()) {
                std::string values;
                for (auto const& value : arg->possible_values) {
                    values += " " + zsh_item(value.name, value.help);
                }
                action = fmt::format("items=({}); _describe -t values 'value' items", values);
            } else if (arg->type == ValueType::Path) {
                action = "_files";
            } else {
                action = "_message " + single_quoted(arg->value_name);
            }
            out += fmt::format("                --{}) {}; return ;;\n", arg->long_name, action);
        }
        // A word that starts with a dash gets options only and returns; otherwise the commands and
        // values below are offered. Bash puts both into one list and lets the typed prefix sort
        // them out.
        out += "            esac\n"
               "            if [[ \"${cur}\" == -* ]]; then\n"
               "                items=(";
        for (auto const* arg : node.options) {
            out += " " + zsh_item("--" + arg->long_name, arg->help);
        }
        out += " " + zsh_item("--help", "Print help");
        if (node.path.empty()) {
            out += " " + zsh_item("--version", "Print version");
        }
        out += ")\n"
               "                _describe -t options 'option' items\n"
               "                return\n"
               "            fi\n";
        std::string words;
        for (auto const* sub : visible_subcommands(*node.spec)) {
            words += " " + zsh_item(sub->name, sub->about);
        }
        if (node.spec->is_family()) {
            words += " " + zsh_item("help", "Print this message or the help of the given subcommand(s)");
        }
        for (auto const& value : positional_words(*node.spec)) {
            words += " " + zsh_item(value.name, value.help);
        }
        // A command without subcommands or fixed values gets no list at all, rather than a call
        // with an empty one.
        if (!words.empty()) {
            out += fmt::format("            items=({})\n            _describe -t commands 'command' items\n", words);
        }
        if (has_path_positional(*node.spec)) {
            out += "            _files\n";
        }
        out += "            ;;\n";
    }
    // The script works in two ways. Loaded from the function path, its text runs inside
    // _varneth_launcher at the first completion, so it must call the function it has just defined.
    // Sourced directly, it only registers the function.
    out += "    esac\n"
           "}\n"
           "\n"
           "if [ \"$funcstack[1]\" = \"_varneth_launcher\" ]; then\n"
           "    _varneth_launcher \"$@\"\n"
           "else\n"
           "    compdef _varneth_launcher varneth-launcher\n"
           "fi\n";
    return out;
}

// ---- fish ---------------------------------------------------------------------------

std::string fish_script(std::vector<Node> const& nodes) {
    // Follows the words before the cursor and succeeds if they lead to the command named by its
    // argument. fish has no single completion function here: each "complete" line below carries
    // this test as its condition.
    std::string out = "function __varneth_launcher_at\n"
                      "    set -l cmd varneth-launcher\n"
                      "    for word in (commandline -opc)[2..-1]\n"
                      "        switch \"$cmd,$word\"\n";
    for (auto const& node : nodes) {
        if (node.path.empty()) {
            continue;
        }
        auto parent = node.path;
        parent.pop_back();
        out += fmt::format("            case '{},{}'\n                set cmd {}\n", key(parent), node.path.back(),
                           key(node.path));
    }
    // The final -f turns file names off for the whole program, so a place that takes a path has to
    // turn them on again with -F.
    out += "        end\n"
           "    end\n"
           "    test \"$cmd\" = \"$argv[1]\"\n"
           "end\n"
           "\n"
           "complete -c varneth-launcher -f\n";
    for (auto const& node : nodes) {
        std::string condition = fmt::format("-n '__varneth_launcher_at {}'", key(node.path));
        for (auto const* arg : node.options) {
            std::string line = fmt::format("complete -c varneth-launcher {} -l {}", condition, arg->long_name);
            // -x means that a value is required and files are not offered, while -r -F requires a
            // value and offers files. A flag gets neither, because fish would take the next word
            // for its value.
            if (arg->action != Action::Flag) {
                if (!arg->possible_values.empty()) {
                    std::string values;
                    for (auto const& value : arg->possible_values) {
                        values += (values.empty() ? "" : " ") + value.name;
                    }
                    line += " -x -a " + single_quoted(values);
                } else if (arg->type == ValueType::Path) {
                    line += " -r -F";
                } else {
                    line += " -x";
                }
            }
            if (!arg->help.empty()) {
                line += " -d " + single_quoted(arg->help);
            }
            out += line + "\n";
        }
        out += fmt::format("complete -c varneth-launcher {} -s h -l help -d 'Print help'\n", condition);
        if (node.path.empty()) {
            out += fmt::format("complete -c varneth-launcher {} -s V -l version -d 'Print version'\n", condition);
        }
        for (auto const* sub : visible_subcommands(*node.spec)) {
            out += fmt::format("complete -c varneth-launcher {} -a {} -d {}\n", condition, sub->name,
                               single_quoted(sub->about));
        }
        if (node.spec->is_family()) {
            out += fmt::format("complete -c varneth-launcher {} -a help -d {}\n", condition,
                               single_quoted("Print this message or the help of the given subcommand(s)"));
        }
        for (auto const& value : positional_words(*node.spec)) {
            out += fmt::format("complete -c varneth-launcher {} -a {}{}\n", condition, single_quoted(value.name),
                               value.help.empty() ? "" : " -d " + single_quoted(value.help));
        }
        // Lifts the program-wide -f for this command alone.
        if (has_path_positional(*node.spec)) {
            out += fmt::format("complete -c varneth-launcher {} -F\n", condition);
        }
    }
    return out;
}

// ---- elvish -------------------------------------------------------------------------

std::string elvish_quoted(std::string_view text) {
    // Doubles a quote instead of closing the string: isn't becomes 'isn''t'. PowerShell has the
    // same rule for single-quoted strings, so its generator uses this function as well.
    std::string out = "'";
    for (char c : text) {
        out += c == '\'' ? std::string("''") : std::string(1, c);
    }
    return out + "'";
}

std::string elvish_script(std::vector<Node> const& nodes) {
    // Builds a map from command key to a block that puts out that command's candidates. The
    // previous word is not looked at, so the fixed values of options are not written into this
    // script.
    std::string out = "use builtin\n"
                      "use str\n"
                      "\n"
                      "set edit:completion:arg-completer[varneth-launcher] = {|@words|\n"
                      "    fn cand {|text desc|\n"
                      "        edit:complex-candidate $text &display=$text' '$desc\n"
                      "    }\n"
                      "    var command = 'varneth-launcher'\n"
                      "    var completions = [\n";
    for (auto const& node : nodes) {
        out += fmt::format("        &{}= {{\n", elvish_quoted(key(node.path)));
        for (auto const* arg : node.options) {
            out += fmt::format("            cand --{} {}\n", arg->long_name, elvish_quoted(arg->help));
        }
        out += "            cand --help 'Print help'\n";
        if (node.path.empty()) {
            out += "            cand --version 'Print version'\n";
        }
        for (auto const* sub : visible_subcommands(*node.spec)) {
            out += fmt::format("            cand {} {}\n", sub->name, elvish_quoted(sub->about));
        }
        if (node.spec->is_family()) {
            out += "            cand help 'Print this message or the help of the given subcommand(s)'\n";
        }
        for (auto const& value : positional_words(*node.spec)) {
            out += fmt::format("            cand {} {}\n", elvish_quoted(value.name), elvish_quoted(value.help));
        }
        out += "        }\n";
    }
    // The slice leaves out the program and the last word, which is still being typed: of four
    // words it takes the second and third. A word whose key is not in the map is passed over, and
    // at the end the block of the command reached is run.
    out += "    ]\n"
           "    for word $words[1..(- (count $words) 1)] {\n"
           "        var next = $command'__'$word\n"
           "        if (has-key $completions $next) {\n"
           "            set command = $next\n"
           "        }\n"
           "    }\n"
           "    $completions[$command]\n"
           "}\n";
    return out;
}

// ---- PowerShell ---------------------------------------------------------------------

std::string powershell_script(std::vector<Node> const& nodes) {
    // The "using namespace" lines must stay at the top, because PowerShell accepts them only
    // before other statements. The table that follows serves as a set of the known command keys.
    std::string out = "using namespace System.Management.Automation\n"
                      "using namespace System.Management.Automation.Language\n"
                      "\n"
                      "Register-ArgumentCompleter -Native -CommandName 'varneth-launcher' -ScriptBlock {\n"
                      "    param($wordToComplete, $commandAst, $cursorPosition)\n"
                      "\n"
                      "    $known = @{\n";
    for (auto const& node : nodes) {
        out += fmt::format("        {} = $true\n", elvish_quoted(key(node.path)));
    }
    // The elements include the word being typed, so it is skipped by comparing it with
    // $wordToComplete. The others move $command on only when the joined key is known. The @( )
    // around the switch keeps the result an array even with one entry or none.
    out += "    }\n"
           "    $command = 'varneth-launcher'\n"
           "    $elements = $commandAst.CommandElements\n"
           "    for ($i = 1; $i -lt $elements.Count; $i++) {\n"
           "        $element = $elements[$i]\n"
           "        if ($element -isnot [StringConstantExpressionAst] -or $element.Value -eq $wordToComplete) {\n"
           "            continue\n"
           "        }\n"
           "        $next = $command + '__' + $element.Value\n"
           "        if ($known.ContainsKey($next)) {\n"
           "            $command = $next\n"
           "        }\n"
           "    }\n"
           "\n"
           "    $completions = @(switch ($command) {\n";
    for (auto const& node : nodes) {
        out += fmt::format("        {} {{\n", elvish_quoted(key(node.path)));
        // Writes one CompletionResult. Its constructor refuses an empty tooltip, so a word without
        // help text is given itself as the tip.
        auto result = [&](std::string_view text, std::string_view kind, std::string_view tip) {
            auto quoted = elvish_quoted(text);
            return fmt::format("            [CompletionResult]::new({}, {}, [CompletionResultType]::{}, {})\n",
                               quoted, quoted, kind, elvish_quoted(tip.empty() ? text : tip));
        };
        for (auto const* arg : node.options) {
            out += result("--" + arg->long_name, "ParameterName", arg->help);
        }
        out += result("--help", "ParameterName", "Print help");
        if (node.path.empty()) {
            out += result("--version", "ParameterName", "Print version");
        }
        for (auto const* sub : visible_subcommands(*node.spec)) {
            out += result(sub->name, "ParameterValue", sub->about);
        }
        if (node.spec->is_family()) {
            out += result("help", "ParameterValue", "Print this message or the help of the given subcommand(s)");
        }
        for (auto const& value : positional_words(*node.spec)) {
            out += result(value.name, "ParameterValue", value.help);
        }
        out += "            break\n        }\n";
    }
    // The block above lists everything the command takes, so the typed prefix is applied here, and
    // the matches are sorted by their shown text.
    out += "    })\n"
           "\n"
           "    $completions.Where{ $_.CompletionText -like \"$wordToComplete*\" } |\n"
           "        Sort-Object -Property ListItemText\n"
           "}\n";
    return out;
}

}  // namespace

// The nodes point into root, which must stay alive for the length of the call; the script returned
// is text of its own. A shell without a case gives an empty script.
std::string completion_script(CommandSpec const& root, Shell shell) {
    auto nodes = flatten(root);
    switch (shell) {
        case Shell::Bash: return bash_script(nodes);
        case Shell::Zsh: return zsh_script(nodes);
        case Shell::Fish: return fish_script(nodes);
        case Shell::Elvish: return elvish_script(nodes);
        case Shell::Powershell: return powershell_script(nodes);
    }
    return {};
}

// Prints the script for the chosen shell to standard output. The second argument is not used.
RunResult run_completions(Command const& command, bool) {
    // Built anew, without the No AI hiding: the script always knows every command.
    auto shell = command[completions_args::shell];
    // Without a shell on the command line the script is the bash one. What cli_command() returns
    // lasts until the end of this statement, long enough for the nodes that point into it.
    auto script = completion_script(cli_command(), shell.value_or(Shell::Bash));
    // Written by length and without an added line break, since each script ends with its own.
    std::fwrite(script.data(), 1, script.size(), stdout);
    std::fflush(stdout);
    return 0u;
}

}  // namespace varneth::cli
