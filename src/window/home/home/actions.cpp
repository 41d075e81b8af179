// The presses of the Home page's Play control and its menu.
#include "base/env.hpp"
#include "base/files.hpp"
#include "game/game_log/log_text.hpp"
#include "services/data_location/paths.hpp"
#include "game/internet/log_paste.hpp"
#include "services/i18n/i18n.hpp"
#include "window/chrome/glass_toast/clipboard.hpp"
#include "window/home/home/play_state.hpp"

namespace varneth::home {

namespace {

// Every press of the Play control closes the blocks header's version picker.
void close_header_picker(launcher::Navigation& nav) {
    if (nav.open_menu == k_version_menu) nav.open_menu.reset();
}

}  // namespace

// Whether the game can start isn't checked here; the control shown decides which handler runs.
void on_play(PlayPress& press) {
    close_header_picker(press.nav);
    press.window.play();
}

// The wait names both the version and the instance, and is set before the preparation starts, so
// even one that ends at once finds it. Without an installed version nothing is prepared, and the
// empty wait is still handed over.
void on_prepare_and_play(PlayPress& press) {
    close_header_picker(press.nav);
    auto version = selected_version(press.shared);
    auto const* entry = selected_entry(press.shared);
    std::optional<std::pair<std::string, std::string>> waiting;
    if (version && entry) waiting = std::pair(*version, entry->id);
    press.playing.wait_for_preparation(std::move(waiting));
    if (version) press.window.prepare(*version);
}

void on_build_and_play(PlayPress& press) {
    close_header_picker(press.nav);
    // The build asks for the permission first when it isn't given; Play follows a success.
    auto const* entry = selected_entry(press.shared);
    // Emptied first, so that with no instance selected an id left by an earlier press can't start
    // that instance after this build.
    press.native.play_after_build.reset();
    if (entry) press.native.play_after_build = entry->id;
    press.window.build();
}

void on_update_instance(PlayPress& press) {
    close_header_picker(press.nav);
    auto version = selected_version(press.shared);
    // The offer is worked out again at the press instead of being taken from the drawn button. If
    // it has gone since that frame, the press does nothing.
    auto offer = play_offer(press.reads(), version.value_or(""));
    if (!offer) return;
    if (offer->from_release_list) {
        press.window.start_update(offer->release);
    } else {
        press.window.queue_install();
    }
}

void on_stop_game(PlayPress& press) {
    close_header_picker(press.nav);
    // The game may have ended since the button was drawn, and then there is nothing to stop.
    if (auto* game = press.playing.game()) game->stop();
}

void press_play_control(PlayPress& press, IdleControl control) {
    switch (control) {
        case IdleControl::Play: on_play(press); break;
        case IdleControl::PrepareAndPlay: on_prepare_and_play(press); break;
        case IdleControl::Update: on_update_instance(press); break;
        case IdleControl::Stop: on_stop_game(press); break;
        case IdleControl::BuildAndPlay: on_build_and_play(press); break;
    }
    // The handlers don't ask for a frame themselves, so this also covers those that returned
    // early.
    press.window.page.redraw();
}

// Opens the menu, or closes it when it is already open. A press on the button of an open menu can
// reach `dismiss_menu` first, which closes the menu and notes its id and the pointer. With the
// menu dismissed at (40, 12), a press here at (40, 12) returns and leaves it closed; without that
// check it would open again. The note is taken out whatever happens, so it counts for one press
// only, and a press without a pointer ignores it.
void press_menu_button(launcher::Navigation& nav, std::string_view menu, std::optional<ui::Point> pointer) {
    auto dismissed = std::exchange(nav.menu_dismiss, std::nullopt);
    if (dismissed && dismissed->first == menu && pointer && *pointer == dismissed->second) return;
    if (nav.open_menu == menu) {
        nav.open_menu.reset();
    } else {
        nav.open_menu = std::string(menu);
    }
}

// Counts files and folders directly inside, not deeper. Errors go to the code and don't throw: a
// missing folder gives 0, and a failure midway gives the count reached so far.
std::size_t count_entries(std::filesystem::path const& folder) {
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    std::size_t count = 0;
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) ++count;
    return count;
}

void on_play_menu_entry(PlayPress& press, PlayMenuEntry const& entry) {
    if (entry.disabled) return;
    // Closed before the action runs, and only for an enabled entry: pressing a disabled one leaves
    // the menu open.
    press.nav.open_menu.reset();
    switch (entry.kind) {
        case 0:
            if (auto version = selected_version(press.shared)) press.window.prepare(*version);
            break;
        case 1: press.window.play(); break;
        case 2: press.window.toggle_desktop_shortcut(entry.instance, entry.name); break;
        case 3:
            if (press.window.page.ops) glass_toast::copy_to_clipboard(*press.window.page.ops, {entry.command});
            break;
        default: break;
    }
    press.window.page.redraw();
}

std::string shareable_report(std::string_view report, std::optional<std::filesystem::path> const& home,
                             std::vector<std::string> const& names) {
    std::string kept;
    std::size_t start = 0;
    while (start < report.size()) {
        auto end = report.find('\n', start);
        // A line is taken with its newline, so dropping it leaves no blank line: "a", a session
        // line and "b" become "a" and "b". The last line may have no newline and then runs to the
        // end.
        auto line = report.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start + 1);
        start = end == std::string_view::npos ? report.size() : end + 1;
        // The window's console keeps these lines out too: they carry the session.
        if (line.find("Session ID is") != std::string_view::npos || line.find("accessToken") != std::string_view::npos) {
            continue;
        }
        kept += line;
    }
    return game_log::game_log_text(kept, home, names);
}

// The report is read from disk at the press. Without a notice, a report path or a readable file it
// returns early, and the notice isn't marked as copied.
void on_copy_crash_report(play_flow::Play& playing, ui::WindowOps* ops) {
    auto const& notice = playing.crash_notice();
    if (!notice || !notice->crash_report) return;
    auto text = base::read_whole_file(*notice->crash_report);
    if (!text) return;
    auto const& report = *notice->crash_report;
    // The report lies in the game folder's "crash-reports".
    auto names = internet::log_names_to_hide(
        std::vector<std::filesystem::path>{report.parent_path().parent_path(), data_location::varneth_home()});
    if (ops) {
        std::vector<glass_toast::ClipboardEntry> item{shareable_report(*text, base::home_folder(), names)};
        glass_toast::copy_to_clipboard(*ops, item);
    }
    playing.crash_report_copied();
}

// A build status alone isn't enough, since the running build may belong to another instance than
// the selected one.
bool selected_entry_building(Shared const& shared, launcher::NativeBuildState const& native) {
    auto const* entry = selected_entry(shared);
    return entry && native.build_status && native.build_instance == entry->id;
}

// One button cancels either a build or the work behind Play, and `building` says which. A build is
// asked to stop once, however often the button is pressed; the other work gets a flag on its
// control, if it has one.
void on_play_cancel(PlayPress& press, bool building) {
    if (building) {
        if (!press.native.build_stop_requested) press.window.stop_build();
        return;
    }
    if (press.playing.control()) press.playing.control()->cancel = true;
}

// Leaves the note that `press_menu_button` reads. With no menu open it returns before writing, so
// an earlier note stays.
void dismiss_menu(launcher::Navigation& nav, ui::Point pointer) {
    if (!nav.open_menu) return;
    nav.menu_dismiss = std::pair(*std::exchange(nav.open_menu, std::nullopt), pointer);
}

}  // namespace varneth::home
