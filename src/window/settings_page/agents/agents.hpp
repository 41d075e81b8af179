// The AI section of the settings page, in both looks: connecting an outside AI agent to
// the launcher's MCP server (the entry to paste for each client, its add command run on
// a click, the connection test), and the "No AI" switch, which hides and turns off every
// AI feature through the No AI line of Varneth's extras file. The flag is read on a
// worker when the page first shows it, and again by the window's watch of its records
// (`root/launcher/records.hpp`) whenever another program changes the file, so the switch
// shows what the file holds; a click reads the file afresh and writes the opposite.
// The views read the shared records and the section's state; the handlers write the
// section's state through the page's handle and are lent the window's redraw, clipboard
// and channels (`launcher::PageContext`): nothing here reaches beyond the section.
// Thread rule: the UI thread; the workers only hold the window's sender.
#pragma once

#include <optional>

#include "ui/element.hpp"
#include "window/root/launcher/page_context.hpp"
#include "window/settings_page/state/settings_state.hpp"
#include "window/root/shared_state/shared_state.hpp"

namespace varneth::settings_page::agents {

using launcher::PageContext;

// Reads the flag on a worker when it is not known yet.
void load_no_ai_when_needed(SettingsEntity& state, PageContext const& context);
// The switch's click: writes the opposite of the flag on disk; a failure is the
// section's notice and the switch stays.
void toggle_no_ai_listener(SettingsHandle const& state, PageContext const& context);

// "Add to {client}" and "Test the connection": each runs on a worker, one at a time.
void add_agent_listener(SettingsHandle const& state, PageContext const& context);
void test_agent_listener(SettingsHandle const& state, PageContext const& context);
// "Connect an AI agent", or nothing while No AI is on.
std::optional<ui::Element> agents_section(AgentsState const& agents, shared_state::Shared const& shared, SettingsHandle const& state,
                                         PageContext const& context);

// The "No AI" switch's row; the AI panel of the glass look holds it over the agents
// section, the blocks look under its own heading.
ui::Element no_ai_row(AgentsState const& agents, shared_state::Shared const& shared, SettingsHandle const& state,
                                         PageContext const& context);
ui::Element ai_rows(AgentsState const& agents, shared_state::Shared const& shared, SettingsHandle const& state,
                                         PageContext const& context);

}  // namespace varneth::settings_page::agents
