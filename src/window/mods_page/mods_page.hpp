// The mods page, page 2 of the window, in both looks: the header with the kind tabs,
// the toolbar (search, sort, filters, "Show everything"), the result list that loads
// page by page with "More", the detail pane of the chosen result with its install or
// two-step removal, the installed section, and the messages of the page's jobs.
// Everything is drawn from the page's state, `Launcher::mods`, read as it stands; the
// controls change it through the page's operations (`window/mods_state/mods_jobs.hpp`),
// which run searches, installs and removals as jobs. What a frame of the page needs
// done first (the followed instance, a search a reset asked for, the filter choices,
// the pack lists, the native records, the listing) is done by `prepare` before the
// page is built; building it starts nothing and writes nothing, and a picture it lacks
// is asked for with a message.
// Thread rule: the UI thread.
#pragma once

#include <functional>
#include <optional>
#include <vector>
#include <string>

#include "ui/element.hpp"
#include "ui/entity.hpp"
#include "ui/window.hpp"
#include "window/launcher/launcher.hpp"
#include "window/native_panel/native_panel.hpp"

namespace varneth::mods_page {

using launcher::Launcher;
using LauncherHandle = ui::WeakEntity<Launcher>;

// The page's update before each frame that shows it: it follows the selected instance,
// searches again after a reset, asks for the filter choices and the pack lists it
// shows, follows the home's native records, and keeps the listing and the detail
// pane's result for the views to read; where the page shows the native panel's parts,
// their steps before the frame run too (the GitHub section's, the build panel's, which
// `native` holds).
void prepare(Launcher& launcher, ui::Window const& window, native_panel::NativeWindow const& native);
// The native panel's parts of the page, which that panel draws from the whole
// `Launcher`: the GitHub section, the build panel of the installed section and the
// mods its build leaves out. The page's views build them only where they show them.
struct NativeParts {
    std::function<ui::Element()> github;
    std::function<std::optional<ui::Element>()> build_panel;
    std::function<std::vector<launcher::NativeLeftOutItem>()> left_out;
};
NativeParts native_parts(Launcher const& launcher, native_panel::NativeWindow const& native);
// The page of the current look: its views over the page's state, with the native
// panel's parts and what they ask of the window.
ui::Element mods_page(Launcher const& launcher, LauncherHandle const& handle, ui::Window& window,
                      native_panel::NativeWindow const& native);
ui::Element mods_page_glass(Launcher const& launcher, LauncherHandle const& handle, ui::Window& window,
                            NativeParts const& native);
ui::Element mods_page_blocks(Launcher const& launcher, LauncherHandle const& handle, ui::Window& window,
                             NativeParts const& native);

// The blocks look's frame: the header group over the body, 32 px apart.
ui::Element blocks_mods_frame(ui::Element header_group, ui::Element body);

// The list with the "More" control under it while a further page exists.
ui::Element more_results_button(Launcher const& launcher, LauncherHandle const& handle, ui::Element list);

// The detail pane of the shown result, or none.
std::optional<ui::Element> mod_detail_pane(Launcher const& launcher, LauncherHandle const& handle, std::string const& instance,
                                          std::vector<std::size_t> const& listed);

// The open project page, or none.
std::optional<ui::Element> mod_project_page(Launcher const& launcher, LauncherHandle const& handle);

}  // namespace varneth::mods_page
