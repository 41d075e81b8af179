/*
 * Builds the card shown for the partner's offer, or nothing once the settings say it was hidden.
 * The hide button joins the card when the recorded seen time reaches the threshold, and its click
 * stores the choice, so later frames return no element.
 */
#include "window/frame/frame.hpp"
#include "window/partner/partner.hpp"

namespace varneth::frame {

// The bound is exclusive: a room of 409.5 is compact, 410 is not.
bool partner_card_compact(float room) { return room < 410; }

std::optional<ui::Element> partner_slot(Launcher const& launcher, Handle const& handle, float width, float room) {
    if (launcher.shared.settings.partner_hidden) return std::nullopt;
    auto const& palette = launcher.shared.palette;
    auto slot = ui::div().relative().child(partner::offer_card("partner-side", partner_card_compact(room), width, palette));
    if (launcher.shared.settings.partner_seen_secs >= partner::k_hide_after_secs) {
        slot = std::move(slot).child(partner::hide_button("partner-hide", palette)
                                         .on_click([handle](ui::ClickEvent const&, ui::EventContext& c) {
                                             best_effort(handle.update([](Launcher& l) {
                                                 // The flag is set before the commit, which would
                                                 // otherwise run on the old value.
                                                 l.shared.settings.partner_hidden = true;
                                                 l.commit_settings();
                                             }));
                                             c.window().refresh();
                                         }));
    }
    return slot;
}

}  // namespace varneth::frame
