// The mods page, page 2 of the window, in both looks: the header with the kind tabs,
// the toolbar (search, sort, filters, "Show everything"), the result list that loads
// page by page with "More", the detail pane of the chosen result with its install or
// two-step removal, the installed section, and the messages of the page's jobs.
// Everything is drawn from the page's state and what it reads of the window, as it
// stands; the controls change the state through its handle and the page's operations
// (`window/mods/mods_state/mods_jobs.hpp`, the modpacks view's `pack_jobs.hpp`), which run
// searches, installs, removals, imports and ports as jobs, and ask the window for what
// lies beyond the page (`ModsWindow`, bound in `root/launcher_render/mods_links.cpp`).
// Building the page starts nothing and writes nothing, and a picture it lacks is asked
// for with a message.
// Thread rule: the UI thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>
#include <string>
#include <utility>

#include "content/mod_browser/installed_records.hpp"
#include "content/mod_browser/sources/sources.hpp"
#include "ui/element.hpp"
#include "ui/entity.hpp"
#include "ui/handles.hpp"
#include "ui/window.hpp"
#include "window/root/launcher/native_state.hpp"
#include "window/root/launcher/navigation.hpp"
#include "window/root/launcher/page_context.hpp"
#include "window/root/launcher/view_caches.hpp"
#include "window/mods/mods_state/mods_jobs.hpp"
#include "window/mods/mods_state/pack_jobs.hpp"
#include "window/mods/mods_state/mods_state.hpp"
#include "window/root/shared_state/shared_state.hpp"

namespace varneth::mods_page {

// What the page's views read: the shared records, the page's state, the window's
// scrolls, the caches' marks, and what they show of the rest of the window (the
// selected instance's name, Play's last failure and whether a pack can start, the pack
// being started), with the picture of an address at a size class, asked for when
// missing.
struct ModsReads {
    shared_state::Shared const& shared;
    mods_state::ModsPageState const& mods;
    launcher::Navigation const& nav;
    launcher::ViewReads view_reads;
    std::string instance;
    std::optional<std::string> const& play_error;
    bool can_play_pack = false;
    std::optional<std::string> starting_pack;
    std::function<std::shared_ptr<ui::ImageData const>(std::string const& url, std::uint32_t size)> picture;
};

// What the page asks of the window: what its jobs are lent and what a port's checks
// read of the rest of the window, both read at the press (the followed instance may have
// changed, a game may have started), the install and the switch of an item (either may
// ask for the native-code permission first), the permission to switch a native mod on,
// and Play on a pack.
struct ModsWindow {
    std::function<mods_state::ModsContext()> context;
    std::function<mods_state::PortReads()> port_reads;
    std::function<void(mod_browser::sources::SourceProject const&)> install_item;
    std::function<void(mod_browser::Entry const&)> toggle_content;
    std::function<void(launcher::permission::EnableMod)> ask_enable_native;
    std::function<void(std::filesystem::path const&)> play_pack;
};

// What the page's controls hold: its state's handle, the window's lent parts, the
// focus the search field hands back on Escape, and the window's answers.
struct ModsLink {
    ui::WeakEntity<mods_state::ModsPageState> mods;
    launcher::PageContext page;
    ui::FocusHandle root_focus;
    ModsWindow window;

    // Changes the page's state; a page gone changes nothing.
    template <class F>
    void change(F&& f) const {
        best_effort(mods.update(std::forward<F>(f)));
    }
};
// Shared by every control of a frame.
using Link = std::shared_ptr<ModsLink const>;

// The modpacks view's steps that ask the desktop's file chooser first (`pack_steps.cpp`):
// the import of a Java modpack file (a folder when `folder`), and Port on the opened
// pack, which with `own_jars` first asks for a folder of the user's own jars. Of several
// chosen items the last is taken; a closed chooser does nothing, and one that could not
// be shown says so in its toast. Nothing while a pack job runs.
void import_pack_dialog(ModsLink const& link, bool folder);
void port_ported_pack(ModsLink const& link, bool own_jars);

// The native panel's parts of the page, which that panel draws from the window's
// records: the GitHub section, the build panel of the installed section and the mods
// its build leaves out. The page's views build them only where they show them.
struct NativeParts {
    std::function<ui::Element()> github;
    std::function<std::optional<ui::Element>()> build_panel;
    std::function<std::vector<launcher::NativeLeftOutItem>()> left_out;
};
// The page of the current look: its views over the page's state, with the native
// panel's parts. What a frame needs done first (the followed instance, a search a
// reset asked for, the filter choices, the pack lists, the native records, the
// listing) the window does before building it.
ui::Element mods_page(ModsReads const& reads, Link const& link, ui::Window& window, NativeParts const& native);
ui::Element mods_page_glass(ModsReads const& reads, Link const& link, ui::Window& window, NativeParts const& native);
ui::Element mods_page_blocks(ModsReads const& reads, Link const& link, ui::Window& window, NativeParts const& native);

// The blocks look's frame: the header group over the body, 32 px apart.
ui::Element blocks_mods_frame(ui::Element header_group, ui::Element body);

// The list with the "More" control under it while a further page exists.
ui::Element more_results_button(ModsReads const& reads, Link const& link, ui::Element list);

// The detail pane of the shown result, or none.
std::optional<ui::Element> mod_detail_pane(ModsReads const& reads, Link const& link, std::string const& instance,
                                          std::vector<std::size_t> const& listed);

// The open project page, or none.
std::optional<ui::Element> mod_project_page(ModsReads const& reads, Link const& link);

}  // namespace varneth::mods_page
