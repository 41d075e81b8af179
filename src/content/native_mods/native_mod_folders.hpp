// An instance's native mods read from its folders and checked as one set before a
// build: the old native layout refused, native state refused (it would change the
// prebuilt game's layout), a broken package in either mods folder named by its id, and
// a native mod that depends on a WebAssembly mod refused.
// Thread rule: the caller's thread; reads only.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "mod_package/files/package_packing.hpp"
#include "mod_package/manifest/manifest_rules.hpp"

namespace varneth::native_mods {

// A package with a [native] table, as its layout check read it.
struct NativeMod {
    mod_package::manifest::CheckedPackage package;
    std::filesystem::path folder;
};

// "E_MIXIN_STATE_LAYOUT: …" for a native table with `[[native.state]]` rows, naming the
// first: native state would change the prebuilt game's layout.
std::optional<std::string> native_state_refusal(mod_package::manifest::Manifest const& manifest);

// The mod of a package path; nothing for a package that isn't native (or a folder
// without varneth-mod.toml); the first refusal otherwise.
Result<std::optional<NativeMod>> read_native_mod(std::filesystem::path const& folder);

// The id a broken package declares and why it fails its check; nothing for a sound
// package or one whose id can't be read.
std::optional<std::pair<std::string, std::string>> broken_package_entry(std::filesystem::path const& path);

// The native mods of `folder`, each package read with `read_native_mod`, in folder
// order; a package of the old native format is passed over (its own warning tells of
// it); the first refusal otherwise.
Result<std::vector<NativeMod>> list_native_mods(std::filesystem::path const& folder);

// The native mods of `folder` (an instance's varneth-native-mods), once both it and the
// varneth-mods folder beside it hold no broken package and no native mod depends on a
// WebAssembly mod.
Result<std::vector<NativeMod>> check_native_mod_folders(std::filesystem::path const& folder);

// The files of the checked package at `folder` (a package folder or archive) by entry
// name, with the `uses.json` a build wrote beside them when it can be read.
Result<mod_package::files::PackageFileMap> read_uses_file(std::filesystem::path const& folder);

// Writes every file `read_uses_file` gives for the mod's folder below `destination`,
// creating folders as needed: the mod's package as a build installs it, without the
// build tool's targets or anything else its project folder holds. A name that would
// land outside `destination` is refused with "invalid destination".
Result<void> mod_uses_entries(std::filesystem::path const& folder, std::filesystem::path const& destination);

}  // namespace varneth::native_mods
