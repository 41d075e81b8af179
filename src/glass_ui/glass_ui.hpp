// The glass look's building blocks: its ink at an alpha, the scrim, text in Geist,
// entrance animations by motion token, the dialog panel, the text button of three
// kinds with its hover fill and sheen, rows, switches, page headers and section
// labels. Each builder returns one element for one frame and keeps no state; hover
// and press come from the element layer's styles, keyed by the control's id path.
// Thread rule: the UI thread, during a frame (they read the per-thread look).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "palette/palette.hpp"
#include "ui/animation.hpp"
#include "ui/element.hpp"

namespace varneth::glass_ui {

// 0x100A1F in the light look, white in the dark look, at that alpha.
ui::Rgba ink(float alpha);
ui::Rgba scrim_colour();
ui::Rgba danger_ink();

struct MotionToken {
    std::string_view name;
    std::chrono::milliseconds duration;
    ui::CubicBezier curve;
};
inline constexpr MotionToken k_quick{"quick", std::chrono::milliseconds(150), {0.4f, 0, 0.2f, 1}};
inline constexpr MotionToken k_pop{"pop", std::chrono::milliseconds(200), {0.2f, 0.7f, 0.2f, 1}};
inline constexpr MotionToken k_page{"page", std::chrono::milliseconds(260), {0.2f, 0.7f, 0.2f, 1}};
inline constexpr MotionToken k_sheen{"sheen", std::chrono::milliseconds(750), {0.3f, 0.7f, 0.2f, 1}};

// `CubicBezier::ease` of the token's curve.
ui::Easing motion_ease(MotionToken const& token);
// An animation of the glass look: the caller's easing, or with motion off the end
// state from the first frame on (`instant_ease`), keeping the duration.
ui::Animation motion_animation(ui::Duration duration, ui::Easing easing);

// Plays the token's entrance once per id: fading in and rising 6 px.
ui::Element enter_animation(ui::Element element, ui::ElementId id, MotionToken const& token);

// Text in "Geist" at the size and weight, line height round(1.4 × size), ink at alpha.
ui::Element text(float size, ui::FontWeight weight, float alpha);
ui::Element text(std::string content, float size, ui::FontWeight weight, float alpha);

// The panel of sheets and dialogs: the glass layer and a veil of 0x07050F over it.
ui::Element dialog_panel(float radius);

enum class ButtonKind : std::uint8_t { Primary = 0, Secondary = 1, Ghost = 2 };

// The hover fill of a control: an absolute layer that shows ink at `alpha` while the
// control with the id is hovered. It belongs to the control's own hover group, named
// by the control's id, so no fill lights for another control.
ui::Element hover_fill(std::string const& id, float inset, float radius, float alpha);

ui::Element button(std::string const& id, std::string label, ButtonKind kind, palette::Palette const& palette);
ui::Element row(std::string title, std::optional<std::string> secondary, std::optional<ui::Element> trailing);
ui::Element switch_(std::string const& id, bool on, std::uint32_t accent, std::uint32_t accent_ink);
ui::Element page_header(std::string title, std::string subtitle);
ui::Element section_label(std::string label);

// When the pointer entered a control, for its sheen; kept per thread.
void note_hover_start(std::string const& id, bool hovered);

}  // namespace varneth::glass_ui
