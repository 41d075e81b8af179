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
#include "window/instance_tabs/tab_look.hpp"
#include "window/native_panel/native_panel.hpp"
#include "window/shell/shell.hpp"
#include "window/widgets/widgets.hpp"

namespace varneth::instance_tabs::detail {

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

// What the tabs not yet drawn from `TabLook` alone need besides: the window's root to
// read, its handle for their clicks, and what the Home page made for the tabs.
struct Look : TabLook {
    Launcher const& launcher;
    LauncherHandle const& handle;
    Borrowed& borrowed;

    // The look's controls, whose click takes the `Launcher` (and the click when it
    // wants it), or is one of `TabLook`'s.
    using TabLook::button;
    template <class F>
    Element button(std::string const& id, std::string_view label, bool strong, bool dimmed, F body) const {
        if constexpr (!std::is_invocable_v<F&, Launcher&> && !std::is_invocable_v<F&, Launcher&, ui::ClickEvent const&>) {
            return TabLook::button(id, label, strong, dimmed, std::move(body));
        } else {
            auto out = button(id, label, strong, dimmed);
            if (dimmed) return out;
            return std::move(out).on_click(home::click_handler(handle, body));
        }
    }
    template <class F>
    Element toolbar_button(std::string const& id, std::string_view label, bool dimmed, F body) const {
        if constexpr (!std::is_invocable_v<F&, Launcher&> && !std::is_invocable_v<F&, Launcher&, ui::ClickEvent const&>) {
            return TabLook::toolbar_button(id, label, dimmed, std::move(body));
        } else {
            if (glass) return button(id, label, false, dimmed, std::move(body));
            auto out = shell::toolbar_button(id, label, palette);
            if (dimmed) return std::move(out).opacity(0.4f).cursor(ui::Cursor::Arrow);
            return std::move(out).on_click(home::click_handler(handle, body));
        }
    }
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

// A click inside the open pop-up (a menu, or a question kept in `open_menu`): the
// pop-up closes, then `body` acts.
std::function<void(Launcher&)> closing_menu(std::function<void(Launcher&)> body);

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
// The glass strip and content; the blocks strip, toolbar and content.
Element home_content_tabs(Look const& look, std::vector<glass_ui::HomeTabItem> const& items);
Element home_tabs(Look const& look, std::vector<glass_ui::HomeTabItem> const& items);

}  // namespace varneth::instance_tabs::detail
