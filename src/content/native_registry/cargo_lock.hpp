// The launcher's model of a Cargo.lock (format 4): its parser with fixed refusal
// texts, a writer that seeds a workspace lock with pinned packages, and the graph
// checks that refuse a resolution moving what the game or a mod has pinned. Only the
// public crates.io registry may be a source; every other package is the workspace's
// own or a path package.
// Thread rule: pure functions; nothing here reads or writes files.
#pragma once

#include "base/toml_fwd.hpp"

#include <memory>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace varneth::native_registry {

// The source Cargo writes for packages of crates.io.
inline constexpr std::string_view k_crates_io_source = "registry+https://github.com/rust-lang/crates.io-index";

// A semantic version with its pre-release and build metadata kept as written.
struct LockVersion {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::string pre;
    std::string build;

    static Result<LockVersion> parse(std::string_view text);
    std::string text() const;
    bool operator==(LockVersion const&) const = default;
};

// Precedence over major, minor, patch and pre-release, then build metadata.
std::strong_ordering operator<=>(LockVersion const& a, LockVersion const& b);

struct LockIdentity {
    std::string name;
    LockVersion version;
    // Empty for a package without a source.
    std::string source;

    bool operator==(LockIdentity const&) const = default;
};

// By name (bytes), version precedence, then source (bytes).
std::strong_ordering operator<=>(LockIdentity const& a, LockIdentity const& b);

struct LockEntry {
    std::optional<std::string> checksum;
    // The package's own table as read, every key kept; shared, so copies of the map
    // stay cheap and the header needs only toml++'s declarations.
    std::shared_ptr<toml::table const> table;
    std::set<LockIdentity> dependencies;
};

using LockMap = std::map<LockIdentity, LockEntry>;

struct LockGraph {
    LockMap registry;
    LockMap local;
};

// Added edges below the game's packages that a mod's own lock brings.
using AddedEdges = std::map<LockIdentity, std::set<LockIdentity>>;

Result<LockGraph> parse_cargo_lock(std::string_view text);

// The base lock with its registry packages dropped and the map's tables appended in
// identity order.
Result<std::string> lock_text_with_packages(std::string_view base, LockMap const& packages);

std::set<std::string> lock_package_names(LockMap const& packages);

// Whether the lock after adding the generated package, less that package and every
// edge to it, is the lock before.
bool same_graph_after_sharing(LockGraph const& before, LockGraph after, std::string_view generated);

// Copies the source's entries into the target; the same identity with another
// checksum fails "Cargo.lock: conflicting pins for {name} {version}".
Result<void> merge_pins(LockMap& target, LockMap const& source);

// The packages the mod's root reaches, not entering a source-less package named in
// `shared`.
Result<std::set<LockIdentity>> mod_closure(LockGraph const& lock, std::string_view mod, std::string_view root,
                                           std::set<std::string> const& shared);

Result<void> check_mod_pins(LockGraph const& lock, std::string_view mod, std::string_view root,
                            std::set<std::string> const& shared, LockMap const& pins);

Result<void> collect_added_edges(LockGraph const& staged, std::string_view mod, std::string_view root,
                                 std::set<std::string> const& shared, LockGraph const& own, LockGraph const& game,
                                 AddedEdges& added);

Result<void> check_pinned_graph(LockGraph const& pinned, LockGraph const& staged, LockGraph const& game,
                                AddedEdges const& added);

// Drops from the pinned registry map the registry forms of the game's local packages
// named in `names` and points the other entries' edges at the local packages instead.
void share_local(LockMap& pinned, LockGraph const& game, std::set<std::string> const& names);

}  // namespace varneth::native_registry
