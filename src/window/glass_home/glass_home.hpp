// The glass look's Home page body: the selected instance's title with its version and
// What's new chips, the line of time played and people playing, and the actions: the
// play panel with its menu, the settings and mods tiles. Drawn every frame from the
// `Launcher`; its handlers change it through the weak handle and the operations of
// `home`.
// Thread rule: the UI thread, during a frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "game/instances/instance.hpp"
#include "ui/element.hpp"
#include "ui/entity.hpp"
#include "ui/window.hpp"
#include "window/home/play_state.hpp"
#include "window/home_state/home_state.hpp"
#include "window/launcher/launcher.hpp"

namespace varneth::glass_home {

using launcher::Launcher;
using LauncherHandle = ui::WeakEntity<Launcher>;

// A press of Home's Play control or its menu, over the window's state and with the
// window's answers bound to it; both looks' presses run inside an update of `launcher`
// and use it there only.
home::PlayPress play_press(Launcher& launcher);

// `version` is the tag the selected instance plays (empty for a Java instance
// without one); `ready` whether it can start without a preparation; `prepared`
// whether the version's data is prepared.
// `invite` is the invite-code entry (`invite_code`), drawn after the actions when given;
// the window, when given, tells whether the title overflows.
ui::Element body(home_state::HomePage const& state, Launcher const& launcher, LauncherHandle const& handle, std::string_view version, bool ready, bool prepared,
                 std::optional<ui::Element> invite = std::nullopt, ui::Window* window = nullptr);

// The invite-code entry: the field (text field 28) with "join-friend" inside it, which
// `home::invite_join_enabled` enables; the wide layout's box grows with its row.
ui::Element invite_code(Launcher const& launcher, LauncherHandle const& handle, std::string_view version, bool wide,
                        ui::Window& window);

// The idle Play control's content: its icon and label in `colour`, filling the group.
ui::Element play_button_content(std::string label, std::string_view icon, ui::Rgba colour);
// Its hover: a touch brighter over the accent.
void play_button_hover(ui::Style& style);

// The play group: the Play control in its state, the cancel button, "play-more" and
// the play menu while it is open.
ui::Element play_panel(Launcher const& launcher, LauncherHandle const& handle, std::string_view version, bool ready,
                       bool prepared);

// The selected instance's folder card: the folder button, and while hovered or open
// "folder-more" with the folder menu (the instance folder, its screenshots, the
// Minecraft folder when `offer_minecraft`, editing the instance). None without an
// instance of the selected id.
std::optional<ui::Element> instance_card(home_state::HomePage const& state, Launcher const& launcher, LauncherHandle const& handle,
                                         bool offer_minecraft);
// "1 screenshot", else "{count} screenshots".
std::string screenshots_text(std::size_t count);

// The Home page's presses, each reached through the window's weak handle.
// The instance sheet for `entry`, opened on `section` (0 its general fields, 1 its
// installation): the entry becomes the selected instance, which is saved.
void open_instance_sheet(Launcher& launcher, instances::Instance const& entry, std::uint8_t section);
// "home-instance-icon" and "home-settings": the selected instance's sheet, section 0.
void on_open_instance_settings(Launcher& launcher);
// "home-version": the selected instance's sheet on its installation section.
void on_change_version(Launcher& launcher);
// A folder menu entry: closes the menu, then opens the folder (made first when
// missing), or without one asks for the Minecraft folder.
void on_folder_entry(Launcher& launcher, std::optional<std::filesystem::path> const& folder);
// "home-whats-new": the Versions page with only that release's What's new open.
void on_whats_new(Launcher& launcher, std::string const& tag);
// "playing-now": the link opened by the desktop (a failure as a toast); nothing without one.
void open_link_action(std::optional<std::string> const& link, ui::Window& window);

// "home-settings": the tile that opens the selected instance's sheet; none without one.
std::optional<ui::Element> settings_tile(Launcher const& launcher, LauncherHandle const& handle);

// A pill with an icon and a label.
ui::Element chip(std::string const& id, std::string const& icon, std::string label);

// The line under the title: how long the selected instance was (or is being) played.
std::string played_line(Launcher const& launcher);

}  // namespace varneth::glass_home
