// The build operations behind the panel: the status cache and its job, the build
// request, the start decision with the parked request, the stop, and the build thread.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fmt/core.h>

#include "content/mod_browser/installed_records.hpp"
#include "runs/native_build/runners.hpp"
#include "content/native_mods/build_log.hpp"
#include "content/native_mods/build_record.hpp"
#include "content/native_mods/build_state.hpp"
#include "content/native_mods/failure_texts.hpp"
#include "content/native_mods/native_fit.hpp"
#include "content/native_mods/notices.hpp"
#include "content/native_projects/build_mods.hpp"
#include "content/native_projects/native_build.hpp"
#include "content/native_toolchain/rust_toolchain.hpp"
#include "game/instances/installed_version.hpp"
#include "game/instances/lookup.hpp"
#include "game/instances/store.hpp"
#include "game/versions/installed_versions.hpp"
#include "game/version_store/version_store.hpp"
#include "services/downloads/jobs.hpp"
#include "services/i18n/i18n.hpp"
#include "window/launcher/workers.hpp"
#include "window/native_panel/native_panel.hpp"
#include "window/native_panel/panel_parts.hpp"
#include "window/native_permission/native_permission.hpp"
#include "window/launcher/version_work.hpp"

namespace varneth::native_panel {

namespace fs = std::filesystem;
using Kind = native_mods::NativeBuildProgress::Kind;

// Calls for the stamp of the mods under this home with no second value. `status_key` puts the
// result first in its text, so a changed stamp makes the cached status miss.
std::string parts::instance_mods_key(fs::path const& home) {
    return native_projects::instance_mods_stamp(home, std::nullopt);
}

// The tag comes from the instance, the installed list and the selected version, and must then
// itself be in the installed list. A tag naming a version that isn't installed gives none, just as
// no tag does.
std::optional<std::string> parts::played_version(shared_state::Shared const& shared, instances::Instance const& instance) {
    auto selected = shared.settings.selected ? std::optional<std::string_view>(*shared.settings.selected) : std::nullopt;
    auto tag = instances::instance_version_tag(instance, shared.installed_versions, selected);
    auto const& installed = shared.installed_versions;
    if (!tag || std::find(installed.begin(), installed.end(), *tag) == installed.end()) return std::nullopt;
    return tag;
}

namespace {

using parts::on;
using parts::tr;

// The switched-on packages whose native code a build runs (the scan's digest marks them).
std::vector<native_mods::ModRef> turned_on_native_mods(fs::path const& home) {
    auto mods = native_projects::scan_instance_mods(home);
    std::erase_if(mods, [](native_mods::ModRef const& ref) { return !ref.sha256; });
    return mods;
}

// Why the last preparation failed, for the build's refusal and its log.
std::string preparation_reason(Launcher const& launcher) {
    // The details win over the shorter notice. With neither, the text is empty, yet `start_build`
    // still passes it on as a failure: it is the pair being there that marks the failure, not the
    // words in it.
    if (!launcher.playing.prepare_notice_details.empty()) return launcher.playing.prepare_notice_details;
    return launcher.playing.prepare_notice.value_or("");
}

// `logged` false leaves the build log alone: it is another build's, or it failed already.
void refuse(Launcher& launcher, std::string text, bool logged = true) {
    // Ends the attempt on the UI side. `build_status` has to go, because `request_native_build`
    // returns at once while it is set and the player could not ask again.
    auto& native = launcher.native;
    native.build_status.reset();
    native.build_error.reset();
    // With `logged` false a default `Result<void>` stands in for the append. It counts as success,
    // so the log view's preset is left as it is.
    if (auto appended = logged ? native_mods::append_native_build_log(text) : Result<void>{}; !appended) {
        launcher.build_log.preset = appended.error();
    }
    launcher.build_log.reload = true;
    // The copy comes before the move: the same text goes to both fields, and `text` is spent after
    // the next line.
    native.build_refusal = text;
    native.build_error = std::move(text);
}

// `start_build` puts both the request and its present state through this one conversion, so the
// check gets two forms built alike. The permission's time travels as text in `first`, which stays
// unset when there is none.
native_permission::BuildRequest check_form(NativeBuildRequest const& request) {
    native_permission::BuildRequest form;
    form.flag_a = request.back_up_worlds;
    form.target = request.instance;
    if (request.allowed_at) form.first = std::to_string(*request.allowed_at);
    form.base_version = request.base_version;
    form.waited_version = request.version_to_prepare;
    return form;
}

// The instance and the version are taken by value because the detached thread outlives this call.
// Nothing is returned: progress and the final result reach the window as messages through
// `sender`.
void start_build_thread(Launcher& launcher, instances::Instance instance, std::string base_version,
                        bool back_up_worlds) {
    auto sender = launcher.message_sender();
    // A build function supplied by the context's services is used as it is. Only when that is
    // empty does the window's own runner step in, and it needs the sender as well, to put its
    // consent question.
    auto run = launcher.context.services.run_native_build;
    if (!run) {
        run = [sender](instances::Instance const& instance, std::string const& base, bool back_up,
                       native_mods::NativeBuildProgressSink const& progress) {
            return run_window_native_build(instance, base, back_up, progress, sender);
        };
    }
    auto started = launcher::spawn_detached([run, sender, instance = std::move(instance), base = std::move(base_version),
                                             back_up_worlds] {
        // A closed window drops the step.
        auto sink = [&sender](native_mods::NativeBuildProgress const& event) { sender.send(window_progress(event)); };
        // The sink holds the thread's own `sender` by reference, which is sound only because `run`
        // uses it before this lambda ends. The result is sent last, after the progress `run`
        // reports while it works.
        sender.send(run(instance, base, back_up_worlds, sink));
    });
    if (!started) {
        // `start_build` has already set the status to starting. With no thread no finishing
        // message will come to clear it, so it is cleared here, or each later request would be
        // turned away.
        launcher.native.build_status.reset();
        std::fprintf(stderr, "Varneth: %s\n", started.error().c_str());
        launcher.native.build_error = tr("Varneth couldn't start the work: the computer has no thread to spare. Try again.");
    }
}

}  // namespace

// Starts from the general message with no mods named, then refines it by the kind of error. A kind
// handled by neither branch keeps that first answer.
launcher::NativeBuildFinished finished_with(native_projects::NativeBuildError const& error,
                                            fs::path const& game_folder) {
    launcher::NativeBuildFinished finished{fail(native_projects::not_prepared_message(error, false)), {}};
    if (error.kind == native_projects::NativeBuildError::Kind::WorldsNeedBackup) {
        auto const& worlds = error.worlds;
        finished.failed_mods = worlds.failed_mods;
        // The question carries the number of worlds and of failed mods, not the lists. The failed
        // mods themselves travel beside it in `finished.failed_mods`.
        finished.worlds = launcher::WorldsQuestion{worlds.worlds.size(), worlds.mods, worlds.failed_mods.size(),
                                                   worlds.backups, worlds.version};
    } else if (error.kind == native_projects::NativeBuildError::Kind::Message) {
        // A refusal tells the player to switch the mod off: the card offers it.
        std::vector<std::string> ids;
        // The message is searched for the ids of the mods now in the game folder, so a mod that
        // the scan doesn't find there can't be named by the card.
        for (auto const& mod : native_projects::scan_instance_mods(game_folder)) ids.push_back(mod.id);
        // A compile failure is looked for first, and a refusal only if that finds no mod. The
        // first case keeps the general message as outcome, the second replaces it. With neither,
        // no mod is named.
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

// Three stages, 0 to 2: a toolchain download falls to the default 0, `CompilingMod` gives 1 and
// `Finished` gives 2. A kind not listed here therefore shows as the first stage.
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

// None means that no share can be told, which differs from 0. A missing or zero total gives none,
// so `share` never divides by zero.
std::optional<float> build_fraction_of(native_mods::NativeBuildProgress const& event) {
    auto share = [](std::uint64_t done, std::uint64_t total) {
        return static_cast<float>(done) / static_cast<float>(total);
    };
    switch (event.kind) {
        case Kind::DownloadingToolchain: return event.fraction;
        case Kind::CompilingGame:
        case Kind::DownloadingModTools:
            if (event.total && *event.total > 0) return share(event.done, *event.total);
            return std::nullopt;
        // The mod named is the one being compiled: those before it are done.
        case Kind::CompilingMod:
            // With `done` 3 of 4, two mods are finished and the fraction is 2 / 4 = 0.5. The test
            // for 0 is needed because `done` is unsigned and 0 - 1 would wrap to a huge number.
            if (event.total && *event.total > 0) return share(event.done > 0 ? event.done - 1 : 0, *event.total);
            return std::nullopt;
        case Kind::KeptModTools:
        case Kind::Finished: return 1.0F;
        default: return std::nullopt;
    }
}

}  // namespace

std::pair<std::optional<float>, std::uint8_t> native_build_progress_value(native_mods::NativeBuildProgress const& event) {
    return {build_fraction_of(event), build_stage_of(event.kind)};
}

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
            // Adding 999,999 before the division rounds up: 2,500,000 bytes give 3 MB. A missing
            // total counts as 0 and would give 0 MB, so `max` lifts it to 1.
            auto up = std::max<std::uint64_t>((total + 999'999) / 1'000'000, 1);
            return i18n::tr_with("Downloading the mod tools: {done} of {total} MB",
                                 {{"done", std::to_string(event.done / 1'000'000)}, {"total", std::to_string(up)}});
        }
        case Kind::KeptModTools: return tr("Using the mod tools already downloaded");
        case Kind::CompilingMod:
            // The text shows `done` as it came, unlike the fraction: for the third mod of four it
            // says 3 of 4 while the bar stands at 0.5.
            return i18n::tr_with("Building {mod} ({done} of {total})",
                                 {{"mod", event.text},
                                  {"done", std::to_string(event.done)},
                                  {"total", std::to_string(event.total.value_or(0))}});
        default: return native_mods::build_step_text(event);
    }
}

launcher::NativeBuildProgress window_progress(native_mods::NativeBuildProgress const& event) {
    // The pair holds the fraction first and the stage second, while the window's struct takes the
    // text, the stage and then the fraction.
    auto [fraction, stage] = native_build_progress_value(event);
    return {native_build_progress_text(event), stage, fraction};
}

// The pointer leads into `shared.instances`, so it holds only until that list changes. An id that
// is set but matches no instance gives null, with no fallback to another one.
instances::Instance const* panel_instance(shared_state::Shared const& shared) {
    auto id = shared.settings.instance.value_or("varneth");
    for (auto const& instance : shared.instances) {
        if (instance.id == id) return &instance;
    }
    return nullptr;
}

// Takes plain values and no `Launcher`, so that the status job can run it off the UI thread. It
// scans the mods and reads the build's list anew on each call.
NativeStatus native_status_of(fs::path const& home, std::optional<std::string> const& version) {
    auto current = native_projects::scan_instance_mods(home);
    std::optional<std::vector<native_mods::ModRef>> built;
    if (version) built = native_projects::native_build_mods(*version);
    auto compared = native_projects::compare_mod_refs(current, built);
    using native_projects::ModsComparison;
    // `version` is read here only after a `Same`, which relies on that result coming from a real
    // list of built mods, and such a list is read only when there is a version.
    bool unoptimised = compared == ModsComparison::Same && !native_projects::native_build_is_optimized(*version);
    // The status is the number of the `ModsComparison` value, and an unoptimised match is reported
    // as `Differ`. The number 255 means "not known yet" elsewhere, so no value of that enum may
    // use it.
    NativeStatus answer{.status = static_cast<std::uint8_t>(unoptimised ? ModsComparison::Differ : compared)};
    // A build that is missing or not optimised is made again whole; one that differs
    // lacks some of the mods.
    if (compared == ModsComparison::NoBuild || unoptimised) {
        // The comparison is with an empty list, not with what the build holds, since an
        // unoptimised build may hold all the mods and still has to be made again.
        answer.needs_build = native_projects::mods_missing_from(current, {});
    } else if (compared == ModsComparison::Differ) {
        answer.needs_build = native_projects::mods_missing_from(current, *built);
    }
    return answer;
}

namespace {

// The status job's key: the instance's native packages, the version it plays and the
// build profile.
std::string status_key(instances::Instance const& instance, std::optional<std::string> const& version) {
    return parts::instance_mods_key(instance.home) + version.value_or("") + "Optimized";
}

}  // namespace

// Reads only: it starts no job and changes no cache, unlike `instance_native_status`. A fixed
// preview status comes first. After that the cached status counts only if its key text matches,
// and 255 stands for unknown.
std::uint8_t known_native_status(NativeReads const& reads, instances::Instance const& instance) {
    auto const& native = reads.native;
    if (native.preview_status != 255) return native.preview_status;
    auto text = status_key(instance, parts::played_version(reads.shared, instance));
    if (native.native_status_cache && *native.native_status_cache->key == text) return native.native_status_cache->status;
    return 255;
}

// Answers from the cache where the key matches, else starts a job and answers 255 for now. A later
// call with the same key finds the job's result once its message has been handled.
std::uint8_t instance_native_status(Launcher& launcher, instances::Instance const& instance) {
    auto& native = launcher.native;
    // The build request hook gets its default here, on the first call, unless something else has
    // been set already.
    if (!native.request_build) native.request_build = request_native_build;
    if (native.preview_status != 255) return native.preview_status;
    auto version = parts::played_version(launcher.shared, instance);
    auto text = status_key(instance, version);
    if (native.native_status_cache && *native.native_status_cache->key == text) return native.native_status_cache->status;
    // The text tells whether the entry fits the instance, while the pointer tells which job it
    // belongs to. If the key goes from A to B and back to A, the third entry has the text of the
    // first but a new pointer, so the first job's late answer is dropped.
    auto key = std::make_shared<std::string const>(std::move(text));
    // Stored before the thread starts, so that calls made while the job runs find this key with
    // 255 and don't start a second job for it.
    native.native_status_cache = launcher::NativeStatusEntry{.key = key, .status = 255};
    auto sender = launcher.aux_sender();
    auto started = launcher::spawn_detached([sender, key, home = instance.home, version] {
        auto answer = native_status_of(home, version);
        auto left_out = left_out_items_of(version);
        // The job doesn't touch the launcher itself. It sends a task that gets the `Launcher` as
        // its argument and fills the status, the missing mods and the left-out list together.
        sender.send(launcher::WindowTask{[key, answer = std::move(answer), left_out = std::move(left_out)](Launcher& l) mutable {
            // Kept only for the very key it was started with.
            if (!l.native.native_status_cache || l.native.native_status_cache->key != key) return;
            l.native.native_status_cache->status = answer.status;
            l.native.native_status_cache->needs_build = std::move(answer.needs_build);
            l.native.native_status_cache->left_out = std::move(left_out);
        }});
    });
    if (!started) {
        // Without a thread the same work is done on the spot. It holds up the caller, but the
        // entry is filled and the return below gives the real status instead of 255.
        auto answer = native_status_of(instance.home, version);
        native.native_status_cache->status = answer.status;
        native.native_status_cache->needs_build = std::move(answer.needs_build);
        native.native_status_cache->left_out = left_out_items_of(version);
    }
    return native.native_status_cache->status;
}

std::vector<launcher::NativeLeftOutItem> left_out_items_of(std::optional<std::string> const& version) {
    std::vector<launcher::NativeLeftOutItem> items;
    if (!version) return items;
    auto record = native_mods::read_native_build_record(*version);
    // The first test catches a record that couldn't be read, the second a version that has none.
    // Both give an empty list, and the error isn't passed on.
    if (!record || !*record) return items;
    for (auto const& entry : (*record)->left_out) items.push_back({entry.id, native_mods::left_out_text(entry)});
    return items;
}

std::vector<launcher::NativeLeftOutItem> native_left_out_items(NativeReads const& reads) {
    auto const* instance = panel_instance(reads.shared);
    // A known status shows that the cache key fits this instance. Without that test, the list of
    // another instance or version could be shown here.
    if (!instance || known_native_status(reads, *instance) == 255) return {};
    // A fixed status shown in place of the worked-out one comes without a record.
    auto const& cache = reads.native.native_status_cache;
    if (reads.native.preview_status != 255 || !cache) return {};
    return cache->left_out;
}

void open_native_consent(Launcher& launcher) {
    // Drops any request kept from an earlier prompt. A caller that wants its own request kept must
    // therefore store it after this call, as `request_native_build` does.
    launcher.native.pending_build_request.reset();
    auto const* instance = panel_instance(launcher.shared);
    auto home = instance ? instance->home : fs::path();
    std::vector<std::string> keys;
    for (auto const& ref : turned_on_native_mods(home)) keys.push_back(ref.id);
    launcher::permission::BuildInstance asked{.keys = keys, .home = home};
    // Allow asks for the build again, now with the permission: the request kept while
    // the prompt was open, or the instance's build on its own version.
    asked.build = [](Launcher& l) {
        // The exchange empties the slot as it reads it, so a kept request is used once. If nothing
        // was kept, a default `PendingBuildRequest` takes its place.
        auto pending = std::exchange(l.native.pending_build_request, std::nullopt).value_or(launcher::PendingBuildRequest{});
        request_native_build(l, pending.version, pending.back_up_worlds);
    };
    launcher.permission.native_prompt = std::move(asked);
}

// The gates come in a fixed order: a build under way, the permission, a version to build on, the
// installed mods. Only a request that passes them all reaches `start_build`.
void request_native_build(Launcher& launcher, std::optional<std::string> const& version, bool back_up_worlds) {
    auto& native = launcher.native;
    // The status is set both while a build runs and while a request waits for its game data, so
    // either one makes a second request do nothing.
    if (native.build_status) return;
    if (!launcher.shared.settings.native_mods_allowed_at) {
        open_native_consent(launcher);
        // Must follow `open_native_consent`, which clears this very field. In the other order,
        // Allow would forget the version and the choice about backups.
        native.pending_build_request = launcher::PendingBuildRequest{version, back_up_worlds};
        return;
    }
    launcher.permission.native_prompt.reset();
    native.build_error.reset();
    native.build_failed_mods.clear();
    native.worlds_question.reset();
    native.build_notice.reset();
    launcher.build_log.preset.reset();
    launcher.chrome.update([](frame::ChromeState& chrome) { chrome.build_log_available = true; });
    // The request begins a new build log, unless another build holds it and writes its
    // own there; a log that can't be begun is the log view's error.
    auto begun = native_mods::clear_native_build_log_if_idle();
    if (!begun) launcher.build_log.preset = begun.error();
    // True only if the log was idle and could be cleared. Otherwise the refusals below reach the
    // panel without adding a line to the log.
    bool log_ours = begun && *begun;
    // The build is for the instance settings.json selects now, as the command line's is.
    auto instance = instances::current_instance();
    native.build_instance = instance.id;
    std::optional<std::string> base = version;
    if (!base) {
        base = native_mods::native_build_for(parts::played_version(launcher.shared, instance), launcher.shared.installed_versions,
                                             native_mods::IgnoreGiven::No);
    }
    if (!base) {
        refuse(launcher, tr("Install Varneth first."), log_ours);
        return;
    }
    // A broken or missing mod is said here, before anything is prepared or downloaded.
    if (auto checked = native_projects::check_installed_native_mods(instance.home); !checked) {
        refuse(launcher, checked.error(), log_ours);
        return;
    }
    NativeBuildRequest request;
    request.instance = instance.id;
    request.base_version = versions::resolve_version_name(*base);
    // The two versions start out the same and part only when the base needs preparation: then the
    // other version is prepared, while the build still runs on `base_version`.
    request.version_to_prepare = request.base_version;
    auto needs = version_store::native_build_base(request.base_version);
    if (auto const* prepare = std::get_if<version_store::NativeBuildBase::NeedsPreparation>(&needs.state)) {
        request.version_to_prepare = prepare->version;
    }
    request.back_up_worlds = back_up_worlds;
    // Records the permission as it stood at the request. `start_build` sets it beside the setting
    // of the moment, which may have changed during a wait.
    request.allowed_at = launcher.shared.settings.native_mods_allowed_at;
    start_build(launcher, std::move(request));
}

// Parks the request in `pending_build` with a check that can be run again and again. The check
// reads the parked request without testing for it, so it may run only while one is there.
void set_build_request(Launcher& launcher, NativeBuildRequest request) {
    auto& native = launcher.native;
    native.pending_build = std::move(request);
    native.build_status = tr("Getting ready…");
    native.parked_check = [](Launcher& l) {
        auto const& parked = *l.native.pending_build;
        // A running operation matters only if it is on one of the request's two versions. Any
        // preparation holds the request back, whatever its version.
        bool installing = l.operations.running() && (*l.operations.running() == parked.version_to_prepare ||
                                                *l.operations.running() == parked.base_version);
        if (l.playing.preparing() || installing) return;
        // What it waited for has ended: the data is there, or the preparation failed.
        auto again = *std::exchange(l.native.pending_build, std::nullopt);
        l.native.build_status.reset();
        // Filled whenever this request started the preparation, without testing how that went. The
        // check in `start_build` gets it together with the means to ask whether the base is ready.
        std::optional<std::pair<std::string, std::string>> failed;
        // A failed preparation leaves its reason in the preparation's own notice: the
        // preparation's words when it said any, else the notice's sentence.
        if (again.preparation_started) failed = std::pair(again.version_to_prepare, preparation_reason(l));
        start_build(l, std::move(again), std::move(failed));
    };
}

// Has four ways out: refuse, park the request, start a preparation and park, or start the build. A
// parked request comes back through here, so each decision is made on the state of that moment.
void start_build(Launcher& launcher, NativeBuildRequest request, std::optional<std::pair<std::string, std::string>> failed) {
    // The failure now travels in `failed`. With the flag cleared, a request parked again won't
    // report the same preparation a second time.
    if (failed) request.preparation_started = false;
    // The instances are read anew, as the chosen one may be gone after a wait. `instance` points
    // into `all`, which must live until the build thread has taken its copy.
    auto all = instances::all_instances();
    auto const* instance = [&]() -> instances::Instance const* {
        for (auto const& entry : all) {
            if (entry.id == request.instance) return &entry;
        }
        return nullptr;
    }();
    // Stays empty if the instance no longer exists or the permission is missing, and the check is
    // then given no present state at all.
    std::optional<native_permission::CurrentBuildRequest> current;
    // The plan as the instance and the permission stand now.
    if (instance && launcher.shared.settings.native_mods_allowed_at) {
        // Only the permission is renewed in this copy. The versions and the backup choice stay
        // those of the request.
        auto now = request;
        now.allowed_at = launcher.shared.settings.native_mods_allowed_at;
        current = native_permission::CurrentBuildRequest{check_form(now), std::nullopt, failed, false};
        // Any preparation holds the game data: the build waits for it to end.
        current->preparation_queued = bool(launcher.playing.preparing());
        if (launcher.operations.running()) current->preparing_version = *launcher.operations.running();
    }
    auto ready = [](std::string const& base) {
        return std::holds_alternative<version_store::NativeBuildBase::Ready>(version_store::native_build_base(base).state);
    };
    auto verdict = native_permission::pending_build_check(check_form(request), current, ready);
    if (auto const* stopped = std::get_if<native_permission::verdict::Stopped>(&verdict)) {
        refuse(launcher, stopped->message);
        return;
    }
    if (std::holds_alternative<native_permission::verdict::KeepWaiting>(verdict)) {
        set_build_request(launcher, std::move(request));
        return;
    }
    if (std::holds_alternative<native_permission::verdict::PrepareBase>(verdict)) {
        auto const& prepare = launcher.native.start_preparation;
        // A missing hook and a hook that returns false are handled alike: both go on to the second
        // decision below.
        if (prepare && prepare(launcher, request.version_to_prepare)) {
            // Set before the request is moved into the parking slot, since the parked check reads
            // it to know whether to hand on a reason.
            request.preparation_started = true;
            set_build_request(launcher, std::move(request));
            return;
        }
        // Decided once more with the failure, which refuses: a preparation that did not
        // start is never asked for again in a loop.
        auto version = request.version_to_prepare;
        // The version was copied out first because this same call moves the request, and C++ sets
        // no order for evaluating arguments. Passing the failure also clears `preparation_started`
        // in the nested call.
        start_build(launcher, std::move(request), std::pair(version, preparation_reason(launcher)));
        return;
    }
    auto& native = launcher.native;
    native.build_status.reset();
    native.build_refusal.reset();
    // Cleared before the thread starts. Done later, it could wipe out a stop asked of this very
    // build.
    native_mods::clear_build_cancel();
    native.build_status = tr("Starting the build");
    native.build_progress.reset();
    native.build_stop_requested = false;
    native.build_notice.reset();
    // A first build fetches the pinned compiler before anything compiles; the panel says
    // so, with its size.
    native.first_build_download.reset();
    if (!native_toolchain::installed_rust_toolchain()) native.first_build_download = native_permission::compiler_download_size();
    start_build_thread(launcher, *instance, request.base_version, request.back_up_worlds);
}

// Runs on the build thread and may block there, as the consent question waits for the player. All
// it exchanges with the window goes through `sender` and `progress`.
launcher::NativeBuildFinished run_window_native_build(instances::Instance const& instance,
                                                      std::string const& base_version, bool back_up_worlds,
                                                      native_mods::NativeBuildProgressSink const& progress,
                                                      launcher::MessageSender const& sender) {
    // The question carries the only copy of its reply, so a window that drops it or is
    // gone answers no and the build stops rather than waiting.
    auto consent = [sender](native_mods::RegistryPlan const& plan) {
        launcher::NativeRegistryConsentRequest request;
        for (auto const& [name, version] : plan.build_scripts) request.build_scripts.push_back(name + " " + version);
        for (auto const& [name, version] : plan.proc_macros) request.proc_macros.push_back(name + " " + version);
        request.count = plan.crate_count;
        // The answer's end is taken before the request is moved into the message, for afterwards
        // `request.reply` belongs to the window. If the send fails, the result is no at once,
        // without a wait.
        auto answer = request.reply.answer();
        if (!sender.send(std::move(request))) return false;
        return answer.get();
    };
    auto built = native_build::native_build_worker(base_version, instance, back_up_worlds, consent, progress);
    if (built) return {built->build_id, {}};
    // The instance's home goes along because a failure text is matched against the mods installed
    // there.
    return finished_with(built.error(), instance.home);
}

}  // namespace varneth::native_panel
