// The presses of the Home page's Play control and its menu.
#include "base/env.hpp"
#include "base/files.hpp"
#include "game/game_log/log_text.hpp"
#include "services/data_location/paths.hpp"
#include "game/internet/log_paste.hpp"
#include "services/i18n/i18n.hpp"
#include "window/glass_toast/clipboard.hpp"
#include "window/home/play_state.hpp"
#include "window/instances_page/instances_page.hpp"

namespace varneth::home {

namespace {

// Every press of the Play control closes the blocks header's version picker.
void close_header_picker(Launcher& launcher) {
    // An empty open_menu compares unequal to the name, and a different open menu is left alone, so
    // this closes the version picker and nothing else.
    if (launcher.nav.open_menu == k_version_menu) launcher.nav.open_menu.reset();
}

}  // namespace

void on_play(Launcher& launcher) {
    close_header_picker(launcher);
    launcher.play();
}

void on_prepare_and_play(Launcher& launcher) {
    close_header_picker(launcher);
    auto version = selected_version(launcher);
    auto const* entry = selected_entry(launcher);
    // Stays empty unless both a version and an instance are selected. With a version but no
    // instance the preparation still runs, but no pair names what to play afterwards.
    std::optional<std::pair<std::string, std::string>> waiting;
    if (version && entry) waiting = std::pair(*version, entry->id);
    // Set before the worker starts, so the wait is already in place however soon the preparation
    // ends.
    launcher.playing.wait_for_preparation(std::move(waiting));
    if (version) start_prepare_worker(launcher, *version, false);
}

void on_build_and_play(Launcher& launcher) {
    close_header_picker(launcher);
    // The build asks for the permission first when it isn't given; Play follows a success.
    auto const* entry = selected_entry(launcher);
    // Cleared first, so an instance left from an earlier press can't be played after this build
    // when nothing is selected now.
    launcher.native.play_after_build.reset();
    if (entry) launcher.native.play_after_build = entry->id;
    if (launcher.native.request_build) launcher.native.request_build(launcher, std::nullopt, false);
}

void on_update_instance(Launcher& launcher) {
    close_header_picker(launcher);
    auto version = selected_version(launcher);
    // With no version selected the offer is looked up for an empty version, and a missing offer
    // ends the press without an update.
    auto offer = play_offer(launcher, version.value_or(""));
    if (!offer) return;
    if (offer->from_release_list) {
        start_update(launcher, offer->release);
    } else {
        launcher.queue_install();
    }
}

void on_stop_game(Launcher& launcher) {
    close_header_picker(launcher);
    // game() gives null when there is no game to stop, which makes the press harmless.
    if (auto* game = launcher.playing.game()) game->stop();
}

void press_play_control(Launcher& launcher, IdleControl control) {
    switch (control) {
        case IdleControl::Play: on_play(launcher); break;
        case IdleControl::PrepareAndPlay: on_prepare_and_play(launcher); break;
        case IdleControl::Update: on_update_instance(launcher); break;
        case IdleControl::Stop: on_stop_game(launcher); break;
        case IdleControl::BuildAndPlay: on_build_and_play(launcher); break;
    }
    // Redrawn after each control, including presses that returned early, because closing the
    // picker may already have changed the page.
    launcher.context.redraw();
}

void press_menu_button(Launcher& launcher, std::string_view menu, std::optional<ui::Point> pointer) {
    // Taken out whatever follows, so one dismissal can swallow one press at most. Example: "play"
    // is open and its button is pressed at (10, 20). dismiss_menu closes it and stores ("play",
    // (10, 20)), then this call sees the same name and point and returns. Without that, the same
    // press would open the menu again.
    auto dismissed = std::exchange(launcher.nav.menu_dismiss, std::nullopt);
    if (dismissed && dismissed->first == menu && pointer && *pointer == dismissed->second) return;
    if (launcher.nav.open_menu == menu) {
        launcher.nav.open_menu.reset();
    } else {
        launcher.nav.open_menu = std::string(menu);
    }
}

// Counts direct children, subfolders included, without descending. A folder that can't be opened
// gives 0, and an error midway ends the loop with the count so far; the error_code overloads keep
// both from throwing.
std::size_t count_entries(std::filesystem::path const& folder) {
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    std::size_t count = 0;
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) ++count;
    return count;
}

void on_play_menu_entry(Launcher& launcher, PlayMenuEntry const& entry) {
    // A disabled entry returns before the reset, so pressing it leaves the menu open.
    if (entry.disabled) return;
    launcher.nav.open_menu.reset();
    switch (entry.kind) {
        case 0:
            // Unlike on_prepare_and_play this records no wait, so it prepares without asking for
            // the game to start afterwards.
            if (auto version = selected_version(launcher)) start_prepare_worker(launcher, *version, false);
            break;
        case 1: launcher.play(); break;
        case 2: instances_page::toggle_desktop_shortcut(launcher.caches, launcher.now(), entry.instance, entry.name); break;
        case 3:
            if (launcher.context.ops) glass_toast::copy_to_clipboard(*launcher.context.ops, {entry.command});
            break;
        default: break;
    }
    launcher.context.redraw();
}

std::string shareable_report(std::string_view report, std::optional<std::filesystem::path> const& home,
                             std::vector<std::string> const& names) {
    std::string kept;
    std::size_t start = 0;
    while (start < report.size()) {
        auto end = report.find('\n', start);
        // Each piece keeps its newline, so kept lines join up unchanged. For "a\nb" the first pass
        // takes "a\n" and moves start to 2; the second finds no newline, takes "b" and sets start
        // to 3, which ends the loop.
        auto line = report.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start + 1);
        start = end == std::string_view::npos ? report.size() : end + 1;
        // The window's console keeps these lines out too: they carry the session.
        if (line.find("Session ID is") != std::string_view::npos || line.find("accessToken") != std::string_view::npos) {
            continue;
        }
        kept += line;
    }
    // Filtering comes first, so the dropped lines don't reach the text that game_log_text works
    // on.
    return game_log::game_log_text(kept, home, names);
}

void on_copy_crash_report(Launcher& launcher) {
    if (!launcher.playing.crash_notice || !launcher.playing.crash_notice->crash_report) return;
    auto text = base::read_whole_file(*launcher.playing.crash_notice->crash_report);
    if (!text) return;
    // Two parent steps below turn games/a/crash-reports/r.txt into games/a, the folder whose names
    // are gathered along with the launcher's own.
    auto const& report = *launcher.playing.crash_notice->crash_report;
    // The report lies in the game folder's "crash-reports".
    auto names = internet::log_names_to_hide(
        std::vector<std::filesystem::path>{report.parent_path().parent_path(), data_location::varneth_home()});
    if (launcher.context.ops) {
        std::vector<glass_toast::ClipboardEntry> item{shareable_report(*text, base::home_folder(), names)};
        glass_toast::copy_to_clipboard(*launcher.context.ops, item);
    }
    launcher.playing.crash_notice->copied = true;
}

bool selected_entry_building(Launcher const& launcher) {
    auto const* entry = selected_entry(launcher);
    return entry && launcher.native.build_status && launcher.native.build_instance == entry->id;
}

void on_play_cancel(Launcher& launcher, bool building) {
    if (building) {
        // Repeated presses during one build ask for the stop once.
        if (!launcher.native.build_stop_requested) launcher::stop_build(launcher);
        return;
    }
    // Sets a flag on the running preparation and returns without waiting for it to end.
    if (launcher.playing.control()) launcher.playing.control()->cancel = true;
}

void dismiss_menu(Launcher& launcher, ui::Point pointer) {
    if (!launcher.nav.open_menu) return;
    // The exchange closes the menu and hands its name over in one step, for press_menu_button to
    // match. The check above is needed because an empty optional can't be dereferenced.
    launcher.nav.menu_dismiss = std::pair(*std::exchange(launcher.nav.open_menu, std::nullopt), pointer);
}

}  // namespace varneth::home
