// Pieces both looks of the Servers page share: buttons that act on the page, the
// problem, notice and progress blocks, the console, the Players and Settings tabs, and
// the create dialog's body.
// Thread rule: the UI thread, during a frame.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "window/servers/servers_page/servers_page.hpp"
#include "window/servers/servers_view/servers_view.hpp"
#include "window/kit/widgets/widgets.hpp"
#include "ui/element.hpp"
#include "ui/window.hpp"

namespace varneth::servers_view::detail {

// What a click does; a change of the page's state is one `edit`.
using Click = std::function<void()>;
using PageAction = std::function<void(servers_page::ServersPage& page, ServersLinks const& links)>;

std::string tr(std::string_view text);
// A click that runs `action` on the page's state (nothing once the state is gone).
Click edit(ServersView const& view, PageAction action);
// A click handler that runs `click` and redraws.
std::function<void(ui::ClickEvent const&, ui::EventContext&)> clicked(Click click);
// A button of the widgets; a disabled one is drawn at 0.4 and hears nothing.
ui::Element action_button(ServersView const& view, std::string const& id, std::string_view label,
                          widgets::ButtonKind kind, bool enabled, Click click);
ui::Element caption(ServersView const& view, std::string text, ui::Rgba colour);
// What hosting said of the page's problem, for under its sentence; none when it said nothing more.
std::optional<ui::Element> problem_details(ServersView const& view);

// The running operation with its newest line, the problem with its fix and the notice.
ui::Element operation_blocks(ServersView const& view);
// The problem of the selected server with its fix button (when it has a fix) and
// "Dismiss"; none without a problem.
std::optional<ui::Element> server_problem_panel(ServersView const& view);
// The problem's fix button: applies the offered fix.
void run_problem_fix(ServersLinks const& links);
// "Dismiss": the problem goes, with the fix it offered.
void dismiss_server_problem(servers_page::ServersPage& page, ServersLinks const& links);
// A figure tile of the blocks look: `value` over the translated English `label`.
ui::Element server_stat_tile(palette::Palette const& palette, std::string value, std::string_view label);
// The label of a problem's fix button.
std::string fix_label(servers_page::ProblemFix const& fix);
// The console's lines, newest kept in view, in a box `height` px high.
ui::Element console_lines(ServersView const& view, float height, float padding);
// The blocks look's console: a "Console" header, the log box and the command row
// (the console field while the server runs, a "start it first" box while it is stopped).
ui::Element server_console_blocks(ServersView const& view, hosting::ServerStatus const& status, ui::Window& window);
// The players' lists and faces are read by the page's step before the frame.
ui::Element players_panel(ServersView const& view, ui::Window& window);
// Its text fields are filled by the page's step before the frame.
ui::Element server_settings_panel(ServersView const& view, ui::Window& window);
ui::Element backups_panel(ServersView const& view);
// The glass side card: the address on this network, how friends elsewhere get in, and
// who is online.
ui::Element server_network_glass(ServersView const& view, hosting::ServerStatus const& status, ui::Window& window);
// The glass Players tab's "Invite a friend" section; empty until Tailscale runs.
ui::Element glass_invite_section(ServersView const& view, ui::Window& window);
// The blocks Overview tab: the address panel, who is online, the Tailscale panel with
// its sharing section, and the console.
ui::Element server_network_blocks(ServersView const& view, hosting::ServerStatus const& status, ui::Window& window);
// A player's face from the page's cache of skins, which the page's step before the frame
// fills; an empty square until it is known.
ui::Element player_face(ServersView const& view, ui::ElementId id, std::string const& uuid, float size);
// The glass create dialog's form column: header, scrolling sections and footer.
ui::Element server_dialog_glass(ServersView const& view, ui::Window& window);
// The blocks create dialog's whole scrolling form.
ui::Element blocks_create_form(ServersView const& view, ui::Window& window);

// Selecting a server from the page also ends the page's field refusals and the delete confirmation.
void select_server_row(ServersLinks const& links, std::size_t index);

}  // namespace varneth::servers_view::detail
