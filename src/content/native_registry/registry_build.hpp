// The registry build: native mods whose code depends on crates.io packages compile
// together in one generated workspace. Every package the game already contains is
// taken from the game (the SDK's patches), every other registry package is pinned to
// the game's locked graph and the mods' own locks, packages two mods share are linked
// once through a generated `varneth_registry_deps` library, and the build tool runs
// once with the launcher as its compiler wrapper, which adds the game's libraries to
// the calls that compile a planned crate. Game functions that mods change through
// their native rows are copied and patched by the mixins road, and the patched game
// crates join the workspace beside the mods. Registry crates compiled from source run
// their build scripts and macros on this machine, so the build asks first.
// Guarantees: everything written lies in the workspace and the target folder; the
// previous workspace is kept as `{workspace}.old` until the new one is complete, so
// unchanged files keep their times and the build tool rebuilds only what changed.
// Thread rule: the native build's thread; the build tool runs as a child the tool
// runner watches for the build's stop. While the pinned crates are fetched, the
// package-graph query runs beside the fetch on a thread of its own.
#pragma once

#include "base/toml_fwd.hpp"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "content/native_mods/build_progress.hpp"
#include "content/native_mods/build_tool_records.hpp"
#include "content/native_mods/registry_approval.hpp"
#include "content/native_prebuilt/compile_route.hpp"
#include "content/native_prebuilt/mixins_patch.hpp"
#include "content/native_toolchain/rust_toolchain.hpp"

namespace varneth::native_registry {

namespace fs = std::filesystem;

// Asked once, when registry packages would be compiled from source; yes goes on.
using RegistryApproval = std::function<bool(native_mods::RegistryPlan const&)>;

struct RegistryBuildRequest {
    native_toolchain::RustToolchain toolchain;
    // The merged prebuilt game: varneth-prebuilt.json, internals.json, the entry
    // template, deps, host, native and bin/varneth-client.
    fs::path sdk;
    fs::path workspace;
    fs::path target;
    std::span<native_prebuilt::PrebuiltMod const> mods;
    // Positions in `mods`, in the order they are built.
    std::span<std::size_t const> build_order;
    // The program the build tool starts as its compiler wrapper: the launcher itself.
    fs::path launcher;
    // Nothing: compiling registry packages from source is refused.
    RegistryApproval approve;
    native_mods::NativeBuildProgressSink progress{};
    // A server build: only the dependencies mods declare for the server side count.
    bool server = false;
    // The pinned varneth-mixins tool and the game's source, for mods with native rows.
    native_prebuilt::MixinServices mixins{};
};

struct RegistryBuildOutput {
    fs::path program;
    // The SDK's runtime libraries, each mod's library in build order, the shared
    // registry library when one was made, libvarneth_patch.so, then the native
    // runtime outputs the SDK doesn't carry already.
    std::vector<fs::path> libraries;
};

Result<RegistryBuildOutput> build_registry_mods(RegistryBuildRequest const& request);

// The command line's answer to the question: the notice on standard error, then yes.
// The build only reaches the question after native mods were allowed.
RegistryApproval terminal_registry_approval();

// "-Wl,--disable-new-dtags" and "-Wl,-rpath,$ORIGIN": the libraries find each other
// beside themselves.
std::vector<std::string> registry_link_args();

// Whether the manifest table's `dependencies` has the key, with "-" read as "_".
bool declares_dependency_key(std::string_view name, toml::table const& manifest);

// The package of the build tool's metadata whose manifest is the staged mod's
// `manifest` (compared part by part), or "Cargo metadata: missing staged mod".
Result<native_mods::Package const*> find_staged_package(native_mods::Metadata const& metadata,
                                                                fs::path const& manifest);

// Gives each file of the new tree whose bytes equal its counterpart in the old tree
// (not followed through a link) the old file's modification time.
Result<void> restore_unchanged_times(fs::path const& fresh, fs::path const& old);

}  // namespace varneth::native_registry
