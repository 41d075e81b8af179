// The storage section's asks, done on the launcher: its jobs are the launcher's
// (`storage_jobs.hpp`), and the cache limit and the permission for native mods are
// settings, whose withdrawal also changes what the mods page, the instance tabs and the
// build panels show.
#include "window/root/launcher_render/render.hpp"

#include "window/root/launcher/storage_jobs.hpp"
#include "window/root/launcher/threads.hpp"

namespace varneth::launcher_render {

namespace glass_storage = settings_page::glass_storage;
using settings_page::SettingsState;
using settings_page::StorageState;
using settings_page::update_part;

namespace {

// What the permission's change means for the lists that show switches.
void show_switches_again(Launcher& launcher) {
    launcher.mods.update([](mods_state::ModsPageState& m) { ui::reset_list(m.installed_list); });
    launcher.mods.update([&](mods_state::ModsPageState& m) {
        mods_state::reload_installed(m, launcher::mods_context(launcher));
    });
    launcher.tabs.update([](tab_state::TabsState& tabs) { tabs.instance_mods.loaded = false; });
    launcher.native.native_status_cache.reset();
    launcher.native.build_choice_cache.reset();
}

void set_cache_limit(Launcher& launcher, std::uint64_t gib) {
    auto before = launcher.shared.settings.cache_limit_gib;
    launcher.shared.settings.cache_limit_gib = gib;
    bool saved = launcher.commit_settings();
    if (!saved) launcher.shared.settings.cache_limit_gib = before;
    bool owed = update_part(launcher.settings_state, &SettingsState::storage,
                            [&](StorageState& storage) { return glass_storage::limit_chosen(storage, saved, before, gib); });
    if (owed) {
        launcher::start_storage_job(launcher.settings_state, launcher.jobs, launcher.nav.page_requests, launcher.page_context(),
                                    storage::CleanupRequest{});
    }
}

void withdraw_native_permission(Launcher& launcher) {
    auto before = launcher.shared.settings.native_mods_allowed_at;
    launcher.shared.settings.native_mods_allowed_at.reset();
    if (!launcher.commit_settings()) {
        // The settings on disk still allow native mods, so the window's copy does too.
        launcher.shared.settings.native_mods_allowed_at = before;
        update_part(launcher.settings_state, &SettingsState::storage, glass_storage::show_permission_not_saved);
        return;
    }
    // What the build panels showed was decided under the permission. A build parked for
    // its base version is decided again by the drain, which now finds it gone.
    auto& native = launcher.native;
    native.build_error.reset();
    native.build_failed_mods.clear();
    native.build_notice.reset();
    native.worlds_question.reset();
    native.update_offer_cache.reset();
    show_switches_again(launcher);
    auto started = launcher::spawn_detached([sender = launcher.aux_sender()] {
        auto failed = glass_storage::switch_off_native_mods();
        sender.send(launcher::WindowTask{[failed = std::move(failed)](Launcher& l) {
            update_part(l.settings_state, &SettingsState::storage, [&](StorageState& storage) { glass_storage::show_switch_off(storage, failed); });
            show_switches_again(l);
        }});
    });
    if (!started) {
        update_part(launcher.settings_state, &SettingsState::storage,
                    [&](StorageState& storage) { storage.native_mods_notice = started.error(); });
    }
}

}  // namespace

glass_storage::StorageWindow storage_window(LauncherHandle const& handle) {
    return {
        .start_job =
            [handle](storage::CleanupRequest request) {
                best_effort(handle.update([&](Launcher& l) {
                    launcher::start_storage_job(l.settings_state, l.jobs, l.nav.page_requests, l.page_context(), request);
                }));
            },
        .set_cache_limit = [handle](std::uint64_t gib) { on_launcher_then_draw(handle, [&](Launcher& l) { set_cache_limit(l, gib); }); },
        .withdraw_native_permission = [handle] { on_launcher_then_draw(handle, withdraw_native_permission); },
    };
}

}  // namespace varneth::launcher_render
