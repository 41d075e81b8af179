// The Home page with the selected instance's tabs under it: the strip of each look (the
// glass strip, the blocks shell tabs with their counts) and the chosen tab's toolbar
// and content.
#include <algorithm>
#include <limits>
#include <utility>

#include "base/text.hpp"
#include "game/releases/launcher_links.hpp"
#include "window/blocks_play/blocks_play.hpp"
#include "window/glass_ui/glass_ui.hpp"
#include "window/home/home.hpp"
#include "window/instance_tabs/instance_tabs.hpp"
#include "window/instance_tabs/pieces.hpp"
#include "window/scenery/glass/glass.hpp"
#include "window/widgets/sideways_strip.hpp"
#include "window/launcher/text_fields.hpp"

namespace varneth::instance_tabs::detail {

void borrow_servers_fields(Launcher const& launcher, ui::Window& window, Borrowed& borrowed) {
    if (!launcher.tabs.read().saved_servers.adding) return;
    borrowed.fields.emplace(launcher::k_server_name_field,
                            launcher::text_input(launcher.text_fields.read(), launcher.shared.palette, launcher.page_context(), launcher::k_server_name_field, "Minecraft Server", window, 220));
    borrowed.fields.emplace(launcher::k_server_address_field,
                            launcher::text_input(launcher.text_fields.read(), launcher.shared.palette, launcher.page_context(), launcher::k_server_address_field, "play.example.com", window, 300));
}

namespace {

// The lines box is shortened to fit a short window down to this height, a dozen lines or
// so; shorter still, the page scrolls.
constexpr float k_least_log_height = 200;

// The lines box's height: what the look gives it while the window holds the tabs' strip
// and the whole console under it, else the height left there, but no less than
// `k_least_log_height`, so that with the page moved up to the strip the box's end, where
// Follow keeps the newest lines, lies in view with every tab. It is measured from the
// last frame that showed the console (none: the height it had then); a height that
// changed asks for another frame, which measures it again.
float log_box_height(tab_state::ConsoleState& console, float full, ui::ScrollHandle const& page, ui::Window& window,
                     std::optional<ui::Bounds> const& laid_out) {
    float height = console.box_height > 0 ? console.box_height : full;
    float view = page.bounds().size.height;
    if (laid_out && view > 0) height += view - laid_out->size.height;
    height = std::clamp(height, std::min(k_least_log_height, full), full);
    if (height != console.box_height) {
        console.box_height = height;
        window.refresh();
    }
    return height;
}

// Brings the end of the tabs' box, the console's end, into the page's view, moving the
// page no further than the strip's top at the view's top: the tabs stay in reach, and a
// box already in view leaves the page where the player put it. It is measured at the
// start of the next frame, from the layout of the frame that drew the console.
void reveal_log_end(ui::Window& window, glass_ui::BoundsCell const& tabs_box, ui::ScrollHandle const& page) {
    window.on_next_frame([tabs_box, page = ui::ScrollHandle(page)](ui::Window&) mutable {
        auto view = page.bounds();
        if (!*tabs_box || view.size.height <= 0) return;
        auto box = **tabs_box;
        float below = box.origin.y + box.size.height - (view.origin.y + view.size.height);
        float by = std::min(below, box.origin.y - view.origin.y);
        if (by <= 0) return;
        auto offset = page.placed_offset();
        offset.y -= by;
        page.set_offset(offset);
    });
}

}  // namespace

void settle_console(TabsState& tabs, Launcher const& launcher, ui::Window& window) {
    auto& console = tabs.console;
    auto const& tail = console.log;
    bool file_mode = !launcher.playing.running_game() && launcher.playing.launch_log.empty();
    auto held = launcher.playing.launch_log.empty() ? tail.lines.size() : launcher.playing.launch_log.size();
    bool glass = launcher.shared.palette.glass;
    // Follow: new output, another search or another level brings the end into view.
    std::uint64_t stamp = !file_mode ? launcher.playing.console_count : tail.stamp ? tail.stamp->size : 0;
    tab_state::ConsoleState::FollowMarks now{stamp, held, std::string(base::trim_white_space(launcher.text_fields.read().text(launcher::k_log_search_field)))};
    auto& seen = console.follow_marks;
    // Opened, the console shows its end too (the frame before laid out no console), and
    // so does a box given another height to fit the window, as its end moved.
    auto const& laid_out = console.last_tabs_box;
    float drawn_height = console.box_height;
    float box_height = log_box_height(console, glass ? 380 : 320, launcher.nav.content_scroll, window, laid_out);
    // The page itself moves only when the box's end moved or first has a line to show, or
    // when Follow was just turned on: new lines scroll inside the box, so a player who
    // scrolled the page up to the play panel while the game prints is left there.
    bool const follow_turned_on = seen.pushed == std::numeric_limits<std::uint64_t>::max();
    bool const move_page = !laid_out || box_height != drawn_height || follow_turned_on || (seen.lines == 0 && held > 0);
    if (console.follow && (move_page || now.pushed != seen.pushed || now.lines != seen.lines || now.query != seen.query)) {
        console.scroll.scroll_to_bottom();
        // An empty log has no newest line to show: the page stays with the play panel.
        if (held > 0 && move_page) reveal_log_end(window, console.tabs_box, launcher.nav.content_scroll);
    }
    seen = std::move(now);
}

void borrow_log_fields(Launcher const& launcher, ui::Window& window, Borrowed& borrowed) {
    borrowed.fields.emplace(launcher::k_log_search_field, launcher::text_input(launcher.text_fields.read(), launcher.shared.palette, launcher.page_context(), launcher::k_log_search_field, tr("Search the log"), window,
                                                                     launcher.shared.palette.glass ? 220 : 260));
}

namespace {

// What a tab puts on the page: its toolbar, beside the strip, and its content under it.
struct TabParts {
    std::optional<Element> toolbar;
    std::optional<Element> content;
};

TabParts tab_parts(Look const& look, HomeTab tab, fs::path const& game_folder) {
    switch (tab) {
        // Blocks: the Home page's overview of the instance; the glass strip has no Overview.
        case HomeTab::Overview:
            if (look.glass || !look.borrowed.overview) return {};
            return {std::nullopt, std::move(*look.borrowed.overview)};
        case HomeTab::Mods:
            if (look.glass) return {std::nullopt, mods_content(look)};
            return {mods_toolbar(look), mods_content(look)};
        case HomeTab::Worlds: return {std::nullopt, worlds_content(look, game_folder)};
        case HomeTab::Multiplayer:
            return {servers_toolbar(look), servers_content(look, ServerFields{take_field(look.borrowed, launcher::k_server_name_field),
                                                                              take_field(look.borrowed, launcher::k_server_address_field)})};
        case HomeTab::Packs:
        case HomeTab::Shaders: return {packs_toolbar(look, game_folder, tab), packs_content(look, tab)};
        case HomeTab::Screenshots: return {std::nullopt, screenshots_content(look, game_folder)};
        case HomeTab::Console:
            return {std::nullopt, log_content(look, console_folder(look.launcher, game_folder),
                                              LogSearch{take_field(look.borrowed, launcher::k_log_search_field),
                                                        look.launcher.text_fields.read().text(launcher::k_log_search_field)})};
    }
    return {};
}

// Whether the strip offers `tab` for the selected instance.
bool offers_tab(std::vector<glass_ui::HomeTabItem> const& items, HomeTab tab) {
    return std::any_of(items.begin(), items.end(), [&](auto const& item) { return item.kind == tab; });
}

// Whether the player made anything the tabs show: a world, a pack, a screenshot, a mod,
// a log, or a saved server other than the official one the launcher adds to every list.
bool holds_content(Launcher const& launcher, TabsState const& tabs, std::vector<glass_ui::HomeTabItem> const& items) {
    auto official = launcher.shared.links ? launcher.shared.links->official_server : releases::launcher_links().official_server;
    auto const& servers = tabs.saved_servers.servers;
    bool own_servers = std::any_of(servers.begin(), servers.end(), [&](auto const& server) { return server.address != official; });
    return own_servers || std::any_of(items.begin(), items.end(), [](glass_ui::HomeTabItem const& item) {
               return item.kind == HomeTab::Console ||
                      (item.kind != HomeTab::Overview && item.kind != HomeTab::Multiplayer && item.count != 0);
           });
}

// The blocks look's content tabs: one shell tab per entry, labelled with its count when
// it has one, each choosing its tab; ids keep the English kind names in every language.
std::vector<Element> home_tab_items(std::vector<glass_ui::HomeTabItem> const& items, HomeTab current,
                                    palette::Palette const& palette, LauncherHandle const& handle) {
    std::vector<Element> tabs;
    for (auto const& item : items) {
        std::string label = item.kind == HomeTab::Console ? tr("Console") : tr(glass_ui::home_tab_label(item.kind));
        if (item.show_count && item.count != 0) label += " " + std::to_string(item.count);
        auto kind = item.kind;
        // A tab keeps its label on one line: the strip scrolls instead. Eight tabs with
        // their counts fit the default window's row at 10 px a side.
        tabs.push_back(shell::tab("home-tab-" + std::string(glass_ui::home_tab_name(kind)), label, kind == current, palette)
                           .flex_shrink_0().whitespace_nowrap().px(10)
                           .on_click(home::click_handler(handle, [kind](Launcher& l) { l.home_page.update([&](auto& home) { home.home_tab = static_cast<std::uint8_t>(kind); }); })));
    }
    return tabs;
}

// The tab whose content shows: the glass strip's (a chosen tab not listed falls back
// to Installed mods, else the first listed), the blocks one's (else Overview).
HomeTab shown_tab(std::vector<glass_ui::HomeTabItem> const& items, HomeTab current, bool glass) {
    if (!glass) return offers_tab(items, current) ? current : HomeTab::Overview;
    auto listed = [&](HomeTab kind) { return kind != HomeTab::Overview && offers_tab(items, kind); };
    if (listed(current)) return current;
    if (listed(HomeTab::Mods)) return HomeTab::Mods;
    for (auto const& item : items) {
        if (item.kind != HomeTab::Overview) return item.kind;
    }
    return HomeTab::Mods;
}

}  // namespace

// The glass strip and content.
Element home_content_tabs(Look const& look, std::vector<glass_ui::HomeTabItem> const& items) {
    auto const& launcher = look.launcher;
    auto const& handle = look.handle;
    auto const* entry = home::selected_entry(launcher.shared);
    auto strip = glass_ui::home_content_strip(items, static_cast<HomeTab>(launcher.home_page.read().home_tab), launcher.shared.palette,
                                              launcher.shared.viewport_width, [handle](HomeTab tab, ui::Window& w) {
                                                  best_effort(handle.update([&](Launcher& l) { l.home_page.update([&](auto& home) { home.home_tab = static_cast<std::uint8_t>(tab); }); }));
                                                  w.refresh();
                                              });
    // The strip and the chosen tab's content each sit on frosted glass of their own, so
    // their labels read the same over the bright sky as over the dark hills.
    auto out = div().id("home-content").flex_col().gap(20).w_full()
                   .child(scenery::glass::panel(14).w_full().child(std::move(strip.strip)));
    if (!entry) return out;
    auto parts = tab_parts(look, strip.shown, entry->home);
    if (!parts.toolbar && !parts.content) return out;
    auto panel = scenery::glass::panel(16).flex_col().gap(12).w_full().p(16);
    if (parts.toolbar) panel = std::move(panel).child(div().flex_row().justify_end().child(std::move(*parts.toolbar)));
    if (parts.content) panel = std::move(panel).child(std::move(*parts.content));
    out = std::move(out).child(std::move(panel));
    // The console sizes its lines box and brings its end into view by the strip and the
    // console together.
    if (strip.shown == HomeTab::Console) out = std::move(out).on_layout(glass_ui::record_bounds(look.tabs.console.tabs_box));
    return out;
}

// The blocks strip, toolbar and content.
Element home_tabs(Look const& look, std::vector<glass_ui::HomeTabItem> const& items) {
    auto const& launcher = look.launcher;
    auto const& palette = launcher.shared.palette;
    auto shown = shown_tab(items, static_cast<HomeTab>(launcher.home_page.read().home_tab), false);
    // One row of tabs, scrolling sideways in a window too narrow for it.
    auto row = div().id("home-tabs").flex_row().gap(2).children(home_tab_items(items, shown, palette, look.handle));
    auto lit = static_cast<std::size_t>(
        std::find_if(items.begin(), items.end(), [shown](glass_ui::HomeTabItem const& item) { return item.kind == shown; }) -
        items.begin());
    auto strip = widgets::sideways_strip("home-tab-strip", std::move(row), launcher.nav.home_tabs_scroll, palette, lit).grow();
    // A tab's toolbar stands at the strip's end while both fit on one line, and moves
    // to its own line at the right when they don't, so it never leaves the page.
    // The strip and the toolbar lie on the look's panel fill: the page is the sky, bright
    // under a low sun or moon, and bare labels would all but vanish there.
    auto top = div().id("home-tab-bar").flex_row().flex_wrap().items_center().gap(16).w_full().p(4)
                   .bg(palette.panel_fill().rgba()).child(std::move(strip));
    auto const* entry = home::selected_entry(launcher.shared);
    auto out = div().id("home-content").flex_col().gap(20).w_full();
    if (!entry) {
        out = std::move(out).child(std::move(top));
        if (look.borrowed.overview) out = std::move(out).child(std::move(*look.borrowed.overview));
        return out;
    }
    auto parts = tab_parts(look, shown, entry->home);
    if (parts.toolbar) top = std::move(top).child(std::move(*parts.toolbar).flex_shrink_0().ml(ui::Length{}));
    out = std::move(out).child(std::move(top));
    if (parts.content) out = std::move(out).child(std::move(*parts.content));
    // The console sizes its lines box and brings its end into view by the strip and the
    // console together.
    if (shown == HomeTab::Console) out = std::move(out).on_layout(glass_ui::record_bounds(look.tabs.console.tabs_box));
    return out;
}

}  // namespace varneth::instance_tabs::detail

namespace varneth::instance_tabs {

using ui::div;
using ui::Element;

HomeFrame prepare_home_page(Launcher& launcher, instances_page::InstancesParts const& instance_parts, ui::Window& window,
                            native_panel::NativeWindow const& native) {
    // The page's update before the tabs are drawn: pictures the tab store let go are
    // drawn no more (their textures go with the next frame), the console's last layout
    // is taken, and, after the play panel, every listed tab's list is read when it isn't.
    HomeFrame frame;
    launcher.tabs.update([&](TabsState& tabs) {
        for (auto const& picture : tabs.tab_pictures.take_dropped()) window.release_image(picture->id);
        tabs.console.last_tabs_box = std::exchange(*tabs.console.tabs_box, std::nullopt);
    });
    // Blocks: the instance's overview moves under the tabs, as their Overview tab.
    blocks_play::prepare_home(instance_parts, &window, launcher.shared.palette.glass);
    load_tabs(launcher);
    auto items = home_tab_entries(launcher, launcher.tabs.read());
    if (!blocks_play::home_facts(launcher.shared) && !detail::holds_content(launcher, launcher.tabs.read(), items)) return frame;
    bool glass = launcher.shared.palette.glass;
    auto shown = detail::shown_tab(items, static_cast<HomeTab>(launcher.home_page.read().home_tab), glass);
    // What the shown tab draws of other parts of the window is settled first; then the
    // tab's own state settles.
    bool selected = home::selected_entry(launcher.shared) != nullptr;
    if (!glass && (shown == HomeTab::Overview || !selected)) blocks_play::prepare_overview(instance_parts, &window);
    if (selected && shown == HomeTab::Mods) {
        auto const& mods = launcher.tabs.read().instance_mods;
        // The glass tab's facts are there only once a read listed mods.
        bool listed = mods.loaded && !mods.mods.empty();
        if (!glass || listed) frame.facts = native_facts(launcher, native);
        launcher.tabs.update([&](TabsState& tabs) { detail::settle_mods_filter(tabs, launcher); });
    }
    if (selected && shown == HomeTab::Console) {
        launcher.tabs.update([&](TabsState& tabs) { detail::settle_console(tabs, launcher, window); });
    }
    frame.panel = true;
    native.prepare_panel(launcher);
    return frame;
}

Element home_page(Launcher const& launcher, LauncherHandle const& handle, blocks_play::PlayPageReads const& play_reads,
                  blocks_play::PlayPageLink const& play_link, native_panel::NativeWindow const& native,
                  TabsWindow const& tabs_window, ui::Window& window,
                  HomeFrame& frame) {
    auto page = blocks_play::render_home(play_reads, play_link, &window, launcher.shared.palette.glass);
    auto items = home_tab_entries(launcher, launcher.tabs.read());
    // Without its version an instance still has what it made: its worlds, packs,
    // screenshots and log stay under the notice that says the version is missing. A
    // fresh one, which has nothing yet, is the notice alone.
    if (!frame.panel) return page;
    bool glass = launcher.shared.palette.glass;
    auto shown = detail::shown_tab(items, static_cast<HomeTab>(launcher.home_page.read().home_tab), glass);
    // What the shown tab draws of other parts of the window is made first.
    detail::Borrowed borrowed;
    borrowed.native = &native;
    bool selected = home::selected_entry(launcher.shared) != nullptr;
    if (!glass && (shown == HomeTab::Overview || !selected)) borrowed.overview = blocks_play::home_overview(play_reads, play_link, &window);
    if (selected && shown == HomeTab::Mods) {
        detail::borrow_mods_fields(launcher, window, borrowed);
        auto const& mods = launcher.tabs.read().instance_mods;
        // The rows are there only once a read listed mods.
        bool listed = mods.loaded && !mods.mods.empty();
        if (frame.facts) borrowed.facts = *frame.facts;
        if (listed) detail::borrow_routes(launcher, borrowed);
    }
    if (selected && shown == HomeTab::Multiplayer) detail::borrow_servers_fields(launcher, window, borrowed);
    if (selected && shown == HomeTab::Console) detail::borrow_log_fields(launcher, window, borrowed);
    TabsLink link{launcher.tabs.downgrade(), launcher.page_context()};
    detail::Look look{{launcher.shared, launcher.playing, launcher.nav, tabs_window, launcher.tabs.read(), link, window, glass, launcher.shared.palette, frame.asks}, launcher, handle, borrowed};
    auto tabs = glass ? detail::home_content_tabs(look, items) : detail::home_tabs(look, items);
    auto column = div().flex_col().gap(24).w_full().child(std::move(page));
    // The selected instance's Mod build panel sits between the play panel and its tabs.
    if (auto panel = native_panel::build_mode_panel(native_panel::NativeReads{launcher.shared, launcher.native, launcher.permission}, native)) column = std::move(column).child(std::move(*panel));
    return std::move(column).child(std::move(tabs));
}

void finish_home_page(Launcher& launcher, HomeFrame frame) {
    auto answers = launcher.aux_sender();
    launcher.tabs.update([&](TabsState& state) { start_asked_pictures(state, answers, std::move(frame.asks)); });
}

}  // namespace varneth::instance_tabs
