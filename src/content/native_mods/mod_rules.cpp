/*
 * Loads a native mod's Cargo.toml, applies the rules on what it may depend on, and answers
 * questions about its library and dependencies. `load_mod_manifest` comes first: it refuses a bad
 * manifest or returns a `ModManifest` that holds the parsed table, and `check_mod_cargo_rules` and
 * `cargo_lib_name` work from that. One table of SDK crates decides throughout what counts as part
 * of the SDK and what as an outside dependency. Checks return an error value with its kind, and
 * separate functions turn most of these into sentences for the user.
 */
#include "content/native_mods/mod_rules.hpp"

#include <algorithm>
#include <system_error>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/files.hpp"
#include "mod_package/native/native_crates.hpp"
#include "services/i18n/i18n.hpp"

namespace varneth::native_mods {

namespace fs = std::filesystem;
using base::toml::Table;
using base::toml::Value;

namespace {

// Pairs a crate's name as Cargo knows it with the module name that `uses_sdk_module` asks for.
// Both views point at literals, so a copied row stays valid.
struct SdkCrate {
    std::string_view crate;
    std::string_view module;
};

// A crate listed here has its source judged by the SDK's own check, isn't an outside dependency
// and may not have its features changed.
constexpr SdkCrate k_sdk_crates[] = {
    {"varneth-mod-api", "mod_api"},
    {"varneth-mod-points", "mod_points"},
    {"varneth-internals", "internals"},
};

// Cargo also accepts the underscore spellings, so they are listed too; otherwise a dependency
// under `dev_dependencies` would pass unchecked.
constexpr std::string_view k_every_dependency_table[] = {"dependencies", "dev-dependencies", "build-dependencies",
                                                         "dev_dependencies", "build_dependencies"};

std::optional<SdkCrate> sdk_crate(std::string_view crate) {
    for (auto const& row : k_sdk_crates) {
        if (row.crate == crate) {
            return row;
        }
    }
    return std::nullopt;
}

// Null means either that the key is missing or that its value isn't a table; callers treat both as
// absent. The pointer borrows from `table`.
Table const* table_at(Table const& table, std::string_view key) {
    auto const* entry = table.find(key);
    return entry ? entry->value.as_table() : nullptr;
}

// Every entry of every dependency table, at the top level and then in each `target`
// section, with the tables of `names` in that order.
template <typename Visit>
std::optional<CargoManifestError> walk_dependencies(Table const& cargo, std::span<std::string_view const> names,
                                                    Visit const& visit) {
    // The top level goes first and carries no target. A table such as
    // `[target.'cfg(unix)'.dependencies]` is visited later with "cfg(unix)" as its target.
    std::vector<std::pair<std::optional<std::string>, Table const*>> sections{{std::nullopt, &cargo}};
    if (auto const* targets = table_at(cargo, "target")) {
        for (auto const& target : targets->entries) {
            if (auto const* section = target.value.as_table()) {
                sections.emplace_back(target.key, section);
            }
        }
    }
    for (auto const& [target, section] : sections) {
        for (auto name : names) {
            auto const* dependencies = table_at(*section, name);
            if (!dependencies) {
                continue;
            }
            for (auto const& entry : dependencies->entries) {
                // An error from `visit` ends the walk at once, so the first refusal in walking
                // order is the one reported. A visitor that wants to see all entries must return
                // nothing each time.
                if (auto refused = visit(target, entry.key, entry.value)) {
                    return refused;
                }
            }
        }
    }
    return std::nullopt;
}

// With an error code the query doesn't throw; a path that can't be examined counts as absent, as
// does a link whose target is gone.
bool exists_following_links(fs::path const& path) {
    std::error_code error;
    return fs::exists(path, error);
}

}  // namespace

std::string cargo_manifest_error_text(CargoManifestError const& error) {
    using Kind = CargoManifestError::Kind;
    switch (error.kind) {
        case Kind::Unreadable:
            return i18n::tr_with("{mod}: {error}", {{"mod", error.mod}, {"error", error.error}});
        case Kind::NoPackageName:
            return i18n::tr_with("{mod}: Cargo.toml has no package name.", {{"mod", error.mod}});
        case Kind::NoModApiDependency:
            return i18n::tr_with("{mod}: Cargo.toml has no varneth-mod-api dependency.", {{"mod", error.mod}});
        case Kind::GameDependency:
            return i18n::tr_with("E_GAME_DEPENDENCY: {mod}: Cargo.toml depends on the game ({key}). Declare game "
                                 "internals through varneth-internals instead.",
                                 {{"mod", error.mod}, {"key", error.key}});
    }
    // Reached when the kind matches no case above; the raw error text is then the best there is.
    return error.error;
}

// Takes the module name, "internals", not the crate name "varneth-internals".
bool ModManifest::uses_sdk_module(std::string_view module) const {
    return std::ranges::any_of(sdk_crates, [&](SdkCrateUse const& use) { return use.module == module; });
}

Result<Table> read_toml_document(fs::path const& path) {
    // The read's failure names the path already.
    auto text = TRY(base::read_whole_file(path));
    auto table = base::toml::parse(text);
    // The parser sees text and not a file, so the path is put in front of its message here.
    if (!table) {
        return fail("{}: {}", path.string(), table.error().message);
    }
    return std::move(*table);
}

// The checks run in a fixed order and the first that fails is reported: the file itself, forbidden
// sections, Cargo configuration, package name, dependency sources and, last, the dependency on the
// mod API. A manifest with several faults thus shows them one at a time.
tl::expected<ModManifest, CargoManifestError> load_mod_manifest(std::string_view mod, fs::path const& folder) {
    // Failures that bring their own wording share the `Unreadable` kind, whose sentence is the
    // mod's name and this text.
    auto refuse = [&](std::string error) {
        return tl::unexpected(CargoManifestError{CargoManifestError::Kind::Unreadable, std::string(mod),
                                                 std::move(error), {}});
    };
    auto table = read_toml_document(folder / "Cargo.toml");
    if (!table) {
        return refuse(table.error());
    }
    // Both sections let Cargo take a crate from somewhere other than its dependency entry says,
    // which the checks on single entries below could not see. The key alone is enough for a
    // refusal, even with an empty table.
    for (auto key : {"patch", "replace"}) {
        if (table->find(key)) {
            return refuse(fmt::format("[{}] is not allowed in a native mod", key));
        }
    }
    // Cargo reads its configuration under either name, and it can replace sources without a trace
    // in Cargo.toml.
    for (auto name : {".cargo/config", ".cargo/config.toml"}) {
        if (exists_following_links(folder / name)) {
            return refuse(fmt::format("{} is not allowed in a native mod; source replacement is refused", name));
        }
    }
    auto const* package = table_at(*table, "package");
    auto const* name = package ? package->find("name") : nullptr;
    // A `name` that isn't text is treated like a missing one. `name` points into `table`, which
    // must therefore stay in place until the name is copied below.
    if (!name || !name->value.as_string()) {
        return tl::unexpected(CargoManifestError{CargoManifestError::Kind::NoPackageName, std::string(mod), {}, {}});
    }

    auto checked = walk_dependencies(
        *table, k_every_dependency_table,
        [&](std::optional<std::string> const&, std::string const& key,
            Value const& value) -> std::optional<CargoManifestError> {
            // The rules test the crate name worked out from the key and value together, while the
            // messages show the key the author wrote.
            auto crate = mod_package::native::dependency_crate(key, value);
            if (sdk_crate(crate)) {
                if (auto error = mod_package::native::sdk_source_error(key, crate, value)) {
                    return CargoManifestError{CargoManifestError::Kind::Unreadable, std::string(mod), *error, {}};
                }
            } else if (auto const* details = value.as_table()) {
                // A plain version such as `serde = "1"` isn't a table and has none of these keys.
                // With `serde = { git = "..." }` the refusal reads "serde: git source is refused;
                // use crates.io with Cargo.lock".
                for (auto source : {"git", "registry", "registry-index", "branch", "tag", "rev", "workspace"}) {
                    if (details->find(source)) {
                        return CargoManifestError{
                            CargoManifestError::Kind::Unreadable, std::string(mod),
                            fmt::format("{}: {} source is refused; use crates.io with Cargo.lock", key, source), {}};
                    }
                }
            }
            // This comes after the source check, so a game dependency with a `git` key is reported
            // for its source first.
            if (crate == "varneth-client") {
                return CargoManifestError{CargoManifestError::Kind::GameDependency, std::string(mod), {}, key};
            }
            return std::nullopt;
        });
    if (checked) {
        return tl::unexpected(std::move(*checked));
    }

    // The package name is copied here, while the table it sits in is still whole.
    ModManifest manifest{std::string(mod), folder, *name->value.as_string(), {}, {}};
    constexpr std::string_view only_dependencies[] = {"dependencies"};
    (void)walk_dependencies(*table, only_dependencies,
                            [&](std::optional<std::string> const& target, std::string const& key,
                                Value const& value) -> std::optional<CargoManifestError> {
                                // This second walk covers `dependencies` alone, so an SDK crate
                                // used just for tests or builds isn't recorded. The target is
                                // kept, and a crate listed for two targets gives two records.
                                if (auto row = sdk_crate(mod_package::native::dependency_crate(key, value))) {
                                    manifest.sdk_crates.push_back({key, target, row->crate, row->module});
                                }
                                return std::nullopt;
                            });
    if (!mod_package::native::depends_on_mod_api(*table)) {
        return tl::unexpected(
            CargoManifestError{CargoManifestError::Kind::NoModApiDependency, std::string(mod), {}, {}});
    }
    // Moving the table must come last, since the walks and the mod API check above still read from
    // it.
    manifest.table = std::move(*table);
    return manifest;
}

// A text `name` under `[lib]` is used as it stands. Without one, Cargo's default applies: the
// package name with hyphens turned into underscores, so "my-mod" gives "my_mod".
std::string cargo_lib_name(ModManifest const& manifest) {
    if (auto const* lib = table_at(manifest.table, "lib")) {
        if (auto const* name = lib->find("name"); name && name->value.as_string()) {
            return *name->value.as_string();
        }
    }
    auto name = manifest.package_name;
    std::ranges::replace(name, '-', '_');
    return name;
}

// Expects the library name with underscores, as `cargo_lib_name` returns it: "my_mod" becomes
// "libmy_mod.so".
std::string dylib_file_name(std::string_view crate) {
    return fmt::format("lib{}.so", crate);
}

// The top-level table comes first, without a target, then one for each target section that has its
// own. Development and build tables are not included. The pointers borrow from `cargo`, which must
// outlive the result and stay unchanged.
std::vector<std::pair<std::optional<std::string>, Table const*>> dependency_tables(Table const& cargo) {
    std::vector<std::pair<std::optional<std::string>, Table const*>> tables;
    if (auto const* top = table_at(cargo, "dependencies")) {
        tables.emplace_back(std::nullopt, top);
    }
    if (auto const* targets = table_at(cargo, "target")) {
        for (auto const& target : targets->entries) {
            if (auto const* section = target.value.as_table()) {
                if (auto const* dependencies = table_at(*section, "dependencies")) {
                    tables.emplace_back(target.key, dependencies);
                }
            }
        }
    }
    return tables;
}

// One entry that isn't an SDK crate is enough; an empty table has none.
bool table_has_outside_dependency(Table const& table) {
    for (auto const& entry : table.entries) {
        if (!sdk_crate(mod_package::native::dependency_crate(entry.key, entry.value))) {
            return true;
        }
    }
    return false;
}

// Tables for single targets count like the top-level one, so a dependency needed on one platform
// alone still makes this true.
bool manifest_has_outside_dependencies(Table const& cargo) {
    for (auto const& [target, table] : dependency_tables(cargo)) {
        if (table_has_outside_dependency(*table)) {
            return true;
        }
    }
    return false;
}

std::string prebuilt_route_error_text(PrebuiltRouteError const& error) {
    if (error.kind == PrebuiltRouteError::Kind::BuildScript) {
        return i18n::tr_with("E_NATIVE_BUILD_SCRIPT: {mod} has a build script; remove it and ship generated source in "
                             "the mod",
                             {{"mod", error.mod}});
    }
    return i18n::tr_with("E_NATIVE_FEATURES: {mod} requests Cargo features; use the pinned SDK feature set",
                         {{"mod", error.mod}});
}

// Returns the first rule broken, with build scripts checked before features. The manifest should
// come from `load_mod_manifest`, as the source rules are applied there and not repeated here.
std::optional<PrebuiltRouteError> check_mod_cargo_rules(ModManifest const& mod) {
    auto refuse = [&](PrebuiltRouteError::Kind kind) { return PrebuiltRouteError{kind, mod.mod}; };
    auto const* package = table_at(mod.table, "package");
    auto const* build = package ? package->find("build") : nullptr;
    // `build = false` switches the script off in Cargo, so it passes even with a build.rs in the
    // folder. `build = true` is refused, and so is `build = "gen.rs"`, which isn't a boolean and
    // leaves `flag` null.
    if (build) {
        auto const* flag = build->value.as_boolean();
        if (!flag || *flag) {
            return refuse(PrebuiltRouteError::Kind::BuildScript);
        }
    } else {
        // Without a `build` key Cargo picks up a build.rs beside Cargo.toml by itself, so the file
        // has to be looked for. The error code keeps a failed query from throwing.
        std::error_code error;
        if (fs::is_regular_file(mod.folder / "build.rs", error)) {
            return refuse(PrebuiltRouteError::Kind::BuildScript);
        }
    }
    for (auto name : {"build-dependencies"}) {
        if (auto const* table = table_at(mod.table, name); table && !table->entries.empty()) {
            return refuse(PrebuiltRouteError::Kind::BuildScript);
        }
    }
    // An empty `[features]` table declares nothing and passes.
    if (auto const* features = table_at(mod.table, "features"); features && !features->entries.empty()) {
        return refuse(PrebuiltRouteError::Kind::Features);
    }
    for (auto const& [target, table] : dependency_tables(mod.table)) {
        for (auto const& entry : table->entries) {
            // The feature rule holds for SDK crates; an outside crate may choose its features
            // freely.
            if (!sdk_crate(mod_package::native::dependency_crate(entry.key, entry.value))) {
                continue;
            }
            auto const* details = entry.value.as_table();
            // A plain version text has no place to request features.
            if (!details) {
                continue;
            }
            // `features = []` asks for nothing and passes; one name in the list is enough for a
            // refusal.
            if (auto const* features = details->find("features")) {
                if (auto const* list = features->value.as_array(); list && !list->empty()) {
                    return refuse(PrebuiltRouteError::Kind::Features);
                }
            }
            // Switching the defaults off changes the feature set just as adding to it does.
            // `default-features = true` states what Cargo does anyway and passes.
            if (auto const* defaults = details->find("default-features")) {
                if (auto const* flag = defaults->value.as_boolean(); flag && !*flag) {
                    return refuse(PrebuiltRouteError::Kind::Features);
                }
            }
        }
    }
    return std::nullopt;
}

// Which fields matter depends on the kind: `signature` is read for `Changed` and `kinds` for
// `Ambiguous`, where "a" and "b" print as "a, b". The sentence for `Path` doesn't name the mod.
std::string internals_error_text(InternalsError const& error) {
    using Kind = InternalsError::Kind;
    switch (error.kind) {
        case Kind::Missing:
            return i18n::tr_with("E_INTERNAL_MISSING: {mod} uses {path}, which this game doesn't have; run cargo "
                                 "varneth-mod internals sync to discover this pin's used internals.",
                                 {{"mod", error.mod}, {"path", error.path}});
        case Kind::Changed:
            return i18n::tr_with("E_INTERNAL_CHANGED: {mod} uses {path}, whose signature is now {signature}; run "
                                 "cargo varneth-mod update to see what changed.",
                                 {{"mod", error.mod}, {"path", error.path}, {"signature", error.signature}});
        case Kind::Gated:
            return i18n::tr_with("E_INTERNAL_GATED: {mod} uses {path}, which exists only under a cfg; "
                                 "target-specific internals aren't supported.",
                                 {{"mod", error.mod}, {"path", error.path}});
        case Kind::Ambiguous:
            return i18n::tr_with("E_INTERNAL_AMBIGUOUS: {mod} uses {path}, which has multiple kinds; choose a kind "
                                 "from: {kinds}.",
                                 {{"mod", error.mod},
                                  {"path", error.path},
                                  {"kinds", fmt::format("{}", fmt::join(error.kinds, ", "))}});
        case Kind::Path:
            return i18n::tr_with("E_INTERNAL_PATH: {path} cannot be re-exported as a declared internal; declare its "
                                 "types or free functions instead.",
                                 {{"path", error.path}});
    }
    // Reached when the kind matches no case above; the path alone is then shown.
    return error.path;
}

// Judges by crate name and file extension; the library isn't opened. "mod_api" with
// "libmod_api.rlib" gives the sentence, while the same crate as ".so" or a crate outside the list
// gives nothing.
std::optional<std::string> check_api_closure_linkage(std::string_view mod, std::string_view crate,
                                                     fs::path const& library) {
    // These are library names with underscores, not package names with hyphens, so `crate` must be
    // given in that form. An rlib is linked statically, which would put a separate copy of the
    // crate into the mod where a shared one is expected.
    constexpr std::string_view closure[] = {"mod_api", "mod_vocab", "mod_points", "varneth_core",
                                            "varneth_mod_runtime"};
    if (std::ranges::find(closure, crate) == std::end(closure) || library.extension() != ".rlib") {
        return std::nullopt;
    }
    return i18n::tr_with(
        "Native mod {mod} links API closure crate {crate} as an rlib. Rebuild the SDK with a shared API closure.",
        {{"mod", mod}, {"crate", crate}});
}

}  // namespace varneth::native_mods
