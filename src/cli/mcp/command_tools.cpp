/*
 * Turns the launcher's command tree into tools an agent can call, and runs each call as a child
 * process of the launcher. tools_from_cli flattens the tree into CommandTool entries, and
 * cli_tool_description declares one of them with its input schema. run_cli_tool has
 * cli_tool_command_line turn the call's arguments into words, then starts the child and returns
 * what it printed. The description and the command line must agree on the offered arguments, on
 * confirm and on the replacing flag, or an agent is told of input that the call treats otherwise.
 * A refused call starts no process.
 */
#include "cli/mcp/command_tools.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "base/file_lock.hpp"
#include "base/process.hpp"
#include "base/result.hpp"
#include "base/text.hpp"
#include "services/i18n/i18n.hpp"

namespace varneth::cli {

namespace {

using Json = nlohmann::ordered_json;

std::string joined_path(std::span<std::string const> path, std::string_view separator) {
    std::string text;
    for (auto const& word : path) {
        if (!text.empty()) {
            text += separator;
        }
        text += word;
    }
    return text;
}

// Walks the tree depth first, with path as a stack shared by all levels: each name is pushed
// before its command is handled and popped after, so path is unchanged on return. A family gives
// no tool itself, only its subcommands do, and not_offered is read on those leaf commands alone.
void collect_command_tools(CommandSpec const& command, std::vector<std::string>& path,
                           std::vector<CommandTool>& tools) {
    for (auto const& sub : command.subcommands) {
        path.push_back(sub.name);
        if (sub.is_family()) {
            collect_command_tools(sub, path, tools);
        } else if (!sub.effects.not_offered) {
            // The path worlds, datapack-add gives the name worlds_datapack_add. Only the name
            // loses its hyphens; the path keeps them, because its words go to the command line
            // parser.
            auto name = joined_path(path, "_");
            std::replace(name.begin(), name.end(), '-', '_');
            tools.push_back({sub, std::move(name), path});
        }
        path.pop_back();
    }
}

// An argument an agent never gives: hidden ones, help and the global --json.
bool offered(ArgSpec const& arg) {
    return !arg.is_hidden && arg.id != "help" && arg.id != "json";
}

// A signed 64-bit decimal integer: an optional sign, then digits only, within range.
bool reads_as_integer(std::string_view text) {
    auto digits = text;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        digits.remove_prefix(1);
    }
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return false;
    }
    // from_chars takes a minus sign but not a plus, so "+5" is read as "5" and "-5" stays whole. A
    // number beyond 64 bits, such as 9223372036854775808, comes back as an error and so isn't an
    // integer here.
    std::string plain = text.front() == '-' ? "-" + std::string(digits) : std::string(digits);
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    return error == std::errc() && end == plain.data() + plain.size();
}

// The schema of one value. Listed values come first and make it a string with an enum, even if the
// default is a number. Otherwise the type is read off the default: "20" makes an integer, while
// "fast" or no default makes a string.
Json item_schema(ArgSpec const& arg) {
    Json schema = Json::object();
    if (!arg.possible_values.empty()) {
        schema["type"] = "string";
        Json names = Json::array();
        for (auto const& value : arg.possible_values) {
            names.push_back(value.name);
        }
        schema["enum"] = std::move(names);
    } else if (arg.default_value && reads_as_integer(*arg.default_value)) {
        schema["type"] = "integer";
    } else {
        schema["type"] = "string";
    }
    return schema;
}

// The action decides the outer shape: a flag is a boolean, a repeatable or many-valued argument is
// an array of item_schema, and the rest take item_schema directly. The description is added last,
// since the single-value branch replaces the whole object.
Json property_schema(ArgSpec const& arg) {
    Json schema = Json::object();
    if (arg.action == Action::Flag) {
        schema["type"] = "boolean";
    } else if (arg.action == Action::Append || arg.takes_many) {
        schema["type"] = "array";
        schema["items"] = item_schema(arg);
    } else {
        schema = item_schema(arg);
    }
    std::string description = arg.help;
    if (arg.default_value) {
        // Trimming matters when the help is empty: " (default 20)" becomes "(default 20)".
        description = std::string(base::trim_white_space(fmt::format("{} (default {})", arg.help, *arg.default_value)));
    }
    if (!description.empty()) {
        schema["description"] = description;
    }
    return schema;
}

// Gives a pointer into arguments, valid only while that value lives unchanged. Arguments that are
// no object give null, so such a call is treated as one with no values.
Json const* member(Json const& arguments, std::string const& key) {
    if (!arguments.is_object()) {
        return nullptr;
    }
    auto found = arguments.find(key);
    return found == arguments.end() ? nullptr : &*found;
}

std::string compact_text(Json const& value) {
    // The replace handler puts a replacement character where bytes aren't valid UTF-8; the default
    // handler would throw, and this text is used in refusals.
    return value.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
}

// One text of a value: a string as it is, a number as its JSON, a boolean as a word.
std::optional<std::string> value_word(Json const& value) {
    if (value.is_string()) {
        return value.get<std::string>();
    }
    if (value.is_number() || value.is_boolean()) {
        return compact_text(value);
    }
    return std::nullopt;
}

// The arguments a call's values stand for, one per value in order; a value that is no
// word (null, an array, an object) refuses the whole call, named as JSON.
Result<std::vector<std::string>> tool_args_to_strings(Json const& values) {
    std::vector<std::string> texts;
    for (auto const& element : values) {
        auto word = value_word(element);
        if (!word) {
            return fail("{} is not a value", compact_text(element));
        }
        texts.push_back(std::move(*word));
    }
    return texts;
}

std::string const& option_name(ArgSpec const& arg) {
    return arg.long_name.empty() ? arg.id : arg.long_name;
}

// Looks inside arrays and objects too. A process argument ends at its first NUL, so a text holding
// one would reach the command cut short.
bool holds_nul(Json const& value) {
    if (value.is_string()) {
        return value.get_ref<std::string const&>().find('\0') != std::string::npos;
    }
    if (value.is_array() || value.is_object()) {
        return std::any_of(value.begin(), value.end(), [](Json const& element) { return holds_nul(element); });
    }
    return false;
}

// Whether anything, a dangling link included, stands at the path.
bool something_at(std::string const& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

}  // namespace

std::vector<CommandTool> tools_from_cli() {
    auto root = cli_command();
    std::vector<std::string> path;
    std::vector<CommandTool> tools;
    collect_command_tools(root, path, tools);
    return tools;
}

std::optional<std::string> nul_refusal(Json const& arguments) {
    if (!arguments.is_object()) {
        return std::nullopt;
    }
    for (auto const& [key, value] : arguments.items()) {
        if (holds_nul(value)) {
            // A key that holds a NUL itself is shown as JSON, where the character is escaped.
            auto name = key.find('\0') == std::string::npos ? key : compact_text(Json(key));
            return fmt::format("The argument {} holds a NUL character, which no command takes: give its text without it.",
                               name);
        }
    }
    return std::nullopt;
}

Json cli_tool_description(CommandTool const& tool) {
    Json properties = Json::object();
    Json required = Json::array();
    auto const& replacing = tool.command.effects.replacing;
    for (auto const& arg : tool.command.args) {
        // The replacing flag isn't declared, because confirm stands in for it and the command line
        // adds the flag itself.
        if (!offered(arg) || (replacing && arg.id == replacing->flag)) {
            continue;
        }
        properties[arg.id] = property_schema(arg);
        if (arg.is_required) {
            required.push_back(arg.id);
        }
    }
    bool confirm = tool.command.effects.cannot_be_undone;
    // A command that can't be undone requires confirm on each call. One that may replace something
    // only offers it, since a path where nothing stands needs no agreement. If both are set, the
    // stricter rule wins.
    if (confirm) {
        Json property = Json::object();
        property["type"] = "boolean";
        property["description"] = "true once the player agreed: it cannot be undone";
        properties["confirm"] = std::move(property);
        required.push_back("confirm");
    } else if (replacing) {
        Json property = Json::object();
        property["type"] = "boolean";
        property["description"] =
            fmt::format("true once the player agreed to replace what is at {}: it cannot be undone", replacing->path);
        properties["confirm"] = std::move(property);
    }
    Json schema = Json::object();
    schema["type"] = "object";
    schema["properties"] = std::move(properties);
    schema["required"] = std::move(required);

    auto path = joined_path(tool.path, " ");
    Json declaration = Json::object();
    declaration["name"] = tool.name;
    declaration["description"] = fmt::format("{}. CLI: varneth-launcher {}", tool.command.about, path);
    declaration["inputSchema"] = std::move(schema);
    // Only one hint is given: a command that is both destructive and open to the world gets the
    // destructive one.
    if (confirm || replacing) {
        declaration["annotations"] = Json{{"destructiveHint", true}};
    } else if (tool.command.effects.open_world) {
        declaration["annotations"] = Json{{"openWorldHint", true}};
    }
    return declaration;
}

// Builds the words in a fixed order: the command path, the options, the positionals, then the
// trailing words after "--". Refusals that concern the whole call come before the arguments are
// read one by one.
CommandLine cli_tool_command_line(CommandTool const& tool, Json const& arguments) {
    CommandLine line{.words = tool.path, .refusal = std::nullopt};
    // The returned line keeps the words gathered so far, so a caller must look at refusal before
    // it uses words.
    auto refuse = [&](std::string text) {
        line.refusal = std::move(text);
        return line;
    };
    if (auto refusal = nul_refusal(arguments)) {
        return refuse(std::move(*refusal));
    }
    if (tool.command.effects.cannot_be_undone) {
        auto const* confirm = member(arguments, "confirm");
        // Only the JSON boolean true counts as agreement: the string "true" and the number 1 are
        // refused.
        if (!confirm || *confirm != true) {
            return refuse(fmt::format("{} cannot be undone: ask the player, then call it with confirm: true", tool.name));
        }
    }
    auto const& replacing = tool.command.effects.replacing;
    bool replace = false;
    if (replacing) {
        auto const* confirm = member(arguments, "confirm");
        replace = confirm && *confirm == true;
        auto const* path = member(arguments, std::string(replacing->path));
        // Asks only when something stands at the path and the player hasn't agreed; a free path
        // goes through without confirm.
        if (!replace && path && path->is_string() && something_at(path->get<std::string>())) {
            return refuse(i18n::tr_with(
                "{path} already exists: ask the player, then call {tool} with confirm: true to replace it.",
                {{"path", path->get<std::string>()}, {"tool", tool.name}}));
        }
    }
    std::vector<std::string> positionals;
    std::vector<std::string> trailing;
    // Found before the loop, because a positional may come ahead of the trailing argument in the
    // list and its check needs the answer.
    bool const has_trailing = std::any_of(tool.command.args.begin(), tool.command.args.end(),
                                          [](ArgSpec const& arg) { return arg.is_positional() && arg.is_last; });
    bool hyphen_positional = false;
    for (auto const& arg : tool.command.args) {
        if (!offered(arg)) {
            continue;
        }
        if (replacing && arg.id == replacing->flag) {
            if (replace) {
                line.words.push_back("--" + option_name(arg));
            }
            continue;
        }
        auto const* value = member(arguments, arg.id);
        // A null counts as not given, so it is refused for a required argument and skipped for
        // another.
        if (!value || value->is_null()) {
            if (arg.is_required) {
                return refuse(fmt::format("{} is required", arg.id));
            }
            continue;
        }
        // A single value is wrapped into a list of one, so "a" and ["a"] give the same words.
        auto converted = tool_args_to_strings(value->is_array() ? *value : Json::array({*value}));
        if (!converted) {
            return refuse(std::move(converted.error()));
        }
        auto texts = std::move(*converted);
        if (arg.action == Action::Flag) {
            // Checked on the original value, since the converted texts no longer tell true from
            // "true". A false adds no word, as a flag is off by its absence.
            if (!value->is_boolean()) {
                return refuse(fmt::format("{} is true or false", arg.id));
            }
            if (*value == true) {
                line.words.push_back("--" + option_name(arg));
            }
        } else if (arg.is_positional()) {
            if (arg.is_last) {
                trailing.insert(trailing.end(), texts.begin(), texts.end());
                continue;
            }
            // A command whose words after "--" are another argument's can't be given a
            // positional that begins with a hyphen: before "--" the parser would read
            // it as an option. Elsewhere such values go after "--", where none is.
            for (auto const& text : texts) {
                if (!text.starts_with("-")) {
                    continue;
                }
                if (has_trailing) {
                    return refuse(fmt::format("{}: a value beginning with \"-\" isn't taken here", arg.id));
                }
                hyphen_positional = true;
            }
            positionals.insert(positionals.end(), texts.begin(), texts.end());
        } else {
            // Joined to its option, a value is never read as an option of its own.
            for (auto const& text : texts) {
                line.words.push_back(fmt::format("--{}={}", option_name(arg), text));
            }
        }
    }
    // For a value such as "-x.zip" the words end in "--", "-x.zip". The options are already in
    // place by now; after "--" they would be read as positionals.
    if (hyphen_positional) {
        line.words.push_back("--");
    }
    line.words.insert(line.words.end(), positionals.begin(), positionals.end());
    // No second "--" can arise here: trailing words mean has_trailing was set, and then a
    // positional with a leading hyphen was refused above.
    if (!trailing.empty()) {
        line.words.push_back("--");
        line.words.insert(line.words.end(), trailing.begin(), trailing.end());
    }
    return line;
}

// Runs one call and waits for its end. The outcome's second member marks an error: it is true for
// a refusal, a child that couldn't run, a session that ended first and a command that failed.
ToolOutcome run_cli_tool(CommandTool const& tool, Json const& arguments, base::StopSwitch const& session_end) {
    auto line = cli_tool_command_line(tool, arguments);
    if (line.refusal) {
        return {*line.refusal, true};
    }
    base::ChildSpec spec;
    spec.program = base::launcher_exe_path();
    // The child is asked for JSON on each call, which is why an agent isn't offered that argument.
    spec.args.push_back("--json");
    spec.args.insert(spec.args.end(), line.words.begin(), line.words.end());
    spec.launcher_itself = true;
    // A server killed outright must not leave the call's install running on.
    spec.starter_gone = base::StarterGone::End;
    // The command's wait for another program's lock is told as it comes, where this
    // thread's waits are told, rather than only in the text at the end.
    base::ErrorLineWatch tell_waits;
    // The reporter is looked up here and captured, so the callback doesn't depend on the thread
    // that calls it. Without a reporter, tell_waits stays empty.
    if (auto const* waits = base::WaitReporter::current()) {
        tell_waits = [waits](std::string_view line) {
            if (base::is_lock_wait_sentence(line)) {
                waits->tell(std::string(line));
            }
        };
    }
    // The result has two layers: an error means the child couldn't be run, and an empty value
    // means the session ended before it finished. Only past both checks is there a run to read.
    auto finished = base::run_capture_until(std::move(spec), session_end, FailureText::ReasonOnly, tell_waits);
    if (!finished) {
        return {fmt::format("Could not run varneth-launcher: {}", finished.error()), true};
    }
    if (!*finished) {
        return {std::string(k_stopped_by_session_end), true};
    }
    auto const& run = *finished;
    // The captured output may hold any bytes, so both streams are made valid UTF-8 before they
    // become the answer's text.
    auto out = base::utf8_lossy(base::trim_white_space(run->stdout_text));
    auto err = base::utf8_lossy(base::trim_white_space(run->stderr_text));
    std::string text;
    // Standard output comes first when both streams have text, so notices on standard error follow
    // the JSON and don't break into it.
    if (!out.empty() && !err.empty()) {
        text = out + "\n" + err;
    } else if (!out.empty() || !err.empty()) {
        text = out.empty() ? err : out;
    } else {
        text = "Done.";
    }
    return {std::move(text), !run->status.succeeded()};
}

}  // namespace varneth::cli
