// `play`, `server` and `logs`: a game or a dedicated server in the foreground of the
// terminal, and the end of the game's log. A foreground program shares the terminal's
// process group, so Ctrl-C reaches it as it would from a shell; the launcher ignores
// SIGINT and SIGQUIT while it waits, so play time and the post-exit command still run
// after the game ends, and the launcher exits with the game's own status.
// Thread rule: the main thread.
#pragma once

#include "cli/command.hpp"
#include "cli/output.hpp"
#include "runs/launch/launch_road.hpp"
#include "game/leases/game_command.hpp"

namespace varneth::cli {

// Leases the command's folders (a warning line when a game other than Varneth's own
// can't be marked), starts it on the terminal and waits: its exit code, or 128 plus
// the signal that ended it. "Could not start {program}: {error}".
RunResult run_game_and_wait(leases::GameCommand const& command);

// The launch road for the request, the game in the terminal's foreground.
RunResult play_in_foreground(launch::LaunchRequest request);

}  // namespace varneth::cli
