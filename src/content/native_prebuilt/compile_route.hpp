// Compiling an instance's native mods against the prebuilt game: the game arrives
// compiled, split into slices, and only the mods are compiled, with the pinned rustc,
// against the game's own libraries. A mod whose fingerprint (the build identity, its
// entry text, its inputs and the libraries of the mods it uses) is unchanged is not
// compiled again; its identity file and fingerprint are still rewritten. Compile
// folders are named by a key of the game's files, the toolchain and the host, so an
// unchanged game lands in the same folder and its fingerprints still count.
// Guarantees: a mod's fingerprint is written only after its library and identity file,
// so an interrupted compile is redone; the mod's own folder is only read (its source is
// staged into the build folder first).
// Thread rule: the native build's thread; every rustc runs through the tool runner,
// which watches the build's cancel flag.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "content/native_mods/mod_rules.hpp"
#include "content/native_prebuilt/mixins_patch.hpp"
#include "content/native_prebuilt/prebuilt_game.hpp"
#include "content/native_toolchain/rust_toolchain.hpp"
#include "content/native_toolchain/toolchain_env.hpp"
#include "mod_package/manifest/manifest.hpp"
#include "rust_syntax/syntax.hpp"

namespace varneth::native_prebuilt {

// One mod of a build: its checked Cargo.toml, its varneth-mod.toml and the files that
// go into its compile (path relative to the mod, "/"-joined, to the file).
struct PrebuiltMod {
    native_mods::ModManifest cargo;
    mod_package::manifest::Manifest manifest;
    std::map<std::string, fs::path> inputs;
};

// The mod's files: every regular file below its folder except hidden folders and
// "target"; a link is refused ("{path} is a link: copy the file instead.").
Result<std::map<std::string, fs::path>> collect_mod_inputs(fs::path const& folder);

// The mod from its folder: varneth-mod.toml, the checked Cargo.toml and its inputs.
Result<PrebuiltMod> read_prebuilt_mod(fs::path const& folder);

// Whether one attribute forbids unsafe code: a list-form `forbid` naming `unsafe_code`,
// or a `cfg_attr` whose attributes after its condition hold one, to any depth.
bool attr_forbids_unsafe(rust_syntax::Attribute const& attribute);

// "{mod}: its crate root forbids unsafe code, which the launcher's generated library
// entry needs; use #![deny(unsafe_code)] instead" when the crate root parses and one of
// its inner attributes forbids unsafe code; a root that doesn't parse is not refused.
std::optional<std::string> check_unsafe_forbid(std::string_view crate_root, std::string_view mod);

// The pinned toolchain's rustc in its environment at the lowest priority (nice 19,
// best-effort I/O level 7), with the edition, prefer-dynamic, opt-level 3, an $ORIGIN
// rpath and each folder, in order, as a dependency folder.
native_mods::ToolCommand rustc_base_command(native_toolchain::RustToolchain const& toolchain,
                                            std::span<fs::path const> dependency_folders, std::string_view edition);

// The rustc command of a compile in `output`: the base command with the game's deps
// and host folders and `output` as dependency folders, then the game's native folder.
native_mods::ToolCommand mod_link_args(native_toolchain::RustToolchain const& toolchain, fs::path const& game,
                                       fs::path const& output, std::string_view edition);

struct CompiledLibrary {
    fs::path library;
    std::string crate;
};

// What the compiles of one build share.
struct CompileContext {
    native_toolchain::RustToolchain toolchain;
    fs::path game;
    fs::path output;
    // The game's commit: the first part of every identity.
    std::string identity_prefix{};
    // mod_api, mod_vocab (and mod_points) of the game.
    Externs api_externs{};
    // Mod name to its declared-internals library.
    std::map<std::string, fs::path> internals{};
    // Mod name to its library, as the build compiles them.
    std::map<std::string, fs::path> compiled{};
    // The API route's dependency folders (the api slice's deps and host, the runtime
    // slice's deps, the output folder): set, the compiles take them in place of the
    // merged game's folders and link no native folder.
    std::vector<fs::path> api_folders{};
};

// Compiles one mod into `lib{crate}.so` of the output folder, or finds it current.
Result<CompiledLibrary> compile_mods_source_route(PrebuiltMod const& mod, CompileContext const& context,
                                                  std::string_view entry_text);

// What the game loads: its program and the libraries to ship beside it in order.
struct PrebuiltBuild {
    fs::path program;
    std::vector<fs::path> libraries;
};

enum class PrebuiltRoute { Api = 0, Rustc = 1, Registry = 2 };

// Called before each mod with its name, the step from 1 and the number of steps.
using ModProgress = std::function<void(std::string_view mod, std::size_t step, std::size_t steps)>;

// One file of a slice for the build key: "{slice}/{path}", its size and time.
struct StampEntry {
    std::string label;
    std::uint64_t size = 0;
    unsigned __int128 nanoseconds = 0;
    auto operator<=>(StampEntry const&) const = default;
};

// Appends the entries of every file below the folder (links not followed); a missing
// folder adds none.
Result<void> stamp_slice_files(fs::path const& folder, std::string const& label, std::vector<StampEntry>& entries);

// "{12 bytes of the commit}-{16 hex of the stamp digest}".
std::string build_key(std::string_view commit, std::string_view host_triple, std::vector<StampEntry> entries);

// What every route starts from: no mod's library file may take the name of a library
// of the game, of the patch library or of another mod (letter case aside, for
// case-folding file systems), the runtime slice's manifest must read, and the key
// names the compile folders of this game's files, this toolchain and this host.
struct PrebuiltStart {
    native_mods::Identity identity;
    std::string key;
};
Result<PrebuiltStart> start_prebuilt_compile(native_toolchain::RustToolchain const& toolchain,
                                             SliceFolders const& slices, std::span<PrebuiltMod const> mods);

// The native cache's clean-up keeps compile folders by their last use: this build uses
// this one. A folder the route never made is left alone.
Result<void> mark_compile_folder_used(fs::path const& folder);

// Compiles the mods in `build_order` (indices into `mods`) against the slices, in
// `build_folder`/rustc-{key} on the rustc route. Mods with native rows take the mixins
// road through `mixins` after their own compiles: the patched crates and the patch
// library "varneth_patch" that installs their redirects ship after the mods. Mods with
// registry crates never come here: the build driver sends them to the registry road,
// which builds them with Cargo; this one compiles with rustc alone.
Result<PrebuiltBuild> build_mods_on_prebuilt(native_toolchain::RustToolchain const& toolchain,
                                             SliceFolders const& slices, fs::path const& build_folder,
                                             PrebuiltRoute route, std::span<PrebuiltMod const> mods,
                                             std::span<std::size_t const> build_order, ModProgress const& progress,
                                             MixinServices const& mixins = {});

}  // namespace varneth::native_prebuilt
