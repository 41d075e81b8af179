// The chrome's own state around the page, which the `Launcher` holds as one entity
// (`chrome`): the rail's opening animation and whether the pointer is over it, the open
// row menu (its instance and whether Delete was armed), where each side-list row was
// laid out, the side list's and the blocks side bar's scroll and measured rows, the
// hosted servers known at start, the glass top bar's page tabs, and the rail's folded
// links and dismissed update notice. The chrome's views read it; the chrome's update
// before it is drawn (`frame::prepare_frame`) and the chrome's handlers write it, each
// in an update of its own.
// Thread rule: the window's thread.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "servers/hosting/server_list.hpp"
#include "ui/entity.hpp"
#include "ui/handles.hpp"
#include "ui/virtual_list.hpp"
#include "window/kit/glass_ui/glass_ui.hpp"
#include "window/kit/nav_strip/nav_strip.hpp"

namespace varneth::frame {

// The rail's expansion: 0 closed, 1 open, between (and briefly beyond) while it
// moves; `hovered` is written by the rail's hover listener.
struct RailExpansion {
    // When the running animation began; none while idle.
    std::optional<ui::TimePoint> started_at;
    float from = 0;
    float value = 0;
    // Written by the rail's hover listener; dropped by the frame once the pointer no
    // longer stands in `bounds`, where the rail was last laid out.
    bool hovered = false;
    ui::Bounds bounds{};
    // The target of the last animation started.
    bool open = false;
};

struct RowMenu {
    std::string id;
    bool confirm = false;
};

struct ChromeState {
    RailExpansion rail;
    std::optional<RowMenu> row_menu;
    glass_ui::RowBoundsMap row_bounds = std::make_shared<std::map<std::string, ui::Bounds>>();
    ui::ScrollHandle side_list_scroll;
    // The glass rail's rows are built near the view only; their measured heights, and
    // the shape of the list they were measured for.
    ui::ListState side_list_rows = ui::ListState::with_estimate(56);
    std::size_t side_list_shape = 0;
    // The room the rail leaves its list and the "More" pill under it, as last laid out.
    ui::Bounds side_list_room{};
    // The glass rail's own height and its compact partner card's (with the card's
    // margin), as last laid out; 0 before.
    float rail_height = 0;
    float rail_partner_height = 0;
    // The same for the blocks look's side bar, which scrolls as a whole.
    ui::ScrollHandle side_bar_scroll;
    ui::ListState side_bar_rows = ui::ListState::with_estimate(52);
    std::size_t side_bar_shape = 0;
    // The hosted servers read at start, listed by the chrome until the servers page has
    // loaded its own list.
    std::vector<hosted_servers::ServerEntry> known_servers;
    // The glass top bar's page tabs, scrolled sideways on narrow windows; and whether a
    // native build was asked for since start (the blocks bar's "Build log" stays then).
    nav_strip::NavStripState nav_strip_state;
    bool build_log_available = false;
    // Whether the rail shows the launcher's links behind "More links" expanded.
    bool rail_links_open = false;
    // The notice that the launcher can't update itself was dismissed, for this window.
    bool update_notice_dismissed = false;
};

// A virtual list's measured heights belong to the entries they were taken from: a list
// whose shape is no longer `shape` forgets them and takes `now` as its shape.
void follow_list_shape(ui::ListState const& rows, std::size_t& shape, std::size_t now);

using ChromeEntity = ui::Entity<ChromeState>;

}  // namespace varneth::frame
