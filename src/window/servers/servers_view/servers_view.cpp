/*
 * Builds the Servers page and its create dialog as element trees for one frame, in a glass look or
 * a blocks look chosen by `palette.glass`. `prepare_frame` has to run first, given the same look:
 * it loads the page, settles the selection and tab, and fills what the builders then read through
 * a const view. The builders share the selection, the tab, the statuses by folder and the label of
 * the running operation, which greys the buttons that start, stop or restart a server. A click
 * runs after its frame, so it carries copies and handles, changes the page's state through `edit`
 * or an update, and asks for a redraw; the next frame shows the result.
 */
#include "window/servers/servers_view/servers_view.hpp"

#include <fmt/format.h>

#include "servers/hosting/server_reads.hpp"
#include "services/account/accounts.hpp"
#include "services/i18n/i18n.hpp"
#include "window/kit/blocks/blocks.hpp"
#include "window/chrome/glass_toast/toast.hpp"
#include "window/chrome/partner/partner.hpp"
#include "window/scenery/colour/colour.hpp"
#include "window/kit/widgets/entry_rows.hpp"
#include "window/kit/widgets/notices.hpp"
#include "window/kit/widgets/select.hpp"
#include "window/kit/widgets/server_worker.hpp"
#include "window/kit/widgets/small_helpers.hpp"
#include "window/kit/glass_ui/glass_ui.hpp"
#include "window/kit/glass_ui/pictures.hpp"
#include "window/scenery/glass/glass.hpp"
#include "window/servers/servers_view/server_panels.hpp"

namespace varneth::servers_view {

using ui::div;
using ui::Element;
namespace sp = servers_page;
using namespace detail;

namespace {

// Shown for a figure that is not known, and in all the blocks look's tiles while the server is
// stopped.
constexpr char const* k_en_dash = "\u2013";

// Opens the create dialog with its defaults, the typing in the name field; in the
// blocks look the first key typed replaces the suggested name.
Click open_server_dialog(ServersView const& view) {
    // The name and the look are copied into the click because it runs later than the frame that
    // built it. Without an account the suggested name is built from an empty string.
    auto account = account::find_account(view.shared.accounts);
    std::string own_name = account ? account->name : std::string();
    return edit(view, [own_name, glass = view.shared.palette.glass](sp::ServersPage& servers, ServersLinks const& l) {
        // The fields are updated inside the page's edit, so the form's state and the text it fills
        // in change together in one click.
        best_effort(l.fields.update([&](line_edit::TextFields& fields) {
            sp::open_create_form(servers, fields, glass, own_name, l.post);
            fields.pending_focus = line_edit::Field::NewServerName;
            // On glass this writes `None` instead of leaving the value alone, so a select-all
            // asked for earlier does not carry over into this form.
            fields.select_all_field = glass ? line_edit::Field::None : line_edit::Field::NewServerName;
        }));
    });
}

// "Add a server folder…": the desktop's chooser picks one folder (the window's, which
// adds it); nothing while one is being added.
Click add_server_folder(ServersView const& view) {
    // The click holds a handle to the page, not the page itself, and upgrades it when it runs. The
    // flag is therefore read as it stands at the click, not as it stood when the button was drawn,
    // and a click that comes after the state is gone does nothing.
    return [page = view.links.page, window = view.links.window] {
        auto held = page.upgrade();
        if (!held || held->read().adding_server_folder) return;
        window.add_server_folder();
    };
}

// The glass page's body while it has no server; the blocks page lists its servers instead.
Element empty_state(ServersView const& view) {
    // Drawn by `servers_page_glass` when no listed server is selected. It offers the same dialog
    // as the list's own create row, under a different id, so both can be on the page at once.
    auto const& palette = view.shared.palette;
    auto box = div().id("servers-empty").flex_col().items_center().gap(14).min_h(220).pt(28).pb(28).px(24).w_full().rounded(12)
                   .border(1).border_color(glass_ui::ink(0.08f)).bg(glass_ui::ink(0.03f))
                   .child(ui::icon("icons/glass/computer.svg").size(32).text_color(palette.emblem_ink.rgba()))
                   .child(widgets::type_text("ui").max_w(460).text_center().text_color(palette.ink_soft().rgba())
                              .child(ui::text(tr("No server yet. Create one: it takes a few seconds, and with the defaults "
                                                 "(accept Minecraft's terms, press Create) you get a friends-only survival world."))));
    // `glass_notices` belongs to the server panel, which is not drawn in this state, so the
    // problem has to be shown here. This box adds its sentence and details, but no fix or Dismiss
    // button of its own.
    if (view.page.server_problem) {
        box = std::move(box).child(caption(view, tr(*view.page.server_problem), palette.danger.rgba()).px(12));
        if (auto details = problem_details(view)) box = std::move(box).child(std::move(*details));
    }
    // The folder is offered at the foot of the list beside.
    return std::move(box).child(
        action_button(view, "server-create-empty", "Create a server", widgets::ButtonKind::Primary, true, open_server_dialog(view)));
}

Element status_dot(ServersView const& view, hosting::ServerStatus const& status) {
    return widgets::server_dot({sp::status_dot_kind(status), status.crashes}, view.shared.palette).id("status-dot");
}

// The glass page's side list: a row per server with its state, then the actions that
// make or add one.
Element server_list(ServersView const& view) {
    // Rows follow the order of `hosted_servers`, and the position `i` ties three things together:
    // the row's id, its entry in `row_states` and the server that a click selects.
    auto const& palette = view.shared.palette;
    auto const& page = view.page;
    // Elements are built by value: a call takes the element by move and hands back the changed
    // one. The result has to be assigned again, as in the loop below, or the element is left moved
    // from.
    auto column = div().id("server-list").flex_col().gap(4).p(8).w_full();
    for (std::size_t i = 0; i < page.hosted_servers.size(); ++i) {
        auto const& entry = page.hosted_servers[i];
        auto key = entry.dir.string();
        // The folder's path as a string is a server's identity here: the selection is compared
        // with it and the statuses are looked up by it.
        bool selected = page.selected_server == key;
        auto found = page.server_statuses.find(key);
        // A server without a status yet is drawn with a default-built one, so its row is still
        // there to be selected.
        auto status = found == page.server_statuses.end() ? hosting::ServerStatus{} : found->second;
        // `prepare_frame` fills `row_states` in step with the list. The bounds check covers a list
        // that has grown since: with three servers and two labels, the row at `i` = 2 gets an
        // empty label instead of a read past the end.
        auto state = i < page.row_states.size() ? page.row_states[i] : std::string();
        auto row = div().id(ui::ElementId("server-row-" + std::to_string(i))).flex_row().items_center().gap(12).py(10).px(12)
                       .w_full().cursor_pointer().rounded(12)
                       .on_click(clicked([links = view.links, i] { select_server_row(links, i); }));
        // The selected row keeps a fixed background and gets no hover style, so pointing at it
        // does not swap its stronger tint (0.1) for the weaker one (0.06).
        if (selected) {
            row = std::move(row).bg(glass_ui::ink(0.1f));
        } else {
            auto hover = glass_ui::ink(0.06f);
            row = std::move(row).hover([hover](ui::Style& s) { s.background = hover; });
        }
        column = std::move(column).child(std::move(row)
                                             .child(div().flex_col().flex_1().min_w(0)
                                                        .child(widgets::type_text("ui").truncate().text_color(palette.ink().rgba())
                                                                   .child(ui::text(entry.name)))
                                                        .child(caption(view, state, palette.ink_muted().rgba())))
                                             .child(status_dot(view, status)));
    }
    // Takes the English label and translates it here, so callers must not pass translated text;
    // `small_soft` in `glass_notices` works the other way round.
    auto server_action_row = [&](std::string const& id, char const* icon, std::string label, bool enabled, Click action) {
        auto hover = glass_ui::ink(0.06f);
        auto row = div().id(id).flex_row().items_center().gap(12).py(10).px(12).w_full().rounded(12)
                       .hover([hover](ui::Style& s) { s.background = hover; })
                       .child(ui::icon(std::string("icons/glass/") + icon + ".svg").id("icon").size(16).flex_shrink_0()
                                  .text_color(glass_ui::ink(0.7f)))
                       .child(glass_ui::text(14, ui::FontWeight::Normal, 0.7f).child(ui::text(tr(label))));
        // A disabled row returns before the click and the pointer cursor are added, so it is drawn
        // faded and hears nothing.
        if (!enabled) return std::move(row).opacity(0.4f);
        return std::move(row).cursor_pointer().on_click(clicked(std::move(action)));
    };
    return std::move(column)
        .child(server_action_row("server-create", "plus-sign", "Create a server", true, open_server_dialog(view)))
        .child(server_action_row("server-add", "folder-01", "Add a server folder…", !page.adding_server_folder, add_server_folder(view)));
}

// The blocks page's Start (or Stop), Restart and the web panel; its Stop and Restart try
// the panel first (the glass page's own controls run the server program).
Element control_row(ServersView const& view, hosting::ServerStatus const& status) {
    auto const& page = view.page;
    // The phase is text, and "stopped" is the one value tested for here. Whatever else it says, a
    // server on its way up included, counts as running and gets Stop and Restart.
    bool stopped = status.phase == "stopped";
    bool idle = !page.server_busy;
    // Start and Stop share one place and the id "server-start", as they do in the glass look.
    // Whoever looks the button up by id has to read the phase to know which of the two it is.
    auto start = stopped ? action_button(view, "server-start", "Start", widgets::ButtonKind::Primary, idle,
                                         edit(view, [](sp::ServersPage& servers, ServersLinks const& l) { sp::start_hosted_server(servers, l.post); }))
                         : action_button(view, "server-start", "Stop", widgets::ButtonKind::Secondary, idle,
                                         edit(view, [](sp::ServersPage& servers, ServersLinks const& l) { sp::stop_server(servers, l.post); }));
    // Restart needs both a running server and no operation under way; the web panel below needs
    // just the running server, so it can be opened while an operation runs.
    auto restart = action_button(view, "server-restart", "Restart", widgets::ButtonKind::Secondary, idle && !stopped,
                                 edit(view, [](sp::ServersPage& servers, ServersLinks const& l) { sp::restart_hosted_server(servers, l.post); }));
    auto panel = action_button(view, "server-panel", "Open the web panel", widgets::ButtonKind::Ghost, !stopped,
                               edit(view, [](sp::ServersPage& servers, ServersLinks const& l) { sp::open_server_panel(servers, l.post); }));
    // The folder is read from the page when the click runs, so it is the one selected at that
    // moment. The click does nothing without a selection.
    auto folder = action_button(view, "server-folder", "Open the folder", widgets::ButtonKind::Ghost, true, edit(view, [](sp::ServersPage& servers, ServersLinks const&) {
        if (servers.selected_server) glass_toast::show_opened_path(*servers.selected_server);
    }));
    // The two that change the server stand out: at least 132 px wide, 40 px high.
    auto large = [](Element button) { return std::move(button).min_w(132).h(40).px(28).text_size(14); };
    return div().id("server-actions").flex_row().items_center().gap(8).flex_wrap()
        .child(large(std::move(start)))
        .child(large(std::move(restart)))
        .child(std::move(panel))
        .child(std::move(folder));
}

// The unit is joined on as it is, so a unit that wants a space brings its own: 12.34 with " ms"
// gives "12.3 ms", and 19.96 with an empty unit gives "20.0".
std::string one_decimal(std::optional<double> value, std::string_view unit) {
    if (!value) return k_en_dash;
    return fmt::format("{:.1f}{}", *value, unit);
}

}  // namespace

// One figure on a plate of the look: the value, and what it is under it.
Element detail::server_stat_tile(palette::Palette const& palette, std::string value, std::string_view label) {
    // Defined outside the unnamed namespace because the shared header declares it for other users;
    // that is why the namespace closes above and opens again below. `flex_1` with `min_w(0)` gives
    // the tiles of a row equal shares, whatever the length of their values.
    return blocks::panel(palette).flex_col().gap(4).p(16).flex_1().min_w(0)
        .child(widgets::type_text("title").text_color(palette.ink().rgba()).child(ui::text(std::move(value)).id("value")))
        .child(widgets::type_text("caption").text_color(palette.ink_soft().rgba()).child(ui::text(tr(label)).id("label")));
}

namespace {

// The blocks look's four figures. Labels are handed over in English, marked with `tr_key` where
// they need translating, and `server_stat_tile` does the translation.
Element stat_tiles(ServersView const& view, hosting::ServerStatus const& status) {
    auto const& palette = view.shared.palette;
    bool stopped = status.phase == "stopped";
    // Decimal gigabytes, not binary ones: 1,610,612,736 bytes is shown as "1.61 GB".
    // `figures_line` divides by the same 1e9, so the two looks agree on the number.
    std::string ram = status.rss_bytes ? fmt::format("{:.2f} GB", static_cast<double>(*status.rss_bytes) / 1e9) : k_en_dash;
    // An unknown player limit counts as 0, so two players on a server that has not told its limit
    // read "2 / 0".
    std::pair<char const*, std::string> const tiles[] = {
        {i18n::tr_key("Players online"), fmt::format("{} / {}", status.players.size(), status.max_players.value_or(0))},
        {i18n::tr_key("TPS · 20 is full speed"), one_decimal(status.tps, "")},
        {i18n::tr_key("MSPT · tick time"), one_decimal(status.mspt, " ms")},
        {"RAM", ram},
    };
    auto row = div().id("server-figures").flex_row().gap(12).w_full();
    std::size_t index = 0;
    for (auto const& [label, value] : tiles) {
        // The stopped check overrides the value, so figures still held in the status of a stopped
        // server do not show. The index gives the tiles the ids 0 to 3 in the order of the table.
        row = std::move(row).child(server_stat_tile(palette, stopped ? k_en_dash : value, label).id(ui::ElementId("server-stat", index++)));
    }
    return row;
}

// One pattern for every count: the crash count is a figure, not a word to agree with.
std::string crash_hint(std::uint64_t crashes) {
    return i18n::tr_with("The game crashed {count} times and was restarted by itself.", {{"count", std::to_string(crashes)}});
}

// The blocks look says "1 time" and names the last crash; the sentence is English only,
// as the crash text it quotes is.
std::string blocks_crash_line(std::uint64_t crashes, std::optional<std::string> const& last_crash) {
    // One crash with no text gives "The game crashed 1 time and was restarted by itself."; three
    // with the text "X" give "The game crashed 3 times and was restarted by itself (last: X)." The
    // full stop is added last so that it follows the bracket.
    std::string line = "The game crashed " + std::to_string(crashes) + " time" + (crashes == 1 ? "" : "s") +
                       " and was restarted by itself";
    if (last_crash) line += " (last: " + *last_crash + ")";
    return line + ".";
}

Element header_lines(ServersView const& view, hosting::ServerStatus const& status) {
    auto const& palette = view.shared.palette;
    // Null when the selected folder is not in the list. The blocks look still draws such a server,
    // so the name further down falls back to an empty string.
    auto const* entry = sp::selected_entry(view.page);
    auto column = div().flex_col().gap(6).w_full();
    auto state = div().id("server-state").flex_row().items_center().gap(8).child(status_dot(view, status))
                     .child(caption(view, sp::server_state_label(status), palette.ink_soft().rgba()));
    // The uptime needs both a value and a server that is not stopped; a value alone is not enough
    // to show it. The glass panel applies the same pair of conditions.
    if (status.engine_uptime_seconds && status.phase != "stopped") {
        state = std::move(state).child(caption(view, "· " + i18n::tr_with("up {time}", {{"time", sp::uptime(*status.engine_uptime_seconds)}}),
                                               palette.ink_muted().rgba()));
    }
    column = std::move(column).child(std::move(state))
                 .child(widgets::type_text("display").id("server-name").text_color(palette.ink().rgba())
                            .child(ui::text(entry ? entry->name : std::string())));
    if (status.crashes > 0) {
        column = std::move(column).child(
            caption(view, blocks_crash_line(status.crashes, status.last_crash), palette.warning.rgba()).id("server-crashes"));
    }
    return column;
}

// ---- The glass server panel ----

Element glass_panel(Element content) {
    return scenery::glass::panel(20).relative().w_full().child(std::move(content).relative());
}


// A mode outside the three comes back as it is, untranslated. That holds for an empty mode too,
// which `figures_line` then leaves out.
std::string mode_label(std::string const& mode) {
    if (mode == "survival") return tr("Survival");
    if (mode == "creative") return tr("Creative");
    if (mode == "adventure") return tr("Adventure");
    return mode;
}

// What the server holds at a glance: its live figures while it runs, its world while not.
std::string figures_line(sp::ServersPage const& page, hosting::ServerStatus const& status) {
    // The parts are gathered first and joined at the end, so a missing figure leaves no gap. A
    // running server with 2 of 8 players, 19.96 TPS and 2.5 billion bytes reads "2 of 8 players ·
    // 20.0 TPS · 2.50 GB" when the tick time is not known.
    std::vector<std::string> parts;
    if (status.phase != "stopped") {
        parts.push_back(i18n::tr_with("{online} of {max} players", {{"online", std::to_string(status.players.size())},
                                                                   {"max", std::to_string(status.max_players.value_or(0))}}));
        if (status.tps) parts.push_back(i18n::tr_with("{tps} TPS", {{"tps", fmt::format("{:.1f}", *status.tps)}}));
        if (status.mspt) parts.push_back(i18n::tr_with("{ms} ms a tick", {{"ms", fmt::format("{:.1f}", *status.mspt)}}));
        if (status.rss_bytes) parts.push_back(fmt::format("{:.2f} GB", static_cast<double>(*status.rss_bytes) / 1e9));
    } else {
        // A stopped server has no live figures to show, so these come from the page's settings, by
        // key, and not from the status.
        parts.push_back(mode_label(sp::server_setting_text(page, "world.game_mode")));
        parts.push_back(sp::server_setting_text(page, "world.name"));
        // The limit is checked before the sentence is made: with an empty limit the sentence would
        // still hold its other words, and the filter for empty parts below would let it through.
        if (auto most = sp::server_setting_text(page, "server.max_players"); !most.empty()) {
            parts.push_back(i18n::tr_with("up to {max} players", {{"max", most}}));
        }
    }
    // The separator goes in front of a part, and just when something already stands in the line.
    // An empty first part, such as an unset mode, therefore leaves no dot at the start.
    std::string line;
    for (auto const& part : parts) {
        if (part.empty()) continue;
        if (!line.empty()) line += " · ";
        line += part;
    }
    return line;
}

// `under` goes beneath the text: the details of a problem.
Element notice_pill(std::string const& id, ui::Rgba dot, std::string text, std::optional<Element> under = std::nullopt) {
    // `text` is drawn as given, so callers translate it first. The words take the free width,
    // which leaves a button added to the returned row at its right end.
    auto words = glass_ui::text(14, ui::FontWeight::Normal, 1).flex_1().min_w(0).child(ui::text(std::move(text)).id("text"));
    // The growing width is set again on the wrapping column, since that is now the row's child;
    // the words inside keep the id "text" with or without details.
    if (under) words = div().flex_col().gap(2).flex_1().min_w(0).child(std::move(words)).child(std::move(*under));
    return div().id(id).flex_row().items_center().gap(12).min_h(44).py(6).px(16).rounded(12).bg(glass_ui::ink(0.06f)).mt(16)
        .w_full()
        .child(div().w(7).h(7).rounded(9999).flex_shrink_0().bg(dot))
        .child(std::move(words));
}

Element glass_notices(ServersView const& view, hosting::ServerStatus const& status) {
    // The four blocks below are tested one by one and do not exclude each other: an operation, a
    // problem, a notice and a waiting restart can be stacked at once, in that order.
    auto const& page = view.page;
    auto const& palette = view.shared.palette;
    auto column = div().flex_col().w_full();
    if (page.server_busy) {
        // The label was translated when the operation began (some carry a version or a name).
        std::string line = *page.server_busy + "… " +
                           (page.server_notes.empty() ? std::string() : page.server_notes.back());
        // The bar gets no fraction. What moves is the line under it, made from the label and the
        // newest note: "Creating" with the note "Unpacking" reads "Creating… Unpacking".
        column = std::move(column).child(div().id("server-busy").flex_col().gap(8).mt(16).w_full()
                                             .child(widgets::progress_bar(std::nullopt, palette))
                                             .child(glass_ui::hint(std::move(line)).id("server-busy-line")));
    }
    // Expects a label that is already translated, as `fix_label` and the `tr` call below supply.
    // Disabled, it returns before the click is attached.
    auto small_soft = [&](std::string const& id, std::string label, bool enabled, Click action) {
        auto button = glass_ui::soft_button(id, std::nullopt, std::move(label), 32, palette);
        if (!enabled) return std::move(button).opacity(0.4f);
        return std::move(button).on_click(clicked(std::move(action)));
    };
    if (page.server_problem) {
        // The problem is kept in English and translated at drawing, unlike the busy label above
        // and the notice below, which are drawn as they are stored.
        auto pill = notice_pill("server-problem", palette.danger.rgba(), tr(*page.server_problem), problem_details(view));
        if (page.server_problem_fix) {
            // The click carries the links and not the fix that was drawn; just the button's label
            // is taken from this frame's fix.
            pill = std::move(pill).child(small_soft("problem-fix", fix_label(*page.server_problem_fix), true, [links = view.links] { run_problem_fix(links); }));
        }
        // `dismiss_server_problem` already has the shape of a `PageAction`, so it goes to `edit`
        // without a lambda around it.
        pill = std::move(pill).child(action_button(view, "problem-dismiss", "Dismiss", widgets::ButtonKind::Ghost, true,
                                                   edit(view, dismiss_server_problem)));
        column = std::move(column).child(std::move(pill));
    }
    if (page.server_notice) {
        column = std::move(column).child(notice_pill("server-notice", palette.success.rgba(), *page.server_notice));
    }
    // Changed settings that wait for a restart are mentioned just while the server is up, as a
    // stopped one has nothing to restart. The pill stays during an operation, with its button
    // greyed.
    if (!page.restart_pending.empty() && status.phase != "stopped") {
        std::vector<std::string> keys(page.restart_pending.begin(), page.restart_pending.end());
        column = std::move(column).child(
            notice_pill("restart-pending", ui::Rgba::hex(palette.accent_set.soft, 1), widgets::restart_notice(keys))
                .child(small_soft("restart-apply", tr("Restart now"), !page.server_busy, edit(view, [](sp::ServersPage& servers, ServersLinks const& l) {
                    sp::restart_selected_server(servers, l.post);
                }))));
    }
    return column;
}

Element glass_console(ServersView const& view, ui::Window& window, hosting::ServerStatus const& status) {
    // The section has two independent halves: the log box depends on whether there are lines to
    // show, and the command row on whether the server is up.
    auto const& page = view.page;
    bool active = status.phase != "stopped";
    auto section = div().id("server-console-section").flex_col().mt(24).w_full();
    // The lines are tested before the phase, so the log of a server that has stopped stays
    // readable. The placeholder is for an empty console and words itself by the phase.
    if (!page.server_console.empty()) {
        section = std::move(section).child(console_lines(view, 320, 16));
    } else {
        // The same 320 px as the box of `console_lines` above, so the command row does not jump
        // when the first line arrives.
        section = std::move(section).child(
            div().id("server-console").flex_col().items_center().justify_center().gap(8).h(320).p(24).rounded(12).w_full()
                .bg(ui::Rgba{0, 0, 0, 0.25f})
                .child(ui::icon("icons/glass/computer-terminal-01.svg").size(22).text_color(glass_ui::ink(0.6f)))
                .child(glass_ui::text(14, ui::FontWeight::Normal, 0.6f)
                           .child(ui::text(active ? tr("Waiting for the server's log…")
                                                  : tr("The console shows up here once the server starts."))
                                      .id("placeholder"))));
    }
    bool focused = view.fields.focused_field == line_edit::Field::ServerConsole;
    // Spaces alone do not count as a command, so "Send" stays greyed for them.
    bool has_text = !widgets::trimmed(view.fields.text(line_edit::Field::ServerConsole)).empty();
    // The "/" is a drawn label of its own and no part of the field's text, so what is typed is
    // stored without it.
    auto row = div().id("server-command").flex_row().items_center().gap(8).h(44).pl(16).pr(6).rounded(12).mt(8).w_full()
                   .font_family("Geist Mono").text_size(13).bg(glass_ui::ink(focused ? 0.11f : 0.07f))
                   .child(glass_ui::text(13, ui::FontWeight::Normal, 0.4f).font_family("Geist Mono").child(ui::text("/")));
    // The text field exists just while the server is up; otherwise a plain line of text takes its
    // place and there is nothing to type into.
    if (active) {
        row = std::move(row).child(
            launcher::text_input(view.fields, view.shared.palette, view.links.context, line_edit::Field::ServerConsole, "Type a command, like list or time set day", window, 520)
                .flex_1().min_w(0));
    } else {
        row = std::move(row).child(glass_ui::text(13, ui::FontWeight::Normal, 0.4f).font_family("Geist Mono").flex_1().min_w(0)
                                       .child(ui::text(tr("Start the server to send commands")).id("server-command-idle")));
    }
    // The button is drawn in both states to keep the row's shape, and gets its click when the
    // server is up and there is text to send.
    auto send = glass_ui::soft_button("server-send", std::nullopt, tr("Send"), 32, view.shared.palette).px(12).text_size(13);
    // "Send" does what Enter does in the command field.
    send = active && has_text ? std::move(send).on_click(clicked([window = view.links.window] { window.submit_field(line_edit::Field::ServerConsole); }))
                              : std::move(send).opacity(0.4f);
    return std::move(section).child(std::move(row).child(std::move(send)));
}

// The selected server as the glass look shows it: state, name and figures, controls,
// notices and the console.
Element server_panel_glass(ServersView const& view, std::filesystem::path const& folder, ui::Window& window) {
    // `entry` and the status are found afresh from the page's selection; `folder` is passed in by
    // the caller, which took it from the same selected entry.
    auto const& page = view.page;
    auto const& palette = view.shared.palette;
    auto status = sp::selected_server_status(page);
    auto const* entry = sp::selected_entry(page);
    bool active = status.phase != "stopped";
    // The label of the running operation doubles as the lock on the controls: while it is set,
    // Start, Stop and Restart are drawn faded and get no click.
    bool idle = !page.server_busy;
    std::string state = sp::server_state_label(status);
    if (active && status.engine_uptime_seconds) {
        state += " · " + i18n::tr_with("up {time}", {{"time", sp::uptime(*status.engine_uptime_seconds)}});
    }
    auto state_line = div().id("server-state").flex_row().items_center().gap(8)
                          .child(status_dot(view, status))
                          .child(glass_ui::text(13, ui::FontWeight::Normal, 0.75f).line_height(ui::line_px(19.5f))
                                     .child(ui::text(std::move(state)).id("text")));
    auto controls = div().id("server-actions").flex_row().items_center().gap(8).flex_shrink_0();
    if (active) {
        auto restart = glass_ui::soft_button("server-restart", std::nullopt, tr("Restart"), 44, palette).px(20);
        // Stop takes over the id "server-start" that the Start button below has while the server
        // is stopped.
        auto stop = glass_ui::accent_button("server-start", tr("Stop"), palette, 44, 12).px(24);
        if (idle) {
            restart = std::move(restart).on_click(clicked(edit(view, [](sp::ServersPage& servers, ServersLinks const& l) {
                sp::restart_selected_server(servers, l.post);
            })));
            stop = std::move(stop).on_click(clicked(edit(view, [](sp::ServersPage& servers, ServersLinks const& l) {
                sp::stop_selected_server(servers, l.post);
            })));
        } else {
            restart = std::move(restart).opacity(0.4f);
            stop = std::move(stop).opacity(0.4f);
        }
        controls = std::move(controls).child(std::move(restart)).child(std::move(stop));
    } else {
        auto const& accent = palette.accent_set;
        auto hsl = scenery::hsl_from_rgb(accent.accent);
        // The hover colour is the accent with its lightness raised by a tenth and held at 1. A
        // lightness of 0.5 becomes 0.55; 0.95 would become 1.045 and is cut to 1, without which
        // the value would leave the range of a lightness.
        hsl.l = std::min(1.0f, hsl.l * 1.1f);
        auto lit = ui::Rgba::hex(scenery::rgb_from_hsl(hsl), 1);
        auto start = div().id("server-start").flex_row().items_center().justify_center().h(44).px(28).rounded(14)
                         .bg(ui::Rgba::hex(accent.accent, 1)).hover([lit](ui::Style& s) { s.background = lit; })
                         .child(glass_ui::text(15, ui::FontWeight::Semibold, 1).font_family("Geist")
                                    .text_color(ui::Rgba::hex(accent.on_accent, 1)).child(ui::text(tr("Start"))));
        // Clickable just while no operation runs. The faded state is 0.5 here, where the other
        // controls of this panel use 0.4.
        start = idle ? std::move(start).cursor_pointer().on_click(clicked(edit(view, [](sp::ServersPage& servers, ServersLinks const& l) {
            sp::start_hosted_server(servers, l.post);
        })))
                     : std::move(start).opacity(0.5f);
        controls = std::move(controls).child(std::move(start));
    }
    // The left part may shrink (`min_w(0)`) and cuts its name and figures short, while the
    // controls do not shrink, so a long server name cannot push the buttons out of the panel.
    auto header = div().flex_row().items_end().justify_between().gap(20).mt(12).w_full()
                      .child(div().flex_col().min_w(0)
                                 .child(div().id("server-name").font_family("Bricolage Grotesque Display").text_size(43.5f)
                                            .font_weight(ui::FontWeight::Semibold).line_height(ui::line_px(43.5f))
                                            .text_color(glass_ui::ink(1)).truncate()
                                            .child(ui::text(entry ? entry->name : std::string())))
                                 .child(glass_ui::text(14, ui::FontWeight::Normal, 0.7f).id("server-figures").mt(12)
                                            .line_height(ui::line_px(21)).truncate()
                                            .child(ui::text(figures_line(page, status)).id("text"))))
                      .child(std::move(controls));
    auto web_panel = glass_ui::icon_button("server-panel", "dashboard-square-01", false, palette, 32, 17, 10);
    // The web panel depends on the server being up and not on `idle`, so it stays open to clicks
    // during an operation.
    web_panel = active ? std::move(web_panel).on_click(clicked(edit(view, [](sp::ServersPage& servers, ServersLinks const& l) {
        sp::open_server_panel(servers, l.post);
    })))
                       : std::move(web_panel).opacity(0.4f);
    // The folder button works in any phase. It keeps its own copy of the path, so it opens the
    // folder of the server that was drawn.
    auto open_folder = glass_ui::icon_button("server-folder", "folder-01", false, palette, 32, 17, 10)
                           .tooltip(glass_ui::Tip{tr("Open the server's folder")})
                           .on_click(clicked([folder] { glass_toast::show_opened_path(folder); }));
    auto column = div().id("server-panel-glass").relative().flex_col().p(24).w_full()
                      .child(std::move(state_line))
                      .child(std::move(header));
    // Put under the header and outside `glass_notices`, since it is a standing count and not a
    // notice to dismiss.
    if (status.crashes > 0) column = std::move(column).child(glass_ui::hint(crash_hint(status.crashes)).id("server-crashes").mt(8));
    // The two icon buttons are placed absolutely in the top right corner of the column, which is
    // `relative` for that purpose. They take no room in the flow and come last, so they lie over
    // the state line's row.
    return glass_panel(std::move(column)
                           .child(glass_notices(view, status))
                           .child(glass_console(view, window, status))
                           .child(div().absolute().top(16).right(16).flex_row().gap(4)
                                      .child(std::move(web_panel))
                                      .child(std::move(open_folder))));
}

// The glass strip of server tabs: equal shares, ids by English label, the chosen one
// under the sliding pill. A tab change drops a restore still waiting for its second press.
Element server_tabs(ServersView const& view) {
    // The labels stay English in the table because the ids are made from them; `tr` is applied
    // just where the text is drawn, so the ids do not change with the language.
    constexpr std::pair<sp::ServerTab, char const*> k_tabs[] = {{sp::ServerTab::Players, i18n::tr_key("Players")},
                                                                {sp::ServerTab::Settings, i18n::tr_key("Settings")},
                                                                {sp::ServerTab::Backups, i18n::tr_key("Backups")}};
    std::vector<Element> tabs;
    // Stays 0, the place of Players, when the page's tab is none of the three. On glass
    // `prepare_frame` has already turned Overview into Players by this point.
    std::size_t selected = 0;
    for (std::size_t i = 0; i < std::size(k_tabs); ++i) {
        auto [value, label] = k_tabs[i];
        bool chosen = view.page.server_tab == value;
        if (chosen) selected = i;
        tabs.push_back(glass_ui::tab(std::string("server-tab-") + label, chosen, view.shared.palette, 36).flex_1().px(14)
                           .child(div().relative().text_size(15).child(ui::text(tr(label))))
                           .on_click(clicked(edit(view, [value](sp::ServersPage& servers, ServersLinks const&) {
                               // The click changes the tab alone. What the new tab shows is read
                               // or filled by `prepare_frame` before the next drawing.
                               servers.server_tab = value;
                               servers.restore_confirmation.reset();
                           }))));
    }
    return glass_ui::tabs("server-tabs", selected, div().flex_row().w_full(), std::move(tabs), 36, 0).w_full();
}

// The blocks page's tab chooser: Overview, Players, Settings and Backups.
Element tab_strip(ServersView const& view, std::vector<std::pair<sp::ServerTab, char const*>> const& tabs) {
    std::vector<widgets::SelectOption<sp::ServerTab>> options;
    // The labels are passed on in English, as `tr_key` marked them.
    for (auto const& [value, label] : tabs) options.push_back({value, label});
    return widgets::select<sp::ServerTab>("server-tabs", options, view.page.server_tab, view.shared.palette,
                                          [page = view.links.page](sp::ServerTab const& value, ui::Window& window) {
                                              // The chooser hands its callback a value and the
                                              // window instead of a click, so `edit` and `clicked`
                                              // do not fit. The page is updated through its
                                              // handle, and the redraw has to be asked for by hand
                                              // on the next line.
                                              best_effort(page.update([&](sp::ServersPage& servers) { servers.server_tab = value; }));
                                              window.refresh();
                                          });
}

// The partner's hosting picture under the servers until the player hides it; "Hide"
// once it has been seen for three minutes.
std::optional<Element> partner_section(ServersView const& view) {
    // An empty result lets the caller leave the section out altogether, with no empty panel or gap
    // in its place.
    if (view.shared.settings.partner_hidden) return std::nullopt;
    auto header = div().flex_row().items_center().justify_between().w_full()
                      .child(glass_ui::section_label(tr("Partner")));
    // Above 179 means from 180 seconds on: at 179 the button is still missing, at 180 it is there.
    if (view.shared.settings.partner_seen_secs > 179) {
        header = std::move(header).child(
            widgets::button("partner-servers-hide", "Hide", widgets::ButtonKind::Ghost, view.shared.palette).h(28).px(10)
                .text_size(13)
                .on_click(clicked(view.links.window.hide_partner)));
    }
    // 640 px is the picture's 600 with the padding of 20 on both sides; change one and the other
    // has to follow. The `max_w` lets the panel shrink in a narrower window.
    return glass_panel(div().flex_col().gap(12).p(20)
                           .child(std::move(header))
                           .child(partner::picture("partner-servers", 600, view.shared.palette)))
        .w(640).max_w(ui::pct(100));
}

// The blocks list page's partner offer: the card, and "HIDE" over its top right once it
// has been seen for three minutes.
std::optional<Element> partner_block(ServersView const& view) {
    if (view.shared.settings.partner_hidden) return std::nullopt;
    auto block = div().relative().w(600).max_w(ui::pct(100))
                     .child(partner::banner_card("partner-servers", 600, view.shared.palette));
    // The same threshold, id and action as in `partner_section`, so hiding the partner works alike
    // in both looks. A change to the limit has to be made in both places.
    if (view.shared.settings.partner_seen_secs > 179) {
        block = std::move(block).child(
            partner::hide_button("partner-servers-hide", view.shared.palette).on_click(clicked(view.links.window.hide_partner)));
    }
    return block;
}

// The list, and under it the selected server's network panel.
Element side_column(ServersView const& view, ui::Window& window, bool selected) {
    // A fixed 320 px that does not shrink; the main panel beside it gives way instead.
    auto column = div().w(320).flex_shrink_0().flex_col().gap(10).child(glass_panel(server_list(view)));
    // `selected` means that the list knows the selected server, which is what the caller tests,
    // and not merely that some folder is selected. Without one the column ends after the list.
    if (!selected) return column;
    auto status = sp::selected_server_status(view.page);
    return std::move(column).child(glass_panel(div().p(20).child(server_network_glass(view, status, window))));
}

}  // namespace

void prepare_frame(sp::ServersPage& page, line_edit::TextFields& text_fields, bool glass, ui::TimePoint now,
                   sp::Post const& post) {
    // Comes first because the steps below read the list of servers and the selection.
    sp::ensure_loaded(page, text_fields, post);
    // The glass look always shows a server while it has one, on its Players tab at first.
    if (glass && !page.selected_server && !page.hosted_servers.empty()) {
        // Goes through `change_selection` instead of writing the field, as it also takes the text
        // fields and `post`. It runs just while nothing is selected, so it does not override the
        // player's choice.
        sp::change_selection(page, text_fields, page.hosted_servers.front().dir.string(), post);
    }
    // The glass look has no Overview tab. The page's own tab is changed, so after a switch from
    // blocks on Overview to glass and back, the blocks look finds itself on Players.
    if (glass && page.server_tab == sp::ServerTab::Overview) page.server_tab = sp::ServerTab::Players;
    // The glass list's rows: a stopped server's label may read its folder once.
    if (glass) {
        // Rebuilt from the start each frame in the list's order, because `server_list` matches
        // labels to servers by position.
        page.row_states.clear();
        for (auto const& entry : page.hosted_servers) page.row_states.push_back(sp::server_row_state(page, entry));
    }
    // The glass look draws its tabs under a server of the list, the blocks look under any
    // selected folder.
    bool server_shown = glass ? sp::selected_entry(page) != nullptr : page.selected_server.has_value();
    if (!server_shown) return;
    // The address is on the glass look's side card and the blocks look's Overview tab.
    if (glass || page.server_tab == sp::ServerTab::Overview) sp::read_lan_address(page, now);
    // Left out on the other tabs, where the setting fields are not drawn.
    if (page.server_tab == sp::ServerTab::Settings) sp::fill_setting_fields(page, text_fields);
    // Who is online may show with any tab; the lists only on the Players tab.
    auto status = sp::selected_server_status(page);
    // The result is not used; the call is made so that the face is in the page's cache when
    // `player_face` of the view looks for it during drawing.
    for (auto const& player : status.players) sp::player_face(page, player.uuid);
    if (glass && status.phase != "stopped" && !status.players.empty()) {
        // The dereference relies on the check above: on glass, a selected entry has to mean that
        // `selected_server` is set. When the condition fails, the names read earlier are left as
        // they were.
        page.online_operators = hosting::read_player_names(*page.selected_server, "ops.json");
    }
    // On glass, whatever is not Settings or Backups counts as Players, which matches the last
    // branch of the body in `servers_page_glass`. If the two tests drift apart, the tab is drawn
    // without its lists prepared.
    bool players_shown = glass ? page.server_tab != sp::ServerTab::Settings && page.server_tab != sp::ServerTab::Backups : page.server_tab == sp::ServerTab::Players;
    if (!players_shown) return;
    // Read after the early return, so the player lists are not asked for on tabs that do not show
    // them.
    auto const& lists = sp::current_player_lists(page, now);
    for (auto const& allowed : lists.allowed) sp::player_face(page, allowed.uuid);
    // An operator only in the operators' file is drawn with the face of no uuid.
    if (!lists.operators.empty()) sp::player_face(page, "");
}

Element servers_page(ServersView const& view, ui::Window& window) {
    // The look is picked anew on each call. The flag given to `prepare_frame` has to agree with
    // it, since that step readies different data for each look.
    return view.shared.palette.glass ? servers_page_glass(view, window) : servers_page_blocks(view, window);
}

Element servers_page_glass(ServersView const& view, ui::Window& window) {
    // From top to bottom: the header, the server panel beside the list, the partner picture, and a
    // second panel with the tabs and their body. That last panel needs a selected server.
    auto const& page = view.page;
    auto const* entry = sp::selected_entry(page);
    auto status = sp::selected_server_status(page);
    Element main;
    // The panel gets the folder of the list's entry and not the selection's text, so the folder
    // button opens the path the list holds.
    if (entry) {
        main = server_panel_glass(view, entry->dir, window);
    } else {
        main = empty_state(view);
    }
    // The main part takes the width that the side column leaves, and `items_start` lets both keep
    // their own height.
    auto row = div().flex_row().items_start().gap(10).w_full()
                   .child(div().flex_1().min_w(0).child(std::move(main)))
                   .child(side_column(view, window, entry != nullptr));
    auto column = div().id("servers-page").flex_col().gap(10).w_full()
                      .child(glass_ui::page_header(tr("Servers"), tr("Host a world for your friends with buttons and no "
                                                                      "commands. The same program runs on a rented server too.")))
                      .child(std::move(row));
    if (auto partner = partner_section(view)) column = std::move(column).child(std::move(*partner));
    // Tabs without a server would have nothing to show, so the page ends here. The partner picture
    // is added before this line and appears either way.
    if (!entry) return column;
    // Players is the remaining case and not a tested one, so it would also catch Overview; its
    // body joins the lists with the invitation section.
    Element body = page.server_tab == sp::ServerTab::Settings   ? server_settings_panel(view, window)
                   : page.server_tab == sp::ServerTab::Backups ? backups_panel(view)
                                          : div().flex_col().gap(24).w_full()
                                                .child(players_panel(view, window))
                                                .child(glass_invite_section(view, window));
    return std::move(column).child(glass_panel(div().flex_col().gap(24).p(24)
                                                   .child(server_tabs(view))
                                                   .child(std::move(body))));
}

namespace {

// The blocks look's list of servers while none is open: the buttons that make or add
// one, what a running operation says, a row per server with its state and an Open
// button, and the partner offer.
Element server_list_page(ServersView const& view) {
    // Drawn by `servers_page_blocks` when nothing is selected. Opening a server sets the
    // selection, and the next frame takes the other path.
    auto const& palette = view.shared.palette;
    auto const& page = view.page;
    auto column = div().id("servers-page").flex_col().gap(32).w_full()
                      .child(widgets::page_header(i18n::tr_key("Servers"),
                                                  i18n::tr_key("Host a world for your friends on this computer. Create one, "
                                                               "press Start, and give them the address."),
                                                  palette))
                      .child(div().flex_row().items_center().gap(8)
                                 .child(action_button(view, "server-create", "Create a server", widgets::ButtonKind::Primary,
                                                      true, open_server_dialog(view)))
                                 .child(action_button(view, "server-add", "Add a server folder…", widgets::ButtonKind::Ghost,
                                                      !page.adding_server_folder, add_server_folder(view))));
    // Left out while the create dialog is open, so the progress and the problem are not drawn on
    // the page behind it.
    if (!page.server_dialog_state) column = std::move(column).child(operation_blocks(view));
    if (page.hosted_servers.empty()) {
        column = std::move(column).child(widgets::notice(
            tr("No server yet. Create one: it takes a few seconds, and with the defaults (accept Minecraft's terms, press "
               "Create) you get a friends-only survival world."),
            palette));
    } else {
        auto rows = div().id("server-list").flex_col().w_full().border_t(1).border_color(palette.ink().with_alpha(0.08f));
        for (std::size_t i = 0; i < page.hosted_servers.size(); ++i) {
            auto const& entry = page.hosted_servers[i];
            auto found = page.server_statuses.find(entry.dir.string());
            auto status = found == page.server_statuses.end() ? hosting::ServerStatus{} : found->second;
            // The second line says what is of use in each state: where a stopped server lies on
            // the disk, or how full a running one is, as in "2 of 8 players". An unknown limit
            // counts as 0.
            auto second = status.phase == "stopped"
                              ? widgets::display_path(entry.dir)
                              : i18n::tr_with("{online} of {max} players",
                                              {{"online", std::to_string(status.players.size())},
                                               {"max", std::to_string(status.max_players.value_or(0))}});
            // The button's id uses the row's position, but the click carries the folder's path. A
            // list that changes between the drawing and the click therefore cannot make it open a
            // different server.
            auto open = widgets::button("server-open-" + std::to_string(i), "Open", widgets::ButtonKind::Secondary, palette)
                            .on_click(clicked(edit(view, [key = entry.dir.string()](sp::ServersPage& servers, ServersLinks const& l) {
                                // The selection and the text fields change in one step, as
                                // `change_selection` takes both.
                                best_effort(l.fields.update([&](line_edit::TextFields& text_fields) { sp::change_selection(servers, text_fields, key, l.post); }));
                            })));
            rows = std::move(rows).child(widgets::setting_row(entry.name, sp::server_state_label(status) + " · " + second,
                                                              std::move(open), palette));
        }
        column = std::move(column).child(std::move(rows));
    }
    if (auto partner = partner_block(view)) column = std::move(column).child(std::move(*partner));
    return column;
}

}  // namespace

Element servers_page_blocks(ServersView const& view, ui::Window& window) {
    auto const& page = view.page;
    // A selected server that the list does not know still gets its page, untitled; the
    // back link leads to the list.
    if (!page.selected_server) return server_list_page(view);
    auto status = sp::selected_server_status(page);
    // The link is hidden just when the create dialog is open and the list holds at most one
    // server. With the dialog open and two servers it shows, and without the dialog it shows
    // whatever the count.
    bool back_shown = !(page.server_dialog_state && page.hosted_servers.size() <= 1);
    auto column = div().id("servers-page").flex_col().gap(10).w_full();
    if (back_shown) {
        column = std::move(column).child(widgets::label(tr("← All servers")).id("servers-back").cursor_pointer()
                                             .on_click(clicked(edit(view, [](sp::ServersPage& servers, ServersLinks const&) {
                                                 // Cleared on the way out so that a delete
                                                 // confirmation left open does not greet the player
                                                 // at the next server.
                                                 servers.delete_confirm_open = false;
                                                 sp::leave_server_panel(servers);
                                             }))));
    }
    // Overview is the remaining case here, where the glass page has Players. The blocks look keeps
    // the network panels in this tab and the glass look puts them in its side column.
    Element body = page.server_tab == sp::ServerTab::Players   ? players_panel(view, window)
                   : page.server_tab == sp::ServerTab::Settings ? server_settings_panel(view, window)
                   : page.server_tab == sp::ServerTab::Backups ? backups_panel(view)
                                          : server_network_blocks(view, status, window);
    // The state, controls, progress and figures stand above the tab chooser, so they stay in view
    // whichever tab is open; just the body below it changes.
    return std::move(column)
        .child(header_lines(view, status))
        .child(control_row(view, status))
        .child(operation_blocks(view))
        .child(stat_tiles(view, status))
        .child(tab_strip(view, {{sp::ServerTab::Overview, i18n::tr_key("Overview")},
                                    {sp::ServerTab::Players, i18n::tr_key("Players")},
                                    {sp::ServerTab::Settings, i18n::tr_key("Settings")},
                                    {sp::ServerTab::Backups, i18n::tr_key("Backups")}}))
        .child(std::move(body));
}

namespace {

// The picture of a game mode, built into the program, where no copied world lends its
// own; a mode outside the table takes survival's.
Element mode_picture(std::string const& mode) {
    auto const& pictures = glass_ui::server_dialog_pictures();
    // The numbers are places in the table of pictures: 0 survival, 1 creative, 2 adventure.
    // Reordering that table means changing this line too.
    std::size_t index = mode == "creative" ? 1 : mode == "adventure" ? 2 : 0;
    return ui::img(pictures[index]).id("create-mode-picture").size_full().object_fit(ui::ObjectFit::Cover);
}

// The glass dialog's summary of what Create will make, beside the form.
Element create_aside(ServersView const& view) {
    // Needs an open form: the state is dereferenced without a test, which `server_dialog` makes
    // before it comes here. The summary is worked out anew each frame from the form and its
    // fields, so it follows the typing.
    auto summary = sp::create_summary(*view.page.server_dialog_state, view.fields);
    // 304 px is the aside's 360 less its padding of 28 on both sides. The hidden overflow cuts the
    // picture to the rounded corners.
    auto picture = div().id("create-picture").w(304).h(190).flex_shrink_0().rounded(18).overflow_hidden();
    // The summary's own picture comes first; without one the game mode's picture fills the same
    // box, cropped in the same way.
    picture = summary.picture
                  ? std::move(picture).child(ui::img(summary.picture).size_full().object_fit(ui::ObjectFit::Cover))
                  : std::move(picture).child(mode_picture(view.page.server_dialog_state->game_mode));
    // A window too low for the whole column scrolls it rather than squeezing its lines.
    return div().id("create-aside").flex_col().gap(12).w(360).flex_shrink_0().h_full().p(28).bg(glass_ui::ink(0.035f))
        .overflow_y_scroll()
        .child(glass_ui::text(tr("New server"), 13, ui::FontWeight::Medium, 0.55f).flex_shrink_0())
        .child(std::move(picture))
        .child(glass_ui::text(summary.title, 30, ui::FontWeight::Semibold, 1).id("create-summary-title").flex_shrink_0()
                   .font_family("Bricolage Grotesque Display").truncate())
        .child(glass_ui::text(summary.settings, 14, ui::FontWeight::Normal, 0.65f).id("create-summary-settings").flex_shrink_0()
                   .line_height(ui::line_px(21)))
        .child(glass_ui::text(summary.world, 14, ui::FontWeight::Normal, 0.5f).id("create-summary-world").flex_shrink_0().truncate())
        .child(div().flex_1())
        .child(glass_ui::text(tr("Everything has a default: tick the EULA and Create makes a friends-only survival "
                                 "world. You can change all of it later, from the server's Settings tab."),
                              13, ui::FontWeight::Normal, 0.5f)
                   .flex_shrink_0().line_height(ui::line_px(20)));
}

}  // namespace

std::optional<Element> server_dialog(ServersView const& view, ui::Window& window) {
    // Tested before anything else, as the parts of the dialog built below dereference this state.
    // The caller draws no layer at all when it is empty.
    if (!view.page.server_dialog_state) return std::nullopt;
    auto const& palette = view.shared.palette;
    // The layer covers the whole window and stops mouse presses from going further, so the page
    // underneath does not react while the dialog is open.
    auto layer = div().id("create-dialog").absolute().top(0).left(0).size_full().flex().items_center().justify_center()
                     .on_any_mouse_down([](ui::MouseDownEvent const&, ui::EventContext& c) { c.stop_propagation(); })
                     // Escape closes the dialog from its fields too, as from its buttons.
                     .capture_key_down([page = view.links.page](ui::KeyDownEvent const& key, ui::EventContext& c) {
                         if (key.key != "escape") return;
                         // The key is caught on its way down to the focused field. It is swallowed
                         // just when the form did close; if the page is gone or the form refuses,
                         // the key travels on to whoever else listens.
                         auto taken = page.update([](sp::ServersPage& servers) { return server_page_escape(servers); });
                         if (!taken || !*taken) return;
                         c.stop_propagation();
                         c.window().refresh();
                     });
    if (palette.glass) {
        bool adding = view.page.adding_server_folder;
        // The scrim is the area around the card, and a click on it closes the form. During a
        // creation it is still drawn, but without its click.
        auto scrim = div().id("create-scrim").absolute().top(0).left(0).size_full().bg(glass_ui::scrim_colour());
        // Not while a creation runs: its result would have nowhere to show.
        if (!adding) {
            scrim = std::move(scrim).on_click(clicked(edit(view, [](sp::ServersPage& servers, ServersLinks const&) { sp::close_create_form(servers); })));
        }
        // The order of the children is the order of drawing: the backdrop at the bottom, the scrim
        // over it, the card on top. The card grows with the window up to 1180 by 840 px, inside a
        // margin of 24.
        return std::move(layer).p(24)
            .child(div().absolute().top(0).left(0).size_full().child(scenery::glass::backdrop_layer(0)))
            .child(std::move(scrim))
            .child(glass_ui::dialog_panel(28).relative().id("create-card").w_full().max_w(1180).h_full().max_h(840)
                       .overflow_hidden().flex_row()
                       .child(create_aside(view))
                       .child(server_dialog_glass(view, window)));
    }
    // There is no scrim in this look, so nothing here closes the form when the space beside the
    // card is clicked. The card is held to the layer's height, and its form does the scrolling.
    return std::move(layer).py(24).px(32)
        .child(blocks::panel(palette).relative().id("create-card").flex_col().w_full().max_w(640).max_h(ui::pct(100)).p(28)
                   .child(blocks_create_form(view, window)));
}

bool server_page_escape(sp::ServersPage& page) {
    // False tells the caller that the key was not used here, either because no form is open or
    // because a creation is running and the form has to stay. True means that the form was closed,
    // and the caller then redraws.
    if (!page.server_dialog_state || page.adding_server_folder) return false;
    sp::close_create_form(page);
    return true;
}

}  // namespace varneth::servers_view
