// The seam where a native build whose mods need crates of the public package registry
// leaves the prebuilt road: everything the registry build needs is handed over in one
// record, and it answers with the compiled game and libraries as the prebuilt road
// does. The registry build itself lives in a module of its own.
// Thread rule: the build's worker thread, inside the build lock the runner holds.
#pragma once

#include <filesystem>
#include <functional>
#include <span>

#include "base/result.hpp"
#include "content/native_mods/build_progress.hpp"
#include "content/native_mods/registry_approval.hpp"
#include "content/native_prebuilt/compile_route.hpp"
#include "content/native_prebuilt/mixins_patch.hpp"
#include "content/native_sdk/sdk_cache.hpp"
#include "content/native_toolchain/rust_toolchain.hpp"

namespace varneth::native_projects {

// Yes or no to compiling the registry crates of a plan from source: the window asks
// the player and waits; the terminal prints the question and answers yes.
using RegistryConsent = std::function<bool(native_mods::RegistryPlan const& plan)>;

struct RegistryRoadInputs {
    // The pinned toolchain and the prebuilt game's slices the mods compile against.
    native_toolchain::RustToolchain const& toolchain;
    native_sdk::SliceFolders const& slices;
    // The build's work folder (native/prebuilt-build); the registry build keeps its
    // generated workspace and its target folder below it, in the compile folder of this
    // game's files.
    std::filesystem::path build_folder;
    // The instance's native mods folder: each instance's workspace is a stage of its own,
    // named by this folder's canonical path.
    std::filesystem::path mods_folder;
    // The staged mods (each its manifest, checked Cargo.toml and inputs) and the build
    // order, as indices into `mods`.
    std::span<native_prebuilt::PrebuiltMod const> mods;
    std::span<std::size_t const> order;
    // The game revision the SDK belongs to, and whether the build is for the server.
    std::string game_revision{};
    bool server = false;
    native_mods::NativeBuildProgressSink const& progress;
    RegistryConsent const& consent;
    // "Build cancelled" once the player stopped the build; checked before long steps.
    std::function<Result<void>()> cancelled{};
    // The pinned varneth-mixins tool and the game's source, for mods with native rows.
    native_prebuilt::MixinServices mixins{};
};

// Compiles the mods on the registry road, asking `consent` before registry packages
// are compiled from source.
Result<native_prebuilt::PrebuiltBuild> run_registry_road(RegistryRoadInputs const& inputs);

}  // namespace varneth::native_projects
