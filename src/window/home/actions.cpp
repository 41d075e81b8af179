// The presses of the Home page's Play control and its menu.
#include "services/i18n/i18n.hpp"
#include "window/glass_toast/clipboard.hpp"
#include "window/home/play_state.hpp"

namespace varneth::home {

void press_play_control(Launcher& launcher, IdleControl control) {
    switch (control) {
        case IdleControl::Play: launcher.play(); break;
        case IdleControl::PrepareAndPlay: {
            auto version = selected_version(launcher);
            auto const* entry = selected_entry(launcher);
            launcher.pending_preparation.reset();
            if (version && entry) launcher.pending_preparation = std::pair(*version, entry->id);
            if (version) start_prepare_worker(launcher, *version, false);
            break;
        }
        case IdleControl::Update: {
            auto version = selected_version(launcher);
            auto offer = play_offer(launcher, version.value_or(""));
            if (!offer) break;
            if (offer->from_release_list) {
                start_update(launcher, offer->release);
            } else {
                launcher.queue_install();
            }
            break;
        }
        case IdleControl::Stop:
            if (launcher.game_running) launcher.game_running->stop();
            break;
        case IdleControl::BuildAndPlay: break;  // shown only once the native build's state is read
    }
    launcher.context.redraw();
}

void press_menu_button(Launcher& launcher, std::string_view menu, std::optional<ui::Point> pointer) {
    auto dismissed = std::exchange(launcher.menu_dismiss, std::nullopt);
    if (dismissed && dismissed->first == menu && pointer && *pointer == dismissed->second) return;
    if (launcher.open_menu == menu) {
        launcher.open_menu.reset();
    } else {
        launcher.open_menu = std::string(menu);
    }
}

std::size_t count_entries(std::filesystem::path const& folder) {
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    std::size_t count = 0;
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) ++count;
    return count;
}

void press_play_menu_entry(Launcher& launcher, PlayMenuEntry const& entry) {
    if (entry.disabled) return;
    launcher.open_menu.reset();
    switch (entry.kind) {
        case 0:
            if (auto version = selected_version(launcher)) start_prepare_worker(launcher, *version, false);
            break;
        case 1: launcher.play(); break;
        case 3:
            if (launcher.context.ops) glass_toast::copy_to_clipboard(*launcher.context.ops, {entry.command});
            break;
        default: break;
    }
    launcher.context.redraw();
}

void press_play_cancel(Launcher& launcher) {
    if (launcher.pre_launch) launcher.pre_launch->cancel = true;
}

void dismiss_menu(Launcher& launcher, ui::Point pointer) {
    if (!launcher.open_menu) return;
    launcher.menu_dismiss = std::pair(*std::exchange(launcher.open_menu, std::nullopt), pointer);
}

}  // namespace varneth::home
