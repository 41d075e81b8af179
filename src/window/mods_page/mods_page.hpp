// The mods page, page 2 of the window, in both looks: the header with the kind tabs,
// the toolbar (search, sort, filters, "Show everything"), the result list that loads
// page by page with "More", the detail pane of the chosen result with its install or
// two-step removal, the installed section, and the messages of the page's jobs.
// Everything is drawn from `Launcher::mods`; the controls change it through the
// launcher's operations (`window/launcher`), which run searches, installs and
// removals as jobs. Building the page starts nothing and reads no file.
// Thread rule: the UI thread.
#pragma once

#include <optional>
#include <string>

#include "ui/element.hpp"
#include "ui/entity.hpp"
#include "ui/window.hpp"
#include "window/launcher/launcher.hpp"

namespace varneth::mods_page {

using launcher::Launcher;
using LauncherHandle = ui::WeakEntity<Launcher>;

// The page of the current look.
ui::Element mods_page(Launcher& launcher, LauncherHandle const& handle, ui::Window& window);
ui::Element mods_page_glass(Launcher& launcher, LauncherHandle const& handle, ui::Window& window);
ui::Element mods_page_blocks(Launcher& launcher, LauncherHandle const& handle, ui::Window& window);

// The blocks look's frame: the header group over the body, 32 px apart.
ui::Element blocks_mods_frame(ui::Element header_group, ui::Element body);

// The list with the "More" control under it while a further page exists.
ui::Element more_results_button(Launcher const& launcher, LauncherHandle const& handle, ui::Element list);

// The detail pane of the shown result, or none.
std::optional<ui::Element> mod_detail_pane(Launcher& launcher, LauncherHandle const& handle, std::string const& instance,
                                          std::vector<std::size_t> const& listed);

// The open project page, or none.
std::optional<ui::Element> mod_project_page(Launcher& launcher, LauncherHandle const& handle);

}  // namespace varneth::mods_page
