#include "window/chrome/frame/frame.hpp"
#include "window/chrome/partner/partner.hpp"

namespace varneth::frame {

bool partner_card_compact(float room) { return room < 410; }

std::optional<ui::Element> partner_slot(shared_state::Shared const& shared, ChromeLink const& link, float width, float room) {
    if (shared.settings.partner_hidden) return std::nullopt;
    auto const& palette = shared.palette;
    auto slot = ui::div().relative().child(partner::offer_card("partner-side", partner_card_compact(room), width, palette));
    if (shared.settings.partner_seen_secs >= partner::k_hide_after_secs) {
        slot = std::move(slot).child(partner::hide_button("partner-hide", palette)
                                         .on_click([hide = link.window.hide_partner](ui::ClickEvent const&, ui::EventContext& c) {
                                             hide();
                                             c.window().refresh();
                                         }));
    }
    return slot;
}

}  // namespace varneth::frame
