// The command that starts Varneth's own program, `varneth-client` of a version folder:
// as the game (working in Varneth's data folder, with its resources, runtime source and
// a clean graphics environment) and as a dedicated server in a server folder; and the
// small text rules the launch roads share: splitting a user's argument text into words
// and reading NAME=value assignments.
// Thread rule: any thread; `game_child_environment` reads the settings file afresh.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "game/leases/game_command.hpp"

namespace varneth::launch {

// The game command of an installed version (never fails: a missing program shows
// when it is started).
leases::GameCommand game_child_environment(std::string_view version);

// The dedicated server command of a version in a server folder.
leases::GameCommand server_command(std::string_view version, std::filesystem::path const& folder);

// `eula.txt` of a server folder written whole, accepting the Minecraft EULA; the
// system's error text on failure.
Result<void> write_eula(std::filesystem::path const& folder);

// True when a line of the folder's `eula.txt`, trimmed, is exactly "eula=true".
bool eula_accepted(std::filesystem::path const& folder);

// The server command when the version can start and the EULA is accepted (`accept`
// writes the acceptance first); else the native base's refusal, the preparation
// text, or "Running a server needs your agreement to the Minecraft EULA (...)".
Result<leases::GameCommand> native_server_args(std::string_view version, std::filesystem::path const& folder,
                                                   bool accept);

// The dedicated server's folder: `dir` when given, else the `server_dir` setting, else
// `server` in the launcher's data folder. Never fails: an unreadable settings file
// counts as no setting.
std::filesystem::path server_folder(std::optional<std::filesystem::path> const& dir);

// True when offline developer play is asked for (`VARNETH_LAUNCHER_DEVELOPER_OFFLINE`)
// and the version is an installed `developer-` build: it plays single-player without
// a sign-in.
bool developer_offline_game(std::string_view version);

// The developer game is started offline only when it says it can be: its
// "varneth-client --launch-api" answer lists "--developer-single-player" without a
// value. A game that doesn't answer within 5 seconds, or whose answer doesn't read,
// lacks the option: "{version} doesn't offer offline single-player: its --launch-api
// answer lists no --developer-single-player. Sign in to play it, or install a newer
// developer build."
Result<void> check_developer_single_player(std::string_view version);

// "Offline developer session: single-player only; no account features."
std::string offline_session_text();

// Refuses an offline developer game command (`--developer-single-player`) that asks
// for a server; any other command passes.
Result<void> check_offline_session(leases::GameCommand const& command);

// Appends the settings' extra game arguments.
void add_game_args(leases::GameCommand& command);

// A shell-like split without any expansion: quotes group, a backslash escapes; an
// empty quoted word is kept; an unterminated quote ends with the text.
std::vector<std::string> split_command_words(std::string_view text);

// NAME=value words, a later name winning. Failures: "{word}: write it as NAME=value",
// "{name}: a variable's name is letters, digits and _, not starting with a digit".
Result<std::map<std::string, std::string>> parse_env_assignments(std::string_view text);

}  // namespace varneth::launch
