// The command tree of `varneth-launcher` as plain data, and the parse of a command line
// over it. The tree is built afresh for each use by `cli_command`: the entry parses the
// process arguments with it, `completions` writes shell scripts from it, and the MCP
// server derives its tool list from it, so every name and help text in it is also what
// AI agents read. Nothing here runs a command.
//
// The parser follows a fixed set of rules: an option belongs to the command that
// declares it and is accepted only after that command's name (the global `--json`
// anywhere before `--`); an option takes one value per occurrence, as the next word or
// joined with `=`; a value that begins with a hyphen is taken only where the argument
// allows it, or joined with `=`; words after `--` are values; whole numbers are plain
// decimal with an optional leading "+", within the field's width; the words of a closed
// list match exactly, letter case included. Every refusal is one line of text for
// standard error and exit status 2; `-h`, `--help`, the `help` subcommand and the
// root's `-V`/`--version` give text for standard output and status 0.
//
// Thread rule: plain values; a tree and its matches belong to the thread that built them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/args.hpp"
#include "cli/runner.hpp"

namespace varneth::cli {

// What a value must look like. A closed list of words is `Word` with possible values;
// `StorageClear` is the value rule of `storage --clear`, which lists nothing in help.
enum class ValueType { Text, Path, U32, U64, Word, StorageClear };

// A flag takes no value; `Set` stores one value, given at most once; `Append` adds
// one value per occurrence, repeats kept.
enum class Action { Flag, Set, Append };

struct PossibleValue {
    std::string name;
    std::string help;
};

// One argument of a command. An argument without a long name is positional.
struct ArgSpec {
    std::string id;
    std::string long_name;   // without the leading "--"; empty for a positional
    std::string value_name;  // shown as <VALUE_NAME>
    Action action = Action::Set;
    ValueType type = ValueType::Text;
    std::vector<PossibleValue> possible_values;
    std::optional<std::string> default_value;
    std::string help;
    // The refusal reason of a value rule of the program's own (`StorageClear`).
    std::string invalid_reason;
    bool is_required = false;
    bool is_hidden = false;
    bool is_global = false;
    bool allows_hyphen_values = false;
    // A positional that takes one or more words wherever it stands.
    bool takes_many = false;
    // A positional filled only by the words after `--`.
    bool is_last = false;
    std::vector<std::string> conflicts;
    std::vector<std::string> requirements;

    bool is_positional() const { return long_name.empty(); }

    // Builder steps, so that a table reads as a declaration. Each hands back the same
    // temporary, so a chain builds one argument in place rather than one per step: a
    // table's temporaries all live until the table ends.
    ArgSpec&& named(std::string name) &&;
    ArgSpec&& shown_as(std::string name) &&;
    ArgSpec&& with_help(std::string text) &&;
    ArgSpec&& required() &&;
    ArgSpec&& hidden() &&;
    ArgSpec&& global() &&;
    ArgSpec&& hyphen_values() &&;
    ArgSpec&& repeatable() &&;
    ArgSpec&& many() &&;
    ArgSpec&& after_separator() &&;
    ArgSpec&& defaults_to(std::string word) &&;
    ArgSpec&& one_of(std::vector<PossibleValue> values) &&;
    ArgSpec&& conflicts_with(std::vector<std::string> ids) &&;
    ArgSpec&& requires_args(std::vector<std::string> ids) &&;
};

// `--id` (underscores turned into hyphens) taking one value of `type`.
ArgSpec option(std::string id, ValueType type = ValueType::Text);
// `--id`, no value.
ArgSpec flag(std::string id);
// A positional argument with the value name ID.
ArgSpec positional(std::string id, ValueType type = ValueType::Text);

// The same, declared through an argument's handle; a flag only through a flag's.
template <class Value>
ArgSpec option(Arg<Value> arg, ValueType type = ValueType::Text) {
    return option(std::string(arg.id), type);
}
inline ArgSpec flag(FlagArg arg) {
    return flag(std::string(arg.id));
}
template <class Value>
ArgSpec positional(Arg<Value> arg, ValueType type = ValueType::Text) {
    return positional(std::string(arg.id), type);
}

// What a command does to the launcher's data folders. While another process moves
// them, a command that changes them is refused: its changes would land in the folders
// the launcher stops reading once the move ends. A read goes on, on the old folders,
// which stay whole until then.
enum class DataUse : std::uint8_t {
    Reads,
    Changes,
    // Shows with no argument of its own and sets with one (`settings`, `game-args`, `storage --clear`).
    ReadsBare,
};

// A flag that lets a command replace what one of its paths names (`instance export
// --replace` over `--out`).
struct ReplacingFlag {
    std::string flag;
    std::string path;
};

// What running a command does beyond its answer, declared with the command: the entry
// reads the data use, the MCP server the rest.
struct Effects {
    // A command declared without its data use counts as a change: refused during a
    // data move rather than let write into folders about to be left.
    DataUse data = DataUse::Changes;
    // It cannot be undone: an agent asks the player first.
    bool cannot_be_undone = false;
    // No agent is offered it: the player's alone, or stood in for by a tool of the server's own.
    bool not_offered = false;
    // It reaches services outside the launcher.
    bool open_world = false;
    std::optional<ReplacingFlag> replacing;
};

struct CommandSpec {
    std::string name;
    std::string about;
    std::string long_about;  // empty: the long help shows `about`
    std::string after_help;
    std::vector<ArgSpec> args;
    // A family's first subcommand is its default: what the family given alone runs.
    std::vector<CommandSpec> subcommands;
    bool is_hidden = false;
    std::string version;  // the root's only
    // A leaf's runner; a family runs its default subcommand's.
    Runner run = nullptr;
    Effects effects;

    bool is_family() const { return !subcommands.empty(); }
    CommandSpec const* find_subcommand(std::string_view name) const;
    ArgSpec const* find_arg(std::string_view id) const;
    // The command at the path below this one, or nothing.
    CommandSpec const* find_command(std::span<std::string const> path) const;

    // Builder steps of the tree's leaves, handing back the same temporary as ArgSpec's do.
    CommandSpec&& runs(Runner runner) &&;
    CommandSpec&& reads() &&;
    CommandSpec&& reads_when_bare() &&;
    CommandSpec&& cannot_be_undone() &&;
    CommandSpec&& not_offered() &&;
    CommandSpec&& open_world() &&;
    CommandSpec&& replacing(std::string flag, std::string path) &&;
};

// Texts that the tree passes through the interface language while it is built.
using Translate = std::string (*)(std::string_view english);
std::string untranslated(std::string_view english);

inline constexpr std::string_view k_program_name = "varneth-launcher";

// Where the Minecraft EULA is read: the options and tools that accept it name it.
inline constexpr std::string_view k_minecraft_eula_url = "https://www.minecraft.net/en-us/eula";

// The whole tree, 38 top-level commands in their order.
CommandSpec cli_command(Translate translate = untranslated);

// Takes `mcp` and `agent-config` out of their places, marks them hidden and appends
// them: they still parse, but help leaves them out (the No AI switch is on).
void hide_ai_commands(CommandSpec& root);

// ---- Matches ------------------------------------------------------------------------

// The value of one argument after a parse. Defaults and flags are always present.
struct MatchedArg {
    std::string id;
    bool given = false;   // on the command line, not from a default
    bool flag = false;
    std::vector<std::string> values;  // one for Set, each occurrence for Append
};

struct ArgMatches {
    std::vector<MatchedArg> args;
    std::string subcommand_name;
    std::unique_ptr<ArgMatches> subcommand;

    MatchedArg const* find(std::string_view id) const;
};

enum class ParseKind { Parsed, Help, Version, UsageError };

struct ParseOutcome {
    ParseKind kind = ParseKind::Parsed;
    // The help or version text, or the refusal line, each ending with a newline.
    std::string text;
    ArgMatches matches;

    int exit_status() const { return kind == ParseKind::UsageError ? 2 : 0; }
};

// Parses the words after the program name.
ParseOutcome parse_command_line(CommandSpec const& root, std::span<std::string const> words);

// ---- Help ---------------------------------------------------------------------------

enum class HelpLength { Short, Long };

// The help of the command at `path` under the root (empty for the root itself).
std::string render_help(CommandSpec const& root, std::span<std::string const> path, HelpLength length);

// "varneth-launcher 0.2.108\n"
std::string render_version(CommandSpec const& root);

}  // namespace varneth::cli
