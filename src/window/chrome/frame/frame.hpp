// The window's chrome around the page: the glass look's navigation rail with its side
// list of instances and hosted servers, the instance badge, the row menu of one
// instance, and the blocks look's side bar and top bar. Every piece is rebuilt each
// frame from the chrome's own state (`chrome_state.hpp`) and what it reads of the window
// (`ChromeReads`), both read only: what the chrome needs done before it is drawn (the
// rail's animation stepped, the lists' shapes followed) is `prepare_frame`. Listeners
// change the chrome's state through its weak handle (nothing once the window has gone)
// and ask for a redraw; what a click does beyond the chrome is the window's
// (`ChromeWindow`), bound by the render root.
// Thread rule: the UI thread, during a frame.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "window/chrome/chrome_state/chrome_state.hpp"
#include "window/chrome/chrome_state/palette_state.hpp"
#include "window/instances/instances_page/instances_page.hpp"
#include "window/root/launcher/accounts.hpp"
#include "window/root/launcher/navigation.hpp"
#include "window/root/launcher/own_update.hpp"
#include "window/root/launcher/page_context.hpp"
#include "window/root/launcher/view_caches.hpp"
#include "window/jobs/play_flow/play_flow.hpp"
#include "window/servers/servers_page/servers_page.hpp"
#include "ui/element.hpp"
#include "ui/window.hpp"

namespace varneth::frame {

// The chrome's own state, for the listeners that touch nothing else.
using ChromeHandle = ui::WeakEntity<ChromeState>;
using instances::Instance;

// What the chrome reads of the window while it is drawn: the records, the caches and
// the mods page's packs (`view`), where the window is, Play, the hosted servers, the
// launcher's own update, whether the mods page works on a ported pack, and whether the
// window manager draws the window's frame.
struct ChromeReads {
    launcher::ViewReads view;
    launcher::Navigation const& nav;
    play_flow::Play const& playing;
    servers_page::ServersPage const& servers;
    launcher::LauncherUpdate const& own_update;
    bool working_on_port = false;
    bool server_decorations = false;

    shared_state::Shared const& shared() const { return view.shared; }
};

// The forms the chrome opens: a new instance, or an existing one on a section.
enum class FormRequest : std::uint8_t { New, Edit, Duplicate, Export, Launch };

// What a click in the chrome asks of the window beyond the chrome's own state; each is
// run outside any update, after the chrome's own change.
struct ChromeWindow {
    std::function<void(launcher::Page page)> switch_page = [](launcher::Page) {};
    // An instance row: a game row selected and Home shown, a pack's row on the mods page.
    std::function<void(Instance const& entry)> open_instance_row = [](Instance const&) {};
    // A hosted server's row: selected on the servers page.
    std::function<void(std::string const& folder)> open_server_row = [](std::string const&) {};
    // The one door to the instance forms from the chrome (`id` none: the selected one).
    std::function<void(FormRequest request, std::optional<std::string> const& id)> request_form =
        [](FormRequest, std::optional<std::string> const&) {};
    // The edition switch: that edition's most recently played instance, else the new
    // instance form of that edition; Home shown.
    std::function<void(bool java)> choose_edition = [](bool) {};
    // Removes the instance and reads the side lists again.
    std::function<void(std::string const& id)> delete_instance = [](std::string const&) {};
    std::function<void(std::string const& id, std::string const& name)> toggle_desktop_shortcut =
        [](std::string const&, std::string const&) {};
    std::function<void()> finish_launcher_update = [] {};
    std::function<void()> open_build_log = [] {};
    // "HIDE" on the partner card: hidden for good, saved.
    std::function<void()> hide_partner = [] {};
    // The account button: `toggle_account_menu` over the window's menus, the accounts
    // read again when it opens.
    std::function<void(std::optional<ui::Point> pointer)> toggle_account_menu = [](std::optional<ui::Point>) {};
    // An account picked in the menu: the menu closed, the account selected.
    std::function<void(std::string const& uuid)> select_account = [](std::string const&) {};
    // "Manage accounts": the menu closed, Settings on its accounts.
    std::function<void()> manage_accounts = [] {};
    // The glass sign-in button: Settings shown with the sign-in panel over it.
    std::function<void()> sign_in = [] {};
    // Changes to where the window is: the menus' open one and the press that closed one.
    std::function<void(std::function<void(launcher::Navigation&)> change)> navigate =
        [](std::function<void(launcher::Navigation&)> const&) {};
};

// What the chrome's listeners hold: its own state's and the command palette's weak
// handles, the page context and the window's answers.
struct ChromeLink {
    ChromeHandle chrome;
    ui::WeakEntity<CommandPaletteState> palette;
    launcher::PageContext page;
    ChromeWindow window;
};

// ---- The badge ----

// The badge is drawn by the instance dialogs' module, below the pages that show it.
using instances_page::instance_badge;
using instances_page::monogram_colour;
using instances_page::parse_colour;

// ---- Status lines ----

// Tones: 0 ok, 1 busy, 2 attention, 3 update (in `colour`), 4 muted.
struct RowStatus {
    std::uint32_t tone = 4;
    std::uint32_t colour = 0;
    std::string text;
};
// What Play would do with the instance. `play_state` adds the running and starting
// lines and the offered update (the glass side list has them, the blocks side bar not).
RowStatus row_status(ChromeReads const& reads, Instance const& entry, bool play_state);
// Whether the hosted server in `folder` reports the phase "running", exactly.
bool server_is_running(servers_page::ServersPage const& servers, std::string const& folder);
// The hosted servers the chrome lists: the servers page's once it has loaded them.
std::vector<hosted_servers::ServerEntry> listed_servers(ChromeState const& chrome, servers_page::ServersPage const& servers);

// ---- The chrome's update ----

// The chrome's update, run by the render root before the frame is built (after the side
// lists were read again when stale): in the glass look the rail's expansion stepped
// (asking for the next frame while it moves), the side list's shape followed and a row
// menu whose instance is gone closed; in the blocks look the side bar's shape followed.
void prepare_frame(ChromeEntity& chrome, shared_state::Shared const& shared, ui::Window& window);
// Whether a row is a game's (the main instance or a folder one) rather than a pack's.
bool is_game_row(Instance const& entry);

// The glass rail's width when closed, in px; it grows by 168 px as it opens.
inline constexpr float k_narrow_rail_width = 80;

// ---- The glass side list and its row menu ----

// The window measures the names, so a name cut short gets its tooltip; none is measured without it.
std::vector<ui::Element> side_list(ChromeState const& chrome, ChromeReads const& reads, bool open, float label_alpha,
                                   ChromeLink const& link, ui::Window* window = nullptr);
// The shape of the side list's entries (headings on the open rail): a new shape forgets
// the rows' measured heights.
std::size_t side_list_shape(std::vector<Instance> const& entries, bool open);
// The same for the blocks side bar's entries.
std::size_t side_bar_shape(std::vector<Instance> const& entries);
// An invisible element over a side-list row's box that records the box's bounds under
// the instance id in `row_bounds` (replacing an older entry); the row menu is placed by it.
ui::Element row_bounds_probe(std::string const& id, glass_ui::RowBoundsMap const& row_bounds);
// The probe's layout hook: the row's box goes into `row_bounds` under `id`, replacing an older one.
std::function<void(ui::Bounds, ui::Window&)> record_row_bounds(std::string id, glass_ui::RowBoundsMap row_bounds);
// The more button or a right click on a row: opens that row's menu, closes an open one;
// the press that has just closed the menu from outside (same position) does nothing.
void toggle_row_menu(launcher::Navigation& nav, ChromeEntity& chrome, std::string const& id, std::optional<ui::Point> pointer);
// The row menu; Delete (not while a game runs or starts) is armed by a first press.
std::optional<ui::Element> row_menu(ChromeState const& chrome, ChromeReads const& reads, ChromeLink const& link, ui::Window& window);

// ---- The account picker ----

using launcher::account_face;
// The account button: opens or closes its menu; the press that has just closed the menu
// from outside (same position) does nothing. True when it opened the menu (the window
// reads the accounts again then).
bool toggle_account_menu(launcher::Navigation& nav, std::optional<ui::Point> pointer);
// The account button with its menu, and in the glass look the sign-in button while no
// account is selected.
ui::Element account_picker(ChromeReads const& reads, ChromeLink const& link);

// ---- The glass rail ----

// `VARNETH_LAUNCHER_RAIL_OPEN`, present with any value, keeps the rail open; read once.
bool rail_open_setting();
// The rail's expansion for this frame, 0 closed to 1 open, stepping its animation and
// asking the window for the next frame while it moves. `force_open` while an
// instance row menu is open or the keyboard's focus is inside the rail.
float rail_expansion(RailExpansion& state, ui::Window& window, bool force_open);
// The rail's rows against the room the rail leaves them. `height` is the rows as drawn:
// the height of a drawn row and the 4 px between rows (52 px a row before any row has
// been drawn). `room` is the rail's own laid-out height less everything else it holds
// (its padding, "Add instance", the bottom group with its links shown, but not the
// partner card, which takes only the room the rows leave); before the rail has been
// laid out, the viewport less 420 px.
struct RailRows {
    float height = 0;
    float room = 0;
};
RailRows rail_rows(ChromeState const& chrome, shared_state::Shared const& shared, std::size_t rows, float viewport_height);
// What the rail holds besides its rows and the partner card, from the pieces drawn:
// the padding, "Add instance", the gaps, and the bottom group with `links` link entries
// shown (and the Discord entry when `discord`).
float rail_furniture(std::size_t links, bool discord);
// Whether the rows would overflow the rail.
bool estimate_overflows(RailRows const& rows);
// Whether the list goes on below what is shown: the scroll offsets once laid out, the
// row estimate before.
bool more_below(float largest_offset, float offset, RailRows const& rows);
ui::Element rail(ChromeState const& chrome, ChromeReads const& reads, ChromeLink const& link, ui::Window& window);
// Whether a link of the launcher's links may be drawn: only web addresses the desktop
// opener takes ("https://" and more), so no link can make the desktop run a program or
// open a local file.
bool drawable_link(std::string_view url);
// The launcher's links that may be drawn, in the chrome's order: Discord, sponsor,
// roadmap, documentation, website.
struct WebLink {
    std::string_view id;
    std::string_view label;  // English; translated where drawn
    std::string_view icon;        // in the glass set
    std::string_view pixel_icon;  // in the blocks look's pixel set
    std::string url;
};
// The built-in links stand in until `prepare_frame` or the fetch has stored some.
std::vector<WebLink> web_links(shared_state::Shared const& shared);
// A click that opens the link in the desktop's browser; a failure is the toast.
std::function<void(ui::ClickEvent const&, ui::EventContext&)> open_web_link(std::string url);

// ---- The partner card ----

// The card's form for the room its caller estimates below the rows: compact under 410 px.
bool partner_card_compact(float room);
// The partner card `width` px wide in its slot, with "HIDE" once the card has been seen
// 180 s; "HIDE" hides it for good. None while it is hidden.
std::optional<ui::Element> partner_slot(shared_state::Shared const& shared, ChromeLink const& link, float width, float room);

// ---- The launcher's own update ----

// A notice's panel with its title and optional right-hand text; the caller adds the body.
ui::Element notice_panel(std::string title, std::optional<std::string> right);
// The open rail's notice of the launcher's update: its download, "Update now" once
// ready, or why it can't update itself (until dismissed). None otherwise.
std::optional<ui::Element> update_notice(ChromeState const& chrome, ChromeReads const& reads, ChromeLink const& link);
// The dot on the closed rail's Settings entry standing for that notice.
bool update_dot_shown(ChromeState const& chrome, launcher::LauncherUpdate const& update);

// ---- The blocks look ----

ui::Element title_and_side_bar(ChromeState const& chrome, ChromeReads const& reads, ChromeLink const& link, ui::Window& window);
// The blocks side bar's raised card with its message first; the caller adds the rest.
ui::Element notice_card(palette::Palette const& palette, std::string message);
// One outside link of the blocks side bar, opening `url` in the desktop's browser.
ui::Element link_row(palette::Palette const& palette, std::string const& id, std::string label, std::string const& icon,
                     std::string url);
// The blocks side bar's notice of the launcher's own update, in the four forms of the
// glass rail's notice; none while idle, failed or dismissed.
std::optional<ui::Element> blocks_update_notice(ChromeState const& chrome, ChromeReads const& reads, ChromeLink const& link);
ui::Element blocks_top_bar(ChromeState const& chrome, ChromeReads const& reads, ChromeLink const& link);
// The glass look's bar above the page: the page tabs, the toast line on wide windows
// and the search button that opens the command palette.
ui::Element top_bar(ChromeState const& chrome, ChromeReads const& reads, ChromeLink const& link, ui::Window& window);
// Whether the selected instance is a Minecraft: Java Edition one.
bool java_selected(shared_state::Shared const& shared);
// The edition switch's choice: that edition's most recently played game instance (never
// played ranks last; ties keep the earlier entry), none when it has none.
Instance const* latest_of_edition(std::vector<Instance> const& entries, bool java);
// The group headings the blocks side bar draws before each row (none: no heading).
std::vector<std::optional<std::string>> blocks_group_headings(std::vector<Instance> const& entries);

// The page tabs of both looks, in order: label and page.
struct PageTab {
    std::string_view label;
    launcher::Page page = launcher::Page::Home;
};
std::vector<PageTab> page_tabs();

}  // namespace varneth::frame
