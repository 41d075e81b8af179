// What the content tabs' files share beyond `tab_look.hpp`, internal to the module: what
// the Home page makes for the tabs before they draw, the mods tab's reads and pieces,
// and the strip of each look with the shown tab under it, which `home_page.cpp` places.
// Removal asks twice: the glass control changes its label first, the blocks row asks
// "Remove it from the list?".
// Thread rule: the UI thread, during a frame and in the controls' handlers.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "services/i18n/i18n.hpp"
#include "ui/element.hpp"
#include "window/home/instance_tabs/instance_tabs.hpp"
#include "window/home/instance_tabs/tab_look.hpp"
#include "window/mods/native_panel/native_panel.hpp"
#include "window/home/home_state/home_state.hpp"
#include "window/mods/mods_state/mods_state.hpp"

namespace varneth::instance_tabs::detail {

// What the mods tab reads beyond the tabs' state: the mods page's state (its running
// install or removal), the updates known of the selected instance itself (none before
// its check was asked), the native build's records its rows' status and routes read,
// the GitHub section, the facts of the native build worked out before the frame, each
// listed turned-on native mod's build state by its key, the filter's text, the mods
// page's pictures (asked for when missing) and what the rows' native parts ask of the
// window.
struct ModsReads {
    mods_state::ModsPageState const& mods;
    mods_state::KnownUpdates const* updates;
    native_panel::NativeReads native;
    launcher::GithubSection const& github;
    NativeFacts const& facts;
    std::map<std::string, native_panel::NativeModState> const& routes;
    std::string filter;
    std::function<picture_store::Picture(std::string const& url, std::uint32_t size)> picture;
    native_panel::NativeWindow const& native_window;
};

// What the tabs draw of other parts of the window: the Home page makes them, for the
// tab it shows, before the tabs' views run, and each view takes its own out.
struct Borrowed {
    // The text fields the shown tab draws.
    std::map<line_edit::Field, Element> fields;
    // Blocks: the instance's overview, under the Overview tab.
    std::optional<Element> overview;
    // The mods tab's reads while an instance is selected, and the route menu open under
    // one of its rows.
    ModsReads const* mods = nullptr;
    std::optional<Element> route_menu;
};

// The field `id` made for this frame; an empty box when none was.
Element take_field(Borrowed& borrowed, line_edit::Field id);

// What the strip and the shown tab are drawn from besides the look: the tab the Home
// page chose and its handle to choose another, the window's text fields, and what the
// page made for the tab.
struct TabsPage {
    HomeTab chosen;
    ui::WeakEntity<home_state::HomePage> home;
    line_edit::TextFields const& fields;
    Borrowed& borrowed;
};

// ---- Installed mods ----

// An install, update or removal of content runs on the mods page, so no bulk change
// starts.
bool content_busy(mods_state::ModsPageState const& mods);
// One installed mod: its picture, name, version and where it came from, what its code
// is, its status, and its switch (or, for a mod whose file is gone, Remove).
Element mod_row(TabLook const& look, ModsReads const& reads, Borrowed& borrowed, tab_state::InstalledMod const& mod);
// The status: a dot and the label in the tone's colour, with why as its tooltip.
Element status_chip(TabLook const& look, tab_state::InstalledMod const& mod, ModStatus const& status);
// A turned-on native mod's status chip opens its route menu: what happens to the mod
// on the native road, tinted with its build state's colour while open. Opening it
// closes any other row's pop-up.
Element route_chip(TabLook const& look, ModsReads const& reads, tab_state::InstalledMod const& mod, std::string const& key,
                   ModStatus const& status, native_panel::NativeModState const& state);
// Blocks: the route is an icon chip of its own beside the status, tinted with the build
// state's colour, stronger while its menu is open.
Element route_icon_chip(TabLook const& look, ModsReads const& reads, std::string const& key,
                        native_panel::NativeModState const& state);

// A turned-on native mod's key, the one its route is known by; none for any other mod.
std::optional<std::string> route_key(tab_state::InstalledMod const& mod);

// ---- What the Home page makes for the tabs before they draw ----

// Each listed turned-on native mod's build state by its key.
std::map<std::string, native_panel::NativeModState> mod_routes(native_panel::NativeReads const& reads, TabsState const& tabs);
// The route menu open under one of them, when one is.
std::optional<Element> open_route_menu(native_panel::NativeReads const& reads,
                                       std::map<std::string, native_panel::NativeModState> const& routes,
                                       native_panel::NativeWindow const& window);
// The mods tab's filter field; the console's search field; the add-server form's fields
// while it is open.
void borrow_mods_fields(line_edit::TextFields const& fields, palette::Palette const& palette, launcher::PageContext const& page,
                        ui::Window& window, Borrowed& borrowed);
void borrow_log_fields(line_edit::TextFields const& fields, palette::Palette const& palette, launcher::PageContext const& page,
                       ui::Window& window, Borrowed& borrowed);
void borrow_servers_fields(TabsState const& tabs, line_edit::TextFields const& fields, palette::Palette const& palette,
                           launcher::PageContext const& page, ui::Window& window, Borrowed& borrowed);

// ---- The tabs ----

// Blocks: the mods tab's bulk changes and "Add mods", at the tab strip's end.
Element mods_toolbar(TabLook const& look, ModsReads const& reads);
Element mods_content(TabLook const& look, ModsReads const& reads, Borrowed& borrowed);
// The glass strip and content; the blocks strip, toolbar and content.
Element home_content_tabs(TabLook const& look, TabsPage const& page, std::vector<glass_ui::HomeTabItem> const& items);
Element home_tabs(TabLook const& look, TabsPage const& page, std::vector<glass_ui::HomeTabItem> const& items);

}  // namespace varneth::instance_tabs::detail
