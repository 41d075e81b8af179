// What the drain does with a native build's messages and with the GitHub section's:
// the build's step and progress, its end turned into the panel's notice or failure (and
// the Play that waited for it), and the add flow's answers; and the native-code
// permission: the mods page's install and switch that ask for it, and its answer
// carried out.
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "content/mod_browser/github/github_bundles.hpp"
#include "content/mod_browser/installs/installs.hpp"
#include "content/native_mods/build_state.hpp"
#include "game/instances/store.hpp"
#include "game/versions/installed_versions.hpp"
#include "services/data_location/paths.hpp"
#include "services/downloads/jobs.hpp"
#include "services/i18n/i18n.hpp"
#include "window/root/launcher/handlers.hpp"
#include "window/root/launcher/launcher.hpp"
#include "window/root/move_window/progress_look.hpp"

namespace varneth::launcher {

namespace {

constexpr std::string_view k_cancelled = i18n::tr_key("Build cancelled");

// "{id} is up to date." unless the revision is newer than what the origin records.
bool up_to_date(native_mods::Origin const& origin, mod_browser::github::GitHubSource const& found) {
    if (origin.tag) return !found.tag || *found.tag == *origin.tag;
    return found.commit == origin.commit;
}

// A failed write of the mods list is the mods page's error.
void keep_error(Launcher& launcher, Result<void> const& outcome) {
    launcher.mods.update([&](mods_state::ModsPageState& m) {
        m.error = outcome ? std::nullopt : std::optional<std::string>(outcome.error());
    });
}

void reset_installed_list(Launcher& launcher) {
    launcher.mods.update([](mods_state::ModsPageState& m) { ui::reset_list(m.installed_list); });
    // The mods page's switches show what the dialog's answer changed.
    launcher.mods.update([&](mods_state::ModsPageState& m) {
        mods_state::reload_installed(m, mods_context(launcher));
    });
    // So do the Home tab's mod rows.
    launcher.tabs.update([](tab_state::TabsState& tabs) { tabs.instance_mods.loaded = false; });
}


void carry_out(Launcher& launcher, NativePermissionRequest request) {
    std::visit(
        [&]([[maybe_unused]] auto& asked) {
            using Kind = std::decay_t<decltype(asked)>;
            if constexpr (std::is_same_v<Kind, permission::BuildInstance>) {
                auto target = std::exchange(launcher.permission.pending_build, std::nullopt);
                if (asked.build) {
                    asked.build(launcher);
                    return;
                }
                if (!target) return;
                if (auto const& build = launcher.context.services.native_build) {
                    build(*target, launcher.message_sender());
                } else if (launcher.native.request_build) {
                    launcher.native.request_build(launcher, std::nullopt, false);
                }
            } else if constexpr (std::is_same_v<Kind, permission::ToggleContent>) {
                toggle_content(launcher, asked.entry);
                reset_installed_list(launcher);
            } else if constexpr (std::is_same_v<Kind, permission::InstallPack>) {
                install_item(launcher, asked.project);
            } else if constexpr (std::is_same_v<Kind, permission::InstallFromSource>) {
                if (asked.install) asked.install(launcher);
            } else if constexpr (std::is_same_v<Kind, permission::EnableMod>) {
                keep_error(launcher, mod_browser::update_mods_list(asked.home, {asked.key}, mod_browser::ModsListChange::Add));
                reset_installed_list(launcher);
            }
        },
        request);
}

// Declining switches off what the request would have switched on; installs change nothing.
Result<void> decline(NativePermissionRequest const& request) {
    using mod_browser::ModsListChange;
    return std::visit(
        []([[maybe_unused]] auto const& asked) -> Result<void> {
            using Kind = std::decay_t<decltype(asked)>;
            if constexpr (std::is_same_v<Kind, permission::BuildInstance>) {
                return mod_browser::update_mods_list(asked.home, asked.keys, ModsListChange::Remove);
            } else if constexpr (std::is_same_v<Kind, permission::ToggleContent>) {
                auto key = mod_browser::mod_key_from_install_path(asked.entry);
                if (!key) return {};
                return mod_browser::update_mods_list(asked.home, {*key}, ModsListChange::Remove);
            } else if constexpr (std::is_same_v<Kind, permission::EnableMod>) {
                return mod_browser::update_mods_list(asked.home, {asked.key}, ModsListChange::Remove);
            } else {
                return {};
            }
        },
        request);
}


}  // namespace

void install_item(Launcher& launcher, mod_browser::sources::SourceProject const& result) {
    auto context = mods_context(launcher);
    bool allowed = launcher.shared.settings.native_mods_allowed_at.has_value();
    auto asked = launcher.mods.update(
        [&](mods_state::ModsPageState& mods) { return mods_state::install_item(mods, context, result, allowed); });
    if (asked != mods_state::Asked::Permission) return;
    // Native code runs with the player's full rights: its install waits for the permission,
    // which the prompt at the top of the page asks for.
    launcher.permission.native_prompt = permission::InstallPack{result};
    launcher.nav.content_scroll.set_offset({0, 0});
}

void toggle_content(Launcher& launcher, mod_browser::Entry const& entry) {
    auto context = mods_context(launcher);
    bool allowed = launcher.shared.settings.native_mods_allowed_at.has_value();
    auto asked = launcher.mods.update(
        [&](mods_state::ModsPageState& mods) { return mods_state::toggle_content(mods, context, entry, allowed); });
    // Allow switches it on through here again, Cancel takes the key out.
    if (asked == mods_state::Asked::Permission) launcher.permission.native_prompt = permission::ToggleContent{entry, context.target.home};
}

std::filesystem::path github_home(Launcher const& launcher) {
    auto id = selected_instance_id(launcher);
    for (auto const& instance : launcher.shared.instances) {
        if (instance.id == id) return instance.home;
    }
    return data_location::varneth_home();
}

std::uint32_t build_percent(std::optional<NativeBuildProgressValue> const& progress) {
    if (!progress) return 0;
    return move_window::stage_percent({progress->fraction ? 1u : 0u, progress->fraction.value_or(0.0F), progress->stage});
}

void stop_build(Launcher& launcher) {
    auto& native = launcher.native;
    native.build_error.reset();
    if (auto parked = std::exchange(native.pending_build, std::nullopt)) {
        if (parked->preparation_started) downloads::download_cancel() = true;
        native.build_status.reset();
        native.build_notice = std::string(i18n::tr(k_cancelled));
        return;
    }
    native_mods::request_build_cancel();
    if (native.build_status) {
        native.build_stop_requested = true;
        native.build_status = std::string(i18n::tr("Stopping the build…"));
    }
}

void handle_native_message(Launcher& launcher, NativeBuildProgress& message) {
    auto& native = launcher.native;
    if (native.build_stop_requested) return;
    native.build_status = std::move(message.step);
    native.build_progress = NativeBuildProgressValue{message.stage, message.fraction};
}

void handle_native_message(Launcher& launcher, NativeBuildFinished& message) {
    auto& native = launcher.native;
    bool stopped = std::exchange(native.build_stop_requested, false);
    auto step = std::exchange(native.build_status, std::nullopt);
    native.build_progress.reset();
    native.first_build_download.reset();
    auto play_after = std::exchange(native.play_after_build, std::nullopt);
    native.build_notice.reset();
    if (message.outcome) {
        if (!stopped) native.build_notice = step;
    } else if (message.outcome.error() == k_cancelled) {
        native.build_notice = std::string(i18n::tr(k_cancelled));
    } else {
        // The build words its failure and names the failing mods itself; the panel reads both as they came.
        native.build_error = message.outcome.error();
        native.build_failed_mods = std::move(message.failed_mods);
        native.worlds_question = std::move(message.worlds);
    }
    launcher.shared.installed_versions = versions::installed_versions();
    launcher.shared.instances = instances::all_instances();
    forget_instance_pictures(launcher);
    // The status is worked out again for the build's mods.
    native.native_status_cache.reset();
    // A build may switch off the mods it had to leave out: the Home tab's rows and the
    // mods page's switches are read again.
    launcher.tabs.update([](tab_state::TabsState& tabs) { tabs.instance_mods.loaded = false; });
    launcher.mods.update([&](mods_state::ModsPageState& m) {
        mods_state::reload_installed(m, mods_context(launcher));
    });
    if (play_after && message.outcome) {
        auto id = selected_instance_id(launcher);
        auto const* entry = [&]() -> instances::Instance const* {
            for (auto const& instance : launcher.shared.instances) {
                if (instance.id == id) return &instance;
            }
            return nullptr;
        }();
        if (entry && entry->id == *play_after && entry->version == *message.outcome) launcher.play();
    }
}

void apply_github_message(Launcher& launcher, GithubMessage message) {
    namespace gm = github_message;
    auto& section = launcher.github;
    std::visit(
        [&](auto& kind) {
            using Kind = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<Kind, gm::Resolved>) {
                if (!kind.result) {
                    section.flow = github_flow::Idle{};
                    section.notice = GithubNotice{true, std::string(i18n::tr("Couldn't read that project on GitHub.")),
                                                  kind.result.error()};
                } else if (!kind.key) {
                    section.flow = github_flow::Review{std::move(*kind.result), std::nullopt};
                } else {
                    section.flow = github_flow::Idle{};
                    auto home = github_home(launcher);
                    auto origin = mod_browser::github::read_native_origin(home, *kind.key);
                    if (!origin) {
                        // An origin that can't be read is no proof the mod is current.
                        section.notice = GithubNotice{
                            true, i18n::tr_with("{id}: its source record can't be read.", {{"id", *kind.key}})};
                    } else if (up_to_date(*origin, *kind.result)) {
                        section.notice = GithubNotice{false, i18n::tr_with("{id} is up to date.", {{"id", *kind.key}})};
                    } else {
                        section.updates[*kind.key] = std::move(*kind.result);
                    }
                }
            } else if constexpr (std::is_same_v<Kind, gm::BundleReady>) {
                section.flow = github_flow::Choose{std::move(kind.source), std::move(kind.bundles)};
            } else if constexpr (std::is_same_v<Kind, gm::DownloadFailed>) {
                section.flow = github_flow::Idle{};
                section.notice =
                    GithubNotice{true, std::string(i18n::tr("Couldn't download the mod from GitHub.")), std::move(kind.text)};
            } else if constexpr (std::is_same_v<Kind, gm::InstallDone>) {
                section.flow = github_flow::Idle{};
                if (kind.result) {
                    section.notice = GithubNotice{false, std::move(*kind.result)};
                    section.link.set_text("");
                    section.updates.clear();
                } else {
                    section.notice = GithubNotice{true, std::string(i18n::tr("Couldn't install the mod from GitHub.")),
                                                  kind.result.error()};
                }
                section.updates_home = github_home(launcher);
                launcher.mods.update([](mods_state::ModsPageState& m) { ui::reset_list(m.installed_list); });
                launcher.native.native_status_cache.reset();
                // What the install put into the folder shows in the Home tab's and the
                // mods page's installed lists, which are read again.
                launcher.tabs.update([](tab_state::TabsState& tabs) { tabs.instance_mods.loaded = false; });
                launcher.mods.update([&](mods_state::ModsPageState& m) { mods_state::mark_installed_unread(m); });
            }
        },
        message);
}

std::optional<NativePermissionRequest> resolve_native_permission(Launcher& launcher) {
    if (!launcher.permission.native_prompt) return std::nullopt;
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    if (seconds.count() < 0) {
        launcher.permission.native_permission_error = std::string(i18n::tr("The computer's clock is set before 1970."));
        return std::nullopt;
    }
    auto before = launcher.shared.settings.native_mods_allowed_at;
    launcher.shared.settings.native_mods_allowed_at = static_cast<std::uint64_t>(seconds.count());
    if (!launcher.commit_settings()) {
        // A permission that was never written is not given: the window's copy of the
        // settings must not allow what `settings.json` does not.
        launcher.shared.settings.native_mods_allowed_at = before;
        // The dialog words it; the settings store's own account (a path and the system's
        // words, not a sentence of the player's language) is its details line.
        launcher.permission.native_permission_error = std::string(i18n::tr("Settings were not saved."));
        return std::nullopt;
    }
    return std::exchange(launcher.permission.native_prompt, std::nullopt);
}

bool allow_native_permission(Launcher& launcher) {
    auto request = resolve_native_permission(launcher);
    if (!request) return false;
    launcher.permission.native_permission_error.reset();
    // A mod the last withdrawal couldn't switch off is allowed again now.
    launcher.settings_state.update([](settings_page::SettingsState& page) { page.storage.native_mods_notice.reset(); });
    carry_out(launcher, std::move(*request));
    launcher.context.redraw();
    return true;
}

void close_native_permission(Launcher& launcher) {
    launcher.build_log.build_status.reset();
    launcher.permission.pending_build.reset();
    launcher.native.pending_build_request.reset();
    if (auto request = std::exchange(launcher.permission.native_prompt, std::nullopt)) {
        if (auto declined = decline(*request); !declined) launcher.mods.update([&](mods_state::ModsPageState& m) { m.error = declined.error(); });
    }
    launcher.permission.native_permission_error.reset();
    reset_installed_list(launcher);
    launcher.context.redraw();
}

}  // namespace varneth::launcher
