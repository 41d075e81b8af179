// What a native mod's Cargo manifest may link against, and quick answers about native
// packages. A native mod takes the SDK crates (`varneth-mod-api`, `varneth-mod-points`,
// `varneth-internals`) only from the pinned SDK folder the mod tool fills,
// `.varneth/sdk/api/crates/{crate}` beside the crate, never from a registry or a git
// host where anyone may publish those names. Manifests are read, never written here.
// Thread rule: pure functions; the package questions read the file they are given.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "base/toml.hpp"
#include "mod_package/manifest/manifest.hpp"

namespace varneth::mod_package::native {

// The crate a Cargo dependency entry refers to: its table's `package`, else its key.
std::string dependency_crate(std::string_view key, base::toml::Value const& value);

// "E_SDK_SOURCE: ..." when the entry takes an SDK crate from anywhere but the pinned
// folder; nothing for a right source.
std::optional<std::string> sdk_source_error(std::string_view key, std::string_view crate,
                                            base::toml::Value const& value);

// True for an SDK crate from the pinned folder, false for any other crate; the
// E_SDK_SOURCE text for an SDK crate from elsewhere.
Result<bool> check_sdk_dependency(std::string_view key, base::toml::Value const& value);

bool table_has_crate(base::toml::Table const& dependencies, std::string_view crate);
// Whether the `dependencies` of any entry of the manifest's `target` table has it.
bool any_target_has_crate(base::toml::Table const& cargo, std::string_view crate);
bool depends_on_mod_api(base::toml::Table const& cargo);

// The first declaration through which the mod reaches into the game: "[[native.mixin]]",
// "[[native.module]]", "[[native.bridge]]", "[[native.state]]", "[[native.loop]]" or
// "internals"; nothing when it reaches into nothing.
std::optional<std::string> native_declaration_label(manifest::Manifest const& manifest, base::toml::Table const* cargo);

// Whether an entry of the archive is native code; false for anything unreadable.
bool package_has_native_code(std::filesystem::path const& path);
// True for "varneth-native-mods/....vmod" whose package under `home` holds no native
// code (a missing or unreadable file holds none); false for any other path, unread.
bool lacks_native_code(std::filesystem::path const& home, std::string_view install_path);

}  // namespace varneth::mod_package::native
