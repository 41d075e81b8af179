/*
 * Draws the Servers page and its create dialog, in a glass look or a blocks look chosen by
 * palette.glass. servers_page has the state loaded first and then hands over to one of the looks,
 * which arrange the same pieces: list, header, buttons, figures and tabs. All of them read
 * launcher.servers, where the selection is a folder path and the tab a number. Click handlers are
 * given the Launcher again when they run and change that state or start work through
 * servers_post(), and the next drawing shows the result. The dialog is a separate layer that
 * exists only while create_form is set.
 */
#include "window/servers_view/servers_view.hpp"

#include <fmt/format.h>

#include "services/i18n/i18n.hpp"
#include "window/blocks/blocks.hpp"
#include "window/glass_toast/toast.hpp"
#include "window/glass_ui/glass_ui.hpp"
#include "window/scenery/glass/glass.hpp"
#include "window/servers_view/server_panels.hpp"

namespace varneth::servers_view {

using ui::div;
using ui::Element;
namespace sp = servers_page;
using namespace detail;

namespace {

// Stands in for a figure that isn't known, and for all the figures of a stopped server.
constexpr char const* k_en_dash = "\u2013";

// One handler for both ways in, the button of the empty box and the row under the list. The look
// is passed along when the form is opened.
void open_dialog(Launcher& l) { sp::open_create_form(l.servers, l.palette.glass, l.servers_post()); }

// "Add a server folder…": the desktop's chooser picks one folder; its answer comes
// back through the window's own channel, so a chooser outliving the window changes
// nothing. A dismissed chooser leaves the page as it was; one that could not be shown
// says so in its toast.
void add_server_folder(Launcher& l) {
    // The buttons are drawn disabled during an add, but a click can still come from a drawing made
    // before the flag was set; this test stops a second add then.
    if (l.servers.server_adding) return;
    launcher::choose_paths(l, ui::PathChoice{tr("Add"), true, false},
                           [](Launcher& launcher, Result<std::vector<std::filesystem::path>> answer) {
                               // A failed answer and an empty one both end here, and the test must
                               // come before back(), which needs at least one path. The launcher
                               // used is the one handed in with the answer; nothing is captured
                               // from the time of the click.
                               if (!answer || answer->empty()) return;
                               sp::start_server_folder_add(launcher.servers, answer->back(), launcher.selected_version,
                                                           launcher.servers_post());
                           });
}

// What the page shows in place of a server when there is none to show. The two looks differ in the
// box and in the buttons offered under the text.
Element empty_state(Launcher& launcher) {
    auto const& palette = launcher.palette;
    auto box = div().id("servers-empty").flex_col().items_center().gap(14).min_h(220).pt(28).pb(28).px(24).w_full();
    // The builder calls take the moved box and give back the changed one, so each chain's result
    // must be stored before box is used again. Only one arm of the choice runs, so box is moved
    // once.
    box = palette.glass ? std::move(box).rounded(12).border(1).border_color(glass_ui::ink(0.08f)).bg(glass_ui::ink(0.03f))
                        : std::move(box).bg(palette.panel_fill().rgba()).border(1).border_color(palette.edge().rgba());
    box = std::move(box)
              .child(ui::icon("icons/glass/computer.svg").size(32).text_color(palette.glass ? glass_ui::ink(0.45f)
                                                                                            : palette.ink_muted().rgba()))
              .child(widgets::type_text("ui").max_w(460).text_center().text_color(palette.ink_soft().rgba())
                         .child(ui::text(tr("No server yet. Create one: it takes a few seconds, and with the defaults "
                                            "(accept Minecraft's terms, press Create) you get a friends-only survival world."))));
    // Neither look draws operation_blocks next to this box, so a problem gets its own line here.
    if (launcher.servers.server_problem) {
        box = std::move(box).child(caption(launcher, *launcher.servers.server_problem, palette.danger.rgba()).px(12));
    }
    auto create =
        action_button(launcher, "server-create-empty", "Create a server", widgets::ButtonKind::Primary, true, open_dialog);
    // The glass look offers the folder beside its list; the blocks look has no list yet.
    if (palette.glass) return std::move(box).child(std::move(create));
    // This button has the same id as the "Add a server folder…" row in server_list. The two are
    // not drawn together: the blocks look shows this box only when the list is empty, and the
    // glass look has returned above.
    return std::move(box).child(div().flex_row().gap(8)
                                    .child(std::move(create))
                                    .child(action_button(launcher, "server-add", "Add a server folder…",
                                                         widgets::ButtonKind::Secondary, !launcher.servers.server_adding,
                                                         add_server_folder)));
}

// Turns the kind from status_dot_kind into a colour. Warning is the starting value, so only 0 and
// 4 change it: a kind of 2, say, falls to the default case and stays in the warning colour.
Element status_dot(Launcher const& launcher, hosting::ServerStatus const& status) {
    auto const& palette = launcher.palette;
    ui::Rgba colour = palette.warning.rgba();
    switch (sp::status_dot_kind(status)) {
        case 0: colour = palette.success.rgba(); break;
        case 4: colour = palette.glass ? glass_ui::ink(0.35f) : palette.ink_muted().rgba(); break;
        default: break;
    }
    // A radius far larger than the 8 wide dot makes it a circle in the glass look, while 0 leaves
    // a square for the blocks look. Without the shrink setting a long server name could squeeze
    // it.
    return div().w(8).h(8).flex_shrink_0().rounded(palette.glass ? 9999 : 0).bg(colour);
}

// One row per hosted server and two action rows under them. The glass look shows it all the time
// in the side column, the blocks look only while no server is selected.
Element server_list(Launcher& launcher) {
    auto const& palette = launcher.palette;
    auto& page = launcher.servers;
    auto column = div().id("server-list").flex_col().gap(4).p(8).w_full();
    for (std::size_t i = 0; i < page.hosted_servers.size(); ++i) {
        auto const& entry = page.hosted_servers[i];
        // The folder path as text is the server's key. The selection and the status map are both
        // looked up with it, so they have to be filled from the same form of the path.
        auto key = entry.dir.string();
        bool selected = page.selected_server == key;
        auto found = page.server_statuses.find(key);
        // A server without an entry in the map gets a default status, so its row and dot are drawn
        // before any status has arrived.
        auto status = found == page.server_statuses.end() ? hosting::ServerStatus{} : found->second;
        auto state = sp::server_row_state(page, entry);
        auto row = div().id(ui::ElementId("server-row-" + std::to_string(i))).flex_row().items_center().gap(12).py(10).px(12)
                       .w_full().cursor_pointer()
                       .on_click(on_launcher(launcher, [i](Launcher& l) { select_server(l, i); }));
        // In the glass look every row gets a background, an empty one when it isn't selected, and
        // a hover colour, captured by value because the style function outlives this loop. The
        // blocks look fills only the selected row.
        if (palette.glass) {
            auto hover = glass_ui::ink(0.06f);
            row = std::move(row).rounded(12).bg(selected ? glass_ui::ink(0.1f) : ui::Rgba{})
                      .hover([hover](ui::Style& s) { s.background = hover; });
        } else if (selected) {
            row = std::move(row).bg(palette.hover.rgba());
        }
        column = std::move(column).child(std::move(row)
                                             .child(div().flex_col().flex_1().min_w(0)
                                                        .child(widgets::type_text("ui").truncate().text_color(palette.ink().rgba())
                                                                   .child(ui::text(entry.name)))
                                                        .child(caption(launcher, state, palette.ink_muted().rgba())))
                                             .child(status_dot(launcher, status)));
    }
    // Builds a row that acts like a button. The label is translated in here, so callers pass the
    // plain English text. Capturing by reference is fine because the lambda is only called before
    // server_list returns; the action itself is moved into the click handler.
    auto action_row = [&](std::string const& id, std::string label, bool enabled, Action action) {
        auto row = div().id(id).flex_row().items_center().gap(12).py(10).px(12).w_full()
                       .child(widgets::type_text("ui").text_color(palette.ink_soft().rgba()).child(ui::text(tr(label))));
        // A disabled row returns before the pointer cursor and the handler are attached, so it is
        // not merely faded: there is nothing to click.
        if (!enabled) return std::move(row).opacity(0.4f);
        return std::move(row).cursor_pointer().on_click(on_launcher(launcher, std::move(action)));
    };
    return std::move(column)
        .child(action_row("server-create", "Create a server", true, open_dialog))
        .child(action_row("server-add", "Add a server folder…", !page.server_adding, add_server_folder));
}

// Start (or Stop), Restart and the web panel; the glass look's Stop and Restart run
// the server program, the blocks look's try the panel first.
Element control_row(Launcher& launcher, hosting::ServerStatus const& status) {
    auto const& page = launcher.servers;
    // Every phase other than this exact text counts as running here, including one in between, and
    // so offers Stop instead of Start.
    bool stopped = status.phase == "stopped";
    // Start, Stop and Restart all wait for the operation under way to end. The web panel and the
    // folder don't depend on it.
    bool idle = !page.server_operation;
    bool glass = launcher.palette.glass;
    // Start and Stop are one button in one place with one id, and the phase decides which of them
    // is drawn. The look is captured by value, so the handler takes the path that belongs to the
    // button that was drawn.
    auto start = stopped ? action_button(launcher, "server-start", "Start", widgets::ButtonKind::Primary, idle,
                                         [](Launcher& l) { sp::start_selected(l.servers, l.servers_post()); })
                         : action_button(launcher, "server-start", "Stop", widgets::ButtonKind::Secondary, idle,
                                         [glass](Launcher& l) {
                                             if (glass) {
                                                 sp::stop_selected(l.servers, l.servers_post());
                                             } else {
                                                 sp::stop_hosted_server_action(l.servers, l.servers_post());
                                             }
                                         });
    // Needs both conditions: a stopped server can't be restarted even when idle, and a running one
    // can't while another operation is going on.
    auto restart = action_button(launcher, "server-restart", "Restart", widgets::ButtonKind::Secondary, idle && !stopped,
                                 [glass](Launcher& l) {
                                     if (glass) {
                                         sp::restart_selected(l.servers, l.servers_post());
                                     } else {
                                         sp::restart_hosted_server_action(l.servers, l.servers_post());
                                     }
                                 });
    auto panel = action_button(launcher, "server-panel", "Open the web panel", widgets::ButtonKind::Ghost, !stopped,
                               [](Launcher& l) { sp::open_server_panel(l.servers, l.servers_post()); });
    auto folder = action_button(launcher, "server-folder", "Open the folder", widgets::ButtonKind::Ghost, true, [](Launcher& l) {
        // The selection is tested again at the time of the click, because the handler reads it
        // from the current state and it may have been cleared since the drawing.
        if (l.servers.selected_server) glass_toast::show_opened_path(*l.servers.selected_server);
    });
    // The minimum width holds the first button steady when its label changes between Start and
    // Stop, and the row wraps when the space is too narrow for all four.
    return div().id("server-actions").flex_row().items_center().gap(8).flex_wrap()
        .child(std::move(start).min_w(132))
        .child(std::move(restart).min_w(132))
        .child(std::move(panel))
        .child(std::move(folder));
}

// Rounds to one decimal and adds the unit as given, with its space: 3.14 and " ms" give "3.1 ms",
// and 19.96 with no unit gives "20.0". Without a value the unit is dropped too and only the dash
// is left.
std::string one_decimal(std::optional<double> value, std::string_view unit) {
    if (!value) return k_en_dash;
    return fmt::format("{:.1f}{}", *value, unit);
}

Element stat_tiles(Launcher const& launcher, hosting::ServerStatus const& status) {
    auto const& palette = launcher.palette;
    bool stopped = status.phase == "stopped";
    // Counts in decimal gigabytes, so 2,147,483,648 bytes read "2.15 GB" and not 2.00. The cast
    // comes before the division to keep the fraction.
    std::string ram = status.rss_bytes ? fmt::format("{:.2f} GB", static_cast<double>(*status.rss_bytes) / 1e9) : k_en_dash;
    // The labels are plain English here and are translated when the tile is drawn. An unknown
    // player limit is shown as 0.
    std::pair<char const*, std::string> const tiles[] = {
        {"Players online", fmt::format("{} / {}", status.players.size(), status.max_players.value_or(0))},
        {"TPS · 20 is full speed", one_decimal(status.tps, "")},
        {"MSPT · tick time", one_decimal(status.mspt, " ms")},
        {"RAM", ram},
    };
    auto row = div().id("server-figures").flex_row().gap(12).w_full();
    std::size_t index = 0;
    for (auto const& [label, value] : tiles) {
        // The running index gives the four tiles the ids 0 to 3. Growing equally from a minimum
        // width of 0 keeps them the same width whatever their values are.
        auto tile = div().id(ui::ElementId("server-stat", index++)).flex_col().gap(4).p(12).flex_1().min_w(0);
        tile = palette.glass ? std::move(tile).rounded(12).bg(glass_ui::ink(0.05f))
                             : std::move(tile).bg(palette.panel_fill().rgba()).border(1).border_color(palette.edge().rgba());
        // Being stopped overrides the values, so figures that a status still carries from its last
        // run are not shown as if they were current.
        row = std::move(row).child(
            std::move(tile)
                .child(caption(launcher, tr(label), palette.ink_muted().rgba()))
                .child(widgets::type_text("title").text_color(palette.ink().rgba()).child(ui::text(stopped ? k_en_dash : value))));
    }
    return row;
}

// The state with its uptime, then the name, then the crashes if there were any. Both looks put it
// first in the selected server's part.
Element header_lines(Launcher& launcher, hosting::ServerStatus const& status) {
    auto const& palette = launcher.palette;
    auto const* entry = sp::selected_entry(launcher.servers);
    auto column = div().flex_col().gap(6).w_full();
    auto state = div().id("server-state").flex_row().items_center().gap(8).child(status_dot(launcher, status))
                     .child(caption(launcher, sp::server_state_label(status), palette.ink_soft().rgba()));
    // The phase is tested as well as the value, so an uptime left in the status of a stopped
    // server is not shown.
    if (status.engine_uptime_seconds && status.phase != "stopped") {
        state = std::move(state).child(caption(launcher, "· " + i18n::tr_with("up {time}", {{"time", sp::uptime(*status.engine_uptime_seconds)}}),
                                               palette.ink_muted().rgba()));
    }
    // The entry can be null when the selection matches no server in the list; the name is then an
    // empty text instead of a read through null.
    column = std::move(column).child(std::move(state))
                 .child(widgets::type_text("display").id("server-name").text_color(palette.ink().rgba())
                            .child(ui::text(entry ? entry->name : std::string())));
    // Left out when the count is zero. Only exactly 1 drops the plural: 1 gives "crashed 1 time",
    // 3 gives "crashed 3 times".
    if (status.crashes > 0) {
        // Built in English on purpose, as the server program's own crash count is.
        std::string line = "The game crashed " + std::to_string(status.crashes) + " time" + (status.crashes == 1 ? "" : "s") +
                           " and was restarted by itself";
        // The last crash goes in before the full stop, which is added where the caption is made,
        // so the sentence ends properly with or without it.
        if (status.last_crash) line += " (last: " + *status.last_crash + ")";
        column = std::move(column).child(caption(launcher, line + ".", palette.warning.rgba()).id("server-crashes"));
    }
    return column;
}

// The numbers in the list are the values kept in server_tab, and both pages choose their body by
// them, so a number must mean the same tab everywhere. A click only stores the number, and the
// body changes with the next drawing. A stored number that isn't in the list leaves no tab
// highlighted.
Element tab_strip(Launcher& launcher, std::vector<std::pair<std::uint8_t, char const*>> const& tabs) {
    auto row = div().id("server-tabs").flex_row().gap(6);
    for (auto const& [value, label] : tabs) {
        bool chosen = launcher.servers.server_tab == value;
        row = std::move(row).child(action_button(launcher, "server-tab-" + std::to_string(value), label,
                                                 chosen ? widgets::ButtonKind::Primary : widgets::ButtonKind::Ghost, true,
                                                 [value](Launcher& l) { l.servers.server_tab = value; }));
    }
    return row;
}

Element glass_panel(Element content) {
    return scenery::glass::panel(20).relative().w_full().child(std::move(content).relative());
}

// The list, and under it the selected server's network panel.
Element side_column(Launcher& launcher, ui::Window& window, bool selected) {
    // The width is fixed and may not shrink, so the main column beside it takes whatever is left.
    auto column = div().w(320).flex_shrink_0().flex_col().gap(10).child(glass_panel(server_list(launcher)));
    // The network panel shows the selected server's port, so without a selected server only the
    // list is drawn.
    if (!selected) return column;
    return std::move(column).child(glass_panel(div().p(20).child(network_panel(launcher, window))));
}

}  // namespace

// Loading comes first on each drawing, because both looks read the list, the selection and the
// form straight from the state that it prepares.
Element servers_page(Launcher& launcher, ui::Window& window) {
    sp::ensure_loaded(launcher.servers, launcher.text_fields, launcher.servers_post());
    return launcher.palette.glass ? servers_page_glass(launcher, window) : servers_page_blocks(launcher, window);
}

// List and selected server stand side by side here, so there is no separate list view and no way
// back to one. Drawing can change the state: it settles the selection and the tab first, and what
// follows reads them.
Element servers_page_glass(Launcher& launcher, ui::Window& window) {
    auto& page = launcher.servers;
    // Picks the first server when none is selected, since this look has no view for several
    // servers with none chosen. The list is tested for being empty because front() needs an
    // element.
    if (!page.selected_server && !page.hosted_servers.empty()) {
        sp::change_selection(page, launcher.text_fields, page.hosted_servers.front().dir.string(), launcher.servers_post());
    }
    // Tab 0 exists only in the blocks look. Here its contents, the network panel and the console,
    // are always in view, and without this step a stored 0 would leave no tab highlighted.
    if (page.server_tab == 0) page.server_tab = 1;
    // Must be read after the selection has been settled above. A null entry decides the rest of
    // the page: the empty box in the middle, no network panel at the side and no tabs below.
    auto const* entry = sp::selected_entry(page);
    auto status = sp::selected_server_status(page);
    Element main;
    if (entry) {
        main = glass_panel(div().flex_col().gap(16).p(24)
                               .child(header_lines(launcher, status))
                               .child(control_row(launcher, status))
                               .child(operation_blocks(launcher))
                               .child(stat_tiles(launcher, status))
                               .child(console_panel(launcher, window, "Type a command, like list or time set day")));
    } else {
        main = empty_state(launcher);
    }
    // The minimum width of 0 lets the main column become narrower than its content; without it a
    // long console line could push the side column out.
    auto row = div().flex_row().items_start().gap(10).w_full()
                   .child(div().flex_1().min_w(0).child(std::move(main)))
                   .child(side_column(launcher, window, entry != nullptr));
    auto column = div().id("servers-page").flex_col().gap(10).w_full()
                      .child(glass_ui::page_header(tr("Servers"), tr("Host a world for your friends with buttons and no "
                                                                      "commands. The same program runs on a rented server too.")))
                      .child(std::move(row));
    if (!entry) return column;
    // Players is the fallback for any number other than 2 and 3, which covers tab 1.
    Element body = page.server_tab == 2   ? settings_panel(launcher, window)
                   : page.server_tab == 3 ? backups_panel(launcher)
                                          : players_panel(launcher, window);
    return std::move(column).child(glass_panel(div().flex_col().gap(24).p(24)
                                                   .child(tab_strip(launcher, {{1, "Players"}, {2, "Settings"}, {3, "Backups"}}))
                                                   .child(std::move(body))));
}

// Works in two levels: the list while no server is selected, then the selected server's own page
// with a link back. Unlike the glass look it selects nothing by itself.
Element servers_page_blocks(Launcher& launcher, ui::Window& window) {
    auto const& palette = launcher.palette;
    auto& page = launcher.servers;
    auto header = widgets::page_header("Servers", "Host a world for your friends with buttons and no commands. The same "
                                                  "program runs on a rented server too.", palette);
    // With no servers at all the empty box takes the place of the list, and the operation blocks
    // are left out with it.
    if (!page.selected_server) {
        auto column = div().id("servers-page").flex_col().gap(10).w_full().child(std::move(header));
        if (page.hosted_servers.empty()) return std::move(column).child(empty_state(launcher));
        return std::move(column)
            .child(operation_blocks(launcher))
            .child(blocks::panel(palette).w_full().child(server_list(launcher)));
    }
    auto status = sp::selected_server_status(page);
    // The link is hidden only when the form is open and there is at most one server. An open form
    // with one server hides it; an open form with two shows it, and so does a single server
    // without the form.
    bool back_shown = !(page.create_form && page.hosted_servers.size() <= 1);
    auto column = div().id("servers-page").flex_col().gap(10).w_full();
    if (back_shown) {
        column = std::move(column).child(widgets::label(tr("← All servers")).id("servers-back").cursor_pointer()
                                             .on_click(on_launcher(launcher, [](Launcher& l) {
                                                 // The open confirmation is kept on the Launcher
                                                 // itself, while leave_server_panel is given only the
                                                 // servers state, so it is closed here. Otherwise it
                                                 // could still be open when the next server is shown.
                                                 l.delete_confirm_open = false;
                                                 sp::leave_server_panel(l.servers);
                                             })));
    }
    // Tab 0 and any unknown number end in the last branch. In this look the network panel and the
    // console are found only there.
    Element body = page.server_tab == 1   ? players_panel(launcher, window)
                   : page.server_tab == 2 ? settings_panel(launcher, window)
                   : page.server_tab == 3 ? backups_panel(launcher)
                                          : div().flex_col().gap(16).w_full()
                                                .child(network_panel(launcher, window))
                                                .child(console_panel(launcher, window,
                                                                     "Type a command: say Hello, time set day, gamemode "
                                                                     "creative Alex…"));
    return std::move(column)
        .child(header_lines(launcher, status))
        .child(control_row(launcher, status))
        .child(operation_blocks(launcher))
        .child(stat_tiles(launcher, status))
        .child(tab_strip(launcher, {{0, "Overview"}, {1, "Players"}, {2, "Settings"}, {3, "Backups"}}))
        .child(std::move(body));
}

namespace {

// The picture of a game mode, built in: a tinted card with the mode's initial, where no
// copied world lends its own.
Element mode_picture(std::string const& mode) {
    // Anything that is neither creative nor adventure gets the third tint and, below, the letter
    // S. The tint and the initial are chosen by two separate chains, so a new mode has to be added
    // to both.
    auto tint = mode == "creative"    ? ui::Rgba::hex(0x3F8CFF, 1)
                : mode == "adventure" ? ui::Rgba::hex(0xE0A33A, 1)
                                      : ui::Rgba::hex(0x4CAF6A, 1);
    std::string initial = mode == "creative" ? "C" : mode == "adventure" ? "A" : "S";
    return div().id("create-mode-picture").size_full().flex().items_center().justify_center().bg(tint)
        .child(glass_ui::text(initial, 64, ui::FontWeight::Semibold, 0.9f));
}

// The glass dialog's summary of what Create will make, beside the form.
Element create_aside(Launcher& launcher) {
    // The form is dereferenced without a test; server_dialog calls this only while it is set. The
    // summary is made again on each drawing from the form and the text fields, so it follows what
    // is being typed.
    auto summary = sp::create_summary(*launcher.servers.create_form, launcher.text_fields);
    // The frame fills the column exactly: 360 wide less 28 of padding on both sides is 304. Hiding
    // the overflow cuts the picture to the rounded corners.
    auto picture = div().id("create-picture").w(304).h(190).flex_shrink_0().rounded(18).overflow_hidden();
    // A world's own picture is scaled to cover the frame, losing its edges and not its
    // proportions. Without one the card for the form's current game mode is drawn, so it changes
    // with the mode.
    picture = summary.picture
                  ? std::move(picture).child(ui::img(summary.picture).size_full().object_fit(ui::ObjectFit::Cover))
                  : std::move(picture).child(mode_picture(launcher.servers.create_form->game_mode));
    // The empty growing element before the last text takes up the spare height and so keeps that
    // note at the foot of the column. Title and world are cut short when too long, while the
    // settings line may wrap.
    return div().id("create-aside").flex_col().gap(12).w(360).flex_shrink_0().h_full().p(28).bg(glass_ui::ink(0.035f))
        .child(glass_ui::text(tr("New server"), 13, ui::FontWeight::Medium, 0.55f))
        .child(std::move(picture))
        .child(glass_ui::text(summary.title, 30, ui::FontWeight::Semibold, 1).id("create-summary-title")
                   .font_family("Bricolage Grotesque Display").truncate())
        .child(glass_ui::text(summary.settings, 14, ui::FontWeight::Normal, 0.65f).id("create-summary-settings")
                   .line_height(ui::line_px(21)))
        .child(glass_ui::text(summary.world, 14, ui::FontWeight::Normal, 0.5f).id("create-summary-world").truncate())
        .child(div().flex_1())
        .child(glass_ui::text(tr("Everything has a default: tick the EULA and Create makes a friends-only survival "
                                 "world. You can change all of it later, from the server's Settings tab."),
                              13, ui::FontWeight::Normal, 0.5f)
                   .line_height(ui::line_px(20)));
}

}  // namespace

// Returns nothing unless the Servers page is showing and a form exists, so a form that is still
// open draws no dialog over another page. Past this test create_form can be dereferenced, which
// create_aside relies on.
std::optional<Element> server_dialog(Launcher& launcher, ui::Window& window) {
    if (launcher.page != launcher::Servers || !launcher.servers.create_form) return std::nullopt;
    auto const& palette = launcher.palette;
    if (palette.glass) {
        auto scrim = glass_ui::scrim_colour();
        // Keeps 40 percent of the usual scrim's strength: an alpha of 0.5 would become 0.2. The
        // page stays visible behind the dialog.
        scrim.a *= 0.4f;
        // The layer covers the whole window and ends mouse presses here, so they don't reach the
        // page beneath. Pressing beside the card does nothing more than that: no handler here
        // closes the dialog. The scrim is the first child, so that the card is painted over it.
        return div().id("server-dialog").absolute().top(0).left(0).size_full().flex().items_center().justify_center().p(24)
            .on_any_mouse_down([](ui::MouseDownEvent const&, ui::EventContext& c) { c.stop_propagation(); })
            .child(div().absolute().top(0).left(0).size_full().bg(scrim))
            .child(glass_ui::dialog_panel(28).relative().id("server-dialog-card").w_full().max_w(1180).max_h(840)
                       .overflow_hidden().flex_row()
                       .child(create_aside(launcher))
                       .child(div().flex_1().min_w(0).overflow_y_scroll().p(28)
                                  .child(create_form(launcher, window).relative())));
    }
    auto card = palette.glass ? glass_ui::dialog_panel(28).relative() : blocks::panel(palette).relative();
    auto scrim = glass_ui::scrim_colour();
    scrim.a *= 0.4f;
    // The blocks look shows the form alone in a narrower card, with no summary beside it. The ids
    // are the same as in the glass look, as only one of the two is returned.
    return div().id("server-dialog").absolute().top(0).left(0).size_full().flex().items_center().justify_center().p(24)
        .on_any_mouse_down([](ui::MouseDownEvent const&, ui::EventContext& c) { c.stop_propagation(); })
        .child(div().absolute().top(0).left(0).size_full().bg(scrim))
        .child(std::move(card).id("server-dialog-card").w_full().max_w(640).p(28).child(create_form(launcher, window).relative()));
}

// Closes the create form and returns true only when it did so, which lets the caller pass the key
// on otherwise. The page and form tests match those of server_dialog, so a form that isn't on
// screen can't be closed this way. While a server is being added the form stays open and the
// answer is false.
bool server_page_escape(Launcher& launcher) {
    auto& page = launcher.servers;
    if (launcher.page != launcher::Servers || !page.create_form || page.server_adding) return false;
    sp::close_create_form(page);
    return true;
}

}  // namespace varneth::servers_view
