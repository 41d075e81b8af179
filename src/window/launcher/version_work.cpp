// The preparation, removal and import workers Home and Versions start: the admission
// rules and the state changed at once run here on the UI thread; the work runs on a
// detached thread that holds only a sender.
#include "window/launcher/version_work.hpp"

#include <algorithm>
#include <utility>

#include "content/native_imports/import_build.hpp"
#include "game/install/version_pruning.hpp"
#include "game/instances/store.hpp"
#include "game/versions/installed_versions.hpp"
#include "game/versions/prepared_data.hpp"
#include "game/versions/version_choice.hpp"
#include "services/downloads/jobs.hpp"
#include "services/i18n/i18n.hpp"
#include "window/launcher/console.hpp"
#include "window/launcher/launcher.hpp"
#include "window/launcher/workers.hpp"

namespace varneth::launcher {

namespace {

using Paths = std::vector<std::filesystem::path>;

// Asks the window's chooser for one path; a failure to show it is the chooser's toast.
void choose(Launcher& launcher, ui::PathChoice const& choice, std::function<void(Launcher&, std::filesystem::path)> picked) {
    // Only the first path of the answer is used. An error or an empty list calls nothing, so
    // `picked` may count on having a path and a caller needs no branch for the other outcomes.
    choose_paths(launcher, choice, [picked = std::move(picked)](Launcher& l, Result<Paths> answer) {
        if (answer && !answer->empty()) picked(l, answer->front());
    });
}

// An import is turned down while another one runs and while any version is being removed. The
// callers ask this at each stage, because the question and the chooser leave time for either to
// begin in between.
bool import_refused(Launcher const& launcher) { return launcher.importing || !launcher.operations.removing().empty(); }

}  // namespace

void choose_minecraft_folder(Launcher& launcher) {
    // The folder picker's button reads "Choose" in every language, as the desktop's own
    // pickers of a folder do.
    choose(launcher, ui::PathChoice{"Choose", true, false},
           [](Launcher& l, std::filesystem::path folder) {
               // The setting changes only once a folder has been picked; until then the old folder
               // stays in force.
               l.shared.settings.minecraft_dir = folder.string();
               l.commit_settings();
           });
}

// This only stores the question, and no file is touched before `answer_build_import`. With a path
// in `file` a yes imports that file directly; without one a yes opens the chooser first. Asking
// again replaces the question that stood before.
void ask_build_import(Launcher& launcher, std::optional<std::filesystem::path> file) {
    if (import_refused(launcher)) return;
    launcher.versions_page.update([&](home_state::VersionsPage& page) { page.build_import_question = home_state::VersionsPage::BuildImportQuestion{std::move(file)}; });
}

void answer_build_import(Launcher& launcher, bool trusted) {
    // Taking the question out and clearing it is one step, so either answer closes it and a second
    // answer finds nothing to act on.
    auto question = launcher.versions_page.update([](home_state::VersionsPage& page) { return std::exchange(page.build_import_question, std::nullopt); });
    // The refusal is asked again here because a removal or another import may have begun while the
    // question was on screen.
    if (!question || !trusted || import_refused(launcher)) return;
    if (question->file) {
        import_build_file(launcher, *question->file);
        return;
    }
    // The chooser answers later, so nothing from this call is relied on then: `import_build_file`
    // looks up the instance and checks for refusal itself when the file arrives.
    choose(launcher, ui::PathChoice{std::string(i18n::tr("Import")), false, false},
           [](Launcher& l, std::filesystem::path file) { import_build_file(l, file); });
}

void import_build_file(Launcher& launcher, std::filesystem::path const& file) {
    // The instance Play would play; with no instance listed at all there is nothing to
    // import into.
    auto id = selected_instance_id(launcher);
    auto const& entries = launcher.shared.instances;
    auto found = std::find_if(entries.begin(), entries.end(), [&](instances::Instance const& each) { return each.id == id; });
    // `entry` points into `shared.instances`, which other actions replace as a whole. It is
    // therefore used only within this call, and the worker below gets a copy of the instance
    // instead of the pointer.
    auto const* entry = found == entries.end() ? nullptr : &*found;
    if (!entry || import_refused(launcher)) return;
    // Joined before the thread starts, so `import_refused` turns away a second import from this
    // moment on.
    launcher.importing = launcher.jobs.join(long_jobs::Touches::DataFolder);
    launcher.versions_page.update([](home_state::VersionsPage& page) {
        page.import_error.reset();
        page.import_error_details.clear();
    });
    // The worker holds copies and a sender, and reaches the launcher only through the
    // `BuildImported` message. That message is sent for both outcomes; its first field is true
    // when the import failed, and then the error takes the place of the result.
    auto started = spawn_detached([sender = launcher.message_sender(), file, instance = *entry] {
        auto imported = native_imports::import_build(file, std::nullopt, instance);
        sender.send(imported ? BuildImported{false, std::move(*imported)}
                             : BuildImported{true, imported.error()});
    });
    if (!started) {
        // With no thread there will be no `BuildImported` message to end the job, so it is left
        // here; otherwise `import_refused` would go on refusing imports.
        launcher.importing.leave();
        launcher.versions_page.update([&](home_state::VersionsPage& page) {
            page.import_error = std::string(i18n::tr("Couldn't import the build."));
            page.import_error_details = started.error();
        });
    }
}

// Returns true only when the worker has started. False means that a preparation already runs, that
// this version is still being installed, that it is not installed, or that the thread could not
// start. Of these, only the thread failure sets `prepare_notice` here.
bool start_prepare_worker(Launcher& launcher, std::string const& tag, bool use_mojang_download) {
    if (launcher.playing.preparing()) return false;
    if (launcher.operations.running()) {
        // The running install may be listed under the name that `tag` resolves to, so both names
        // are compared. Preparing a half-installed version is refused either way.
        auto const& installing = *launcher.operations.running();
        if (installing == tag || installing == versions::resolve_version_name(tag)) return false;
    }
    if (!launcher.check_version_installed(tag)) return false;
    launcher.home_page.update([&](home_state::HomePage& home) { home.preparing_tag = tag; });
    // Cleared before the thread starts, so a cancel left over from earlier work does not stop this
    // run. Clearing it later could wipe out a cancel meant for this one.
    downloads::download_cancel() = false;
    launcher.playing.launch_log.clear();
    push_console_line(launcher.playing.launch_log, launcher.playing.console_count,
                                std::string(i18n::tr("Checking Java and your Minecraft install")));
    launcher.playing.prepare_notice.reset();
    launcher.playing.prepare_notice_details.clear();
    launcher.playing.missing_version.reset();
    // The tag, the folder and the prepare function are copied into the thread, so a change of
    // settings during the run does not affect it.
    auto started = spawn_detached([sender = launcher.message_sender(), prepare = launcher.context.services.prepare, tag,
                                             minecraft = launcher.shared.settings.minecraft_dir, use_mojang_download] {
        auto done = prepare(tag, minecraft, use_mojang_download,
                            [&sender](std::string const& line) { sender.send(GameOutput{line, 0}); });
        // Sent on success and on failure alike, as the last message of the run: an empty optional
        // means success, otherwise it carries the error text.
        sender.send(GameProgress{done ? std::nullopt : std::optional<std::string>(done.error()), 0});
    });
    // The page was told of the preparation before the thread existed, so `preparing_tag` is taken
    // back here.
    if (!started) {
        launcher.home_page.update([](home_state::HomePage& home) { home.preparing_tag.reset(); });
        launcher.playing.prepare_notice = i18n::tr_with("Couldn't get {version} ready to play.", {{"version", tag}});
        launcher.playing.prepare_notice_details = started.error();
        return false;
    }
    // Marked as preparing only after the thread has started, so a failed start leaves
    // `preparing()` false and the user can try again.
    launcher.playing.begin_preparation(tag, launcher.now());
    launcher.home_page.update([](home_state::HomePage& home) { home.prepare_eta_base.reset(); });
    return true;
}

// Takes the version off the list at once and lets a worker delete it afterwards. A given
// `in_use_tip` blocks the removal and becomes the notice.
void remove_version(Launcher& launcher, std::string const& tag, std::optional<std::string> in_use_tip) {
    // The confirmation goes first, so that each of the early returns below closes it as well.
    launcher.versions_page.update([](home_state::VersionsPage& page) { page.remove_confirm_tag.reset(); });
    // The second press of a removal must not end in silence: say who still plays it.
    if (in_use_tip) {
        launcher.versions_page.update([&](home_state::VersionsPage& page) { page.version_notice = InstallError{tag, std::move(*in_use_tip)}; });
        return;
    }
    if (launcher.operations.running() && *launcher.operations.running() == tag) return;
    auto const& installed = launcher.shared.installed_versions;
    // A repeated press ends here: the first one has already erased the tag from the list and
    // marked it as being removed.
    if (std::find(installed.begin(), installed.end(), tag) == installed.end() || launcher.operations.removing(tag)) return;
    launcher.versions_page.update([](home_state::VersionsPage& page) { page.version_notice.reset(); });
    // Marked before the thread starts, because `import_refused` reads this set to keep imports out
    // during the removal.
    launcher.operations.begin_removal(tag);
    std::erase(launcher.shared.installed_versions, tag);
    // This must follow the erase, so that the default is chosen from a list that no longer holds
    // the tag.
    versions::select_default_version(launcher.shared.settings, launcher.shared.installed_versions, versions::FollowNightlies::No);
    auto started = spawn_detached([sender = launcher.message_sender(), tag] {
        auto removed = install::remove_version_and_reselect(tag);
        sender.send(VersionRemoved{tag, removed ? std::nullopt : std::optional<std::string>(removed.error())});
    });
    // No `VersionRemoved` message will come, so the mark is lifted here and the list is read
    // afresh, which undoes the early erase.
    if (!started) {
        launcher.operations.end_removal(tag);
        launcher.shared.installed_versions = versions::installed_versions();
        auto notice =
            version_failure(tag, i18n::tr_with("Couldn't remove {version}.", {{"version", nightly_update_label(launcher.shared, tag)}}),
                                      started.error());
        launcher.versions_page.update([&](home_state::VersionsPage& page) { page.version_notice = std::move(notice); });
    }
}

void on_reinstall_version(Launcher& launcher, ReleaseRecord const& release) {
    launcher.playing.prepare_notice.reset();
    launcher.playing.missing_version.reset();
    // The folder may have come back meanwhile (copied back, or a finished install): then
    // nothing is fetched again, the page only reads the versions afresh.
    if (auto installed = versions::installed_list_if_present(release.tag)) {
        // The list already read by the check is taken over, and the default is then chosen from
        // it.
        launcher.shared.installed_versions = std::move(*installed);
        versions::select_default_version(launcher.shared.settings, launcher.shared.installed_versions, versions::FollowNightlies::No);
        versions::forget_prepared_status();
        return;
    }
    queue_install_for_instance(launcher, release);
}

void on_use_version(Launcher& launcher, std::string const& instance_id, std::string const& tag) {
    // The stored instance is changed first. On failure the lists in memory stay as they were and
    // only the notice changes.
    if (auto set = instances::set_instance_version_by_id(instance_id, tag); !set) {
        auto notice = version_failure(
            tag, i18n::tr_with("Couldn't give {version} to the instance.", {{"version", nightly_update_label(launcher.shared, tag)}}),
            set.error());
        launcher.versions_page.update([&](home_state::VersionsPage& page) { page.version_notice = std::move(notice); });
        return;
    }
    // The instances are read again from the store before the selected version is refreshed, so the
    // refresh works with the new assignment.
    launcher.shared.instances = instances::all_instances();
    refresh_selected_version(launcher);
}

void toggle_install_new_versions(Launcher& launcher) {
    // An unset setting counts as on, so the first toggle stores false and queues nothing. From
    // false, the toggle stores true and asks for an install at once.
    bool on = launcher.shared.settings.install_new_versions.value_or(true);
    launcher.shared.settings.install_new_versions = !on;
    launcher.commit_settings();
    if (!on) launcher.queue_install();
}

}  // namespace varneth::launcher
