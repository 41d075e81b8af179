// The glass look's Home page body: the selected instance's title with its version and
// What's new chips, the line of time played and people playing, and the actions: the
// play panel with its menu, the settings and mods tiles. Drawn every frame from what it
// reads (`HomeReads`); its handlers change the page's own state through its weak handle
// and ask the window for the rest (`HomeWindow`), so it needs nothing of the root.
// Thread rule: the UI thread, during a frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "game/instances/instance.hpp"
#include "ui/element.hpp"
#include "ui/entity.hpp"
#include "ui/window.hpp"
#include "window/kit/glass_ui/glass_ui.hpp"
#include "window/home/home/play_state.hpp"
#include "window/home/home_state/home_state.hpp"
#include "window/root/launcher/navigation.hpp"
#include "window/root/launcher/page_context.hpp"
#include "window/kit/line_edit/line_edit.hpp"

namespace varneth::glass_home {

// What the page reads for one frame: the records, the versions page, the queue, Play
// and the build state (as the Play control's rules read them), its own state, the open
// menu and the page requests, the text fields and the measured text widths.
struct HomeReads {
    home::PlayReads play;
    home_state::HomePage const& state;
    launcher::Navigation const& nav;
    line_edit::TextFields const& fields;
    glass_ui::WidthCache const& text_widths;
};

// A press of Home's controls, run by the window over its own state (`home::PlayPress`:
// the records, the menus, Play, the build state and the window's answers).
using PressBody = std::function<void(home::PlayPress&)>;

// What the page asks of the window beyond its own state. Each runs outside every update,
// as a click's handler calls it.
struct HomeWindow {
    // Runs one press over the window's state; both looks' Play controls and menus use it.
    std::function<void(PressBody const&)> press = [](PressBody const&) {};
    // The instance sheet of `entry` opened on `section` (0 its general fields, 1 its
    // installation): the menus close, the entry becomes the selected instance, which is
    // saved, and the form opens. Ports and packs have no sheet.
    std::function<void(instances::Instance const& entry, std::uint8_t section)> open_instance_sheet =
        [](instances::Instance const&, std::uint8_t) {};
    // The same for the instance selected when the press comes.
    std::function<void(std::uint8_t section)> open_selected_sheet = [](std::uint8_t) {};
    // The desktop's chooser for the Minecraft folder.
    std::function<void()> choose_minecraft_folder = [] {};
    // The Versions page with only the release `tag`'s What's new open.
    std::function<void(std::string const& tag)> show_whats_new = [](std::string const&) {};
    // The Servers page.
    std::function<void()> show_servers = [] {};
    // "join-friend": plays the selected instance joining the invite code's friend.
    std::function<void()> join_with_invite_code = [] {};
    // Whether the instance has a desktop shortcut; asked only while the play menu is drawn.
    std::function<bool(std::string const& id)> has_desktop_entry = [](std::string const&) { return false; };
};

// What the page's handlers hold: its own state's handle, what it is lent of the window
// and the window's answers.
struct HomeLink {
    ui::WeakEntity<home_state::HomePage> home;
    launcher::PageContext page;
    HomeWindow window;
};

// A click handler that runs `body` (given the press, and the click when it takes one) as
// one press over the window's state, then asks for a frame.
template <class F>
auto press_click(HomeWindow const& window, F body) {
    return [press = window.press, body](ui::ClickEvent const& click, ui::EventContext& context) {
        press([&](home::PlayPress& state) {
            if constexpr (std::is_invocable_v<F, home::PlayPress&, ui::ClickEvent const&>) {
                body(state, click);
            } else {
                body(state);
            }
        });
        context.window().refresh();
    };
}

// `version` is the tag the selected instance plays (empty for a Java instance
// without one); `ready` whether it can start without a preparation; `prepared`
// whether the version's data is prepared. `badge` is the selected instance's badge,
// which the caller draws and the title makes a control; `invite` is the invite-code
// entry (`invite_code`), drawn after the actions when given; the window, when given,
// tells whether the title overflows.
ui::Element body(HomeReads const& reads, HomeLink const& link, std::string_view version, bool ready, bool prepared,
                 std::optional<ui::Element> badge, std::optional<ui::Element> invite = std::nullopt,
                 ui::Window* window = nullptr);

// The invite-code entry: the invite code's field with "join-friend" inside it, which
// `home::invite_join_enabled` enables; the wide layout's box grows with its row.
ui::Element invite_code(HomeReads const& reads, HomeLink const& link, std::string_view version, bool wide,
                        ui::Window& window);

// The idle Play control's content: its icon and label in `colour`, filling the group.
ui::Element play_button_content(std::string label, std::string_view icon, ui::Rgba colour);
// Its hover: a touch brighter over the accent.
void play_button_hover(ui::Style& style);

// The play group: the Play control in its state, the cancel button, "play-more" and
// the play menu while it is open.
ui::Element play_panel(HomeReads const& reads, HomeLink const& link, std::string_view version, bool ready,
                       bool prepared);

// The selected instance's folder card: the folder button, and while hovered or open
// "folder-more" with the folder menu (the instance folder, its screenshots, the
// Minecraft folder when `offer_minecraft`, editing the instance). None without an
// instance of the selected id.
std::optional<ui::Element> instance_card(HomeReads const& reads, HomeLink const& link, bool offer_minecraft);
// "1 screenshot", else "{count} screenshots".
std::string screenshots_text(std::size_t count);

// A folder menu entry: closes the menu, then opens the folder (made first when
// missing), or without one asks the window for the Minecraft folder.
void on_folder_entry(HomeWindow const& window, std::optional<std::filesystem::path> const& folder);
// "playing-now": the link opened by the desktop (a failure as a toast); nothing without one.
void open_link_action(std::optional<std::string> const& link, ui::Window& window);

// "home-settings": the tile that opens the selected instance's sheet; none without one.
std::optional<ui::Element> settings_tile(HomeReads const& reads, HomeLink const& link);

// A pill with an icon and a label.
ui::Element chip(std::string const& id, std::string const& icon, std::string label);

// The line under the title: how long the selected instance was (or is being, `now`) played.
std::string played_line(play_flow::Play const& playing, shared_state::Shared const& shared, ui::TimePoint now);

}  // namespace varneth::glass_home
