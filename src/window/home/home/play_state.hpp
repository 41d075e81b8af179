// What the Home page's Play control shows and does, worked out every frame from the
// shared records and the services it reads: busy with a label (and maybe a fraction), or one of the idle controls;
// the play menu's entries; and the preparation's progress line and time left.
// Thread rule: the UI thread; pure over the state given.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "ui/display_list.hpp"
#include "ui/window_ops.hpp"
#include "window/home/home/home.hpp"
#include "window/root/launcher/native_state.hpp"
#include "window/root/launcher/navigation.hpp"
#include "window/root/launcher/page_context.hpp"

namespace varneth::home {

// What the Play control's rules read of the window, for one frame or one press.
struct PlayReads {
    Shared const& shared;
    home_state::VersionsPage const& versions_page;
    operation_queue::OperationQueue const& operations;
    play_flow::Play const& playing;
    launcher::NativeBuildState const& native;
};

// The update the control offers, and whether it comes from the release list (else it
// is the launcher-wide newest release, installed by the window's `queue_install`).
struct Offer {
    ReleaseRecord release;
    bool from_release_list = false;
};
std::optional<Offer> play_offer(PlayReads const& reads, std::string_view version);

struct Busy {
    std::string label;
    std::optional<float> fraction;
    bool operator==(Busy const&) const = default;
};
enum class IdleControl : std::uint8_t { Play, PrepareAndPlay, BuildAndPlay, Update, Stop };
using PlayState = std::variant<Busy, IdleControl>;

// Finished files and all files of the running downloads, when they report counts.
using FileCounts = std::optional<std::pair<std::uint64_t, std::uint64_t>>;

// `version` is the tag the selected instance plays (empty for a Java instance without
// one); `ready` whether it can start without a preparation.
PlayState play_state(PlayReads const& reads, std::string_view version, bool ready, FileCounts counts);
// The idle control's label and icon.
std::pair<std::string, std::string_view> idle_label(IdleControl control);
// "{label} 42%", or "{label}…" without a fraction.
std::string busy_text(Busy const& busy);

struct PlayMenuEntry {
    std::string title;
    std::string description;
    std::string id;
    bool disabled = false;
    // 0 prepare, 1 play without updating, 2 the desktop shortcut, 3 copy the launch
    // command.
    std::uint8_t kind = 0;
    std::string command;
    // The instance the shortcut entry makes or removes the shortcut of, and its name.
    std::string instance{};
    std::string name{};
};
// The play menu's entries, in their order. `desktop_entry`: whether the selected
// instance has a desktop shortcut.
std::vector<PlayMenuEntry> play_menu_entries(PlayReads const& reads, std::string_view version, bool ready,
                                             bool prepared, PlayState const& state, bool desktop_entry);
// "varneth-launcher play --instance {id}", the id quoted for a shell when it needs it.
std::string launch_command(std::string_view instance_id);

// What the Play control's presses ask of the window beyond Home's own state: the game
// started, a version prepared from the Minecraft folder, the native build (with the
// permission asked first when native code isn't allowed yet), the release-list update,
// the launcher-wide newest release installed, the running build stopped, the desktop
// shortcut made or removed; and what the window lends them (the clipboard, the redraw).
struct PlayWindow {
    std::function<void()> play = [] {};
    std::function<void(std::string const& tag)> prepare = [](std::string const&) {};
    std::function<void()> build = [] {};
    std::function<void(ReleaseRecord const&)> start_update = [](ReleaseRecord const&) {};
    std::function<void()> queue_install = [] {};
    std::function<void()> stop_build = [] {};
    std::function<void(std::string const& id, std::string const& name)> toggle_desktop_shortcut =
        [](std::string const&, std::string const&) {};
    launcher::PageContext page;
};
// What a press reads and changes: the records, the versions page, the queue, the menus,
// Play and the native build's state, and the window's answers.
struct PlayPress {
    Shared const& shared;
    home_state::VersionsPage const& versions_page;
    operation_queue::OperationQueue const& operations;
    launcher::Navigation& nav;
    play_flow::Play& playing;
    launcher::NativeBuildState& native;
    PlayWindow window;

    PlayReads reads() const { return {shared, versions_page, operations, playing, native}; }
};

// The presses of the Play control and its menu, as both looks wire them; every one of
// them closes the blocks header's version picker.
// "Play".
void on_play(PlayPress& press);
// "Prepare & play": remembers the version and instance to play once the preparation
// ends, then prepares from the Minecraft folder.
void on_prepare_and_play(PlayPress& press);
// "Build and play": remembers the instance to play once its build succeeds, then builds.
void on_build_and_play(PlayPress& press);
// "Update": the release-list offer through `start_update`, else the launcher-wide
// newest release through `queue_install`.
void on_update_instance(PlayPress& press);
// "Stop": ends the running game's process group.
void on_stop_game(PlayPress& press);
// The idle control's press, whichever it is, then a redraw.
void press_play_control(PlayPress& press, IdleControl control);
// "play-more" and "folder-more": toggles their menu (closing the other), unless this
// press has just closed that same menu from outside it.
void press_menu_button(launcher::Navigation& nav, std::string_view menu, std::optional<ui::Point> pointer);
// A menu entry (a disabled one does nothing); closes the menu first.
void on_play_menu_entry(PlayPress& press, PlayMenuEntry const& entry);
// Whether the selected instance's native build runs, which Play's cancel then stops.
bool selected_entry_building(Shared const& shared, launcher::NativeBuildState const& native);
// "play-cancel": with the instance's build running when it was drawn, stops the build
// (once: not again while it stops); else asks the play under way to stop.
void on_play_cancel(PlayPress& press, bool building);
// A press anywhere while a menu is open closes it and remembers where it was.
void dismiss_menu(launcher::Navigation& nav, ui::Point pointer);
// The crash report as it may leave the machine: the lines that carry a session token
// dropped, the home folder and the names (longest first) taken out.
std::string shareable_report(std::string_view report, std::optional<std::filesystem::path> const& home,
                             std::vector<std::string> const& names);
// "Copy report": the report, made shareable, to the clipboard; nothing when it can't
// be read. `ops` are the window's (none in tests).
void on_copy_crash_report(play_flow::Play& playing, ui::WindowOps* ops);

// The graphics-API notice's sentence and its two buttons' labels.
struct GraphicsNoticeWording {
    std::string text;
    std::string try_again;
    std::string keep;
};
GraphicsNoticeWording graphics_notice_wording(launch::GraphicsApiNotice const& notice);
// The notice as Home shows it, for the game folder it concerns.
struct GraphicsNoticeShown {
    std::filesystem::path folder;
    GraphicsNoticeWording wording;
};
// Due for the selected instance's game folder (Varneth's data folder without one; none
// for a Java instance, while a game runs or starts): asked of the files once per
// folder, after the frame that found no answer for it, then kept in
// `graphics_api_notice`. Only "windows" ever switches to DirectX 12, so elsewhere it
// never shows unless an answer is cached.
// `home` is the handle of the page's own state, which the after-frame reading fills.
std::optional<GraphicsNoticeShown> graphics_api_notice(home_state::HomePage const& state, Shared const& shared,
                                                       play_flow::Play const& playing, ui::WeakEntity<home_state::HomePage> home,
                                                       launcher::PageContext const& ctx, std::string_view platform);
// Keep the new API or go back to the earlier setting; the outcome goes to standard
// error and the console, a failure to `graphics_api_notice_error`, and the cached
// answer is dropped so the next frame asks again.
void answer_graphics_api_notice(play_flow::Play& playing, home_state::HomePage& home, std::filesystem::path const& folder,
                                bool keep);

inline constexpr std::string_view k_play_menu = "play-menu";
inline constexpr std::string_view k_folder_menu = "folder-menu";
// The blocks header's version picker.
inline constexpr std::string_view k_version_menu = "version-menu";

// The entries of a folder listing, unreadable ones too; 0 when it can't be listed.
std::size_t count_entries(std::filesystem::path const& folder);

// The preparation's time left: none until a file finished since the baseline and 5
// whole seconds have passed; else the elapsed time scaled to the files still to come.
std::optional<std::chrono::duration<double>> estimate_time_left(std::chrono::duration<double> elapsed,
                                                                std::uint64_t base, std::uint64_t done,
                                                                std::uint64_t total);
// "about a minute left" below 2 minutes (rounded up), else "about {n} min left".
std::string time_left_text(std::chrono::duration<double> left);

// The preparing block's line, bar and time left for this frame.
struct PrepareProgress {
    std::string text;
    std::optional<float> fraction;
    std::optional<std::string> time_left;
};
// Works out the block's figures; a time-left base that no longer fits the counts (not
// during the preview) is moved to them after the frame, through `home`, the handle of
// the page's own state. `stage` is the preparation's stage, 0 the game files.
PrepareProgress prepare_progress(home_state::HomePage const& state, play_flow::Play const& playing,
                                 ui::WeakEntity<home_state::HomePage> home, launcher::PageContext const& ctx,
                                 FileCounts counts, int stage, std::string_view minecraft_version, bool preview);

}  // namespace varneth::home
