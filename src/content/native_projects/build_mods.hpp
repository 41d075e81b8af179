// What an instance's mod folders hold and what a native build says it was made from:
// the package lists of varneth-mods and varneth-native-mods, the mods and the profile
// of a build's native-mods.json, and whether those mods are the instance's mods now.
// The build panel asks whether a build is still up to date, and which mods it lacks.
// Thread rule: any thread; reads folders and one file, changes nothing.
#pragma once

#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "content/native_mods/native_folders.hpp"

namespace varneth::native_projects {

using native_mods::ModRef;

// The entries of {home}/varneth-mods by file name (byte order); a missing or unreadable
// folder holds none, an unreadable entry is skipped.
std::vector<std::filesystem::path> mods_folder_entries(std::filesystem::path const& home);

// The entries of {home}/varneth-native-mods whose extension (after the last dot) is
// exactly one of `extensions`, by file name.
std::vector<std::filesystem::path> native_mods_folder(std::filesystem::path const& home,
                                                      std::span<std::string_view const> extensions);

// `native_mods_folder` with ".vmod" and the old ".vnmod".
std::vector<std::filesystem::path> native_mod_packages(std::filesystem::path const& home);

// The mods a native build of the game folder takes, by package file name: each
// switched-on native package with its id, version and content digest; a package that
// does not open and holds no native code by its legacy [[inject]] id (switched on, no
// digest) or else by its file name (always). A damaged package with native code is
// passed over.
std::vector<ModRef> scan_instance_mods(std::filesystem::path const& game_folder);

// A text that changes whenever the files deciding the game folder's mod state change:
// the folder and version, varneth-mods.txt, each package and mods-folder entry with its
// origin.json beside it (size and time), and mod-browser.json. Compared, never stored.
std::string instance_mods_stamp(std::filesystem::path const& game_folder, std::optional<std::string> const& version);

// The build's native-mods.json as JSON; nothing unless the name starts with "native-"
// and the file reads as JSON.
std::optional<nlohmann::ordered_json> read_native_build_json(std::string_view version);

// Whether the build's "profile" is "optimized" or {"optimized": null}.
bool native_build_is_optimized(std::string_view version);

// The build's "mods", then its "left_out"; elements without a text id and version are
// skipped. Nothing when the record can't be read.
std::optional<std::vector<ModRef>> native_build_mods(std::string_view version);

enum class ModsComparison { NoMods = 0, NoBuild = 1, Differ = 2, Same = 3 };

// The instance's mods against a build's, order and repeats aside; a missing digest on
// either side matches any.
ModsComparison compare_mod_refs(std::span<ModRef const> current,
                                std::optional<std::vector<ModRef>> const& build);

// The ids of `mods` that `build` lacks (none of its mods has the same id and version, a
// missing digest on either side matching any), in the order of `mods`.
std::vector<std::string> mods_missing_from(std::span<ModRef const> mods, std::span<ModRef const> build);

}  // namespace varneth::native_projects
