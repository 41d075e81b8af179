// Varneth modpacks: a ZIP archive with `varneth-modpack.toml` at its root and files
// under `overrides/` that are copied into an instance's home. The mods themselves are
// not inside; the manifest pins each by id, version and SHA-256, and the content
// installer fetches them from the mod index.
//
// Only a few override paths are allowed (the game's option files, resource packs and
// mod data of listed mods). Copying them never follows a link planted in the home and
// never touches an existing file until every override has been written beside it:
// each is written to a new temporary file through folder handles, and the temporaries
// replace their destinations only at the end, so a failing override leaves the home as
// it was.
// Thread rule: any thread; every call opens and closes its own archive.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "mod_package/modpack/modpack_manifest.hpp"

namespace varneth::mod_package::modpack {

struct ModpackArchive {
    Manifest manifest;
    // Each override's path below "overrides/", sorted by byte order.
    std::vector<std::string> overrides;
};

// The manifest's text read and its values checked: format 1, the pack's id, each mod's
// id, version and digest, no mod listed twice. Failures begin "varneth-modpack.toml: ".
Result<Manifest> read_modpack_manifest(std::string_view text);

// Reads only the manifest; every other entry is judged by its name and declared size.
Result<ModpackArchive> check_modpack(std::filesystem::path const& path);

// Checks the archive, then writes its overrides beneath `target`; the files written, in
// the order of the override list. On failure nothing existing was changed and no file
// of this run is left; folders made on the way stay.
Result<std::vector<std::filesystem::path>> apply_modpack_overrides(std::filesystem::path const& path,
                                                                   std::filesystem::path const& target);

}  // namespace varneth::mod_package::modpack
