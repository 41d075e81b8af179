/*
 * Turns a folder of mod projects into a plan with one status per project. Checks on a project's
 * own files come first; then the installed version is resolved to a commit, and projects made for
 * a different commit are compared with that build's SDK. Each later stage rewrites only statuses
 * that are still Ready, so an earlier refusal keeps its reason. Installed mods take the same path
 * after being gathered into a shared folder, and the lock file must be held from before the
 * gathering until the plan is finished.
 */
#include "content/native_projects/planning.hpp"

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include "base/file_lock.hpp"
#include "base/files.hpp"
#include "base/json_record.hpp"
#include "content/native_mods/build_labels.hpp"
#include "content/native_mods/build_log.hpp"
#include "content/native_mods/build_record.hpp"
#include "content/native_mods/failure_texts.hpp"
#include "content/native_mods/installed_mods.hpp"
#include "content/native_mods/mod_rules.hpp"
#include "content/native_mods/native_trust.hpp"
#include "content/native_mods/verdicts.hpp"
#include "content/native_projects/build_ids.hpp"
#include "content/native_projects/native_projects.hpp"
#include "game/versions/installed_versions.hpp"
#include "mod_package/manifest/dependencies.hpp"
#include "mod_package/manifest/manifest.hpp"
#include "mod_package/native/native_crates.hpp"
#include "services/i18n/i18n.hpp"

namespace varneth::native_projects {

namespace fs = std::filesystem;

namespace {

// Returns the bare unexpected rather than a full expected, so the same helper serves functions
// whose value is a plan, a lock or void.
tl::unexpected<NativeError> message(std::string text) {
    return tl::unexpected(NativeError{NativeError::Kind::Message, std::move(text)});
}

// A project whose Cargo.toml loaded, with the commit its package was made for and the
// declaration through which it reaches into the game's code, if any.
struct Kept {
    // The key that ties this record to its PlannedMod; the lookups further down match on it and
    // not on position.
    std::string name;
    // Stays empty when the mod manifest can't be read or has no native part. An empty value
    // differs from a real commit, so such a project is treated as made for another build.
    std::string made_for{};
    fs::path folder;
    std::optional<std::string> declaration{};
    std::vector<std::string> needs{};
};

// Never fails: when varneth-mod.toml can't be read or used, the result carries only the name and
// folder, and the later comparison with the commit decides what becomes of the project.
Kept kept_project(std::string name, fs::path const& folder, base::toml::Table const& cargo) {
    Kept kept{.name = std::move(name), .folder = folder};
    auto text = base::read_whole_file(folder / "varneth-mod.toml");
    if (!text) {
        return kept;
    }
    auto manifest = mod_package::manifest::manifest_from_text(*text);
    if (!manifest || !manifest->native) {
        return kept;
    }
    // Only the client side's dependencies count here, and optional ones are dropped because the
    // mod can run without them.
    for (auto const& dependency : mod_package::manifest::dependency_records(*manifest, mod_package::index::Side::Client)) {
        if (!dependency.optional) kept.needs.push_back(dependency.id);
    }
    kept.made_for = manifest->native->varneth;
    kept.declaration = mod_package::native::native_declaration_label(*manifest, &cargo);
    return kept;
}

// The fit verdict of each of the mods against the build, in order, with the mod's name.
// The game's mod surface is read once for the whole run, when the first mod needs it;
// the first failure ends the run and the verdicts gathered before it are dropped.
Result<std::vector<std::pair<std::string, native_mods::ModVerdict>>> check_mods_fit(
    std::vector<Kept const*> const& mods, std::string const& commit, native_sdk::SdkDescription const& description,
    native_sdk::SdkPlace const& place) {
    std::vector<std::pair<std::string, native_mods::ModVerdict>> verdicts;
    // Leaves before the SDK is used at all, so a folder whose mods are all made for this build
    // needs no surface.
    if (mods.empty()) {
        return verdicts;
    }
    // Captured by reference below, so the surface outlives a single call of the comparer and later
    // mods reuse it. It stays null until a read succeeds.
    std::shared_ptr<native_mods::surface::Surface const> game;
    // The uses table handed in is ignored: the same game surface is the answer for every mod.
    native_mods::UsesComparer comparer = [&](native_mods::surface::UsesTable const&)
        -> Result<std::shared_ptr<native_mods::surface::Surface const>> {
        if (!game) {
            auto bytes = native_sdk::sdk_surface(description, place);
            if (!bytes) {
                return fail(native_mods::build_failure_text(bytes.error()));
            }
            auto read = native_mods::surface::read_surface(*bytes);
            if (auto const* error = std::get_if<native_mods::surface::SurfaceError>(&read)) {
                return fail(error->text());
            }
            game = std::make_shared<native_mods::surface::Surface const>(
                std::move(std::get<native_mods::surface::Surface>(read)));
        }
        return game;
    };
    for (auto const* project : mods) {
        auto verdict = TRY(native_mods::judge_native_mod({project->made_for, project->declaration, project->folder},
                                                         commit, comparer));
        verdicts.emplace_back(project->name, std::move(verdict));
    }
    return verdicts;
}

// The verdict of every mod made for another build against this one: the fitting ones
// stay ready with a note, the others wait for the player's choice, which carries their
// fit text, so they need no note of their own.
Result<void> judge_other_builds(NativeBuildPlan& plan, std::vector<Kept> const& kept, std::string const& commit,
                                std::string const& label, native_sdk::SdkDescription const& description,
                                native_sdk::SdkPlace const& place) {
    // Pointers into `kept`, valid because that vector is not changed while they are in use.
    std::vector<Kept const*> judged;
    for (auto const& project : kept) {
        if (project.made_for == commit) {
            continue;
        }
        // Only a mod that is still Ready is judged; one refused by the Cargo rules keeps that
        // refusal instead of getting a fit verdict over it.
        auto planned = std::ranges::find_if(plan.mods, [&](PlannedMod const& mod) { return mod.name == project.name; });
        if (planned != plan.mods.end() && std::holds_alternative<Ready>(planned->status)) {
            judged.push_back(&project);
        }
    }
    // All verdicts are in hand before any status changes. On failure the plan is therefore
    // untouched, and plan_native_build relies on this to find the unchecked mods still Ready.
    auto verdicts = TRY(check_mods_fit(judged, commit, description, place));
    for (auto const& [name, verdict] : verdicts) {
        // Needs no check against end(): each name comes from `judged`, which took only projects
        // found in plan.mods.
        auto planned = std::ranges::find_if(plan.mods, [&](PlannedMod const& mod) { return mod.name == name; });
        if (native_mods::verdict_fits(verdict)) {
            planned->status = ReadyWithNote{native_mods::verdict_detail(name, verdict, label)};
            continue;
        }
        auto texts = native_mods::verdict_texts(name, verdict, label);
        std::vector<std::string> changes;
        // Only a UsesChanged verdict lists single changes; for the other verdicts that don't fit,
        // the list stays empty.
        if (auto const* changed = std::get_if<native_mods::UsesChanged>(&verdict)) {
            for (auto const& change : changed->changes) {
                changes.push_back(native_mods::describe_api_change(change));
            }
        }
        // The fields are filled by position: texts.detail becomes `fit` and texts.stopped becomes
        // `waiting`. Reordering NeedsChoice would silently swap sentences, since these are all
        // strings.
        planned->status = NeedsChoice{std::move(texts.headline), std::move(texts.detail), std::move(texts.without),
                                      std::move(texts.stopped), native_mods::verdict_left_out_reason(verdict),
                                      std::move(changes), native_mods::verdict_reason(verdict)};
    }
    return {};
}

// The prefix is ten characters long, so the bare "developer-" already counts; what follows it is
// not looked at here.
bool is_developer_build_id(std::string_view version) {
    return version.size() >= 10 && version.starts_with("developer-");
}

}  // namespace

// The message field matters only for Kind::Message; the other kinds have fixed sentences,
// translated when the text is asked for.
std::string NativeError::text() const {
    switch (kind) {
        case Kind::NotTrusted:
            return std::string(i18n::tr("Native mods run inside your game with your rights; mixins compile code into "
                                        "the game. Allow native mods in Settings, Storage, or pass "
                                        "--trust-native-code."));
        case Kind::NoMods:
            return std::string(
                i18n::tr("There are no mods to build: the folder has none, or every mod was left out."));
        case Kind::Message:
            return message;
    }
    // Reached only if `kind` holds a value outside the enumerators; the switch has no default, so
    // compilers can warn when a new kind is not handled.
    return message;
}

// Has several early ways out that still return a plan: no loadable project, a developer build, or
// an SDK description that can't be fetched. Errors are kept for cases where the folder, version,
// commit or SDK place can't be settled, for developer mismatches and for a cancelled build.
tl::expected<NativeBuildPlan, NativeError> plan_native_build(fs::path const& folder,
                                                             std::optional<std::string> const& installed_version,
                                                             std::optional<native_sdk::SdkPlace> const& place) {
    auto projects = list_native_projects(folder);
    if (!projects) {
        return message(projects.error());
    }
    NativeBuildPlan plan;
    std::vector<Kept> kept;
    for (auto const& project : *projects) {
        auto manifest = native_mods::load_mod_manifest(project.name, project.folder);
        if (!manifest) {
            // A project whose manifest doesn't load is listed but not kept, so neither its commit
            // nor its dependencies play any part later.
            plan.mods.push_back({project.name, Refused{native_mods::cargo_manifest_error_text(manifest.error())}});
            continue;
        }
        ModStatus status = Ready{};
        // Unlike a load failure, a broken Cargo rule leaves the project in `kept`: its needs are
        // recorded and its commit still counts in the developer build check.
        if (auto refused = native_mods::check_mod_cargo_rules(*manifest)) {
            // The coded refusal leads, so a build it stops still names the mod (the window rewords it for the player).
            status = Refused{fmt::format("{}. {}", native_mods::prebuilt_route_error_text(*refused),
                                         native_mods::failed_build_text(project.name))};
        }
        // Must come before the plan entry, which copies the needs from kept.back().
        kept.push_back(kept_project(project.name, project.folder, manifest->table));
        plan.mods.push_back({project.name, std::move(status), kept.back().needs});
    }
    // Asked before the installed version, so an empty folder, or one where nothing loads, gives a
    // plan even with no Varneth installed.
    if (kept.empty()) {
        return plan;
    }
    if (!installed_version) {
        return message(std::string(i18n::tr("Install Varneth first.")));
    }

    std::string version = *installed_version;
    std::string commit;
    // Two layers: an error means the record couldn't be read and ends planning, while an empty
    // optional means this version simply has no native build record.
    auto record = native_mods::read_native_build_record(version);
    if (!record) {
        return message(record.error());
    }
    if (*record) {
        // From here on `version` is the build the native one was based on. A record with base
        // "v0.5.0" makes the label below use "v0.5.0" and not the native build's own id.
        version = (*record)->base;
        commit = (*record)->commit;
    } else if (is_developer_build_id(version)) {
        auto developer = version_build_commit(version);
        if (!developer) {
            return message(developer.error());
        }
        commit = *developer;
    }

    std::optional<native_sdk::SdkPlace> chosen = place;
    // Called only after the developer branch, so a developer build never asks for the standard
    // place. A place given by the caller is kept as it is.
    auto take_place = [&]() -> tl::expected<void, NativeError> {
        if (!chosen) {
            auto standard = native_sdk::SdkPlace::standard();
            if (!standard) {
                return message(standard.error());
            }
            chosen = std::move(*standard);
        }
        return {};
    };

    // Tested a second time because a build record may have replaced `version` with a base that is
    // itself a developer build.
    if (is_developer_build_id(version)) {
        if (commit.empty()) {
            auto developer = version_build_commit(version);
            if (!developer) {
                return message(developer.error());
            }
            commit = *developer;
        }
        // A local developer build has no SDK: its mods must be made for exactly it.
        std::vector<MadeFor> made_for;
        // Takes in every kept project, also those already refused. One made for a different commit
        // turns the whole planning into an error, not just its own status.
        for (auto const& project : kept) {
            made_for.push_back({project.name, project.made_for});
        }
        if (auto others = other_commit_mods_text(made_for, commit)) {
            return message(made_for_other_versions_text(*others));
        }
        return plan;
    }

    if (auto placed = take_place(); !placed) {
        return tl::unexpected(placed.error());
    }
    // A commit from the build record is used as it is; only a version without one is looked up in
    // the SDK place.
    if (commit.empty()) {
        auto found = native_sdk::sdk_build_of_version(*chosen, version);
        if (!found) {
            return message(native_mods::mod_tools_error_text(found.error()));
        }
        commit = *found;
    }
    auto description = native_sdk::fetch_sdk_description(*chosen, commit);
    if (!description) {
        // Mods made for other builds are still Ready at this point though nothing compared them,
        // so a caller has to look at mod_tools_problem before trusting the statuses.
        plan.mod_tools_problem = description.error();
        return plan;
    }
    // Named by the version played: a release's own index carries no release name to name it by.
    auto label = native_mods::game_build_label(commit, version);
    if (auto judged = judge_other_builds(plan, kept, commit, label, *description, *chosen); !judged) {
        // Matched by its exact text. A cancellation ends planning, instead of being written into
        // the plan as the reason mods were refused.
        if (judged.error() == "Build cancelled") return message(judged.error());
        plan.fit_check_problem = judged.error();
        // What couldn't be checked isn't built blind: each mod made for another build
        // says why, and the mods made for this one still build.
        for (auto const& project : kept) {
            if (project.made_for == commit) continue;
            auto planned = std::ranges::find_if(plan.mods, [&](PlannedMod const& mod) { return mod.name == project.name; });
            if (planned == plan.mods.end() || !std::holds_alternative<Ready>(planned->status)) continue;
            planned->status = Refused{i18n::tr_with("Can't check {mod} against {build}. {why}",
                                                    {{"mod", project.name}, {"build", label}, {"why", judged.error()}})};
        }
    }
    return plan;
}

namespace {

// The lock file of native/installed.checked, opened but not taken.
Result<base::FileLock> open_installed_checked_lock() {
    auto native = native_mods::native_folder();
    std::error_code error;
    // The lock file lives in this folder, so it has to exist first. The error_code form reports a
    // failure instead of throwing, and a folder already there is no error.
    fs::create_directories(native, error);
    if (error) {
        return fail("{}: {}", native.string(), error.message());
    }
    return base::FileLock::open(native / "installed.checked.lock");
}

}  // namespace

tl::expected<base::FileLock, NativeError> lock_installed_checked() {
    auto lock = open_installed_checked_lock();
    if (!lock) {
        return message(lock.error());
    }
    // Another planning gathers into the same folder; wait for it, however long.
    while (true) {
        // Polls with try_lock and a 50 ms pause, so a freed lock is noticed within about that
        // time. Only WouldBlock is retried; any other failure returns, or the loop would never
        // end.
        auto taken = lock->try_lock(base::LockMode::Exclusive);
        if (taken) {
            break;
        }
        if (taken.error().kind != base::LockFailure::WouldBlock) {
            return message(taken.error().text);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Moves the held lock out to the caller, who then decides how long the folder stays reserved.
    return std::move(*lock);
}

Result<void> check_installed_native_mods(fs::path const& instance) {
    auto lock = TRY(open_installed_checked_lock());
    if (auto taken = lock.try_lock(base::LockMode::Exclusive); !taken) {
        // A planning is gathering meanwhile: the build finds the same failure itself.
        if (taken.error().kind == base::LockFailure::WouldBlock) {
            return {};
        }
        return fail(taken.error().text);
    }
    // Only success or failure matters, so the gathered folder is dropped. The lock is a local
    // declared earlier and is held until the gathering is over.
    TRY(native_mods::gather_instance_native_mods(instance, native_mods::installed_checked_folder()));
    return {};
}

tl::expected<NativeBuildPlan, NativeError> plan_installed_mods(fs::path const& instance,
                                                               std::optional<std::string> const& installed_version,
                                                               std::optional<native_sdk::SdkPlace> const& place) {
    // Has to precede the lock, because opening the lock file already creates the native folder.
    if (!native_mods::native_trust_setting()) {
        return tl::unexpected(NativeError{NativeError::Kind::NotTrusted, {}});
    }
    // Kept in a local until the function returns, so no other planning can replace the gathered
    // folder while plan_native_build reads it.
    auto lock = lock_installed_checked();
    if (!lock) {
        return tl::unexpected(std::move(lock.error()));
    }
    auto gathered = native_mods::gather_instance_native_mods(instance, native_mods::installed_checked_folder());
    if (!gathered) {
        return message(gathered.error());
    }
    return plan_native_build(*gathered, installed_version, place);
}

}  // namespace varneth::native_projects
