// The settings page's frame bound to the window: what its rows ask beyond the page, what
// it reads of the window each frame, and the window's work before it draws.
#include "window/root/launcher_render/render.hpp"

#include "window/root/launcher/version_work.hpp"
#include "window/root/launcher/storage_jobs.hpp"
#include "window/settings_page/agents/agents.hpp"
#include "window/settings_page/privacy/privacy.hpp"
#include "window/settings_page/storage/storage.hpp"

namespace varneth::launcher_render {

// Each callback keeps its own copy of the handle instead of a reference to the launcher, so it may
// be called long after this function has returned. Those built with asks or on_launcher_then_draw
// have the next draw arranged for them; the ones written out below call redraw themselves or leave
// it out.
settings_page::FrameWindow frame_window(LauncherHandle const& handle) {
    // Takes a plain function pointer, so only lambdas without captures fit. A callback with an
    // argument of its own is written out around handle.update instead.
    auto asks = [handle](void (*act)(Launcher&)) {
        return [handle, act] { on_launcher_then_draw(handle, act); };
    };
    return {
        .save_settings =
            [handle](std::function<void(settings::Settings&)> const& change, bool look) {
                // Stays false when the update never runs, so the page then hears that nothing was
                // saved.
                bool saved = false;
                best_effort(handle.update([&](Launcher& l) {
                    change(l.shared.settings);
                    saved = l.commit_settings();
                    // Set whatever the save returned, because the change has already been made to
                    // the settings the window draws from.
                    if (look) l.shared.palette_dirty = true;
                    l.context.redraw();
                }));
                return saved;
            },
        .take_menu_dismiss =
            [handle] {
                // Reading and clearing happen in one update, so a noted dismissal is handed out
                // once and the next call gets nothing until another is noted. The outer test
                // covers an update that failed, the inner optional a menu that was not dismissed.
                auto taken = handle.update([](Launcher& l) { return std::exchange(l.nav.menu_dismiss, std::nullopt); });
                return taken ? *taken : std::nullopt;
            },
        .note_menu_dismiss =
            [handle](std::string const& menu, ui::Point position) {
                // One dismissal is kept; a later one replaces it.
                best_effort(handle.update([&](Launcher& l) { l.nav.menu_dismiss = std::pair(menu, position); }));
            },
        .focus_dialog =
            [handle] {
                best_effort(handle.update([](Launcher& l) {
                    l.command_palette.update([](frame::CommandPaletteState& palette) { palette.root_focus_pending = true; });
                }));
            },
        .select_architecture =
            [handle](settings::GameArchitecture architecture) {
                best_effort(handle.update([&](Launcher& l) {
                    // Choosing the architecture already set saves nothing and fetches nothing.
                    if (l.shared.settings.game_architecture == architecture) return;
                    l.shared.settings.game_architecture = architecture;
                    l.commit_settings();
                    // Which release assets fit depends on the architecture: the lists are asked again.
                    l.shared.available_release.reset();
                    // Emptied before the new requests go out, so a release found for the former
                    // architecture cannot be picked up meanwhile: update_launcher does nothing
                    // while this is empty.
                    l.own_update.launcher_release.reset();
                    l.refresh_releases();
                    l.check_updates();
                    l.context.redraw();
                }));
            },
        .check_updates = asks([](Launcher& l) { l.check_updates(); }),
        .install_release = asks([](Launcher& l) { l.queue_install(); }),
        .update_launcher = asks([](Launcher& l) {
            if (l.own_update.launcher_release) l.download_launcher_update(*l.own_update.launcher_release);
        }),
        .apply_launcher_update = asks([](Launcher& l) { l.finish_launcher_update(); }),
        .toggle_install_new_versions = asks([](Launcher& l) { launcher::toggle_install_new_versions(l); }),
        .choose_theme =
            [handle](std::optional<std::string> const& theme) {
                best_effort(handle.update([&](Launcher& l) {
                    // False means there is nothing to save or repaint.
                    if (!settings_page::choose_theme(l.shared.settings, theme)) return;
                    l.shared.palette_dirty = true;
                    l.commit_settings();
                }));
            },
    };
}

// Gathers what the page reads while it draws. The update check's failure is the one value worked
// out here, as a pair of the message and its details; it stays empty when the last check left no
// error.
settings_page::FrameReads frame_reads(Launcher const& launcher) {
    std::optional<std::pair<std::string, std::string>> failure;
    if (auto const& error = launcher.own_update.update_check_error) {
        failure = std::pair(launcher::fetch_failure_text(*error), launcher::fetch_failure_details(*error));
    }
    return {.shared = launcher.shared,
            .page = launcher.settings_state.read(),
            .first_run = launcher.first_run,
            .nav = launcher.nav,
            .own_update = launcher.own_update,
            .playing = launcher.playing,
            .operations = launcher.operations,
            .account_work = launcher.account_work,
            .profile_heads = launcher.caches.profile_heads,
            .marks = launcher.view_reads(),
            .jobs = launcher.jobs,
            .data_move_program = launcher.context.services.data_move_program,
            .update_check_failure = std::move(failure)};
}

settings_page::FrameLink frame_link(Launcher const& launcher, LauncherHandle const& handle) {
    return {launcher.settings_state.downgrade(), launcher.page_context(), section_windows(handle)};
}

// Runs before the page is drawn, since it updates state that drawing only reads. The accent field
// is kept in step even while the page is hidden; the storage count, the outbox count, the agents'
// state and the pane wait until the page is shown.
void prepare_settings(Launcher& launcher, ui::Window& window, bool page_shown) {
    using namespace settings_page;
    // page_shown is tested first, so count_needed is not even asked while the page is hidden.
    if (page_shown && glass_storage::count_needed(launcher.settings_state.read().storage, launcher.nav.page_requests,
                                                  launcher.context.start_workers)) {
        launcher::start_storage_job(launcher.settings_state, launcher.jobs, launcher.nav.page_requests, launcher.page_context(),
                                    storage::CleanupRequest{});
    }
    // The accent field follows the accent in every frame, as the welcome card shows it too.
    launcher.settings_state.update([&](SettingsState& page) {
        // The last argument tells whether the caret is in the accent field at this moment.
        looks::sync_accent_field(page.looks, launcher.shared.settings.accent, window.focused() == page.looks.accent_focus);
    });
    if (!page_shown) return;
    privacy::count_outbox_when_needed(launcher.settings_state, launcher.page_context(), launcher.nav.page_requests);
    agents::load_no_ai_when_needed(launcher.settings_state, launcher.page_context());
    auto context = launcher.page_context();
    // Declared outside the update because the callback fills it and it is read afterwards. As a
    // view it owns no text, so what prepare_pane returns must outlive the update.
    std::optional<std::string_view> shown;
    // The focus call has to follow this: it needs the name prepare_pane returns, and it must come
    // last to override any focus set in there. Without a name, or with one that has no field, the
    // focus is left alone.
    update_part(launcher.settings_state, &SettingsState::pane,
                [&](PaneState& pane) { shown = prepare_pane(pane, launcher.shared.palette.glass, window, context); });
    // A field asked for by name from outside the page takes the caret from the search.
    if (auto field = shown ? setting_field(launcher.settings_state.read(), *shown) : std::nullopt) window.focus(*field);
}

}  // namespace varneth::launcher_render
