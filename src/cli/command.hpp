// The records a parsed command line becomes. `Cli` holds the global `--json` and the
// command, if the line named one. A `Command` is the command's path in the tree
// ({"instance", "java"}; a family command given alone is its one word) and the values
// of that command's arguments, read through handles. The record follows the tree rather than a
// hand-written type per command, so a command added to the tree needs no second
// declaration. The reads go through an argument's handle (`command[servers_args::name]`,
// args.hpp), never by id text, so a mistyped name does not compile; a read through a
// handle whose type differs from what the tree declared is a defect of the program that
// stops the process with "Mismatch between definition and access of `id`. ...".
//
// Values arrive as typed, tested only for their type and for the relations between
// arguments; parser defaults are filled in, defaults named in words are left absent.
// Thread rule: plain values.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/result.hpp"
#include "cli/grammar.hpp"
#include "cli/values.hpp"

namespace varneth::cli {

class Command {
public:
    // The words of the command's path.
    std::vector<std::string> const& path() const { return m_path; }
    // The path joined by spaces: "instance java".
    std::string name() const;

    // True exactly for the 38 top-level command names.
    static bool has_subcommand(std::string_view name);

    // Builds the record of the command chosen in the root matches. Fails with
    // "a subcommand is required but one was not provided", "the subcommand 'x' wasn't
    // recognized" or "the following required argument was not provided: id".
    static Result<Command> from_matches(CommandSpec const& root, ArgMatches const& matches);

    // A read through the argument's handle, under the type it was declared with.
    template <class Value>
    decltype(auto) operator[](Arg<Value> arg) const {
        if constexpr (std::is_same_v<Value, bool>) {
            return flag(arg.id);
        } else if constexpr (std::is_same_v<Value, std::string>) {
            return required_text(arg.id);
        } else if constexpr (std::is_same_v<Value, std::optional<std::string>>) {
            return text(arg.id);
        } else if constexpr (std::is_same_v<Value, std::optional<std::filesystem::path>>) {
            return path(arg.id);
        } else if constexpr (std::is_same_v<Value, std::optional<std::uint64_t>>) {
            return number(arg.id);
        } else if constexpr (std::is_same_v<Value, std::vector<std::string>>) {
            return texts(arg.id);
        } else if constexpr (std::is_same_v<Value, std::optional<StorageClear>>) {
            return storage_clear(arg.id);
        } else {
            return word<typename Value::value_type>(arg.id);
        }
    }
    // Whether the argument stood on the command line: false for a parser default.
    template <class Value>
    bool given(Arg<Value> arg) const {
        return given(arg.id);
    }

    struct Field {
        std::string id;
        ValueType type = ValueType::Text;
        Action action = Action::Set;
        bool is_present = false;
        bool flag = false;
        std::vector<std::string> values;
        // On the command line, not a parser default.
        bool given = false;
    };

    // Every argument the command declares, in declaration order, given or not.
    std::vector<Field> const& fields() const { return m_fields; }

private:
    // The reads by id, under the type the handle names.
    std::optional<std::string> text(std::string_view id) const;
    // A required text; present after every successful conversion.
    std::string const& required_text(std::string_view id) const;
    std::optional<std::filesystem::path> path(std::string_view id) const;
    bool flag(std::string_view id) const;
    std::optional<std::uint64_t> number(std::string_view id) const;
    std::vector<std::string> const& texts(std::string_view id) const;
    bool given(std::string_view id) const;
    std::optional<StorageClear> storage_clear(std::string_view id) const;

    template <class E>
    std::optional<E> word(std::string_view id) const {
        auto const* value = word_text(id);
        if (!value) {
            return std::nullopt;
        }
        return parse_enum_word<E>(*value);
    }

    Field const& field(std::string_view id, std::string_view wanted, bool accepts(Field const&)) const;
    std::string const* word_text(std::string_view id) const;

    std::vector<std::string> m_path;
    std::vector<Field> m_fields;
};

struct Cli {
    // True when `--json` stood anywhere on the line.
    bool json = false;
    // Absent when the line named no command: the window opens.
    std::optional<Command> command;

    static Result<Cli> from_matches(CommandSpec const& root, ArgMatches const& matches);
};

}  // namespace varneth::cli
