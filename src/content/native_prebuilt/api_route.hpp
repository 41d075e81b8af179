// The API route: mods that need nothing of the game beyond its published API compile
// against the prebuilt game's slices as they were unpacked, without merging them into
// one game folder: rustc finds the API's crates in the api slice (deps, host) and the
// game's libraries in the runtime slice (deps). Each compile is the same as the rustc
// route's (staged copy, generated entry, fingerprint), so an unchanged mod is not
// compiled again and a mod whose linked mod library changed is.
// Thread rule: the native build's thread; one build at a time (the build lock).
#pragma once

#include <filesystem>
#include <span>

#include "base/result.hpp"
#include "content/native_prebuilt/compile_route.hpp"

namespace varneth::native_prebuilt {

// Compiles the mods in `order` (indices into `mods`) into `output`, calling `progress`
// before each. The result's program is the runtime slice's client, its libraries the
// game's runtime libraries and the standard library, then the mods' in `order`.
Result<PrebuiltBuild> compile_mods_api_route(native_toolchain::RustToolchain const& toolchain,
                                             SliceFolders const& slices, fs::path const& output,
                                             std::span<PrebuiltMod const> mods, std::span<std::size_t const> order,
                                             ModProgress const& progress);

}  // namespace varneth::native_prebuilt
