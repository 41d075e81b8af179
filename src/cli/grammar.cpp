// The parser and the help of the command tree. The parse walks the words once, keeping
// the command it has reached; refusals are finished as one line naming the command's
// help, and help and version texts are rendered here from the same tree.
#include "cli/grammar.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <cstdint>
#include <limits>

#include "base/text.hpp"
#include "cli/output.hpp"
#include "cli/values.hpp"

namespace varneth::cli {

// ---- Declarations ---------------------------------------------------------------------

namespace {

// Only ASCII letters change, and the lambda takes an unsigned char so bytes of a multi-byte
// character pass through untouched. Underscores stay, so an id `dry_run` becomes the value name
// `DRY_RUN`.
std::string upper_case(std::string_view id) {
    std::string text(id);
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c); });
    return text;
}

// The id `dry_run` becomes the long name `dry-run`. Lookups in the tree and in the matches keep
// using the id with its underscore.
std::string long_from_id(std::string_view id) {
    std::string text(id);
    std::replace(text.begin(), text.end(), '_', '-');
    return text;
}

}  // namespace

// Both names are derived before the id is moved into the argument; moving it first would leave
// them to be built from a moved-from string. The action stays at `Set`, so a second occurrence is
// refused unless a later step such as `repeatable` changes it.
ArgSpec option(std::string id, ValueType type) {
    ArgSpec arg;
    arg.long_name = long_from_id(id);
    arg.value_name = upper_case(id);
    arg.id = std::move(id);
    arg.type = type;
    return arg;
}

// Built through `option` so that it gets its long name the same way. The value name is filled in
// too, but `display` leaves it out for a flag.
ArgSpec flag(std::string id) {
    ArgSpec arg = option(std::move(id));
    arg.action = Action::Flag;
    return arg;
}

// The long name is left empty on purpose: that emptiness is all `is_positional` tests. Calling
// `named` on the result would turn it into an option.
ArgSpec positional(std::string id, ValueType type) {
    ArgSpec arg;
    arg.value_name = upper_case(id);
    arg.id = std::move(id);
    arg.type = type;
    return arg;
}

// Replaces the word typed after `--` and leaves the id alone, so `find_arg`, conflicts and
// requirements still go by the id. As in every step here, the returned reference points to the
// temporary the chain began with, so the result must be copied or moved out before the full
// expression ends.
ArgSpec&& ArgSpec::named(std::string name) && {
    long_name = std::move(name);
    return std::move(*this);
}
ArgSpec&& ArgSpec::shown_as(std::string name) && {
    value_name = std::move(name);
    return std::move(*this);
}
ArgSpec&& ArgSpec::with_help(std::string text) && {
    help = std::move(text);
    return std::move(*this);
}
// `finish` reports a required argument as missing before it fills in defaults, so a default value
// does not satisfy this.
ArgSpec&& ArgSpec::required() && {
    is_required = true;
    return std::move(*this);
}
// Affects help and usage only. The parser does not read this mark, so a hidden argument is
// accepted like any other.
ArgSpec&& ArgSpec::hidden() && {
    is_hidden = true;
    return std::move(*this);
}
// `find_long` also looks for this option in the commands above the current one. Its value is
// stored in the matches of the command that declares it, so a runner has to look there and not in
// the subcommand's matches.
ArgSpec&& ArgSpec::global() && {
    is_global = true;
    return std::move(*this);
}
// For an option, the next word is taken as its value even when it looks like an option, `--` and
// `-h` included. For a positional, hyphen words that match no known option are taken as its value.
ArgSpec&& ArgSpec::hyphen_values() && {
    allows_hyphen_values = true;
    return std::move(*this);
}
ArgSpec&& ArgSpec::repeatable() && {
    action = Action::Append;
    return std::move(*this);
}
// Both settings are needed: `Append` lets `store` accept a second word, and `takes_many` keeps the
// parser from moving on to the next positional after the first.
ArgSpec&& ArgSpec::many() && {
    action = Action::Append;
    takes_many = true;
    return std::move(*this);
}
ArgSpec&& ArgSpec::after_separator() && {
    is_last = true;
    return std::move(*this);
}
// The word goes into the matches as it stands, without passing through `check_value`, so it must
// already be valid for the argument's type. Its entry keeps `given` false.
ArgSpec&& ArgSpec::defaults_to(std::string word) && {
    default_value = std::move(word);
    return std::move(*this);
}
// The list is enforced only when the type is `ValueType::Word`, which this step does not set. With
// another type the words appear in help but the parse does not compare against them.
ArgSpec&& ArgSpec::one_of(std::vector<PossibleValue> values) && {
    possible_values = std::move(values);
    return std::move(*this);
}
// Declaring the conflict on one of the two arguments is enough, because `finish` looks at the list
// of each given argument. The entries are ids, not long names.
ArgSpec&& ArgSpec::conflicts_with(std::vector<std::string> ids) && {
    conflicts = std::move(ids);
    return std::move(*this);
}
// Each id must name an argument of the same command: `finish` looks it up there and uses the
// result without a null check when it reports it as missing.
ArgSpec&& ArgSpec::requires_args(std::vector<std::string> ids) && {
    requirements = std::move(ids);
    return std::move(*this);
}

// An empty path gives this command itself, and the first word without a match ends the search with
// null. The words must be exact subcommand names; `help` is handled by the parser and is not found
// here unless the tree declares it.
CommandSpec const* CommandSpec::find_command(std::span<std::string const> path) const {
    auto const* found = this;
    for (auto const& word : path) {
        found = found->find_subcommand(word);
        if (!found) {
            return nullptr;
        }
    }
    return found;
}

CommandSpec&& CommandSpec::runs(Runner runner) && {
    run = runner;
    return std::move(*this);
}
CommandSpec&& CommandSpec::reads() && {
    effects.data = DataUse::Reads;
    return std::move(*this);
}
// Sets the same field as `reads`, so whichever of the two comes last in a chain decides.
CommandSpec&& CommandSpec::reads_when_bare() && {
    effects.data = DataUse::ReadsBare;
    return std::move(*this);
}
CommandSpec&& CommandSpec::cannot_be_undone() && {
    effects.cannot_be_undone = true;
    return std::move(*this);
}
CommandSpec&& CommandSpec::not_offered() && {
    effects.not_offered = true;
    return std::move(*this);
}
CommandSpec&& CommandSpec::open_world() && {
    effects.open_world = true;
    return std::move(*this);
}
CommandSpec&& CommandSpec::replacing(std::string flag, std::string path) && {
    effects.replacing = ReplacingFlag{std::move(flag), std::move(path)};
    return std::move(*this);
}

// The pointer leads into this command's own vector, so it holds only while the tree lives and its
// subcommands are not added, removed or reordered.
CommandSpec const* CommandSpec::find_subcommand(std::string_view wanted) const {
    for (auto const& sub : subcommands) {
        if (sub.name == wanted) {
            return &sub;
        }
    }
    return nullptr;
}

// Compares ids, so an argument typed as `--dry-run` is found as `dry_run`.
ArgSpec const* CommandSpec::find_arg(std::string_view wanted) const {
    for (auto const& arg : args) {
        if (arg.id == wanted) {
            return &arg;
        }
    }
    return nullptr;
}

// Searches this command's matches only, not those of its parent or subcommand. During the walk an
// entry exists only for an argument already given; after a successful parse each declared argument
// has one, so callers must read `given` to tell a typed value from a default.
MatchedArg const* ArgMatches::find(std::string_view wanted) const {
    for (auto const& arg : args) {
        if (arg.id == wanted) {
            return &arg;
        }
    }
    return nullptr;
}

// ---- Parsing --------------------------------------------------------------------------

namespace {

// How an argument is named in refusals and usage: "--format <FORMAT>", "--old", "<NAME>".
std::string display(ArgSpec const& arg) {
    if (arg.is_positional()) {
        return fmt::format("<{}>{}", arg.value_name, arg.takes_many ? "..." : "");
    }
    if (arg.action == Action::Flag) {
        return "--" + arg.long_name;
    }
    return fmt::format("--{} <{}>", arg.long_name, arg.value_name);
}

// Serves both the refusal of an unknown word and the help row, so the two show the list alike, as
// in `a, b, c`.
std::string join_names(std::vector<PossibleValue> const& values) {
    std::string text;
    for (auto const& value : values) {
        text += text.empty() ? "" : ", ";
        text += value.name;
    }
    return text;
}

// Holds the bare message. The `error:` prefix, the help hint and the newline are added once, by
// `error_line` in `run`.
struct UsageError {
    std::string message;
};

// A whole number in decimal digits with an optional leading "+", at most `max`.
std::optional<std::string> check_number(std::string_view text, std::uint64_t max) {
    // A single sign is dropped, so `+5` passes, while a lone `+` is left empty and `++5` still has
    // a sign in front; both are refused as not a whole number.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return "not a whole number";
    }
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return "not a whole number";
        }
        auto digit = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, so the sum can't wrap even when `max` is the largest 64-bit
        // number. With the 32-bit limit 4294967295 and value 429496729, the digit 5 gives
        // (4294967295 - 5) / 10 = 429496729 and passes, while the digit 6 gives 429496728 and is
        // refused.
        if (value > (max - digit) / 10) {
            return fmt::format("above {}", max);
        }
        value = value * 10 + digit;
    }
    return std::nullopt;
}

// A user's word as a refusal quotes it: control characters are shown escaped ("\\n",
// "\\x1b"), so a refusal stays one line and a word can't move the terminal's cursor;
// shortened as every error's quote of the user's text is.
std::string shown(std::string_view word) {
    std::string out;
    for (char c : base::shortened(word)) {
        // The cast keeps bytes from 0x80 up out of the control range below: as a signed char they
        // would be negative and would compare as less than 0x20.
        auto byte = static_cast<unsigned char>(c);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (byte < 0x20 || byte == 0x7F) {
            out += fmt::format("\\x{:02x}", byte);
        } else {
            out += c;
        }
    }
    // The refusal is printed as it is: C1 and bidirectional controls are escaped here.
    return terminal_text(out);
}

std::optional<UsageError> check_value(ArgSpec const& arg, std::string const& value) {
    auto invalid = [&](std::string_view why) {
        return UsageError{fmt::format("invalid value '{}' for '{}': {}", shown(value), display(arg), why)};
    };
    // A word of a closed list is refused as any other word it is not, the value shown
    // with its broken sequences replaced, so the refusal still lists the words there are.
    if (arg.type != ValueType::Path && arg.type != ValueType::Word && !base::is_valid_utf8(value)) {
        return UsageError{fmt::format("invalid UTF-8 in the value for '{}'", display(arg))};
    }
    switch (arg.type) {
        case ValueType::Text:
            return std::nullopt;
        case ValueType::Path:
            // An empty path can come from `--out=` or from an empty word, and is refused as if the
            // value were missing. `Text` accepts an empty value.
            if (value.empty()) {
                return UsageError{fmt::format("a value is required for '{}' but none was supplied", display(arg))};
            }
            return std::nullopt;
        case ValueType::U32:
            if (auto why = check_number(value, std::numeric_limits<std::uint32_t>::max())) {
                return invalid(*why);
            }
            return std::nullopt;
        case ValueType::U64:
            if (auto why = check_number(value, std::numeric_limits<std::uint64_t>::max())) {
                return invalid(*why);
            }
            return std::nullopt;
        case ValueType::Word:
            // The comparison is exact, letter case included. An empty list would refuse each
            // value.
            for (auto const& possible : arg.possible_values) {
                if (possible.name == value) {
                    return std::nullopt;
                }
            }
            return UsageError{fmt::format("invalid value '{}' for '{}' (possible values: {})",
                                          shown(base::utf8_lossy(value)), display(arg),
                                          join_names(arg.possible_values))};
        case ValueType::StorageClear:
            // The parsed category is dropped here and only the original word is stored, so whoever
            // uses the value has to parse it again.
            if (parse_storage_category(value)) {
                return std::nullopt;
            }
            return invalid(arg.invalid_reason);
    }
    return std::nullopt;
}

// One command reached by the parse, with what was given to it.
struct Level {
    CommandSpec const* spec;
    // Points into the outcome that `run` owns. The matches of a subcommand sit behind a
    // `unique_ptr`, so this address holds while further levels are added.
    ArgMatches* matches;
    // An index into the list `positionals(false)` returns. Words after `--` do not move it.
    std::size_t next_positional = 0;
};

// Made for one call of `run`: the levels and the path are not reset afterwards. It keeps
// references to the tree and the words, so both must outlive it.
class Parser {
public:
    Parser(CommandSpec const& root, std::span<std::string const> words) : m_root(root), m_words(words) {}

    ParseOutcome run() {
        ParseOutcome outcome;
        m_levels.push_back({&m_root, &outcome.matches});
        // A stop is a help or version text or a refusal, and it skips `finish`. So asking for help
        // works even when required arguments are missing.
        if (auto stop = walk(); stop) {
            if (stop->kind == ParseKind::UsageError) {
                stop->text = error_line(stop->text);
            }
            // The move is required: the matches own their subcommand through a `unique_ptr`, so an
            // outcome can't be copied.
            return std::move(*stop);
        }
        if (auto error = finish()) {
            outcome.kind = ParseKind::UsageError;
            outcome.text = error_line(error->message);
            // A refused line hands back no half-filled matches. The pointers in `m_levels` to
            // subcommand matches dangle from here on, so nothing may use them after this.
            outcome.matches = {};
        }
        return outcome;
    }

private:
    // Names the deepest command reached. After `instance export`, the line ends with `see
    // 'varneth-launcher instance export --help'`.
    std::string error_line(std::string_view message) const {
        std::string command(k_program_name);
        for (auto const& word : m_path) {
            command += " " + word;
        }
        return fmt::format("error: {}; see '{} --help'\n", message, command);
    }

    static ParseOutcome stop_with(ParseKind kind, std::string text) {
        ParseOutcome outcome;
        outcome.kind = kind;
        outcome.text = std::move(text);
        return outcome;
    }

    static ParseOutcome refuse(std::string message) { return stop_with(ParseKind::UsageError, std::move(message)); }

    Level& current() { return m_levels.back(); }

    // The positionals a word can fill at the current command, in order.
    std::vector<ArgSpec const*> positionals(bool after_separator) const {
        std::vector<ArgSpec const*> list;
        auto const& spec = *m_levels.back().spec;
        // Without a reserved argument, words after `--` fill the ordinary positionals, which makes
        // `--` usable just to pass a value that begins with a hyphen.
        bool has_last = std::any_of(spec.args.begin(), spec.args.end(), [](auto const& a) { return a.is_last; });
        for (auto const& arg : spec.args) {
            if (!arg.is_positional()) {
                continue;
            }
            // Words after "--" go to the argument reserved for them, where there is one.
            if (after_separator && has_last ? arg.is_last : !arg.is_last) {
                list.push_back(&arg);
            }
        }
        return list;
    }

    ArgSpec const* next_positional(bool after_separator) {
        auto list = positionals(after_separator);
        auto& level = current();
        if (after_separator) {
            // The reserved argument, or the next free positional, takes every word.
            for (auto const* arg : list) {
                // Free means not yet in the matches. This works because defaults are added later,
                // in `finish`; adding them during the walk would make a positional with a default
                // look filled.
                auto const* matched = level.matches->find(arg->id);
                if (!matched || arg->takes_many) {
                    return arg;
                }
            }
            return nullptr;
        }
        // A positional that takes many words does not advance the index, so it keeps getting words
        // and the positionals declared after it are not reached before `--`.
        return level.next_positional < list.size() ? list[level.next_positional] : nullptr;
    }

    // Finds the entry or appends an empty one. The reference holds only until the next entry is
    // appended to the same matches.
    MatchedArg& slot(ArgMatches& matches, ArgSpec const& arg) {
        for (auto& entry : matches.args) {
            if (entry.id == arg.id) {
                return entry;
            }
        }
        matches.args.push_back({arg.id, false, false, {}});
        return matches.args.back();
    }

    std::optional<UsageError> store(ArgMatches& matches, ArgSpec const& arg, std::string const& value) {
        // The value is checked before an entry is made, so a refused value leaves none behind. It
        // also means a repeated option with a bad value is refused for the value, not for the
        // repeat.
        if (auto error = check_value(arg, value)) {
            return error;
        }
        auto& entry = slot(matches, arg);
        if (entry.given && arg.action == Action::Set) {
            return UsageError{fmt::format("the argument '{}' cannot be used multiple times", display(arg))};
        }
        entry.given = true;
        entry.values.push_back(value);
        return std::nullopt;
    }

    std::optional<UsageError> store_flag(ArgMatches& matches, ArgSpec const& arg) {
        auto& entry = slot(matches, arg);
        if (entry.given) {
            return UsageError{fmt::format("the argument '{}' cannot be used multiple times", display(arg))};
        }
        entry.given = true;
        entry.flag = true;
        return std::nullopt;
    }

    // An option by its long name at the current command, or a global of a command above.
    std::pair<ArgSpec const*, ArgMatches*> find_long(std::string_view name) {
        for (auto const& arg : current().spec->args) {
            // The test for a positional matters for a word such as `--=x`, whose name is empty and
            // would otherwise equal a positional's empty long name.
            if (!arg.is_positional() && arg.long_name == name) {
                return {&arg, current().matches};
            }
        }
        // Starts one level above the current command and goes up to the root, so the nearest
        // declaration wins. At the root the loop does not run.
        for (auto level = m_levels.rbegin() + 1; level < m_levels.rend(); ++level) {
            for (auto const& arg : level->spec->args) {
                if (arg.is_global && arg.long_name == name) {
                    return {&arg, level->matches};
                }
            }
        }
        return {nullptr, nullptr};
    }

    bool positional_takes_hyphen() {
        auto const* arg = next_positional(false);
        return arg && arg->allows_hyphen_values;
    }

    ParseOutcome help(HelpLength length) const {
        return stop_with(ParseKind::Help, render_help(m_root, m_path, length));
    }

    // Reads all the remaining words as a path of subcommands below the current one, so an option
    // after `help` is refused as an unknown subcommand. The path is a copy: `m_path` stays as it
    // was, and a refusal names the command where `help` was typed.
    std::optional<ParseOutcome> help_subcommand(std::size_t next) {
        std::vector<std::string> path = m_path;
        CommandSpec const* spec = current().spec;
        for (; next < m_words.size(); ++next) {
            auto const* sub = spec->find_subcommand(m_words[next]);
            if (!sub) {
                return refuse(fmt::format("unrecognized subcommand '{}'", shown(m_words[next])));
            }
            spec = sub;
            path.push_back(sub->name);
        }
        return stop_with(ParseKind::Help, render_help(m_root, path, HelpLength::Long));
    }

    std::optional<ParseOutcome> walk() {
        bool after_separator = false;
        for (std::size_t index = 0; index < m_words.size(); ++index) {
            std::string const& word = m_words[index];
            // A waiting option is served before anything else looks at the word; otherwise its
            // value could be taken for a subcommand or a positional.
            if (m_pending) {
                auto const* arg = m_pending;
                // A lone `-` counts as a value, while `-5` and `--` do not unless the argument
                // allows hyphens. The joined form `--name=-5` does not come through here, so it
                // reaches the value check.
                bool is_new_argument = word.size() > 1 && word.front() == '-' && !arg->allows_hyphen_values;
                if (is_new_argument) {
                    return refuse(fmt::format("a value is required for '{}' but none was supplied", display(*arg)));
                }
                m_pending = nullptr;
                if (auto error = store(*m_pending_matches, *arg, word)) {
                    return refuse(error->message);
                }
                continue;
            }
            // Past `--` each word is a value, even `-h` or the name of a subcommand, so this test
            // must come before those for options and commands.
            if (after_separator) {
                if (auto stop = take_positional(word, true)) {
                    return stop;
                }
                continue;
            }
            if (word == "--") {
                after_separator = true;
                continue;
            }
            if (word.size() > 2 && word.starts_with("--")) {
                if (auto stop = take_long(word)) {
                    return stop;
                }
                continue;
            }
            if (word.size() > 1 && word.front() == '-') {
                // Tested before the hyphen-taking positional, so `-h` gives help even where that
                // positional would accept it. To pass it as a value it has to follow `--`.
                if (word == "-h") {
                    return help(HelpLength::Short);
                }
                // Below the root, `-V` has no meaning of its own and is treated like any other
                // hyphen word.
                if (word == "-V" && m_levels.size() == 1) {
                    return stop_with(ParseKind::Version, render_version(m_root));
                }
                if (positional_takes_hyphen()) {
                    if (auto stop = take_positional(word, false)) {
                        return stop;
                    }
                    continue;
                }
                return refuse(fmt::format("unexpected argument '{}' found (to pass it as a value, put '--' before it)",
                                          shown(word)));
            }
            // At a family, a plain word has to be a subcommand or `help`, so it does not fill a
            // positional of the family itself. The tree is searched first, so a declared
            // subcommand called `help` would win over the built-in one.
            if (current().spec->is_family()) {
                if (auto const* sub = current().spec->find_subcommand(word)) {
                    auto& matches = *current().matches;
                    matches.subcommand_name = sub->name;
                    // The child matches must exist before the new level is pushed, because the
                    // level keeps a pointer to them. From then on, options are looked up in the
                    // subcommand first.
                    matches.subcommand = std::make_unique<ArgMatches>();
                    m_levels.push_back({sub, matches.subcommand.get()});
                    m_path.push_back(sub->name);
                    continue;
                }
                if (word == "help") {
                    return help_subcommand(index + 1);
                }
                return refuse(fmt::format("unrecognized subcommand '{}'", shown(word)));
            }
            if (auto stop = take_positional(word, false)) {
                return stop;
            }
        }
        // The line ended right after an option that still needs its value, as in a final `--out`.
        if (m_pending) {
            return refuse(fmt::format("a value is required for '{}' but none was supplied", display(*m_pending)));
        }
        return std::nullopt;
    }

    std::optional<ParseOutcome> take_positional(std::string const& word, bool after_separator) {
        auto const* arg = next_positional(after_separator);
        if (!arg) {
            return refuse(fmt::format("unexpected argument '{}' found", shown(word)));
        }
        if (auto error = store(*current().matches, *arg, word)) {
            return refuse(error->message);
        }
        // After `--` the next free positional is found through the matches, so the index is left
        // alone there.
        if (!arg->takes_many && !after_separator) {
            ++current().next_positional;
        }
        return std::nullopt;
    }

    std::optional<ParseOutcome> take_long(std::string const& word) {
        auto equals = word.find('=');
        // Splits at the first `=`: `--out=a=b` has its `=` at position 5, so the name is the 3
        // characters from position 2, `out`, and the value is `a=b`. `--out=` gives an attached
        // but empty value, which is not the same as none.
        std::string name = word.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
        std::optional<std::string> attached;
        if (equals != std::string::npos) {
            attached = word.substr(equals + 1);
        }
        // Declared options come before the built-in `help` and `version`, so an argument with one
        // of those long names would replace the built-in.
        auto [arg, matches] = find_long(name);
        if (!arg) {
            if (name == "help" && !attached) {
                return help(HelpLength::Long);
            }
            if (name == "version" && !attached && m_levels.size() == 1) {
                return stop_with(ParseKind::Version, render_version(m_root));
            }
            if (positional_takes_hyphen()) {
                // The whole word is passed on, hyphens and any `=value` included. Only names that
                // match no option get here, so a known option is not swallowed by the positional.
                return take_positional(word, false);
            }
            return refuse(fmt::format("unexpected argument '--{}' found", shown(name)));
        }
        if (arg->action == Action::Flag) {
            if (attached) {
                return refuse(fmt::format("unexpected value '{}' for '{}' found; no more were expected", shown(*attached),
                                          display(*arg)));
            }
            if (auto error = store_flag(*matches, *arg)) {
                return refuse(error->message);
            }
            return std::nullopt;
        }
        if (attached) {
            // A joined value goes straight to `store`, without the test for a leading hyphen that
            // the next-word form has.
            if (auto error = store(*matches, *arg, *attached)) {
                return refuse(error->message);
            }
            return std::nullopt;
        }
        m_pending = arg;
        // May belong to a command above the current one when the option is global, so it is kept
        // along with the option until the next word is read.
        m_pending_matches = matches;
        return std::nullopt;
    }

    // Defaults, flags left false, and the relations between the arguments of each command.
    std::optional<UsageError> finish() {
        // Goes from the root down, and the first command with a problem decides the refusal. Only
        // the commands typed are checked: a family given alone does not get its default
        // subcommand's matches here.
        for (auto& level : m_levels) {
            auto& matches = *level.matches;
            auto given = [&](std::string_view id) {
                auto const* entry = matches.find(id);
                return entry && entry->given;
            };
            for (auto const& arg : level.spec->args) {
                // Conflicts count only arguments typed on the line, so a default value does not
                // clash with anything.
                if (!given(arg.id)) {
                    continue;
                }
                for (auto const& other : arg.conflicts) {
                    if (given(other)) {
                        return UsageError{fmt::format("the argument '{}' cannot be used with '{}'", display(arg),
                                                      display(*level.spec->find_arg(other)))};
                    }
                }
            }
            std::vector<std::string> missing;
            for (auto const& arg : level.spec->args) {
                // What an argument requires is checked only when that argument was given. All the
                // missing ones of a command are collected first, so a single refusal can name
                // several.
                if (given(arg.id)) {
                    for (auto const& needed : arg.requirements) {
                        if (!given(needed)) {
                            missing.push_back(display(*level.spec->find_arg(needed)));
                        }
                    }
                } else if (arg.is_required) {
                    missing.push_back(display(arg));
                }
            }
            if (!missing.empty()) {
                std::string list;
                for (auto const& name : missing) {
                    if (list.find(name) == std::string::npos) {
                        list += list.empty() ? "" : ", ";
                        list += name;
                    }
                }
                return UsageError{fmt::format("the following required arguments were not provided: {}", list)};
            }
            for (auto const& arg : level.spec->args) {
                if (given(arg.id)) {
                    continue;
                }
                // Makes an entry for each argument not given, flags included, with `given` and
                // `flag` false. It has to come after the checks above, and it lets later code find
                // an entry for each declared argument.
                auto& entry = slot(matches, arg);
                if (arg.default_value) {
                    entry.values.push_back(*arg.default_value);
                }
            }
        }
        return std::nullopt;
    }

    CommandSpec const& m_root;
    std::span<std::string const> m_words;
    std::vector<Level> m_levels;
    std::vector<std::string> m_path;
    ArgSpec const* m_pending = nullptr;
    ArgMatches* m_pending_matches = nullptr;
};

}  // namespace

ParseOutcome parse_command_line(CommandSpec const& root, std::span<std::string const> words) {
    return Parser(root, words).run();
}

// ---- Help -----------------------------------------------------------------------------

namespace {

// One line of a help section: `left` is the name column, `right` the text beside it, and `below`
// holds extra lines printed under it.
struct Row {
    std::string left;
    std::string right;
    std::vector<std::string> below;
};

void append_rows(std::string& out, std::string_view title, std::vector<Row> const& rows) {
    // An empty section leaves out its title too, so callers can pass their lists without checking
    // them.
    if (rows.empty()) {
        return;
    }
    std::size_t width = 0;
    for (auto const& row : rows) {
        width = std::max(width, row.left.size());
    }
    out += fmt::format("\n{}:\n", title);
    for (auto const& row : rows) {
        if (row.right.empty()) {
            out += fmt::format("  {}\n", row.left);
        } else {
            // The width fills the nested braces, so it has to stand between the two texts in the
            // argument list. With `-h, --help` (10) and `-V, --version` (13), the first is padded
            // by 3 and both descriptions start in the same column.
            out += fmt::format("  {:<{}}  {}\n", row.left, width, row.right);
        }
        for (auto const& line : row.below) {
            out += fmt::format("          {}\n", line);
        }
    }
}

Row arg_row(ArgSpec const& arg, HelpLength length) {
    Row row;
    if (arg.is_positional()) {
        row.left = arg.is_required ? fmt::format("<{}>", arg.value_name) : fmt::format("[{}]", arg.value_name);
        if (arg.takes_many) {
            row.left += "...";
        }
    } else {
        // The four spaces stand where `-h, ` stands in the built-in rows, so the long names line
        // up.
        row.left = "    " + display(arg);
    }
    row.right = arg.help;
    auto add = [&](std::string const& part) {
        row.right += row.right.empty() ? "" : " ";
        row.right += part;
    };
    if (arg.default_value) {
        add(fmt::format("[default: {}]", *arg.default_value));
    }
    bool values_have_help = std::any_of(arg.possible_values.begin(), arg.possible_values.end(),
                                        [](PossibleValue const& v) { return !v.help.empty(); });
    if (!arg.possible_values.empty()) {
        // The listed form is used only in long help and only if at least one value has a help
        // text. Otherwise the names go in brackets at the end of the row.
        if (length == HelpLength::Long && values_have_help) {
            row.below.push_back("Possible values:");
            for (auto const& value : arg.possible_values) {
                row.below.push_back(value.help.empty() ? fmt::format("- {}", value.name)
                                                       : fmt::format("- {}: {}", value.name, value.help));
            }
        } else {
            add(fmt::format("[possible values: {}]", join_names(arg.possible_values)));
        }
    }
    return row;
}

std::string usage_line(CommandSpec const& spec, std::string const& command_path) {
    // Every command has at least --help, so [OPTIONS] always stands.
    std::string line = "Usage: " + command_path + " [OPTIONS]";
    for (auto const& arg : spec.args) {
        // Optional options are covered by `[OPTIONS]`; only the required ones are spelled out, and
        // they come before the positionals.
        if (!arg.is_positional() && arg.is_required && !arg.is_hidden) {
            line += " " + display(arg);
        }
    }
    for (auto const& arg : spec.args) {
        if (!arg.is_positional() || arg.is_hidden) {
            continue;
        }
        std::string shown = arg.is_required ? fmt::format("<{}>", arg.value_name) : fmt::format("[{}]", arg.value_name);
        if (arg.takes_many) {
            shown += "...";
        }
        // The argument reserved for words after `--` is shown with the separator, as in `--
        // <NAME>...`, since the parser does not fill it without one.
        line += arg.is_last ? " -- " + shown : " " + shown;
    }
    if (spec.is_family()) {
        // In brackets because a family may be given alone, in which case its default subcommand
        // runs.
        line += " [COMMAND]";
    }
    return line + "\n";
}

}  // namespace

std::string render_help(CommandSpec const& root, std::span<std::string const> path, HelpLength length) {
    CommandSpec const* spec = &root;
    std::string command_path(root.name);
    std::vector<ArgSpec const*> globals;
    for (auto const& arg : root.args) {
        if (arg.is_global) {
            globals.push_back(&arg);
        }
    }
    for (auto const& word : path) {
        spec = spec->find_subcommand(word);
        if (!spec) {
            // An unknown word in the path gives an empty text and no error. The parser passes only
            // names it has already found in the tree.
            return {};
        }
        command_path += " " + word;
    }

    std::string out;
    out += (length == HelpLength::Long && !spec->long_about.empty() ? spec->long_about : spec->about) + "\n\n";
    out += usage_line(*spec, command_path);

    std::vector<Row> commands;
    for (auto const& sub : spec->subcommands) {
        if (!sub.is_hidden) {
            commands.push_back({sub.name, sub.about, {}});
        }
    }
    if (spec->is_family()) {
        // Added by hand because `help` is a word the parser handles itself, not a subcommand in
        // the tree.
        commands.push_back({"help", "Print this message or the help of the given subcommand(s)", {}});
    }
    append_rows(out, "Commands", commands);

    std::vector<Row> arguments;
    std::vector<Row> options;
    for (auto const& arg : spec->args) {
        if (arg.is_hidden) {
            continue;
        }
        (arg.is_positional() ? arguments : options).push_back(arg_row(arg, length));
    }
    // At the root the global options are already among its own arguments, so adding them again
    // would list them twice.
    if (spec != &root) {
        for (auto const* arg : globals) {
            options.push_back(arg_row(*arg, length));
        }
    }
    options.push_back({"-h, --help", "Print help", {}});
    // Matches the parser, which answers `-V` and `--version` as built-ins only while no subcommand
    // has been reached.
    if (spec == &root) {
        options.push_back({"-V, --version", "Print version", {}});
    }
    append_rows(out, "Arguments", arguments);
    append_rows(out, "Options", options);
    if (!spec->after_help.empty()) {
        out += "\n" + spec->after_help + "\n";
    }
    return out;
}

// Takes the root because only the root carries a version.
std::string render_version(CommandSpec const& root) {
    return fmt::format("{} {}\n", root.name, root.version);
}

}  // namespace varneth::cli
