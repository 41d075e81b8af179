/*
 * Builds the glass look's shared pieces: colours, text, panels, rows, inputs, buttons and
 * switches. The builders read the current look while they build, so a change of look shows only
 * once they run again. Elements are made anew for each build, so what must outlast one, hover
 * starts and switch changes, is kept per thread under the control's id; ids must therefore be
 * unique and stable. Other measurements pass between frames too: `record_width` stores a laid-out
 * width that `text_overflows` compares with later.
 */
#include "window/kit/glass_ui/glass_ui.hpp"

#include <cmath>
#include <map>

#include "window/scenery/colour/motion.hpp"
#include "window/scenery/glass/glass.hpp"
#include "window/kit/glass_ui/look.hpp"
#include "window/kit/glass_ui/transitions.hpp"
#include "ui/window.hpp"

namespace varneth::glass_ui {

using ui::div;
using ui::Element;
using ui::FontWeight;
using ui::Rgba;

namespace {

// Clamps the alpha, so callers may pass a computed value outside 0 to 1.
Rgba with_alpha(std::uint32_t rgb, float alpha) { return Rgba::hex(rgb, std::clamp(alpha, 0.0f, 1.0f)); }

// When the pointer last entered each control, by id. `note_hover_start` writes it and `sheen`
// reads it.
std::map<std::string, std::chrono::steady_clock::time_point>& hover_starts() {
    thread_local std::map<std::string, std::chrono::steady_clock::time_point> s_starts;
    return s_starts;
}

// The state a switch was last built with and the moment it changed; `changed` stays empty until
// the first change, so a new switch has nothing to animate.
struct KnobState {
    bool on = false;
    std::optional<ui::TimePoint> changed;
};

std::map<std::string, KnobState>& knob_states() {
    thread_local std::map<std::string, KnobState> s_states;
    return s_states;
}

// The band of light that crosses a primary button once per hover. With motion or the effect off,
// or without a recorded hover, it returns an empty absolute element, which takes no room in the
// button's layout.
Element sheen(std::string const& id) {
    auto& starts = hover_starts();
    auto found = starts.find(id);
    if (scenery::motion_mode() == 0 || !look().effects.sheen || !is_hovered(id) || found == starts.end()) {
        return div().absolute();
    }
    static auto const s_origin = std::chrono::steady_clock::now();
    // The hover's start time goes into the animation's id. Builds during one hover share an id and
    // continue the sweep, while the next hover gets a new id and starts it afresh.
    auto micros = std::chrono::duration_cast<std::chrono::microseconds>(found->second - s_origin).count();
    ui::Animation animation{k_sheen.duration, ui::Repeat::Once, ui::bezier_easing(k_sheen.curve)};
    ui::LinearGradient band{105, {ui::ColorStop{Rgba::hex(0xFFFFFF, 0), 0}, ui::ColorStop{Rgba::hex(0xFFFFFF, 0.3f), 1}}};
    return ui::animate(div().id("sheen").absolute().top(0).bottom(0).w(ui::pct(55)).bg(band),
                       ui::ElementId(id + "-sheen", static_cast<std::uint64_t>(micros)), animation,
                       [](Element band_element, float t) {
                           // Runs from −60% at t = 0 to 105% at t = 1. The band is 55% wide, so it
                           // starts with its right end at −5% and finishes past the right edge,
                           // outside the clipped button at both ends.
                           return std::move(band_element).left(ui::pct((1.65f * t - 0.6f) * 100));
                       });
}

}  // namespace

// The look's foreground at the given strength, near black in the light look and white otherwise.
// Fills, borders and text share it, so one alpha works in both looks.
Rgba ink(float alpha) { return with_alpha(look().look_light ? 0x100A1F : 0xFFFFFF, alpha); }
Rgba scrim_colour() { return with_alpha(0x07050F, look().look_light ? 0.2f : 0.5f); }
Rgba danger_ink() { return Rgba::hex(look().look_light ? 0xDC2626 : 0xFF8A8A); }

// With motion off only the curve is swapped, for one that stands at its end from the start.
// Callers keep a single path and need no check of their own.
ui::Animation motion_animation(ui::Duration duration, ui::Easing easing) {
    if (scenery::motion_mode() == 0) easing = ui::motion_off_curve;
    return {duration, ui::Repeat::Once, std::move(easing)};
}

// Fades the element in while it rises 6 px: halfway along the curve it is at half opacity and 3 px
// below its place. With motion off it stands in place from the first frame.
Element enter_animation(Element element, ui::ElementId id, MotionToken const& token) {
    auto animation = motion_animation(token.duration, ui::bezier_easing(token.curve));
    return ui::animate(std::move(element), std::move(id), animation, [](Element e, float t) {
        return std::move(e).opacity(t).top((1 - t) * 6);
    });
}

// The line height is 1.4 × size, rounded to whole pixels: 14 gives 19.6 and so 20. Callers that
// need another height set it afterwards.
Element text(float size, FontWeight weight, float alpha) {
    return div().font_family("Geist").text_size(size).font_weight(weight).line_height(ui::line_px(std::round(1.4f * size)))
        .text_color(ink(alpha));
}

Element text(std::string content, float size, FontWeight weight, float alpha) {
    return text(size, weight, alpha).child(ui::text(std::move(content)));
}

// Three layers lie under the caller's content: the backdrop, a dark veil that is clear in the
// light look, and a 6% film of ink. The film must come last so that it tints the veil. Apart from
// the backdrop, which is given the same radius, the layers are absolute, so they take no room from
// the content added later.
Element dialog_panel(float radius) {
    return div().relative().rounded(radius)
        .child(scenery::glass::backdrop_layer(radius))
        .child(div().absolute().top(0).left(0).size_full().rounded(radius)
                   .bg(with_alpha(0x07050F, look().look_light ? 0.0f : 0.5f)))
        .child(div().id("panel-film").absolute().top(0).left(0).size_full().rounded(radius).bg(ink(0.06f)));
}

// An outline in the soft accent laid over its parent. It lets the pointer through, so the control
// underneath still gets hovers and clicks.
Element surface_tile(float radius) {
    return div().absolute().top(0).left(0).size_full().rounded(radius).border(2)
        .border_color(Rgba::hex(look().look_accent.soft)).pointer_transparent();
}

Element progress_track(std::uint32_t colour, float fraction) {
    // NaN needs its own check because `clamp` would hand it back unchanged. Other values are held
    // to the track, so 0.25 fills 25% and 1.3 fills it all.
    float share = std::isnan(fraction) ? 0.0f : std::clamp(fraction, 0.0f, 1.0f);
    return div().w_full().h(4).rounded(9999).overflow_hidden().bg(ink(0.12f))
        .child(div().id("fill").h_full().rounded(9999).w(ui::pct(share * 100)).bg(Rgba::hex(colour)));
}

// The callback keeps its own hold on the cell, so it can run after the builder has returned. An
// empty cell is ignored.
std::function<void(ui::Bounds, ui::Window&)> record_bounds(BoundsCell cell) {
    return [cell = std::move(cell)](ui::Bounds bounds, ui::Window&) {
        if (cell) *cell = bounds;
    };
}

// An unpainted canvas laid over its parent's full size, there only to store the laid-out width
// under `key`. A null cache makes it do nothing.
Element record_width(std::string key, WidthCache cache) {
    return ui::canvas([key = std::move(key), cache = std::move(cache)](ui::Bounds bounds, ui::Window&) {
                          if (cache) (*cache)[key] = bounds.size.width;
                          return 0;
                      },
                      [](ui::Bounds, int&, ui::Painter&) {})
        .absolute().top(0).left(0).size_full();
}

// Compares the text's natural width on one line with the width recorded under `key`. Until
// `record_width` has stored that key the answer is false, so the first frame can't report an
// overflow. The font arguments must match those the text is drawn with, or the comparison means
// nothing.
bool text_overflows(ui::Window& window, WidthCache const& cache, std::string const& key, std::string_view content,
                    float size, FontWeight weight, std::string const& family) {
    if (!cache) return false;
    auto found = cache->find(key);
    if (found == cache->end()) return false;
    ui::TextStyle style;
    style.family = ui::FamilyName(family);
    style.size = size;
    style.weight = weight;
    style.wrap = false;
    float width = window.text_system().layout(content, style, std::nullopt).size.width;
    // Half a pixel of slack absorbs rounding: in a box of 100 px, text of 100.4 px still fits and
    // text of 101 px doesn't.
    return width > found->second + 0.5f;
}

// Overwrites the earlier start, which gives the next sheen a new id and so a new run.
void note_hover_start(std::string const& id) { hover_starts()[id] = std::chrono::steady_clock::now(); }

// The shared frame is built first, then the kind adds its colours and picks the layer that goes
// under the label. That layer, the sheen or a hover fill, follows the hover state which the
// handler here records under the same id.
Element button(std::string const& id, std::string label, ButtonKind kind, palette::Palette const& palette) {
    auto const& accent = look().look_accent;
    auto const& effects = look().effects;
    auto outer = div().id(id).group(id).relative().flex_row().flex_grow_0().flex_shrink_0().items_center()
                     .justify_center().gap(8).px(14).h(36).rounded(10).font_family("Geist").text_size(14)
                     .line_height(ui::line_px(20)).cursor_pointer()
                     .on_hover([id](ui::HoverEvent const& e, ui::EventContext& cx) { set_hovered(id, e.hovered, cx.window()); });
    outer = kind == ButtonKind::Primary ? accent_fill_focus_ring(std::move(outer), palette) : focus_ring(std::move(outer), palette);
    Element first;
    switch (kind) {
        case ButtonKind::Primary: {
            Rgba base = Rgba::hex(accent.accent);
            ui::Background fill = base;
            if (effects.gradients) {
                // The gradient ends in the accent mixed a quarter of the way to white, so it
                // follows whichever accent is set.
                fill = ui::LinearGradient{135, {ui::ColorStop{base, 0},
                                                ui::ColorStop{Rgba::hex(scenery::mix_rgb(accent.accent, 0xFFFFFF, 0.25f)), 1}}};
            }
            std::vector<ui::BoxShadow> shadows{{Rgba::hex(0xFFFFFF, 0.22f), {0, 1}, 0, 0, true}};
            // The hover style assigns the whole shadow list, so this one repeats the inner top
            // highlight; leaving it out would make the highlight vanish under the pointer.
            std::vector<ui::BoxShadow> hovered{{Rgba::hex(0xFFFFFF, 0.28f), {0, 1}, 0, 0, true}};
            if (effects.glow) {
                shadows.push_back({Rgba::hex(accent.accent, 0.7f), {0, 6}, 22, -8, false});
                hovered.push_back({Rgba::hex(accent.accent, 0.95f), {0, 12}, 34, -8, false});
                hovered.push_back({Rgba::hex(accent.accent, 0.5f), {0, 0}, 0, 1, false});
            }
            auto hover_border = ink(0.34f);
            // Clipping is what hides the sheen while it lies outside the button.
            outer = std::move(outer).bg(fill).border(1).border_color(ink(0.16f)).text_color(Rgba::hex(accent.on_accent))
                        .font_weight(FontWeight::Semibold).overflow_hidden().shadow(shadows)
                        .hover([hover_border, hovered](ui::Style& s) {
                            s.border_color = hover_border;
                            s.shadows = hovered;
                        })
                        .active([](ui::Style& s) {
                            s.opacity = 0.92f;
                            // Pressing drops the highlight and the glow together, so the button
                            // looks pushed in.
                            s.shadows.clear();
                        });
            first = sheen(id);
            break;
        }
        case ButtonKind::Secondary: {
            auto pressed = ink(0.18f);
            outer = std::move(outer).bg(ink(0.08f)).border(1).border_color(ink(0.10f)).text_color(ink(1))
                        .font_weight(FontWeight::Medium)
                        .active([pressed](ui::Style& s) { s.background = pressed; });
            first = hover_fill(id, k_quick, -1, 10, 0.06f);
            break;
        }
        default: {
            // The remaining kind has no fill or border at rest. Its label brightens from 70% to
            // full ink on hover, and its fill uses no −1 offset because there is no border to
            // cover.
            auto pressed = ink(0.10f), hovered_ink = ink(1);
            outer = std::move(outer).text_color(ink(0.7f)).font_weight(FontWeight::Medium)
                        .hover([hovered_ink](ui::Style& s) { s.text.color = hovered_ink; })
                        .active([pressed](ui::Style& s) { s.background = pressed; });
            first = hover_fill(id, k_quick, 0, 10, 0.06f);
            break;
        }
    }
    // The layer goes in before the label, and the label is `relative`, so the text is painted on
    // top of it.
    return std::move(outer).child(std::move(first)).child(div().relative().child(ui::text(std::move(label))));
}

Element row(Element title, std::optional<std::string> description, std::optional<Element> trailing) {
    std::optional<Element> line;
    if (description) line = ui::text(std::move(*description));
    return described_row(std::move(title), std::move(line), std::move(trailing));
}

// The title column and the trailing control share a line while both fit. The row's border is fully
// transparent but still takes its 1 px in the layout.
Element described_row(Element title, std::optional<Element> description, std::optional<Element> trailing,
                      std::optional<Element> foot) {
    // Zero basis with growth lets the column fill what the trailing control leaves, but not below
    // 240 px.
    auto column = div().flex_col().flex_1().basis(ui::pct(0)).min_w(240).gap(4)
                      .child(text(14.5f, FontWeight::Semibold, 1).line_height(ui::line_px(20)).child(std::move(title)));
    if (description) {
        column = std::move(column).child(text(13, FontWeight::Normal, 0.6f).line_height(ui::line_px(19.5f)).max_w(560)
                                             .child(std::move(*description)));
    }
    // A trailing control that does not fit beside the 240 px column wraps 12 px below it.
    auto out = div().relative().flex_row().flex_wrap().items_center().py(13).px(14).gap_x(40).gap_y(12).rounded(12)
                   .border(1).border_color(Rgba::hex(0xFFFFFF, 0))
                   .child(hover_back(-1, 12, 0.03f))
                   .child(std::move(column));
    if (trailing) {
        out = std::move(out).child(div().flex_row().items_center().gap(8).flex_grow_0().flex_shrink_0()
                                       .child(std::move(*trailing)));
    }
    // A line of its own, 4 px under the description as the column's own gap.
    if (foot) {
        // Full width forces the foot onto a new line of the wrapping row. The row's gap there is
        // 12 px, and the −8 margin brings it to 12 − 8 = 4.
        out = std::move(out).child(text(13, FontWeight::Normal, 0.6f).line_height(ui::line_px(19.5f)).w_full().flex_shrink_0()
                                       .mt(-8).child(std::move(*foot)));
    }
    return out;
}

Element row(std::string title, std::optional<std::string> description, std::optional<Element> trailing) {
    return row(ui::text(std::move(title)), std::move(description), std::move(trailing));
}

namespace {

// Unlike `row`, this puts the control under the header at full width, for controls that need the
// room. The description comes in ready styled, since one of the two callers passes an element of
// its own.
Element field_row_with(std::string title, std::optional<Element> description, Element control) {
    auto header = div().flex_col().gap(4)
                      .child(text(std::move(title), 14.5f, FontWeight::Semibold, 1).line_height(ui::line_px(20)));
    if (description) header = std::move(header).child(std::move(*description));
    return div().relative().flex_col().gap(16).py(13).px(14).rounded(12).border(1).border_color(Rgba::hex(0xFFFFFF, 0))
        .child(hover_back(-1, 12, 0.03f))
        .child(std::move(header))
        .child(div().w_full().child(std::move(control)));
}

}  // namespace

Element field_row(std::string title, std::optional<std::string> description, Element control) {
    std::optional<Element> line;
    if (description) {
        line = text(std::move(*description), 13, FontWeight::Normal, 0.6f).line_height(ui::line_px(19.5f)).max_w(580);
    }
    return field_row_with(std::move(title), std::move(line), std::move(control));
}

Element field_row(std::string title, Element description, Element control) {
    return field_row_with(std::move(title), std::move(description), std::move(control));
}

// The border is 1 px in all three states and only its colour changes, so gaining focus or turning
// invalid doesn't shift the text.
Element input_frame(bool focused, bool invalid) {
    // Invalid wins over focused for both the fill and the border.
    Rgba fill = invalid ? Rgba::hex(0xFF6B6B, 31.0f / 255) : ink(focused ? 0.11f : 0.07f);
    Rgba edge = invalid   ? Rgba::hex(0xFF6B6B, 0.6f)
                : focused ? Rgba::hex(look().look_accent.soft, 0.7f)
                          : ink(0.1f);
    return div().relative().flex_row().items_center().h(44).px(16).overflow_hidden().rounded(12).border(1)
        .border_color(edge).bg(fill).font_family("Geist").text_size(14)
        .child(hover_back(-1, 12, 0));
}

// The knob rests 4 px from either end of the track: at 4 when off, and at 40 − 16 − 4 = 20 when
// on. The switch only draws `on`; the caller holds the value and handles the click.
Element switch_(std::string const& id, bool on, std::uint32_t accent, std::uint32_t accent_ink) {
    auto track = on ? Rgba::hex(accent) : ink(0.14f);
    auto knob = div().id("knob").absolute().top(4).w(16).h(16).rounded(9999).bg(on ? Rgba::hex(accent_ink) : ink(0.7f));
    // The deferred callback reaches the knob through this pointer and moves it out when it builds,
    // so one callback can build the knob only once.
    auto shared_knob = std::make_shared<Element>(std::move(knob));
    // The knob slides only on a change seen by a later build, timed by the window's clock.
    return div().id(id).relative().flex_grow_0().flex_shrink_0().w(40).h(24).rounded(9999).bg(track).cursor_pointer()
        .child(ui::deferred_child([id, on, shared_knob](ui::Window& window) -> Element {
            auto now = window.now();
            // The first build of an id stores the state as it is, so a switch that appears already
            // on doesn't slide in. A later build with another value stamps the time of the change.
            auto& entry = knob_states().try_emplace(id, KnobState{on, std::nullopt}).first->second;
            if (entry.on != on) entry = KnobState{on, now};
            auto change = entry.changed;
            // Once the slide's time is over the knob is placed directly, with no animation left to
            // run.
            if (!change || now - *change >= k_slide.duration) return std::move(*shared_knob).left(on ? 20 : 4);
            static auto const s_origin = now;
            // The moment of the change is part of the animation's id, so each change slides anew
            // and rebuilds during a slide carry on with the same one.
            auto micros = std::chrono::duration_cast<std::chrono::microseconds>(*change - s_origin).count();
            return ui::animate(std::move(*shared_knob), ui::ElementId(id + "-knob", static_cast<std::uint64_t>(std::max<long long>(0, micros))),
                               token_animation(k_slide),
                               [on](Element e, float p) { return std::move(e).left(4 + 16 * (on ? p : 1 - p)); });
        }));
}

Element page_header(std::string title, std::string subtitle) {
    auto out = div().flex_col().pt(14).mb(20).child(
        div().font_family("Bricolage Grotesque Display").font_weight(FontWeight::Semibold).text_size(32)
            .line_height(ui::line_px(36)).text_color(ink(1)).child(ui::text(std::move(title))));
    // An empty subtitle adds no element at all, so its line and the 8 px above it don't leave a
    // hole under the title.
    if (!subtitle.empty()) {
        out = std::move(out).child(text(14, FontWeight::Normal, 0.7f).mt(8).max_w(615).line_height(ui::line_px(23.25f))
                                       .child(ui::text(std::move(subtitle))));
    }
    return out;
}

Element section_label(std::string label) {
    // Sets 19.5 px in place of the 18 px that `text` would round to for size 13.
    return text(13, FontWeight::Medium, 0.7f).line_height(ui::line_px(19.5f)).child(ui::text(std::move(label)));
}

}  // namespace varneth::glass_ui
