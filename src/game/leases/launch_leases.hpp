// Run leases: every folder a game will use (the folder it plays in, Varneth's data
// folder, the version it runs from and the folders above it inside the launcher's data
// folder, its `--resources` folders) is marked in use before the game starts, by a
// shared lock on the folder's record in the launcher's `run-leases`. Removals and
// clean-ups take the same record exclusively and give up at once while a game holds
// it; a clean-up holding one makes the launch fail at once instead. The leases end
// when they are dropped or when the launcher process ends.
// Thread rule: the launching thread; leases have one owner thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "mod_package/holder/run_root.hpp"
#include "game/leases/game_command.hpp"
#include "game/leases/storage_error.hpp"

namespace varneth::leases {

using PathLease = mod_package::holder::PathRecord;

// A shared lease on one folder's record (the folder opened without following links);
// failures name the folder.
StorageResult<PathLease> lease_folder(mod_package::holder::RunRoot const& registry, std::filesystem::path const& folder);

// The folders that `--resources` arguments name, joined to the working folder.
std::vector<std::filesystem::path> resources_folders(std::vector<std::string> const& args,
                                                     std::filesystem::path const& working_folder);

// For the option exactly "--resources": the value under `base` (an absolute value
// stands for itself); nothing for any other option.
std::optional<std::filesystem::path> resources_argument(std::filesystem::path const& base, std::string_view option,
                                                        std::string_view value);

// Leases every folder the command will use: the working folder's lease first, then
// one per folder in path order. The first failure releases what was taken.
StorageResult<std::vector<PathLease>> launch_leases(GameCommand const& command);

// A command with its leases, ready to start.
struct LeasedCommand {
    GameCommand command;
    std::vector<PathLease> leases{};
    // Set when a game other than Varneth's own starts without leases.
    std::optional<std::string> warning{};
};

// Takes the leases as a launch must: a busy folder always stops it, any other
// failure stops a Varneth game (one that sets `VARNETH_RUNTIME_SOURCE`; a system
// error is worded "{error}. Make sure your account can write to {data}, then try
// again."), while another game starts without leases and the warning "Starting
// without marking the game's folders as in use: {error}".
Result<LeasedCommand> prepare_game_launch(GameCommand command);

}  // namespace varneth::leases
