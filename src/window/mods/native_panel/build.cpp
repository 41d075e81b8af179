// What the build operations behind the panel stand on: the status and its key, the
// build's progress in the window's words, the build thread's road and its failure.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fmt/core.h>

#include "runs/native_build/runners.hpp"
#include "content/native_mods/build_record.hpp"
#include "content/native_mods/build_state.hpp"
#include "content/native_mods/failure_texts.hpp"
#include "content/native_mods/notices.hpp"
#include "content/native_projects/build_mods.hpp"
#include "content/native_projects/native_build.hpp"
#include "game/instances/installed_version.hpp"
#include "game/versions/installed_versions.hpp"
#include "services/i18n/i18n.hpp"
#include "window/mods/native_panel/native_panel.hpp"
#include "window/mods/native_panel/panel_parts.hpp"

namespace varneth::native_panel {

namespace fs = std::filesystem;
using Kind = native_mods::NativeBuildProgress::Kind;

// Both status_key and build_choice_key start with this stamp, so a change in the instance's mods
// makes the cached status and the cached plan miss together.
std::string parts::instance_mods_key(fs::path const& home) {
    return native_projects::instance_mods_stamp(home, std::nullopt);
}

// Gives the instance's version tag only when an installed version carries it. Callers can
// therefore pass the result on as installed, and treat nullopt as having no version to compare or
// build from.
std::optional<std::string> played_version(shared_state::Shared const& shared, instances::Instance const& instance) {
    auto selected = shared.settings.selected ? std::optional<std::string_view>(*shared.settings.selected) : std::nullopt;
    auto tag = instances::instance_version_tag(instance, shared.installed_versions, selected);
    auto const& installed = shared.installed_versions;
    if (!tag || std::find(installed.begin(), installed.end(), *tag) == installed.end()) return std::nullopt;
    return tag;
}

// The technical reason goes to stderr only; the returned sentence is the translated one meant for
// the player.
std::string mods_list_not_saved(std::string const& why) {
    std::fprintf(stderr, "Varneth: %s\n", why.c_str());
    return parts::tr("Couldn't save the instance's list of mods.");
}

namespace {

using parts::tr;

}  // namespace

// Starts from the general message for the error, then adds to it by kind: a worlds question
// carries its failed mods and counts, and a plain message is searched for the mod it blames. Other
// kinds keep the general message with no failed mods and no question.
launcher::NativeBuildFinished finished_with(native_projects::NativeBuildError const& error,
                                            fs::path const& game_folder) {
    launcher::NativeBuildFinished finished{fail(native_projects::not_prepared_message(error, false)), {}};
    if (error.kind == native_projects::NativeBuildError::Kind::WorldsNeedBackup) {
        auto const& worlds = error.worlds;
        finished.failed_mods = worlds.failed_mods;
        finished.worlds = launcher::WorldsQuestion{worlds.worlds.size(), worlds.mods, worlds.failed_mods.size(),
                                                   worlds.backups, worlds.version};
    } else if (error.kind == native_projects::NativeBuildError::Kind::Message) {
        // A refusal tells the player to switch the mod off: the card offers it.
        std::vector<std::string> ids;
        // The matchers get only the ids found in the folder now, so a mod taken out since the
        // build began can't be blamed.
        for (auto const& mod : native_projects::scan_instance_mods(game_folder)) ids.push_back(mod.id);
        // The compile failure is tried first and leaves the outcome's message as it was. Only a
        // refusal, tried when no mod was named that way, replaces it.
        if (auto named = native_mods::mod_named_in_compile_failure(error.message, ids)) {
            finished.failed_mods = {*named};
        } else if (auto refused = native_mods::mod_refused_in_text(error.message, ids)) {
            // The coded refusal is for the mod's author and stays in the build log; the
            // card says it in the player's words.
            finished.outcome = fail(native_mods::native_refusal_text(*refused));
            finished.failed_mods = {refused->mod};
        }
    }
    return finished;
}

namespace {

// Three steps: 0 while getting ready, 1 while compiling, 2 from installing on. A kind without a
// case here counts as 0, so a late step added to the enum needs its own case or the stage falls
// back to the start.
std::uint8_t build_stage_of(Kind kind) {
    switch (kind) {
        case Kind::CompilingGame:
        case Kind::CompilingModsOnPrebuilt:
        case Kind::CompilingMod: return 1;
        case Kind::Installing:
        case Kind::Finished: return 2;
        default: return 0;
    }
}

// The share done of the current step, not of the whole build. Nullopt means the step has no
// measurable share.
std::optional<float> build_fraction_of(native_mods::NativeBuildProgress const& event) {
    auto share = [](std::uint64_t done, std::uint64_t total) {
        return static_cast<float>(done) / static_cast<float>(total);
    };
    switch (event.kind) {
        case Kind::DownloadingToolchain: return event.fraction;
        case Kind::CompilingGame:
        case Kind::DownloadingModTools:
            // A total that is absent or zero gives no fraction, which also keeps share from
            // dividing by zero.
            if (event.total && *event.total > 0) return share(event.done, *event.total);
            return std::nullopt;
        // The mod named is the one being compiled: those before it are done.
        case Kind::CompilingMod:
            // Mod 1 of 4 gives 0 and mod 4 of 4 gives 0.75, so the bar isn't full while the last
            // mod still compiles. A done of 0 stays 0 instead of going below it.
            if (event.total && *event.total > 0) return share(event.done > 0 ? event.done - 1 : 0, *event.total);
            return std::nullopt;
        case Kind::KeptModTools:
        case Kind::Finished: return 1.0F;
        default: return std::nullopt;
    }
}

}  // namespace

// The fraction comes first and the stage second; window_progress unpacks the pair in that order.
std::pair<std::optional<float>, std::uint8_t> native_build_progress_value(native_mods::NativeBuildProgress const& event) {
    return {build_fraction_of(event), build_stage_of(event.kind)};
}

// Kinds with a sentence of their own are answered here, several sharing one, and the rest fall
// through to build_step_text.
std::string native_build_progress_text(native_mods::NativeBuildProgress const& event) {
    switch (event.kind) {
        case Kind::DownloadingToolchain: return tr("Downloading the compiler");
        case Kind::BuildingMixinsTool: return tr("Getting the mod tools ready");
        case Kind::DownloadingSource:
        case Kind::RouteChosen:
        case Kind::CheckingDependencyPins: return tr("Getting ready to build");
        case Kind::ApplyingMixins:
        case Kind::ReusingPatchedSource:
        case Kind::CompilingModsOnPrebuilt: return tr("Preparing your mods");
        case Kind::CompilingGame: return tr("Building the game with your mods");
        case Kind::DownloadingModTools: {
            auto total = event.total.value_or(0);
            // The total is rounded up and the done part down, so the count doesn't pass the total:
            // 2,500,000 bytes shows as 3 MB, and a total of 0 or an absent one shows as 1 MB.
            auto up = std::max<std::uint64_t>((total + 999'999) / 1'000'000, 1);
            return i18n::tr_with("Downloading the mod tools: {done} of {total} MB",
                                 {{"done", std::to_string(event.done / 1'000'000)}, {"total", std::to_string(up)}});
        }
        case Kind::KeptModTools: return tr("Using the mod tools already downloaded");
        case Kind::CompilingMod:
            // The number shown is the mod in hand, while the fraction counts those before it: mod
            // 3 of 4 reads "3 of 4" beside a share of 0.5.
            return i18n::tr_with("Building {mod} ({done} of {total})",
                                 {{"mod", event.text},
                                  {"done", std::to_string(event.done)},
                                  {"total", std::to_string(event.total.value_or(0))}});
        default: return native_mods::build_step_text(event);
    }
}

launcher::NativeBuildProgress window_progress(native_mods::NativeBuildProgress const& event) {
    auto [fraction, stage] = native_build_progress_value(event);
    return {native_build_progress_text(event), stage, fraction};
}

// Falls back to the id "varneth" when no instance is chosen, and answers null when no instance has
// the id. The pointer leads into shared.instances, so it must not be kept across a change to that
// list.
instances::Instance const* panel_instance(shared_state::Shared const& shared) {
    auto id = shared.settings.instance.value_or("varneth");
    for (auto const& instance : shared.instances) {
        if (instance.id == id) return &instance;
    }
    return nullptr;
}

// Scans the instance's mods on each call and compares them with those in the version's build;
// known_native_status is the way to a result already worked out. Without a version there are no
// built mods to compare with.
NativeStatus native_status_of(fs::path const& home, std::optional<std::string> const& version) {
    auto current = native_projects::scan_instance_mods(home);
    std::optional<std::vector<native_mods::ModRef>> built;
    if (version) built = native_projects::native_build_mods(*version);
    auto compared = native_projects::compare_mod_refs(current, built);
    using native_projects::ModsComparison;
    // The version is read only after Same, which relies on compare_mod_refs not answering Same
    // when there is no build.
    bool unoptimised = compared == ModsComparison::Same && !native_projects::native_build_is_optimized(*version);
    // A matching but unoptimised build is reported as Differ. The status is the enum's own number,
    // and rows compare it with plain numbers, so the enum's order matters.
    NativeStatus answer{.status = static_cast<std::uint8_t>(unoptimised ? ModsComparison::Differ : compared)};
    // A build that is missing or not optimised is made again whole; one that differs
    // lacks some of the mods.
    if (compared == ModsComparison::NoBuild || unoptimised) {
        // Compared with an empty list, each current mod counts as missing. With mods a and b both
        // in an unoptimised build, both are listed; had the build held only a, the branch below
        // would list b alone.
        answer.needs_build = native_projects::mods_missing_from(current, {});
    } else if (compared == ModsComparison::Differ) {
        answer.needs_build = native_projects::mods_missing_from(current, *built);
    }
    return answer;
}

// Whatever fills the status cache must make its key here, or known_native_status won't find a
// match. No version adds an empty string.
std::string status_key(instances::Instance const& instance, std::optional<std::string> const& version) {
    return parts::instance_mods_key(instance.home) + version.value_or("") + "Optimized";
}

// 255 means the status isn't known yet, and callers then show nothing. A preview status wins over
// the cache.
std::uint8_t known_native_status(NativeReads const& reads, instances::Instance const& instance) {
    auto const& native = reads.native;
    if (native.preview_status != 255) return native.preview_status;
    auto text = status_key(instance, played_version(reads.shared, instance));
    // A different key means the mods or the version changed after the status was worked out, so
    // the old answer is withheld.
    if (native.native_status_cache && *native.native_status_cache->key == text) return native.native_status_cache->status;
    return 255;
}


// No version, a failed read and an absent record all give an empty list, so an empty answer
// doesn't prove that nothing was left out.
std::vector<launcher::NativeLeftOutItem> left_out_items_of(std::optional<std::string> const& version) {
    std::vector<launcher::NativeLeftOutItem> items;
    if (!version) return items;
    auto record = native_mods::read_native_build_record(*version);
    if (!record || !*record) return items;
    for (auto const& entry : (*record)->left_out) items.push_back({entry.id, native_mods::left_out_text(entry)});
    return items;
}

// known_native_status does the key check here: its 255 keeps out items cached for other mods or
// another version.
std::vector<launcher::NativeLeftOutItem> native_left_out_items(NativeReads const& reads) {
    auto const* instance = panel_instance(reads.shared);
    if (!instance || known_native_status(reads, *instance) == 255) return {};
    // A fixed status shown in place of the worked-out one comes without a record.
    auto const& cache = reads.native.native_status_cache;
    if (reads.native.preview_status != 255 || !cache) return {};
    return cache->left_out;
}


// Runs the build and turns its result into the message for the window. The consent step waits for
// the player's answer, so this must not run on the thread that draws the window and takes that
// answer.
launcher::NativeBuildFinished run_window_native_build(instances::Instance const& instance,
                                                      std::string const& base_version, bool back_up_worlds,
                                                      native_mods::NativeBuildProgressSink const& progress,
                                                      launcher::MessageSender const& sender) {
    // The question carries the only copy of its reply, so a window that drops it or is
    // gone answers no and the build stops rather than waiting.
    auto consent = [sender](native_mods::RegistryPlan const& plan) {
        launcher::NativeRegistryConsentRequest request;
        // Only the names are passed on. The count below is the plan's whole crate count, not the
        // sum of these two lists.
        for (auto const& [name, version] : plan.build_scripts) request.build_scripts.push_back(name);
        for (auto const& [name, version] : plan.proc_macros) request.proc_macros.push_back(name);
        request.count = plan.crate_count;
        // The answer's end must be taken before the request is moved into send, since the reply
        // leaves with it.
        auto answer = request.reply.answer();
        if (!sender.send(std::move(request))) return false;
        return answer.get();
    };
    auto built = native_build::native_build_worker(base_version, instance, back_up_worlds, consent, progress);
    // Success carries the build's id and no failed mods. On failure the instance's home is passed
    // along so that finished_with can look for the mod to blame.
    if (built) return {built->build_id, {}};
    return finished_with(built.error(), instance.home);
}

}  // namespace varneth::native_panel
