/*
 * Draws the AI rows of the settings page and answers their clicks. The add command and the
 * connection test both go through `start_agent_job`, which claims `agent_busy`, runs the work on a
 * worker and sends the outcome back as a window task; `apply_agent_result` then frees the flag and
 * leaves the notice that `agents_section` draws. The No AI flag has its own path: a worker reads
 * it once for the page, a click reads and writes the file directly, and both store the answer in
 * `no_ai`, which decides whether the section is drawn. Section state is changed through
 * `update_part`, and a redraw is asked for wherever the change should show.
 */
#include "window/settings_page/agents/agents.hpp"

#include "services/agents/agents.hpp"
#include "services/data_location/paths.hpp"
#include "services/desktop/opener.hpp"
#include "services/i18n/i18n.hpp"
#include "game/self_update/update_check.hpp"
#include "window/kit/blocks/blocks.hpp"
#include "window/chrome/glass_toast/clipboard.hpp"
#include "window/root/launcher/threads.hpp"
#include "window/kit/widgets/notices.hpp"
#include "window/kit/widgets/select.hpp"
#include "window/kit/widgets/small_helpers.hpp"
#include "window/kit/widgets/widgets.hpp"

namespace varneth::settings_page::agents {

using ui::div;
using ui::Element;

namespace {

std::string tr(std::string_view text) { return std::string(i18n::tr(text)); }

namespace clients = ::varneth::agents;

// The result of an add command or a connection test: whether it worked, and the
// player's sentence with what the client or the MCP server said.
struct AgentResult {
    // False until a job says otherwise; it picks the notice's colour, ink for true and danger for
    // false.
    bool ok = false;
    std::string text;
};

// Applies an AgentResult on the UI thread.
void apply_agent_result(SettingsHandle const& state, PageContext const& context, AgentResult result) {
    // Freeing `agent_busy` and setting the notice happen in one update, so no frame shows a
    // finished result beside a button that still reads "Running…".
    best_effort(update_part(state, &SettingsState::agents, [&](AgentsState& agents) {
        agents.agent_busy = false;
        agents.agent_notice_ok = result.ok;
        agents.agent_notice = std::move(result.text);
    }));
    context.redraw();
}

// Runs `job` off the UI thread; its outcome comes back as a window task. Nothing while
// another add or test runs.
template <class Job>
void start_agent_job(SettingsHandle const& state, PageContext const& context, Job job) {
    // Testing and claiming the flag share one update, so of two quick clicks the first gets true
    // and the second false. The old notice goes at the same time, so it can't be taken for the new
    // job's result.
    auto idle = update_part(state, &SettingsState::agents, [](AgentsState& agents) {
        if (agents.agent_busy) return false;
        agents.agent_busy = true;
        agents.agent_notice.reset();
        return true;
    });
    // Two refusals: the outer test covers an update that gave no answer, the inner one a section
    // that is already busy.
    if (!idle || !*idle) return;
    auto started = launcher::spawn_detached([state, context, job = std::move(job)] {
        // `job()` runs here, on the worker, because a capture's initialiser is evaluated while the
        // task is being built. Only the finished result travels to the window. The task is
        // `mutable` so that it can move that result out.
        context.aux.send(launcher::WindowTask{[state, context, result = job()](launcher::Launcher&) mutable {
            apply_agent_result(state, context, std::move(result));
        }});
    });
    // No task will come back when the worker didn't start, so the failure is applied here;
    // otherwise `agent_busy` would stay set and block later adds and tests.
    if (!started) apply_agent_result(state, context, {false, started.error()});
    context.redraw();
}

// Returned without an id: the section gives the command block and the config block their own.
Element code_block(palette::Palette const& palette, std::string text) {
    return div().p(10).border(2).border_color(palette.border.rgba()).bg(palette.well.rgba()).font_family("Geist Mono")
        .text_size(13).text_color(palette.ink().rgba()).flex_col().children(widgets::text_line_blocks(text));
}

// A block's text to the clipboard; its button reads "Copied" until another is pressed.
void copy_text_listener(SettingsHandle const& state, PageContext const& context, std::string const& id, std::string const& text) {
    if (context.ops) glass_toast::copy_to_clipboard(*context.ops, {text});
    best_effort(update_part(state, &SettingsState::agents, [&](AgentsState& agents) { agents.agent_copied = id; }));
    context.redraw();
}

// The button compares its own id with the single `agent_copied`, so pressing the config's button
// turns the command's back to "Copy". The text is moved into the click handler, which therefore
// copies what this frame drew.
Element copy_text_button(AgentsState const& agents, palette::Palette const& palette, std::string const& id, std::string text,
                         SettingsHandle const& state, PageContext const& context) {
    bool copied = agents.agent_copied == id;
    return widgets::button(id, copied ? "Copied" : "Copy", widgets::ButtonKind::Secondary, palette)
        .on_click([state, context, id, text = std::move(text)](ui::ClickEvent const&) { copy_text_listener(state, context, id, text); });
}

// Trailing slashes are all removed before the path is added, so a website ending in one slash or
// in two gives the same link. Without links, or with an empty website, the result is just
// "/docs/agents", which `open_agents_docs` then ignores.
std::string agents_docs_link(shared_state::Shared const& shared) {
    std::string website = shared.links ? shared.links->website : std::string();
    while (website.ends_with('/')) website.pop_back();
    return website + "/docs/agents";
}

// Only a web address reaches the desktop's opener.
void open_agents_docs(std::string const& docs) {
    if (docs.starts_with("https://")) best_effort(desktop::open_link(docs));
}

// The client's own add command, run on the worker: whether it worked and what it said.
AgentResult add_agent_job(std::string const& program, std::vector<std::string> const& args) {
    auto outcome = clients::run_agent_add(program, args);
    return {outcome.ok, std::move(outcome.text)};
}

// The MCP server started as the agents start it, and its tools counted, on the worker.
AgentResult test_agent_job(std::filesystem::path const& executable) {
    // On success `tools` holds a count: 12 gives "The MCP server answered with 12 tools". On
    // failure the error goes into the sentence, and the false `ok` has it drawn in the danger
    // colour.
    auto tools = clients::test_mcp_server(executable);
    if (!tools) return {false, i18n::tr_with("The MCP server did not answer: {error}", {{"error", tools.error()}})};
    return {true, i18n::tr_with("The MCP server answered with {count} tools. Now ask your agent: \"Say hello from Varneth\".",
                                {{"count", std::to_string(*tools)}})};
}

}  // namespace

void add_agent_listener(SettingsHandle const& state, PageContext const& context) {
    auto executable = self_update::launcher_executable();
    auto all = clients::agent_config_text(executable);
    // A read through the handle: the lambda changes nothing and hands back a copy of the index as
    // it is at the click, not as it was when the button was drawn.
    auto chosen = update_part(state, &SettingsState::agents, [](AgentsState const& agents) { return agents.agent_client; });
    if (!chosen) return;
    // Clamped as in `agents_section`, so the click acts on the client that is shown: with four
    // clients, a stored index of 6 means index 3 in both places.
    auto const& client = all[std::min(*chosen, all.size() - 1)];
    if (!client.program) return;
    // The program and its arguments are copied into the job, since `all` ends with this function
    // while the worker may still be running.
    start_agent_job(state, context, [program = *client.program, args = client.add_args] { return add_agent_job(program, args); });
}

void test_agent_listener(SettingsHandle const& state, PageContext const& context) {
    // The executable's path is looked up here, before the worker starts, and travels inside the
    // job.
    start_agent_job(state, context, [executable = self_update::launcher_executable()] { return test_agent_job(executable); });
}

std::optional<Element> agents_section(AgentsState const& agents, shared_state::Shared const& shared, SettingsHandle const& state,
                                      PageContext const& context) {
    // A flag not read yet counts as off, so the section shows until the worker's answer arrives
    // and disappears then if No AI is on.
    if (agents.no_ai.value_or(false)) return std::nullopt;
    auto const& palette = shared.palette;
    auto executable = self_update::launcher_executable();
    auto all = clients::agent_config_text(executable);
    // Keeps a stored index beyond the end of the list on the last client.
    std::size_t chosen = std::min(agents.agent_client, all.size() - 1);
    auto const& client = all[chosen];
    auto muted = [&](std::string text, std::string_view id = {}) {
        auto line = ui::text(std::move(text));
        if (!id.empty()) line = std::move(line).id(std::string(id));
        return div().max_w(640).text_color(palette.ink_muted().rgba()).child(std::move(line));
    };
    // Each option's value is its position in `all`, the same number that `agent_client` stores.
    std::vector<widgets::SelectOption<std::size_t>> options;
    for (std::size_t i = 0; i < all.size(); ++i) options.push_back({i, all[i].name});
    auto panel = blocks::panel(palette).id("agents").flex_col().gap(12).p(24).text_size(14).line_height(ui::line_px(21))
                     .child(widgets::type_text("heading").text_color(palette.ink().rgba()).child(ui::text(tr("Connect an AI agent"))))
                     .child(muted(tr("Your own agent (Claude Code, Codex, Cursor or any MCP client) can drive the launcher and the game "
                                     "it starts, with the same commands as the terminal. It runs on your computer and talks to Varneth "
                                     "there; it asks before deleting anything.")))
                     .child(widgets::select<std::size_t>("agent-client", options, chosen, palette,
                                                         [state, context](std::size_t const& index, ui::Window&) {
                                                             // The copy buttons keep the same ids for every
                                                             // client, so without this reset a new client's
                                                             // button could read "Copied" for the previous one's
                                                             // text. The notice goes too, as it spoke of the
                                                             // earlier choice. `agent_busy` is left alone: a
                                                             // running job goes on after the switch.
                                                             auto chosen = update_part(state, &SettingsState::agents, [index](AgentsState& part) {
                                                                 part.agent_client = index;
                                                                 part.agent_copied.reset();
                                                                 part.agent_notice.reset();
                                                             });
                                                             if (chosen) context.redraw();
                                                         }));
    auto label = std::string(i18n::tr(client.name));
    auto file = std::string(i18n::tr(client.file));
    // A client with an add command gets the command, its two buttons and then the config as the
    // other way ("Or put this in"); one without gets the config alone, worded as the only way.
    if (auto command = clients::add_command_line(client)) {
        panel = std::move(panel)
                    .child(muted(i18n::tr_with("{client} adds it with this command (it runs only when you click):", {{"client", label}})))
                    .child(code_block(palette, *command).id("agent-command"))
                    .child(div().flex_row().gap(8)
                               .child(widgets::button("agent-add",
                                                      agents.agent_busy ? tr("Running…") : i18n::tr_with("Add to {client}", {{"client", label}}),
                                                      widgets::ButtonKind::Primary, palette)
                                          .on_click([state, context](ui::ClickEvent const&) { add_agent_listener(state, context); }))
                               .child(copy_text_button(agents, palette, "agent-copy-command", *command, state, context)));
        panel = std::move(panel).child(muted(i18n::tr_with("Or put this in {file}:", {{"file", file}}), "agent-file"));
    } else {
        panel = std::move(panel).child(muted(i18n::tr_with("Put this in {file}:", {{"file", file}}), "agent-file"));
    }
    panel = std::move(panel)
                .child(code_block(palette, client.config).id("agent-config"))
                .child(div().flex_row().gap(8)
                           .child(copy_text_button(agents, palette, "agent-copy-config", client.config, state, context))
                           .child(widgets::button("agent-test", "Test the connection", widgets::ButtonKind::Secondary, palette)
                                      .on_click([state, context](ui::ClickEvent const&) { test_agent_listener(state, context); })));
    // Holds the outcome of the last add or test, or of a No AI save that failed while the flag was
    // off.
    if (agents.agent_notice) {
        panel = std::move(panel).child(div().text_color(agents.agent_notice_ok ? palette.ink().rgba() : palette.danger.rgba())
                                           .child(ui::text(tr(*agents.agent_notice)).id("agent-notice")));
    }
    // The link is built for this frame and copied into the handler, so the click needs nothing
    // from `shared`.
    auto docs = agents_docs_link(shared);
    panel = std::move(panel).child(div().id("agent-docs").cursor_pointer().text_color(palette.accent_text.rgba())
                                       .child(ui::text(tr("What an agent can do, and the commands")))
                                       .on_click([docs](ui::ClickEvent const&) { open_agents_docs(docs); }));
    return panel;
}

void load_no_ai_when_needed(SettingsEntity& state, PageContext const& context) {
    auto const& agents = state.read().agents;
    // Nothing to do when workers are not to be started, when the flag is known, or when a read is
    // under way. This makes repeated calls harmless.
    if (!context.start_workers || agents.no_ai || agents.no_ai_loading) return;
    // Set before the worker starts, so a further call made before the answer comes returns at the
    // test above.
    update_part(state, &SettingsState::agents, [](AgentsState& part) { part.no_ai_loading = true; });
    // The worker takes a downgraded handle rather than the entity, and the file is read there, off
    // the UI thread. Only the resulting bool goes back, and the state is changed in the window
    // task.
    auto started = launcher::spawn_detached([handle = state.downgrade(), context] {
        bool on = data_location::no_ai_switch();
        context.aux.send(launcher::WindowTask{[handle, context, on](launcher::Launcher&) {
            best_effort(update_part(handle, &SettingsState::agents, [on](AgentsState& part) {
                part.no_ai_loading = false;
                // A click meanwhile read and wrote the file itself; its answer stands.
                if (!part.no_ai) part.no_ai = on;
            }));
            context.redraw();
        }});
    });
    // With no worker there will be no answer to clear the mark; clearing it here lets a later call
    // try again.
    if (!started) update_part(state, &SettingsState::agents, [](AgentsState& part) { part.no_ai_loading = false; });
}

void toggle_no_ai_listener(SettingsHandle const& state, PageContext const& context) {
    // Taken from the file and not from `no_ai`, which may be unread or behind: if another program
    // has just turned No AI on, this click turns it off, even though the switch still showed off.
    bool wanted = !data_location::no_ai_switch();
    auto written = data_location::set_no_ai_switch(wanted);
    // After a failed write `no_ai` gets `!wanted`, the value just read from the file. With the
    // file on, `wanted` is false, the failed save leaves `no_ai` true, and the switch stays on
    // with the reason beneath it.
    best_effort(update_part(state, &SettingsState::agents, [&](AgentsState& agents) {
        agents.agent_notice_ok = false;
        if (!written) {
            agents.no_ai = !wanted;
            agents.agent_notice = written.error();
        } else {
            agents.no_ai = wanted;
            agents.agent_notice.reset();
        }
    }));
    context.redraw();
}

Element no_ai_row(AgentsState const& agents, shared_state::Shared const& shared, SettingsHandle const& state, PageContext const& context) {
    auto const& palette = shared.palette;
    bool on = agents.no_ai.value_or(false);
    auto column = div().flex_col().child(widgets::setting_row(
        tr("No AI"),
        tr(on ? "On: every AI feature is hidden and off. The game opens no control socket, and varneth-ctl and the MCP servers refuse."
              : "Hides and turns off every AI feature: agent control of the launcher and the game, varneth-ctl and the MCP servers."),
        widgets::toggle("no-ai", on, palette).on_click([state, context](ui::ClickEvent const&) { toggle_no_ai_listener(state, context); }), palette));
    // While the flag is off, `agents_section` draws the same notice under the same id, so the test
    // for `on` keeps it from appearing twice.
    if (agents.agent_notice && on) {
        // With the agents section hidden, a failed No AI save still says why.
        column = std::move(column).child(widgets::type_text("caption").py(4).text_color(palette.danger.rgba())
                                             .child(ui::text(tr(*agents.agent_notice)).id("agent-notice")));
    }
    return column;
}

Element ai_rows(AgentsState const& agents, shared_state::Shared const& shared, SettingsHandle const& state, PageContext const& context) {
    auto column = no_ai_row(agents, shared, state, context);
    // With No AI on there is no section and the switch's row stands alone, which leaves the player
    // the way to turn it off again.
    if (auto section = agents_section(agents, shared, state, context)) column = std::move(column).child(std::move(*section));
    return column;
}

}  // namespace varneth::settings_page::agents
