// The bodies of the servers page's tasks: stop, start and restart through the panel
// when it answers, falling back to the server program's own commands when it doesn't;
// copying the game files the servers run on; a console command; and the
// player-versus-player check. Each reports its outcome to its caller, who turns it
// into a message for the window; a fault inside a body still comes back as a sentence.
// Thread rule: blocking; run off the window's thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "servers/hosting/server_start.hpp"
#include "servers/hosting/server_tool.hpp"

namespace varneth::hosting {

ServerResult<void> stop_server_worker(std::filesystem::path const& folder);

// `progress` also gets "A new world takes a minute the first time" before the server
// program's own start; `check` readies the game the program would start.
ServerResult<void> start_server_worker(std::filesystem::path const& folder, Progress const& progress,
                                       GameCheck const& check);

ServerResult<void> restart_server_worker(std::filesystem::path const& folder, Progress const& progress,
                                         GameCheck const& check);

// Gives the servers their programs and game files from the installed `version`, as the
// "Prepare the game files" fix asks.
ServerResult<void> copy_game_files_worker(std::string_view version);

// "The server isn't running." without a panel; the output lines are dropped.
Result<void> run_console_command(std::filesystem::path const& folder, std::string const& line);

// Whether players can hurt each other: nothing when the server can't say.
std::optional<bool> pvp_enabled(std::filesystem::path const& folder);

}  // namespace varneth::hosting
