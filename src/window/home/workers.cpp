// The preparation, removal and size workers the pages start: the admission rules and
// the state changed at once run here on the UI thread; the work runs on a detached
// thread that holds only a sender.
#include <algorithm>

#include "game/install/version_pruning.hpp"
#include "game/versions/installed_versions.hpp"
#include "game/versions/prepared_data.hpp"
#include "services/downloads/jobs.hpp"
#include "services/i18n/i18n.hpp"
#include "game/versions/version_choice.hpp"
#include "window/home/home.hpp"
#include "window/home/version_lines.hpp"
#include "window/launcher/console.hpp"
#include "window/launcher/workers.hpp"
#include "window/launcher/launcher.hpp"

namespace varneth::home {

namespace {

bool listed(std::vector<std::string> const& tags, std::string_view tag) {
    return std::find(tags.begin(), tags.end(), tag) != tags.end();
}

}  // namespace

bool start_prepare_worker(Launcher& launcher, std::string const& tag, bool use_mojang_download) {
    if (launcher.playing.preparing()) return false;
    if (launcher.operations.running()) {
        auto const& installing = *launcher.operations.running();
        if (installing == tag || installing == versions::resolve_version_name(tag)) return false;
    }
    if (!launcher.check_version_installed(tag)) return false;
    launcher.home_page.update([&](home_state::HomePage& home) { home.preparing_tag = tag; });
    downloads::download_cancel() = false;
    launcher.playing.launch_log.clear();
    launcher::push_console_line(launcher.playing.launch_log, launcher.playing.console_count,
                                std::string(i18n::tr("Checking Java and your Minecraft install")));
    launcher.playing.prepare_notice.reset();
    launcher.playing.prepare_notice_details.clear();
    launcher.playing.missing_version.reset();
    auto started = launcher::spawn_detached([sender = launcher.message_sender(), prepare = launcher.context.services.prepare, tag,
                                             minecraft = launcher.shared.settings.minecraft_dir, use_mojang_download] {
        auto done = prepare(tag, minecraft, use_mojang_download,
                            [&sender](std::string const& line) { sender.send(launcher::GameOutput{line, 0}); });
        sender.send(launcher::GameProgress{done ? std::nullopt : std::optional<std::string>(done.error()), 0});
    });
    if (!started) {
        launcher.home_page.update([](home_state::HomePage& home) { home.preparing_tag.reset(); });
        launcher.playing.prepare_notice = i18n::tr_with("Couldn't get {version} ready to play.", {{"version", tag}});
        launcher.playing.prepare_notice_details = started.error();
        return false;
    }
    launcher.playing.begin_preparation(tag, launcher.now());
    launcher.home_page.update([](home_state::HomePage& home) { home.prepare_eta_base.reset(); });
    return true;
}

void remove_version(Launcher& launcher, std::string const& tag) {
    launcher.versions_page.update([](home_state::VersionsPage& page) { page.remove_confirm_tag.reset(); });
    // The second press of a removal must not end in silence: say who still plays it.
    if (auto users = users_of(launcher.shared, tag); !users.empty()) {
        launcher.versions_page.update([&](home_state::VersionsPage& page) { page.version_notice = launcher::InstallError{tag, bin_tip(users)}; });
        return;
    }
    if (launcher.operations.running() && *launcher.operations.running() == tag) return;
    if (!listed(launcher.shared.installed_versions, tag) || launcher.operations.removing(tag)) return;
    launcher.versions_page.update([](home_state::VersionsPage& page) { page.version_notice.reset(); });
    launcher.operations.begin_removal(tag);
    std::erase(launcher.shared.installed_versions, tag);
    versions::select_default_version(launcher.shared.settings, launcher.shared.installed_versions, versions::FollowNightlies::No);
    auto started = launcher::spawn_detached([sender = launcher.message_sender(), tag] {
        auto removed = install::remove_version_and_reselect(tag);
        sender.send(launcher::VersionRemoved{tag, removed ? std::nullopt : std::optional<std::string>(removed.error())});
    });
    if (!started) {
        launcher.operations.end_removal(tag);
        launcher.shared.installed_versions = versions::installed_versions();
        auto notice =
            launcher::version_failure(tag, i18n::tr_with("Couldn't remove {version}.", {{"version", launcher::nightly_update_label(launcher.shared, tag)}}),
                                      started.error());
        launcher.versions_page.update([&](home_state::VersionsPage& page) { page.version_notice = std::move(notice); });
    }
}

void measure_version_sizes(home_state::VersionsPage& page, std::vector<std::string> const& installed,
                           launcher::MessageSender const& sender) {
    if (installed == page.sized_tags) return;
    page.sized_tags = installed;
    // A system out of threads leaves the sizes unmeasured: the page shows no total.
    best_effort(launcher::spawn_detached([sender, tags = page.sized_tags] {
        std::vector<std::pair<std::string, std::uint64_t>> sizes;
        for (auto const& tag : tags) sizes.emplace_back(tag, versions::version_size(tag));
        sender.send(launcher::VersionSizesMeasured{tags, std::move(sizes)});
    }));
}

void ask_version_sizes(Shared const& shared, home_state::VersionsPage const& versions,
                       ui::WeakEntity<home_state::VersionsPage> page, launcher::PageContext const& ctx) {
    if (shared.installed_versions == versions.sized_tags) return;
    // The measuring runs on the window's thread after this frame, whichever frames ask
    // before it: the first finds the lists apart and starts the worker, the others
    // find them equal. A list changed meanwhile differs again on the next frame.
    ctx.aux.send(launcher::WindowTask{[page, installed = shared.installed_versions, sender = ctx.messages](launcher::Launcher&) {
        best_effort(page.update([&](home_state::VersionsPage& state) { measure_version_sizes(state, installed, sender); }));
    }});
}

void on_prepare(Launcher& launcher) {
    if (auto version = selected_version(launcher.shared)) start_prepare_worker(launcher, *version, false);
}

void on_prepare_from_mojang(Launcher& launcher) {
    if (auto version = selected_version(launcher.shared)) start_prepare_worker(launcher, *version, true);
}

void on_reinstall_version(Launcher& launcher, ReleaseRecord const& release) {
    launcher.playing.prepare_notice.reset();
    launcher.playing.missing_version.reset();
    // The folder may have come back meanwhile (copied back, or a finished install): then
    // nothing is fetched again, the page only reads the versions afresh.
    if (auto installed = versions::installed_list_if_present(release.tag)) {
        launcher.shared.installed_versions = std::move(*installed);
        versions::select_default_version(launcher.shared.settings, launcher.shared.installed_versions, versions::FollowNightlies::No);
        versions::forget_prepared_status();
        return;
    }
    launcher::queue_install_for_instance(launcher, release);
}

std::optional<std::string> missing_version_of(Instance const& entry, std::span<std::string const> installed) {
    if (entry.java || !entry.version) return std::nullopt;
    if (std::find(installed.begin(), installed.end(), *entry.version) != installed.end()) return std::nullopt;
    return *entry.version;
}

}  // namespace varneth::home
