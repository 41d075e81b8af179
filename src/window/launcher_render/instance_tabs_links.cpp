// What the instance's tabs ask of the window, bound to the launcher through its weak
// handle: the pop-up menus the window keeps open and Play with a world opened or a
// server joined. The tabs call them outside every update, so each may update the launcher.
#include <optional>
#include <string>
#include <utility>

#include "window/instance_tabs/instance_tabs.hpp"
#include "window/launcher/accounts.hpp"
#include "window/launcher_render/render.hpp"

namespace varneth::launcher_render {

instance_tabs::TabsWindow tabs_window(LauncherHandle const& handle) {
    return instance_tabs::TabsWindow{
        .toggle_menu = [handle](std::string const& key, ui::ClickEvent const& click) {
            bool opened = false;
            best_effort(handle.update([&](Launcher& l) {
                if (instance_tabs::closed_by_this_press(l.nav, key, click)) return;
                if (l.nav.open_menu == key) {
                    l.nav.open_menu.reset();
                } else {
                    l.nav.open_menu = key;
                    opened = true;
                }
            }));
            return opened;
        },
        .dismiss_menu = [handle](std::string const& key, ui::Point at) {
            best_effort(handle.update([&](Launcher& l) {
                if (l.nav.open_menu != key) return;
                l.nav.open_menu.reset();
                l.nav.menu_dismiss = std::pair(key, at);
            }));
        },
        .close_menu = [handle] { best_effort(handle.update([](Launcher& l) { l.nav.open_menu.reset(); })); },
        .join = [handle](std::string kind, std::string value) {
            best_effort(handle.update([&](Launcher& l) { instance_tabs::join_through_play(l, std::move(kind), std::move(value)); }));
        },
        .sign_in = [handle] { best_effort(handle.update([](Launcher& l) { launcher::request_sign_in(l); })); },
        .toggle_add_server = [handle] { best_effort(handle.update([](Launcher& l) { launcher::toggle_add_server_form(l); })); },
        .save_server = [handle] { best_effort(handle.update([](Launcher& l) { (void)launcher::save_server_entry(l); })); },
    };
}

}  // namespace varneth::launcher_render
