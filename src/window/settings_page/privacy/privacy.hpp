// The data-collection section's own data: the "Your data" row with the outbox's count,
// the preview of exactly what would be sent and the deletion of what was sent. The
// preview, the count and the deletion (a request to the service) run on a worker and
// answer as window tasks; a second job waits for the first.
// Thread rule: the UI thread; the worker only holds the window's sender.
#pragma once

#include <string>

#include "ui/element.hpp"
#include "window/launcher/launcher.hpp"

namespace varneth::settings_page::privacy {

using launcher::Launcher;
using LauncherHandle = ui::WeakEntity<Launcher>;

// The install ID shortened, then the outbox's count or that sending is switched off.
std::string data_line(Launcher const& launcher);

// "View what would be sent": loads the preview, or hides the one shown.
void toggle_preview(Launcher& launcher);
// The first click arms the button ("Delete everything?"); the second deletes.
void delete_my_data_click(Launcher& launcher);
// Lists the outbox when its count is not known yet and nothing runs.
void count_outbox_when_needed(Launcher& launcher);

// The "Your data" row, with the preview under it while one is loaded.
ui::Element data_rows(Launcher const& launcher, LauncherHandle const& handle);
// The loaded preview: its caption and the JSON in a scrolling box ("data-json"); none
// while no preview is loaded. The consent prompt shows the same view.
std::optional<ui::Element> preview_view(Launcher const& launcher);

}  // namespace varneth::settings_page::privacy
