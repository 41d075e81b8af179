/*
 * Builds the tab strip of the home page from the caller's list of tabs and decides which tab
 * counts as shown. A fixed table supplies each tab's id name, translatable label and icon, looked
 * up by enum value. The strip builder drops the overview entry, settles the shown tab, has one
 * element made per remaining entry, then hands them to the shared strip with its sliding pill. The
 * result carries the shown tab and its child index beside the element, as the shown tab can differ
 * from the requested one.
 */
#include "window/kit/glass_ui/page_tabs.hpp"

#include <array>
#include <string>

#include "window/kit/glass_ui/glass_ui.hpp"
#include "services/i18n/i18n.hpp"

namespace varneth::glass_ui {

using ui::div;
using ui::Element;

namespace {

struct HomeTabInfo {
    std::string_view name, label, icon;
};

// Rows are indexed by the enum's value, so their order must follow the enum's. The first column
// goes into element ids and is not translated when used; the label is translated each time a tab
// is built.
constexpr std::array<HomeTabInfo, 8> k_home_tabs{{
    {i18n::tr_key("Overview"), i18n::tr_key("Overview"), "dashboard-square-01"},
    {i18n::tr_key("Mods"), i18n::tr_key("Installed mods"), "puzzle"},
    {i18n::tr_key("Worlds"), i18n::tr_key("Worlds"), "earth"},
    {"Multiplayer", i18n::tr_key("Saved servers"), "user-multiple-02"},
    {"Packs", i18n::tr_key("Resource packs"), "image-01"},
    {i18n::tr_key("Shaders"), i18n::tr_key("Shaders"), "flash"},
    {i18n::tr_key("Screenshots"), i18n::tr_key("Screenshots"), "image-01"},
    {"Console", i18n::tr_key("Log"), "computer-terminal-01"},
}};

// The value must be 0 to 7, as the index is not checked.
HomeTabInfo const& info(HomeTab tab) { return k_home_tabs[static_cast<std::size_t>(tab)]; }

// One tab per listed item, in order; `current` is drawn as chosen, icons only when `wide`.
std::vector<Element> content_tab(std::vector<HomeTabItem> const& items, HomeTab current, palette::Palette const& palette,
                                 bool wide, std::function<void(HomeTab, ui::Window&)> const& on_choose) {
    std::vector<Element> elements;
    for (auto const& item : items) {
        bool chosen = item.kind == current;
        // Copied so that the click handler holds its own value after the loop has moved on.
        auto kind = item.kind;
        // Tabs share the room by their labels' widths and keep their whole labels when it
        // runs short: the row scrolls sideways then.
        auto element = tab("home-tab-" + std::string(home_tab_name(kind)), chosen, palette, 38)
                           .grow(1).flex_shrink_0().px(8).text_size(14).line_height(ui::line_px(20))
                           .on_click([on_choose, kind](ui::ClickEvent const&, ui::EventContext& cx) {
                               if (on_choose) on_choose(kind, cx.window());
                           });
        if (wide) {
            element = std::move(element).child(ui::icon("icons/glass/" + std::string(home_tab_icon(kind)) + ".svg").size(16)
                                                   .flex_shrink_0().text_color(ink(chosen ? 1 : 0.7f)));
        }
        element = std::move(element).child(div().relative().whitespace_nowrap()
                                               .child(ui::text(std::string(i18n::tr(home_tab_label(kind))))));
        // A count of 0 is left out even when the item asks for its count.
        if (item.show_count && item.count != 0) {
            element = std::move(element).child(div().flex_grow_0().flex_shrink_0().text_color(ink(0.45f))
                                                   .child(ui::text(std::to_string(item.count))));
        }
        elements.push_back(std::move(element));
    }
    return elements;
}

}  // namespace

std::string_view home_tab_name(HomeTab tab) { return info(tab).name; }
std::string_view home_tab_label(HomeTab tab) { return info(tab).label; }
std::string_view home_tab_icon(HomeTab tab) { return info(tab).icon; }

HomeStrip home_content_strip(std::vector<HomeTabItem> const& all, HomeTab current, palette::Palette const& palette,
                             float window_width, std::function<void(HomeTab, ui::Window&)> on_choose) {
    std::vector<HomeTabItem> items;
    for (auto const& item : all) {
        if (item.kind != HomeTab::Overview) items.push_back(item);
    }
    // The overview was filtered out above, so asking for it also takes the fallback. Mods wins
    // whenever it is listed, even if not first, and stands in for an empty list.
    auto listed = [&](HomeTab kind) {
        for (auto const& item : items) {
            if (item.kind == kind) return true;
        }
        return false;
    };
    // A chosen tab that is not listed (an instance without mods) falls back to the
    // first listed tab, whose content is then the one shown.
    HomeTab shown = listed(current) ? current : listed(HomeTab::Mods) ? HomeTab::Mods
                                              : items.empty()           ? HomeTab::Mods
                                                                        : items.front().kind;
    // With Worlds and Packs listed and Mods requested, Worlds is shown, selected is 0 and the
    // returned child index is 0 + 2 = 2.
    std::size_t selected = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].kind == shown) selected = i;
    }
    auto elements = content_tab(items, shown, palette, window_width >= 1360, on_choose);
    auto row = div().id("home-tabs").flex_row().items_center().w_full().min_w(0).gap(2).pt(8).pr(8).pb(4).pl(8);
    // The pill's height 38 and top 8 match the tabs' height and the row's top padding; change them
    // together.
    return {tabs("home-tabs", selected, std::move(row), std::move(elements), 38, 8), shown, selected + k_tabs_before};
}

}  // namespace varneth::glass_ui
