// The versions' work of the window: the operation queue of version installs, the release
// list and the launcher's own update (their starters, the bodies' sinks, and the handlers
// of their messages), the check that a version's folder is still there, then the
// preparation, removal and import workers Home and Versions start (`version_work.hpp`),
// whose admission rules and the state changed at once run here on the UI thread while
// the work runs on a detached thread that holds only a sender; and the long operations'
// standard bodies (`LauncherServices::standard`), the command palette's mod search among
// them.
#include "window/root/launcher/version_work.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "game/install/release_install.hpp"
#include "game/install/version_pruning.hpp"
#include "content/mod_browser/sources/sources.hpp"
#include "content/shader_api/game_shader_api.hpp"
#include "game/instances/installed_version.hpp"
#include "game/instances/store.hpp"
#include "runs/launch/launch_road.hpp"
#include "runs/launch/tracked_child.hpp"
#include "game/preparation/preparation.hpp"
#include "game/releases/code_host.hpp"
#include "game/releases/launcher_links.hpp"
#include "game/versions/installed_versions.hpp"
#include "game/versions/prepared_data.hpp"
#include "game/versions/version_tags.hpp"
#include "servers/hosting/started_servers.hpp"
#include "game/code_host_cache/github_cache.hpp"
#include "services/i18n/i18n.hpp"
#include "game/self_update/auto_restart.hpp"
#include "game/self_update/update_apply.hpp"
#include "services/settings/settings_file.hpp"
#include "game/versions/version_choice.hpp"
#include "window/chrome/glass_toast/toast.hpp"
#include "window/root/launcher/launcher.hpp"
#include "window/root/launcher/threads.hpp"
#include "window/kit/widgets/notices.hpp"
#include "content/native_imports/import_build.hpp"
#include "services/downloads/jobs.hpp"

namespace varneth::launcher {

namespace {

// The install body's messages, posted to the window's channel.
class InstallSink : public install::InstallMessages {
public:
    explicit InstallSink(MessageSender sender) : m_sender(std::move(sender)) {}
    // The release record is left unnamed because it isn't passed on: the window gets the label
    // and, on failure, the error text. An empty error is how the handler of InstallFinished
    // recognises success.
    void install_finished(std::string const& label, Result<void> const& result,
                          std::optional<ReleaseRecord> const&) override {
        m_sender.send(InstallFinished{label, result ? std::nullopt : std::optional<std::string>(result.error())});
    }
    void release_list(std::vector<ReleaseRecord> const& records) override { m_sender.send(ReleasesCached{records}); }
    void offered_release(ReleaseRecord const& record) override { m_sender.send(UpdateOfferRefreshed{record}); }

private:
    MessageSender m_sender;
};

// The update bodies' messages; a launcher download's progress only in whole percents.
class UpdateSink : public self_update::UpdateMessages {
public:
    explicit UpdateSink(MessageSender sender) : m_sender(std::move(sender)) {}
    // Uses the same message as a refresh of the list by hand, marked as not failed, so one handler
    // fills the version list for both.
    void release_list(std::vector<ReleaseRecord> const& records) override {
        m_sender.send(ReleasesFetched{false, records, {}});
    }
    void updates_checked(self_update::CheckResult const& result) override {
        m_sender.send(UpdatesChecked{result});
    }
    void launcher_download_progress(float fraction) override {
        if (m_percent.changed(fraction)) m_sender.send(LauncherDownloadProgress{fraction});
    }
    void launcher_download_finished(Result<std::optional<self_update::StagedUpdate>> const& result) override {
        m_sender.send(LauncherDownloadFinished{result});
    }

private:
    MessageSender m_sender;
    WholePercent m_percent;
};

bool listed(std::vector<std::string> const& list, std::string const& tag) {
    return std::find(list.begin(), list.end(), tag) != list.end();
}

}  // namespace

// The caller's sentence stands unless offline_notice turns the text into something else; then that
// notice takes its place. The untouched text is kept beside it in either case, so the details of
// the failure aren't lost.
InstallError version_failure(std::string tag, std::string sentence, std::string text) {
    auto offline = widgets::offline_notice(text);
    if (offline != text) sentence = std::move(offline);
    return InstallError{std::move(tag), std::move(sentence), std::move(text)};
}

void search_palette(std::string const& query, std::uint64_t generation, MessageSender const& sender) {
    best_effort(spawn_detached([query, generation, sender] {
        // The palette offers mods only for a Varneth instance, whose mods come from
        // Varneth's own index, the source the mods page searches for them too.
        PaletteResults found{generation, {}};
        mod_browser::sources::SearchQuery search;
        search.text = query;
        search.kind = mod_browser::sources::ProjectKind::Mod;
        search.limit = 20;
        if (auto handler = mod_browser::sources::pick_kind_handler(mod_browser::sources::SourceNumber::Varneth)) {
            if (auto hits = handler->search(search)) {
                for (auto const& hit : *hits) found.mods.push_back({"mod", hit.id, hit.title, hit});
            }
        }
        // Sent even when there is no handler or the search failed: the result is then an empty
        // list. The generation goes back unchanged, which lets the receiver tell an answer to an
        // older query from the current one.
        sender.send(std::move(found));
    }));
}

// Binds each long operation to its real body. The starters below copy the function they need out
// of the context's services before they spawn a thread, so a context with other services runs the
// same starters over other bodies.
LauncherServices LauncherServices::standard() {
    LauncherServices services;
    services.install = [](install::InstallJob const& job, releases::DownloadProgress const& progress,
                          install::InstallMessages& messages) {
        install::install_worker(code_host_cache::GithubCache::standard(), job, progress, messages);
    };
    services.fetch_releases = [] {
        return release_selection::refresh_game_releases(code_host_cache::GithubCache::standard());
    };
    services.check_updates = [](self_update::UpdateMessages& messages) {
        self_update::update_check_worker(code_host_cache::GithubCache::standard(),
                                         self_update::LauncherPlace::current(), messages);
    };
    services.stage_update = [](ReleaseRecord const& record, self_update::UpdateMessages& messages) {
        self_update::stage_update_worker(self_update::LauncherUpdateSetup::standard(), record, messages);
    };
    services.restart_into_update = [] {
        return self_update::restart_into_update_or_relaunch(self_update::Handover::current(),
                                                            self_update::RestartMarker::Yes);
    };
    services.play = launch::default_play_services(game_shader_api::current_shader_api_for);
    services.download_choice = [] {
        return self_update::background_download_choice(self_update::LauncherPlace::current());
    };
    services.search_mods = search_palette;
    services.prune_versions = [](std::string const& kept) { return install::prune_versions_after_install(kept); };
    services.prepare = [](std::string const& tag, std::optional<std::filesystem::path> const& minecraft, bool download,
                          std::function<void(std::string const&)> const& line) -> Result<void> {
        // Turns a preparation program's exit status into a result: a program that couldn't be run
        // returns its own error through TRY, and a status other than 0 becomes a failure naming
        // the program. It borrows `line`, so it must not be kept beyond this call.
        auto run_to_end = [&line](leases::GameCommand const& program) -> Result<void> {
            auto status = TRY(launch::run_preparation_child(program, line));
            if (status != 0) return fail("{} exited with status {}", program.program.string(), status);
            return {};
        };
        auto name = versions::resolve_version_name(tag);
        // Progress and notes go to the same callback, so both end up in one log in the order they
        // are reported.
        return preparation::prepare_installed_version(name, minecraft, download, {.progress = line, .notes = line},
                                                      run_to_end);
    };
    return services;
}

// Does nothing while an operation runs or waits, so the offer is never replaced under queued work.
// On an idle queue the release is recorded as the offer first, then pushed and started at once.
void start_update(Launcher& launcher, ReleaseRecord const& release) {
    if (launcher.operations.running() || !launcher.operations.waiting().empty()) return;
    launcher.operations.offer_update(release);
    launcher.operations.push(Operation{release, OperationKind::Plain, std::nullopt});
    launcher.run_next_operation();
}

// Unlike an offered update, this is queued behind whatever runs already. It is ignored for a
// release without an asset and for a tag being removed, where install and removal would work on
// the same version at once.
void queue_install_for_instance(Launcher& launcher, ReleaseRecord const& entry) {
    if (!entry.asset) return;
    // While another install runs this one waits its turn: dropped, a version pinned
    // meanwhile would never be installed.
    if (launcher.operations.removing(entry.tag)) return;
    // The instance is identified now and travels with the operation. The install may start much
    // later, and a selection changed meanwhile must not redirect the version to another instance.
    auto identity = instances::instance_identity(selected_instance_id(launcher));
    if (!identity) {
        launcher.shared.install_error = version_failure(
            entry.tag, i18n::tr_with("Couldn't install {version}.", {{"version", nightly_update_label(launcher.shared, entry.tag)}}),
            identity.error());
        launcher.context.redraw();
        return;
    }
    launcher.operations.push(Operation{entry, OperationKind::ForInstance, std::move(*identity)});
    launcher.run_next_operation();
    launcher.context.redraw();
}

// Ties the long job to the update's state: it is held exactly when the state is Downloading at the
// time of the call. Code that moves `launcher_update` into or out of Downloading has to call this
// afterwards, or the job would be out of step with the download.
void Launcher::hold_update_job() {
    jobs.hold(own_update.update_job, std::holds_alternative<update_state::Downloading>(own_update.launcher_update), long_jobs::Touches::DataFolder);
}

// Installs the offered release only when nothing runs or waits and its tag isn't being removed. A
// refused call leaves the offer in place, so a later check, or switching on installs of new
// versions, can try it again.
void Launcher::queue_install() {
    if (!shared.available_release || operations.running() || !operations.waiting().empty() || operations.removing(shared.available_release->tag)) {
        return;
    }
    operations.push(Operation{*shared.available_release, OperationKind::Plain, std::nullopt});
    run_next_operation();
}

// Starts at most one install and returns if one is running, so it may be called after any push or
// ending. Operations that `held_installs` names are skipped and stay in the queue; the handlers
// that end an install or a removal call this again.
void Launcher::run_next_operation() {
    if (operations.running() || operations.waiting().empty()) return;
    auto const skip = turns().held_installs();
    std::optional<Operation> next;
    while (!next) {
        next = operations.take_next(skip);
        if (!next) return;
        // An IfMissing operation may find its version installed by the time its turn comes. With
        // such an entry A in front of an ordinary B, A is taken and dropped, `next` is emptied,
        // and the loop goes round to start B.
        if (next->kind == OperationKind::IfMissing && versions::has_installed_marker(next->tag())) {
            if (!listed(shared.installed_versions, next->tag())) shared.installed_versions = versions::installed_versions();
            operations.drop_update(next->tag());
            next.reset();
        }
    }
    auto const tag = next->tag();
    operations.start(*next, now());
    // A new try clears the error of the same version only; a failure of another version stays on
    // show.
    if (shared.install_error && shared.install_error->tag == tag) shared.install_error.reset();
    // Only a Plain operation counts as the offered release. Installs for an instance and IfMissing
    // installs are both passed as not offered.
    install::InstallJob job{next->record, tag,
                            next->kind == OperationKind::Plain ? install::OfferedRelease::Yes
                                                               : install::OfferedRelease::No};
    // The thread owns copies of the sender, the install function and the job, so it never reaches
    // into the launcher. Progress carries the job's label, which is the operation's tag, and is
    // sent only when the whole percent changes, to keep a fast download from flooding the channel.
    auto started = spawn_detached([sender = message_sender(), install = context.services.install, job = std::move(job)] {
        InstallSink sink(sender);
        WholePercent percent;
        install(job, [&](double fraction) {
            if (percent.changed(fraction)) sender.send(DownloadProgress{job.label, static_cast<float>(fraction)});
        }, sink);
    });
    // The operation was marked as running before the thread was spawned. Without a thread no
    // InstallFinished will ever arrive, so the mark has to be taken back here or the queue would
    // stay blocked.
    if (!started) {
        operations.abandon();
        shared.install_error = version_failure(tag, i18n::tr_with("Couldn't install {version}.", {{"version", nightly_update_label(shared, tag)}}),
                                        started.error());
    }
}

// Gives a release only when it could be installed now: the list must be loaded, the tag not
// installed yet, and the record must have an asset. Otherwise the answer is empty.
std::optional<ReleaseRecord> Launcher::release_for_tag(std::string const& tag) const {
    if (versions_page.read().release_list_state != home_state::ReleaseList::Loaded || listed(shared.installed_versions, tag)) return std::nullopt;
    auto found = std::find_if(shared.releases.begin(), shared.releases.end(),
                              [&](ReleaseRecord const& record) { return record.tag == tag && record.asset; });
    if (found == shared.releases.end()) return std::nullopt;
    return *found;
}

// Empties the list and shows it as waiting before the fetch starts. The thread sends one
// ReleasesFetched for success or failure, and its handler ends the wait; when the thread can't be
// started, the wait is ended right here with that error.
void Launcher::refresh_releases() {
    versions_page.update([](home_state::VersionsPage& versions) {
        versions.release_list_state = home_state::ReleaseList::Waiting;
        versions.release_error = {};
    });
    shared.releases.clear();
    auto started = spawn_detached([sender = message_sender(), fetch = context.services.fetch_releases] {
        auto list = fetch();
        if (list) {
            sender.send(ReleasesFetched{false, std::move(*list), {}});
        } else {
            sender.send(ReleasesFetched{true, {}, list.error()});
        }
    });
    if (!started) {
        versions_page.update([&](home_state::VersionsPage& versions) {
            versions.release_list_state = home_state::ReleaseList::Failed;
            versions.release_error = started.error();
        });
    }
}

void Launcher::check_updates() {
    // The release list's handler measures its elapsed time from this moment, so it is set before
    // the thread can send anything.
    own_update.launcher_check_started = now();
    // The check's fetch answers from a copy under five minutes old and sends the list at once: no cache read goes first.
    auto started = spawn_detached([sender = message_sender(), check = context.services.check_updates] {
        UpdateSink sink(sender);
        check(sink);
    });
    if (!started) {
        own_update.update_check_error = started.error();
        versions_page.update([&](home_state::VersionsPage& versions) {
            // Only a list still waiting for its first answer is marked as failed. One that is
            // already loaded stays usable although this check didn't start.
            if (versions.release_list_state != home_state::ReleaseList::Waiting) return;
            versions.release_list_state = home_state::ReleaseList::Failed;
            versions.release_error = started.error();
        });
    }
}

// A download starts only from Idle or Failed. While one is running, is staged as Ready or has been
// found Unavailable, a further call changes nothing, so each check's answer can simply call this
// again.
void Launcher::download_launcher_update(ReleaseRecord const& record) {
    if (!self_update::self_update_env_allows()) return;
    if (!std::holds_alternative<update_state::Idle>(own_update.launcher_update) &&
        !std::holds_alternative<update_state::Failed>(own_update.launcher_update)) {
        return;
    }
    // The two refusals differ: switched off leaves the state as it was, while unavailable is
    // recorded in the state.
    auto choice = context.services.download_choice();
    if (choice == self_update::BackgroundDownload::SwitchedOff) return;
    if (choice == self_update::BackgroundDownload::Unavailable) {
        own_update.launcher_update = update_state::Unavailable{};
        hold_update_job();
        return;
    }
    auto previous = own_update.launcher_update;
    // The version kept here is read back when the download ends, to name the Ready state. A tag
    // that yields no launcher version is used as it stands.
    own_update.launcher_update = update_state::Downloading{versions::launcher_tag_version(record.tag).value_or(record.tag), 0};
    // The job is held before the thread starts, so there is no moment when the download runs
    // without it. The second call below keeps it after a good start, and lets it go when the state
    // has just become Failed.
    hold_update_job();
    auto started = spawn_detached([sender = message_sender(), stage = context.services.stage_update, record] {
        UpdateSink sink(sender);
        stage(record, sink);
    });
    if (!started) own_update.launcher_update = update_state::Failed{started.error()};
    hold_update_job();
}

// Gathers everything the decision depends on and leaves it to `auto_restart_due`. The handlers
// that end an install, a removal or a launcher download all call this, so a restart put off by one
// of them is considered again when the next one ends.
void Launcher::restart_into_update() {
    self_update::AutoRestartState state{
        .self_update_allowed = self_update::self_update_env_allows(),
        .system_install = self_update::detect_system_install(),
        .update_staged = std::holds_alternative<update_state::Ready>(own_update.launcher_update),
        .restarted_once = own_update.update_restart_tried,
        .game_running = playing.busy(),
        .operation_running = turns().installing_or_removing(),
    };
    if (!self_update::auto_restart_due(state, self_update::launcher_version(), own_update.staged_version)) return;
    // Set before the attempt, so a restart that fails is not tried again by every later handler.
    own_update.update_restart_tried = true;
    finish_launcher_update();
}

void Launcher::finish_launcher_update() {
    // The restart comes first because it can fail: then the window stays open, shows the failure
    // and keeps its servers. Only after it has succeeded are the servers stopped and the window
    // asked to quit.
    auto restarted = context.services.restart_into_update();
    if (!restarted) {
        own_update.launcher_update = update_state::Failed{restarted.error()};
        hold_update_job();
        return;
    }
    // The new launcher knows nothing of the servers this window started: they stop
    // now, as on any quit (those set to run in the background stay), rather than run on
    // with no window to own them.
    hosting::stop_hosted_server();
    context.quit();
}

// Brings a launcher older than the links' minimum up to date, at most once per window. Without
// links or a minimum nothing is settled, so a later call can still act; a launcher at or above the
// minimum settles the matter at once.
void Launcher::require_min_launcher() {
    if (own_update.min_launcher_settled || !shared.links || !shared.links->min_launcher) return;
    if (self_update::compare_launcher_tags(self_update::launcher_version(), *shared.links->min_launcher) !=
        std::strong_ordering::less) {
        own_update.min_launcher_settled = true;
        return;
    }
    // Returns without settling while other work is going on, so the next call tries again. From
    // the following line on the one attempt counts as used, whichever branch is taken and whether
    // or not it succeeds.
    if (!turns().at_rest()) return;
    own_update.min_launcher_settled = true;
    // Takes the shortest way left: a staged update only needs the restart, a known release needs
    // its download, and with neither the check has to find one first.
    if (std::holds_alternative<update_state::Ready>(own_update.launcher_update)) {
        restart_into_update();
    } else if (own_update.launcher_release) {
        download_launcher_update(*own_update.launcher_release);
    } else {
        // The check's answer starts the download, and the staged update restarts.
        check_updates();
    }
}

// Asks once per window. The flag is set before the thread is spawned, so a failed start isn't
// repeated either; it is only written to standard error.
void Launcher::request_links() {
    if (own_update.links_requested) return;
    own_update.links_requested = true;
    auto started = spawn_detached([sender = message_sender()] {
        sender.send(LinksFetched{releases::fetch_launcher_links(releases::CodeHost::standard())});
    });
    // The built-in links stay; the next window asks again.
    if (!started) std::fprintf(stderr, "%s\n", started.error().c_str());
}

// ---- Handlers ------------------------------------------------------------------------

void handle_release_message(Launcher& launcher, ReleasesFetched& message) {
    // A failed fetch changes the list's state and error only: the installed versions and the
    // releases held by the window stay as they are. A good one reads the installed versions from
    // disk again, so both lists describe the same moment.
    if (!message.failed) {
        if (launcher.own_update.launcher_check_started) {
            perf::record_elapsed(launcher.perf, "launcher.release_list_ms", *launcher.own_update.launcher_check_started);
        }
        launcher.shared.installed_versions = versions::installed_versions();
        launcher.shared.releases = std::move(message.releases);
        launcher.versions_page.update([](home_state::VersionsPage& versions) {
            versions.release_list_state = home_state::ReleaseList::Loaded;
            versions.release_error = {};
        });
    } else {
        launcher.versions_page.update([&](home_state::VersionsPage& versions) {
            versions.release_list_state = home_state::ReleaseList::Failed;
            versions.release_error = std::move(message.error);
        });
    }
}

// This list comes from a running install, not from a fetch the page asked for. It still replaces
// the releases and marks them as loaded, which also ends a wait that was going on.
void handle_release_message(Launcher& launcher, ReleasesCached& message) {
    launcher.shared.installed_versions = versions::installed_versions();
    launcher.operations.forget_failed_update();
    launcher.shared.releases = std::move(message.releases);
    launcher.versions_page.update([](home_state::VersionsPage& versions) { versions.release_list_state = home_state::ReleaseList::Loaded; });
}

void handle_release_message(Launcher& launcher, UpdatesChecked& message) {
    if (!message.offers) {
        launcher.own_update.update_check_error = message.offers.error();
        // The start-up check is also the first fetch of the version list: its failure
        // ends the lists' wait, and their "Try again" fetches the list again.
        launcher.versions_page.update([&](home_state::VersionsPage& versions) {
            if (versions.release_list_state != home_state::ReleaseList::Waiting) return;
            versions.release_list_state = home_state::ReleaseList::Failed;
            versions.release_error = message.offers.error();
        });
        return;
    }
    launcher.own_update.update_check_error.reset();
    // Both offers are overwritten even when the check found none, so an earlier offer that no
    // longer holds disappears.
    launcher.shared.available_release = message.offers->game;
    launcher.own_update.launcher_release = message.offers->launcher;
    // A setting that was never stored counts as switched on.
    if (launcher.shared.settings.install_new_versions.value_or(true)) launcher.queue_install();
    if (launcher.own_update.launcher_release) launcher.download_launcher_update(*launcher.own_update.launcher_release);
}

void handle_install_message(Launcher& launcher, DownloadProgress& message) {
    launcher.operations.progressed(std::move(message.key), message.fraction);
}

void handle_install_message(Launcher& launcher, UpdateOfferRefreshed& message) {
    launcher.operations.refresh_update(std::move(message.record));
}

// Ends the running operation, then on success marks an updated Nightly, settles which version is
// selected or gives it to the instance, and starts the pruning. Every way out goes through
// `finish`, which keeps the queue moving after a failure too.
void handle_install_message(Launcher& launcher, InstallFinished& message) {
    auto const& key = message.key;
    // The version's prepared state is read afresh once its files have changed.
    versions::forget_prepared_status();
    // Has to come before the next operation is started, since the queue refuses to start one while
    // another is marked as running. The result says what kind of operation it was, for which
    // instance, and when it started.
    auto ended = launcher.operations.finish(key, message.error.has_value());
    bool const update = ended.update;
    auto const& identity = ended.identity;
    auto const& started = ended.started;
    launcher.shared.installed_versions = versions::installed_versions();
    auto const& taken_update = ended.offered_update;

    // The order matters: the next install is started before the restart is considered. With
    // another one waiting, the restart therefore sees an operation running and is put off until
    // the last one has ended.
    auto finish = [&] {
        refresh_selected_version(launcher);
        launcher.run_next_operation();
        // A staged launcher update waits for the installs to end.
        launcher.restart_into_update();
    };
    if (message.error) {
        launcher.shared.install_error = version_failure(
            key, i18n::tr_with("Couldn't install {version}.", {{"version", nightly_update_label(launcher.shared, key)}}), *message.error);
        return finish();
    }
    if (started) perf::record_elapsed(launcher.perf, update ? "launcher.update_ms" : "launcher.install_ms", *started);
    // Only a Nightly that came in as an update gets the mark. Failing to set it is printed and
    // doesn't turn the install into a failure.
    if (update && versions::nightly_date(key)) {
        if (auto marked = install::mark_auto_installed(key); !marked) {
            fmt::print(stderr, "Could not mark updated Nightly {}: {}\n", key, marked.error());
        }
    }
    // The offer is used up once its version is installed; left in place, `queue_install` would
    // take it up again.
    if (launcher.shared.available_release && launcher.shared.available_release->tag == key) launcher.shared.available_release.reset();
    // The versions this install is judged against: those installed besides it.
    std::vector<std::string> earlier;
    // With a, b and c installed and b just finished, `earlier` holds a and c. The list was read
    // after the install, so the new version has to be left out by hand.
    for (auto const& tag : launcher.shared.installed_versions) {
        if (tag != key) earlier.push_back(tag);
    }
    // The version choice on disk may have changed during the install, so it is read again first.
    // It is taken over only if its version is still installed, and into both the working and the
    // saved settings, so that the difference isn't mistaken for a change made in this window.
    // After a settings error nothing is reloaded.
    if (!launcher.shared.settings_error) {
        auto stored = settings::reload_settings_following(earlier);
        auto const& now_installed = launcher.shared.installed_versions;
        if (stored.selected && std::find(now_installed.begin(), now_installed.end(), *stored.selected) != now_installed.end()) {
            versions::copy_version_choice(launcher.shared.settings, stored);
            versions::copy_version_choice(launcher.shared.settings_saved, stored);
        }
    }
    if (identity) {
        // The version is on disk by now, so a failure here is reported as installed but not given
        // to the instance. That way out skips the pruning.
        if (auto set = instances::set_instance_version(*identity, key); !set) {
            launcher.shared.install_error = version_failure(
                key, i18n::tr_with("Installed {version}, but couldn't give it to the instance.",
                                    {{"version", nightly_update_label(launcher.shared, key)}}), set.error());
            return finish();
        }
        launcher.shared.instances = instances::all_instances();
        forget_instance_pictures(launcher);
    } else {
        // An update takes the selection along only where it kept up with the newest of
        // its channel; an install asked for by hand leaves a standing selection alone,
        // unless it follows Nightlies and a Varneth instance that follows new versions
        // (it names no version of its own) now plays the new one.
        bool updated = update || taken_update.has_value();
        std::optional<bool> instance_uses;
        // For an update `instance_uses` stays empty, because the update alone decides. For an
        // install by hand it tells whether an instance follows this version: with the pictured tag
        // as the one resolved for it, an instance without its own version counts, while one that
        // names a version or is marked `java` is passed over.
        if (!updated) {
            auto const& selected = launcher.shared.settings.selected;
            auto chosen = selected ? std::optional<std::string_view>(*selected) : std::nullopt;
            instance_uses = std::any_of(launcher.shared.instances.begin(), launcher.shared.instances.end(),
                                        [&](instances::Instance const& instance) {
                                            return !instance.java && !instance.version &&
                                                   instances::instance_version_tag(
                                                       instance, launcher.shared.installed_versions, chosen) == key;
                                        });
        }
        versions::choose_version(launcher.shared.settings, key, earlier, launcher.shared.installed_versions, updated, instance_uses);
        // If the new choice can't be saved, the older versions are not pruned; the settings on
        // disk may still name one of them.
        if (!launcher.commit_settings()) return finish();
    }
    // Pruning deletes files, so it runs on its own thread and `finish` doesn't wait for it. The
    // versions removed are reported by VersionsPruned. If the thread can't start, the install
    // still counts as done and only the clearing away is reported.
    auto pruning = spawn_detached([sender = launcher.message_sender(), prune = launcher.context.services.prune_versions, key] {
        sender.send(VersionsPruned{prune(key)});
    });
    if (!pruning) {
        launcher.shared.install_error = version_failure(
            key, i18n::tr_with("Installed {version}, but couldn't clear away the versions it replaces.",
                               {{"version", nightly_update_label(launcher.shared, key)}}),
            pruning.error());
    }
    finish();
}

void handle_install_message(Launcher& launcher, BuildImported& message) {
    // Done first for success and failure alike, since a further import is refused for as long as
    // `importing` is held.
    launcher.importing.leave();
    launcher.shared.installed_versions = versions::installed_versions();
    // A failure is said in the player's language over the import's own words; a success names what it selected.
    if (message.failed) {
        launcher.versions_page.update([&](home_state::VersionsPage& versions) {
            versions.import_error = std::string(i18n::tr("Couldn't import the build."));
            versions.import_error_details = std::move(message.text);
        });
        return;
    }
    // The instance now plays the imported build.
    launcher.shared.instances = instances::all_instances();
    forget_instance_pictures(launcher);
    refresh_selected_version(launcher);
    glass_toast::show(i18n::tr_with("Imported {version} and selected it.", {{"version", message.text}}), launcher.now());
}

void handle_install_message(Launcher& launcher, VersionsPruned& message) {
    // With nothing pruned, the list on disk hasn't changed and needs no second reading.
    if (!message.names.empty()) {
        launcher.shared.installed_versions = versions::installed_versions();
        refresh_selected_version(launcher);
    }
}

// Runs for a removal that worked and for one that failed. The removal is ended first, so that
// installs which had to wait for it can be started at the bottom.
void handle_install_message(Launcher& launcher, VersionRemoved& message) {
    launcher.operations.end_removal(message.name);
    // `remove_version` took the tag off this list before the work began. Reading the disk again
    // confirms that, or brings the version back after a failure.
    launcher.shared.installed_versions = versions::installed_versions();
    if (!launcher.shared.settings_error) {
        // The removal's thread also chooses another version in the settings on disk. That choice
        // is copied into both sets of settings here, so the window doesn't go on with the one it
        // held before.
        auto stored = settings::load_settings();
        versions::copy_version_choice(launcher.shared.settings, stored);
        versions::copy_version_choice(launcher.shared.settings_saved, stored);
    }
    versions::select_default_version(launcher.shared.settings, launcher.shared.installed_versions, versions::FollowNightlies{});
    if (message.error) {
        auto notice = version_failure(
            message.name, i18n::tr_with("Couldn't remove {version}.", {{"version", nightly_update_label(launcher.shared, message.name)}}),
            *message.error);
        launcher.versions_page.update([&](home_state::VersionsPage& versions) { versions.version_notice = std::move(notice); });
    }
    refresh_selected_version(launcher);
    launcher.run_next_operation();
    launcher.restart_into_update();
}

void handle_update_message(Launcher& launcher, LauncherDownloadProgress& message) {
    // Progress that arrives once the state has moved on is dropped; it must not bring a finished
    // or failed download back to life.
    if (auto* downloading = std::get_if<update_state::Downloading>(&launcher.own_update.launcher_update)) {
        downloading->fraction = message.fraction;
    }
}

// Three outcomes: an error gives Failed, a staged update gives Ready, and success without an
// update gives Idle. In each case the job is let go after the state has changed, and then a
// restart is considered.
void handle_update_message(Launcher& launcher, LauncherDownloadFinished& message) {
    if (!message.update) {
        launcher.own_update.launcher_update = update_state::Failed{message.update.error()};
        launcher.hold_update_job();
    } else {
        std::string version;
        // Read before the state is overwritten below, because the version is held only in the
        // Downloading state. If that state is gone, the version stays empty.
        if (auto* downloading = std::get_if<update_state::Downloading>(&launcher.own_update.launcher_update)) {
            version = downloading->version;
        }
        if (*message.update) {
            // Kept as the pending update: applied on the way out, or by a restart into it.
            launcher.own_update.staged_version = versions::launcher_tag_version((*message.update)->tag).value_or(version);
            self_update::set_pending_update(**message.update);
            launcher.own_update.launcher_update = update_state::Ready{version};
            launcher.hold_update_job();
        } else {
            // The launcher on disk is at that release already.
            launcher.own_update.launcher_update = update_state::Idle{};
            launcher.hold_update_job();
        }
    }
    launcher.restart_into_update();
}

// Without window operations no chooser is shown and `answer` is never called. Otherwise the reply
// travels back as a window task, which is handed the launcher when it runs, so the chooser's
// callback holds no reference to it.
void choose_paths(Launcher& launcher, ui::PathChoice const& choice, PathsAnswer answer) {
    if (!launcher.context.ops) return;
    launcher.context.ops->choose_paths(
        choice, [sender = launcher.aux_sender(), answer = std::move(answer)](Result<std::vector<std::filesystem::path>> paths) {
            sender.send(WindowTask{[paths = std::move(paths), answer](Launcher& l) {
                // A failure is shown as a toast first, yet the answer is still called with it, so
                // that a caller can undo whatever it prepared.
                if (!paths) show_chooser_failure(l.page_context(), paths.error());
                answer(l, paths);
            }});
        });
}

void open_settings_at(Launcher& launcher, std::uint8_t section, std::string_view label) {
    // The search is emptied before the page is switched, so a leftover query doesn't narrow the
    // settings when the section is scrolled to.
    settings_page::update_part(launcher.settings_state, &settings_page::SettingsState::pane,
                               [](settings_page::PaneState& pane) { pane.settings_search.set_text(""); });
    launcher.switch_page(Page::Settings);
    settings_page::update_part(launcher.settings_state, &settings_page::SettingsState::pane, [&](settings_page::PaneState& pane) {
        pane.settings_scroll.scroll_to_item(section);
        // An older reveal is dropped even when no label is given; then only the section is brought
        // into view.
        pane.settings_reveal.reset();
        if (!label.empty()) pane.settings_reveal = settings_page::SettingsReveal{section, label, 0, settings_page::RevealCaret::ToField};
    });
    launcher.context.redraw();
}

void show_chooser_failure(PageContext const& page, std::string const& error) {
    // A toast is one short line: the chooser's own words go to standard error.
    std::fprintf(stderr, "%s\n", error.c_str());
    glass_toast::show(std::string(i18n::tr("Couldn't open the file chooser.")), page.now());
    page.redraw();
}

// ---- Preparations, removals and imports ----

namespace {

using Paths = std::vector<std::filesystem::path>;

// Asks the window's chooser for one path; a failure to show it is the chooser's toast.
void choose(Launcher& launcher, ui::PathChoice const& choice, std::function<void(Launcher&, std::filesystem::path)> picked) {
    // Calls `picked` with the first path only. A failed chooser and an empty answer both end here
    // without a call.
    choose_paths(launcher, choice, [picked = std::move(picked)](Launcher& l, Result<Paths> answer) {
        if (answer && !answer->empty()) picked(l, answer->front());
    });
}

// Asked again at each step of an import, because a removal or another import may have begun while
// a question or the file chooser was open.
bool import_refused(Launcher const& launcher) { return launcher.importing || !launcher.operations.removing().empty(); }

}  // namespace

void choose_minecraft_folder(Launcher& launcher) {
    // The folder picker's button reads "Choose" in every language, as the desktop's own
    // pickers of a folder do.
    choose(launcher, ui::PathChoice{"Choose", true, false},
           [](Launcher& l, std::filesystem::path folder) {
               l.shared.settings.minecraft_dir = folder.string();
               l.commit_settings();
           });
}

// Only puts the question on the page; nothing is read from the file yet. An empty `file` means
// that the player picks one after agreeing.
void ask_build_import(Launcher& launcher, std::optional<std::filesystem::path> file) {
    if (import_refused(launcher)) return;
    launcher.versions_page.update([&](home_state::VersionsPage& page) { page.build_import_question = home_state::VersionsPage::BuildImportQuestion{std::move(file)}; });
}

void answer_build_import(Launcher& launcher, bool trusted) {
    // The question is taken out as it is read, so it closes with any answer and a second press
    // finds nothing to answer. Without a file, agreeing opens the chooser, whose pick goes through
    // the same import function as a file already named.
    auto question = launcher.versions_page.update([](home_state::VersionsPage& page) { return std::exchange(page.build_import_question, std::nullopt); });
    if (!question || !trusted || import_refused(launcher)) return;
    if (question->file) {
        import_build_file(launcher, *question->file);
        return;
    }
    choose(launcher, ui::PathChoice{std::string(i18n::tr("Import")), false, false},
           [](Launcher& l, std::filesystem::path file) { import_build_file(l, file); });
}

void import_build_file(Launcher& launcher, std::filesystem::path const& file) {
    // The instance Play would play; with no instance listed at all there is nothing to
    // import into.
    auto id = selected_instance_id(launcher);
    auto const& entries = launcher.shared.instances;
    auto found = std::find_if(entries.begin(), entries.end(), [&](instances::Instance const& each) { return each.id == id; });
    auto const* entry = found == entries.end() ? nullptr : &*found;
    if (!entry || import_refused(launcher)) return;
    // Set before the thread starts, so that a second import is refused from here on. It is left
    // again by the handler of BuildImported or, when no thread could be started, just below.
    launcher.importing = launcher.jobs.join(long_jobs::Touches::DataFolder);
    launcher.versions_page.update([](home_state::VersionsPage& page) {
        page.import_error.reset();
        page.import_error_details.clear();
    });
    // The thread gets its own copy of the instance. `entry` points into the window's list, which
    // other handlers replace while the import is running.
    auto started = spawn_detached([sender = launcher.message_sender(), file, instance = *entry] {
        auto imported = native_imports::import_build(file, std::nullopt, instance);
        sender.send(imported ? BuildImported{false, std::move(*imported)}
                             : BuildImported{true, imported.error()});
    });
    if (!started) {
        launcher.importing.leave();
        launcher.versions_page.update([&](home_state::VersionsPage& page) {
            page.import_error = std::string(i18n::tr("Couldn't import the build."));
            page.import_error_details = started.error();
        });
    }
}

// Checks both the name as given and the one it resolves to, since either marker may be missing.
// True changes nothing. On false the window has been brought in line with the disk: versions and
// selection are read anew, a waiting preparation is dropped and a notice names the missing
// version.
bool Launcher::check_version_installed(std::string const& version) {
    auto resolved = versions::resolve_version_name(version);
    std::vector<std::string> names{version, resolved};
    auto missing = versions::first_missing_marker(versions::versions_dir(), names);
    if (!missing) return true;
    shared.installed_versions = std::move(missing->second);
    if (!shared.settings_error) {
        auto stored = settings::load_settings();
        versions::copy_version_choice(shared.settings, stored);
        versions::copy_version_choice(shared.settings_saved, stored);
    }
    // The stored choice may itself name the version that has gone, so a default is chosen from
    // what is left, after the list and the settings have been refreshed.
    versions::select_default_version(shared.settings, shared.installed_versions, versions::FollowNightlies::No);
    versions::forget_prepared_status();
    playing.wait_for_preparation(std::nullopt);
    playing.show_prepare_notice(i18n::tr_with("{version} is no longer on this computer.",
                                              {{"version", nightly_update_label(shared, missing->first)}}),
                                {}, MissingVersion{MissingVersion::Kind::Gone, missing->first});
    return false;
}

// Returns true only when the worker was started. The turn is checked first, because the check for
// the version's folder already changes the page when it finds the folder gone.
bool start_prepare_worker(Launcher& launcher, std::string const& tag, bool use_mojang_download) {
    if (!launcher.turns().may_prepare(tag) || !launcher.check_version_installed(tag)) return false;
    launcher.home_page.update([&](home_state::HomePage& home) { home.preparing_tag = tag; });
    // The cancel flag is shared by the whole process. It is cleared before the thread starts; a
    // cancel left from an earlier run would otherwise reach this one.
    downloads::download_cancel() = false;
    launcher.playing.clear_log();
    launcher.playing.log_line(std::string(i18n::tr("Checking Java and your Minecraft install")));
    launcher.playing.clear_prepare_notice();
    auto started = spawn_detached([sender = launcher.message_sender(), prepare = launcher.context.services.prepare, tag,
                                             minecraft = launcher.shared.settings.minecraft_dir, use_mojang_download] {
        auto done = prepare(tag, minecraft, use_mojang_download,
                            [&sender](std::string const& line) { sender.send(GameOutput{line, launch::OutputStream::Out}); });
        // Sent once at the end, after all the output lines. An empty error means that the
        // preparation succeeded.
        sender.send(GameProgress{done ? std::nullopt : std::optional<std::string>(done.error()), Ended::Preparation});
    });
    if (!started) {
        launcher.home_page.update([](home_state::HomePage& home) { home.preparing_tag.reset(); });
        launcher.playing.show_prepare_notice(i18n::tr_with("Couldn't get {version} ready to play.", {{"version", tag}}),
                                             started.error());
        return false;
    }
    // Safe to set after the thread has started: its messages are handled on this same thread, so
    // none can be seen before this function returns.
    launcher.playing.begin_preparation(tag, launcher.now());
    launcher.home_page.update([](home_state::HomePage& home) { home.prepare_eta_base.reset(); });
    return true;
}

// The confirmation is closed on every path. Nothing is removed while the version is in use, is
// being installed, isn't listed or is being removed already; only the first of these is told to
// the player.
void remove_version(Launcher& launcher, std::string const& tag, std::optional<std::string> in_use_tip) {
    launcher.versions_page.update([](home_state::VersionsPage& page) { page.remove_confirm_tag.reset(); });
    // The second press of a removal must not end in silence: say who still plays it.
    if (in_use_tip) {
        launcher.versions_page.update([&](home_state::VersionsPage& page) { page.version_notice = InstallError{tag, std::move(*in_use_tip)}; });
        return;
    }
    if (launcher.operations.running() && *launcher.operations.running() == tag) return;
    auto const& installed = launcher.shared.installed_versions;
    if (std::find(installed.begin(), installed.end(), tag) == installed.end() || launcher.operations.removing(tag)) return;
    launcher.versions_page.update([](home_state::VersionsPage& page) { page.version_notice.reset(); });
    launcher.operations.begin_removal(tag);
    // The version leaves the list at once and a default is chosen from the rest, so nothing can
    // pick it while its files are being deleted. These changes are in memory only; the thread
    // makes its own on disk.
    std::erase(launcher.shared.installed_versions, tag);
    versions::select_default_version(launcher.shared.settings, launcher.shared.installed_versions, versions::FollowNightlies::No);
    auto started = spawn_detached([sender = launcher.message_sender(), tag] {
        auto removed = install::remove_version_and_reselect(tag);
        sender.send(VersionRemoved{tag, removed ? std::nullopt : std::optional<std::string>(removed.error())});
    });
    // No VersionRemoved will come, so the removal is ended here and the list is read from disk
    // again, which brings the version back.
    if (!started) {
        launcher.operations.end_removal(tag);
        launcher.shared.installed_versions = versions::installed_versions();
        auto notice =
            version_failure(tag, i18n::tr_with("Couldn't remove {version}.", {{"version", nightly_update_label(launcher.shared, tag)}}),
                                      started.error());
        launcher.versions_page.update([&](home_state::VersionsPage& page) { page.version_notice = std::move(notice); });
    }
}

// The old notice goes either way. When the version is found on disk the page is refreshed and
// nothing is queued; otherwise the install is queued for the selected instance.
void on_reinstall_version(Launcher& launcher, ReleaseRecord const& release) {
    launcher.playing.clear_prepare_notice();
    // The folder may have come back meanwhile (copied back, or a finished install): then
    // nothing is fetched again, the page only reads the versions afresh.
    if (auto installed = versions::installed_list_if_present(release.tag)) {
        launcher.shared.installed_versions = std::move(*installed);
        versions::select_default_version(launcher.shared.settings, launcher.shared.installed_versions, versions::FollowNightlies::No);
        versions::forget_prepared_status();
        return;
    }
    queue_install_for_instance(launcher, release);
}

// On failure the instances are left as they were and the page shows a notice. On success they are
// read again from disk, and the selected version is worked out from the new list.
void on_use_version(Launcher& launcher, std::string const& instance_id, std::string const& tag) {
    if (auto set = instances::set_instance_version_by_id(instance_id, tag); !set) {
        auto notice = version_failure(
            tag, i18n::tr_with("Couldn't give {version} to the instance.", {{"version", nightly_update_label(launcher.shared, tag)}}),
            set.error());
        launcher.versions_page.update([&](home_state::VersionsPage& page) { page.version_notice = std::move(notice); });
        return;
    }
    launcher.shared.instances = instances::all_instances();
    refresh_selected_version(launcher);
}

void toggle_install_new_versions(Launcher& launcher) {
    // `on` is the value before the press. A setting never stored counts as on, so the first press
    // stores false; the next one finds false, stores true and starts the install of an offer
    // already found, without waiting for another check.
    bool on = launcher.shared.settings.install_new_versions.value_or(true);
    launcher.shared.settings.install_new_versions = !on;
    launcher.commit_settings();
    if (!on) launcher.queue_install();
}

}  // namespace varneth::launcher
