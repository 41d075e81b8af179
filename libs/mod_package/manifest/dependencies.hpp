// Whether a set of mods fits together, and the order they load in. The mods are the
// vertices of a graph; their manifests' dependencies and rules (incompatible,
// discouraged, load_before) are its edges and checks. One resolver gives either a load
// order with notes, or the first failure as a finished sentence. A user file in the
// mods folder, `dependency-overrides.toml`, may drop or soften single dependencies and
// rules of single mods.
// Thread rule: pure functions; only `read_dependency_overrides` reads a file.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/result.hpp"
#include "mod_package/manifest/manifest.hpp"

namespace varneth::mod_package::manifest {

struct NodeDependency {
    std::string id;
    VersionRequirement requirement;
    std::optional<std::string> reason;
    std::optional<std::string> url;
    bool optional = false;
    index::Side side = index::Side::Both;
    Order order = Order::After;
};

struct ModNode {
    std::string id;
    std::string version;  // as the manifest writes it
    std::vector<NodeDependency> dependencies;
    bool provides_api = false;
    bool needs_api = false;
};

enum class RuleKind { Incompatible, Discouraged, LoadBefore };

struct NodeRule {
    std::string id;
    VersionRequirement requirement;
    std::optional<std::string> reason;
    std::optional<std::string> url;
    RuleKind kind = RuleKind::Incompatible;
};

// Mod id to the other mod's id to the action.
using DependencyOverrides = std::map<std::string, std::map<std::string, OverrideAction>>;

enum class NoteKind { Discouraged, Dropped, Downgraded };

struct DependencyNote {
    std::string mod;
    std::string target;
    std::optional<std::string> installed_version;
    std::optional<std::string> reason;
    std::optional<std::string> url;
    NoteKind kind = NoteKind::Discouraged;

    friend bool operator==(DependencyNote const&, DependencyNote const&) = default;
};

struct Resolution {
    std::vector<std::size_t> order;  // node positions in load order
    std::vector<DependencyNote> notes;
};

// The failures of the graph and of native dependency wiring; `text` is the finished
// sentence.
struct DependencyError {
    enum class Kind {
        InstalledVersionUnreadable,
        DuplicateId,
        MissingDependency,
        TargetWithoutApi,
        CargoManifestConflict,
        VersionNotSatisfied,
        Cycle,
        Incompatible,
    };
    Kind kind;
    std::string text;
};

// " (reason url)", " (reason)", " (url)" or "".
std::string dependency_label(std::optional<std::string> const& reason, std::optional<std::string> const& url);

// "1" reads as 1.0.0, "1.2-beta" as 1.2.0-beta; "1.2.3.4" fails.
Result<SemanticVersion> normalize_installed_version(std::string_view text);

std::vector<NodeDependency> dependency_records(Manifest const& manifest, index::Side wanted);
std::vector<NodeRule> rule_records(Manifest const& manifest, index::Side wanted);

// `rules` holds one list per node position; a shorter list means no rules beyond it.
// `ordering_only` skips version checks and puts every present dependency first.
Result<Resolution, DependencyError> resolve_dependency_graph(std::vector<ModNode> const& nodes,
                                                             std::vector<std::vector<NodeRule>> const& rules,
                                                             DependencyOverrides const* overrides,
                                                             bool ordering_only);

Result<Resolution, DependencyError> check_mod_dependencies(std::vector<Manifest> const& manifests, index::Side wanted,
                                                           DependencyOverrides const& overrides);

Result<Resolution, DependencyError> resolve_mod_order(std::vector<ModNode> const& nodes);

std::string const& format_dependency_error(DependencyError const& error);

// `dependency-overrides.toml` of the folder; a missing file gives no overrides.
Result<DependencyOverrides> read_dependency_overrides(std::filesystem::path const& folder);

}  // namespace varneth::mod_package::manifest
