// The check that a folder the launcher is about to write may be written: installing a
// version, creating or copying an instance, importing a build. Inside the launcher's
// data folder a running game may hold folders of its own in the target (its caches,
// logs, crash reports); a clean-up that holds one of them exclusively must finish
// first. Running games (shared holders) never stop the check, and it holds nothing
// once it returns.
// Thread rule: any thread.
#pragma once

#include <array>
#include <filesystem>
#include <string_view>

#include "base/result.hpp"
#include "game/leases/storage_error.hpp"

namespace varneth::leases {

// The folders a game keeps inside the folder it runs in, in the order they are probed.
inline constexpr std::array<std::string_view, 7> k_probed_game_folders = {
    ".local/varneth-client/26.3", "resources", ".varneth-cache", "wasm-cache", "cache", "logs", "crash-reports"};

// Probes the game folders of `target` (which must exist): for a target inside the
// launcher's data folder, each of them that exists is locked shared and released at
// once. A target elsewhere passes without any lock.
StorageResult<void> probe_game_folders(std::filesystem::path const& target);

// `probe_game_folders` worded for the user (`native_cache_error_text`).
Result<void> storage_roots_report(std::filesystem::path const& folder);

}  // namespace varneth::leases
