/*
 * Checks the crates below a workspace's native-api folder before their dependencies are accepted.
 * The manifest check walks each crate and the path dependencies inside it, refuses sources outside
 * a short list of allowed forms, and returns the registry requirements it met. The lock check
 * works on the resolved graph instead, and refuses a crate that reaches a game package through
 * other packages. Both start from the same sorted crate listing, keep no state between calls and
 * stop at the first problem.
 */
#include "content/native_registry/api_workspace/native_api_workspace.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <system_error>
#include <tuple>

#include <fmt/format.h>

#include "base/files.hpp"
#include "base/toml.hpp"
#include "content/native_mods/copy_folders.hpp"
#include "content/native_mods/mod_rules.hpp"
#include "mod_package/native/inert_graph.hpp"

namespace varneth::native_registry::api_workspace {

namespace fs = std::filesystem;
using base::toml::Table;
using base::toml::Value;

namespace {

// Cargo also reads the underscore spellings, so a scan of the hyphenated names alone would miss
// dependencies it still builds.
constexpr std::string_view k_dependency_tables[] = {"dependencies", "dev-dependencies", "build-dependencies",
                                                    "dev_dependencies", "build_dependencies"};
// Beside a `path` these count as a conflict; without one they are refused as sources. `workspace`
// belongs here because it takes the source from another manifest. `version` is absent, so a path
// dependency may carry one, but it is not recorded as a requirement.
constexpr std::string_view k_source_selectors[] = {"git", "registry", "registry-index", "branch", "rev", "tag",
                                                   "workspace"};

// Link is a kind of its own, so callers can refuse a link whatever it points to. Other covers what
// is left, such as sockets and devices.
enum class Kind { Missing, Link, Folder, File, Other };

// lstat reports a link itself instead of its target, but only for the last part of the path; links
// in parent folders are followed. Only ENOENT counts as Missing. Any other error, such as a denied
// permission, is a failure, so an unreadable entry is not mistaken for an absent one.
Result<Kind> kind_of(fs::path const& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        if (errno == ENOENT) {
            return Kind::Missing;
        }
        return fail("{}: {}", path.string(), base::system_error_text(errno));
    }
    if (S_ISLNK(info.st_mode)) {
        return Kind::Link;
    }
    return S_ISDIR(info.st_mode) ? Kind::Folder : S_ISREG(info.st_mode) ? Kind::File : Kind::Other;
}

Result<Table> read_manifest(fs::path const& path) {
    auto text = base::read_whole_file(path);
    if (!text) {
        return fail(text.error());
    }
    auto table = base::toml::parse(*text);
    if (!table) {
        return fail("{}: {}", path.string(), table.error().message);
    }
    return std::move(*table);
}

// Gives nothing when the package table or its name is missing or has the wrong type. Callers
// compare the result directly with a name, and an empty optional equals no string, so a nameless
// manifest fails the comparison.
std::optional<std::string> package_name(Table const& table) {
    auto const* package = table.find("package");
    auto const* fields = package ? package->value.as_table() : nullptr;
    auto const* name = fields ? fields->find("name") : nullptr;
    if (!name || !name->value.as_string()) {
        return std::nullopt;
    }
    return *name->value.as_string();
}

// `key` is the dependency's key in a manifest, or an edge such as "wire -> dust" from the lock
// graph.
std::string game_dependency(std::string const& mod, std::string const& key) {
    return native_mods::cargo_manifest_error_text(
        {native_mods::CargoManifestError::Kind::GameDependency, mod, {}, key});
}

// `crate_folder` stays the top crate's folder name through nested path dependencies, so that their
// requirements and errors are credited to that crate.
struct WorkItem {
    std::string crate_folder;
    fs::path manifest;
    // The crate folder's own manifest, where "../{name}" may name a declared sibling.
    bool own = false;
};

}  // namespace

// Refuses a link at each level: the folder, its entries and each Cargo.toml. Plain files in the
// folder are ignored, and a subfolder without a regular Cargo.toml is skipped without an error.
Result<std::vector<NativeCrateDir>> list_native_crates(fs::path const& folder) {
    switch (TRY(kind_of(folder))) {
        case Kind::Folder:
            break;
        case Kind::Link:
            return fail("{}: linked native crate directory", folder.string());
        case Kind::Missing:
            return fail("{}: {}", folder.string(), base::system_error_text(ENOENT));
        default:
            return fail("{}: not a native crate directory", folder.string());
    }
    std::vector<fs::path> folders;
    for (auto const& entry : TRY(native_mods::folder_entries(folder))) {
        auto kind = TRY(kind_of(entry));
        if (kind == Kind::Link) {
            return fail("{}: linked native crate entry", entry.string());
        }
        if (kind == Kind::Folder) {
            folders.push_back(entry);
        }
    }
    // Sorting makes the result, and which problem is reported first, independent of the order the
    // file system lists entries in.
    std::ranges::sort(folders);
    std::vector<NativeCrateDir> crates;
    for (auto const& crate : folders) {
        auto manifest = crate / "Cargo.toml";
        auto kind = TRY(kind_of(manifest));
        if (kind == Kind::Link) {
            return fail("{}: linked crate manifest", manifest.string());
        }
        if (kind == Kind::File) {
            crates.push_back({crate.filename().string(), manifest});
        }
    }
    return crates;
}

// Walks manifests with an explicit stack. Path dependencies inside a crate are pushed and checked
// by the same rules as the crate's own manifest, while registry dependencies end up in the
// returned list.
Result<std::vector<RegistryRequirement>> check_native_api_manifests(fs::path const& workspace,
                                                                    DeclaredSiblings const& siblings) {
    auto native_api = workspace / "native-api";
    auto crates = TRY(list_native_crates(native_api));
    std::vector<WorkItem> worklist;
    for (auto const& crate : crates) {
        worklist.push_back({crate.name, crate.manifest, true});
    }
    // Items are taken from the back, so the reversal has crates a, b and c handled in that order.
    std::reverse(worklist.begin(), worklist.end());
    std::set<fs::path> handled;
    std::vector<RegistryRequirement> requirements;
    while (!worklist.empty()) {
        auto item = std::move(worklist.back());
        worklist.pop_back();
        // Two crates that name each other by path would otherwise keep the loop going for ever.
        if (!handled.insert(item.manifest).second) {
            continue;
        }
        auto table = TRY(read_manifest(item.manifest));
        auto where = item.manifest.string();
        // `patch` and `replace` can redirect a dependency to another source after it was checked
        // here, and `workspace` would make the crate a workspace root. The mere presence of the
        // key is enough to refuse, in nested manifests too.
        for (auto key : {"patch", "replace", "workspace"}) {
            if (table.find(key)) {
                return fail("{}: [{}] is refused", where, key);
            }
        }
        // `from` is the manifest's folder inside its crate: empty for glow/Cargo.toml,
        // "parts/core" for glow/parts/core/Cargo.toml.
        auto crate_root = native_api / item.crate_folder;
        auto from = fs::relative(item.manifest.parent_path(), crate_root).generic_string();
        if (from == ".") {
            from.clear();
        }
        // Dependencies can also sit below a target, as in [target.'cfg(unix)'.dependencies], so
        // each target is scanned like the top level. The pointers refer into `table`, which must
        // outlive the loop.
        std::vector<Table const*> sections{&table};
        if (auto const* targets = table.find("target"); targets && targets->value.as_table()) {
            for (auto const& target : targets->value.as_table()->entries) {
                if (auto const* section = target.value.as_table()) {
                    sections.push_back(section);
                }
            }
        }
        for (auto const* section : sections) {
            for (auto name : k_dependency_tables) {
                auto const* found = section->find(name);
                auto const* dependencies = found ? found->value.as_table() : nullptr;
                if (!dependencies) {
                    continue;
                }
                for (auto const& entry : dependencies->entries) {
                    auto const& key = entry.key;
                    auto const& value = entry.value;
                    auto const* details = value.as_table();
                    // The key may be an alias. With `dust = { package = "varneth-client" }` the
                    // crate is varneth-client, and all the checks below use that real name.
                    std::string crate = key;
                    if (details) {
                        if (auto const* package = details->find("package")) {
                            if (!package->value.as_string()) {
                                return fail("{}: dependency {} has a non-string package name", where, key);
                            }
                            crate = *package->value.as_string();
                        }
                    }
                    // Comes before any look at the source, so neither a path nor a version gets
                    // the game crate through.
                    if (crate == "varneth-client") {
                        return fail(game_dependency(item.crate_folder, key));
                    }
                    auto const* path_entry = details ? details->find("path") : nullptr;
                    if (path_entry) {
                        auto const* path = path_entry->value.as_string();
                        if (!path) {
                            return fail("{}: dependency {} has a non-string path", where, key);
                        }
                        for (auto selector : k_source_selectors) {
                            if (details->find(selector)) {
                                return fail("{}: dependency {} has conflicting source selectors", where, key);
                            }
                        }
                        // The text must match exactly, as these paths leave the crate folder. For
                        // the crate folder glow, the first form accepts only
                        // varneth-internals-glow at "../../native-internals/glow"; another crate's
                        // internals fail here. Matches are not opened or queued.
                        bool fixed = (crate == "varneth-internals-" + item.crate_folder &&
                                      *path == "../../native-internals/" + item.crate_folder) ||
                                     (crate == "varneth-mod-api" && *path == "../../crates/varneth-mod-api") ||
                                     (crate == "varneth-mod-points" && *path == "../../crates/varneth-mod-points");
                        if (fixed) {
                            continue;
                        }
                        // A top manifest's path that starts with "../" is settled in this block:
                        // it is a declared sibling or an error, and never reaches the resolver
                        // below.
                        if (item.own && path->starts_with("../")) {
                            auto sibling = std::string_view(*path).substr(3);
                            bool accepted = false;
                            auto declared = siblings.find(item.crate_folder);
                            // "../dust" leaves "dust", which must be declared for this very crate.
                            // "../" leaves nothing and "../dust/src" holds a separator, so both
                            // are refused.
                            if (!sibling.empty() && sibling.find_first_of("/\\") == std::string_view::npos &&
                                declared != siblings.end() && declared->second.contains(std::string(sibling))) {
                                auto manifest = native_api / std::string(sibling) / "Cargo.toml";
                                auto listed = std::ranges::any_of(
                                    crates, [&](NativeCrateDir const& dir) { return dir.manifest == manifest; });
                                auto folder_kind = kind_of(native_api / std::string(sibling));
                                // An unlisted sibling is not read; the empty failure only makes
                                // `parsed` false. A failed read or parse ends the same way, in the
                                // error below.
                                auto parsed = listed ? read_manifest(manifest) : Result<Table>(fail(std::string()));
                                accepted = folder_kind && *folder_kind == Kind::Folder && parsed &&
                                           package_name(*parsed) == crate;
                            }
                            if (!accepted) {
                                // Quoted and escaped: a path of blanks or odd characters still reads as one value.
                                return fail("{}: dependency path {:?} is not a declared sibling crate", where,
                                            *path);
                            }
                            // Not queued, because a listed sibling is already in the worklist as a
                            // crate of its own.
                            continue;
                        }
                        // The resolver gets the crate root and the manifest's folder inside it,
                        // and its answer is joined to the crate root, not to that folder.
                        auto linked = TRY(mod_package::native::resolve_dependency_path(crate_root, from, *path));
                        auto manifest = crate_root / linked / "Cargo.toml";
                        auto kind = TRY(kind_of(manifest));
                        if (kind == Kind::Link) {
                            return fail(std::string("linked dependency manifest is refused"));
                        }
                        auto text = TRY(base::read_whole_file(manifest));
                        auto parsed = base::toml::parse(text);
                        if (!parsed) {
                            return fail("Cargo.toml: {}", parsed.error().message);
                        }
                        // A manifest with no name fails here too. Without this check a dependency
                        // could pass under one name while the folder holds another package.
                        if (package_name(*parsed) != crate) {
                            return fail("{}: path dependency {} has the wrong package name", where, key);
                        }
                        // `own` is false, so the sibling exception doesn't extend to manifests
                        // deeper in the crate.
                        worklist.push_back({item.crate_folder, manifest, false});
                        continue;
                    }
                    if (details) {
                        for (auto selector : k_source_selectors) {
                            if (details->find(selector)) {
                                return fail("{}: dependency {}: {} sources are not allowed; use crates.io with "
                                            "Cargo.lock",
                                            where, key, selector);
                            }
                        }
                    }
                    // Accepts both `dust = "1.2"` and `dust = { version = "1.2" }`. A version that
                    // isn't a string leaves the pointer null and is reported as not declared.
                    std::string const* version = value.as_string();
                    if (!version && details) {
                        if (auto const* written = details->find("version")) {
                            version = written->value.as_string();
                        }
                    }
                    if (!version) {
                        return fail("{}: registry dependency {} must declare a version", where, key);
                    }
                    auto requirement = mod_package::manifest::VersionRequirement::parse(*version);
                    if (!requirement) {
                        return fail("{}: dependency {}: {}", where, key, requirement.error());
                    }
                    // Records the real crate name, not the alias, with both the written text and
                    // its parsed form. A crate listed in two dependency tables gives two entries;
                    // they are not merged.
                    requirements.push_back({item.crate_folder, crate, *version, std::move(*requirement)});
                }
            }
        }
    }
    // The walk's order depends on how crates nest, so sorting by crate folder, name and version
    // gives callers a stable list.
    std::ranges::sort(requirements, [](RegistryRequirement const& left, RegistryRequirement const& right) {
        return std::tie(left.crate_folder, left.name, left.version) <
               std::tie(right.crate_folder, right.name, right.version);
    });
    return requirements;
}

// Walks the lock's graph from each native crate and fails on the first edge that leads to a name
// in `game_packages`, however many packages lie between.
Result<void> check_native_lock_graph(fs::path const& workspace, std::string_view lock,
                                     std::set<std::string> const& game_packages) {
    auto table = base::toml::parse(lock);
    if (!table) {
        return fail("Cargo.lock: {}", table.error().message);
    }
    auto const* packages = table->find("package");
    auto const* rows = packages ? packages->value.as_array() : nullptr;
    if (!rows) {
        return fail(std::string("Cargo.lock: missing packages"));
    }
    // Keyed by name alone: two locked versions of one package share an entry that holds the edges
    // of both. A game package reached through either version is therefore found.
    std::map<std::string, std::vector<std::string>> graph;
    for (auto const& row : *rows) {
        auto const* fields = row.as_table();
        if (!fields) {
            return fail(std::string("Cargo.lock: missing packages"));
        }
        auto const* name = fields->find("name");
        if (!name || !name->value.as_string()) {
            continue;
        }
        auto& edges = graph[*name->value.as_string()];
        if (auto const* dependencies = fields->find("dependencies"); dependencies && dependencies->value.as_array()) {
            for (auto const& dependency : *dependencies->value.as_array()) {
                if (auto const* text = dependency.as_string()) {
                    // An entry may carry a version after the name: "dust 1.2.0" becomes "dust".
                    // Without a space, find gives npos and the whole text is kept.
                    edges.push_back(text->substr(0, text->find(' ')));
                }
            }
        }
    }
    for (auto const& crate : TRY(list_native_crates(workspace / "native-api"))) {
        auto text = base::read_whole_file(crate.manifest);
        if (!text) {
            return fail("Cargo.toml: {}", text.error());
        }
        auto manifest = base::toml::parse(*text);
        auto name = manifest ? package_name(*manifest) : std::nullopt;
        if (!name) {
            return fail(std::string("Cargo.toml: missing package name"));
        }
        // `seen` starts with the crate itself and grows before each push, so a package is walked
        // once and cycles end.
        std::set<std::string> seen{*name};
        std::vector<std::string> pending{*name};
        while (!pending.empty()) {
            auto package = std::move(pending.back());
            pending.pop_back();
            // A name the lock has no row for gets an empty entry here and so counts as having no
            // dependencies.
            for (auto const& dependency : graph[package]) {
                // Tested before `seen`, so every edge is checked. The error shows only the last
                // step, such as "wire -> dust", beside the name of the crate the walk began at.
                if (game_packages.contains(dependency)) {
                    return fail(game_dependency(*name, package + " -> " + dependency));
                }
                // The walk stops at varneth-mod-api, so game packages that it needs itself are not
                // held against the mod. The same package reached by another way is still refused.
                if (dependency != "varneth-mod-api" && seen.insert(dependency).second) {
                    pending.push_back(dependency);
                }
            }
        }
    }
    return {};
}

}  // namespace varneth::native_registry::api_workspace
