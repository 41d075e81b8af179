// Starting a hosted server. The server program's supervisor runs the dedicated game,
// but before the launcher asks it to, it works out that very game process (program,
// resources, control socket) from the folder's `server.toml` and the server programs'
// layout and hands it to the launch preparation, so a missing game program or missing
// prepared game files are told precisely before anything starts. Also the two network
// answers of hosting: a free port and this machine's LAN address.
// Thread rule: blocking; run on a worker. Progress runs on the calling thread.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "game/leases/launch_leases.hpp"
#include "servers/hosting/server_tool.hpp"

namespace varneth::hosting {

struct DedicatedGame {
    std::filesystem::path program;
    std::vector<std::string> args;
    std::filesystem::path working_folder;
    // "NAME=value" entries the game gets on top of the launcher's environment.
    std::vector<std::pair<std::string, std::string>> env;
    std::filesystem::path server_folder;
    std::filesystem::path resources;
};

// The dedicated game the server program in `server_program` will run for the folder;
// a missing resources folder is a problem of the kind game files.
ServerResult<DedicatedGame> describe_dedicated_game(std::filesystem::path const& server_program,
                                                    std::filesystem::path const& folder);

// What the caller readies for the described game before the launch preparation takes
// it (the Java jars of its ported mods); a failure stops the start with its text. An
// empty one readies nothing.
using GameCheck = std::function<Result<void>(leases::GameCommand& game)>;

// "start" or "restart" once the game is described, `check` passed it and the launch
// preparation took it.
ServerResult<void> run_server_action_with_game(std::filesystem::path const& folder,
                                               std::vector<std::string> const& args, Progress const& progress,
                                               GameCheck const& check);

// The address this machine reaches the network from, or nothing (no route, loopback).
std::optional<std::string> lan_address();

}  // namespace varneth::hosting
