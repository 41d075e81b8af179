/*
 * Builds the parts of the servers page that show one hosted server: problems and progress, the
 * console, the players, the settings and the backups. The panel functions read a ServersView and
 * return elements, keeping no state of their own. Changes go the other way: a button's handler
 * passes through clicked() and edit() into an update of the ServersPage, where it sets page fields
 * or calls an sp:: function, and then the window refreshes. Handlers run after the panel was
 * built, so they carry copies of the links, names and values they need. The panels share a few
 * page fields as gates: server_busy holds back actions that would collide, while server_config and
 * background_service tell whether the server has given its settings yet.
 */
#include "window/servers/servers_view/server_panels.hpp"

#include <algorithm>
#include <charconv>
#include <span>

#include <nlohmann/json.hpp>

#include "game/versions/prepared_data.hpp"
#include "servers/hosting/server_lifecycle.hpp"
#include "services/i18n/i18n.hpp"
#include "window/kit/blocks/blocks.hpp"
#include "window/kit/widgets/entry_rows.hpp"
#include "window/kit/widgets/notices.hpp"
#include "window/kit/widgets/select.hpp"
#include "window/kit/widgets/server_worker.hpp"
#include "window/kit/widgets/small_helpers.hpp"

namespace varneth::servers_view::detail {

using ui::div;
using ui::Element;
namespace sp = servers_page;

// Puts the translation into a string of its own, so callers can join it to other text with + or
// move it into an element.
std::string tr(std::string_view text) { return std::string(i18n::tr(text)); }

// Turns a change of the page into a click that can run later. The closure takes its own copy of
// the links and the action, not a reference to the view, and the action receives the page in a
// form it may change only inside the update. The click returns nothing, so an action that needs to
// tell the user something has to write it to the page.
Click edit(ServersView const& view, PageAction action) {
    return [links = view.links, action = std::move(action)] {
        best_effort(links.page.update([&](sp::ServersPage& page) { action(page, links); }));
    };
}

// Fits a plain Click to the handler type elements expect. The click runs first and the refresh
// second, so that the redraw already sees what the click changed. Handlers that don't come through
// here must ask for the refresh themselves, as the one in server_setting_choice does.
std::function<void(ui::ClickEvent const&, ui::EventContext&)> clicked(Click click) {
    return [click = std::move(click)](ui::ClickEvent const&, ui::EventContext& context) {
        click();
        context.window().refresh();
    };
}

// A disabled button is faded, leaves the tab order and gets no handler at all, so its click is
// dropped and may be empty, as for "Checking…" in the updates section. Labels are passed in
// English; one that is already translated goes through widgets::translated_button instead, as in
// server_problem_panel.
Element action_button(ServersView const& view, std::string const& id, std::string_view label, widgets::ButtonKind kind,
                      bool enabled, Click click) {
    auto button = widgets::button(id, label, kind, view.shared.palette);
    if (!enabled) return std::move(button).opacity(0.4f).no_tab_stop();
    return std::move(button).on_click(clicked(std::move(click)));
}

namespace {

// "Save" beside a text field: submits the field as Enter in it would.
Element save_field_button(ServersView const& view, std::string const& id, line_edit::Field field) {
    // The click carries the field's id and not its text, so what is typed after this button was
    // built still counts when it is pressed.
    return action_button(view, id, "Save", widgets::ButtonKind::Secondary, true,
                         [window = view.links.window, field] { window.submit_field(field); });
}

}  // namespace

// Returns a bare element, so a caller can go on chaining: the busy line adds an id, and the intro
// of the settings adds an id and a margin.
Element caption(ServersView const& view, std::string text, ui::Rgba colour) {
    (void)view;
    return widgets::type_text("caption").text_color(colour).child(ui::text(std::move(text)));
}

// With no details the result is empty, so the caller adds no child and the column gets no stray
// gap. The details are shown as they are, without translation, unlike the problem's own sentence.
std::optional<Element> problem_details(ServersView const& view) {
    auto const& details = view.page.server_problem_details;
    if (!details) return std::nullopt;
    return widgets::details_line(*details, view.shared.palette);
}

namespace {

// A card with a small coloured square and a text, used for problems, notices and warnings, which
// differ only in the colour. The text must arrive translated. The square may not shrink, while the
// text may become narrower than its content (min_w of 0), so a long sentence wraps inside the card
// instead of pushing it wider.
Element note_block(ServersView const& view, std::string const& id, std::string text, ui::Rgba colour) {
    auto const& palette = view.shared.palette;
    auto box = blocks::card(palette, palette.metrics().card_radius).id(id).flex_row().items_center().gap(12).p(16).w_full();
    return std::move(box)
        .child(div().w(6).h(6).flex_shrink_0().bg(colour))
        .child(widgets::type_text("ui").flex_1().min_w(0).text_color(palette.ink().rgba()).child(ui::text(std::move(text))));
}

}  // namespace

// Gives the label already translated, because the port has to be filled in after translation: a
// UsePort fix with value 25570 reads "Use port 25570". The other kinds don't use the value. A new
// kind needs its own case here, or its button has no text.
std::string fix_label(sp::ProblemFix const& fix) {
    switch (fix.kind) {
        case sp::FixKind::UsePort: return i18n::tr_with("Use port {port}", {{"port", std::to_string(fix.value)}});
        case sp::FixKind::PrepareFiles: return tr("Prepare the game files");
        case sp::FixKind::AcceptEula: return tr("I agree to the EULA");
        case sp::FixKind::OpenLogs: return tr("Open the logs");
    }
    // Reached only by a kind that no case above names.
    return {};
}

// The problem and its fix are cleared as a pair. A fix left behind would stay hidden while there
// is no problem, then turn up as a button under the next one.
void dismiss_server_problem(sp::ServersPage& servers, ServersLinks const&) {
    servers.server_problem.reset();
    servers.server_problem_fix.reset();
}

// Game files that were never prepared are prepared by a play on the Home page, where
// its progress shows; the page's own fix only copies files that are ready.
void run_problem_fix(ServersLinks const& links) {
    // The version and whether its files are ready are looked up before the page update starts, and
    // the update then works with these two results.
    auto version = links.window.selected_version();
    // No selected version counts as not prepared; the && also keeps the lookup from dereferencing
    // an empty version.
    bool prepared = version && versions::cached_version_resources(*version);
    // The update's answer says what is left to do: true when the game files must be prepared
    // through the window, false when the fix was handed to sp::apply_problem_fix here.
    auto prepare = links.page.update([&](sp::ServersPage& page) {
        auto const& fix = page.server_problem_fix;
        // Only a PrepareFiles fix with files that aren't ready gets past this test. A port, EULA
        // or logs fix goes to apply_problem_fix, and so does PrepareFiles once the files are
        // there.
        if (!fix || fix->kind != sp::FixKind::PrepareFiles || prepared) {
            best_effort(links.fields.update([&](line_edit::TextFields& fields) {
                sp::apply_problem_fix(page, fields, version, links.post);
            }));
            return false;
        }
        // The work moves to another page, so the problem, its fix and the create form are all
        // cleared away before leaving.
        page.server_problem.reset();
        page.server_problem_fix.reset();
        sp::close_create_form(page);
        return true;
    });
    // Runs after the page update has returned, so the window isn't called from inside it. The
    // first test covers an update that gave no answer, the second reads the answer itself.
    if (prepare && *prepare) links.window.prepare_game_files();
}

// Why the selected server can't start, with the button that fixes it (when there is a
// fix) and "Dismiss"; none while there is no problem.
std::optional<Element> server_problem_panel(ServersView const& view) {
    auto const& page = view.page;
    auto const& palette = view.shared.palette;
    if (!page.server_problem) return std::nullopt;
    auto problem = div().id("server-problem").flex_col().gap(8).w_full()
                       .child(note_block(view, "server-problem-text", tr(*page.server_problem), palette.danger.rgba()));
    if (auto details = problem_details(view)) problem = std::move(problem).child(std::move(*details));
    auto buttons = div().flex_row().gap(8);
    // A problem without a known fix still gets the row of buttons, with "Dismiss" alone in it.
    if (page.server_problem_fix) {
        // The fix's label is already translated (it may carry a port). The secondary button's own fill is the action fill.
        auto fix = widgets::translated_button("problem-fix", fix_label(*page.server_problem_fix),
                                              widgets::ButtonKind::Secondary, palette);
        // A fix run while another operation of the server runs would race it, so it waits.
        fix = page.server_busy ? std::move(fix).opacity(0.4f).no_tab_stop()
                               : std::move(fix).on_click(clicked([links = view.links] { run_problem_fix(links); }));
        buttons = std::move(buttons).child(std::move(fix));
    }
    // "Dismiss" stays live while the server is busy: it only clears two page fields and starts
    // nothing that could collide.
    buttons = std::move(buttons).child(action_button(view, "problem-dismiss", "Dismiss", widgets::ButtonKind::Ghost,
                                                     true, edit(view, dismiss_server_problem)));
    return std::move(problem).child(std::move(buttons));
}

// Stacks what is going on with the server: progress, problem, notice and pending restart, in that
// order. The four are tested separately, so several can show at once, and with none of them the
// column is empty.
Element operation_blocks(ServersView const& view) {
    auto const& page = view.page;
    auto const& palette = view.shared.palette;
    auto column = div().flex_col().gap(10).w_full();
    if (page.server_busy) {
        // Only the newest note follows the operation's label. With the label "Backing up" and the
        // notes "a" and "b", the line reads "Backing up… b"; without notes it ends after the
        // ellipsis.
        std::string line = *page.server_busy + "… ";
        if (!page.server_notes.empty()) line += page.server_notes.back();
        // The progress bar gets no fraction, since an operation here reports notes and not a share
        // of work done.
        column = std::move(column).child(div().id("server-busy").flex_col().gap(8).w_full()
                                             .child(div().id("bar").flex_row().w_full()
                                                        .child(widgets::progress_bar(std::nullopt, palette)))
                                             .child(caption(view, line, palette.ink_soft().rgba()).id("server-busy-line")));
    }
    if (auto problem = server_problem_panel(view)) column = std::move(column).child(std::move(*problem));
    if (page.server_notice) {
        column = std::move(column).child(note_block(view, "server-notice", *page.server_notice, palette.success.rgba()));
    }
    auto status = sp::selected_server_status(page);
    // Changed settings wait for a restart only while the server is up. A stopped one reads them at
    // its next start, so the warning would have nothing to ask for.
    if (!page.restart_pending.empty() && status.phase != "stopped") {
        // restart_notice takes a vector, so the keys are copied out of the page's own container in
        // the order it gives them.
        std::vector<std::string> keys(page.restart_pending.begin(), page.restart_pending.end());
        column = std::move(column).child(
            div().flex_col().gap(8).w_full()
                .child(note_block(view, "restart-pending", widgets::restart_notice(keys), palette.warning.rgba()))
                .child(action_button(view, "restart-apply", "Restart now", widgets::ButtonKind::Secondary,
                                     !page.server_busy, edit(view, [](sp::ServersPage& servers, ServersLinks const& l) {
                                         sp::restart_hosted_server(servers, l.post);
                                     }))));
    }
    return column;
}

// The scrolling log of the server, with the height and padding chosen by the caller. The same
// scroll state goes to the well and to the virtual list inside it, which is how the list knows
// what blocks are in view.
Element console_lines(ServersView const& view, float height, float padding) {
    auto const& palette = view.shared.palette;
    auto const& page = view.page;
    auto inks = widgets::console_inks(palette);
    auto highlight = inks.sent;
    auto ink = inks.text;
    auto lines = widgets::console_well(palette).id("server-console").flex_col().w_full().h(height).overflow_y_scroll().p(padding)
                     .font_family("Geist Mono").text_size(12).track_scroll(page.server_console_scroll);
    // Only the blocks of lines near the view are built: a full console stays a short
    // list. What the player sent ("> …") stands out in the highlight colour.
    auto const& console = page.server_console;
    // Rounds up, so that a last block that isn't full still counts. With blocks of 50 lines, 120
    // lines give (120 + 49) / 50 = 3 blocks, and 100 lines give 149 / 50 = 2.
    auto blocks = (console.size() + sp::k_console_block_lines - 1) / sp::k_console_block_lines;
    // The block builder keeps a reference to the console's lines instead of copying them all, so
    // it may run only while those lines exist. The two colours are copied.
    return std::move(lines).child(ui::virtual_list(
        page.console_rows, page.server_console_scroll, blocks, {},
        [&console, highlight, ink](std::size_t block) {
            auto first = block * sp::k_console_block_lines;
            auto last = std::min(first + sp::k_console_block_lines, console.size());
            std::string text;
            std::vector<ui::TextRun> runs;
            for (auto i = first; i < last; ++i) {
                // The line break goes before each line but the first, so a block doesn't end in an
                // empty line that would show as a gap between blocks.
                if (i > first) text += '\n';
                // Measured after the line break was added, so the coloured run covers the line and
                // nothing before it. Run bounds are byte offsets into the block's text, not counts
                // of characters.
                auto start = text.size();
                text += console[i];
                if (console[i].starts_with("> ")) runs.push_back({.start = start, .end = text.size(), .color = highlight});
            }
            // Text outside the runs takes the ordinary console ink, so only the sent lines need a
            // run.
            return ui::styled_text(std::move(text), std::move(runs)).text_color(ink);
        },
        0));
}

// The console panel: a header, the log and the command line. The log depends on whether there are
// lines and the command line on whether the server is up, so the two change independently.
Element server_console_blocks(ServersView const& view, hosting::ServerStatus const& status, ui::Window& window) {
    auto const& palette = view.shared.palette;
    auto const& page = view.page;
    // Any phase other than "stopped" counts, so the command field is there as soon as the server
    // leaves that phase.
    bool running = status.phase != "stopped";
    auto divider = palette.edge().rgba();
    auto header = div().flex_row().items_center().h(40).px(20).w_full().border_b(1).border_color(divider)
                      .child(widgets::label(tr("Console")));
    // The choice rests on the lines and not on the phase, so a log that is still held stays
    // readable after the server has stopped.
    Element log = div();
    if (!page.server_console.empty()) {
        // The padding of 12 stays above and below, while the sides get 20 to line the text up with
        // the header.
        log = console_lines(view, 240, 12).px(20).line_height(ui::line_px(19));
    } else {
        // Uses the height, padding, font and line height of the real log, so the panel doesn't
        // jump when the first line arrives.
        log = div().id("server-console").flex_col().w_full().h(240).py(12).px(20).font_family("Geist Mono").text_size(12)
                  .line_height(ui::line_px(19)).bg(palette.well.rgba()).text_color(palette.ink_muted().rgba())
                  .child(ui::text(running ? tr("Waiting for the server's log\u2026")
                                          : tr("The server's log shows here while it runs."))
                             .id("placeholder"));
    }
    auto command = div().id("server-command").flex_row().items_center().gap(12).py(4).px(8).w_full().border_t(1)
                       .border_color(divider)
                       .child(div().pl(12).font_family("Geist Mono").text_size(12).text_color(palette.accent_ink().rgba())
                                  .child(ui::text("\u203a")));
    // A server that is down gets a sentence in place of the field, rather than a faded field, so
    // there is nothing to type into that could not be sent.
    if (running) {
        command = std::move(command).child(
            launcher::text_input(view.fields, view.shared.palette, view.links.context, line_edit::Field::ServerConsole, "Type a command: say Hello, time set day, gamemode creative Alex…",
                       window, 520)
                .flex_1().min_w(0).font_family("Geist Mono").text_size(12));
    } else {
        command = std::move(command).child(
            div().id("server-command-idle").flex_row().items_center().h(36).px(12).text_size(12)
                .text_color(palette.ink_muted().rgba())
                .child(ui::text(tr("Start the server to type commands"))));
    }
    return blocks::panel(palette).id("server-console-panel").flex_col().overflow_hidden().w_full()
        .child(std::move(header))
        .child(std::move(log))
        .child(std::move(command));
}

namespace {

// Runs a one-off command of the server's program, with a translated label for the progress line.
// The arguments are separate words, so a name stays one argument; sp::send_server_command, used
// for kick, ban and pardon, takes one whole console line instead.
void program_action(sp::ServersPage& servers, ServersLinks const& l, std::string label, std::vector<std::string> args) {
    sp::run_server_command(servers, std::move(label), std::move(args), l.post);
}

}  // namespace

// A square tile with the player's face, or the bare tile when there is none. The corner grows with
// the size: with a share of 0.25 and a face corner of 2, a tile of 28 gets a radius of 28 * 0.25 +
// 2 = 9.
Element player_face(ServersView const& view, ui::ElementId id, std::string const& uuid, float size) {
    auto const& palette = view.shared.palette;
    auto box = div().id(id).w(size).h(size).flex_shrink_0().overflow_hidden()
                   .rounded(size * palette.metrics().tile_corner_share + palette.metrics().face_corner).bg(palette.tile_fill.rgba());
    // One picture sampled without smoothing: 64 separate squares at fractional
    // positions would blend the frame into every seam and stripe the face.
    auto const& faces = view.page.player_faces;
    // Two cases leave the bare tile: a uuid that isn't in the map, and one whose entry holds no
    // picture. Both must be tested before the picture is used.
    if (auto found = faces.find(uuid); found != faces.end() && found->second) box = std::move(box).child(ui::img(found->second).id("face").size_full().nearest_sampling());
    return box;
}

// Three lists in one column: who is online, who may join, and who is banned. The names come from
// the server's status and its lists, so each row checks its name before offering buttons that put
// it in a command.
Element players_panel(ServersView const& view, ui::Window& window) {
    auto const& palette = view.shared.palette;
    auto const& page = view.page;
    auto status = sp::selected_server_status(page);
    bool stopped = status.phase == "stopped";
    // Two gates are used below. Changes to operators and to the list of allowed players run as
    // operations of their own and need the server not to be busy; kick, ban and unban are lines
    // for the server's console and need it not to be stopped.
    bool idle = !page.server_busy;
    auto const& lists = page.player_lists;
    // Only a name Minecraft allows is ever put into a command; others are shown alone.
    auto op_button = [&](std::string const& id, std::string const& name) {
        // Read when the panel is built, and it decides both the label and the command. A click
        // therefore does what its label said, even if the lists have changed since.
        bool op = sp::is_operator(lists, name);
        return action_button(view, id, op ? "Remove operator" : "Make operator", widgets::ButtonKind::Ghost, idle,
                             edit(view, [name, op](sp::ServersPage& servers, ServersLinks const& l) { program_action(servers, l, tr("Changing operators"), {op ? "deop" : "op", name}); }));
    };
    auto column = div().id("server-players").flex_col().gap(10).w_full()
                      .child(widgets::group_heading(
                          i18n::tr_with("Online now ({count})", {{"count", std::to_string(status.players.size())}}), palette));
    if (status.players.empty()) {
        column = std::move(column).child(caption(view, stopped ? tr("The server is stopped.") : tr("Nobody is playing right now."),
                                                 palette.ink_muted().rgba()));
    }
    // Rows take their place for an id: a name in a file may hold any character.
    std::size_t row = 0;
    for (auto const& player : status.players) {
        std::optional<std::string> note;
        bool op = sp::is_operator(lists, player.name);
        auto ping = player.ping ? i18n::tr_with("{ms} ms ping", {{"ms", std::to_string(*player.ping)}}) : std::string();
        // An operator with a ping of 42 gets "Operator · 42 ms ping", an operator without one gets
        // "Operator", another player gets the ping alone, and with neither there is no note.
        if (op) note = player.ping ? i18n::tr_with("Operator · {ping}", {{"ping", ping}}) : tr("Operator");
        else if (player.ping) note = ping;
        auto controls = div().flex_row().gap(6);
        // Only a name Minecraft allows goes into a command the buttons send.
        if (hosting::check_player_name(player.name)) {
            // Only a reference, but the click closures below capture the name by value, so they
            // don't depend on the player list living on.
            auto const& name = player.name;
            controls = std::move(controls)
                           .child(op_button("online-op-" + name, name))
                           .child(action_button(view, "online-kick-" + name, "Kick", widgets::ButtonKind::Ghost, !stopped,
                                                edit(view, [name](sp::ServersPage& servers, ServersLinks const& l) { sp::send_server_command(servers, "kick " + name, l.post); })))
                           .child(action_button(view, "online-ban-" + name, "Ban", widgets::ButtonKind::Ghost, !stopped,
                                                edit(view, [name](sp::ServersPage& servers, ServersLinks const& l) { sp::send_server_command(servers, "ban " + name, l.post); })));
        }
        // The face takes the row number before the row itself moves it on, so both ids of a player
        // carry the same number. The count runs on through the lists below.
        auto face = player_face(view, ui::ElementId("online-face", row), player.uuid, palette.metrics().player_face_size);
        column = std::move(column).child(
            widgets::person_row(palette, ui::ElementId("online", row++), player.name, note, std::move(controls), std::move(face)));
    }

    // Settings are compared as text: only "true" counts as on, and any other text shows the toggle
    // as off.
    bool friends_only = sp::server_setting_text(page, "server.whitelist") == "true";
    // The click queues the opposite of the state shown when the toggle was built, not of whatever
    // is stored at that moment, so two quick clicks on the same toggle ask for the same thing.
    auto friends = widgets::toggle("friends-only", friends_only, palette).on_click(clicked(edit(view, [friends_only](sp::ServersPage& servers, ServersLinks const& l) {
        sp::queue_server_setting(servers, "server.whitelist", friends_only ? "false" : "true", l.post);
    })));
    column = std::move(column)
                 .child(widgets::group_heading(tr("Who may join"), palette))
                 .child(widgets::setting_row(tr("Friends only"),
                                             friends_only ? tr("On: only the players below can join.")
                                                          : tr("Off: anyone who has the address can join."),
                                             std::move(friends), palette))
                 .child(div().flex_row().items_center().gap(8)
                            .child(launcher::text_input(view.fields, view.shared.palette, view.links.context, line_edit::Field::PlayerToAdd, "A player's name", window, 240))
                            .child(action_button(view, "player-add", "Let in", widgets::ButtonKind::Secondary, idle,
                                                 [window = view.links.window] { window.submit_field(line_edit::Field::PlayerToAdd); })));
    // The fields record one refused field with one message, so the message belongs here only when
    // that field is this one.
    if (view.fields.invalid_field == line_edit::Field::PlayerToAdd) {
        column = std::move(column).child(caption(view, view.fields.invalid_message, palette.danger.rgba()));
    }
    // One row under "Who may join", merged from the allow list and the operators, because an
    // operator can join without being on the list.
    struct Joiner {
        std::string name;
        bool allowed = false;  // on the allow list, with the list's uuid
        std::string uuid;
    };
    std::vector<Joiner> joiners;
    // The allow list goes first, so someone on both lists keeps the uuid and the "Remove" button
    // that only this list can give.
    for (auto const& allowed : lists.allowed) joiners.push_back({allowed.name, true, allowed.uuid});
    for (auto const& op : lists.operators) {
        // A list holding just this operator lets sp::is_operator do the comparison, so names match
        // here by the same rule as in the rest of the panel. With Alex and Sam allowed and Sam and
        // Kim operators, the rows are Alex, Sam and Kim, and only Kim is marked as not listed.
        sp::PlayerLists just{.operators = {op}};
        bool listed = std::any_of(joiners.begin(), joiners.end(), [&](auto const& j) { return sp::is_operator(just, j.name); });
        if (!listed) joiners.push_back({op, false, {}});
    }
    for (auto const& [name, allowed, uuid] : joiners) {
        bool op = sp::is_operator(lists, name);
        std::optional<std::string> note;
        // The second wording explains why a name appears that the allow list doesn't hold.
        if (op) note = allowed ? tr("Operator: can run every command") : tr("Operator (not on the list: can join anyway)");
        auto controls = div().flex_row().gap(6);
        if (hosting::check_player_name(name)) {
            controls = std::move(controls).child(op_button("allowed-op-" + name, name));
            // "Remove" takes a name off the allow list, so an operator who isn't on it gets only
            // the operator button.
            if (allowed) {
                controls = std::move(controls).child(action_button(
                    view, "allowed-remove-" + name, "Remove", widgets::ButtonKind::Ghost, idle,
                    edit(view, [name](sp::ServersPage& servers, ServersLinks const& l) { program_action(servers, l, tr("Updating the list"), {"whitelist", "remove", name}); })));
            }
        }
        // An operator only in the operators' file has no uuid: an empty square keeps the names in line.
        auto face = player_face(view, ui::ElementId("allowed-face", row), uuid, 28);
        column = std::move(column).child(
            widgets::person_row(palette, ui::ElementId("allowed", row++), name, note, std::move(controls), std::move(face)));
    }
    // Without bans the column ends here, heading and hint included.
    if (lists.banned.empty()) return column;
    column = std::move(column).child(widgets::group_heading(tr("Banned"), palette));
    for (auto const& name : lists.banned) {
        auto controls = div().flex_row();
        // A name that fails the check is still listed, so the ban can be seen, but it gets no
        // button, because the name would become part of a console line.
        if (hosting::check_player_name(name)) {
            controls = std::move(controls).child(action_button(
                view, "unban-" + name, "Unban", widgets::ButtonKind::Ghost, !stopped,
                edit(view, [name](sp::ServersPage& servers, ServersLinks const& l) { sp::send_server_command(servers, "pardon " + name, l.post); })));
        }
        column = std::move(column).child(widgets::person_row(palette, ui::ElementId("banned", row++), name, std::nullopt, std::move(controls)));
    }
    // Gives the reason for the faded "Unban" buttons above.
    if (stopped) column = std::move(column).child(caption(view, tr("Start the server to unban someone."), palette.ink_muted().rgba()));
    return column;
}

namespace {

// One setting of a server with its control, on the Settings tab and in the updates
// section. The label and the error are English and translated here; the description is
// shown as given.
Element server_setting_row(ServersView const& view, std::string label, std::string description,
                           std::optional<std::string> error, Element control) {
    // An error is translated only when there is one; an empty optional stays empty and the row
    // shows no warning.
    if (error) error = tr(*error);
    return widgets::refusable_setting_row(tr(label), std::move(description), std::move(error), std::move(control),
                                          view.shared.palette);
}

// The Settings tab's rows: a refusal of what was typed is the row's warning.
Element setting_row(ServersView const& view, std::string title, std::string description, Element control,
                      std::optional<std::string> refusal = std::nullopt) {
    return server_setting_row(view, std::move(title), std::move(description), std::move(refusal), std::move(control));
}

// A setting's chooser: the option whose stored value is the setting's text is the chosen
// one (none when the text names no option); choosing queues the option's value.
Element server_setting_choice(ServersView const& view, std::string const& id, std::string const& key,
                              std::vector<std::pair<std::string, std::string>> const& options) {
    std::vector<widgets::SelectOption<std::string>> choices;
    // The first of each pair is the value that gets stored and compared, the second is the label
    // shown, so a label can change without touching the server's settings.
    for (auto const& [value, label] : options) choices.push_back({value, label});
    return widgets::select<std::string>(id, choices, sp::server_setting_text(view.page, key), view.shared.palette,
                                        [links = view.links, key](std::string const& value, ui::Window& window) {
                                            // The link, the key and the picked value are all this
                                            // needs: the picked value comes as an argument, so
                                            // nothing is read from the view it was built with.
                                            best_effort(links.page.update([&](sp::ServersPage& servers) {
                                                sp::queue_server_setting(servers, key, value, links.post);
                                            }));
                                            // This handler isn't wrapped in clicked(), so without
                                            // this call the chooser would go on showing the old
                                            // option until something else redraws the window.
                                            window.refresh();
                                        });
}

// One step button of a setting's stepper, aimed at `target`: live only when the target
// lies in the range and differs from the current value.
Element stepper_step_button(ServersView const& view, std::string const& key, std::int64_t target, std::int64_t low,
                            std::int64_t high, std::int64_t value, bool more) {
    // For a range of 1 to 100 and a value of 100, the more button aims at 101 and is faded while
    // the less button aims at 99 and works; at 1 it is the other way round.
    bool enabled = target >= low && target <= high && target != value;
    // The key makes the id unique among the steppers, as in "server.max_players-more".
    auto button = widgets::step_button(key + (more ? "-more" : "-less"), more, view.shared.palette);
    if (!enabled) return std::move(button).opacity(0.4f).no_tab_stop();
    // The click carries the target number and not a step, so a second click before the redraw
    // queues the same value again instead of going past what the user saw.
    return std::move(button).on_click(clicked(edit(view, [key, target](sp::ServersPage& servers, ServersLinks const& l) {
        sp::queue_server_setting(servers, key, std::to_string(target), l.post);
    })));
}

// The less and more buttons around a whole-number setting, inside its range; a text
// that is no whole number counts as 0.
Element server_setting_stepper(ServersView const& view, std::string const& key, std::int64_t low, std::int64_t high) {
    // The number shown and both targets come from this one reading, so the buttons fit the value
    // between them.
    auto value = sp::setting_integer(sp::server_setting_text(view.page, key));
    return div().flex_row().items_center().gap(8)
        .child(stepper_step_button(view, key, value - 1, low, high, value, false))
        .child(widgets::type_text("ui").w(44).text_center().text_color(view.shared.palette.ink().rgba())
                   .child(ui::text(std::to_string(value))))
        .child(stepper_step_button(view, key, value + 1, low, high, value, true));
}

// The Updates section of the Backups tab: the release the server runs, the update on
// offer or the check button, and how many older versions are kept.
Element server_updates_section(ServersView const& view) {
    auto const& page = view.page;
    auto status = sp::selected_server_status(page);
    // The offer is worked out from the server's status, the last check's result and the runtime
    // version. Its message is shown in each of the cases below; its tag decides whether there is
    // something to install.
    auto offer = sp::update_offer(status, page.update_check.get(), page.runtime_version);
    bool busy = page.server_busy.has_value();
    Element control;
    // An offer comes before a check that is still running, so a known update stays available.
    // After that comes the running check, and last the button that starts one.
    if (offer.tag) {
        control = action_button(view, "update-now", "Update now", widgets::ButtonKind::Primary, !busy,
                                edit(view, [tag = *offer.tag](sp::ServersPage& servers, ServersLinks const& l) { sp::update_hosted_server(servers, tag, l.post); }));
    } else if (page.checking_updates) {
        // Disabled, so the empty click is never called.
        control = action_button(view, "update-check", "Checking\u2026", widgets::ButtonKind::Secondary, false, {});
    } else {
        control = action_button(view, "update-check", "Check for updates", widgets::ButtonKind::Secondary, !busy,
                                edit(view, [](sp::ServersPage& servers, ServersLinks const& l) { sp::check_server_update(servers, l.post); }));
    }
    auto column = div().id("server-updates").flex_col().w_full()
                      .child(widgets::group_heading(tr("Updates"), view.shared.palette))
                      .child(server_setting_row(view, "This server's Varneth", offer.message, std::nullopt,
                                                std::move(control)));
    // The stepper appears only when the server's own settings hold updates.keep, so a program that
    // doesn't know the setting isn't offered it. The tests go from the outside in, and each one
    // makes the next legal: the key must be known to exist before it is read with [].
    if (page.server_config && page.server_config->is_object()) {
        auto updates = page.server_config->find("updates");
        if (updates != page.server_config->end() && updates->is_object() && updates->contains("keep") &&
            !(*updates)["keep"].is_null()) {
            column = std::move(column).child(server_setting_row(
                view, "Older versions kept",
                tr("Downloaded versions kept besides the one in use and the one an update can go back to."), std::nullopt,
                server_setting_stepper(view, "updates.keep", 0, 5)));
        }
    }
    return column;
}

// Deleting takes two steps: a button that opens the confirmation, then the server's name typed out
// in full. A refusal from sp::delete_refusal blocks both steps and is shown below them, so the
// reason can also be read when it arises with the confirmation already open.
Element delete_block(ServersView const& view, ui::Window& window) {
    auto const& palette = view.shared.palette;
    auto const& page = view.page;
    auto refusal = sp::delete_refusal(page);
    auto column = div().flex_col().gap(8);
    if (!view.page.delete_confirm_open) {
        column = std::move(column).child(action_button(view, "server-delete", "Delete server…",
                                                       widgets::ButtonKind::Secondary, !refusal, edit(view, [](sp::ServersPage& servers, ServersLinks const& l) {
                                                           servers.delete_confirm_open = true;
                                                           best_effort(l.fields.update([](line_edit::TextFields& fields) {
                                                               // Text left from an earlier confirmation is cleared,
                                                               // since a name that is still there would make the
                                                               // last button live at once.
                                                               fields.by_id(line_edit::Field::DeleteConfirmation).set_text("");
                                                               fields.pending_focus = line_edit::Field::DeleteConfirmation;
                                                               fields.focused_field = line_edit::Field::DeleteConfirmation;
                                                           }));
                                                       })));
    } else {
        auto const* entry = sp::selected_entry(page);
        // With no selected entry the name is empty, and the test below then matches nothing.
        std::string name = entry ? entry->name : std::string();
        auto typed = view.fields.text(line_edit::Field::DeleteConfirmation);
        // The typed text must equal the name exactly, capitals included: "alps" doesn't confirm
        // "Alps". The test for empty text is needed because an empty field would otherwise equal
        // the empty name of a missing entry.
        bool matches = !typed.empty() && typed == name;
        column = std::move(column)
                     .child(div().flex_row().items_center().gap(8)
                                .child(launcher::text_input(view.fields, view.shared.palette, view.links.context, line_edit::Field::DeleteConfirmation, "Server name", window, 225))
                                .child(action_button(view, "server-delete-confirm", "Move to trash",
                                                     widgets::ButtonKind::Secondary, !refusal && matches, edit(view, [](sp::ServersPage& servers, ServersLinks const& l) {
                                                         // The deletion needs the text fields as well as the
                                                         // page, so their update runs inside the page's own.
                                                         // The confirmation closes afterwards, whatever came
                                                         // of it.
                                                         best_effort(l.fields.update([&](line_edit::TextFields& text_fields) { sp::delete_selected(servers, text_fields, l.post); }));
                                                         servers.delete_confirm_open = false;
                                                     })))
                                .child(action_button(view, "server-delete-cancel", "Cancel", widgets::ButtonKind::Ghost,
                                                     true, edit(view, [](sp::ServersPage& servers, ServersLinks const&) { servers.delete_confirm_open = false; }))))
                     .child(caption(view, i18n::tr_with("Type {name} to confirm.", {{"name", name}}),
                                    palette.ink_muted().rgba()));
    }
    if (refusal) column = std::move(column).child(caption(view, *refusal, palette.ink_muted().rgba()));
    return column;
}

}  // namespace

// The Settings tab. Most values are read as text from the server's settings, and a change is
// queued under the same key; PvP and running in the background have no such key here and go
// through calls of their own.
Element server_settings_panel(ServersView const& view, ui::Window& window) {
    auto const& palette = view.shared.palette;
    auto const& page = view.page;
    // Without the server's own answer there is nothing true to show: either it has not
    // come back yet, or the server's program is too old to give its settings.
    if (!page.server_config) {
        // Background_service also tells whether the server has answered: while it is Pending the
        // settings may still come, and after that their absence means the program can't give them.
        // backups_panel reads the pair the same way.
        auto text = page.background_service == sp::Tristate::Pending
                        ? tr("Reading the settings…")
                        : tr("This server's Varneth is too old to show its settings here. Update it on the Backups tab, "
                             "then they appear.");
        return div().id("server-settings").flex_col().items_center().justify_center().py(32).w_full()
            .child(widgets::notice(std::move(text), palette));
    }
    bool running = sp::is_running(sp::selected_server_status(page));
    // Two notes close the descriptions: this one for settings the game reads only at its start,
    // and live_note for those a running server takes at once. They read alike when the server
    // isn't running.
    std::string restart_note = running ? tr("Saved now, used after a restart.") : tr("Used from the next start.");
    auto motd = div().flex_row().items_center().gap(8)
                    .child(launcher::text_input(view.fields, view.shared.palette, view.links.context, line_edit::Field::ServerMessage, "A Minecraft Server", window, 260))
                    .child(save_field_button(view, "motd-save", line_edit::Field::ServerMessage));
    auto port = div().flex_row().items_center().gap(8)
                    .child(launcher::text_input(view.fields, view.shared.palette, view.links.context, line_edit::Field::ServerPort, "25565", window, 100))
                    .child(save_field_button(view, "port-save", line_edit::Field::ServerPort));
    std::optional<std::string> port_error;
    // The message is copied only when the refused field is the port, so a refusal in another field
    // doesn't show here.
    if (view.fields.invalid_field == line_edit::Field::ServerPort) port_error = view.fields.invalid_message;
    std::string live_note = running ? tr("Applies at once.") : tr("Used from the next start.");
    // PvP is a rule of the world, so it can be read and changed only through a running server, and
    // only once its value has come back.
    bool pvp_enabled = running && page.pvp_rule != sp::Tristate::Pending;
    // While the rule can't be changed the toggle is drawn as on and faded, whatever the world
    // holds; its real value shows only when the toggle is live.
    auto pvp = widgets::toggle("pvp", !pvp_enabled || page.pvp_rule == sp::Tristate::On, palette);
    pvp = pvp_enabled ? std::move(pvp).on_click(clicked(edit(view, [](sp::ServersPage& servers, ServersLinks const& l) { sp::toggle_pvp(servers, l.post); })))
                      : std::move(pvp).opacity(0.4f).cursor(ui::Cursor::Arrow);
    bool online = sp::server_setting_text(page, "server.online_mode") == "true";
    auto online_toggle = widgets::toggle("online-mode", online, palette).on_click(clicked(edit(view, [online](sp::ServersPage& servers, ServersLinks const& l) {
        sp::queue_server_setting(servers, "server.online_mode", online ? "false" : "true", l.post);
    })));
    bool background_on = page.background_service == sp::Tristate::On;
    // Pending is neither on nor off, so the toggle waits until the state is known. It also waits
    // for a running operation, since installing or removing the service is one itself.
    bool background_enabled = !page.server_busy && page.background_service != sp::Tristate::Pending;
    auto toggle = widgets::toggle("background", background_on, palette);
    if (background_enabled) {
        toggle = std::move(toggle).on_click(clicked(edit(view, [background_on](sp::ServersPage& servers, ServersLinks const& l) {
            // The state captured when the toggle was built picks the command, so the click does
            // the opposite of what the user saw.
            if (background_on) {
                sp::run_server_command(servers, tr("Turning off running in the background"), {"service", "uninstall"},
                                      l.post);
            } else {
                sp::run_server_command(servers, tr("Setting it to run in the background"), {"service", "install"},
                                      l.post);
            }
        })));
    } else {
        toggle = std::move(toggle).opacity(0.4f).cursor(ui::Cursor::Arrow);
    }
    // Titles go in as English, because setting_row translates them. The descriptions are
    // translated here, since several are put together from a sentence and one of the two notes,
    // and are then shown as given.
    return div().id("server-settings").flex_col().w_full()
        .child(caption(view,
                       tr("Changes save as you make them. Those the game can't take while it runs wait for a restart, and "
                          "the page says so."),
                       palette.ink_muted().rgba())
                   .id("server-settings-intro")
                   .mb(8))
        .child(setting_row(view, "Message in the server list",
                             tr("What players see under the server's name (the MOTD).") + " " + restart_note, std::move(motd)))
        .child(setting_row(view, "Game mode", tr("For players who join for the first time.") + " " + live_note,
                             server_setting_choice(view, "set-mode", "world.game_mode",
                                        {{"survival", i18n::tr_key("Survival")}, {"creative", i18n::tr_key("Creative")}, {"adventure", i18n::tr_key("Adventure")}})))
        .child(setting_row(view, "Difficulty", live_note,
                             server_setting_choice(view, "set-difficulty", "world.difficulty",
                                        {{"peaceful", i18n::tr_key("Peaceful")}, {"easy", i18n::tr_key("Easy")}, {"normal", i18n::tr_key("Normal")}, {"hard", i18n::tr_key("Hard")}})))
        .child(setting_row(view, "Players can hurt each other (PvP)",
                             running ? tr("A rule of the world. Applies at once.")
                                     : tr("A rule of the world: start the server to change it."),
                             std::move(pvp)))
        .child(setting_row(view, "Most players at once", tr("Operators can always join.") + " " + restart_note,
                             server_setting_stepper(view, "server.max_players", 1, 100)))
        .child(setting_row(view, "View distance",
                             tr("How far players see, in chunks (2 to 32). Lower is lighter.") + " " + restart_note,
                             server_setting_stepper(view, "server.view_distance", 2, 32)))
        .child(setting_row(view, "Simulation distance",
                             tr("How far from players crops grow and mobs move, in chunks.") + " " + restart_note,
                             server_setting_stepper(view, "server.simulation_distance", 2, 32)))
        .child(setting_row(view, "Port",
                             tr("1024 to 65535. Friends type it after the address unless it's 25565.") + " " + restart_note,
                             std::move(port), port_error))
        .child(setting_row(view, "Check Minecraft accounts",
                             (online ? tr("On: players must own Minecraft and sign in with Microsoft.")
                                     : tr("Off: anyone can play under any name, so keep Friends only on.")) +
                                 " " + restart_note,
                             std::move(online_toggle)))
        .child(setting_row(view, "Run in the background and at login",
                             background_on ? tr("On: starts when you log in to this computer, keeps running when the "
                                                "launcher closes, and comes back by itself if the computer restarts.")
                                           : tr("Off: the server stops when you close the launcher."),
                             std::move(toggle)))
        .child(setting_row(view, "Delete server",
                             tr("Remove this server from Varneth and move its worlds, settings and backups to the trash."),
                             delete_block(view, window)));
}

// The Backups tab. Each way out of this function ends with the updates section, because a program
// too old to list its backups is exactly the one that needs it.
Element backups_panel(ServersView const& view) {
    auto const& palette = view.shared.palette;
    auto& page = view.page;
    // Backing up and restoring wait for a running operation, but not for the server to stop.
    bool idle = !page.server_busy;
    bool stopped = sp::selected_server_status(page).phase == "stopped";
    auto column = div().id("server-backups").flex_col().gap(20).w_full().child(
        div().flex_row().items_center().gap(16)
            .child(action_button(view, "backup-now", "Back up now", widgets::ButtonKind::Primary, idle, edit(view, [](sp::ServersPage& servers, ServersLinks const& l) {
                sp::run_server_command(servers, tr("Backing up"), {"backup"}, l.post);
            })))
            .child(caption(view,
                           stopped ? tr("Zips the world and the server's settings into its backups folder.")
                                   : tr("Players stay online: the world is saved, then zipped."),
                           palette.ink_muted().rgba())));
    // An answer has come but without settings, so there are no settings for the toggle to show.
    // While the answer is still pending the tab is built as usual.
    if (page.background_service != sp::Tristate::Pending && !page.server_config) {
        return std::move(column).child(widgets::type_text("ui").text_color(palette.ink().rgba()).child(ui::text(
            tr("This server's Varneth is too old to list its backups here: they're in its backups folder. Update it below."))))
            .child(server_updates_section(view));
    }
    bool automatic = sp::auto_backups_on(page);
    // Only on or off: the interval and the count kept stay the server's own.
    auto toggle = widgets::toggle("auto-backup", automatic, palette).on_click(clicked(edit(view, [automatic](sp::ServersPage& servers, ServersLinks const& l) {
        // Off is written as an interval of "0" under the key that holds the interval, so no second
        // setting has to be kept in step with it.
        sp::queue_server_setting(servers, "backups.every", automatic ? "0" : "6h", l.post);
    })));
    column = std::move(column).child(widgets::setting_row(
        tr("Back up automatically"),
        automatic ? i18n::tr_with("On: every {every} while the server runs, keeping the last {keep}. Backups you make yourself "
                                  "are never deleted.",
                                  {{"every", sp::server_setting_text(page, "backups.every")},
                                   {"keep", sp::server_setting_text(page, "backups.keep")}})
                  : tr("Off: only the backups you make."),
        std::move(toggle), palette));
    // The explanation comes once, above the list, as soon as a backup is picked and before its
    // second button is pressed.
    if (page.restore_confirmation) {
        column = std::move(column).child(note_block(
            view, "restore-info",
            tr("Restoring replaces the world with this backup. The world as it is now isn't deleted: it's moved into the "
               "backups folder. A running server stops and starts again with the restored world."),
            palette.warning.rgba()));
    }
    if (page.server_backups.empty()) {
        return std::move(column)
            .child(widgets::type_text("ui").text_color(palette.ink_soft().rgba()).child(ui::text(tr("No backup yet."))))
            .child(server_updates_section(view));
    }
    auto rows = div().flex_col().w_full();
    // Buttons and rows take their ids from the position in the list, so the backup's file name
    // doesn't have to serve as one.
    for (std::size_t i = 0; i < page.server_backups.size(); ++i) {
        auto const& backup = page.server_backups[i];
        auto label = sp::backup_label(backup.name);
        auto size = sp::backup_size(backup.bytes);
        // A backup of the kind "Manual" and the size "12 MB" gives "Manual · 12 MB"; without a
        // kind the size stands alone, with no separator before it.
        std::string second = label.kind.empty() ? size : label.kind + " · " + size;
        // Translated like the rest of the page, so the notice reads in the user's language.
        std::string done = i18n::tr_with("The world is back as it was on {when}. The one it replaced is in the backups folder.",
                                          {{"when", label.when}});
        // Compares an optional with a name: while nothing is picked it is false for each row, so
        // no separate test is needed.
        bool chosen = page.restore_confirmation == backup.name;
        // Restoring takes two presses of the same button. The first picks the backup, which turns
        // "Restore" into "Replace the world"; the second confirms. Both call sp::choose_restore
        // with the same name, so the page's restore_confirmation is what tells them apart here.
        auto buttons = div().flex_row().items_center().gap(8).child(action_button(
            view, "restore-" + std::to_string(i), chosen ? "Replace the world" : "Restore",
            chosen ? widgets::ButtonKind::Primary : widgets::ButtonKind::Ghost, idle, edit(view, [name = backup.name, done](sp::ServersPage& servers, ServersLinks const& l) {
                sp::choose_restore(servers, name, done, l.post);
            })));
        // "Cancel" only clears the pick, so it works even while the server is busy. It sits in the
        // picked row alone.
        if (chosen) {
            buttons = std::move(buttons).child(action_button(view, "restore-cancel", "Cancel", widgets::ButtonKind::Ghost,
                                                             true, edit(view, [](sp::ServersPage& servers, ServersLinks const&) { servers.restore_confirmation.reset(); })));
        }
        rows = std::move(rows).child(widgets::record_row(palette, ui::ElementId("backup", i), label.when, second, std::move(buttons)));
    }
    return std::move(column).child(std::move(rows)).child(server_updates_section(view));
}

// Switches the page to another server. The fields are left first, while the old server is still
// the selected one, so that leaving them can't act on the new one. Then sp::select_row needs both
// the fields and the page in a form it can change, hence one update inside the other.
void select_server_row(ServersLinks const& links, std::size_t index) {
    links.window.leave_server_fields();
    best_effort(links.fields.update([&](line_edit::TextFields& text_fields) {
        best_effort(links.page.update([&](sp::ServersPage& servers) { sp::select_row(servers, text_fields, index, links.post); }));
    }));
}

}  // namespace varneth::servers_view::detail
