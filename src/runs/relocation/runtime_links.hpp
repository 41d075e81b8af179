// The links the launcher keeps in `server-runtime` of its data folder: `current`, naming
// the release in use, and each release's `.local/varneth-client`, naming the shared game
// files. Both hold absolute paths, so a data move reads them before the copy, leaves them
// out of it, and makes them again under the new folder once the move is committed. A link
// there that the launcher did not make stops the move before anything is copied.
// Thread rule: any thread; reading the plan changes nothing on disk.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace varneth::relocation {

namespace fs = std::filesystem;

struct ServerRuntimeLinks {
    // The release `current` points at, when that link exists.
    std::optional<std::string> current;
    // Releases whose `.local/varneth-client` is a launcher-made link, by tag in byte order.
    std::vector<std::string> releases;
};

// Reads the links under `validated`/server-runtime. A link counts as the launcher's only
// when it names the expected place under the old folder in one of its two forms: as
// validated, or as the move's driver resolved it.
Result<ServerRuntimeLinks> server_runtime_link_plan(fs::path const& validated, fs::path const& as_resolved);

// The link paths under the old folder that the copy leaves out: each release's client
// folder in the plan's order, then `current`.
std::vector<fs::path> server_runtime_copy_list(ServerRuntimeLinks const& plan, fs::path const& old_folder);

// Makes the links again under the new folder, each flushed and read back.
Result<void> relink_server_runtimes(ServerRuntimeLinks const& plan, fs::path const& new_folder);

}  // namespace varneth::relocation
