// What a native mod's Cargo.toml may ask for before the launcher compiles it, and the
// refusals with the stable codes a mod author looks up. `load_mod_manifest` reads the
// manifest once and refuses every way a mod could choose where its code or its
// dependencies come from (patches, source replacement, git and other registries, the
// game's own crate); `check_mod_cargo_rules` refuses what the prebuilt game can't build
// (build scripts, Cargo features). Nothing here writes: a refused project stays exactly
// as its author left it.
// Thread rule: any thread; reads the project's Cargo.toml and tests a few paths.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/result.hpp"
#include "base/toml.hpp"

namespace varneth::native_mods {

// A refusal of a mod's Cargo.toml; `mod` is the mod's own name, never the package's.
struct CargoManifestError {
    enum class Kind { Unreadable, NoPackageName, NoModApiDependency, GameDependency };
    Kind kind = Kind::Unreadable;
    std::string mod;
    // Unreadable: the finished sentence.
    std::string error;
    // GameDependency: the dependency's key as written.
    std::string key;
};

// "{mod}: {error}", "{mod}: Cargo.toml has no package name.", "{mod}: Cargo.toml has
// no varneth-mod-api dependency." or "E_GAME_DEPENDENCY: {mod}: Cargo.toml depends on
// the game ({key}). Declare game internals through varneth-internals instead.".
std::string cargo_manifest_error_text(CargoManifestError const& error);

// One dependency on an SDK crate: the key the mod's code uses, the `target` section it
// was found in, the crate and the SDK module it stands for.
struct SdkCrateUse {
    std::string key;
    std::optional<std::string> target;
    std::string_view crate_name;
    std::string_view module;
};

struct ModManifest {
    // The mod's own name (its varneth-mod.toml `id`) and its project folder.
    std::string mod;
    std::filesystem::path folder;
    std::string package_name;
    std::vector<SdkCrateUse> sdk_crates;
    base::toml::Table table;

    bool uses_sdk_module(std::string_view module) const;
};

// Reads and checks `{folder}/Cargo.toml` of the mod named `mod`.
tl::expected<ModManifest, CargoManifestError> load_mod_manifest(std::string_view mod,
                                                                std::filesystem::path const& folder);

// The file's TOML; "{path}: {why}" when it can't be read or parsed.
Result<base::toml::Table> read_toml_document(std::filesystem::path const& path);

// `lib.name` when it is a text, else the package name with "-" made "_".
std::string cargo_lib_name(ModManifest const& manifest);

// "lib{name}.so".
std::string dylib_file_name(std::string_view crate);

// The top-level `dependencies`, then each `target` section's, with the section's key.
std::vector<std::pair<std::optional<std::string>, base::toml::Table const*>> dependency_tables(
    base::toml::Table const& cargo);

// Whether one dependency table names a crate other than the three SDK crates.
bool table_has_outside_dependency(base::toml::Table const& table);
// Whether any dependency table of the manifest has one.
bool manifest_has_outside_dependencies(base::toml::Table const& cargo);

// Why the prebuilt game can't build a mod.
struct PrebuiltRouteError {
    enum class Kind { BuildScript, Features };
    Kind kind = Kind::BuildScript;
    std::string mod;
};

// "E_NATIVE_BUILD_SCRIPT: {mod} has a build script; remove it and ship generated source
// in the mod" or "E_NATIVE_FEATURES: {mod} requests Cargo features; use the pinned SDK
// feature set".
std::string prebuilt_route_error_text(PrebuiltRouteError const& error);

// Build scripts (stated, implied by build.rs, build dependencies) and Cargo features
// (the mod's own, or any asked of the SDK crates), in that order.
std::optional<PrebuiltRouteError> check_mod_cargo_rules(ModManifest const& mod);

// A mod's declared game internal that this game can't give it.
struct InternalsError {
    enum class Kind { Missing, Changed, Gated, Ambiguous, Path };
    Kind kind = Kind::Missing;
    std::string mod;
    std::string path;
    std::string signature;
    std::vector<std::string> kinds;
};

// The E_INTERNAL_ sentence of the error.
std::string internals_error_text(InternalsError const& error);

// An API closure crate (mod_api, mod_vocab, mod_points, varneth_core,
// varneth_mod_runtime) linked from an ".rlib" would give the mod its own copy of the
// API's state: "Native mod {mod} links API closure crate {crate} as an rlib. Rebuild
// the SDK with a shared API closure.".
std::optional<std::string> check_api_closure_linkage(std::string_view mod, std::string_view crate,
                                                     std::filesystem::path const& library);

}  // namespace varneth::native_mods
