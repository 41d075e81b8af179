// The selected instance's content tabs under Home, in both looks: the tab strip with
// its counts (`home_tab_entries`), and the installed mods, worlds, saved servers,
// resource packs, shaders, screenshots and log tabs over the same services the
// terminal's `mods`, `worlds`, `packs`, `screenshots` and `multiplayer` use. `home_page`
// is the Home page with the tabs under it. The tabs' state is the launcher's `tabs`
// entity (`tabs_state.hpp`): their operations take it alone, their views only read it
// (and what they are lent to read) and ask for the pictures they draw, which the render
// root's step after the frame starts (`root/launcher_render/home_frame.cpp`, which also
// holds the step before it). Every read and change of a file runs on a worker thread
// of its own; its answer comes back as a window task that checks it is still current
// (`tab_state`). Controls reach the state through the tabs entity's weak handle, and
// the window through the callbacks of `TabsWindow`.
// Thread rule: the UI thread, during a frame and in the controls' handlers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "ui/element.hpp"
#include "ui/entity.hpp"
#include "ui/window.hpp"
#include "window/home/blocks_play/blocks_play.hpp"
#include "window/kit/glass_ui/page_tabs.hpp"
#include "window/root/launcher/native_state.hpp"
#include "window/mods/native_panel/native_panel.hpp"
#include "window/kit/picture_store/picture_store.hpp"
#include "window/home/instance_tabs/tab_look.hpp"

namespace varneth::instance_tabs {

// The tabs of the selected instance, in order: Overview; Installed mods (a Varneth
// instance, or a Java one with a loader); Worlds, Saved servers, Resource packs and
// Shaders; Screenshots (always in the glass look, only when there is one in the
// blocks look); the log (while a game runs or the console or the game's last log holds
// lines). None but Overview without instances.
std::vector<glass_ui::HomeTabItem> home_tab_entries(shared_state::Shared const& shared, play_flow::Play const& playing,
                                                    TabsState const& tabs);
// Whether the player made anything the tabs show: a world, a pack, a screenshot, a mod,
// a log, or a saved server other than the official one the launcher adds to every list.
bool holds_content(shared_state::Shared const& shared, TabsState const& tabs, std::vector<glass_ui::HomeTabItem> const& items);
// The tab whose content shows: the glass strip's (a chosen tab not listed falls back
// to Installed mods, else the first listed), the blocks one's (else Overview).
HomeTab shown_tab(std::vector<glass_ui::HomeTabItem> const& items, HomeTab current, bool glass);

// Keep each list bound to the game folder and start its read when it isn't read.
void ensure_worlds_loaded(TabsState& tabs, Answers const& answers, fs::path const& game_folder);
void ensure_packs_loaded(TabsState& tabs, Answers const& answers, fs::path const& game_folder);
// `content_busy`: the mods page's install, update or removal runs.
void ensure_mods_loaded(TabsState& tabs, Answers const& answers, fs::path const& game_folder, bool java, bool content_busy);
// The launcher's official server joins the list once, before its first read.
void ensure_servers_loaded(TabsState& tabs, Answers const& answers, fs::path const& game_folder, releases::Links links);
// The servers tab's "Add server": opens or closes the form and clears the tab's error;
// opening puts the keyboard focus into the form's address field on the next frame.
void toggle_add_server_form(tab_state::ServersState& servers, line_edit::TextFields& fields);
// The form's "Add": the name and address fields' server goes into the `servers.dat` of
// the game folder the tab shows. A failure (an empty address, a list that can't be read
// or written) is the tab's error and the form stays open with its texts; a success
// empties the fields and closes the form. True when saved.
bool save_server_entry(tab_state::ServersState& servers, line_edit::TextFields& fields);
void ensure_screenshots_loaded(TabsState& tabs, Answers const& answers, fs::path const& game_folder);
// Looks again every few seconds from `now`.
void ensure_log_loaded(TabsState& tabs, Answers const& answers, fs::path const& game_folder, ui::TimePoint now);
// The folder whose log the console shows: that of the game started from the window
// last, else the selected instance's.
fs::path console_folder(play_flow::Play const& playing, fs::path const& selected_folder);

// What the mods tab's changes read of the shared records: whether an instance is
// selected, whether it is a Minecraft: Java Edition one, and whether the player allowed
// native mods.
struct ModsTarget {
    bool selected = false;
    bool java = false;
    bool native_allowed = false;
};
ModsTarget mods_target(shared_state::Shared const& shared);

// Turns an installed mod of the selected instance on or off, off the UI thread; nothing
// while another switch runs. Native code switched on for the first time is not
// switched: the permission question to ask is returned instead.
std::optional<launcher::permission::EnableMod> switch_installed_mod(TabsState& tabs, Answers const& answers,
                                                                    ModsTarget const& target, tab_state::InstalledMod mod);
// Takes an installed mod out of the selected instance, off the UI thread, under the
// instance's install lock; nothing while a switch or another removal runs.
void start_mod_removal(TabsState& tabs, Answers const& answers, ModsTarget const& target, tab_state::InstalledMod mod);
// Forgets every listed mod whose file is gone, off the UI thread, under the instance's
// install lock; nothing while a switch or a removal runs.
void remove_missing_mods(TabsState& tabs, Answers const& answers);
// Leaves a native mod out of the selected instance's game (its file stays), off the UI
// thread, under the instance's install lock; nothing while another mod change runs.
void switch_off_left_out(TabsState& tabs, Answers const& answers, ModsTarget const& target, tab_state::InstalledMod mod);
// Asks each listed server for its player count once per instance, off the UI thread.
void start_status_checks(TabsState& tabs, Answers const& answers);
// The file the row menu's "Show file" selects: the record's path under `base` (an
// absolute path as it stands), or, for a switched-off jar listed without its
// ".disabled" ending, the file that still has it. Looks at the disk: call on a click.
fs::path shown_mod_file(fs::path const& base, tab_state::InstalledMod const& mod);

// ---- Icons of installed mods ----

// One request names at most this many Modrinth projects.
inline constexpr std::size_t k_icons_per_request = 100;
// `mod-browser/project-icons.json` under the launcher's data folder: project id to icon address.
fs::path project_icons_file(fs::path const& launcher_home);
// Its object of strings; empty for anything else.
std::map<std::string, std::string> read_project_icons(std::string_view text);
// "/projects?ids=" and the first 100 ids as a compact JSON array, percent-encoded.
std::string project_icons_path(std::vector<std::string> const& ids);
// The (id, icon_url) pairs of an answer's projects whose two members are non-empty texts.
std::map<std::string, std::string> project_icons_of(nlohmann::json const& answer);
// One GET of Modrinth's "/projects?ids=" for the first 100 ids: their icon addresses;
// none when the request fails. Blocks: a worker's.
std::map<std::string, std::string> fetch_modrinth_icons(std::vector<std::string> const& ids);
// Reads `project-icons.json` once per run, then asks Modrinth in one request, off the
// UI thread, for the ids neither known nor asked for in this run (each is marked asked
// first, answered or not). The answer is added and the whole map written; a failed
// request changes nothing.
void request_project_icons(TabsState& tabs, Answers const& answers, std::vector<std::string> const& ids);

// ---- Status of an installed mod ----

// How a status reads: its colour's role.
enum class Tone : std::uint8_t { Success, Warning, Danger, Accent, Muted };
struct ModStatus {
    // English; translated where it is drawn.
    std::string label;
    Tone tone = Tone::Muted;
    // Why, as the chip's tooltip; already translated.
    std::string tip{};
    bool operator==(ModStatus const&) const = default;
};
// What the rows share of the selected instance's native builds, worked out once a frame
// by the Home page's step before it (`launcher_render::native_facts`):
// its id, its native status (255 while it is worked out), whether native mods are
// allowed, the mods its build plan says do not fit, and the mods the native build it
// plays left out.
struct NativeFacts {
    std::optional<std::string> instance;
    std::uint8_t status = 255;
    bool allowed = false;
    std::vector<std::string> unfit{};
    std::vector<launcher::NativeLeftOutItem> left_out{};
    // The native mods the build lacks, once the status job worked them out; none with a
    // fixed status, which says it for every native mod.
    std::optional<std::vector<std::string>> needs_build{};
};
// The row's status, the first that applies: "File missing", "Off", "Failed" (its
// package can't be used), "Ready" (no native code); for a native mod "Left out" (with
// why as its tip) when the native build it plays left it out, "Failed" or
// "Building" when the last or running build is this instance's, "Needs permission",
// "Does not fit" when its build plan says so, "Reading the mods…" while the instance's
// status is worked out, "Needs build" when the build lacks it, "Ready".
ModStatus mod_status(launcher::NativeBuildState const& native, NativeFacts const& facts, tab_state::InstalledMod const& mod);
// Where a mod came from, as the line under its name tells it: "File missing", its
// notice, "Local file" (with the file's name after "mods/" when asked), the source's
// name, "{source} · needed by another mod". The glass row puts the version before it.
std::string mod_source_line(tab_state::InstalledMod const& mod, bool with_file);

// The Home page's frame, from its step before the frame to its step after: the mods
// tab's facts of the native build, whether the tabs and the build panel show, and the
// pictures the tabs asked for.
struct HomeFrame {
    std::optional<NativeFacts> facts;
    bool panel = false;
    PictureAsks asks;
};
// The Home page's step before the frame, for the tab it shows: another set of the mods
// filter's matches lays the mods' list out anew, a keystroke that keeps both does not;
// the console's follow brings the end of its lines into view on new output, another
// search or another level, the lines box given the height the window leaves it in the
// page's scroll (`page`).
void settle_mods_filter(TabsState& tabs, line_edit::TextFields const& fields);
void settle_console(TabsState& tabs, play_flow::Play const& playing, palette::Metrics const& metrics, line_edit::TextFields const& fields,
                    ui::ScrollHandle const& page, ui::Window& window);
// What the tabs read beyond what the Home page's body reads: the tabs' state, the
// native permission and the GitHub section the mod rows show, and the mods page's
// pictures of an address at a size (asked for when missing).
struct TabsReads {
    TabsState const& tabs;
    launcher::NativePermission const& permission;
    launcher::GithubSection const& github;
    std::function<picture_store::Picture(std::string const& url, std::uint32_t size)> picture;
};
// The Home page and under it the tab strip and the chosen tab's content; the pictures
// it draws are asked for in `frame`, which the step before the frame made.
// `play_reads` is what the Home page's body reads (the tabs read the shared records,
// Play, the navigation, the Home page's state, the text fields, the native build and
// the mods page through it too), `play_link` what it is lent and asks of the window
// (the Home page's handle chooses a tab), `link` the tabs' handle, `tabs_window` what
// the tabs ask of the window and `native` what the build panel and the mod rows' native
// parts ask of it.
ui::Element home_page(blocks_play::PlayPageReads const& play_reads, TabsReads const& reads,
                      blocks_play::PlayPageLink const& play_link, TabsLink const& link, TabsWindow const& tabs_window,
                      native_panel::NativeWindow const& native, ui::Window& window, HomeFrame& frame);

}  // namespace varneth::instance_tabs
