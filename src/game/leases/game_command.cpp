/*
 * Holds a command's environment changes as an ordered list and lays them over the launcher's
 * environment when a child is made from it. It also writes the program and arguments as JSON into
 * one of those variables and reads them back, so a command whose program was since replaced can
 * still give the earlier one. Recording must therefore come before the replacement. The text read
 * back is checked in full, since it is an ordinary environment value.
 */
#include "game/leases/game_command.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "base/text.hpp"

namespace varneth::leases {

namespace {

// Matches the whole name up to the equals sign: for `PATH`, the entry `PATH=/bin` matches and
// `PATHX=1` does not.
bool names(std::string const& entry, std::string_view name) {
    return entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 && entry[name.size()] == '=';
}

}  // namespace

void GameCommand::set_env(std::string_view name, std::string value) {
    for (auto& change : env) {
        if (change.name == name) {
            // Reusing the entry keeps one change per name and its first position; a name removed
            // earlier becomes set again.
            change.value = std::move(value);
            return;
        }
    }
    env.push_back({std::string(name), std::move(value)});
}

void GameCommand::remove_env(std::string_view name) {
    for (auto& change : env) {
        if (change.name == name) {
            change.value.reset();
            return;
        }
    }
    // The removal is recorded even for a name the command never set, because the child would
    // otherwise inherit the launcher's value.
    env.push_back({std::string(name), std::nullopt});
}

std::optional<std::optional<std::string>> GameCommand::own(std::string_view name) const {
    return mod_package::holder::own_change(env, name);
}

// Folds two cases of `own` into one: a variable not mentioned and a variable removed both give
// nothing. Callers that must tell them apart use `own`.
std::optional<std::string> GameCommand::own_value(std::string_view name) const {
    auto change = own(name);
    return change ? *change : std::nullopt;
}

base::ChildSpec child_spec(GameCommand const& command, Captured captured) {
    auto environment = base::current_environment();
    for (auto const& change : command.env) {
        // Drops all inherited entries of that name, duplicates included, before the new one is
        // appended, so the child can't see an old value next to the new one. A removal stops after
        // this step.
        std::erase_if(environment, [&](std::string const& entry) { return names(entry, change.name); });
        if (change.value) {
            environment.push_back(change.name + "=" + *change.value);
        }
    }
    base::ChildSpec spec{.program = command.program, .args = command.args, .env = std::move(environment),
                         .cwd = command.cwd};
    apply_captured(spec, captured);
    return spec;
}

void apply_captured(base::ChildSpec& spec, Captured captured) {
    if (captured == Captured::Yes) {
        spec.stdin_ = base::Stdio::Pipe;
        spec.stdout_ = base::Stdio::Pipe;
        spec.stderr_ = base::Stdio::Pipe;
        spec.group = base::ProcessGroup::Own;
    } else {
        // The streams are left as the spec has them; for a spec fresh from `child_spec` those are
        // its defaults.
        spec.group = base::ProcessGroup::Launchers;
    }
}

// Writes bytes as numbers so that arguments that are not valid UTF-8 survive JSON. The arguments
// `a`, newline, `b` as one word and then an empty word give [{"Unix":[97,10,98]},{"Unix":[]}].
std::string argv_json(std::vector<std::string> const& argv) {
    std::string text = "[";
    for (std::size_t at = 0; at < argv.size(); ++at) {
        text += at ? ",{\"Unix\":[" : "{\"Unix\":[";
        bool first = true;
        // Read as unsigned, or bytes above 127 could come out negative and be refused on reading.
        for (unsigned char byte : argv[at]) {
            text += first ? "" : ",";
            text += std::to_string(byte);
            first = false;
        }
        text += "]}";
    }
    return text + "]";
}

Result<std::vector<std::string>> parse_argv_json(std::string_view text) {
    if (!base::is_valid_utf8(text)) {
        return fail("invalid data");
    }
    nlohmann::json json;
    try {
        json = nlohmann::json::parse(text);
    } catch (nlohmann::json::parse_error const& error) {
        // The reader's own message quotes the text it read, which holds the game's
        // arguments (a session file's path among them): only the position is kept.
        if (error.byte > text.size()) {
            // The parser counts bytes from 1 and reports one past the end when the input runs out:
            // the 13 bytes [{"Unix":[1,2 fail at 14. An empty text fails at 1, which is past its
            // size 0.
            return fail("unexpected end of file in the recorded game command");
        }
        return fail("invalid data: the recorded game command is not JSON (byte {})", error.byte);
    }
    auto refused = [] { return fail("invalid data: expected a list of {\"Unix\": [bytes]} elements"); };
    if (!json.is_array()) {
        return refused();
    }
    std::vector<std::string> argv;
    for (auto const& element : json) {
        if (!element.is_object() || element.size() != 1 || !element.contains("Unix") || !element["Unix"].is_array()) {
            return refused();
        }
        std::string bytes;
        for (auto const& byte : element["Unix"]) {
            // Negative numbers and fractions are not unsigned in this library, so -1 and 1.5 are
            // refused here as well as 300.
            if (!byte.is_number_unsigned() || byte.get<std::uint64_t>() > 255) {
                return refused();
            }
            bytes.push_back(static_cast<char>(byte.get<std::uint64_t>()));
        }
        argv.push_back(std::move(bytes));
    }
    // Callers take `argv.front()` as the program without looking, so an empty list must not get
    // through.
    if (argv.empty()) {
        return fail("invalid data");
    }
    return argv;
}

void record_game_argv(GameCommand& command) {
    if (!command.own_value(k_runtime_source_variable)) {
        return;
    }
    // The program goes first and the arguments follow, the layout `direct_game_command` splits
    // again. A second call replaces the earlier record.
    std::vector<std::string> argv{command.program.string()};
    argv.insert(argv.end(), command.args.begin(), command.args.end());
    command.set_env(k_game_command_variable, argv_json(argv));
}

Result<std::optional<GameCommand>> direct_game_command(GameCommand const& command) {
    auto recorded = command.own_value(k_game_command_variable);
    if (!recorded) {
        return std::optional<GameCommand>{};
    }
    auto argv = TRY(parse_argv_json(*recorded));
    // The copied changes still include the record itself; a caller that starts this command has to
    // remove it.
    GameCommand direct{.program = argv.front(), .args = {argv.begin() + 1, argv.end()}, .cwd = command.cwd,
                       .env = command.env};
    return std::optional<GameCommand>(std::move(direct));
}

}  // namespace varneth::leases
