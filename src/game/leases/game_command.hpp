// A game command as the launcher prepares it: program, arguments, optional working
// folder and the ordered changes it makes to the environment it inherits. It is made a
// `base::ChildSpec` only when started, so the leases and the starter can read what the
// command itself sets (its data home, its runtime source) apart from what it inherits.
//
// The recorded game command: before a user's wrapper or tools are put in front of
// Varneth's own client, the client's own program and arguments are kept in the
// command's `VARNETH_LAUNCHER_GAME_COMMAND` as a JSON array of byte lists, so the
// starter and the leases find the real game again behind any wrapper.
// Thread rule: plain values; any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/process.hpp"
#include "base/result.hpp"
#include "mod_package/holder/data_home.hpp"

namespace varneth::leases {

inline constexpr std::string_view k_game_command_variable = "VARNETH_LAUNCHER_GAME_COMMAND";
inline constexpr std::string_view k_runtime_source_variable = "VARNETH_RUNTIME_SOURCE";

struct GameCommand {
    std::filesystem::path program{};
    std::vector<std::string> args{};
    std::optional<std::filesystem::path> cwd{};
    // One change per name, in the order the names were first changed.
    std::vector<mod_package::holder::EnvChange> env{};

    void set_env(std::string_view name, std::string value);
    void remove_env(std::string_view name);
    // The command's own change of the variable: nothing when it does not mention it.
    std::optional<std::optional<std::string>> own(std::string_view name) const;
    // The command's own value of the variable when it sets one (a removal is none).
    std::optional<std::string> own_value(std::string_view name) const;
    mod_package::holder::CommandView view() const { return {.args = args, .env = env, .cwd = cwd}; }
};

// Whether the caller takes the child's three streams and gives it a group of its own
// (the window), or lets it share the terminal and its process group (the command line).
enum class Captured { No, Yes };

// The command as a child to start: the launcher's environment with the command's
// changes applied (the launcher's secrets are left out by `base::spawn`).
base::ChildSpec child_spec(GameCommand const& command, Captured captured);

// Sets the streams and the process group `captured` asks for.
void apply_captured(base::ChildSpec& spec, Captured captured);

// The JSON of the recorded game command: [{"Unix":[47,98]},...], no white space.
std::string argv_json(std::vector<std::string> const& argv);

// Reads that JSON back. "invalid data" for text that is not UTF-8 or an empty array;
// text that is not JSON gives only the position where reading failed, never the text
// (it holds the game's arguments).
Result<std::vector<std::string>> parse_argv_json(std::string_view text);

// Records the command's program and arguments in `VARNETH_LAUNCHER_GAME_COMMAND` when
// the command sets `VARNETH_RUNTIME_SOURCE` (Varneth's own programs); else nothing.
void record_game_argv(GameCommand& command);

// The recorded game command as a command of its own (its program and arguments, the
// working folder and every own change of `command`), or nothing when none is recorded.
Result<std::optional<GameCommand>> direct_game_command(GameCommand const& command);

}  // namespace varneth::leases
