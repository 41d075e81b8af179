// The glass look's Home page body: the selected instance's title with its version and
// What's new chips, the line of time played and people playing, and the actions: the
// play panel with its menu, the settings and mods tiles. Drawn every frame from the
// `Launcher`; its handlers change it through the weak handle and the operations of
// `home`.
// Thread rule: the UI thread, during a frame.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "ui/element.hpp"
#include "ui/entity.hpp"
#include "ui/window.hpp"
#include "window/launcher/launcher.hpp"

namespace varneth::glass_home {

using launcher::Launcher;
using LauncherHandle = ui::WeakEntity<Launcher>;

// `version` is the tag the selected instance plays (empty for a Java instance
// without one); `ready` whether it can start without a preparation; `prepared`
// whether the version's data is prepared.
// The invite-code entry is drawn only when the window is given (its field follows the
// window's focus).
ui::Element body(Launcher& launcher, LauncherHandle const& handle, std::string_view version, bool ready, bool prepared,
                 ui::Window* window = nullptr);

// The invite-code entry: the field (text field 28) with "join-friend" inside it, which
// `home::invite_join_enabled` enables; the wide layout's box grows with its row.
ui::Element invite_code(Launcher& launcher, LauncherHandle const& handle, std::string_view version, bool wide,
                        ui::Window& window);

// The play group: the Play control in its state, the cancel button, "play-more" and
// the play menu while it is open.
ui::Element play_panel(Launcher const& launcher, LauncherHandle const& handle, std::string_view version, bool ready,
                       bool prepared);

// The selected instance's folder card: the folder button, and while hovered or open
// "folder-more" with the folder menu (the instance folder, its screenshots, the
// Minecraft folder when `offer_minecraft`, editing the instance). None without an
// instance of the selected id.
std::optional<ui::Element> instance_card(Launcher const& launcher, LauncherHandle const& handle, bool offer_minecraft);
// "1 screenshot", else "{count} screenshots".
std::string screenshots_text(std::size_t count);

// A pill with an icon and a label.
ui::Element chip(std::string const& id, std::string const& icon, std::string label);

// The line under the title: how long the selected instance was (or is being) played.
std::string played_line(Launcher const& launcher);

}  // namespace varneth::glass_home
