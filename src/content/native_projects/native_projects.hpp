// Native mod projects as the command line finds them (a folder holding
// varneth-mod.toml with a [native] section and Cargo.toml, or such folders directly
// in it) and the registry-only Cargo.lock of one project. The lock is resolved by the
// pinned toolchain's Cargo in the inert copy of the project's crate graph (manifests
// and empty libraries, never its code), so no code of the mod runs and the project's
// files change only when a checked lock replaces Cargo.lock whole.
// Thread rule: the calling thread; Cargo runs as a child it waits for.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace varneth::native_projects {

struct NativeProject {
    // The manifest's `id`.
    std::string name;
    std::filesystem::path folder;
};

// The project the folder holds; nothing for a folder without varneth-mod.toml or
// whose manifest has no native section. A project folder holding an entry of the old
// layout is refused: "{folder}: unsupported package path {name}".
Result<std::optional<NativeProject>> read_native_project(std::filesystem::path const& folder);

// The folder itself when it is a project, else the projects directly in it in path
// order; a missing folder holds none.
Result<std::vector<NativeProject>> list_native_projects(std::filesystem::path const& folder);

// `list_native_projects`, never empty: "{path} holds no native mod (varneth-mod.toml
// and Cargo.toml)." otherwise.
Result<std::vector<NativeProject>> native_mod_folders(std::filesystem::path const& path);

// The whole text of the folder's Cargo.lock; "{path}: {error}" when it can't be read.
Result<std::string> read_lock_file(std::filesystem::path const& folder);

// Writes the project's Cargo.lock with the registry pins the pinned toolchain's Cargo
// resolves. An existing lock is replaced only when `update` is set.
Result<void> pin_registry_dependencies(NativeProject const& project, bool update);

// The command line's `native-lock`: exactly one project in `path`, then its lock.
Result<void> native_lock_command(std::filesystem::path const& path, bool update);

}  // namespace varneth::native_projects
