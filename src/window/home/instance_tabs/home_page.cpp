// The Home page with the selected instance's tabs under it: the strip of each look (the
// glass strip, the blocks shell tabs with their counts) and the chosen tab's toolbar
// and content.
#include <algorithm>
#include <limits>
#include <utility>

#include "base/text.hpp"
#include "game/releases/launcher_links.hpp"
#include "window/home/blocks_play/blocks_play.hpp"
#include "window/kit/glass_ui/glass_ui.hpp"
#include "window/home/home/home.hpp"
#include "window/home/instance_tabs/instance_tabs.hpp"
#include "window/home/instance_tabs/pieces.hpp"
#include "window/scenery/glass/glass.hpp"
#include "window/root/launcher/text_fields.hpp"
#include "window/root/launcher/text_input.hpp"
#include "window/mods/mods_state/mods_jobs.hpp"
#include "window/kit/shell/shell.hpp"
#include "window/kit/widgets/sideways_strip.hpp"

namespace varneth::instance_tabs::detail {

void borrow_servers_fields(TabsState const& tabs, line_edit::TextFields const& fields, palette::Palette const& palette,
                           launcher::PageContext const& page, ui::Window& window, Borrowed& borrowed) {
    if (!tabs.saved_servers.adding) return;
    borrowed.fields.emplace(line_edit::Field::SavedServerName,
                            launcher::text_input(fields, palette, page, line_edit::Field::SavedServerName, "Minecraft Server", window, 220));
    borrowed.fields.emplace(line_edit::Field::SavedServerAddress,
                            launcher::text_input(fields, palette, page, line_edit::Field::SavedServerAddress, "play.example.com", window, 300));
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

void borrow_log_fields(line_edit::TextFields const& fields, palette::Palette const& palette, launcher::PageContext const& page,
                       ui::Window& window, Borrowed& borrowed) {
    borrowed.fields.emplace(line_edit::Field::LogSearch,
                            launcher::text_input(fields, palette, page, line_edit::Field::LogSearch, tr("Search the log"), window,
                                                 palette.metrics().log_search_width));
}

}  // namespace varneth::instance_tabs::detail

namespace varneth::instance_tabs {

void settle_console(TabsState& tabs, play_flow::Play const& playing, palette::Metrics const& metrics, line_edit::TextFields const& fields,
                    ui::ScrollHandle const& page, ui::Window& window) {
    auto& console = tabs.console;
    auto const& tail = console.log;
    bool file_mode = !playing.running_game() && playing.launch_log().empty();
    auto held = playing.launch_log().empty() ? tail.lines.size() : playing.launch_log().size();
    // Follow: new output, another search or another level brings the end into view.
    std::uint64_t stamp = !file_mode ? playing.console_count() : tail.stamp ? tail.stamp->size : 0;
    tab_state::ConsoleState::FollowMarks now{stamp, held, std::string(base::trim_white_space(fields.text(line_edit::Field::LogSearch)))};
    auto& seen = console.follow_marks;
    // Opened, the console shows its end too (the frame before laid out no console), and
    // so does a box given another height to fit the window, as its end moved.
    auto const& laid_out = console.last_tabs_box;
    float drawn_height = console.box_height;
    float box_height = detail::log_box_height(console, metrics.log_box_height, page, window, laid_out);
    // The page itself moves only when the box's end moved or first has a line to show, or
    // when Follow was just turned on: new lines scroll inside the box, so a player who
    // scrolled the page up to the play panel while the game prints is left there.
    bool const follow_turned_on = seen.pushed == std::numeric_limits<std::uint64_t>::max();
    bool const move_page = !laid_out || box_height != drawn_height || follow_turned_on || (seen.lines == 0 && held > 0);
    if (console.follow && (move_page || now.pushed != seen.pushed || now.lines != seen.lines || now.query != seen.query)) {
        console.scroll.scroll_to_bottom();
        // An empty log has no newest line to show: the page stays with the play panel.
        if (held > 0 && move_page) detail::reveal_log_end(window, console.tabs_box, page);
    }
    seen = std::move(now);
}

}  // namespace varneth::instance_tabs

namespace varneth::instance_tabs::detail {

namespace {

// What a tab puts on the page: its toolbar, beside the strip, and its content under it.
struct TabParts {
    std::optional<Element> toolbar;
    std::optional<Element> content;
};

TabParts tab_parts(TabLook const& look, TabsPage const& page, HomeTab tab, fs::path const& game_folder) {
    auto& borrowed = page.borrowed;
    switch (tab) {
        // Blocks: the Home page's overview of the instance; the glass strip has no Overview.
        case HomeTab::Overview:
            if (look.glass || !borrowed.overview) return {};
            return {std::nullopt, std::move(*borrowed.overview)};
        case HomeTab::Mods:
            if (!borrowed.mods) return {};
            if (look.glass) return {std::nullopt, mods_content(look, *borrowed.mods, borrowed)};
            return {mods_toolbar(look, *borrowed.mods), mods_content(look, *borrowed.mods, borrowed)};
        case HomeTab::Worlds: return {std::nullopt, worlds_content(look, game_folder)};
        case HomeTab::Multiplayer:
            return {servers_toolbar(look), servers_content(look, ServerFields{take_field(borrowed, line_edit::Field::SavedServerName),
                                                                              take_field(borrowed, line_edit::Field::SavedServerAddress)})};
        case HomeTab::Packs:
        case HomeTab::Shaders: return {packs_toolbar(look, game_folder, tab), packs_content(look, tab)};
        case HomeTab::Screenshots: return {std::nullopt, screenshots_content(look, game_folder)};
        case HomeTab::Console:
            return {std::nullopt, log_content(look, console_folder(look.playing, game_folder),
                                              LogSearch{take_field(borrowed, line_edit::Field::LogSearch),
                                                        page.fields.text(line_edit::Field::LogSearch)})};
    }
    return {};
}

// Whether the strip offers `tab` for the selected instance.
bool offers_tab(std::vector<glass_ui::HomeTabItem> const& items, HomeTab tab) {
    return std::any_of(items.begin(), items.end(), [&](auto const& item) { return item.kind == tab; });
}

// The blocks look's content tabs: one shell tab per entry, labelled with its count when
// it has one, each choosing its tab; ids keep the English kind names in every language.
std::vector<Element> home_tab_items(TabLook const& look, TabsPage const& page, std::vector<glass_ui::HomeTabItem> const& items,
                                    HomeTab current) {
    std::vector<Element> tabs;
    for (auto const& item : items) {
        std::string label = item.kind == HomeTab::Console ? tr("Console") : tr(glass_ui::home_tab_label(item.kind));
        if (item.show_count && item.count != 0) label += " " + std::to_string(item.count);
        auto kind = item.kind;
        // A tab keeps its label on one line: the strip scrolls instead. Eight tabs with
        // their counts fit the default window's row at 10 px a side.
        tabs.push_back(shell::tab("home-tab-" + std::string(glass_ui::home_tab_name(kind)), label, kind == current, look.palette)
                           .flex_shrink_0().whitespace_nowrap().px(10)
                           .on_click([home = page.home, kind](ui::ClickEvent const&, ui::EventContext& context) {
                               best_effort(home.update([&](home_state::HomePage& state) { state.home_tab = kind; }));
                               context.window().refresh();
                           }));
    }
    return tabs;
}

}  // namespace

// The glass strip and content.
Element home_content_tabs(TabLook const& look, TabsPage const& page, std::vector<glass_ui::HomeTabItem> const& items) {
    auto const* entry = home::selected_entry(look.shared);
    auto strip = glass_ui::home_content_strip(items, page.chosen, look.palette, look.shared.viewport_width,
                                              [home = page.home](HomeTab tab, ui::Window& w) {
                                                  best_effort(home.update([&](home_state::HomePage& state) { state.home_tab = tab; }));
                                                  w.refresh();
                                              });
    // The strip and the chosen tab's content each sit on frosted glass of their own, so
    // their labels read the same over the bright sky as over the dark hills.
    // The tabs keep their whole labels in every language: a row too wide for the page
    // scrolls sideways, as the blocks strip does.
    auto row = widgets::sideways_strip("home-tab-strip", std::move(strip.strip), look.nav.home_tabs_scroll, look.palette, strip.lit);
    auto out = div().id("home-content").flex_col().gap(20).w_full()
                   .child(scenery::glass::panel(14).w_full().child(std::move(row).w_full()));
    if (!entry) return out;
    auto parts = tab_parts(look, page, strip.shown, entry->home);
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
Element home_tabs(TabLook const& look, TabsPage const& page, std::vector<glass_ui::HomeTabItem> const& items) {
    auto const& palette = look.palette;
    auto shown = shown_tab(items, page.chosen, false);
    // One row of tabs, scrolling sideways in a window too narrow for it.
    auto row = div().id("home-tabs").flex_row().gap(2).children(home_tab_items(look, page, items, shown));
    auto lit = static_cast<std::size_t>(
        std::find_if(items.begin(), items.end(), [shown](glass_ui::HomeTabItem const& item) { return item.kind == shown; }) -
        items.begin());
    auto strip = widgets::sideways_strip("home-tab-strip", std::move(row), look.nav.home_tabs_scroll, palette, lit).grow();
    // A tab's toolbar stands at the strip's end while both fit on one line, and moves
    // to its own line at the right when they don't, so it never leaves the page.
    // The strip and the toolbar lie on the look's panel fill: the page is the sky, bright
    // under a low sun or moon, and bare labels would all but vanish there.
    auto top = div().id("home-tab-bar").flex_row().flex_wrap().items_center().gap(16).w_full().p(4)
                   .bg(palette.panel_fill().rgba()).child(std::move(strip));
    auto const* entry = home::selected_entry(look.shared);
    auto out = div().id("home-content").flex_col().gap(20).w_full();
    if (!entry) {
        out = std::move(out).child(std::move(top));
        if (page.borrowed.overview) out = std::move(out).child(std::move(*page.borrowed.overview));
        return out;
    }
    auto parts = tab_parts(look, page, shown, entry->home);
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

bool holds_content(shared_state::Shared const& shared, TabsState const& tabs, std::vector<glass_ui::HomeTabItem> const& items) {
    auto official = shared.links ? shared.links->official_server : releases::launcher_links().official_server;
    auto const& servers = tabs.saved_servers.servers;
    bool own_servers = std::any_of(servers.begin(), servers.end(), [&](auto const& server) { return server.address != official; });
    return own_servers || std::any_of(items.begin(), items.end(), [](glass_ui::HomeTabItem const& item) {
               return item.kind == HomeTab::Console ||
                      (item.kind != HomeTab::Overview && item.kind != HomeTab::Multiplayer && item.count != 0);
           });
}

HomeTab shown_tab(std::vector<glass_ui::HomeTabItem> const& items, HomeTab current, bool glass) {
    if (!glass) return detail::offers_tab(items, current) ? current : HomeTab::Overview;
    auto listed = [&](HomeTab kind) { return kind != HomeTab::Overview && detail::offers_tab(items, kind); };
    if (listed(current)) return current;
    if (listed(HomeTab::Mods)) return HomeTab::Mods;
    for (auto const& item : items) {
        if (item.kind != HomeTab::Overview) return item.kind;
    }
    return HomeTab::Mods;
}

Element home_page(blocks_play::PlayPageReads const& play_reads, TabsReads const& reads,
                  blocks_play::PlayPageLink const& play_link, TabsLink const& link, TabsWindow const& tabs_window,
                  native_panel::NativeWindow const& native, ui::Window& window, HomeFrame& frame) {
    auto const& shared = play_reads.shared();
    auto const& playing = play_reads.home.play.playing;
    auto const& tabs_state = reads.tabs;
    bool glass = shared.palette.glass;
    auto page = blocks_play::render_home(play_reads, play_link, &window, glass);
    auto items = home_tab_entries(shared, playing, tabs_state);
    // Without its version an instance still has what it made: its worlds, packs,
    // screenshots and log stay under the notice that says the version is missing. A
    // fresh one, which has nothing yet, is the notice alone.
    if (!frame.panel) return page;
    auto chosen = play_reads.home.state.home_tab;
    auto shown = shown_tab(items, chosen, glass);
    // What the shown tab draws of other parts of the window is made first.
    detail::Borrowed borrowed;
    auto const& fields = play_reads.home.fields;
    auto const& palette = shared.palette;
    auto const& page_context = link.page;
    native_panel::NativeReads native_reads{shared, play_reads.home.play.native, reads.permission};
    bool selected = home::selected_entry(shared) != nullptr;
    if (!glass && (shown == HomeTab::Overview || !selected)) borrowed.overview = blocks_play::home_overview(play_reads, play_link, &window);
    // The mods tab's reads: the facts worked out before the frame, and the routes once a
    // read listed mods, as the rows are there only then.
    NativeFacts facts = frame.facts.value_or(NativeFacts{});
    std::map<std::string, native_panel::NativeModState> routes;
    if (selected && shown == HomeTab::Mods) {
        detail::borrow_mods_fields(fields, palette, page_context, window, borrowed);
        auto const& mods = tabs_state.instance_mods;
        if (mods.loaded && !mods.mods.empty()) {
            routes = detail::mod_routes(native_reads, tabs_state);
            borrowed.route_menu = detail::open_route_menu(native_reads, routes, native);
        }
    }
    auto const* entry = home::selected_entry(shared);
    detail::ModsReads mods_reads{.mods = play_reads.views.mods,
                                 .updates = entry ? mods_state::known_updates_of(play_reads.views.mods, entry->id, entry->home,
                                                                                 mods_state::mods_target_of(entry->java))
                                                  : nullptr,
                                 .native = native_reads,
                                 .github = reads.github,
                                 .facts = facts,
                                 .routes = routes,
                                 .filter = fields.text(line_edit::Field::InstalledFilter),
                                 .picture = reads.picture,
                                 .native_window = native};
    if (selected) borrowed.mods = &mods_reads;
    if (selected && shown == HomeTab::Multiplayer) detail::borrow_servers_fields(tabs_state, fields, palette, page_context, window, borrowed);
    if (selected && shown == HomeTab::Console) detail::borrow_log_fields(fields, palette, page_context, window, borrowed);
    detail::TabLook look{shared, playing, play_reads.home.nav, tabs_window, tabs_state, link, window, glass, palette, frame.asks};
    detail::TabsPage tabs_page{chosen, play_link.home.home, fields, borrowed};
    auto tabs = glass ? detail::home_content_tabs(look, tabs_page, items) : detail::home_tabs(look, tabs_page, items);
    auto column = div().flex_col().gap(24).w_full().child(std::move(page));
    // The selected instance's Mod build panel sits between the play panel and its tabs,
    // the same place whichever tab is shown, so choosing the Mods tab doesn't move it.
    if (auto panel = native_panel::build_mode_panel(native_reads, native)) column = std::move(column).child(std::move(*panel));
    return std::move(column).child(std::move(tabs));
}

}  // namespace varneth::instance_tabs
