// The permission check for native mods and the small rules the native-mod build leans
// on: which lines of the build tool's output stay, how one `varneth-mixin.toml` entry
// is written, how `Cargo.lock` packages are matched and selected, and which folders a
// search for native-mod projects goes into.
// Thread rule: any thread; `require_native_trust` reads and may save `settings.json`.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace varneth::native_mods {

// Succeeds when native mods are allowed. With `trust_native_code` (the command line's
// --trust-native-code) the permission is first recorded, with the current time, for
// good; a failure to save it is the result. Otherwise the refusal, translated.
Result<void> require_native_trust(bool trust_native_code);

// Whether one carriage-return-separated piece of build output stays: a piece that is
// blank, or begins with "Building [" once trimmed, is a progress redraw.
bool is_build_output_line(std::string_view piece);

struct MixinEntry {
    std::string id;
    std::string file;
    std::string name;
    std::string source;
    std::optional<std::string> visibility;
};

// The entry's TOML table body: one "key = value" line each, in field order;
// "visibility" only when set.
std::string mixin_entry_table(MixinEntry const& entry);

struct SemanticVersion {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::string pre;
    std::string build;

    bool operator==(SemanticVersion const&) const = default;
};

struct LockPackage {
    std::string name;
    SemanticVersion version;
    // Empty for a package without a source (one of the workspace's own).
    std::string source;

    bool operator==(LockPackage const&) const = default;
};

struct DependencyReference {
    std::string name;
    std::optional<SemanticVersion> version;
    std::optional<std::string> source;
};

// Same name, and the same version (all five parts) and source where the reference
// gives them.
bool lock_package_matches(DependencyReference const& reference, LockPackage const& package);

// The packages that have a source, and those without one whose name is not in
// `names`, copied, in their order.
std::vector<LockPackage> lock_packages_outside(std::vector<LockPackage> const& packages,
                                               std::set<std::string> const& names);

// Whether a project search descends into the folder: not into hidden folders,
// "node_modules" or "target".
bool is_project_search_folder(std::filesystem::path const& folder);

}  // namespace varneth::native_mods
