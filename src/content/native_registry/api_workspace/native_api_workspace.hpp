// The checks of the registry build's generated workspace before and after it pins its
// registry crates: every native crate under `native-api` may name crates.io only, reach
// no further than its own folder and its declared sibling crates, and never depend on
// the game; its registry dependencies are collected with their version requirements;
// and once Cargo.lock exists, no native crate may reach a game package through it.
// Thread rule: any thread; reads only.
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "mod_package/manifest/version_requirement.hpp"

namespace varneth::native_registry::api_workspace {

struct NativeCrateDir {
    std::string name;
    std::filesystem::path manifest;
};

// The crate folders of `native-api` with a Cargo.toml, by name; links refused.
Result<std::vector<NativeCrateDir>> list_native_crates(std::filesystem::path const& folder);

struct RegistryRequirement {
    std::string crate_folder;
    std::string name;
    std::string version;
    mod_package::manifest::VersionRequirement requirement;
};

// Crate folder name to the sibling crates its mod declares.
using DeclaredSiblings = std::map<std::string, std::set<std::string>>;

// Every registry dependency of the native crates and the crates they link, sorted by
// folder, name and version; the first refused manifest ends the check.
Result<std::vector<RegistryRequirement>> check_native_api_manifests(std::filesystem::path const& workspace,
                                                                    DeclaredSiblings const& siblings);

// Refuses a native crate whose lock graph reaches a game package (not through
// varneth-mod-api).
Result<void> check_native_lock_graph(std::filesystem::path const& workspace, std::string_view lock,
                                     std::set<std::string> const& game_packages);

}  // namespace varneth::native_registry::api_workspace
