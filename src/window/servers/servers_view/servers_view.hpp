// The Servers page (window page 3) in both looks, drawn every frame from the page's
// own state (`servers_page::ServersPage`) and the window's shared records: the glass
// look's list beside the selected server's panel with its Players, Settings and Backups
// tabs; the blocks look's list, or the page of one server with its four figures and
// Overview, Players, Settings and Backups tabs; and the create dialog, drawn over
// everything as the last layer. Drawing does no I/O beyond the cached stopped labels;
// every control changes the page's state through its entity's weak handle, starts an
// operation of `servers_page`, or asks the window through `ServersWindow`.
// Thread rule: the UI thread, during a frame.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ui/element.hpp"
#include "ui/entity.hpp"
#include "ui/window.hpp"
#include "window/root/launcher/page_context.hpp"
#include "window/root/launcher/text_input.hpp"
#include "window/kit/line_edit/line_edit.hpp"
#include "window/servers/servers_page/servers_page.hpp"
#include "window/root/shared_state/shared_state.hpp"

namespace varneth::ui {
struct ImageData;
}

namespace varneth::servers_view {

// What the Servers page asks of the window. Those a click calls may update the window,
// so none of them is called inside an update of an entity: the page's handlers finish
// their own update first. `selected_version` and `account_face` only read.
struct ServersWindow {
    // What Enter in field `id` does (the page's Save, Send and Let in buttons do it too).
    std::function<void(line_edit::Field id)> submit_field;
    // Another server is being chosen: the delete confirmation closes and an error under
    // the server's port or player field goes.
    std::function<void()> leave_server_fields;
    // "Add a server folder…": the desktop's chooser, whose folder is added to the list.
    std::function<void()> add_server_folder;
    // The game files a problem asked for are prepared by a play on the Home page.
    std::function<void()> prepare_game_files;
    // The partner's picture is hidden for good: the choice is saved.
    std::function<void()> hide_partner;
    // The game build the page's operations use, as the window has it when asked.
    std::function<std::optional<std::string>()> selected_version;
    // The face of a signed-in account, `size` px at the window's scale; none until known.
    std::function<std::shared_ptr<ui::ImageData const>(std::optional<std::string> const& uuid, float size)> account_face;
};

// What the page's handlers hold: the weak handles of the page's state and of the text
// fields, what the window lends every page, where the page's workers post, and the
// window's callbacks.
struct ServersLinks {
    ui::WeakEntity<servers_page::ServersPage> page;
    ui::WeakEntity<line_edit::TextFields> fields;
    launcher::PageContext context;
    servers_page::Post post;
    ServersWindow window;
};

// What the views read for one frame.
struct ServersView {
    shared_state::Shared const& shared;
    servers_page::ServersPage const& page;
    line_edit::TextFields const& fields;
    ServersLinks const& links;
};

// The page's step before the frame, while page 3 is shown: the list read the first time,
// the glass look's first server selected and its first tab chosen, the Settings tab's
// fields filled once its settings are known, and the players' lists and faces read for
// the tabs that show them. The views below only draw what it left.
void prepare_frame(servers_page::ServersPage& page, line_edit::TextFields& fields, bool glass, ui::TimePoint now,
                   servers_page::Post const& post);
// The page of the look in use.
ui::Element servers_page(ServersView const& view, ui::Window& window);
ui::Element servers_page_glass(ServersView const& view, ui::Window& window);
ui::Element servers_page_blocks(ServersView const& view, ui::Window& window);
// The create dialog while it is open (the window draws it only over page 3).
std::optional<ui::Element> server_dialog(ServersView const& view, ui::Window& window);
// Escape on page 3: closes the create dialog (unless a server is being added).
bool server_page_escape(servers_page::ServersPage& page);

}  // namespace varneth::servers_view
