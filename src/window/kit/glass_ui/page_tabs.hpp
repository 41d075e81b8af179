// The home page's tab strip of the glass look: the content tabs of the selected
// instance, on the sliding-pill strip. The chosen tab lives with the caller, which
// hears clicks through a handler.
// Thread rule: the UI thread, during a frame.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "window/kit/palette/palette.hpp"
#include "ui/element.hpp"

namespace varneth::ui {
class Window;
}

namespace varneth::glass_ui {

enum class HomeTab : std::uint8_t { Overview, Mods, Worlds, Multiplayer, Packs, Shaders, Screenshots, Console };

struct HomeTabItem {
    HomeTab kind = HomeTab::Overview;
    bool show_count = false;
    std::uint64_t count = 0;
};

std::string_view home_tab_name(HomeTab tab);   // the variant name of element ids
std::string_view home_tab_label(HomeTab tab);  // English
std::string_view home_tab_icon(HomeTab tab);

// The strip and the tab whose content the page shows: the current tab when it is
// listed, else "Installed mods" when listed, else the first listed tab. The strip is the
// row of tabs "home-tabs", full width, for the caller to scroll sideways when its tabs
// are wider than the page; `lit` is the shown tab's place among the row's children.
struct HomeStrip {
    ui::Element strip;
    HomeTab shown = HomeTab::Mods;
    std::size_t lit = 0;
};
HomeStrip home_content_strip(std::vector<HomeTabItem> const& items, HomeTab current, palette::Palette const& palette,
                             float window_width, std::function<void(HomeTab, ui::Window&)> on_choose);

}  // namespace varneth::glass_ui
