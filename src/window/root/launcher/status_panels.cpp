#include "window/root/launcher/status_panels.hpp"

#include "window/kit/glass_ui/glass_ui.hpp"
#include "window/kit/widgets/widgets.hpp"

namespace varneth::launcher {

ui::Element ping_switch(shared_state::Shared const& shared, std::string const& id, std::function<void()> flip) {
    auto palette = shared.palette;
    // Reachable by Tab, with the ring the window draws for keyboard focus.
    auto control = widgets::toggle(id, !shared.settings.ping_off, palette).tab_index(0);
    return glass_ui::focus_ring(std::move(control), palette).on_click([flip = std::move(flip)](ui::ClickEvent const&) { flip(); });
}

}  // namespace varneth::launcher
