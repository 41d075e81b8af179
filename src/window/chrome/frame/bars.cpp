/*
 * Builds the blocks look's side bar and top bar and the glass look's top bar as fresh element
 * trees from state that is passed in read only. Nothing is changed while building: `click`
 * listeners write to a state entity through its weak handle, `press` listeners call one of the
 * window's functions, and both then ask for a redraw that shows the result. The side bar flattens
 * instances and their group headings into one item list, which feeds the virtual list, the rows
 * kept built and the estimate of the partner card's room. `side_bar_shape` condenses the same list
 * to a number, so it has to count headings and rows as the side bar does. `java_selected` feeds
 * the glass bar's edition switch.
 */
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "servers/hosting/server_list.hpp"
#include "services/i18n/i18n.hpp"
#include "services/desktop/opener.hpp"
#include "window/kit/widgets/notices.hpp"
#include "window/kit/widgets/widgets.hpp"
#include "game/self_update/update_check.hpp"
#include "ui/virtual_list.hpp"
#include "window/kit/blocks/blocks.hpp"
#include "window/kit/shell/shell.hpp"
#include "window/chrome/command_palette/command_palette.hpp"
#include "window/chrome/frame/chrome_text.hpp"
#include "window/chrome/frame/frame.hpp"
#include "window/chrome/glass_toast/toast.hpp"
#include "window/kit/glass_ui/glass_ui.hpp"
#include "window/kit/glass_ui/transitions.hpp"
#include "window/kit/nav_strip/nav_strip.hpp"
#include "window/kit/plate/plate.hpp"
#include "window/scenery/glass/glass.hpp"

namespace varneth::frame {

using detail::tr;

using ui::div;
using ui::Element;

namespace {

// Makes a listener that runs `f` on the state behind the weak handle. Handle and `f` are copied
// into the listener, because it runs after the frame that built it. The redraw is asked for
// whether or not the update reached a state. The listener isn't mutable, so `f` must be callable
// as const.
template <class State, class F>
auto click(ui::WeakEntity<State> const& handle, F f) {
    return [handle, f](ui::ClickEvent const&, ui::EventContext& c) {
        best_effort(handle.update([&](State& state) { f(state); }));
        c.window().refresh();
    };
}

// A click that asks `act` of the window, then redraws.
template <class F>
auto press(F act) {
    // `act` is held by value, so a caller may pass a function straight out of `ChromeLink` or a
    // lambda with its own copies. Anything such a lambda captures by reference would have to
    // outlive the frame.
    return [act](ui::ClickEvent const&, ui::EventContext& c) {
        act();
        c.window().refresh();
    };
}

// Text in one of the blocks look's type tokens.
Element night(std::string_view token, std::string text, ui::Rgba colour) {
    return shell::text(widgets::type_token(token), colour).child(ui::text(std::move(text)));
}

}  // namespace

// Returns the card without an id; `blocks_update_notice` gives it one and appends its lines and
// buttons below the message, which the column layout puts in the order they are added.
Element notice_card(palette::Palette const& palette, std::string message) {
    return plate::plate(2, palette.panel_fill().rgba(), plate::Border{palette.edge().rgba(), 1}, 0)
        .flex_col().gap(8).p(12).mb(6)
        .child(night("night-ui", std::move(message), palette.ink().rgba()));
}

Element link_row(palette::Palette const& palette, std::string const& id, std::string label, std::string const& icon,
                 std::string url) {
    // The same `id` names the row, its fading body and the hover report at the end, which ties the
    // three together. The body is added first and the icon and label are `relative`, so they are
    // drawn over it.
    auto row = div().id(id).relative().flex_row().items_center().gap(10).h(32).px(8).cursor_pointer().tab_index(0)
                   // Its body fades in under the pointer, half as strong as a control's fill.
                   .child(widgets::blocks_button_body(id, ui::Rgba::hex(palette.control_fill().rgb, 0.5f), 0, 0))
                   .child(div().relative().flex().child(blocks::icon(icon, 16, palette.ink_muted().rgba())))
                   .child(night("night-ui", std::move(label), palette.ink_soft().rgba()).relative())
                   .on_click(open_web_link(std::move(url)));
    // The body follows the pointer only while the row tells where the pointer is.
    return glass_ui::reporting_hover(std::move(row), id);
}

// The update state holds one alternative at a time, so at most one branch builds a card; a state
// that is none of the three gives nothing. All forms share the id "update-notice", which works
// because only one is ever returned.
std::optional<Element> blocks_update_notice(ChromeState const& chrome, ChromeReads const& reads, ChromeLink const& link) {
    auto const& shared = reads.shared();
    auto const& palette = shared.palette;
    if (auto const* downloading = std::get_if<launcher::update_state::Downloading>(&reads.own_update)) {
        // The clamp keeps both the bar and the number within 0 to 100 percent, whatever the
        // download reports. The number is rounded, not cut: a fraction of 0.426 gives 42.6 and
        // shows as 43, and 0.996 already shows as 100 while the bar is still just short of full.
        float fraction = std::clamp(downloading->fraction, 0.0f, 1.0f);
        auto percent = std::to_string(static_cast<int>(std::round(fraction * 100)));
        return notice_card(palette, i18n::tr_with("Launcher {version}  {percent}%", {{"version", downloading->version}, {"percent", percent}}))
            .id("update-notice")
            .child(div().relative().flex_row().child(widgets::progress_bar(widgets::Progress{fraction, fraction}, palette).flex_1()));
    }
    if (auto const* ready = std::get_if<launcher::update_state::Ready>(&reads.own_update)) {
        // Only the line of text depends on whether self-update is enabled, since the promise to
        // install on closing holds only then. The "Update now" button is added in both cases.
        auto line = self_update::self_update_enabled()
                        ? i18n::tr_with("Launcher {version} installs when you close Varneth", {{"version", ready->version}})
                        : i18n::tr_with("Launcher {version}", {{"version", ready->version}});
        return notice_card(palette, tr("A new version is available"))
            .id("update-notice")
            .child(night("night-ui", std::move(line), palette.ink_soft().rgba()))
            .child(div().relative().flex_row().child(
                widgets::button("update-launcher", tr("Update now"), widgets::ButtonKind::Primary, palette)
                    .on_click(press(link.window.finish_launcher_update))));
    }
    // The dismissed flag is read only here, after the other two branches, so dismissing this
    // notice doesn't hide a later download or a ready update.
    auto const* blocked = std::get_if<launcher::update_state::Unavailable>(&reads.own_update);
    if (!blocked || chrome.update_notice_dismissed) return std::nullopt;
    auto buttons = div().relative().flex_row().flex_wrap().gap(6);
    // The download button is offered only when no system install is detected; otherwise the hint
    // and "Dismiss" are all the card has.
    if (!self_update::detect_system_install()) {
        // `links` may be null, which leaves the address empty. Trailing slashes are removed one at
        // a time, so an address ending in "//" loses both. `ends_with` is false on an empty
        // string, so `pop_back` is never called on one.
        std::string website = shared.links ? shared.links->website : std::string();
        while (website.ends_with('/')) website.pop_back();
        // The listener owns a copy of the address and tests it with `drawable_link` at the press,
        // so only an address that passes reaches the desktop opener.
        buttons = std::move(buttons).child(widgets::button("download-launcher", tr("Download again"), widgets::ButtonKind::Primary, palette)
                                               .on_click([website](ui::ClickEvent const&, ui::EventContext&) {
                                                   if (drawable_link(website)) best_effort(desktop::open_link(website));
                                               }));
    }
    // Sets the flag in the chrome's own state; the redraw that follows then returns early at the
    // check above and the card is gone.
    buttons = std::move(buttons).child(widgets::button("dismiss-launcher-update", tr("Dismiss"), widgets::ButtonKind::Ghost, palette)
                                           .on_click(click(link.chrome, [](ChromeState& s) { s.update_notice_dismissed = true; })));
    return notice_card(palette, tr("A new version is available"))
        .id("update-notice")
        .child(night("night-ui", self_update::update_hint(blocked->error), palette.ink_soft().rgba()))
        .child(std::move(buttons));
}

// Mixes each entry's id and heading in order, then the number of drawn items, so adding, removing,
// moving or regrouping entries changes the result, while a new name or status doesn't. For ids
// hashing to a and b with a heading hashing to h on the first, the sum is ((a + h) * 31 + b) * 31
// + 3: two rows and one heading. No entries give 0. Overflow just wraps, as the type is unsigned.
// `headings` must have an element for each entry.
std::size_t side_bar_shape(std::vector<Instance> const& entries) {
    auto headings = blocks_group_headings(entries);
    std::size_t shape = 0, items = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        items += headings[i] ? 2 : 1;
        shape = shape * 31 + std::hash<std::string>{}(entries[i].id) + (headings[i] ? std::hash<std::string>{}(*headings[i]) : 0);
    }
    return shape * 31 + items;
}

Element title_and_side_bar(ChromeState const& chrome, ChromeReads const& reads, ChromeLink const& link, ui::Window& window) {
    auto const& shared = reads.shared();
    auto const& palette = shared.palette;
    auto entries = shared.instances;
    // With no instance chosen in the settings the main one is wanted. If the wanted id isn't in
    // the list, the first entry is treated as selected instead, for display only: the settings
    // aren't touched. With an empty list the wanted id stays and matches nothing.
    std::string wanted = shared.settings.instance.value_or(std::string(instances::k_main_id));
    std::string effective = wanted;
    if (std::none_of(entries.begin(), entries.end(), [&](auto const& e) { return e.id == wanted; }) && !entries.empty()) {
        effective = entries.front().id;
    }
    auto add = shell::nav_button("add-instance", "plus", 24, false, palette)
                   .on_click(press([form = link.window.request_form] { form(FormRequest::New, std::nullopt); }));
    auto lists = div().flex_col().gap(2).child(shell::section_label(tr("INSTANCES"), palette).child(std::move(add)));
    auto headings = blocks_group_headings(entries);
    // Group headings and instance rows, in order: what the partner card's room is
    // measured by. Entry k is a heading when its flag is set.
    std::vector<std::pair<std::size_t, bool>> items;
    // Three entries with headings on the first and third become (0, heading), (0, row), (1, row),
    // (2, heading), (2, row): five items. From here on `k` counts items and `i` counts entries,
    // and the two must not be mixed.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (headings[i]) items.push_back({i, true});
        items.push_back({i, false});
    }
    std::size_t list_elements = items.size();
    // Only the rows near the view are built; `prepare_frame` has a changed list start
    // again, as measured heights belong to the entries they were taken from.
    auto build = [&](std::size_t k) -> Element {
        auto [i, heading] = items[k];
        auto const& entry = entries[i];
        // The rows stand 2 px apart, as the column's other children do.
        auto spaced = [&](Element e) { return k + 1 < items.size() ? div().flex_col().pb(2).child(std::move(e)) : std::move(e); };
        if (heading) return spaced(shell::section_label(blocks::upper_case(*headings[i]), palette));
        bool game = entry.kind == instances::InstanceKind::Main || entry.kind == instances::InstanceKind::Folder;
        // A game row is lit only on Home; a pack's row only while the mods page works on a port
        // and the ids match, so the selected port "abc" lights the row "port:abc". Rows of other
        // kinds are never lit. `selected_port` is dereferenced without a test of its own:
        // `working_on_port` may be true only when a port is selected.
        bool selected = game ? reads.nav.page == launcher::Page::Home && entry.id == effective
                             : entry.kind == instances::InstanceKind::Port && reads.working_on_port &&
                                   entry.id == "port:" + *reads.view.mods.selected_port;
        auto status = row_status(reads, entry, false);
        std::optional<ui::Rgba> square;
        // Only game rows that aren't Java get the square. Tone 0 takes the success colour and
        // every other tone the warning colour, including muted.
        if (game && !entry.java) square = (status.tone == 0 ? palette.success : palette.warning).rgba();
        // `entry` is copied into the listener, because the reference points into `entries`, which
        // is gone once this function returns.
        return spaced(shell::bar("side-instance-" + entry.id, selected, palette)
                          .child(div().relative().flex_grow_0().flex_shrink_0().child(instance_badge(reads.view, entry, 36)))
                          .child(shell::side_entry(entry.name, status.text, square, palette))
                          .on_click(press([open = link.window.open_instance_row, entry] { open(entry); })));
    };
    // The selected row stays built wherever it is.
    std::vector<std::size_t> keep;
    // Collects item indexes, as the virtual list counts items. In the example of five items above,
    // selecting the third entry keeps 4, its row, and not 3, its heading. This follows `effective`
    // whatever page is shown, so the row is kept even while it isn't lit.
    for (std::size_t k = 0; k < items.size(); ++k) {
        if (!items[k].second && entries[items[k].first].id == effective) keep.push_back(k);
    }
    if (!items.empty()) {
        lists = std::move(lists).child(ui::virtual_list(chrome.side_bar_rows, chrome.side_bar_scroll, items.size(), keep, build, 0));
    }
    // Server rows are built in full, not through the virtual list, and so don't appear in `items`
    // or in the shape; the room estimate below has to add them separately.
    auto servers = listed_servers(chrome, reads.servers);
    if (!servers.empty()) {
        lists = std::move(lists).child(shell::section_label(tr("SERVERS"), palette));
        for (auto const& server : servers) {
            auto folder = server.dir.string();
            bool running = server_is_running(reads.servers, folder);
            // The folders are compared with `same_folder` instead of as text. The test for a
            // selected server comes first because the optional is dereferenced after it.
            bool selected = reads.nav.page == launcher::Page::Servers && reads.servers.selected_server &&
                            hosting::same_folder(*reads.servers.selected_server, server.dir);
            lists = std::move(lists).child(
                shell::bar("side-server-" + folder, selected, palette)
                    .child(div().relative().flex().flex_grow_0().flex_shrink_0().w(36).h(36).items_center().justify_center()
                               .bg(palette.control_fill().rgba()).child(blocks::icon("server", 18, palette.ink_soft().rgba())))
                    .child(shell::side_entry(server.name, tr(running ? "Running" : "Stopped"),
                                    (running ? palette.success : palette.ink_muted()).rgba(), palette))
                    .on_click(press([open = link.window.open_server_row, folder] { open(folder); })));
        }
    }
    std::string version(self_update::launcher_version());
    auto bottom = div().mt(ui::Length{}).flex_col().pt(12).gap(2);
    if (auto notice = blocks_update_notice(chrome, reads, link)) bottom = std::move(bottom).child(std::move(*notice));
    // The servers page has its own partner offer. The room is what the side bar's rows,
    // its title row and its headings leave.
    if (reads.nav.page != launcher::Page::Servers) {
        // Counts each heading as a full 52 px element, like a row. The other terms are 56 px for
        // the title row, 40 px for each section label shown and a fixed 110 px. A 900 px viewport
        // with five items and two servers leaves 900 - 56 - 80 - 364 - 110 = 290 px, which is
        // under the 410 px limit for the compact card. With many rows the result goes below zero
        // and is passed on as it is.
        float elements = static_cast<float>(list_elements + servers.size());
        float room = window.viewport().height - 56 - (servers.empty() ? 40.0f : 80.0f) - 52 * elements - 110;
        // 228 px is the inner width of the column: 248 px less 10 px of padding on each side.
        // Change them together.
        if (auto slot = partner_slot(shared, link, 228, room)) bottom = std::move(bottom).child(std::move(*slot).mb(8));
    }
    // The side bar leads with the sponsor link and names Discord by its own name alone.
    auto links = web_links(shared);
    // The stable form matters: the other links keep the order `web_links` gave them, so Discord,
    // sponsor, roadmap becomes sponsor, Discord, roadmap.
    std::stable_partition(links.begin(), links.end(), [](WebLink const& link) { return link.id == "sponsor"; });
    // Inside this loop `link` is a web link and hides the `ChromeLink` parameter of the same name,
    // so the window's functions can't be reached through it here.
    for (auto const& link : links) {
        auto label = link.id == "discord" ? std::string("Discord") : tr(link.label);
        bottom = std::move(bottom).child(link_row(palette, std::string(link.id), std::move(label), std::string(link.pixel_icon), link.url));
    }
    bottom = std::move(bottom)
                      .child(night("night-caption", i18n::tr_with("Launcher {version}", {{"version", version}}), palette.ink_muted().rgba())
                                 .id("launcher-version").pt(6).px(8));
    // The column scrolls as a whole and tracks the same scroll state that was handed to the
    // virtual list above. The two must stay the same one, or the rows built would no longer follow
    // what the column shows.
    auto column = shell::side_panel(palette).id("sidebar").flex_col().flex_grow_0().flex_shrink_0().w(248).h_full().px(10).pb(12).overflow_y_scroll()
                      .track_scroll(chrome.side_bar_scroll);
    // The window manager's frame has no name of ours in it: the column's top carries the
    // mark and the name. A frame of our own draws its own title bar instead.
    if (reads.server_decorations) {
        column = std::move(column).child(
            div().id("sidebar-title").flex_row().flex_grow_0().flex_shrink_0().h(56).items_center().gap(10).px(8)
                .child(instances_page::mark_element(reads.view, "varneth", 24, 6))
                .child(shell::text(tr("Varneth Launcher"), 20, ui::FontWeight::Bold, 25, palette.ink().rgba())
                           .font_family("Bricolage Grotesque Display").letter_spacing(-0.01f).whitespace_nowrap()));
    }
    return std::move(column).child(std::move(lists)).child(std::move(bottom));
}

Element blocks_top_bar(ChromeState const& chrome, ChromeReads const& reads, ChromeLink const& link) {
    auto const& palette = reads.shared().palette;
    auto tabs = div().flex_row().flex_1().basis(ui::pct(0)).min_w(0).flex_wrap().items_center().gap(4);
    for (auto const& tab : page_tabs()) {
        // Copied out of `tab` so that the listener holds the page itself and not a reference into
        // the temporary list of tabs.
        auto page = tab.page;
        bool selected = reads.nav.page == page;
        tabs = std::move(tabs).child(shell::tab("nav-" + std::string(tab.label), tr(tab.label), selected, palette)
                                         .on_click(press([go = link.window.switch_page, page] { go(page); })));
    }
    auto right = div().ml(ui::Length{}).flex_row().flex_grow_0().flex_shrink_0().items_center().gap(8);
    // The button exists only while the chrome's state says a build log is available; without it
    // the group holds just the settings button.
    if (chrome.build_log_available) {
        right = std::move(right).child(shell::toolbar_button("topbar-native-log", "Build log", palette)
                                           .on_click(press(link.window.open_build_log)));
    }
    bool settings = reads.nav.page == launcher::Page::Settings;
    right = std::move(right).child(shell::nav_button("nav-Settings", "sliders", 40, settings, palette)
                                       .on_click(press([go = link.window.switch_page] { go(launcher::Page::Settings); })));
    // The height is a minimum and not fixed, because both the bar and its tabs may wrap: in a
    // narrow window the bar grows by further lines.
    return div().id("blocks-top-bar").flex_row().flex_wrap().flex_grow_0().flex_shrink_0().items_center().min_h(56).pt(8)
        .pb(8).pl(18).pr(12).min_w(0).border_b(1).border_color(palette.edge().rgba())
        .child(std::move(tabs)).child(account_picker(reads, link)).child(std::move(right));
}

// An unset choice means the main instance, as in the side bar. Unlike there, an id missing from
// the list doesn't fall back to the first entry but gives false, so the edition switch then shows
// Varneth.
bool java_selected(shared_state::Shared const& shared) {
    std::string wanted = shared.settings.instance.value_or(std::string(instances::k_main_id));
    for (auto const& entry : shared.instances) {
        if (entry.id == wanted) return entry.is_java();
    }
    return false;
}

// For entries of one edition played never, at 100, at 200 and at 200, `best` moves from the first
// to the second to the third and stays there, as the comparison is strict. The pointer refers into
// `entries`, so it is valid only while that vector lives and isn't changed. Rows that aren't games
// are passed over.
Instance const* latest_of_edition(std::vector<Instance> const& entries, bool java) {
    Instance const* best = nullptr;
    for (auto const& entry : entries) {
        if (!is_game_row(entry) || entry.is_java() != java) continue;
        // The latest played wins; never played ranks last; ties keep the earlier entry.
        if (!best || (entry.last_played && (!best->last_played || *entry.last_played > *best->last_played))) best = &entry;
    }
    return best;
}

namespace {

Element edition_switch(ChromeReads const& reads, ChromeLink const& link) {
    bool java = java_selected(reads.shared());
    auto track = div().id("edition-switch").relative().flex_row().flex_grow_0().flex_shrink_0().gap(2).p(3).rounded(14)
                     .bg(glass_ui::ink(0.04f)).border(1).border_color(glass_ui::ink(0.1f));
    // The pill may be absent. When there is one it is added before the two options, so that their
    // pictures are drawn over it.
    if (auto pill = glass_ui::edition_switch("edition-switch", java ? 1 : 0)) track = std::move(track).child(std::move(*pill));
    for (std::size_t i = 0; i < 2; ++i) {
        // Option 0 is Varneth and option 1 is Java. The comparison is true for exactly one of
        // them: with `java` false, option 0 gives false == false and is active, while option 1
        // gives true == false and isn't.
        bool active = (i == 1) == java;
        // Varneth's own mark, and the grass block for Minecraft: Java Edition.
        auto picture = instances_page::mark_element(reads.view, i == 0 ? "varneth" : "grass", 20, 5);
        auto option = div().id("edition-switch-" + std::to_string(i)).relative().flex().items_center().justify_center()
                          .flex_grow_0().flex_shrink_0().w(30).h(30).rounded(9).tab_index(0)
                          .child(div().opacity(active ? 1.0f : 0.5f).child(std::move(picture)))
                          .tooltip(glass_ui::Tip{tr(i == 0 ? "Varneth: your Varneth instances" : "Java Edition: your Java instances")});
        option = glass_ui::focus_ring(std::move(option), reads.shared().palette);
        // Only the inactive option reacts to the pointer and gets a listener, so pressing the
        // edition already shown doesn't choose an instance again.
        if (!active) {
            option = std::move(option).cursor_pointer().hover([](ui::Style& s) { s.background = glass_ui::ink(0.06f); })
                         .on_click(press([choose = link.window.choose_edition, i] { choose(i == 1); }));
        }
        track = std::move(track).child(std::move(option));
    }
    // The 80 px equal the closed rail's width. The track fits within them: two 30 px options, a 2
    // px gap, 3 px of padding on each side and the 1 px borders come to 70 px.
    return div().w(80).flex_grow_0().flex_shrink_0().flex().items_center().justify_center().child(std::move(track));
}

}  // namespace

Element top_bar(ChromeState const& chrome, ChromeReads const& reads, ChromeLink const& link, ui::Window& window) {
    auto const& shared = reads.shared();
    auto const& palette = shared.palette;
    // Two widths decide the layout. Under 1180 px the tabs get tighter padding and the search
    // shrinks to its icon; from 1280 px the toast line appears. A 1200 px window therefore has the
    // full search field but no toast line.
    float width = window.viewport().width;
    auto tabs = div().flex_row().items_center().gap(2).min_w(0);
    // Position of the current page among the tabs, handed to the strip. It stays empty when the
    // page has no tab, which must not be confused with 0, the first tab.
    std::optional<std::size_t> lit;
    std::size_t index = 0;
    for (auto const& tab : page_tabs()) {
        auto page = tab.page;
        if (reads.nav.page == page) lit = index;
        ++index;
        auto element = glass_ui::nav_tab("nav-" + std::string(tab.label), tr(tab.label), reads.nav.page == page, palette);
        if (width < 1180) element = std::move(element).px(8);
        tabs = std::move(tabs).child(std::move(element).on_click(press([go = link.window.switch_page, page] { go(page); })));
    }
    auto strip = nav_strip::pages(chrome.nav_strip_state, std::move(tabs), palette, shared.settings.performance.value_or(false),
                                  window, lit);
    auto search = div().id("topbar-search").flex_row().flex_grow_0().flex_shrink_0().items_center().gap(10).h(38).rounded(10)
                      .bg(glass_ui::ink(0.07f)).border(1).border_color(glass_ui::ink(0.1f)).cursor_pointer().tab_index(0)
                      .child(glass_ui::hover_fill("topbar-search", glass_ui::k_quick, 0, 10, 0.05f))
                      .child(ui::icon("icons/glass/search-01.svg").w(16).h(16).text_color(glass_ui::ink(0.55f)))
                      .on_click(click(link.palette, [page = link.page](CommandPaletteState& p) {
                          if (!p.open) command_palette::toggle_palette(p, page);
                      }));
    // The narrow form has no room for the label, so a tooltip carries it instead.
    if (width < 1180) {
        search = std::move(search).w(38).justify_center().tooltip(glass_ui::Tip{tr("Search…")});
    } else {
        search = std::move(search).w(230).px(12)
                     .child(glass_ui::text(tr("Search…"), 13.5f, ui::FontWeight::Normal, 0.55f).flex_1().min_w(0).truncate())
                     .child(div().flex_row().flex_grow_0().flex_shrink_0().items_center().h(20).px(6).rounded(5).border(1)
                                .border_color(glass_ui::ink(0.1f))
                                .child(glass_ui::text("Ctrl K", 11.5f, ui::FontWeight::Medium, 0.45f)));
    }
    // The id has to match the one given to `hover_fill` above, since the fill follows the hover
    // reported under it.
    search = glass_ui::focus_ring(glass_ui::reporting_hover(std::move(search), "topbar-search"), palette);
    auto bar = div().id("top-bar").flex_row().flex_grow_0().flex_shrink_0().items_center().gap(12).h(64).pl(14).pr(22).pt(4)
                   .child(edition_switch(reads, link)).child(std::move(strip));
    // On wide windows the slot is added even when no toast is current, with an empty text, so a
    // toast coming or going doesn't add or remove an element of the bar.
    if (width >= 1280) {
        std::string message;
        if (auto toast = glass_toast::current(window.now())) message = toast->message;
        bar = std::move(bar).child(div().id("topbar-toast").flex_1().min_w(0).pl(16).flex_row().justify_end()
                                       .child(glass_ui::text(message, 13, ui::FontWeight::Normal, 0.7f).truncate()));
    }
    return std::move(bar).child(div().ml(ui::Length{}).flex_row().flex_grow_0().flex_shrink_0().items_center().gap(8)
                                   .child(std::move(search)).child(account_picker(reads, link)));
}

}  // namespace varneth::frame
