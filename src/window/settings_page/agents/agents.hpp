// The AI section of the settings page, in both looks: the "No AI" switch, which hides
// and turns off every AI feature through the No AI line of Varneth's extras file. The
// flag is read on a worker when the page first shows it; a click reads it afresh, so
// the switch never writes from a stale copy, and writes the opposite.
// Thread rule: the UI thread; the worker only holds the window's sender.
#pragma once

#include "ui/element.hpp"
#include "window/launcher/launcher.hpp"

namespace varneth::settings_page::agents {

using launcher::Launcher;
using LauncherHandle = ui::WeakEntity<Launcher>;

// Reads the flag on a worker when it is not known yet.
void load_no_ai_when_needed(Launcher& launcher);
// The switch's click: writes the opposite of the flag on disk; a failure is the
// section's notice and the switch stays.
void toggle_no_ai(Launcher& launcher);

ui::Element ai_rows(Launcher const& launcher, LauncherHandle const& handle);

}  // namespace varneth::settings_page::agents
