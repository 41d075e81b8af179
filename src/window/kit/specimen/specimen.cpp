/*
 * Builds a fixed demonstration page of the glass controls, shown when an environment variable asks
 * for it. The page first sets the shared look to dark glass with the default accent, then builds
 * cards, buttons, tabs and a segmented chooser from it. A click on the chooser stores the segment
 * and refreshes the window, and the next build reads it back, so the choice outlives the elements.
 */
#include "window/kit/specimen/specimen.hpp"

#include <mutex>

#include "base/env.hpp"
#include "window/scenery/colour/colour.hpp"
#include "window/scenery/glass/glass.hpp"
#include "window/kit/glass_ui/glass_ui.hpp"
#include "window/kit/glass_ui/look.hpp"
#include "window/kit/glass_ui/transitions.hpp"
#include "ui/window.hpp"
#include "window/kit/widgets/select.hpp"

namespace varneth::specimen {

using ui::div;
using ui::Element;
using ui::FontWeight;

namespace {

std::mutex s_mutex;  // guards s_segment
std::uint8_t s_segment = 0;

// The outline goes on last and under the same id as the lifting card, so one id serves both
// effects.
Element card(std::string const& id, std::string title, std::string description, palette::Palette const& palette) {
    auto base = glass_ui::lift_card(id, palette, 14).w(220).p(16).flex_col().gap(8)
                    .child(glass_ui::text(std::move(title), 16, FontWeight::Semibold, 1))
                    .child(glass_ui::text(std::move(description), 13, FontWeight::Normal, 0.6f));
    return card_outline(id, std::move(base));
}

}  // namespace

bool specimen_switch() {
    // Read once, on the first call; a later change to the environment has no effect while the
    // program runs.
    static bool const s_on = base::env_raw("VARNETH_LAUNCHER_PAGE") == "specimen";
    return s_on;
}

void select_segment(std::uint8_t value, ui::Window& window) {
    {
        // The lock ends with this block, before the refresh. The mutex is not recursive, so code
        // reached from the refresh could not call selected_segment while it was still held.
        std::lock_guard lock(s_mutex);
        s_segment = value;
    }
    window.refresh();
}

std::uint8_t selected_segment() {
    std::lock_guard lock(s_mutex);
    return s_segment;
}

// The colours are taken from the shared look at call time, so the look has to be set before a card
// is built. The outline goes from ink at 0.13 to the accent at 0.65. Being relative lets the
// pressed card sink by 1 px without moving its neighbours.
Element card_outline(std::string const& id, Element card) {
    auto rest = glass_ui::ink(0.13f);
    auto set = glass_ui::look().look_accent;
    auto lifted = ui::Rgba::hex(set.accent, 0.65f);
    auto outlined = std::move(card).border(1).relative().active([](ui::Style& s) { s.inset.top = ui::Length(1.0f); });
    return glass_ui::lift_transition(id, std::move(outlined), rest, lifted);
}

Element motion_specimen(palette::Palette const& palette) {
    // A reference, so these settings change the look shared with other code and remain after the
    // return. They come before the first control because card_outline reads the accent from here.
    auto& look = glass_ui::look();
    look.look_glass = true;
    look.look_light = false;
    look.hover_serial = 0;
    scenery::glass::set_light(false);
    look.look_accent = scenery::default_accent_set();
    scenery::glass::set_theme_mode(look.look_accent);
    std::uint8_t segment = selected_segment();

    std::vector<widgets::SelectOption<std::uint8_t>> options{{0, "One"}, {1, "Two"}, {2, "Three"}};
    // The stored segment is passed in as the current value; the callback only stores the new one
    // and refreshes, and the pill's new place comes from the next build.
    auto chooser = widgets::select<std::uint8_t>("spec-seg", options, segment, palette,
                                                 [](std::uint8_t const& value, ui::Window& window) { select_segment(value, window); });
    // With a minimum height of 0 and hidden overflow, a short window cuts the page off at the
    // bottom instead of stretching the parent.
    return div().id("specimen").relative().flex_1().min_h(0).overflow_hidden().bg(ui::Rgba::hex(look.look_accent.deep))
        .flex_col().items_start().gap(28).p(32)
        .child(glass_ui::text("Motion specimen", 24, FontWeight::Semibold, 1))
        .child(div().flex_row().items_start().gap(16)
                   .child(card("spec-card-a", "Lifting card",
                               "Rises 3 px on the spring while the pointer is on it; its outline warms to the accent and a glow opens under it.",
                               palette))
                   .child(card("spec-card-b", "Second card", "Pressing sinks it 1 px instead of scaling it.", palette)))
        .child(div().flex_row().items_center().gap(12)
                   .child(glass_ui::button("spec-primary", "Primary, with sheen", glass_ui::ButtonKind::Primary, palette))
                   .child(glass_ui::button("spec-secondary", "Secondary", glass_ui::ButtonKind::Secondary, palette))
                   .child(glass_ui::button("spec-ghost", "Ghost", glass_ui::ButtonKind::Ghost, palette)))
        .child(div().flex_row().items_center().gap(2).child(glass_ui::nav_tab("spec-nav-open", "Open page", true, palette)))
        .child(div().flex_row().items_center().gap(2).child(glass_ui::nav_tab("spec-nav-shut", "Another page", false, palette)))
        .child(std::move(chooser))
        .child(glass_ui::text("Hover each part; click the segmented control to slide its pill. Reduced motion draws everything where it lands.",
                              13, FontWeight::Normal, 0.5f));
}

}  // namespace varneth::specimen
