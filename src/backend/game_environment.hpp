// The command that starts Varneth's own program, `varneth-client` of a version folder:
// as the game (working in Varneth's data folder, with its resources, runtime source and
// a clean graphics environment) and as a dedicated server in a server folder; and the
// small text rules the launch roads share: splitting a user's argument text into words
// and reading NAME=value assignments.
// Thread rule: any thread; `game_child_environment` reads the settings file afresh.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "run_leases/game_command.hpp"

namespace varneth::backend {

// The game command of an installed version (never fails: a missing program shows
// when it is started).
run_leases::GameCommand game_child_environment(std::string_view version);

// The dedicated server command of a version in a server folder.
run_leases::GameCommand server_command(std::string_view version, std::filesystem::path const& folder);

// Appends the settings' extra game arguments.
void add_game_args(run_leases::GameCommand& command);

// A shell-like split without any expansion: quotes group, a backslash escapes; an
// empty quoted word is kept; an unterminated quote ends with the text.
std::vector<std::string> split_command_words(std::string_view text);

// NAME=value words, a later name winning. Failures: "{word}: write it as NAME=value",
// "{name}: a variable's name is letters, digits and _, not starting with a digit".
Result<std::map<std::string, std::string>> parse_env_assignments(std::string_view text);

}  // namespace varneth::backend
