/*
 * Builds a switch from the negated `ping_off` setting and wires its click to the launcher.
 */
#include "window/launcher/status_panels.hpp"

#include "window/glass_ui/glass_ui.hpp"
#include "window/launcher/launcher.hpp"
#include "window/widgets/widgets.hpp"

namespace varneth::launcher {

ui::Element ping_switch(Launcher const& launcher, std::string const& id, ui::WeakEntity<Launcher> handle) {
    auto palette = launcher.shared.palette;
    // Reachable by Tab, with the ring the window draws for keyboard focus.
    auto control = widgets::toggle(id, !launcher.shared.settings.ping_off, palette).tab_index(0);
    return glass_ui::focus_ring(std::move(control), palette).on_click(on_launcher(handle, [](Launcher& l) {
        // Flipped before `commit_settings`, so the commit sees the new value; the redraw then
        // rebuilds the switch from it.
        l.shared.settings.ping_off = !l.shared.settings.ping_off;
        l.commit_settings();
        l.context.redraw();
    }));
}

}  // namespace varneth::launcher
