// The import of the pinned game version from the user's own installation into the
// version's local folder: the manifest, the client jar and this machine's libraries,
// each checked against its pinned SHA-1, then the server side and the record.
// Nothing already copied is removed on failure; a later import keeps what is pinned.
// Thread rule: any thread; the library copies run on the worker pool.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "prepare/discovery.hpp"
#include "prepare/files.hpp"
#include "prepare/research_lock.hpp"

namespace varneth::prepare {

namespace fs = std::filesystem;

struct ClientImportRequest {
    fs::path root;
    ResearchLock const* lock = nullptr;
    std::optional<std::string> minecraft_dir{};
    InstallationOverrides overrides{};
    std::optional<fs::path> server_jar{};
};

// "This workflow targets unobfuscated releases. Older releases need a remapping
// stage.", "The version JSON has no id", "Unsafe library path", and the failures of
// the search, the pins and the copies, unchanged.
Result<void> import_client(ClientImportRequest const& request, LogCallback const& log);

}  // namespace varneth::prepare
