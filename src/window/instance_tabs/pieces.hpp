// What the content tabs' files share, internal to the module. Each tab is built from
// the same state in both looks with the look's own pieces (glass rows and soft buttons;
// blocks panels and buttons): `Look` carries the look and draws its controls and texts,
// and the pieces every list uses are here (a row's texts and actions, the picture tile,
// the lit list row, the removal's confirm pill, the clicks that open a path or close a
// menu). Removal asks twice: the glass control changes its label first, the blocks row
// asks "Move it to the trash?" (or "Remove it from the list?"). Last, each tab's toolbar
// and content, which `home_page.cpp` places under the strip.
// Thread rule: the UI thread, during a frame and in the controls' handlers.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <type_traits>
#include <optional>
#include <string>
#include <string_view>

#include "services/i18n/i18n.hpp"
#include "ui/element.hpp"
#include "window/home/click.hpp"
#include "window/instance_tabs/instance_tabs.hpp"
#include "window/native_panel/native_panel.hpp"
#include "window/shell/shell.hpp"
#include "window/widgets/widgets.hpp"

namespace varneth::instance_tabs::detail {

using ui::div;
using ui::Element;
using ui::FontWeight;

inline std::string tr(std::string_view text) { return std::string(i18n::tr(text)); }

// What the tabs draw of other parts of the window whose functions still change the
// launcher as they build (the text fields, the blocks overview, the native build's
// status and route menu): the Home page makes them, for the tab it shows, before the
// tabs' views run, and each view takes its own out.
struct Borrowed {
    // The text fields the shown tab draws, by field id.
    std::map<std::uint8_t, Element> fields;
    // Blocks: the instance's overview, under the Overview tab.
    std::optional<Element> overview;
    // The mods tab's facts of the native build, each turned-on native mod's build state
    // by its key, and the route menu open under one of them.
    NativeFacts facts;
    std::map<std::string, native_panel::NativeModState> routes;
    std::optional<Element> route_menu;
    // What the native parts of the rows ask of the window.
    native_panel::NativeWindow const* native = nullptr;
};

// The field `id` made for this frame; an empty box when none was.
Element take_field(Borrowed& borrowed, std::uint8_t id);

// What a tab's pieces need: the look, the palette, the handle and the window; the
// shared records and the tabs' state to read; the pictures the frame asks for and what
// the Home page made for the tabs.
struct Look {
    Launcher const& launcher;
    TabsState const& tabs;
    LauncherHandle const& handle;
    ui::Window& window;
    bool glass;
    palette::Palette const& palette;
    PictureAsks& asks;
    Borrowed& borrowed;

    // A control: translated label; a strong one stands out. Dimmed controls take no
    // click: a press then changes nothing.
    Element button(std::string const& id, std::string_view label, bool strong, bool dimmed = false) const;
    template <class F>
    Element button(std::string const& id, std::string_view label, bool strong, bool dimmed, F body) const {
        auto out = button(id, label, strong, dimmed);
        if (dimmed) return out;
        return std::move(out).on_click(home::click_handler(handle, body));
    }
    // A tab toolbar's button: in the blocks look the shell's toolbar button.
    template <class F>
    Element toolbar_button(std::string const& id, std::string_view label, bool dimmed, F body) const {
        if (glass) return button(id, label, false, dimmed, std::move(body));
        auto out = shell::toolbar_button(id, label, palette);
        if (dimmed) return std::move(out).opacity(0.4f).cursor(ui::Cursor::Arrow);
        return std::move(out).on_click(home::click_handler(handle, body));
    }
    Element title(std::string content) const;
    Element caption(std::string content, std::optional<ui::Rgba> colour = std::nullopt) const;
    Element danger(std::string content) const;
    // The muted line of a tab with nothing to list.
    Element empty(std::string content) const;
    // One row in either look, the element callers add the picture, texts and actions
    // to: the glass look's soft band, the blocks look's bevelled panel (its bevels are
    // positioned over it, so they take no place in the row).
    Element row(std::string const& id) const;
    Element notice(tab_state::Notice const& notice) const;
};

// A control's body that changes the tabs' state alone, given with the channel its work
// answers on when it takes one.
template <class F>
std::function<void(Launcher&)> on_tabs(F body) {
    return [body = std::move(body)](Launcher& l) mutable {
        auto answers = l.aux_sender();
        l.tabs.update([&](TabsState& tabs) {
            if constexpr (std::is_invocable_v<F&, TabsState&, Answers const&>) {
                body(tabs, answers);
            } else {
                body(tabs);
            }
        });
    };
}

// ---- Pieces of every list ----

// The narrowest a row's texts become before its actions wrap onto more lines.
constexpr float k_row_texts_min = 140;

// A row's body: the title over its caption, taking the width left.
Element row_texts(Look const& look, std::string title, std::string caption);
// A row's actions at its right end; in a narrow window they wrap onto further lines
// rather than push the texts out of the row.
Element actions_row();
// A list row that knows when the pointer is on it: in the glass look it is lit while
// hovered or while `lit` (its menu open, its removal armed); the blocks row as it is.
Element list_row(Look const& look, std::string const& id, bool lit = false);
// A square picture, or the placeholder: a soft tile with the icon in its middle.
Element picture_tile(Look const& look, picture_store::Picture picture, float size, char const* placeholder);
// `size` layout px in device pixels at the window's scale, at least one.
std::uint32_t device_side(Look const& look, float size);
// The glass lists' second click of a removal: the question in the danger ink over a
// faint red hover.
Element confirm_pill(std::string const& id, std::string_view label);
// A glass list's error notice.
Element error_line(std::string message);

// Click actions that carry their path: the desktop opens it, "Opened {path}" says so.
std::function<void(Launcher&)> open_path_action(fs::path path);
// The same for a folder, made first when missing (a failure to make it still asks the
// desktop, which then says what is wrong).
std::function<void(Launcher&)> open_folder_action(fs::path folder);
// A click inside the open pop-up (a menu, or a question kept in `open_menu`): the
// pop-up closes, then `body` acts.
std::function<void(Launcher&)> closing_menu(std::function<void(Launcher&)> body);
// Whether this press is the one that just closed the pop-up `key` from outside: it then
// leaves the pop-up closed instead of opening it again. The mark is used up either way.
bool closed_by_this_press(Launcher& launcher, std::string const& key, ui::ClickEvent const& click);
// Whether a row's Play (a world opened, a server joined) can start the game now.
bool can_play_now(Launcher const& launcher);

// ---- Installed mods ----

// An install, update or removal of content runs on the mods page, so no bulk change
// starts.
bool content_busy(Launcher const& launcher);
// One installed mod: its picture, name, version and where it came from, what its code
// is, its status, and its switch (or, for a mod whose file is gone, Remove).
Element mod_row(Look const& look, NativeFacts const& facts, tab_state::InstalledMod const& mod);
// The status: a dot and the label in the tone's colour, with why as its tooltip.
Element status_chip(Look const& look, tab_state::InstalledMod const& mod, ModStatus const& status);
// A turned-on native mod's status chip opens its route menu: what happens to the mod
// on the native road, tinted with its build state's colour while open. Opening it
// closes any other row's pop-up.
Element route_chip(Look const& look, tab_state::InstalledMod const& mod, std::string const& key, ModStatus const& status,
                   native_panel::NativeModState const& state);
// Blocks: the route is an icon chip of its own beside the status, tinted with the build
// state's colour, stronger while its menu is open.
Element route_icon_chip(Look const& look, std::string const& key, native_panel::NativeModState const& state);

// A turned-on native mod's key, the one its route is known by; none for any other mod.
std::optional<std::string> route_key(tab_state::InstalledMod const& mod);

// ---- What the Home page makes for the tabs before they draw ----

// Each listed turned-on native mod's build state, and the route menu open under one.
void borrow_routes(Launcher const& launcher, Borrowed& borrowed);
// The mods tab's filter field; the console's search field; the add-server form's fields
// while it is open.
void borrow_mods_fields(Launcher const& launcher, ui::Window& window, Borrowed& borrowed);
void borrow_log_fields(Launcher const& launcher, ui::Window& window, Borrowed& borrowed);
void borrow_servers_fields(Launcher const& launcher, ui::Window& window, Borrowed& borrowed);
// Another set of the filter's matches lays the mods' list out anew; a keystroke that
// keeps both does not.
void settle_mods_filter(TabsState& tabs, Launcher const& launcher);
// The console's follow: new output, another search or another level brings the end of
// its lines into view; the lines box given the height the window leaves it.
void settle_console(TabsState& tabs, Launcher const& launcher, ui::Window& window);

// ---- The tabs ----

// Blocks: the mods tab's bulk changes and "Add mods", at the tab strip's end.
Element mods_toolbar(Look const& look);
Element mods_content(Look const& look);
Element worlds_content(Look const& look, fs::path const& game_folder);
Element servers_toolbar(Look const& look);
Element servers_content(Look const& look);
Element packs_toolbar(Look const& look, fs::path const& game_folder, HomeTab tab);
Element packs_content(Look const& look, HomeTab tab);
Element screenshots_content(Look const& look, fs::path const& game_folder);
// The log of the game whose folder is `game_folder`.
Element log_content(Look const& look, fs::path const& game_folder);
// The glass strip and content; the blocks strip, toolbar and content.
Element home_content_tabs(Look const& look, std::vector<glass_ui::HomeTabItem> const& items);
Element home_tabs(Look const& look, std::vector<glass_ui::HomeTabItem> const& items);

}  // namespace varneth::instance_tabs::detail
