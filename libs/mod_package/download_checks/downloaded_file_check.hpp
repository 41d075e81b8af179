// The check of a file downloaded for a project of the mod index by the project's
// kind: it opens the file as that kind requires, runs the kind's checks and reads out
// what the file declares about itself, which is then compared with the index.
//
// Resource packs, data packs and shader packs (the plain ZIP kinds) are checked here;
// Varneth shaders are loaded and put through the whole shader-pack check; mods and
// native mods are read and checked by the package reader; modpacks by the modpack
// check. A kind this launcher doesn't know is refused with "this Varneth can't read a
// {kind} yet".
// Thread rule: any thread; each call opens and closes its own archive.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "mod_package/index/index.hpp"

namespace varneth::archives {
class ZipArchive;
}

namespace varneth::mod_package::download_checks {

// What a file declares about itself.
struct PackageFacts {
    // The API or pack format the file is made for; always present, maybe empty.
    std::string api;
    std::vector<index::Capability> capabilities;
    // The files this file needs (modpacks only); the manifest's `requires`.
    std::vector<index::Requirement> requirements;
    std::optional<std::string> id;
    std::optional<std::string> version;
    std::optional<std::string> game;
    std::optional<index::Side> side;
};

Result<PackageFacts> check_downloaded_file(index::PackageKind const& kind, std::filesystem::path const& path);

// The pack format of "pack.mcmeta" at the archive's root, as text: `pack_format`, else
// `min_format`, else ""; an array as its compact elements joined with ".", any other
// value as its compact JSON. Failures begin with "pack.mcmeta: ".
Result<std::string> read_pack_format(archives::ZipArchive const& archive);

// Nothing when the facts agree with the index's project and version, else the
// sentence for the project's kind.
Result<void> compare_with_index(PackageFacts const& facts, index::Project const& project, index::Version const& version);

}  // namespace varneth::mod_package::download_checks
