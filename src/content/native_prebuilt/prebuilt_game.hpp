// The prebuilt game as native mods are compiled against it: its slices merged into one
// game folder (a file two slices both hold is refused), a developer SDK folder checked
// against the wanted build and staged as slices of its own, the libraries that ship
// beside the mods, the library file of each of the game's crates, the extern lists a
// compile passes, and the entry source filled from the game's template.
// Files are hard-linked, copied only where a link can't be made.
// Thread rule: the native build's thread; the developer staging folder is rebuilt
// without a lock, so one build at a time (the build lock) uses it.
#pragma once

#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "content/native_mods/mod_rules.hpp"
#include "content/native_mods/prebuilt.hpp"
#include "content/native_sdk/sdk_cache.hpp"
#include "content/native_toolchain/rust_toolchain.hpp"
#include "mod_api_gen/patch/mixin_error.hpp"
#include "mod_package/index/index.hpp"

namespace varneth::native_prebuilt {

namespace fs = std::filesystem;
using native_sdk::SliceFolders;

// The one target prebuilt games are made for.
inline constexpr std::string_view k_prebuilt_target = "x86_64-unknown-linux-gnu";

// {folder}/runtime, /api and /engine.
SliceFolders prebuilt_slice_folders(fs::path const& folder);

// Appends every file below the folder (links to folders followed, anything else as a
// file); "{folder}: {why}" when a folder can't be listed.
Result<void> collect_files(fs::path const& folder, std::vector<fs::path>& list);

// Links (or copies) every file of the slice to the same place under `game`; "The
// prebuilt game's slices both hold {file}." when one is there already.
Result<void> merge_prebuilt_slice(fs::path const& slice, fs::path const& game);

// The developer SDK of VARNETH_LAUNCHER_DEVELOPER_SDK: its manifest must be of the
// wanted commit, this target, the side and the pinned compiler; it is staged into
// native/prebuilt/{commit}-{target}[-server].developer by its slice lists.
Result<SliceFolders> check_prebuilt_game(std::string_view commit, bool server, fs::path const& sdk_folder);

// The game's runtime libraries (deps/*.so of the runtime list) under `game`, then the
// toolchain's dynamic standard library.
Result<std::vector<fs::path>> check_runtime_libraries(native_toolchain::RustToolchain const& toolchain,
                                                      native_mods::Identity const& identity,
                                                      fs::path const& game);

// The library of a crate in the deps folder: lib{crate}.so (or .dll, or without
// "lib"), else its one metadata file. "The prebuilt game has no {crate}." or "The
// prebuilt game cannot expose {crate}: it is build-only or has ambiguous metadata.".
Result<fs::path> find_prebuilt_crate(fs::path const& deps, std::string_view crate);

using Externs = std::map<std::string, fs::path>;

// varneth_client, mod_api, mod_vocab, varneth_mod_package and varneth_mod_host.
Result<Externs> prebuilt_game_externs(fs::path const& deps);
// mod_api, mod_points when any mod uses varneth-mod-points, mod_vocab.
Result<Externs> mod_api_externs(fs::path const& deps, std::span<native_mods::ModManifest const> mods);
// A crate the game exposes through its facade list; refused otherwise.
Result<fs::path> facade_crate_extern(fs::path const& deps, std::string_view crate,
                                     native_mods::Identity const& identity);

// The patched-functions crate's externs: varneth_client, then every facade crate of
// the game in name order.
Result<std::vector<std::pair<std::string, fs::path>>> facade_crate_externs(
    fs::path const& game, native_mods::Identity const& identity);

// One mixin row as the mixins road passes it.
struct MixinRow {
    std::string owner;
    std::string entry;
    std::string target;
};

// "{code}: {owners}: {target}: {why}" naming the rows ("owner:entry", ", "-joined) that
// target the failed function; the generator's own text when none does.
std::string describe_generator_error(mod_api_gen::MixinError const& error, std::span<MixinRow const> rows);

// A mod as the entry template names it.
struct TemplateMod {
    std::string name;
    std::string version;
    mod_package::index::Side side = mod_package::index::Side::Client;
};

// The text as a Rust string literal.
std::string rust_string_literal(std::string_view text);

// Fills "/* MOD_SLOTS */", "/* MOD_ENTRIES */" and "/* BUILT_MODS */" (each with the
// blanks before it) and rewrites the holder capability line.
std::string fill_mod_entry_markers(std::string_view template_text, std::span<TemplateMod const> mods);

// The entry of one crate: the markers for `mods`, "mod_0::" made "crate::", "/*
// NATIVE_BUILD */" the identity "{build} {crate} {version} 1.99.1", "/* MOD_REDIRECTS
// */" the redirects, each followed by ",\n".
std::string fill_native_build_template(std::string_view template_text, std::span<TemplateMod const> mods,
                                       std::string_view build, std::string_view crate, std::string_view version,
                                       std::span<std::string const> redirects);

// The game's entry template, when it holds each of the three mod markers once; else
// "This game source has no native inventory entry template. Update Varneth and rebuild
// the mods against this game.".
Result<std::string> fill_mod_inventory_template(fs::path const& path);

}  // namespace varneth::native_prebuilt
