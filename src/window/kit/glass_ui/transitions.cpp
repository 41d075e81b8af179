/*
 * Plays the hover animations of the glass look. Controls report the pointer through
 * reporting_hover into one record shared by the program and guarded by a mutex; when a frame is
 * laid out, the deferred layers look up their control's id there and play an "in" or "out"
 * animation, or show their resting state. The hover_back layers work without a control id: they
 * number themselves in build order and keep their state in a table per thread. Animation ids carry
 * the instant of the change, so each new hover is a new animation.
 */
#include "window/kit/glass_ui/transitions.hpp"

#include <cmath>
#include <mutex>
#include <unordered_map>

#include "window/scenery/colour/colour.hpp"
#include "window/scenery/colour/motion.hpp"
#include "window/kit/glass_ui/glass_ui.hpp"
#include "window/kit/glass_ui/look.hpp"
#include "ui/window.hpp"

namespace varneth::glass_ui {

namespace {

using ui::Element;

std::mutex s_mutex;  // guards s_record and s_origin
HoverRecord s_record;
std::optional<ui::TimePoint> s_origin;

// The caller must hold s_mutex. The mutex is not recursive, so code already holding it has to use
// this and not transition_origin.
ui::TimePoint origin_locked(ui::TimePoint now) {
    if (!s_origin) s_origin = now;
    return *s_origin;
}

std::uint64_t micros_since(ui::TimePoint origin, ui::TimePoint instant) {
    // An instant before the origin counts as 0; a negative count would turn into a huge number in
    // the unsigned cast. 1.5 ms after the origin gives 1500.
    if (instant <= origin) return 0;
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(instant - origin).count());
}

// Which animation, if any, a control's transition plays now.
struct Phase {
    std::string suffix;  // "in" or "out"
    ui::TimePoint at{};
    ui::TimePoint origin{};
};

// "in" has no time limit, so the layer stays for as long as the control is hovered. "out" lasts
// only for the token's duration: with 150 ms, a slot 100 ms old still plays and one 150 ms old
// does not. The record has room for one entered and one left control, so an older fade-out ends
// when a newer one takes the slot.
std::optional<Phase> phase_of(std::string const& id, MotionToken const& token, ui::TimePoint now) {
    std::lock_guard lock(s_mutex);
    auto origin = origin_locked(now);
    if (s_record.entered && s_record.entered->id == id) return Phase{"in", s_record.entered->at, origin};
    if (s_record.left && s_record.left->id == id && now - s_record.left->at < token.duration) {
        return Phase{"out", s_record.left->at, origin};
    }
    return std::nullopt;
}

Element empty_layer() { return ui::div().absolute(); }

ui::Rgba mix_hsla(ui::Rgba from, ui::Rgba to, float p) {
    auto pack = [](ui::Rgba c) {
        // Clamping keeps a channel beyond 0 to 1 from spilling into its neighbour's bits; 0.5
        // becomes 128.
        auto byte = [](float v) { return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
        return (byte(c.r) << 16) | (byte(c.g) << 8) | byte(c.b);
    };
    auto a = scenery::hsl_from_rgb(pack(from)), b = scenery::hsl_from_rgb(pack(to));
    scenery::Hsl mixed{a.h + (b.h - a.h) * p, a.s + (b.s - a.s) * p, a.l + (b.l - a.l) * p};
    // The packed colours carry no alpha, so it is mixed on its own: from 0.2 to 0.6 at p = 0.5
    // gives 0.4.
    auto rgb = ui::Rgba::hex(scenery::rgb_from_hsl(mixed), from.a + (to.a - from.a) * p);
    return rgb;
}

}  // namespace

void set_hovered(std::string const& id, bool over, ui::Window& window) {
    std::lock_guard lock(s_mutex);
    auto now = window.now();
    origin_locked(now);
    if (over) {
        // A repeated report for the same control keeps the first instant. A new one would change
        // the animation's id and play the entrance again.
        if (!(s_record.entered && s_record.entered->id == id)) {
            s_record.left = s_record.entered;
            s_record.entered = HoverSlot{id, now};
            // Runs with s_mutex held, so it must not call back into the functions here that take
            // the lock.
            note_hover_start(id);
        }
    } else if (s_record.entered && s_record.entered->id == id) {
        s_record.left = HoverSlot{id, now};
        s_record.entered.reset();
    }
    window.refresh();
}

ui::TimePoint transition_origin(ui::TimePoint now) {
    std::lock_guard lock(s_mutex);
    return origin_locked(now);
}

ui::Element reporting_hover(ui::Element element, std::string const& id) {
    return std::move(element).on_hover(
        [id](ui::HoverEvent const& e, ui::EventContext& cx) { set_hovered(id, e.hovered, cx.window()); });
}

bool is_hovered(std::string_view id) {
    std::lock_guard lock(s_mutex);
    return s_record.entered && s_record.entered->id == id;
}

// Returns a copy, so the caller can read it without the lock, but it does not follow later
// changes.
HoverRecord hover_record() {
    std::lock_guard lock(s_mutex);
    return s_record;
}

void clear_hover_record() {
    std::lock_guard lock(s_mutex);
    // The origin is kept, so animation ids go on counting from the same instant and do not start
    // over.
    s_record = {};
}

// For id "save" and suffix "in", 2 s after the origin, the id is "save-in" with the number
// 2000000.
ui::ElementId transition_id(std::string_view id, ui::TimePoint origin, std::string_view suffix, ui::TimePoint instant) {
    return ui::ElementId(std::string(id) + "-" + std::string(suffix), micros_since(origin, instant));
}

ui::ElementId move_transition_id(std::string_view id, ui::TimePoint origin, std::string_view suffix,
                                 ui::TimePoint instant) {
    // The extra "-move-" keeps a card's lift apart from a hover fill playing under the same
    // control id at the same instant.
    return ui::ElementId(std::string(id) + "-move-" + std::string(suffix), micros_since(origin, instant));
}

ui::Animation token_animation(MotionToken const& token) { return motion_animation(token.duration, ui::bezier_easing(token.curve)); }

// Wraps `body` in a layer that exists only while its control is hovered or fading out. `animator`
// receives the strength p, which rises from 0 to 1 on the way in and falls back on the way out, so
// one function serves both directions.
Element hover_transition(std::string const& id, MotionToken const& token, Element body, Animator animator) {
    // The record is read when the frame is laid out, with the window's clock.
    auto shared_body = std::make_shared<Element>(std::move(body));
    return ui::deferred_child([id, token, shared_body, animator = std::move(animator)](ui::Window& window) -> Element {
        auto phase = phase_of(id, token, window.now());
        // A childless, absolutely placed box, so an idle control draws no fill and its layout is
        // not disturbed.
        if (!phase) return empty_layer();
        bool in = phase->suffix == "in";
        return ui::animate(std::move(*shared_body), transition_id(id, phase->origin, phase->suffix, phase->at),
                           token_animation(token), [in, animator](Element e, float t) {
                               return animator(std::move(e), in ? t : 1 - t);
                           });
    });
}

Element hover_fill(std::string const& id, MotionToken const& token, float inset, float radius, float alpha) {
    auto body = ui::div().absolute().top(inset).right(inset).bottom(inset).left(inset).rounded(radius);
    return hover_transition(id, token, std::move(body), [alpha](Element e, float p) {
        // Fill and border fade together: alpha 0.06 at p = 0.5 gives a fill of 0.03 and a border
        // of 0.12.
        return std::move(e).bg(ink(alpha * p)).border(1).border_color(ink(0.24f * p));
    });
}

Element hover_fill_tinted(std::string const& id, MotionToken const& token, ui::Rgba colour, float radius) {
    auto body = ui::div().absolute().top(0).left(0).size_full().rounded(radius);
    return hover_transition(id, token, std::move(body), [colour](Element e, float p) {
        auto c = colour;
        // Scales the colour's own alpha, so a translucent tint never gets stronger than it was
        // passed in.
        c.a *= p;
        return std::move(e).bg(c);
    });
}

Element hover_fill_soft(std::string const& id, MotionToken const& token, float radius) {
    auto body = ui::div().absolute().top(0).left(0).size_full().rounded(radius);
    return hover_transition(id, token, std::move(body), [](Element e, float p) { return std::move(e).bg(ink(0.07f * p)); });
}

Element nav_tab_underline(std::string const& id, MotionToken const& token, std::uint32_t accent, std::uint32_t accent_light) {
    ui::Background fill = ui::Rgba::hex(accent_light);
    if (look().effects.gradients) {
        fill = ui::LinearGradient{90, {ui::ColorStop{ui::Rgba::hex(accent_light), 0}, ui::ColorStop{ui::Rgba::hex(accent), 1}}};
    }
    auto body = ui::div().absolute().bottom(1).h(2).rounded(2).bg(fill);
    return hover_transition(id, token, std::move(body), [](Element e, float p) {
        float side = (0.5f - 0.4f * p) * 100;
        return std::move(e).left(ui::Length(ui::Length::Unit::Percent, side)).right(ui::Length(ui::Length::Unit::Percent, side))
            .opacity(0.7f * p);
    });
}

Element lift_transition(std::string const& id, Element card, ui::Rgba rest, ui::Rgba lifted) {
    auto shared_card = std::make_shared<Element>(std::move(card));
    auto glow_on = look().effects.glow;
    auto accent = look().look_accent.accent;
    return ui::deferred_child([id, shared_card, rest, lifted, glow_on, accent](ui::Window& window) -> Element {
        auto phase = phase_of(id, k_spring, window.now());
        // Unlike a hover fill, the card is the content itself, so without a transition it is
        // returned as it is. Its own border should match `rest`, or the colour would jump when the
        // fade-out ends.
        if (!phase) return std::move(*shared_card);
        bool in = phase->suffix == "in";
        return ui::animate(std::move(*shared_card), move_transition_id(id, phase->origin, phase->suffix, phase->at),
                           token_animation(k_spring), [=](Element e, float t) {
                               float p = in ? t : 1 - t;
                               std::vector<ui::BoxShadow> glow;
                               if (glow_on) {
                                   glow.push_back({ui::Rgba::hex(accent, 0.6f * p), {0, 14}, 36, -12, false});
                               }
                               // The card rises by up to 3 and its glow strengthens with p. The
                               // offset is relative, so the cards around it stay in place.
                               return std::move(e).relative().top(-3 * p).border_color(mix_hsla(rest, lifted, p))
                                   .shadow(std::move(glow));
                           });
    });
}

}  // namespace varneth::glass_ui

namespace varneth::glass_ui {

namespace {

struct HoverBackEntry {
    bool hovered = false;
    ui::TimePoint changed{};
};

std::unordered_map<std::string, HoverBackEntry>& hover_backs() {
    thread_local std::unordered_map<std::string, HoverBackEntry> s_table;
    return s_table;
}

// `body` is the fill layer at rest; `paint` gives it its look at strength p.
Element hover_back_with(Element body, Animator paint) {
    // The id comes from the build order. A layer finds its state from the last frame only if the
    // serial starts from the same value and the same layers are built in the same order.
    std::string id = "hover-back-" + std::to_string(look().hover_serial++);
    auto out = ui::div().id(id).absolute().top(0).left(0).size_full().hover_under_siblings()
                   .on_hover([id](ui::HoverEvent const& e, ui::EventContext& cx) {
                       hover_backs()[id] = HoverBackEntry{e.hovered, cx.window().now()};
                       cx.window().refresh();
                   });
    auto found = hover_backs().find(id);
    if (found == hover_backs().end()) return out;  // never hovered: no fill layer at all
    // Copied, so the deferred part works with the state at build time even if the table changes or
    // is cleared before layout.
    auto entry = found->second;
    auto shared_body = std::make_shared<Element>(std::move(body));
    return std::move(out).child(ui::deferred_child([id, entry, shared_body, paint = std::move(paint)](ui::Window& window) -> Element {
        auto now = window.now();
        // Once the fade-out is over the layer stays empty, though the entry remains in the table.
        if (!entry.hovered && now - entry.changed >= k_quick.duration) return empty_layer();
        // The direction and the instant of the change are both in the id, so entering and leaving
        // are separate animations.
        auto fill_id = ui::ElementId(id + (entry.hovered ? "-true" : "-false"),
                                     micros_since(transition_origin(now), entry.changed));
        bool in = entry.hovered;
        return ui::animate(std::move(*shared_body), std::move(fill_id), token_animation(k_quick),
                           [in, paint](Element e, float t) { return paint(std::move(e), in ? t : 1 - t); });
    }));
}

}  // namespace

// Looks like hover_fill, but needs no control id and no reporting_hover, because the layer listens
// for the pointer itself.
Element hover_back(float inset, float radius, float alpha) {
    auto body = ui::div().absolute().top(inset).right(inset).bottom(inset).left(inset).rounded(radius);
    return hover_back_with(std::move(body), [alpha](Element e, float p) {
        return std::move(e).bg(ink(alpha * p)).border(1).border_color(ink(0.24f * p));
    });
}

Element hover_back(ui::Rgba colour, float radius) {
    auto body = ui::div().absolute().top(0).right(0).bottom(0).left(0).rounded(radius);
    return hover_back_with(std::move(body), [colour](Element e, float p) {
        auto c = colour;
        c.a *= p;
        return std::move(e).bg(c);
    });
}

// Empties only the calling thread's table; layers built there afterwards start as never hovered.
void clear_hover_backs() { hover_backs().clear(); }

}  // namespace varneth::glass_ui
