// What a content tab is drawn from and clicks through, without the window's root: the
// shared records and the tabs' state to read, the window to find last frame's boxes in,
// the look and its palette, and the pictures the frame asks for; a control's click
// changes the tabs' state through the tabs entity's weak handle and asks for a frame
// through the page context. `TabLook` draws the look's controls and texts, and the
// pieces every list uses (a row's texts and actions, the picture tile, the lit row, the
// removal's confirm pill) take it.
// Thread rule: the UI thread, during a frame and in the controls' handlers.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "content/mod_browser/installed_records.hpp"
#include "services/i18n/i18n.hpp"
#include "ui/element.hpp"
#include "ui/entity.hpp"
#include "ui/window.hpp"
#include "window/kit/glass_ui/glass_ui.hpp"
#include "window/kit/glass_ui/page_tabs.hpp"
#include "window/root/launcher/native_state.hpp"
#include "window/root/launcher/navigation.hpp"
#include "window/root/launcher/page_context.hpp"
#include "window/kit/palette/palette.hpp"
#include "window/kit/picture_store/picture_store.hpp"
#include "window/jobs/play_flow/play_flow.hpp"
#include "window/root/shared_state/shared_state.hpp"
#include "window/kit/shell/shell.hpp"
#include "window/home/tab_state/tabs_state.hpp"

namespace varneth::instance_tabs {

using tab_state::TabsState;
namespace fs = std::filesystem;
using glass_ui::HomeTab;

// The channel the tabs' workers answer on: each answer is applied to the tabs' state
// on the UI thread.
using Answers = launcher::Sender<launcher::AuxMessage>;

// What the tabs' controls are lent: the tabs entity's weak handle and the page context.
struct TabsLink {
    ui::WeakEntity<TabsState> tabs;
    launcher::PageContext page;
};

// What the tabs ask of the window beyond their own state: the pop-up menus it keeps
// open, and Play with a world opened or a server joined. The render root binds them;
// each is called outside every update of an entity.
struct TabsWindow {
    // A row's More press: opens the menu `key`, or closes it when open; the press that
    // just closed it from outside leaves it closed. Whether it opened.
    std::function<bool(std::string const& key, ui::ClickEvent const& click)> toggle_menu =
        [](std::string const&, ui::ClickEvent const&) { return false; };
    // A press outside the open menu `key` at `at`: it closes, the press remembered.
    std::function<void(std::string const& key, ui::Point at)> dismiss_menu = [](std::string const&, ui::Point) {};
    // The open pop-up closes.
    std::function<void()> close_menu = [] {};
    // Play with a world opened ("--world") or a server joined; the request is dropped
    // when Play didn't start.
    std::function<void(std::string kind, std::string value)> join = [](std::string, std::string) {};
    // A game sign-in asked for, from a server's Join.
    std::function<void()> sign_in = [] {};
    // The log's Copy: the lines it shows of the game's output at the press (a game that
    // runs prints on), on the clipboard.
    std::function<void()> copy_log = [] {};
    // "Upload" after "Share log…": the game's output at the press, else the last log of
    // the game whose folder is given, shared.
    std::function<void(fs::path game_folder)> upload_log = [](fs::path) {};
    // The mods tab's: "Find mods" shows the Mods page; "Update all" and a row's update
    // run on the mods page's worker, its list first brought up to this instance; a
    // native mod switched on for the first time asks for the player's permission; "View
    // build log" opens the native build's log.
    std::function<void()> find_mods = [] {};
    std::function<void()> update_all_mods = [] {};
    std::function<void(mod_browser::Entry const& entry)> update_mod = [](mod_browser::Entry const&) {};
    std::function<void(launcher::permission::EnableMod ask)> ask_native_permission = [](launcher::permission::EnableMod) {};
    std::function<void()> open_build_log = [] {};
    // A mod row's More press: its menu `key` closes when `open`, else opens in place of
    // any other pop-up and of the route menu; the press that just closed it from outside
    // leaves it closed.
    std::function<void(std::string const& key, bool open, ui::ClickEvent const& click)> toggle_mod_menu =
        [](std::string const&, bool, ui::ClickEvent const&) {};
    // A press outside the mod menu `key` (its removal armed or not) at `at`: it closes,
    // the press remembered.
    std::function<void(std::string const& key, ui::Point at)> dismiss_mod_menu = [](std::string const&, ui::Point) {};
    // The pop-up `key` opens in place of the open one: a removal armed, its question asked.
    std::function<void(std::string key)> open_menu = [](std::string) {};
    // A route chip's press: the route menu of the mod `key` opens, closing any other
    // pop-up, or closes when it is the one open; the press that just closed it from
    // outside leaves it closed.
    std::function<void(std::string const& key, ui::ClickEvent const& click)> toggle_route_menu =
        [](std::string const&, ui::ClickEvent const&) {};
};

// Whether this press is the one that just closed the pop-up `key` from outside: it then
// leaves the pop-up closed instead of opening it again. The mark is used up either way.
bool closed_by_this_press(launcher::Navigation& nav, std::string const& key, ui::ClickEvent const& click);

// The pictures a frame's tabs draw, asked of the tab picture store while the frame is
// built; `start_asked_pictures` marks those held as used and starts decoding the rest.
struct PictureAsks {
    struct Ask {
        picture_store::PictureKey key;
        std::function<picture_store::Picture()> decode;
    };
    std::vector<Ask> asks;
};

// A file's picture, or encoded bytes' (known by `key`), scaled to fit `side` device
// pixels, from the tab picture store; null while it is decoded and for one that can't
// be read. Each asks for its picture in `asks`.
picture_store::Picture file_picture(TabsState const& tabs, PictureAsks& asks, fs::path const& file, std::uint32_t side);
// The file's picture filling `width` × `height` device px exactly, cropped to that shape.
picture_store::Picture file_cover_picture(TabsState const& tabs, PictureAsks& asks, fs::path const& file, std::uint32_t width,
                                          std::uint32_t height);
// The file's soft backdrop: its centre blurred past recognition, 288 × 162 px whatever
// its size, so a shot shows what it was without showing what it holds.
picture_store::Picture file_backdrop_picture(TabsState const& tabs, PictureAsks& asks, fs::path const& file);
picture_store::Picture bytes_picture(TabsState const& tabs, PictureAsks& asks, std::string const& key, std::string const& bytes,
                                     std::uint32_t side);
// After a frame's tabs are built: the asked pictures the store holds are now used, the
// others' decoding starts on workers (three at a time), each drawn the frame after.
void start_asked_pictures(TabsState& tabs, Answers const& answers, PictureAsks asks);

// One world change at a time, off the UI thread; nothing while another runs.
void start_world_action(TabsState& tabs, Answers const& answers, tab_state::WorldAction action, worlds::World world);
// Copies dropped data packs into the world, stopping at the first refusal, or moves one
// of its packs to the trash; off the UI thread, one world change at a time.
void add_world_datapacks(TabsState& tabs, Answers const& answers, fs::path world, std::vector<fs::path> files);
void start_datapack_trash(TabsState& tabs, Answers const& answers, fs::path world, worlds::DataPack pack);
// A saved server taken off the instance's list.
void remove_saved_server(TabsState& tabs, std::size_t index, tab_state::SavedServer server);
// A pack switched, moved to the trash (an enabled one is switched off first), or files
// copied in as packs; off the UI thread, nothing while another pack change runs.
void toggle_pack(TabsState& tabs, Answers const& answers, packs::InstancePack pack);
void start_pack_trash(TabsState& tabs, Answers const& answers, packs::InstancePack pack);
void add_pack_files(TabsState& tabs, Answers const& answers, std::vector<fs::path> files);

// Uploads the game's live output (`launch_log`), else its last log, cleaned first;
// deletes the shared paste again. One at a time, off the UI thread.
void share_log(TabsState& tabs, Answers const& answers, fs::path const& game_folder, std::deque<std::string> const& launch_log);
void unshare_log(TabsState& tabs, Answers const& answers);
// The lines the log shows: the game's live output (`launch_log`), else its last log,
// kept by every word of `search` and, in the glass look, by the level chosen. The lines
// are pointed at, not copied, as the log holds thousands.
std::vector<std::string const*> shown_log_lines(std::deque<std::string> const& launch_log, TabsState const& tabs, bool glass,
                                                std::string_view search);

// The id of a blocks pack row's control: "pack-{action}-{resource|shader}-{row index}",
// all lower-cased.
std::string pack_control_id(std::string_view action, packs::PackKind kind, std::size_t index);

// The desktop's chooser for several files, confirmed with "Add"; `chosen` gets them on
// the UI thread, in an update of the tabs' state, and nothing happens when the chooser
// is cancelled or fails.
void choose_files_to_add(TabsLink const& link, std::function<void(TabsState&, Answers const&, std::vector<fs::path>)> chosen);

// The pointer entered (or left) a list row: `hovered_row` names the row it is on; a
// row left after another took its place leaves the other one named.
void track_row_hover(TabsState& tabs, std::string const& row_id, bool hovered);

namespace detail {

using ui::div;
using ui::Element;
using ui::FontWeight;

inline std::string tr(std::string_view text) { return std::string(i18n::tr(text)); }

// Runs a click's `body`: on the tabs' state (given the channel its work answers on when
// it takes one), or, taking nothing, as it is. Once the tabs' state has gone the state's
// bodies do nothing.
template <class F>
void run_tabs_body(TabsLink const& link, F& body) {
    if constexpr (std::is_invocable_v<F&, TabsState&, Answers const&>) {
        best_effort(link.tabs.update([&](TabsState& tabs) { body(tabs, link.page.aux); }));
    } else if constexpr (std::is_invocable_v<F&, TabsState&>) {
        best_effort(link.tabs.update([&](TabsState& tabs) { body(tabs); }));
    } else {
        body();
    }
}
// A control's click: `body` runs as above, then a frame is asked for.
template <class F>
auto tabs_click(TabsLink const& link, F body) {
    return [link, body = std::move(body)](ui::ClickEvent const&, ui::EventContext& context) mutable {
        run_tabs_body(link, body);
        link.page.redraw();
        context.window().refresh();
    };
}

struct TabLook {
    shared_state::Shared const& shared;
    play_flow::Play const& playing;
    launcher::Navigation const& nav;
    TabsWindow const& tabs_window;
    TabsState const& tabs;
    TabsLink const& link;
    ui::Window& window;
    bool glass;
    palette::Palette const& palette;
    PictureAsks& asks;

    // A control: translated label; a strong one stands out. Dimmed controls take no
    // click: a press then changes nothing.
    Element button(std::string const& id, std::string_view label, bool strong, bool dimmed = false) const;
    template <class F>
    Element button(std::string const& id, std::string_view label, bool strong, bool dimmed, F body) const {
        auto out = button(id, label, strong, dimmed);
        if (dimmed) return out;
        return std::move(out).on_click(tabs_click(link, std::move(body)));
    }
    // A tab toolbar's button: in the blocks look the shell's toolbar button.
    template <class F>
    Element toolbar_button(std::string const& id, std::string_view label, bool dimmed, F body) const {
        if (glass) return button(id, label, false, dimmed, std::move(body));
        auto out = shell::toolbar_button(id, label, palette);
        if (dimmed) return std::move(out).opacity(0.4f).cursor(ui::Cursor::Arrow);
        return std::move(out).on_click(tabs_click(link, std::move(body)));
    }
    // A tab header's action, taller than a row's: in the glass look a soft button with
    // the icon before its label, in the blocks look the shell's toolbar button.
    template <class F>
    Element header_button(std::string const& id, std::optional<std::string> icon, std::string_view label, bool dimmed,
                          F body) const {
        if (!glass) return toolbar_button(id, label, dimmed, std::move(body));
        auto out = glass_ui::soft_button(id, std::move(icon), tr(label), 36, palette);
        if (dimmed) return std::move(out).opacity(0.4f).cursor(ui::Cursor::Arrow);
        return std::move(out).on_click(tabs_click(link, std::move(body)));
    }
    // What a question or a form is answered with ("Upload", "Add"): in the glass look the
    // accent button, `glass_height` px tall; in the blocks look the strong button.
    template <class F>
    Element accept_button(std::string const& id, std::string_view label, float glass_height, F body) const {
        auto out = glass ? glass_ui::accent_button(id, tr(label), palette, glass_height, 10) : button(id, label, true);
        return std::move(out).on_click(tabs_click(link, std::move(body)));
    }
    Element title(std::string content) const;
    // The small heading over a part of a tab: the caption's type in the glass look, the
    // shell's small capitals in the blocks look.
    Element label(std::string content) const;
    Element caption(std::string content, std::optional<ui::Rgba> colour = std::nullopt) const;
    Element danger(std::string content) const;
    // A caption that holds what an action gave the player (the shared log's link): the
    // caption's own ink in the glass look, the full ink in the blocks look.
    Element outcome(std::string content) const;
    // A sentence read whole, wrapped onto as many lines as it needs (a question the
    // player agrees to): louder than a caption in either look.
    Element prose(std::string content) const;
    // The muted line of a tab with nothing to list.
    Element empty(std::string content) const;
    // One row in either look, the element callers add the picture, texts and actions
    // to: the glass look's soft band, the blocks look's bevelled panel (its bevels are
    // positioned over it, so they take no place in the row).
    Element row(std::string const& id) const;
    Element notice(tab_state::Notice const& notice) const;
};

// A click inside the open menu: the menu closes, then `body` acts (on the tabs' state
// when it takes it).
template <class F>
std::function<void()> closing_menu(TabLook const& look, F body) {
    return [close = look.tabs_window.close_menu, link = look.link, body = std::move(body)]() mutable {
        close();
        run_tabs_body(link, body);
    };
}

// ---- Pieces of every list ----

// The narrowest a row's texts become before its actions wrap onto more lines.
constexpr float k_row_texts_min = 140;

// A row's body: the title over its caption, taking the width left.
Element row_texts(TabLook const& look, std::string title, std::string caption);
// A row's actions at its right end; in a narrow window they wrap onto further lines
// rather than push the texts out of the row.
Element actions_row();
// A list row that knows when the pointer is on it: in the glass look it is lit while
// hovered or while `lit` (its menu open, its removal armed); the blocks row as it is.
Element list_row(TabLook const& look, std::string const& id, bool lit = false);
// A square picture, or the placeholder: a soft tile with the icon in its middle.
Element picture_tile(TabLook const& look, picture_store::Picture picture, float size, std::string_view placeholder);
// `size` layout px in device pixels at the window's scale, at least one.
std::uint32_t device_side(TabLook const& look, float size);
// The glass lists' second click of a removal: the question in the danger ink over a
// faint red hover.
Element confirm_pill(std::string const& id, std::string_view label);
// A glass list's error notice.
Element error_line(std::string message);
// A click's body that opens a path; "Opened {path}" says so.
std::function<void()> open_path_action(fs::path path, launcher::PageContext const& page);
// Whether a row's Play (a world opened, a server joined) can start the game now.
bool can_play_now(shared_state::Shared const& shared, play_flow::Play const& playing);
// A click's body that opens a folder, made first when missing (a failure to make it
// still asks the desktop, which then says what is wrong); "Opened {path}" says so.
std::function<void()> open_folder_action(fs::path folder);

// ---- The tabs drawn from this alone ----

Element screenshots_content(TabLook const& look, fs::path const& game_folder);
// The packs of `tab` (the blocks look lists both kinds on either), and its toolbar.
Element packs_toolbar(TabLook const& look, fs::path const& game_folder, glass_ui::HomeTab tab);
Element packs_content(TabLook const& look, glass_ui::HomeTab tab);
Element worlds_content(TabLook const& look, fs::path const& game_folder);
// The add-server form's two fields, made by the Home page while the form is open.
struct ServerFields {
    Element name = div();
    Element address = div();
};
Element servers_toolbar(TabLook const& look);
Element servers_content(TabLook const& look, ServerFields fields);
// The log's search: its field, made by the Home page, and the text it holds.
struct LogSearch {
    Element field = div();
    std::string text;
};
// The log of the game whose folder is `game_folder`.
Element log_content(TabLook const& look, fs::path const& game_folder, LogSearch search);

}  // namespace detail

}  // namespace varneth::instance_tabs
