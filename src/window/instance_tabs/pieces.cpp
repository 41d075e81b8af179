// The look's controls and texts, and the pieces every tab's list uses, in both looks.
#include <algorithm>
#include <cmath>

#include "game/versions/prepared_data.hpp"
#include "window/blocks/blocks.hpp"
#include "window/glass_toast/toast.hpp"
#include "window/glass_ui/glass_ui.hpp"
#include "window/glass_ui/transitions.hpp"
#include "window/home/home.hpp"
#include "window/instance_tabs/pieces.hpp"
#include "window/widgets/notices.hpp"

namespace varneth::instance_tabs::detail {

Element take_field(Borrowed& borrowed, std::uint8_t id) {
    auto found = borrowed.fields.find(id);
    if (found == borrowed.fields.end()) return div();
    auto field = std::move(found->second);
    borrowed.fields.erase(found);
    return field;
}

std::function<void(Launcher&)> open_path_action(fs::path path) {
    return [path = std::move(path)](Launcher& l) { glass_toast::show_opened_path(path, l.now()); };
}

std::function<void(Launcher&)> closing_menu(std::function<void(Launcher&)> body) {
    return [body = std::move(body)](Launcher& l) {
        l.nav.open_menu.reset();
        body(l);
    };
}

bool closed_by_this_press(Launcher& launcher, std::string const& key, ui::ClickEvent const& click) {
    auto dismissed = std::exchange(launcher.nav.menu_dismiss, std::nullopt);
    return dismissed && dismissed->first == key && !click.from_keyboard && dismissed->second == click.down.position;
}

bool can_play_now(Launcher const& launcher) {
    // A Minecraft: Java Edition instance opens no world from a row; its servers' Join
    // asks only that no game runs. Only the instance the selection names counts here:
    // with none, Play plays the version the selection falls back to.
    auto const* named = home::find_instance_entry(launcher.shared.instances,
                                                  launcher.shared.settings.instance.value_or(std::string(instances::k_main_id)));
    if (named && named->java) return false;
    auto version = home::selected_version(launcher.shared);
    if (!version || launcher.playing.running_game()) return false;
    if (launcher.playing.launching() || launcher.playing.control() || launcher.playing.preparing()) return false;
    // Play starts only a prepared version; an unprepared one waits for Prepare.
    return versions::cached_version_resources(*version);
}

}  // namespace varneth::instance_tabs::detail
