// The "Mod build" panel of the selected instance, its build operations and the GitHub
// section. The panel says whether the instance's native mods need permission, a build,
// are being built or failed, and offers the next step; it is drawn every frame
// (`panel_view` works out what shows from the records it is lent, `build_mode_panel`
// draws it) and placed by Home, the instance tabs and the Mods page. A build asked for while its base version
// lacks its game data is parked, the preparation started, and decided again when that
// ends. The GitHub section resolves a pasted link to one exact revision, shows what it
// is and installs it only after the user says they trust it.
// The views ask the window for what a click does (`NativeWindow`); the jobs, the build
// request and the GitHub work that change the launcher's records are the render root's.
// Thread rule: the UI thread; the status job, the build, the GitHub resolve and install
// run on threads of their own and answer through the window's channels.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "content/mod_browser/github/github_bundles.hpp"
#include "content/native_mods/build_progress.hpp"
#include "content/native_mods/mod_origin.hpp"
#include "content/native_mods/mod_tools_error.hpp"
#include "content/native_projects/build_error.hpp"
#include "content/native_projects/planning.hpp"
#include "game/instances/instance.hpp"
#include "ui/element.hpp"
#include "ui/input.hpp"
#include "ui/window.hpp"
#include "window/root/launcher/messages.hpp"
#include "window/root/launcher/native_state.hpp"
#include "window/mods/mods_state/mods_state.hpp"
#include "window/root/shared_state/shared_state.hpp"

namespace varneth::native_panel {

using launcher::Launcher;
using launcher::NativeBuildRequest;

// A build step's fraction and the stage it belongs to (0 Prepare, 1 Build, 2 Install).
std::pair<std::optional<float>, std::uint8_t> native_build_progress_value(native_mods::NativeBuildProgress const& event);
// The window's sentence for a step: "Downloading the compiler", "Building {mod} ({done}
// of {total})" and the other short ones; the terminal's sentence where it has none.
std::string native_build_progress_text(native_mods::NativeBuildProgress const& event);
// The window's message for a step: its sentence, stage and fraction.
launcher::NativeBuildProgress window_progress(native_mods::NativeBuildProgress const& event);
using launcher::build_percent;

// What the panel's questions read, lent by whoever asks: the shared records, the
// build's state and the native-mods question.
struct NativeReads {
    shared_state::Shared const& shared;
    launcher::NativeBuildState const& native;
    launcher::NativePermission const& permission;
};

// The instance the panel is about: the selected one ("varneth" when none), or none.
instances::Instance const* panel_instance(shared_state::Shared const& shared);

// The status job's answer as the last start left it, for the views: 0 nothing to build,
// 1 not built, 2 needs build, 3 up to date, 255 while it is worked out or its key is not
// the one asked for. A new key (the instance's native packages, the version it plays and
// the build profile) starts one job (the root's), whose answer is kept only for that
// very key.
std::uint8_t known_native_status(NativeReads const& reads, instances::Instance const& instance);
// What the status job works out, on any thread: the status, and the ids of the
// instance's native mods that need a build (all of them when there is no build or it
// isn't optimised, those the build lacks when it differs, none otherwise).
struct NativeStatus {
    std::uint8_t status = 255;
    std::vector<std::string> needs_build{};
};
NativeStatus native_status_of(std::filesystem::path const& home, std::optional<std::string> const& version);
// The mods the native build `version` left out, each with the sentence that says why;
// empty when the version is no native build or its record can't be read. Read by the
// status job beside the status, on any thread.
std::vector<launcher::NativeLeftOutItem> left_out_items_of(std::optional<std::string> const& version);
// The left-out mods of the native build the selected instance plays, from the status
// job's answer; empty while it is worked out.
std::vector<launcher::NativeLeftOutItem> native_left_out_items(NativeReads const& reads);

// The status job's key: the instance's native packages, the version it plays and the
// build profile.
std::string status_key(instances::Instance const& instance, std::optional<std::string> const& version);
// The version the instance plays, when it is installed: its own, else the one it
// follows (the selected version); Home's rule for the same instance.
std::optional<std::string> played_version(shared_state::Shared const& shared, instances::Instance const& instance);
// A notice of one line for a mods list that could not be written: the sentence, with the
// list's own account on standard error.
std::string mods_list_not_saved(std::string const& why);

// The planned build of the selected instance as the last start left it, for the views:
// one entry per native mod, or nothing while it is worked out, when planning failed or
// its key is not the one asked for. A new key (the instance's native packages, the
// version the build goes on and the permission) starts one planning job (the root's); a
// second is never started while one runs.
std::optional<std::vector<launcher::ModPlanEntry>> known_build_choice(NativeReads const& reads);
// The planner's answer as the window's plan entries, on any thread.
std::vector<launcher::ModPlanEntry> plan_entries(native_projects::NativeBuildPlan const& plan);
// The version the selected instance's build goes on, and the planning job's key: the
// instance's native packages, that version and the permission.
std::optional<std::string> build_base(NativeReads const& reads, instances::Instance const& instance);
std::string build_choice_key(NativeReads const& reads, instances::Instance const& instance,
                             std::optional<std::string> const& base);

// The window's one road into the native build, run on the build thread: the build's
// runner takes the lock, starts the build log, builds, selects and ends the log; a
// registry build asks its question through the window and waits for the answer.
launcher::NativeBuildFinished run_window_native_build(instances::Instance const& instance,
                                                      std::string const& base_version, bool back_up_worlds,
                                                      native_mods::NativeBuildProgressSink const& progress,
                                                      launcher::MessageSender const& sender);
// The window's end of a failed build; worlds that would lose blocks become the
// panel's question, and the mods that failed to build its switch-off buttons: those the
// question names, else the one of the game folder's native mods whose compile step or
// refusal the failure names. Reads the game folder.
launcher::NativeBuildFinished finished_with(native_projects::NativeBuildError const& error,
                                            std::filesystem::path const& game_folder);

// What the panel, its route menu and the GitHub section ask of the window, bound by the
// render root. The steps before a frame run inside the window's own update, so they take
// the launcher they are handed; the clicks come after the press and reach the window
// through its handle.
struct NativeWindow {
    // The selected instance's status job and the update check its slot asks, each
    // started once per new key.
    std::function<void(Launcher&)> prepare_panel;
    // The status and planning jobs the Home tab's mod rows read.
    std::function<void(Launcher&)> ask_plan;
    // A new home forgets the updates found for the last one; the link field's focus.
    std::function<void(Launcher&, ui::Window const&)> prepare_github;
    // Every Build button: the version to build on (the instance's own when none) and
    // whether the worlds are backed up first.
    std::function<void(std::optional<std::string> const&, bool)> build;
    // The worlds question's answers: back up and build, or keep the game as it is.
    std::function<void()> back_up_and_build;
    std::function<void()> keep_game;
    // The failure card's remedies and the build's own buttons.
    std::function<void()> change_version;
    std::function<void()> report;
    std::function<void()> stop;
    std::function<void()> open_log;
    // "Switch off {mod}" of a mod that failed to build.
    std::function<void(std::string const&)> switch_off;
    // "Stay on …": the offer of that key stays hidden.
    std::function<void(std::string const&)> decline_update;
    // The route menu: turn the mod off in that home, build now (or ask for the
    // permission), show the log, close it, a press outside it at that spot.
    std::function<void(std::filesystem::path const&, std::string const&, bool)> menu_turn_off;
    std::function<void(bool)> menu_build;
    std::function<void()> menu_log;
    std::function<void()> close_menu;
    std::function<void(std::string const&, ui::Point)> menu_pressed_out;
    // "Allow native mods" for a mod of a home; `from_menu` closes the route menu too.
    std::function<void(std::string const&, std::filesystem::path const&, bool)> allow_mod;
    // The GitHub section: the add button, the link field's keys (true when taken) and
    // text, the pick, the trust, the cancel, a row's switch, removals, update and check.
    std::function<void()> add_link;
    std::function<bool(ui::KeyDownEvent const&)> link_key;
    std::function<void(std::string const&)> link_text;
    std::function<void(mod_browser::github::GitHubSource const&, std::vector<mod_browser::github::GitHubBundle> const&,
                       std::optional<std::string> const&)>
        pick;
    std::function<void(mod_browser::github::GitHubSource const&)> trust;
    std::function<void()> cancel;
    std::function<void(std::string const&, std::filesystem::path const&, bool)> switch_mod;
    std::function<void(std::string const&)> remove_github;
    std::function<void(std::string const&)> remove_local;
    std::function<void(mod_browser::github::GitHubSource const&, std::string const&)> review_update;
    std::function<void(native_mods::Origin const&)> check_updates;
};

// The card every section of the panel sits in.
ui::Element native_panel_card(palette::Palette const& palette);

// The update offer the panel shows: the offer, the version the instance plays now and
// the key it was worked out under (empty for a fixed offer), which declining records.
struct UpdateSlot {
    launcher::UpdateOffer offer;
    std::string build_label;
    std::string key;
};
// The slot, when not building, not failed and there is something to build: only while
// no build runs, native mods are allowed and a newer version could carry the build,
// once its check answered; a declined key stays hidden.
std::optional<UpdateSlot> update_slot(NativeReads const& reads, instances::Instance const& instance, std::uint8_t status,
                                      bool building, bool failed);
// The check the slot stands on: its key, the version the instance plays and the newer
// base, when there is one to ask about (the root asks it once per new key, off the UI
// thread, before the frame).
struct OfferAsk {
    std::string key;
    std::string played;
    std::string newer;
};
std::optional<OfferAsk> offer_ask(NativeReads const& reads, instances::Instance const& instance);
// The card's words: the stay label ("Keep the version you have" when both versions
// are of the same day, else "Stay on {build}" of the build's base), the take label and
// the warning about worlds.
struct UpdateChoice {
    std::string stay;
    std::string take;
    std::optional<std::string> warning;
};
UpdateChoice update_choice(launcher::UpdateOffer const& offer, std::string const& build_label);
// The card: the summary, the warning, and the two buttons, the safe one first.
ui::Element native_update_choice(palette::Palette const& palette, UpdateSlot const& slot, NativeWindow const& window);
// "Switch off {mod}" for a mod that failed to build: the key leaves the instance's mod
// list and the failure card goes; a list that could not be written gives the mods list's
// notice.
ui::Element native_switch_off_button(palette::Palette const& palette, std::string const& key, NativeWindow const& window);

// What the panel shows this frame, apart from drawing.
struct PanelView {
    bool shown = false;
    std::uint8_t status = 255;
    bool same = false;
    bool building = false;
    bool failed = false;
    // "Needs permission", "Not built", "Needs build", or none.
    std::optional<std::string> status_label;
    // "Build failed", the status label or "Up to date"; none while a build runs anywhere.
    std::optional<std::string> tag;
    // The build button's label ("Build" / "Allow and build") when it shows.
    std::optional<std::string> build_button;
    std::uint32_t percent = 0;
    // The current stage, 255 before the first progress event.
    std::uint8_t stage = 255;
    std::optional<std::string> step;
    bool stop_dimmed = false;
    std::optional<std::string> error;
    std::vector<std::string> failed_mods;
    // The failure card's own remedy button: "Change version", "Report" or "Try again".
    std::optional<native_mods::ModToolsMessageKind> remedy;
    // The worlds question of this instance: "Backups go to {path}, one zip per world."
    // and the label of its back-up button.
    std::optional<std::string> backups_line;
    std::optional<std::string> back_up_button;
    std::optional<std::string> notice;
    // "{instance} is building: one build at a time."
    std::optional<std::string> other_build;
    // "First time only: Varneth downloads a compiler ({size}) …" while building.
    std::optional<std::string> first_download;
    std::optional<UpdateSlot> update;
};
PanelView panel_view(NativeReads const& reads);

// The panel, or nothing when there is nothing to say.
std::optional<ui::Element> build_mode_panel(NativeReads const& reads, NativeWindow const& window);

// The question when its mods hold the key (the whole text), else nothing.
std::optional<launcher::WorldsQuestion> worlds_question_for_mod(std::optional<launcher::WorldsQuestion> const& question,
                                                                std::string_view key);
// Whether an open worlds question of the selected instance's build holds the mod, so
// it may be neither switched off nor rebuilt from its menu.
bool mod_in_worlds_question(NativeReads const& reads, std::string const& key);
// A native mod's state as its row words it: a title ("Fits this game") and an
// explanation, one line per line feed, with the icon and colour that go with it.
struct NativeModState {
    std::string title;
    std::string explanation;
    char const* icon = "information-circle";
    ui::Rgba colour{};
};
// The state of the mod `key` in the selected instance's native build, read from memory
// only: nothing until the instance's status and plan are known, or when the plan has
// no entry for the mod (the row then shows no route chip).
std::optional<NativeModState> native_mod_build_state(NativeReads const& reads, std::string const& key);
// Whether the selected instance's plan says the mod does not fit ("Does not fit").
bool plan_says_unfit(NativeReads const& reads, std::string const& key);
// What the route menu offers this frame: the switch-off card and the build card with
// why they are disabled, and whether allowing native mods is offered (glass, not yet
// allowed).
struct RouteMenuView {
    bool in_question = false;
    bool question_here = false;
    std::string off_title;
    std::string off_text;
    bool off_disabled = false;
    std::string build_text;
    bool build_disabled = false;
    bool allow = false;
};
RouteMenuView route_menu_view(NativeReads const& reads, std::string const& key);
// The menu, open while `route_menu_key` names the mod; every card that acts closes it,
// and so does a press outside it.
ui::Element native_route_menu(NativeReads const& reads, std::string const& key, NativeModState const& state,
                              NativeWindow const& window);

// The GitHub controls of a package installed from GitHub, in both looks' installed
// lists: "Update to {version}" once a check found one, else "Check for updates" (dimmed
// and inert while `busy` or a GitHub request runs), and "Source".
ui::Element github_row_controls(palette::Palette const& palette, launcher::GithubSection const& section,
                                native_mods::Origin const& origin, bool busy,
                                NativeWindow const& window);
// What the section's views read, lent by whoever draws it: the panel's reads, the
// section, the Mods page's state, the game folder the section installs into
// (`launcher::github_home`).
struct GithubReads {
    NativeReads panel;
    launcher::GithubSection const& section;
    mods_state::ModsPageState const& mods;
    std::filesystem::path home;
};
ui::Element github_mods_page(GithubReads const& reads, NativeWindow const& window);

}  // namespace varneth::native_panel
