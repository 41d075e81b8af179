// Tab strips, the segmented control, page tabs and the lifting card of the glass look.
// A strip's option boxes are measured after layout and used by the next frame's
// pill, so no layout is queried while building; the boxes and a running slide live
// in per-thread maps keyed by the strip's id.
#include <map>

#include "window/kit/glass_ui/glass_ui.hpp"
#include "window/kit/glass_ui/look.hpp"
#include "window/kit/glass_ui/transitions.hpp"
#include "services/i18n/i18n.hpp"
#include "ui/window.hpp"

namespace varneth::glass_ui {

using ui::div;
using ui::Element;
using ui::FontWeight;
using ui::Rgba;

namespace {

// An option's box along the strip, with x counted from the strip's left edge. A width of 0 means
// not measured yet.
struct OptionBox {
    float x = 0;
    float width = 0;
};

// Where a strip's pill is heading and where it set out from. `start` is empty while the pill rests
// at its target.
struct PillSlide {
    float target_x = 0, target_width = 0;
    std::optional<ui::TimePoint> start;
    float from_x = 0, from_width = 0;
};

// Per strip id, the box of each option as the last frame painted it.
using StripBounds = std::map<std::string, std::vector<OptionBox>>;

// Touched only by its own thread, so no lock is needed. Looking up an unknown id with [] adds an
// empty list.
StripBounds& strip_bounds() {
    thread_local StripBounds s_bounds;
    return s_bounds;
}

std::map<std::string, PillSlide>& pill_slides() {
    thread_local std::map<std::string, PillSlide> s_slides;
    return s_slides;
}

// The instant slide ids count from, taken once.
ui::TimePoint slide_origin(ui::TimePoint now) {
    // Kept per thread like the slides it serves, and separate from the origin that
    // transition_origin gives for hover animations.
    thread_local std::optional<ui::TimePoint> s_origin;
    if (!s_origin) s_origin = now;
    return *s_origin;
}

Rgba accent(float alpha) { return Rgba::hex(look().look_accent.accent, alpha); }

// Keeps the box of option `position` of strip `id`; the list grows with empty boxes up
// to it.
void record_segment(std::string const& id, std::size_t position, float left, float width) {
    // Options may be measured in any order: recording position 2 first makes three boxes, and the
    // first two keep width 0, which placed_pill treats as unmeasured.
    auto& boxes = strip_bounds()[id];
    if (boxes.size() <= position) boxes.resize(position + 1);
    boxes[position] = {left, width};
}

}  // namespace

// An invisible layer filling its parent, which writes the parent's origin into the shared cell at
// layout. It must share the cell with the strip's option_measurer layers and stand directly in the
// element that the pill is placed in, or the pill's offsets would count from the wrong edge.
Element origin_marker(OriginCell cell) {
    auto record_origin = [cell](ui::Bounds bounds, ui::Window&) { *cell = bounds.origin; };
    return div().absolute().top(0).left(0).size_full().pointer_transparent().on_layout(std::move(record_origin));
}

// An invisible layer to be put inside one option. Its `id` and `position` must be the ones later
// given to placed_pill.
Element option_measurer(std::string const& id, std::size_t position, OriginCell cell) {
    return div().absolute().top(0).left(0).size_full().pointer_transparent()
        .on_layout([id, position, cell](ui::Bounds bounds, ui::Window&) {
            // Nothing is recorded while the strip's origin is unknown, so the marker has to come
            // before the measurers. With the strip at 100 and the option at 160 the stored x is
            // 60; being relative, it does not change merely because the whole strip moves, which
            // would otherwise start a slide.
            if (*cell) record_segment(id, position, bounds.origin.x - (*cell)->x, bounds.size.width);
        });
}

// Has no left edge or width of its own; placed_pill sets both from the measured box.
Element tab_pill(float top, float height) {
    ui::Background fill = ink(0.16f);
    if (look().effects.gradients) fill = ui::LinearGradient{180, {ui::ColorStop{ink(0.16f), 0}, ui::ColorStop{ink(0.07f), 1}}};
    std::vector<ui::BoxShadow> shadows{{Rgba::hex(0xFFFFFF, 0.18f), {0, 1}, 0, 0, true}};
    if (look().effects.glow) shadows.push_back({accent(0.45f), {0, 6}, 18, -8, false});
    return div().absolute().top(top).h(height).rounded(10).border(1).border_color(ink(0.3f)).bg(fill).shadow(shadows);
}

// The inset of 3 at top and bottom equals the padding of the track in select_positions, so the
// pill lines up with the segments. The two must change together.
Element select_pill() {
    std::vector<ui::BoxShadow> shadows;
    if (look().effects.glow) shadows.push_back({accent(0.8f), {0, 4}, 14, -6, false});
    return div().absolute().top(3).bottom(3).rounded(9).border(1).border_color(accent(0.6f)).bg(accent(0.2f)).shadow(shadows);
}

// Gives nothing until the selected option has been measured with a positive width, so a new
// strip's first build has no pill. Otherwise it returns a deferred element that rests at the
// option's box or slides to it from the previous one.
std::optional<Element> placed_pill(std::string const& id, std::size_t selected, Element pill) {
    auto const& boxes = strip_bounds()[id];
    if (selected >= boxes.size() || !(boxes[selected].width > 0)) return std::nullopt;
    OptionBox box = boxes[selected];
    // The element sits behind a shared pointer so that copies of the callback refer to the same
    // pill. The callback moves the pill out, so it can hand it over only once; each frame builds a
    // new one.
    auto shared_pill = std::make_shared<Element>(std::move(pill).id(id + "-pill"));
    // The slide is decided when the frame is laid out, on the window's clock.
    return ui::deferred_child([id, box, shared_pill](ui::Window& window) -> Element {
        auto now = window.now();
        auto origin = slide_origin(now);
        auto& slides = pill_slides();
        auto found = slides.find(id);
        // On a strip's first appearance the pill is put straight at its box, as there is no
        // earlier place to slide from.
        if (found == slides.end()) {
            slides[id] = PillSlide{box.x, box.width, std::nullopt, box.x, box.width};
            return std::move(*shared_pill).left(box.x).w(box.width);
        }
        PillSlide& slide = found->second;
        // A new selection and a changed width, such as after a label changes, both start a slide.
        // It sets out from the previous target, even when an earlier slide was still under way.
        if (slide.target_x != box.x || slide.target_width != box.width) {
            slide.from_x = slide.target_x;
            slide.from_width = slide.target_width;
            slide.target_x = box.x;
            slide.target_width = box.width;
            slide.start = now;
        }
        // At rest, or just finished. Clearing `start` keeps later frames on this short path until
        // the target changes again.
        if (!slide.start || now - *slide.start >= k_seg_slide.duration) {
            slide.start.reset();
            return std::move(*shared_pill).left(slide.target_x).w(slide.target_width);
        }
        // The animation callback gets its own copy, because the map entry behind `slide` can
        // change after this function returns.
        auto copy = slide;
        auto micros = std::chrono::duration_cast<std::chrono::microseconds>(*copy.start - origin).count();
        // The start time in the id stays the same through one slide and differs for the next, so
        // each slide plays as an animation of its own. A slide begun 2.5 s after the origin has
        // the number 2500000.
        return ui::animate(std::move(*shared_pill), ui::ElementId(id + "-pill", static_cast<std::uint64_t>(micros)),
                           token_animation(k_seg_slide), [copy](Element e, float t) {
                               // Position and width move together: from x 10 to 110 and width 60
                               // to 80, t = 0.25 gives x 35 and width 65.
                               return std::move(e).left(copy.from_x + (copy.target_x - copy.from_x) * t)
                                   .w(copy.from_width + (copy.target_width - copy.from_width) * t);
                           });
    });
}

// Puts the pill, the origin marker and the tabs into `row`, and a measurer into each tab.
// `selected` counts in `tab_elements`; an index with no measured box simply shows no pill.
Element tabs(std::string const& id, std::size_t selected, Element row, std::vector<Element> tab_elements, float pill_height,
             float pill_top) {
    auto cell = std::make_shared<std::optional<ui::Point>>();
    // The pill stands in the row, under the tabs, so that it moves with a row that
    // scrolls sideways; an empty box holds its place until the tabs are measured.
    auto pill = placed_pill(id, selected, tab_pill(pill_top, pill_height));
    // The empty box keeps the number of children the same with and without a pill. In a row passed
    // in without children, tab i is therefore always child i + 2, which code that finds a tab by
    // its place in the row relies on.
    row = std::move(row).relative().child(pill ? std::move(*pill) : div().absolute()).child(origin_marker(cell));
    for (std::size_t i = 0; i < tab_elements.size(); ++i) {
        row = std::move(row).child(std::move(tab_elements[i]).child(option_measurer(id, i, cell)));
    }
    return row;
}

Element tab(std::string const& id, bool selected, palette::Palette const& palette, float height) {
    auto full = ink(1);
    auto out = div().id(id).relative().flex_row().items_center().justify_center().cursor_pointer().gap(7).px(12).h(height)
                   .rounded(10).font_family("Geist").font_weight(FontWeight::Medium).text_color(ink(selected ? 1 : 0.7f))
                   .tab_index(0);
    // A selected tab gets no hover fill, since the pill from tabs() already stands behind it.
    if (!selected) {
        out = std::move(out).child(hover_fill(id, k_quick, 0, 10, 0.05f))
                  .hover([full](ui::Style& s) { s.text.color = full; });
    }
    // hover_fill finds its state under `id`, so the hover must be reported under that same id or
    // the fill would never show.
    return reporting_hover(focus_ring(std::move(out), palette), id);
}

// Builds the segmented control: a track with one clickable segment per label and the pill over the
// chosen one. The control keeps no choice itself; a click only calls `on_choose`, and the caller
// passes the new `chosen` on the next build.
Element select_positions(std::string const& id, std::vector<std::string> const& labels, std::optional<std::size_t> chosen,
                         palette::Palette const& palette, std::function<void(std::size_t, ui::Window&)> on_choose) {
    auto cell = std::make_shared<std::optional<ui::Point>>();
    auto track = div().id(id).relative().flex_row().flex_grow_0().flex_shrink_0().gap(2).p(3).rounded(14).bg(ink(0.04f))
                     .border(1).border_color(ink(0.1f)).child(origin_marker(cell));
    auto full = ink(1);
    for (std::size_t i = 0; i < labels.size(); ++i) {
        // An empty `chosen` equals no index, so then no segment gets the full text colour.
        bool is_chosen = chosen == i;
        // The id uses the untranslated label, so it stays the same when the language changes.
        // Labels must differ within one control, or two segments would share an id.
        auto segment = div().id(id + "-" + labels[i]).relative().flex_row().flex_grow_0().flex_shrink_0().items_center()
                           .justify_center().cursor_pointer().h(32).px(12).rounded(9).font_family("Geist").text_size(13.5f)
                           .line_height(ui::line_px(20)).font_weight(FontWeight::Medium)
                           .text_color(ink(is_chosen ? 1 : 0.65f)).tab_index(0)
                           .on_click([on_choose, i](ui::ClickEvent const&, ui::EventContext& cx) {
                               if (on_choose) on_choose(i, cx.window());
                           })
                           .child(ui::text(std::string(i18n::tr(labels[i]))))
                           .child(option_measurer(id, i, cell));
        if (!is_chosen) segment = std::move(segment).hover([full](ui::Style& s) { s.text.color = full; });
        track = std::move(track).child(focus_ring(std::move(segment), palette));
    }
    // The translucent pill is painted over the labels; it lets the pointer through, so it
    // never takes the click meant for the segment it is sliding away from.
    if (auto pill = placed_pill(id, chosen.value_or(0), select_pill().pointer_transparent())) {
        track = std::move(track).child(std::move(*pill));
    }
    return track;
}

// Returns only the pill. The caller lays out the options itself and must give each an
// option_measurer under this same `id`, or no box is ever recorded and the result stays empty.
std::optional<Element> edition_switch(std::string const& id, std::size_t selected) {
    auto pill = div().absolute().top(3).bottom(3).rounded(9).border(1).border_color(accent(0.6f)).bg(accent(0.2f));
    return placed_pill(id, selected, std::move(pill));
}

// A selected tab has a fixed underline; the others get one that grows from the middle under the
// pointer, driven by the hover reported under `id`.
Element nav_tab(std::string const& id, std::string label, bool selected, palette::Palette const& palette) {
    auto const& set = look().look_accent;
    auto const& effects = look().effects;
    auto full = ink(1);
    auto out = div().id(id).relative().flex_row().flex_grow_0().flex_shrink_0().items_center().h(36).px(13).rounded(10)
                   .cursor_pointer().font_family("Geist").text_size(14.5f).line_height(ui::line_px(20))
                   .font_weight(FontWeight::Medium).text_color(ink(selected ? 1 : 0.65f)).tab_index(0);
    if (!selected) {
        // Added before the label so that the fill lies beneath the text.
        out = std::move(out).hover([full](ui::Style& s) { s.text.color = full; }).child(hover_back(ink(0.04f), 10));
    }
    out = std::move(out).child(div().relative().child(ui::text(std::move(label))));
    if (selected) {
        ui::Background fill = Rgba::hex(set.soft);
        if (effects.gradients) fill = ui::LinearGradient{90, {ui::ColorStop{Rgba::hex(set.soft), 0}, ui::ColorStop{Rgba::hex(set.accent), 1}}};
        std::vector<ui::BoxShadow> glow;
        if (effects.glow) glow.push_back({Rgba::hex(set.accent, 0.9f), {0, 0}, 10, 0, false});
        // Inset by 12 on both sides, so it nearly spans the label inside the padding of 13.
        out = std::move(out).child(div().absolute().bottom(1).h(2).left(12).right(12).rounded(2).bg(fill).shadow(glow));
    } else {
        out = std::move(out).child(nav_tab_underline(id, k_spring, set.accent, set.soft));
    }
    return reporting_hover(focus_ring(std::move(out), palette), id);
}

// Gives only the card's box and reports its hover. The lift itself comes from lift_transition,
// which must be called with the same `id` to find that hover.
Element lift_card(std::string const& id, palette::Palette const& palette, float radius) {
    return reporting_hover(focus_ring(div().id(id).relative().rounded(radius).bg(ink(0.035f)).border(1)
                                          .border_color(ink(0.13f)).cursor_pointer().tab_index(0),
                                      palette),
                           id);
}

}  // namespace varneth::glass_ui

namespace varneth::glass_ui {

Element list_entry(std::string const& id, bool selected, std::function<void(bool)> on_hover, palette::Palette const& palette) {
    auto entry = div().id(id).relative().flex_row().items_center().gap(12).w_full().py(10).px(12).rounded(12).tab_index(0);
    // Under the pointer a selected entry shows the hover fill; the outline comes back
    // the moment the pointer leaves.
    if (!selected || is_hovered(id)) {
        entry = std::move(entry).child(hover_fill(id, k_quick, 0, 12, 0.06f));
    } else {
        entry = std::move(entry).child(div().id("selected").absolute().top(0).left(0).size_full().rounded(12).bg(ink(0.06f))
                                           .border(1).border_color(ink(0.24f)));
    }
    // Sets its own hover handler instead of using reporting_hover, because the caller's handler
    // has to run as well.
    return focus_ring(std::move(entry), palette)
        .on_hover([id, on_hover = std::move(on_hover)](ui::HoverEvent const& e, ui::EventContext& cx) {
            // The record is updated first, so a handler that asks is_hovered sees the new state.
            // An empty handler is allowed.
            set_hovered(id, e.hovered, cx.window());
            if (on_hover) on_hover(e.hovered);
        });
}

Element rail_item(std::string const& id, bool selected, palette::Palette const& palette, float right_padding) {
    auto const& set = look().look_accent;
    auto item = div().id(id).relative().flex_row().items_center().gap(12).w_full().pt(8).pb(8).pl(8).pr(right_padding)
                    .rounded(12).border(1).cursor_pointer().tab_index(0);
    if (selected) {
        item = std::move(item).bg(Rgba::hex(set.accent, 0.16f)).border_color(Rgba::hex(set.soft, 0.55f));
    } else {
        // The inset of -1 makes the fill larger by the width of the border on each side. The
        // transparent border keeps the item the same size as a selected one.
        item = std::move(item).border_color(Rgba{}).child(hover_fill(id, k_quick, -1, 12, 0.06f));
    }
    return reporting_hover(focus_ring(std::move(item), palette), id);
}

Element option_card(std::string const& id, std::string title, std::string description, bool disabled,
                    palette::Palette const& palette) {
    auto card = div().id(id).relative().flex_row().items_center().justify_between().gap(12).w_full().py(8).px(12).rounded(10);
    if (!disabled) card = std::move(card).cursor_pointer().tab_index(0).child(hover_fill_soft(id, k_quick, 10));
    // The text column may shrink to nothing, which lets a long description end in a truncation
    // instead of widening the card.
    card = std::move(card).child(
        div().relative().flex_col().flex_1().min_w(0)
            .child(text(std::move(title), 14, FontWeight::Medium, 1).line_height(ui::line_px(21)))
            .child(text(12, FontWeight::Normal, 0.55f).line_height(ui::line_px(18)).truncate().child(ui::text(std::move(description)))));
    if (disabled) return std::move(card).opacity(0.4f);
    return reporting_hover(focus_ring(std::move(card), palette), id);
}

Element tip_body(std::string content) {
    return div().max_w(360).py(6).px(10).rounded(10).border(1).border_color(ink(0.12f))
        .bg(Rgba::hex(look().look_accent.deep)).font_family("Geist").text_size(13).text_color(ink(1))
        .child(ui::text(std::move(content)));
}

}  // namespace varneth::glass_ui
