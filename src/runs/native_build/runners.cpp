/*
 * Runs native mod builds for an instance or a given mod folder, and exports server builds. The
 * instance roads meet in `run_for_instance`: trust check, guard, mod folder and plan check, then
 * `run_driver_loop`, which repeats the build with a growing list of left-out mods, and last
 * `select_native_build`, which points the instance at the result. The export road makes a single
 * attempt and copies the build to a new folder. Both roads share the build log and the cancel
 * flag, and reset the log only after waiting for the data folder's lock.
 */
#include "runs/native_build/runners.hpp"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include "base/files.hpp"
#include "content/native_imports/build_base.hpp"
#include "content/native_imports/copy_build.hpp"
#include "content/native_mods/build_lock.hpp"
#include "content/native_mods/build_log.hpp"
#include "content/native_mods/build_state.hpp"
#include "content/native_mods/installed_mods.hpp"
#include "content/native_mods/native_folders.hpp"
#include "content/native_mods/native_trust.hpp"
#include "content/native_mods/verdicts.hpp"
#include "content/native_projects/planning.hpp"
#include "game/instances/lookup.hpp"
#include "runs/launch/launch_jars.hpp"
#include "game/instances/versions.hpp"
#include "game/versions/installed_versions.hpp"
#include "game/versions/version_tags.hpp"
#include "runs/cache_cleanup/cache_cleanup.hpp"
#include "services/data_location/paths.hpp"
#include "services/settings/settings_file.hpp"
#include "services/i18n/i18n.hpp"

namespace varneth::native_build {

namespace {

namespace fs = std::filesystem;
using native_mods::LeftOut;
using native_mods::NativeBuildProgress;
using ErrorKind = NativeBuildError::Kind;

// A function-local static gives the whole process one mutex, made on first use; the language makes
// that first use thread-safe.
std::mutex& build_mutex() {
    static std::mutex mutex;
    return mutex;
}

// An empty sink is allowed: the event is then dropped.
void send(native_mods::NativeBuildProgressSink const& progress, NativeBuildProgress event) {
    if (progress) {
        progress(event);
    }
}

tl::unexpected<NativeBuildError> refuse(ErrorKind kind) { return tl::unexpected(NativeBuildError::of(kind)); }

// What one build holds while it runs: the process's build mutex (not on the export
// road) and the data folder's build lock.
struct BuildGuard {
    // Declared before the lock so that it is destroyed after it: the next thread to get the mutex
    // finds this build's lock object already gone.
    std::unique_lock<std::mutex> mutex;
    native_mods::NativeBuildLock lock;
};

// Takes the mutex first and the folder's lock second, then checks the permission and resets the
// log. An early return destroys the guard and so gives back what was taken up to then.
Result<BuildGuard, NativeBuildError> acquire_build_guard(bool take_mutex,
                                                         native_mods::NativeBuildProgressSink const& progress) {
    BuildGuard guard;
    if (take_mutex) {
        // Tried once before the loop, so a build that needn't wait sends no CleaningUp step and
        // one that waits sends it a single time.
        guard.mutex = std::unique_lock(build_mutex(), std::try_to_lock);
        if (!guard.mutex.owns_lock()) {
            send(progress, {.kind = NativeBuildProgress::Kind::CleaningUp});
            // Polls instead of blocking in `lock()`, so that a stop is noticed within about 100 ms
            // while another build runs.
            while (!guard.mutex.try_lock()) {
                TRY(native_mods::check_build_cancelled());
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        }
        TRY(native_mods::check_build_cancelled());
    }
    guard.lock = TRY(native_mods::wait_for_native_build_lock(progress));
    // The permission may have been taken back while the build waited.
    if (!native_mods::native_trust_setting()) {
        return refuse(ErrorKind::NotTrusted);
    }
    // Done only with the lock held; earlier, it would wipe the log of a build that is still
    // running.
    TRY(native_mods::reset_native_build_log());
    return guard;
}

// The plan of the mods is worked out before anything is built, so a mod that can't be
// planned stops the build with the planner's reason; the plan itself is not kept.
Result<void, NativeBuildError> precheck_native_plan(bool skip_plan_check, fs::path const& folder,
                                                    std::string const& version) {
    TRY(native_mods::check_build_cancelled());
    if (skip_plan_check) {
        return {};
    }
    auto plan = native_projects::plan_native_build(folder, version);
    // Asked before the plan's error is looked at, so a stop during planning is reported as a stop
    // and not as a planning failure.
    TRY(native_mods::check_build_cancelled());
    if (!plan) {
        return tl::unexpected(NativeBuildError(plan.error().text()));
    }
    return {};
}

// Every mod left out so far, one line each, then a blank line and the reason.
NativeBuildError prefix_left_out_texts(NativeBuildError const& error, std::vector<LeftOut> const& left_out) {
    // The new error is made from the text alone, so the old one's list and world details don't go
    // with it. Callers that need those must return the original error.
    if (left_out.empty()) {
        return NativeBuildError(error.text());
    }
    std::string text;
    for (auto const& entry : left_out) {
        text += native_mods::left_out_text(entry) + "\n";
    }
    // Each entry already ends in a line feed, so one more makes the blank line: two mods give
    // "first\nsecond\n\nreason".
    return NativeBuildError(text + "\n" + error.text());
}

// `folder` decides where the mods come from: a given one is built as it is, otherwise the
// instance's own mods are staged. The guard lives until the function returns, so selecting the
// build, the log's last line and the pruning all happen under it.
Result<RunnerOutcome, NativeBuildError> run_for_instance(std::string const& version,
                                                          std::optional<fs::path> const& folder,
                                                          instances::Instance const& instance,
                                                          RunnerOptions const& options,
                                                          native_mods::NativeBuildProgressSink const& progress) {
    // The window clears the flag itself before its worker starts, so a stop pressed
    // meanwhile is kept.
    if (options.command_line) {
        native_mods::clear_build_cancel();
    }
    // Checked before any waiting, so a run without permission neither queues behind another build
    // nor resets its log.
    if (!native_mods::native_trust_setting()) {
        return refuse(ErrorKind::NotTrusted);
    }
    auto guard = TRY(acquire_build_guard(true, progress));
    // A lambda, so that each early return inside it, those of `TRY` included, still reaches the
    // log line and the pruning below.
    auto result = [&]() -> Result<RunnerOutcome, NativeBuildError> {
        fs::path mods;
        if (folder) {
            mods = *folder;
        } else {
            // Comes before staging, so that the staged folder reflects what was left out here.
            native_mods::leave_out_old_native_mods(instance.home);
            mods = TRY(native_mods::stage_instance_native_mods(instance.home));
        }
        // A folder given by the caller skips this check whatever the options say.
        TRY(precheck_native_plan(options.skip_plan_check || folder.has_value(), mods, version));
        std::vector<LeftOut> left_out;
        // Called once per attempt with the list as it stands then. The version, folder and consent
        // stay the same, so attempts differ in their input only by the mods left out.
        auto drive = [&](std::vector<LeftOut> const& so_far) {
            return native_projects::plan_and_build_native(version, mods, false,
                                                          {.consent = options.consent,
                                                           .worlds_home = instance.home,
                                                           .left_out = so_far,
                                                           .allow_jar_downloads = false,
                                                           .back_up_worlds = options.back_up_worlds},
                                                          progress);
        };
        auto outcome = run_driver_loop(drive, left_out, progress);
        if (!outcome) {
            auto error = std::move(outcome.error());
            // Adds the instance's current build and version, from which `native_build_error_text`
            // names the build to stay on.
            if (error.kind == ErrorKind::WorldsNeedBackup) {
                error.worlds.current_build = native_imports::native_build_of_instance(instance);
                error.worlds.version = version;
            }
            return tl::unexpected(std::move(error));
        }
        // The last point where a stop keeps the instance on its old build; the next statement
        // selects the new one.
        TRY(native_mods::check_build_cancelled());
        // The third member stays empty when the instance now uses this build, else it names the
        // version the instance was switched to meanwhile.
        RunnerOutcome done{outcome->build_id, outcome->left_out, TRY(select_native_build(instance, outcome->build_id))};
        // An outcome that needed no building sends no Finished step, though it is selected like
        // any other.
        if (outcome->built) {
            send(progress, {.kind = NativeBuildProgress::Kind::Finished, .done = outcome->seconds});
        }
        return done;
    }();
    if (result) {
        (void)native_mods::append_native_build_log(std::string(i18n::tr("Build completed.")));
    } else {
        (void)native_mods::append_native_build_log(
            i18n::tr_with("The build failed: {why}",
                          {{"why", native_projects::not_prepared_message(result.error(), options.command_line)}}));
    }
    // Runs after failures as well as successes, and takes the guard's lock, which is still held
    // here.
    cache_cleanup::prune_native_targets_after_build(guard.lock);
    return result;
}

// Whether `path` is `folder` or lies below it, component by component.
bool lies_in(fs::path const& path, fs::path const& folder) {
    // Compares whole components, so `/a/b/c` lies in `/a/b` but `/a/bc` doesn't. The form with
    // both ends stops at the shorter path. An empty folder would match every path; the caller
    // passes canonical ones.
    auto [end, _] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return end == folder.end();
}

// The export path made absolute through its parent, refused while it exists, has no
// last component or lies in the launcher's managed folders.
Result<fs::path> checked_export_path(fs::path const& export_folder) {
    std::error_code error;
    // `symlink_status` doesn't follow links, so a link whose target is gone still counts as
    // existing and is refused.
    auto status = fs::symlink_status(export_folder, error);
    if (!error && status.type() != fs::file_type::not_found) {
        return fail(i18n::tr_with("{path} already exists. Move it away, or build into another folder.",
                                  {{"path", export_folder.string()}}));
    }
    // A path that ends in a slash, such as `out/`, has an empty last component and is refused here
    // too.
    auto name = export_folder.filename();
    if (name.empty() || name == "." || name == "..") {
        return fail(std::string(i18n::tr("Choose a new folder for the server export.")));
    }
    auto parent = export_folder.parent_path();
    // A bare name such as `export` has no parent, and means a folder in the working folder.
    if (parent.empty()) {
        parent = ".";
    }
    // `canonical` fails on a path that doesn't exist, so the parent is created first. The export
    // folder itself isn't created here.
    TRY(base::create_folders(parent, FailureText::ReasonOnly));
    auto resolved = fs::canonical(parent, error);
    if (error) {
        return fail(error.message());
    }
    // With the parent's links resolved, a link that leads into a managed folder is caught by the
    // comparison below.
    auto path = resolved / name;
    for (auto const& managed : {versions::versions_dir(), native_mods::native_folder()}) {
        auto real = fs::canonical(managed, error);
        // A managed folder that can't be resolved, for instance because it doesn't exist yet, is
        // passed over.
        if (error) {
            continue;
        }
        if (lies_in(path, real)) {
            return fail(std::string(i18n::tr("Export the server outside the launcher's managed folders.")));
        }
    }
    return path;
}

// The jars a server build's mods name, into the game's own jar cache, where the
// engine finds them.
Result<void> fetch_server_jars(std::vector<port::jar_cache::WantedJar> const& jars, bool allow_downloads) {
    // Without the caller's permission the policy keeps its default kind, and only the kind is
    // changed here.
    port::jar_cache::JarDownloadPolicy policy;
    if (allow_downloads) {
        policy.kind = port::jar_cache::JarDownloadPolicy::Kind::Allowed;
    }
    return launch::fetch_wanted_jars(data_location::varneth_home(), jars, policy);
}

}  // namespace

// Calls `drive` until it succeeds or fails for good. The loop ends because each further attempt
// needs at least one mod not yet in `left_out`. That list belongs to the caller and keeps what was
// added, even when the result is an error.
Result<native_projects::NativeBuildOutcome, NativeBuildError> run_driver_loop(
    DriverRun const& drive, std::vector<LeftOut>& left_out, native_mods::NativeBuildProgressSink const& progress) {
    int retries = 0;
    while (true) {
        auto outcome = drive(left_out);
        if (outcome) {
            // Entries already in `left_out` were announced when they were added, so only those
            // this last attempt left out by itself are logged and sent.
            for (auto const& entry : outcome->left_out) {
                if (!native_mods::left_out_contains(entry, left_out)) {
                    native_mods::log_build_warning(native_mods::left_out_text(entry));
                    send(progress, {.kind = NativeBuildProgress::Kind::LeftOut, .left_out = entry});
                }
            }
            return outcome;
        }
        auto const& error = outcome.error();
        switch (error.kind) {
            case ErrorKind::LeftOutRetry: {
                std::vector<LeftOut> fresh;
                for (auto const& entry : error.left_out) {
                    if (!native_mods::left_out_contains(entry, left_out)) {
                        fresh.push_back(entry);
                    }
                }
                // Nothing new to leave out means the next attempt would get the same list and
                // could fail the same way without end.
                if (fresh.empty()) {
                    return tl::unexpected(prefix_left_out_texts(error, left_out));
                }
                // Only failures after a build count, as `++retries` isn't reached for the others.
                // Three of them lead to another attempt and the fourth ends the loop.
                if (error.after_build && ++retries >= 4) {
                    return tl::unexpected(prefix_left_out_texts(error, left_out));
                }
                for (auto& entry : fresh) {
                    native_mods::log_build_warning(native_mods::left_out_text(entry));
                    send(progress, {.kind = NativeBuildProgress::Kind::LeftOut, .left_out = entry});
                    // Moved last, because the log line and the event above still read the entry.
                    left_out.push_back(std::move(entry));
                }
                continue;
            }
            // Passed on whole, since callers act on the kind and, for worlds that need a backup,
            // on the details in `worlds`.
            case ErrorKind::NotTrusted:
            case ErrorKind::WorldsNeedBackup:
            case ErrorKind::NotPrepared:
                return tl::unexpected(error);
            case ErrorKind::NoMods:
                // With nothing left out the error keeps its kind; otherwise the reader needs the
                // list to see why no mods remain.
                return tl::unexpected(left_out.empty() ? error : prefix_left_out_texts(error, left_out));
            case ErrorKind::Message:
                // A stop is told from other messages by this exact text, and is returned without
                // the left-out list. The wording must stay equal to the one the stop is reported
                // with.
                if (error.message == "Build cancelled") {
                    return tl::unexpected(error);
                }
                return tl::unexpected(prefix_left_out_texts(error, left_out));
        }
    }
}

// Reads the instance again by its id, because it may have been changed while the build ran. An
// empty optional means the build was selected; a value is the version the instance plays instead.
Result<std::optional<std::string>> select_native_build(instances::Instance const& started,
                                                       std::string const& build_id) {
    auto now = TRY(instances::instance_by_id(started.id));
    // A version or channel chosen during the build wins over the build: the instance isn't
    // touched. If it started on version "a" and now has "b", "b" is returned.
    if (now.version != started.version || now.channel != started.channel) {
        if (now.version) {
            return now.version;
        }
        // An instance without a version of its own plays its channel's newest one.
        auto installed = versions::installed_versions();
        auto follows = now.channel == instances::Channel::Nightly ? versions::FollowNightlies::Yes
                                                                  : versions::FollowNightlies::No;
        auto settings = settings::load_settings();
        // The view points into `settings`, which therefore has to stay alive until the default
        // version is worked out.
        auto selected = settings.selected ? std::optional<std::string_view>(*settings.selected) : std::nullopt;
        // When no default is found the result holds an empty string, not an empty optional, so the
        // caller can still tell that the build wasn't selected.
        return std::optional<std::string>(versions::default_version_tag(follows, installed, selected).value_or(""));
    }
    TRY(instances::set_instance_version_by_id(started.id, build_id));
    return std::optional<std::string>();
}

std::string native_build_error_text(std::string const& commit, NativeBuildError const& error) {
    if (error.kind == ErrorKind::WorldsNeedBackup) {
        auto const& worlds = error.worlds;
        // An instance with no current build recorded is described by its version instead.
        auto stay = worlds.current_build.empty() ? worlds.version : worlds.current_build;
        return i18n::tr_with("{error}\n{stay}: nothing changed. Or run again with --back-up-worlds to back them up "
                             "into {backups} and build without the mods named.",
                             {{"error", error.text()},
                              {"stay", native_mods::stay_on_build_label(stay)},
                              {"backups", worlds.backups.string()}});
    }
    auto text = error.text();
    // Recognised by how the text begins, so this prefix has to match the wording where the error
    // is made. Other errors are returned unchanged.
    if (text.starts_with("Made for other Varneth versions: ")) {
        return i18n::tr_with("{error} Run `cargo varneth-mod update --varneth {commit}` in each mod's folder to pin it "
                             "to this game, then build again.",
                             {{"error", text}, {"commit", commit}});
    }
    return text;
}

Result<RunnerOutcome, NativeBuildError> build_installed_native_mods(
    std::string const& version, instances::Instance const& instance, RunnerOptions const& options,
    native_mods::NativeBuildProgressSink const& progress) {
    return run_for_instance(version, std::nullopt, instance, options, progress);
}

// Turns exceptions into an error result, since one that leaves a thread's function ends the
// process. The details go to the build log and the caller gets a general sentence. `command_line`
// is false, so the cancel flag isn't cleared on this road.
Result<RunnerOutcome, NativeBuildError> native_build_worker(std::string const& version,
                                                             instances::Instance const& instance, bool back_up_worlds,
                                                             native_projects::RegistryConsent const& consent,
                                                             native_mods::NativeBuildProgressSink const& progress) {
    try {
        return run_for_instance(version, std::nullopt, instance,
                                {.skip_plan_check = false,
                                 .command_line = false,
                                 .back_up_worlds = back_up_worlds,
                                 .consent = consent},
                                progress);
    } catch (std::exception const& error) {
        // Copied to a string so that an exception with an empty text can be logged as "no
        // message".
        std::string what = error.what();
        (void)native_mods::append_native_build_log("Internal error: " + (what.empty() ? "no message" : what));
    } catch (...) {
        (void)native_mods::append_native_build_log("Internal error: no message");
    }
    return tl::unexpected(NativeBuildError(
        std::string(i18n::tr("The build stopped on an internal error. The build log has the details."))));
}

Result<RunnerOutcome, NativeBuildError> build_native_mod_folder(std::string const& version, fs::path const& folder,
                                                                 instances::Instance const& instance,
                                                                 RunnerOptions const& options,
                                                                 native_mods::NativeBuildProgressSink const& progress) {
    return run_for_instance(version, folder, instance, options, progress);
}

// Builds the folder's mods as a server and returns the path of the program in the export folder.
// The build is first made in the launcher's own builds folder and copied out afterwards, so the
// export folder isn't filled by a build that fails.
Result<std::string, NativeBuildError> export_server_build(std::string const& version, fs::path const& folder,
                                                          fs::path const& export_folder, bool skip_plan_check,
                                                          bool allow_jar_downloads,
                                                          native_projects::RegistryConsent const& consent,
                                                          native_mods::NativeBuildProgressSink const& progress) {
    if (!native_mods::native_trust_setting()) {
        return refuse(ErrorKind::NotTrusted);
    }
    native_mods::clear_build_cancel();
    // No process-wide build mutex on this road: only the data folder's lock.
    auto lock = native_mods::wait_for_native_build_lock(progress);
    // A stop during the wait ends here, before the log is reset. Other lock failures go on, so
    // that they can be written to the fresh log.
    if (!lock && native_mods::build_cancel_probe()) {
        return tl::unexpected(NativeBuildError(lock.error()));
    }
    if (auto started = native_mods::reset_native_build_log(); !started) {
        return tl::unexpected(NativeBuildError(started.error()));
    }
    // A lock file that can't be used is said in the log and fails the export once the
    // export folder was checked, so a folder that can never work is named first.
    std::optional<std::string> unusable_lock;
    if (!lock) {
        native_mods::log_build_warning(lock.error());
        unusable_lock = lock.error();
    }
    auto result = [&]() -> Result<std::string, NativeBuildError> {
        // Asked a second time because the permission can be taken back during the wait for the
        // lock.
        if (!native_mods::native_trust_setting()) {
            return refuse(ErrorKind::NotTrusted);
        }
        auto path = TRY(checked_export_path(export_folder));
        if (unusable_lock) {
            return tl::unexpected(NativeBuildError(*unusable_lock));
        }
        TRY(precheck_native_plan(skip_plan_check, folder, version));
        // One attempt without `run_driver_loop`: a failure that asks for a retry with fewer mods
        // ends the export. There is no worlds home, as no instance takes part.
        auto outcome = native_projects::plan_and_build_native(version, folder, true,
                                                              {.consent = consent,
                                                               .worlds_home = std::nullopt,
                                                               .left_out = {},
                                                               .allow_jar_downloads = allow_jar_downloads,
                                                               .back_up_worlds = false,
                                                               .fetch_jars = fetch_server_jars},
                                                              progress);
        if (!outcome) {
            return tl::unexpected(NativeBuildError(outcome.error().text()));
        }
        auto build = native_mods::native_builds_dir(native_mods::BuildKind::Server, outcome->build_id);
        // Copies the build whether it was made just now or already there; only the Finished step
        // depends on `built`.
        TRY(native_imports::copy_build_into(build, path));
        if (outcome->built) {
            send(progress, {.kind = NativeBuildProgress::Kind::Finished, .done = outcome->seconds});
        }
        auto program = path / native_mods::build_binary_name(native_mods::BuildKind::Server);
        std::error_code error;
        auto resolved = fs::canonical(program, error);
        // The resolved path is a nicety: if it can't be worked out, the joined path is returned
        // and the export still counts as done.
        return (error ? program : resolved).string();
    }();
    if (result) {
        (void)native_mods::append_native_build_log(std::string(i18n::tr("Build completed.")));
    } else {
        (void)native_mods::append_native_build_log(
            i18n::tr_with("The build failed: {why}", {{"why", result.error().text()}}));
    }
    // Pruning takes the held lock as its argument, so it is left out when the lock couldn't be
    // had.
    if (lock) {
        cache_cleanup::prune_native_targets_after_build(*lock);
    }
    return result;
}

}  // namespace varneth::native_build
