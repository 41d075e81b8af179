/*
 * Gathers the registry versions that the game's lock and the mods' locks pin into one graph, then
 * holds the workspace's lock to it after cargo has refreshed it. The collected RegistryPins is the
 * state the later steps work from. Patched packages have to be shared into its graph before the
 * check, because the check compares against that graph. The refresh runs in a fixed order: update,
 * read the lock back, verify, fetch. Failures travel as Result values, and TRY hands the first one
 * straight to the caller.
 */
#include "content/native_registry/registry_pins.hpp"

#include <fmt/format.h>

#include <thread>

#include "base/files.hpp"
#include "content/native_mods/tool_runner.hpp"
#include "content/native_toolchain/toolchain_env.hpp"
#include "services/i18n/i18n.hpp"

namespace varneth::native_registry {

namespace fs = std::filesystem;

namespace {

Result<LockGraph> read_lock(fs::path const& folder) {
    auto path = folder / "Cargo.lock";
    auto text = base::read_whole_file(path);
    if (!text) {
        return fail(text.error());
    }
    return parse_cargo_lock(*text);
}

// Works on a copy, so erasing this mod's root leaves the pins intact for the next mod. With roots
// a-mod and b-mod, mod "a" gets b-mod, the three fixed names and varneth-internals-a.
std::set<std::string> shared_names(RegistryPins const& pins, ModPins const& mod) {
    auto names = pins.mod_names;
    names.erase(mod.root);
    names.insert({"varneth-mod-api", "varneth-mod-points", "varneth-internals", "varneth-internals-" + mod.mod});
    return names;
}

}  // namespace

Result<RegistryPins> collect_registry_pins(std::string_view game_lock, std::vector<PinnedMod> const& mods,
                                           std::vector<RegistryRequirement> const& declarations) {
    RegistryPins pins;
    pins.game_lock = TRY(parse_cargo_lock(game_lock));
    // Roots of mods that declare nothing are collected too, since shared_names needs them, so this
    // can't move into the loop below, which skips such mods.
    for (auto const& mod : mods) {
        pins.mod_names.insert(mod.root);
    }
    for (auto const& mod : mods) {
        // Points into the caller's declarations, which outlive this call.
        std::vector<RegistryRequirement const*> own;
        for (auto const& declaration : declarations) {
            if (declaration.mod == mod.mod) {
                own.push_back(&declaration);
            }
        }
        // A mod without registry dependencies pins nothing; its lock isn't read.
        if (own.empty()) {
            continue;
        }
        auto lock = TRY(read_lock(mod.folder));
        for (auto const* declaration : own) {
            bool pinned = false;
            // A lock can hold several versions of one package, and one that meets the requirement
            // is enough. A version whose text doesn't parse counts as no match.
            for (auto const& [identity, entry] : lock.registry) {
                if (identity.name != declaration->package) {
                    continue;
                }
                auto version = mod_package::manifest::SemanticVersion::parse(identity.version.text());
                if (version && declaration->requirement.matches(*version)) {
                    pinned = true;
                    break;
                }
            }
            if (!pinned) {
                return fail("{}: Cargo.lock does not pin {} {}", mod.mod, declaration->package, declaration->written);
            }
        }
        // The mods' roots and path packages are the workspace's own: only registry
        // packages are pinned across mods.
        TRY(merge_pins(pins.mod_locks, lock.registry));
        // The lock is moved from here, so the merge above has to come first.
        pins.mods.push_back(ModPins{mod.mod, mod.root, std::move(lock)});
    }
    // Starts as a copy, so game_lock keeps describing the game alone while the mods' pins are
    // merged into the graph.
    pins.pinned_graph = pins.game_lock;
    TRY(merge_pins(pins.pinned_graph.registry, pins.mod_locks));
    return pins;
}

void share_patched_packages(RegistryPins& pins, std::set<std::string> const& patched) {
    share_local(pins.pinned_graph.registry, pins.game_lock, patched);
}

Result<void> verify_refreshed_lock(RegistryPins const& pins, LockGraph const& refreshed) {
    // Filled mod by mod and read once after the loop, so the graph check sees the added edges of
    // all mods together.
    AddedEdges added;
    for (auto const& mod : pins.mods) {
        // Begins afresh from the game's registry for each mod, so one mod is not checked against
        // another mod's pins.
        LockMap mod_pins = pins.game_lock.registry;
        TRY(merge_pins(mod_pins, mod.lock.registry));
        auto shared = shared_names(pins, mod);
        TRY(check_mod_pins(refreshed, mod.mod, mod.root, shared, mod_pins));
        TRY(collect_added_edges(refreshed, mod.mod, mod.root, shared, mod.lock, pins.game_lock, added));
    }
    return check_pinned_graph(pins.pinned_graph, refreshed, pins.game_lock, added);
}

// Finds packages by searching the failure text for their names; when none is found the text comes
// back unchanged.
std::string explain_update_failure(RegistryPins const& pins, std::string const& failure) {
    std::vector<std::string> lines;
    for (auto const& [identity, entry] : pins.mod_locks) {
        if (identity.source.empty() || failure.find(identity.name) == std::string::npos) {
            continue;
        }
        std::string game_versions;
        for (auto const& [game, game_entry] : pins.game_lock.registry) {
            // Leaves out the version both sides share: with the game at 1.0.0 and 1.0.5 and the
            // mod at 1.0.5, the list is "1.0.0".
            if (game.name == identity.name && !(game.version == identity.version)) {
                game_versions += (game_versions.empty() ? "" : ", ") + game.version.text();
            }
        }
        lines.push_back(fmt::format("{}: game locks [{}], mod locks {}; the game graph must not move", identity.name,
                                    game_versions, identity.version.text()));
    }
    if (lines.empty()) {
        return failure;
    }
    auto text = failure + "\n";
    for (auto const& line : lines) {
        text += "\n" + line;
    }
    return text;
}

Result<void> refresh_registry_pins(RegistryPins const& pins, native_toolchain::RustToolchain const& toolchain,
                                   fs::path const& workspace, fs::path const& target,
                                   std::function<void()> const& beside_fetch) {
    // Cargo writes what it learnt of the compiler into the target folder only when the
    // folder is there already; made now, the commands after the first ask it nothing
    // again (a fresh folder otherwise costs every command its own compiler queries).
    TRY(base::create_folders(target, FailureText::ReasonOnly));
    auto update = native_toolchain::cargo_command(toolchain, workspace, "update");
    update.args.push_back("--workspace");
    update.set("CARGO_TARGET_DIR", target.string());
    if (auto updated = native_mods::run_build_command(std::move(update), i18n::tr("Checking the pinned registry index"));
        !updated) {
        return fail(explain_update_failure(pins, updated.error()));
    }
    auto refreshed = TRY(read_lock(workspace));
    // Comes before the fetch, so nothing is downloaded for a lock that breaks the pins.
    TRY(verify_refreshed_lock(pins, refreshed));
    auto fetch = native_toolchain::cargo_command(toolchain, workspace, "fetch");
    // Makes cargo fail rather than change the lock that was just verified.
    fetch.args.push_back("--locked");
    fetch.set("CARGO_TARGET_DIR", target.string());
    // Joins in its destructor, after the fetch command has returned and on failure as well. Left
    // empty, it has nothing to join.
    std::jthread beside;
    if (beside_fetch) {
        beside = std::jthread(beside_fetch);
    }
    return native_mods::run_build_command(std::move(fetch), i18n::tr("Downloading the mods' pinned crates"));
}

}  // namespace varneth::native_registry
