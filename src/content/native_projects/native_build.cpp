/*
 * Builds the native mods of a mods folder against a prebuilt game and installs the result, or
 * reuses an installed build with the same id. plan_and_build_native drives it: it stages copies in
 * native/mods.incoming, drops left-out mods, checks needs, orders the rest, gets the planner's
 * verdicts and derives the build id, compiling when that id has no .installed marker. The order
 * vector holds indexes into the kept mods, so the two must be passed on together. Mods that don't
 * fit or fail to compile can come back as a LeftOutRetry error, whose list the caller can pass in
 * again as options.left_out.
 */
#include "content/native_projects/native_build.hpp"
#include "base/env.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <set>
#include <variant>

#include "base/files.hpp"
#include "base/text.hpp"
#include "content/native_mods/build_labels.hpp"
#include "content/native_mods/build_log.hpp"
#include "content/native_mods/build_record.hpp"
#include "content/native_mods/copy_folders.hpp"
#include "content/native_mods/failure_texts.hpp"
#include "content/native_mods/mod_fingerprint.hpp"
#include "content/native_mods/native_folders.hpp"
#include "content/native_mods/notices.hpp"
#include "content/native_mods/verdicts.hpp"
#include "content/native_prebuilt/compile_route.hpp"
#include "content/native_prebuilt/internals_module.hpp"
#include "content/native_projects/mixin_services.hpp"
#include "content/native_prebuilt/prebuilt_game.hpp"
#include "content/native_projects/build_ids.hpp"
#include "content/native_projects/install_build.hpp"
#include "content/native_projects/native_projects.hpp"
#include "content/native_projects/planning.hpp"
#include "content/native_projects/world_backups.hpp"
#include "content/native_toolchain/build_prerequisites.hpp"
#include "game/version_store/version_store.hpp"
#include "game/versions/installed_versions.hpp"
#include "mod_package/files/package_layout.hpp"
#include "mod_package/files/package_roots.hpp"
#include "mod_package/manifest/dependencies.hpp"
#include "mod_package/native/native_crates.hpp"
#include "services/i18n/i18n.hpp"

namespace varneth::native_projects {

namespace {

namespace fs = std::filesystem;
using native_mods::NativeBuildProgress;
using native_prebuilt::PrebuiltMod;
using native_prebuilt::PrebuiltRoute;
using Clock = std::chrono::steady_clock;

// An empty sink drops the event, so callers report progress without testing the sink first.
void send(native_mods::NativeBuildProgressSink const& progress, NativeBuildProgress event) {
    if (progress) {
        progress(event);
    }
}

// Measured on the steady clock, so a change of the system time during a long build can't make a
// duration negative or too long.
double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Measures from start to this call, so it belongs directly after the step it names. Callers wrap
// it in TRY: a log that can't be written ends the build.
Result<void> build_step_timing(std::string_view step, Clock::time_point start) {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    return native_mods::append_native_build_log(
        i18n::tr_with("{step}: {ms} ms", {{"step", std::string(step)}, {"ms", std::to_string(ms)}}));
}

// Returns positions in mods rather than ids. The nodes are pushed in the order of mods, so an
// order of {2, 0, 1} means mods[2] is built first. Just the dependencies for the chosen side
// count, so a server and a client build of the same mods may be ordered differently.
Result<std::vector<std::size_t>> build_order(std::vector<PrebuiltMod> const& mods, bool server) {
    namespace manifest = mod_package::manifest;
    auto side = server ? mod_package::index::Side::Server : mod_package::index::Side::Client;
    std::vector<manifest::ModNode> nodes;
    for (auto const& mod : mods) {
        nodes.push_back({mod.manifest.id, mod.manifest.version, manifest::dependency_records(mod.manifest, side)});
    }
    auto resolved = manifest::resolve_mod_order(nodes);
    if (!resolved) {
        return fail("code link requirements refused: {}", manifest::format_dependency_error(resolved.error()));
    }
    return resolved->order;
}

// Registry crates outside the game's own decide the registry route; a reach into the
// game's code the rustc route; otherwise the API alone is enough.
PrebuiltRoute read_mod_native_tables(std::vector<PrebuiltMod> const& mods) {
    // An outside dependency settles the route at once, while a reach into the game only raises the
    // default, so the loop has to go on after it. With a first mod that reaches into the game and
    // a second with outside crates, route becomes Rustc and then Registry is returned.
    auto route = PrebuiltRoute::Api;
    for (auto const& mod : mods) {
        if (native_mods::manifest_has_outside_dependencies(mod.cargo.table)) {
            return PrebuiltRoute::Registry;
        }
        if (mod_package::native::native_declaration_label(mod.manifest, &mod.cargo.table)) {
            route = PrebuiltRoute::Rustc;
        }
    }
    return route;
}

// Registry and Rustc share the name "prebuilt", so neither the build record nor the log line tells
// those two apart.
std::string route_name(PrebuiltRoute route) {
    return route == PrebuiltRoute::Api ? "prebuilt-api" : "prebuilt";
}

// Gets the folders of the prebuilt game for one commit and side, from a local developer SDK or
// through the standard SDK place. Failures of the fetch and the install go through
// build_failure_text, so the caller receives text to show.
Result<native_sdk::SliceFolders> prebuilt_game_for(std::string const& base, std::string const& commit,
                                                   PrebuiltRoute route, bool server,
                                                   native_mods::NativeBuildProgressSink const& progress) {
    auto developer_sdk = varneth::base::env_value("VARNETH_LAUNCHER_DEVELOPER_SDK");
    // Both conditions are needed: the variable has no effect on a release base, and a developer
    // base without the variable goes on to the fetch below.
    if (versions::is_developer_version(base) && developer_sdk) {
        return native_prebuilt::check_prebuilt_game(commit, server, *developer_sdk);
    }
    TRY(native_mods::check_build_cancelled());
    auto place = TRY(native_sdk::SdkPlace::standard());
    auto description = native_sdk::fetch_sdk_description(place, commit);
    if (!description) {
        return fail(native_mods::build_failure_text(description.error()));
    }
    auto label = native_mods::game_build_label(commit, std::optional<std::string>(base));
    // The Api route asks for the Api slices; Rustc and Registry both ask for the Engine ones. A
    // mod that moves the route away from Api therefore also changes what is installed here.
    auto slices = native_sdk::install_sdk_build(
        *description, place, route == PrebuiltRoute::Api ? native_sdk::SdkRoute::Api : native_sdk::SdkRoute::Engine,
        server ? native_sdk::SdkSide::Server : native_sdk::SdkSide::Client,
        [&](std::uint64_t done, std::uint64_t total) {
            // A total of 0 is sent as KeptModTools with no figures, so a receiver has no zero
            // total to divide by. Otherwise both figures go out: done 30 and total 120 arrive as
            // DownloadingModTools, a quarter of the way.
            send(progress, total == 0 ? NativeBuildProgress{.kind = NativeBuildProgress::Kind::KeptModTools,
                                                            .text = label}
                                      : NativeBuildProgress{.kind = NativeBuildProgress::Kind::DownloadingModTools,
                                                            .text = label,
                                                            .done = done,
                                                            .total = total});
        },
        [] { return native_mods::check_build_cancelled(); });
    if (!slices) {
        return fail(native_mods::build_failure_text(slices.error()));
    }
    return *slices;
}

// The game internals table of the prebuilt game just compiled against, read only when a
// mod declares an internal without its hash: the record keeps the hash of the item the
// mod was built with, so a later game that changes it is noticed.
Result<std::optional<native_prebuilt::ListedInternals>> internals_table_for(
    std::vector<PrebuiltMod> const& mods, native_prebuilt::PrebuiltBuild const& compiled,
    native_sdk::SliceFolders const& slices) {
    bool wanted = std::ranges::any_of(mods, [](PrebuiltMod const& mod) {
        return std::ranges::any_of(mod.manifest.internals, [](auto const& internal) { return !internal.hash; });
    });
    // An empty optional isn't a failure: build_record_mod_entries then writes the internals just
    // as the manifests declare them.
    if (!wanted) {
        return std::optional<native_prebuilt::ListedInternals>();
    }
    // The first folder that holds internals.json wins, starting beside the compiled program. Empty
    // slice paths are skipped because an empty path joined with the file name would be looked up
    // in the current directory. The error_code overload makes a folder that can't be examined
    // count as one without a table.
    for (auto const& folder : {compiled.program.parent_path(), slices.engine, slices.api, slices.runtime}) {
        std::error_code error;
        if (!folder.empty() && fs::is_regular_file(folder / "internals.json", error)) {
            return std::optional<native_prebuilt::ListedInternals>(TRY(native_prebuilt::read_mod_internals(folder)));
        }
    }
    // With no table found the build still goes on, and the record lists those internals without a
    // hash.
    return std::optional<native_prebuilt::ListedInternals>();
}

// Builds the record before installation, so "secs" leaves out the install time and is cut to whole
// seconds: 12.9 becomes 12. "left_out" starts as an empty array to fix its place among the ordered
// keys; plan_and_build_native puts the real list there.
nlohmann::ordered_json native_build_record(std::string const& base, std::string const& commit, std::string const& mixins,
                                    PrebuiltRoute route, std::optional<std::string> const& rust_target, bool server,
                                    Clock::time_point started,
                                    std::vector<PrebuiltMod> const& mods, std::vector<std::size_t> const& order,
                                    std::map<std::string, std::optional<std::string>> const& digests,
                                    std::optional<native_prebuilt::ListedInternals> const& internals_table) {
    // The left-out list is empty here because mods already holds only the kept ones.
    auto list = build_record_mod_entries(mods, order, {}, digests, internals_table);
    // The installation adds "libraries", from the library files it installs.
    return {{"base", base},
            {"varneth", commit},
            {"varneth_mixins", mixins},
            {"rust", "1.99.1"},
            {"profile", "optimized"},
            {"route", route_name(route)},
            {"left_out", nlohmann::ordered_json::array()},
            {"target", server ? "server" : "client"},
            {"rust_target", rust_target ? nlohmann::ordered_json(*rust_target) : nullptr},
            {"secs", static_cast<std::uint64_t>(seconds_since(started))},
            {"mods", std::move(list)}};
}

// Filesystem failures, a missing path among them, are ignored instead of thrown, so the caller
// can't tell whether something was left behind.
void remove_quietly(fs::path const& path) {
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

}  // namespace

namespace {

using native_mods::LeftOut;
using native_mods::LeftOutReason;

// The message may stay empty for kinds that say enough by themselves, such as NoMods.
tl::unexpected<NativeBuildError> stop(NativeBuildError::Kind kind, std::string message = {}) {
    return tl::unexpected(NativeBuildError::of(kind, std::move(message)));
}

// Every mod copied into native/mods.incoming/{id}, in folder order; the first id seen
// twice stops the build before the second copy is made.
Result<std::vector<PrebuiltMod>> stage_mods(std::vector<NativeProject> const& projects, fs::path const& incoming,
                                            std::map<std::string, std::optional<std::string>>& digests) {
    std::vector<PrebuiltMod> staged;
    for (auto const& project : projects) {
        // digests doubles as the set of ids seen so far, so it must be passed in empty.
        if (digests.contains(project.name)) {
            return fail(i18n::tr_with("Duplicate native mod id {id}.", {{"id", project.name}}));
        }
        auto inputs = TRY(native_prebuilt::collect_mod_inputs(project.folder));
        // The null entry marks the id as seen; the second loop puts the fingerprint in its place.
        digests[project.name] = std::nullopt;
        auto target = incoming / project.name;
        for (auto const& [relative, path] : inputs) {
            // relative may lie in subfolders, so the parent folders must exist before the file is
            // copied.
            TRY(base::create_folders((target / relative).parent_path(), FailureText::ReasonOnly));
            TRY(native_mods::clone_or_copy_file(path, target / relative));
        }
    }
    // Each copy is checked only once every id is known to be unique.
    for (auto const& project : projects) {
        auto mod = TRY(native_prebuilt::read_prebuilt_mod(incoming / project.name));
        // The fingerprint is of the copy that is compiled, so a mod changed while the
        // build ran is not recorded as what was built.
        digests[project.name] = native_mods::hash_mod_inputs(mod.inputs);
        staged.push_back(std::move(mod));
    }
    return staged;
}

// Lists what each mod can't do without on the given side. Optional dependencies are skipped, so
// the absence of one isn't passed on as an unmet need.
std::vector<native_mods::BuiltModNeeds> needs_of(std::vector<PrebuiltMod> const& mods, bool server) {
    std::vector<native_mods::BuiltModNeeds> needs;
    for (auto const& mod : mods) {
        native_mods::BuiltModNeeds entry{mod.manifest.id, mod.manifest.version, {}};
        for (auto const& dependency : mod_package::manifest::dependency_records(
                 mod.manifest, server ? mod_package::index::Side::Server : mod_package::index::Side::Client)) {
            if (!dependency.optional) {
                entry.needs.push_back(dependency.id);
            }
        }
        needs.push_back(std::move(entry));
    }
    return needs;
}

bool names_mod(std::span<LeftOut const> list, std::string_view id) {
    return std::ranges::any_of(list, [&](LeftOut const& entry) { return entry.id == id; });
}

// The kept mods beside the packages the game folder switches on must satisfy each
// other's needs for the build's side: a native mod that needs a package the game
// lacks would build and then fail to load. A package of the game folder that is a
// staged mod's own (native or WebAssembly code under the same id) is the staged copy.
Result<void> check_package_set(fs::path const& game, std::vector<PrebuiltMod> const& staged,
                               std::span<LeftOut const> carried, bool server) {
    namespace manifest = mod_package::manifest;
    namespace files = mod_package::files;
    auto overrides = TRY(manifest::read_dependency_overrides(game / "varneth-mods"));
    std::vector<manifest::Manifest> set;
    std::set<std::string> staged_ids;
    for (auto const& mod : staged) {
        // Left-out mods are entered here too, before the filter below. Without that, an installed
        // copy of a left-out mod's code package would be kept and could satisfy the needs of
        // another mod, though this build leaves it out.
        staged_ids.insert(mod.manifest.id);
        if (!names_mod(carried, mod.manifest.id)) {
            set.push_back(mod.manifest);
        }
    }
    auto packages = files::mod_package_roots(game, files::selected_mod_keys(game), {});
    for (auto const& path : packages.paths) {
        auto checked = files::check_package_layout(path);
        // The game loads neither a package that fails its checks nor one switched off.
        if (!checked || !packages.context.enabled.contains(checked->manifest.id)) {
            continue;
        }
        auto const& package = checked->manifest;
        // Drops the installed twin of a staged code package, so that one id isn't checked twice,
        // perhaps in two versions.
        if (!keep_installed_package(staged_ids, package)) {
            continue;
        }
        set.push_back(package);
    }
    auto side = server ? mod_package::index::Side::Server : mod_package::index::Side::Client;
    // The check covers kept mods and installed packages as one set, under the overrides read from
    // the game's varneth-mods folder.
    auto resolved = manifest::check_mod_dependencies(set, side, overrides);
    if (!resolved) {
        return fail(manifest::format_dependency_error(resolved.error()));
    }
    return {};
}

// The planner's verdicts on the kept mods: a refusal stops the build; mods that don't
// fit are switched off (server builds stop instead, with no one to ask); the ids of
// those that fit though made for another build are returned.
Result<std::vector<std::string>, NativeBuildError> judge_kept_mods(
    NativeBuildPlan const& plan, std::vector<PrebuiltMod> const& kept, bool server, NativeBuildOptions const& options,
    std::string const& label, native_mods::NativeBuildProgressSink const& progress) {
    // A problem with the mod tools concerns the whole build, so it is reported before the verdict
    // on any single mod.
    if (plan.mod_tools_problem) {
        return tl::unexpected(NativeBuildError(native_mods::build_failure_text(*plan.mod_tools_problem)));
    }
    std::vector<std::string> messages;
    std::vector<LeftOut> unfit;
    std::vector<std::string> compatible;
    for (auto const& mod : kept) {
        auto const& id = mod.manifest.id;
        auto planned = std::ranges::find_if(plan.mods, [&](PlannedMod const& each) { return each.name == id; });
        // A mod the plan doesn't mention is neither refused nor returned as compatible, and the
        // build goes on with it.
        if (planned == plan.mods.end()) {
            continue;
        }
        // The first refused mod ends the build before anything is
        // compiled; the others are not looked at further.
        if (auto const* refused = std::get_if<Refused>(&planned->status)) {
            return tl::unexpected(NativeBuildError(refused->reason));
        }
        if (auto const* choice = std::get_if<NeedsChoice>(&planned->status)) {
            // Every change is in the log; the message names the first five.
            for (auto const& change : choice->changes) {
                TRY(native_mods::append_native_build_log(id + ": " + change));
            }
            auto message = choice->headline + "\n" + choice->fit + "\n" + choice->without;
            TRY(native_mods::append_native_build_log(message));
            messages.push_back(std::move(message));
            // Unfit mods are collected rather than returned at the first one, so a single answer
            // covers them all. A refusal further down the list still wins: with mod 1 unfit and
            // mod 2 refused, the caller gets the refusal alone and no retry.
            unfit.push_back({id, mod.manifest.version, choice->left_out, choice->fit});
        } else if (std::holds_alternative<ReadyWithNote>(planned->status)) {
            // These ids are later handed to switch_off_failed_mod as the candidates for a failed
            // compile. Mods with other statuses aren't on that list.
            compatible.push_back(id);
        }
    }
    if (unfit.empty()) {
        return compatible;
    }
    auto joined = fmt::format("{}", fmt::join(messages, "\n\n"));
    if (server) {
        return tl::unexpected(NativeBuildError(joined));
    }
    // The needs of the kept mods go in beside the unfit ones, and the result, not unfit itself, is
    // what gets backed up for and carried by the retry.
    auto matched = native_mods::match_mod_lists(unfit, needs_of(kept, server));
    // The backup comes before the retry is returned, and a failed backup ends the build with its
    // own error. The caller is thus not told to switch mods off while the worlds are still without
    // a backup. made_for holds entries just for mods whose manifest has a native section.
    if (options.worlds_home) {
        std::map<std::string, std::string> made_for;
        for (auto const& mod : kept) {
            if (mod.manifest.native) made_for[mod.manifest.id] = mod.manifest.native->varneth;
        }
        TRY(back_up_worlds_before_switch_off(*options.worlds_home, matched, label, made_for, options.back_up_worlds,
                                             progress));
    }
    // Travels as an error so that this build stops here; the caller decides whether to start again
    // with the list in left_out.
    auto retry = NativeBuildError::of(NativeBuildError::Kind::LeftOutRetry, joined);
    retry.left_out = std::move(matched);
    return tl::unexpected(std::move(retry));
}

}  // namespace

// Makes one entry for each mod in build order, skipping those in left_out. The indexes in order
// must belong to this very mods vector, since they are used without a range check.
nlohmann::ordered_json build_record_mod_entries(std::vector<PrebuiltMod> const& mods,
                                                std::span<std::size_t const> order,
                                                std::span<native_mods::LeftOut const> left_out,
                                                std::map<std::string, std::optional<std::string>> const& digests,
                                                std::optional<native_prebuilt::ListedInternals> const& internals_table) {
    auto list = nlohmann::ordered_json::array();
    for (auto index : order) {
        auto const& mod = mods[index];
        if (names_mod(left_out, mod.manifest.id)) {
            continue;
        }
        // With a table, the hashes are filled in from it through fill_internal_hashes; without
        // one, the manifest's own list is used unchanged.
        auto declared = internals_table ? native_prebuilt::fill_internal_hashes(*internals_table, mod.manifest).internals
                                        : mod.manifest.internals;
        auto internals = nlohmann::ordered_json::array();
        for (auto const& internal : declared) {
            // "kind" and "hash" only when the mod declares them or the game gives the hash.
            nlohmann::ordered_json entry{{"path", internal.path}};
            if (internal.kind) {
                entry["kind"] = *internal.kind;
            }
            if (internal.hash) {
                entry["hash"] = *internal.hash;
            }
            internals.push_back(std::move(entry));
        }
        // An id missing from digests and an id whose digest is null both give a JSON null. The
        // "sha256" key is thus present in each entry, and a reader must expect null there.
        auto digest = digests.find(mod.manifest.id);
        list.push_back({{"id", mod.manifest.id},
                        {"version", mod.manifest.version},
                        {"sha256", digest != digests.end() && digest->second ? nlohmann::ordered_json(*digest->second)
                                                                             : nlohmann::ordered_json(nullptr)},
                        {"internals", std::move(internals)}});
    }
    return list;
}

// Turns a compile failure into the error the caller receives. If the text names none of the
// compatible mods, the failure is passed on as it is; otherwise the named mod is offered for
// switching off through LeftOutRetry.
NativeBuildError switch_off_failed_mod(std::string const& failure, std::vector<std::string> const& compatible,
                                       std::map<std::string, std::string> const& versions,
                                       NativeBuildOptions const& options, std::string const& base,
                                       std::string const& revision, native_mods::NativeBuildProgressSink const& progress) {
    auto named = native_mods::mod_named_in_compile_failure(failure, compatible);
    if (!named) {
        return NativeBuildError(failure);
    }
    auto version = versions.find(*named);
    // A mod without a known version is still switched off, with an empty version string in its
    // entry.
    std::vector<native_mods::LeftOut> entry{{*named, version == versions.end() ? std::string() : version->second,
                                             native_mods::LeftOutReason::DidNotBuild, std::nullopt}};
    if (options.worlds_home) {
        std::optional<native_mods::SdkDescription> description;
        // A developer base skips the lookup of a description. When there is none, or it can't be
        // read, the label is made with an empty description and the revision.
        if (!varneth::versions::is_developer_version(base)) {
            if (auto cached = native_mods::read_sdk_description(revision)) description = std::move(*cached);
        }
        auto label = native_mods::i18n_your_version(description, revision);
        // A failed backup replaces the retry, so the mod isn't offered for switching off before
        // the worlds are saved. The empty map means no mod's target build is passed along here,
        // unlike in judge_kept_mods.
        if (auto backed = back_up_worlds_before_switch_off(*options.worlds_home, entry, label, {},
                                                            options.back_up_worlds, progress);
            !backed) {
            return backed.error();
        }
    }
    // The compiler's text is kept after a blank line, so switching the mod off doesn't hide why it
    // failed.
    auto retry = NativeBuildError::of(NativeBuildError::Kind::LeftOutRetry,
                                      native_mods::failed_build_switched_off_text(*named) + "\n\n" + failure);
    retry.left_out = std::move(entry);
    // Tells this retry from the one in judge_kept_mods, which is returned before anything is
    // compiled and leaves the flag unset.
    retry.after_build = true;
    return retry;
}

namespace {

// The jar cache keeps a jar by its digest alone, so one digest can't stand for two jars.
std::string duplicate_hash_text(std::string const& digest, port::jar_cache::JarRef const& first,
                                mod_package::manifest::Jar const& second) {
    return i18n::tr_with("SHA-512 {hash} names both {first_id} {first_version} and {second_id} {second_version}.",
                         {{"hash", digest},
                          {"first_id", first.id},
                          {"first_version", first.version},
                          {"second_id", second.id},
                          {"second_version", second.version}});
}

}  // namespace

// Merges the jars of all manifests by digest, in the order they are first named. If mods a and b
// both name jar x 1.0 with one digest, the result is a single entry with mods {a, b}. The same
// digest under another jar id or version is an error.
Result<std::vector<port::jar_cache::WantedJar>> jars_named_by(
    std::span<mod_package::manifest::Manifest const* const> manifests) {
    std::vector<port::jar_cache::WantedJar> wanted;
    for (auto const* named : manifests) {
        auto const& manifest = *named;
        for (auto const& jar : manifest.jar) {
            // Lower-cased first, because the same digest may be written "AB12" in one manifest and
            // "ab12" in another and must still count as one jar.
            auto digest = base::ascii_lower(jar.sha512);
            auto same = std::ranges::find_if(wanted, [&](auto const& entry) { return entry.jar.sha512 == digest; });
            if (same == wanted.end()) {
                wanted.push_back({{manifest.id}, {jar.id, jar.version, digest}});
                continue;
            }
            if (same->jar.id != jar.id || same->jar.version != jar.version) {
                return fail(duplicate_hash_text(digest, same->jar, jar));
            }
            // A manifest that names the same jar twice is listed once.
            if (std::ranges::find(same->mods, manifest.id) == same->mods.end()) {
                same->mods.push_back(manifest.id);
            }
        }
    }
    return wanted;
}

Result<NativeBuildOutcome, NativeBuildError> plan_and_build_native(std::string const& version,
                                                                   fs::path const& mods_folder, bool server,
                                                                   NativeBuildOptions const& options,
                                                                   native_mods::NativeBuildProgressSink const& progress) {
    auto const started = Clock::now();
    auto const kind = server ? native_mods::BuildKind::Server : native_mods::BuildKind::Client;
    // version may itself be the id of an installed native build. Its record then supplies the base
    // and the commit, so building on top of it stays on the same game revision; with no record,
    // version is taken as the base.
    auto record = TRY(native_mods::read_native_build_record(version));
    auto prepared = version_store::native_build_base(version);
    // Both states end the call before any folder is touched. NotPrepared carries the version to
    // prepare as its message, not a sentence to show.
    if (auto const* needs = std::get_if<version_store::NativeBuildBase::NeedsPreparation>(&prepared.state)) {
        return stop(NativeBuildError::Kind::NotPrepared, needs->version);
    }
    if (auto const* refused = std::get_if<version_store::NativeBuildBase::Refused>(&prepared.state)) {
        return stop(NativeBuildError::Kind::Message, refused->message);
    }
    auto base = record ? record->base : version;
    auto rust_target = TRY(native_build_target(base));

    auto native = native_mods::native_folder();
    TRY(base::create_folders(native, FailureText::ReasonOnly));
    auto incoming = native / "mods.incoming";
    // The returns on error further down don't remove the staging folder, so copies from an earlier
    // failed build may still be here and would otherwise be planned along with the new ones.
    remove_quietly(incoming);
    auto projects = TRY(list_native_projects(mods_folder));
    if (projects.empty()) {
        return stop(NativeBuildError::Kind::NoMods);
    }
    std::map<std::string, std::optional<std::string>> digests;
    auto staged = TRY(stage_mods(projects, incoming, digests));

    // options.left_out is matched against the staged mods and their needs, and carried, the
    // outcome of that, is what counts from here on: for the filter, the package check and the
    // record.
    auto carried = native_mods::match_mod_lists(options.left_out, needs_of(staged, server));
    std::vector<PrebuiltMod> kept;
    for (auto const& mod : staged) {
        if (!names_mod(carried, mod.manifest.id)) {
            kept.push_back(mod);
        }
    }
    // Leaving out the last mod ends like an empty folder, so order below has at least one mod to
    // cover.
    if (kept.empty()) {
        return stop(NativeBuildError::Kind::NoMods);
    }
    // The instance's game folder when the caller names it (its mods are gathered
    // elsewhere first), else the folder the mods lie in.
    auto game = options.worlds_home ? *options.worlds_home
                                    : (mods_folder.has_parent_path() ? mods_folder.parent_path() : fs::path("."));
    TRY(check_package_set(game, staged, carried, server));
    // The indexes refer to kept, not to staged. From here on kept must not be reordered or
    // shortened.
    auto order = TRY(build_order(kept, server));
    for (auto index : order) {
        auto const& mod = kept[index];
        if (mod.manifest.internals.empty()) {
            continue;
        }
        std::vector<std::string> paths;
        for (auto const& internal : mod.manifest.internals) {
            paths.push_back(internal.path);
        }
        TRY(native_mods::append_native_build_log(
            i18n::tr_with("{mod} uses {count} game internals: {paths}",
                          {{"mod", mod.manifest.id},
                           {"count", std::to_string(paths.size())},
                           {"paths", fmt::format("{}", fmt::join(paths, ", "))}})));
    }
    auto commit = record ? record->commit : TRY(plan_build_commit(base, std::nullopt));
    auto label = native_mods::game_build_label(commit, std::optional<std::string>(base));

    // The planner judges every kept mod against this game build (a developer base:
    // made for exactly it); the left-out mods' folders are not judged again.
    for (auto const& entry : carried) {
        remove_quietly(incoming / entry.id);
    }
    if (!versions::is_developer_version(base)) {
        TRY(native_mods::check_build_cancelled());
    }
    auto plan = plan_native_build(incoming, version);
    if (!plan) {
        return tl::unexpected(NativeBuildError(plan.error().text()));
    }
    if (!versions::is_developer_version(base)) {
        send(progress, {.kind = NativeBuildProgress::Kind::CheckingMods, .done = kept.size()});
    }
    auto compatible = TRY(judge_kept_mods(*plan, kept, server, options, label, progress));
    // Jars are fetched before the build id is derived and anything is compiled, so a jar that
    // can't be had stops a server build early. This also runs when the build later turns out to be
    // up to date.
    if (server) {
        // The engine loads the jars its mods name from the game's own jar cache; the
        // export carries none of them.
        std::vector<mod_package::manifest::Manifest const*> in_order;
        for (auto index : order) in_order.push_back(&kept[index].manifest);
        auto jars = TRY(jars_named_by(in_order));
        // Without a fetch_jars callback nothing is fetched, yet jars_named_by has already refused
        // digests that name two jars.
        if (!jars.empty() && options.fetch_jars) {
            TRY(options.fetch_jars(jars, options.allow_jar_downloads));
        }
    }

    std::vector<std::string> pins;
    std::vector<BuildMod> build_mods;
    for (auto index : order) {
        auto const& mod = kept[index];
        // Mods without a native section add an empty pin, so pins has one entry for each mod in
        // build order, just as build_mods does.
        pins.push_back(mod.manifest.native ? mod.manifest.native->mixins : std::string());
        build_mods.push_back({mod.manifest.id, mod.cargo.folder});
    }
    auto host = releases::CodeHost::standard();
    auto mixins = TRY(mixins_tool_revision(pins, [&](std::string const& revision) {
        return commit_date(host, k_mixins_repository, revision);
    }));
    auto runtime = versions::is_developer_version(base) ? std::optional<std::string>(runtime_key(rust_target, base))
                                                         : windows_runtime_name(rust_target);
    // The marker check below compares nothing but this id. Whatever must lead to a new build has
    // to feed into it: the commit, the mixins revision, the runtime, the side and the ordered mods
    // do so here.
    auto build_id = TRY(native_build_id(commit, mixins, runtime, server, build_mods));
    auto final_folder = native_mods::native_builds_dir(kind, build_id);
    TRY(build_step_timing("Planning the build", started));

    NativeBuildOutcome outcome{.build_id = build_id, .left_out = {}, .seconds = 0, .built = false};
    // The marker file decides, not the folder: a final folder without .installed is treated as not
    // built and goes through the full build.
    if (fs::is_regular_file(final_folder / ".installed")) {
        TRY(native_mods::check_build_cancelled());
        send(progress, {.kind = NativeBuildProgress::Kind::RouteChosen, .route = native_mods::NativeRoute::UpToDate});
        // The left-out list comes from the record of the installed build. If that can't be read
        // the list stays empty and the call still succeeds, with built left false.
        auto existing = native_mods::read_native_build_record(build_id);
        if (existing && *existing) {
            outcome.left_out = (*existing)->left_out;
        }
        // The marker's time tells the clean-up this build is still in use.
        (void)base::write_file_atomic(final_folder / ".installed", "");
    } else {
        auto route = read_mod_native_tables(kept);
        auto prebuilt_started = Clock::now();
        auto slices = TRY(prebuilt_game_for(base, commit, route, server, progress));
        TRY(build_step_timing("Checking the prebuilt game", prebuilt_started));
        TRY(native_mods::check_build_cancelled());
        send(progress, {.kind = NativeBuildProgress::Kind::RouteChosen, .route = native_mods::NativeRoute::Prebuilt});

        auto toolchain_started = Clock::now();
        // A missing C compiler or C headers is named with the command that installs them,
        // before the toolchain is fetched for nothing.
        if (auto missing = native_toolchain::check_build_libraries(native_toolchain::BuildCheck::Mods)) {
            return tl::unexpected(NativeBuildError(*missing));
        }
        auto toolchain = TRY(native_toolchain::ensure_rust_toolchain(
            [&](double fraction) {
                send(progress, {.kind = NativeBuildProgress::Kind::DownloadingToolchain,
                                .fraction = static_cast<float>(fraction)});
            },
            [] { return native_mods::check_build_cancelled(); }));
        TRY(build_step_timing("Checking the Rust toolchain", toolchain_started));

        send(progress, {.kind = NativeBuildProgress::Kind::CompilingModsOnPrebuilt});
        auto compile_started = Clock::now();
        // Wrapped in a lambda so that each TRY inside ends only the lambda. Failures of either
        // route then land in compiled and pass through switch_off_failed_mod; a TRY directly in
        // the outer function would return them past it.
        auto compiled = [&]() -> Result<native_prebuilt::PrebuiltBuild> {
            TRY(native_mods::append_native_build_log(
                i18n::tr_with("Native mods route: {route}.", {{"route", route_name(route)}})));
            auto build_folder = native / "prebuilt-build";
            native_prebuilt::PrebuiltBuild built;
            // Only this route is handed the caller's consent and a cancel check; the other two
            // share build_mods_on_prebuilt, which reports its steps through the callback.
            if (route == PrebuiltRoute::Registry) {
                built = TRY(run_registry_road({.toolchain = toolchain,
                                               .slices = slices,
                                               .build_folder = build_folder,
                                               .mods_folder = mods_folder,
                                               .mods = kept,
                                               .order = order,
                                               .game_revision = commit,
                                               .server = server,
                                               .progress = progress,
                                               .consent = options.consent,
                                               .cancelled = [] { return native_mods::check_build_cancelled(); },
                                               .mixins = standard_mixin_services(mixins)}));
            } else {
                built = TRY(native_prebuilt::build_mods_on_prebuilt(
                    toolchain, slices, build_folder, route, kept, order,
                    [&](std::string_view mod, std::size_t step, std::size_t steps) {
                        send(progress, {.kind = NativeBuildProgress::Kind::CompilingMod,
                                        .text = std::string(mod),
                                        .done = step,
                                        .total = steps});
                    },
                    standard_mixin_services(mixins)));
            }
            TRY(native_mods::append_native_build_log(
                i18n::tr_with("Mods compiled against the prebuilt game in {seconds} s",
                              {{"seconds", fmt::format("{:.1f}", seconds_since(compile_started))}})));
            return built;
        }();
        if (!compiled) {
            // switch_off_failed_mod gets just ids and text, so the versions for its left-out entry
            // are gathered here.
            std::map<std::string, std::string> versions;
            for (auto const& mod : kept) {
                versions[mod.manifest.id] = mod.manifest.version;
            }
            return tl::unexpected(
                switch_off_failed_mod(compiled.error(), compatible, versions, options, base, commit, progress));
        }

        // The last cancel check made in this function, placed so that a cancelled build stops
        // before its installation starts.
        TRY(native_mods::check_build_cancelled());
        send(progress, {.kind = NativeBuildProgress::Kind::Installing});
        auto install_started = Clock::now();
        // Has to follow the compile, since the folder of the compiled program is the first place
        // searched for the table.
        auto internals_table = TRY(internals_table_for(kept, *compiled, slices));
        auto json = native_build_record(base, commit, mixins, route, rust_target, server, started, kept, order, digests,
                                        internals_table);
        // Replaces the empty array set by native_build_record. digests still covers the left-out
        // mods, because stage_mods fingerprinted every copy before any was dropped.
        json["left_out"] = native_mods::left_out_json_list(carried, digests);
        TRY(install_native_build(base, build_id, server, *compiled, std::move(json), kept, order));
        TRY(build_step_timing("Installing the build", install_started));
        // Set only once the installation has succeeded, so an outcome with built true stands for
        // an installed build.
        outcome.left_out = carried;
        outcome.built = true;
    }
    remove_quietly(incoming);
    // Covers the whole call, installation included, and so can be larger than the "secs" in the
    // record.
    outcome.seconds = static_cast<std::uint64_t>(seconds_since(started));
    return outcome;
}

// Returns false in one case: the package has native or WebAssembly code and its id is among those
// being built. With building {"a"}, a code package "a" is dropped, a code package "b" is kept, and
// a package "a" without code is kept as well.
bool keep_installed_package(std::set<std::string> const& building, mod_package::manifest::Manifest const& package) {
    if (!package.native && !package.wasm) {
        return true;
    }
    return building.empty() || !building.contains(package.id);
}

}  // namespace varneth::native_projects
