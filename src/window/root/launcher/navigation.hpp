// Where the window is: the page shown and the page under Settings in the glass look,
// how many pages were asked for, the page area's scroll and the sideways rows of tabs,
// and the one open pop-up menu ("play-menu", "folder-menu", a row's menu...) with the
// menu a press from outside last closed and where that press was: one at a time across
// the window; and the place on Settings a switch of the look keeps. `Launcher::switch_page`,
// the menus' handlers and the frame's look step write it.
// Thread rule: the UI thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "ui/display_list.hpp"
#include "ui/handles.hpp"

namespace varneth::launcher {

// The window's pages.
enum class Page : std::uint8_t { Home, Versions, Mods, Servers, Wardrobe, Settings };

// A place on a page kept across a switch of the look: the element looked for in the
// other look's page once that has been drawn, brought into view there, and given the
// focus again when it held it; `frames` counts the frames spent looking.
struct KeptPlace {
    std::string id;
    bool focused = false;
    int frames = 0;
};

struct Navigation {
    Page page = Page::Home;
    Page return_page = Page::Home;
    std::uint32_t page_requests = 0;
    ui::ScrollHandle content_scroll;
    // The rows of tabs that scroll sideways when the window is too narrow for them: the
    // blocks Home tabs and the blocks Mods kinds.
    ui::ScrollHandle home_tabs_scroll;
    ui::ScrollHandle mods_kinds_scroll;
    std::optional<std::string> open_menu;
    std::optional<std::pair<std::string, ui::Point>> menu_dismiss;
    std::optional<KeptPlace> kept_place;
};

}  // namespace varneth::launcher
