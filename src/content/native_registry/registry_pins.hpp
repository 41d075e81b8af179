// The pins of one registry build: every registry package of the game's own lock and
// every package a mod's own Cargo.lock pins must come out of the workspace's one
// resolution at the same version and checksum, with no new edges below the game's
// packages. Collected before the build, checked after the build tool refreshed the
// workspace lock, and a failed resolution explained by what the mods' locks pin.
// Thread rule: the build's thread; the refresh runs the build tool as a child, and
// what the caller asks to run beside the fetch on a thread of its own.
#pragma once

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "content/native_registry/cargo_lock.hpp"
#include "content/native_toolchain/rust_toolchain.hpp"
#include "mod_package/manifest/version_requirement.hpp"

namespace varneth::native_registry {

// One registry dependency a mod's manifest declares.
struct RegistryRequirement {
    std::string mod;
    std::string package;
    // As written in the manifest.
    std::string written;
    mod_package::manifest::VersionRequirement requirement;
};

// A mod of the build as the pins see it.
struct PinnedMod {
    std::string mod;
    // The mod's package name: its root in a lock.
    std::string root;
    std::filesystem::path folder;
};

struct ModPins {
    std::string mod;
    std::string root;
    LockGraph lock;
};

struct RegistryPins {
    std::vector<ModPins> mods;
    LockGraph game_lock;
    LockMap mod_locks;
    LockGraph pinned_graph;
    std::set<std::string> mod_names;
};

// The mods' own locks must pin every declared registry dependency: "{mod}: Cargo.lock
// does not pin {package} {requirement as written}".
Result<RegistryPins> collect_registry_pins(std::string_view game_lock, std::vector<PinnedMod> const& mods,
                                           std::vector<RegistryRequirement> const& declarations);

// The packages the game's registry patches replace are the game's local ones.
void share_patched_packages(RegistryPins& pins, std::set<std::string> const& patched);

// Checks the refreshed workspace lock against the pins.
Result<void> verify_refreshed_lock(RegistryPins const& pins, LockGraph const& refreshed);

// The failure text, then a blank line and one line per mod-pinned package it names:
// "{name}: game locks [{versions}], mod locks {version}; the game graph must not move".
std::string explain_update_failure(RegistryPins const& pins, std::string const& failure);

// `cargo update --workspace` over the seeded lock, the check, then `cargo fetch
// --locked` of what the lock names. Both keep Cargo's notes on the compiler in the
// build's `target` folder, made first, so the commands after them ask the compiler
// nothing again. `beside_fetch`, when given, runs on a thread of its own while the
// fetch runs, and has ended when this returns.
Result<void> refresh_registry_pins(RegistryPins const& pins, native_toolchain::RustToolchain const& toolchain,
                                   std::filesystem::path const& workspace, std::filesystem::path const& target,
                                   std::function<void()> const& beside_fetch = {});

}  // namespace varneth::native_registry
