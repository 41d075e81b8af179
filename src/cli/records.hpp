// The small records the command line prints or looks up, shared by its commands: a
// loader and one listed loader version as JSON, an installed entry of the mod browser,
// the internal uses found in a build as JSON, a hosted server by name or folder and a
// withdrawal of Varneth's mod index for one file, and the wording of a file error.
// Thread rule: any thread; plain functions of their arguments.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/result.hpp"
#include "content/mod_browser/installed_records.hpp"
#include "game/loaders/loader_versions.hpp"
#include "game/worlds/worlds.hpp"
#include "mod_package/manifest/build_data.hpp"
#include "mod_package/index/index.hpp"
#include "mod_package/manifest/manifest.hpp"
#include "servers/hosted_servers/server_records.hpp"

namespace varneth::cli {

// {"kind": "fabric" | "quilt" | "forge" | "neoforge", "version": ...}.
nlohmann::ordered_json loader_json(instances::Loader const& loader);

// {"version": ..., "stable": ...}: one version of a loader's listing.
nlohmann::ordered_json listed_json(loaders::LoaderVersion const& listed);

// The game folder of the instance named by `--instance`, else of the selected one; an
// unknown name fails with "No instance {name}: varneth-launcher instance list shows them".
Result<std::filesystem::path> instance_home_for(std::optional<std::string> const& reference);

// A world: folder, name, mode, version (null when unknown), last_played_ms (0 before
// 1970), size, path and icon (null without one).
nlohmann::ordered_json world_json(worlds::World const& world);

// The internal uses found in a build as one line of compact JSON: an array of objects
// with path, kind, cfg, signature, hash and shape_only.
Result<std::string> internal_uses_json(std::vector<mod_package::manifest::ListedInternal> const& list);

// The first entry named exactly `argument`, else the first whose folder is the same path
// (compared part by part, so a doubled or trailing "/" makes no difference); a relative
// folder is read from the working directory.
std::optional<hosted_servers::ServerEntry> find_hosted_server(std::vector<hosted_servers::ServerEntry> const& entries,
                                                       std::string_view argument);

// The index's withdrawal of project `id` (exact) that covers the file with digest `hash`:
// every leading "SHA-256:" of the digest is dropped, and a withdrawal without a digest
// covers every file of its project.
std::optional<mod_package::index::Revoked> find_revocation(std::string_view id, std::string_view hash,
                                                    mod_package::index::Index const& index);

}  // namespace varneth::cli
