/*
 * Turns the parser's matches into a record of the chosen command and reads typed values back out
 * of it. Cli::from_matches takes the global flag and hands the rest to Command::from_matches,
 * which walks the command tree and the matches down together and copies the last level's arguments
 * into fields. The typed reads then find their field by id through one lookup that also tests the
 * type. Bad matches come back as a failed Result, while a read that does not fit the declaration
 * aborts the process.
 */
#include "cli/command.hpp"

#include <fmt/core.h>

#include <array>
#include <cstdio>
#include <cstdlib>

namespace varneth::cli {

namespace {

// Kept by hand beside the tree: a command missing here is treated by Cli::from_matches as no
// command at all, without an error. The size must change with the list, since too few names would
// leave empty entries that match an empty name.
constexpr std::array<std::string_view, 38> k_top_level_names{
    "completions", "versions",  "install",     "developer-install", "remove",        "import-build",
    "prepare",     "play",      "server",      "storage",           "native-lock",   "native-build",
    "notes",       "links",     "account",     "settings",          "game-args",     "share-log",
    "unshare-log", "logs",      "update",      "desktop-entry",     "bug-report",    "data",
    "instance",    "worlds",    "packs",       "java",              "screenshots",   "multiplayer",
    "modpack",     "mods",      "rust",        "servers",           "mcp",           "agent-config",
    "no-ai",       "benchmark",
};

// The action is tested first because it decides the shape of the value: a flag reads as bool and a
// list as a vector, whatever their value type.
std::string_view type_name(ValueType type, Action action) {
    if (action == Action::Flag) {
        return "bool";
    }
    if (action == Action::Append) {
        return "Vec<String>";
    }
    switch (type) {
        case ValueType::Text: return "String";
        case ValueType::Path: return "PathBuf";
        case ValueType::U32: return "u32";
        case ValueType::U64: return "u64";
        case ValueType::Word: return "enumeration word";
        case ValueType::StorageClear: return "StorageClear";
    }
    return "?";
}

// Reading a flag as text, for example, prints "Could not downcast to String, need to downcast to
// bool". The views need not end in a null byte, so each is printed with its length.
[[noreturn]] void stop_on_mismatch(std::string_view id, std::string_view wanted, std::string_view declared) {
    std::fprintf(stderr, "Mismatch between definition and access of `%.*s`. Could not downcast to %.*s, need to "
                 "downcast to %.*s\n",
                 static_cast<int>(id.size()), id.data(), static_cast<int>(wanted.size()), wanted.data(),
                 static_cast<int>(declared.size()), declared.data());
    std::abort();
}

// Every value a flag, a list or a parser default guarantees, and every required one.
bool must_be_present(ArgSpec const& arg) {
    return arg.action == Action::Flag || arg.default_value || arg.is_required;
}

Result<Command::Field> take_field(ArgSpec const& arg, ArgMatches const& matches) {
    // Filled by position, so the order must follow Field's members; two swapped bools would still
    // compile.
    Command::Field field{arg.id, arg.type, arg.action, false, false, {}, false};
    if (auto const* matched = matches.find(arg.id)) {
        field.given = matched->given;
        field.flag = matched->flag;
        field.values = matched->values;
        // A flag is present even when false. A Set argument is present only with at least one
        // value, which is what lets the single-value reads call values.front().
        field.is_present = arg.action == Action::Flag || !matched->values.empty();
    }
    // An optional list that was not given is present and empty; a required one stays absent and
    // fails below.
    if (arg.action == Action::Append && !arg.is_required) {
        field.is_present = true;
    }
    // This also catches a flag with no entry in the matches, so the parser must enter each flag,
    // given or not.
    if (!field.is_present && must_be_present(arg)) {
        return fail("the following required argument was not provided: {}", arg.id);
    }
    return field;
}

}  // namespace

std::string Command::name() const {
    std::string text;
    for (auto const& word : m_path) {
        text += text.empty() ? "" : " ";
        text += word;
    }
    return text;
}

bool Command::has_subcommand(std::string_view name) {
    for (auto known : k_top_level_names) {
        if (known == name) {
            return true;
        }
    }
    return false;
}

Result<Command> Command::from_matches(CommandSpec const& root, ArgMatches const& matches) {
    if (!matches.subcommand) {
        return fail("a subcommand is required but one was not provided");
    }
    Command command;
    CommandSpec const* spec = &root;
    ArgMatches const* level = &matches;
    // The chosen command, then a family's chosen subcommand when there is one.
    while (level->subcommand) {
        // `spec` and `level` step down together, so the name is looked up among the children of
        // the current command only. "instance java" takes two rounds and leaves the path
        // {"instance", "java"}.
        auto const* sub = spec->find_subcommand(level->subcommand_name);
        if (!sub) {
            return fail("the subcommand '{}' wasn't recognized", level->subcommand_name);
        }
        spec = sub;
        level = level->subcommand.get();
        command.m_path.push_back(sub->name);
    }
    // Only the last command's own arguments become fields. Those of the root or of a family above
    // it are not copied, and reading one through this record stops the process.
    for (auto const& arg : spec->args) {
        command.m_fields.push_back(TRY(take_field(arg, *level)));
    }
    return command;
}

// `accepts` is a plain function pointer, so the lambdas passed to it cannot capture. The returned
// reference points into m_fields and lasts no longer than the Command.
Command::Field const& Command::field(std::string_view id, std::string_view wanted,
                                     bool accepts(Field const&)) const {
    for (auto const& entry : m_fields) {
        if (entry.id == id) {
            if (!accepts(entry)) {
                stop_on_mismatch(id, wanted, type_name(entry.type, entry.action));
            }
            return entry;
        }
    }
    // An undeclared id ends here too. stop_on_mismatch never returns, so no return value is
    // needed.
    stop_on_mismatch(id, wanted, "an argument this command does not declare");
}

// A word argument can be read as plain text too, which gives the word as it was typed or
// defaulted.
std::optional<std::string> Command::text(std::string_view id) const {
    auto const& entry = field(id, "String", [](Field const& f) {
        return f.action == Action::Set && (f.type == ValueType::Text || f.type == ValueType::Word);
    });
    if (!entry.is_present) {
        return std::nullopt;
    }
    return entry.values.front();
}

std::string const& Command::required_text(std::string_view id) const {
    // Presence is part of the test here, so an absent optional text read this way stops the
    // process instead of reaching front() on an empty list.
    auto const& entry = field(id, "String", [](Field const& f) {
        return f.action == Action::Set && (f.type == ValueType::Text || f.type == ValueType::Word) && f.is_present;
    });
    return entry.values.front();
}

std::optional<std::filesystem::path> Command::path(std::string_view id) const {
    auto const& entry =
        field(id, "PathBuf", [](Field const& f) { return f.action == Action::Set && f.type == ValueType::Path; });
    if (!entry.is_present) {
        return std::nullopt;
    }
    return std::filesystem::path(entry.values.front());
}

bool Command::flag(std::string_view id) const {
    return field(id, "bool", [](Field const& f) { return f.action == Action::Flag; }).flag;
}

std::optional<std::uint64_t> Command::number(std::string_view id) const {
    auto const& entry = field(id, "u64", [](Field const& f) {
        return f.action == Action::Set && (f.type == ValueType::U32 || f.type == ValueType::U64);
    });
    if (!entry.is_present) {
        return std::nullopt;
    }
    std::string_view digits = entry.values.front();
    // The sign must go before the loop, which would count it as a digit.
    if (digits.starts_with('+')) {
        digits.remove_prefix(1);
    }
    std::uint64_t value = 0;
    // "+42" becomes 4, then 4 * 10 + 2 = 42. Neither digits nor range are tested here: the text
    // must already have been checked against its declared u32 or u64 type.
    for (char c : digits) {
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
}

std::vector<std::string> const& Command::texts(std::string_view id) const {
    return field(id, "Vec<String>", [](Field const& f) { return f.action == Action::Append; }).values;
}

// Accepts every type, but the id must still be one the command declares.
bool Command::given(std::string_view id) const {
    return field(id, "a declared argument", [](Field const&) { return true; }).given;
}

std::optional<StorageClear> Command::storage_clear(std::string_view id) const {
    auto const& entry = field(id, "StorageClear", [](Field const& f) { return f.type == ValueType::StorageClear; });
    if (!entry.is_present) {
        return std::nullopt;
    }
    return parse_storage_category(entry.values.front());
}

// Null when the argument is absent; otherwise it points into this record. The word<E> template in
// the header turns the text into its enumerator.
std::string const* Command::word_text(std::string_view id) const {
    auto const& entry = field(id, "enumeration word",
                              [](Field const& f) { return f.action == Action::Set && f.type == ValueType::Word; });
    return entry.is_present ? &entry.values.front() : nullptr;
}

Result<Cli> Cli::from_matches(CommandSpec const& root, ArgMatches const& matches) {
    Cli cli;
    // The flag must have an entry in the root matches even when it was not typed; a missing entry
    // is an error, not false.
    auto const* json = matches.find("json");
    if (!json) {
        return fail("the following required argument was not provided: json");
    }
    cli.json = json->flag;
    // With no subcommand, or a name outside the top-level list, the command stays absent and the
    // call still succeeds.
    if (matches.subcommand && Command::has_subcommand(matches.subcommand_name)) {
        cli.command = TRY(Command::from_matches(root, matches));
    }
    return cli;
}

}  // namespace varneth::cli
