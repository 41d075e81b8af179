// The one starter of game processes. A command that carries the recorded game command
// is checked first: its real program is resolved against the command's working
// folder, and a program built to run as Varneth's runtime holder is started through
// the holder's hand-off (a run record naming the folders it may use, a private control
// channel, "Acquired" and "Commit" within the wait). Everything else starts directly,
// without the recorded command or any runtime-holder variable in its environment.
//
// A start that fails for any reason leaves a diagnostic log, `logs/launch-failure-
// {pid}-{ns}.log` (0600) in the launcher's data folder: the program, the arguments with
// their values redacted (only bare `--option` words are kept), the working folder and
// the state of the folders involved; the error returned ends with the log's path, or
// with why the log could not be written. No argument value, session path or token
// reaches the log or the error.
// Thread rule: any thread; no shared state.
#pragma once

#include <chrono>
#include <filesystem>

#include "base/process.hpp"
#include "base/result.hpp"
#include "game/leases/game_command.hpp"

namespace varneth::leases {

// How long a holder has to take the run over before it is killed.
inline constexpr std::chrono::seconds k_holder_wait{10};

// Starts the game. The caller has taken the run leases and keeps them with the child.
Result<base::Child> start_game_process(GameCommand command, Captured captured,
                                       std::chrono::steady_clock::duration holder_wait = k_holder_wait);

// Starts the command as it is. "open working directory {folder}: {error}" when the
// working folder can't be examined, else "execute {program} (working directory
// {folder}): {error}".
Result<base::Child> spawn_with_context(GameCommand const& command, Captured captured);

// Writes the launch-failure log for the failed start of `command` and gives the
// error to return: "{error}; diagnostic log: {path}", or "{error}; could not write
// launcher diagnostic log: {reason}".
std::string launch_failure_report(GameCommand const& command, std::string const& error,
                                  std::filesystem::path const& launcher_home);

}  // namespace varneth::leases
