// Other programs' pack files read into the port's `Pack`: a Modrinth pack index, a
// CurseForge manifest and its entries, the CurseForge app's `minecraftinstance.json`
// and the mod list the Crash Assistant mod writes. These files come from many tools
// and versions, so reading is lenient: a key that is missing or of another type reads
// as empty, and only a mod list that is not an object fails.
// Thread rule: pure functions, and whole-file reads of a folder's JSON files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "port_pack/port_records.hpp"

namespace varneth::port_pack {

// One element of a CurseForge manifest's `files`: "mods/curseforge-{project}-{file}",
// an id that isn't a non-negative integer written as 0 and leaving out the pair.
PackFile curseforge_entry_file(nlohmann::ordered_json const& entry);
// One element of a Modrinth index's `files`.
PackFile mrpack_entry_file(nlohmann::ordered_json const& entry);

// For each entry name that is not a folder entry and lies below one of the prefixes
// (a folder name, "/" added), 1 counted under the name's first part below it.
std::map<std::string, std::uint64_t> override_counts(std::span<std::string const> names,
                                                     std::span<std::string const> prefixes);

// A Modrinth index of the one format this launcher reads: a `formatVersion` other
// than 1 is "modrinth.index.json: formatVersion {value}; this launcher reads 1" (an
// index without one is read as format 1, as older packs were written).
Result<void> check_modrinth_format(nlohmann::ordered_json const& index);

// A `.mrpack`'s index and its archive's entry names as a Pack of format "mrpack"; an
// index of another format is refused first, as `check_modrinth_format` words it.
Result<Pack> pack_from_modrinth_index(nlohmann::ordered_json const& index, std::span<std::string const> names);

// A CurseForge `manifest.json` as a Pack of format "curseforge"; `names` are the
// archive's entries (none without an archive).
Pack read_curseforge_manifest(nlohmann::ordered_json const& manifest, std::span<std::string const> names);

// The folder the manifest keeps its own files in: its `overrides`, else "overrides".
std::string manifest_overrides_folder(nlohmann::ordered_json const& manifest);

struct InstanceVersions {
    std::string minecraft;
    std::string loader;
    std::string loader_version;
    bool operator==(InstanceVersions const&) const = default;
};

// The versions an instance folder's `minecraftinstance.json`, else its
// `manifest.json`, names; nothing when neither names a Minecraft version.
std::optional<InstanceVersions> read_instance_versions(std::filesystem::path const& folder);

// The Crash Assistant mod list as a Pack named and of format "modlist", its files
// sorted by path: "modlist.json: not an object" for any other JSON value.
Result<Pack> read_modlist(nlohmann::ordered_json const& list);

// The Minecraft version a NeoForge version is made for: 21.1.77 is for 1.21.1,
// 21.0.167 for 1.21, 26.1.0.5 for 26.1; empty without a ".".
std::string minecraft_of_neoforge(std::string_view version);

// The files below a folder, through its sub-folders; 0 when it can't be listed, and
// entries that can't be looked at are passed over. A link to a folder is neither entered
// nor counted: a stranger's folder may link to itself or far outside the pack.
std::uint64_t count_files_below(std::filesystem::path const& folder);

}  // namespace varneth::port_pack
