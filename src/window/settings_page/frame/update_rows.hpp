// The settings page's update rows, built for both looks: the Varneth version line with
// its Install button, the launcher's own line with its one action (update, check,
// apply, download again), and the automatic install and prune switches. The blocks
// look puts them in rows; the glass look in two version cards over the switches.
// Thread rule: the UI thread, during a frame; handlers ask the window through the
// frame's callbacks.
#pragma once

#include <optional>
#include <string>

#include "ui/element.hpp"
#include "window/settings_page/frame/settings_page.hpp"

namespace varneth::settings_page {

// The Varneth line: the release on offer, else the last check's failure, else
// "Checking…" before any check, else "Up to date".
std::string game_status_text(FrameReads const& reads);
// The launcher's version, then "  ·  " and what its own update is doing; the version
// alone before any answer or after a failed check.
std::string launcher_line(launcher::OwnUpdate const& own_update);
// Whole percent of a fraction, a half going to the even neighbour: 0.125 is 12.
int whole_percent(float fraction);

// The Updates section's rows in the look of `reads.shared.palette`.
ui::Element update_rows(FrameReads const& reads, FrameLink const& link);

}  // namespace varneth::settings_page
