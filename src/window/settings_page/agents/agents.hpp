// The AI section of the settings page, in both looks: connecting an outside AI agent to
// the launcher's MCP server (the entry to paste for each client, its add command run on
// a click, the connection test), and the "No AI" switch, which hides and turns off every
// AI feature through the No AI line of Varneth's extras file. The flag is read on a
// worker when the page first shows it; a click reads it afresh, so the switch never
// writes from a stale copy, and writes the opposite.
// Thread rule: the UI thread; the workers only hold the window's sender.
#pragma once

#include <optional>

#include "ui/element.hpp"
#include "window/launcher/launcher.hpp"
#include "window/settings_page/state/settings_state.hpp"

namespace varneth::settings_page::agents {

using launcher::Launcher;
using LauncherHandle = ui::WeakEntity<Launcher>;

// Reads the flag on a worker when it is not known yet.
void load_no_ai_when_needed(Launcher& launcher);
// The switch's click: writes the opposite of the flag on disk; a failure is the
// section's notice and the switch stays.
void toggle_no_ai_listener(Launcher& launcher);

// "Add to {client}" and "Test the connection": each runs on a worker, one at a time.
void add_agent_listener(Launcher& launcher);
void test_agent_listener(Launcher& launcher);
// "Connect an AI agent", or nothing while No AI is on.
std::optional<ui::Element> agents_section(AgentsState const& agents, Launcher const& launcher, LauncherHandle const& handle);

// The "No AI" switch's row; the AI panel of the glass look holds it over the agents
// section, the blocks look under its own heading.
ui::Element no_ai_row(AgentsState const& agents, Launcher const& launcher, LauncherHandle const& handle);
ui::Element ai_rows(AgentsState const& agents, Launcher const& launcher, LauncherHandle const& handle);

}  // namespace varneth::settings_page::agents
