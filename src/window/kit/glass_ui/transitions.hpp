// Hover transitions of the controls of both looks. One process-wide record keeps the
// control the pointer is on and the one it left last, each with its instant (the
// window clock's); controls report to it from their hover listeners, and transitions
// read it while a frame is laid out. A transition wraps a body in an animation whose
// element id carries the instant of the change, so each entry or exit starts afresh:
// "in" while the control is entered, "out" for the token's duration after it left,
// else an empty absolute element that takes no space.
// Guarantees: a fill only ever lights for the control whose id it carries; a leave
// older than the token's duration shows nothing even when no frame came between; with
// motion reduced, bodies jump to their end state.
// Thread rule: the record from any thread under its own mutex; builders on the UI
// thread during a frame.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "window/kit/glass_ui/glass_ui.hpp"
#include "ui/clock.hpp"
#include "ui/element.hpp"

namespace varneth::ui {
class Window;
}

namespace varneth::glass_ui {

struct HoverSlot {
    std::string id;
    ui::TimePoint at{};
    bool operator==(HoverSlot const&) const = default;
};

struct HoverRecord {
    std::optional<HoverSlot> entered;
    std::optional<HoverSlot> left;
};

// The pointer entered (`over`) or left the control `id`, at the window's now; asks the
// window for a redraw. Entering moves the old entered control, with its own instant,
// into the left slot; leaving the entered control starts its fade-out now.
void set_hovered(std::string const& id, bool over, ui::Window& window);
bool is_hovered(std::string_view id);
// The element with a hover listener that reports to the record under `id`.
ui::Element reporting_hover(ui::Element element, std::string const& id);
HoverRecord hover_record();
// Forgets everything (a test starts from an empty record).
void clear_hover_record();

// The instant transition ids count from: taken by the first report or transition.
ui::TimePoint transition_origin(ui::TimePoint now);
// "id-in#µs", the microseconds from the process's transition origin to the instant.
ui::ElementId transition_id(std::string_view id, ui::TimePoint origin, std::string_view suffix, ui::TimePoint instant);
// "id-move-in#µs", for lifts.
ui::ElementId move_transition_id(std::string_view id, ui::TimePoint origin, std::string_view suffix,
                                 ui::TimePoint instant);

// The token's animation: its duration and curve, or the end state at once when
// motion is reduced.
ui::Animation token_animation(MotionToken const& token);

using Animator = std::function<ui::Element(ui::Element, float)>;

// The body animated with p rising while `id` is entered and falling for the token's
// duration after it left.
ui::Element hover_transition(std::string const& id, MotionToken const& token, ui::Element body, Animator animator);

// Hover fills placed absolutely inside their control.
// Outlined: inset on every side, ink at alpha · p and a 1 px border of ink at 0.24 · p.
ui::Element hover_fill(std::string const& id, MotionToken const& token, float inset, float radius, float alpha);
// Tinted: the whole control in `colour`, its alpha times p.
ui::Element hover_fill_tinted(std::string const& id, MotionToken const& token, ui::Rgba colour, float radius);
// Soft: the whole control in ink at 0.07 · p.
ui::Element hover_fill_soft(std::string const& id, MotionToken const& token, float radius);
// The navigation tab's underline, growing from the centre to the middle 80 %.
ui::Element nav_tab_underline(std::string const& id, MotionToken const& token, std::uint32_t accent,
                              std::uint32_t accent_light);

// A card that rises 3 px on the "spring" token, its outline going from `rest` to
// `lifted` and an accent glow below it; unchanged while not involved.
ui::Element lift_transition(std::string const& id, ui::Element card, ui::Rgba rest, ui::Rgba lifted);

// The glass hover back: a full-size layer first among a relatively placed control's
// children that fades in on the "quick" token while the pointer is over it and out for
// 150 ms after it left. It needs no id from the caller: the n-th hover back built in a
// frame is "hover-back-n" (the render root restarts the count each frame) and keeps its
// own hover in a per-thread table, so the control does not report hover for it.
// Outlined: inset on every side, ink at alpha · p with a 1 px border of ink at 0.24 · p.
ui::Element hover_back(float inset, float radius, float alpha);
// Tinted: the whole control in `colour`, its alpha times p.
ui::Element hover_back(ui::Rgba colour, float radius);
// Forgets the hover backs' hovers of this thread (a test starts afresh).
void clear_hover_backs();

}  // namespace varneth::glass_ui
