// The one set of server programs all hosted servers share: `server-runtime` in the
// launcher's data folder, holding a copy of an installed version's release under
// `releases/<version>`, the prepared game files under `game-files`, and the link
// `current` naming the release in use. Servers never run from a version's own folder,
// so removing or updating a version never pulls the programs from under a server.
// Thread rule: any thread; `install_server_runtime` is run by one caller at a time.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace varneth::hosting {

// `launcher_home`/server-runtime.
std::filesystem::path server_runtime_dir();

// server-runtime/current/varneth-server when it is a regular file (links followed).
std::optional<std::filesystem::path> server_program_path();

// The version name `current` resolves to, or nothing when it does not resolve.
std::optional<std::string> server_runtime_version();

// Whether the prepared game files the dedicated game reads are in place.
bool server_game_files_ready();

// Whether the installed version can give the servers their programs: it has a server
// program and is prepared. The failure says what to do.
Result<void> check_server_version(std::string_view version);

// Sets the programs up from an installed, prepared version (the release copied only
// when `current` does not resolve; the game files renewed either way).
Result<void> install_server_runtime(std::string_view version);

}  // namespace varneth::hosting
