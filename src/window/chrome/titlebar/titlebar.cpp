/*
 * Draws the window's own title bar and the areas at its edges that resize it, for desktops that
 * leave the decorations to the program. Both functions ask the window for its state at each call
 * and return nothing when the desktop draws the decorations. What they return holds only callbacks
 * into the `WindowOps` it was built with, so that object must outlive the elements.
 */
#include "window/chrome/titlebar/titlebar.hpp"

#include "window/kit/blocks/blocks.hpp"
#include "window/scenery/glass/glass.hpp"
#include "services/i18n/i18n.hpp"
#include "window/kit/widgets/small_helpers.hpp"

namespace varneth::titlebar {

using ui::div;
using ui::Element;

namespace {

// A window control against the window's top edge, where a ring around it would be cut
// off: its ring stands inside it.
Element window_button(char const* id, palette::Palette const& palette) {
    auto ring = palette.accent_ink().rgba();
    return div().id(id).flex().flex_grow_0().flex_shrink_0().w(46).h_full().items_center().justify_center().cursor_pointer()
        .focus_visible([ring](ui::Style& s) { s.shadows = {ui::BoxShadow{ring, {}, 0.5f, 2.5f, true}}; });
}

// Serves as the whole maximize sign and as the front window of the restore sign.
Element outline(float left, float top, ui::Rgba colour) {
    return div().absolute().left(left).top(top).w(10).h(10).border(1).border_color(colour);
}

}  // namespace

std::optional<Element> title_bar(palette::Palette const& palette, ui::WindowOps& window) {
    if (window.server_decorations()) return std::nullopt;
    // Minimize and maximize appear only where the window reports them; close is added without
    // asking.
    auto controls = window.controls();
    auto soft = palette.ink_soft().rgba();
    auto bar = div().id("titlebar").relative().flex_row().flex_grow_0().flex_shrink_0().items_center().h(32)
                   .text_color(palette.ink_muted().rgba()).border_b(1).border_color(palette.bar_line().rgba());
    // Glass lets the window's frosted backdrop through the bar; blocks fills it.
    if (palette.glass) {
        // Added as the first child, so the title and the buttons are drawn over it.
        bar = std::move(bar).child(scenery::glass::backdrop_layer(0));
    } else {
        bar = std::move(bar).bg(palette.window_base().rgba());
    }
    // The callbacks run after this function has returned, so they copy this pointer instead of
    // capturing the local reference.
    ui::WindowOps* ops = &window;
    // The drag area takes all the width the buttons leave. The buttons are its siblings and not
    // its children, so pressing one doesn't start a move. The move starts on the press and not on
    // a click, since a click is complete only once the button is released.
    bar = std::move(bar).child(
        div().id("window-drag").relative().flex_row().flex_1().h_full().items_center().gap(8).px(12)
            .on_mouse_down(ui::MouseButton::Left, [ops](ui::MouseDownEvent const&) { ops->start_move(); })
            .child(widgets::logo_mark(16, palette))
            .child(blocks::text(13, ui::FontWeight::Medium).child(ui::text(std::string(i18n::tr("Varneth Launcher"))))));
    auto hover = palette.hover_fill().rgba();
    if (controls.minimize) {
        bar = std::move(bar).child(window_button("window-minimize", palette)
                                       .hover([hover](ui::Style& s) { s.background = hover; })
                                       .on_click([ops](ui::ClickEvent const&) { ops->minimize(); })
                                       .child(div().w(10).h(1).bg(soft)));
    }
    if (controls.maximize) {
        auto glyph = div().relative().w(14).h(14);
        // For a maximized window the sign is two windows: the back one at (4, 0) shows only its
        // top and right edges, the rest being behind the front one at (1, 3). Otherwise a single
        // 10 px square at (2, 2) stands centred in the 14 px box.
        if (window.is_maximized()) {
            glyph = std::move(glyph)
                        .child(div().absolute().left(4).top(0).w(10).h(10).border_t(1).border_r(1).border_color(soft))
                        .child(outline(1, 3, soft));
        } else {
            glyph = std::move(glyph).child(outline(2, 2, soft));
        }
        bar = std::move(bar).child(window_button("window-maximize", palette)
                                       .hover([hover](ui::Style& s) { s.background = hover; })
                                       .on_click([ops](ui::ClickEvent const&) { ops->zoom(); })
                                       .child(std::move(glyph)));
    }
    auto danger = palette.danger.rgba(), surface = palette.surface.rgba();
    // The glyph has a colour of its own and wouldn't follow the button's text colour, so it
    // changes through the hover group; otherwise it would stay soft on the danger fill.
    bar = std::move(bar).child(
        window_button("window-close", palette).group("linux-window-close")
            .hover([danger, surface](ui::Style& s) {
                s.background = danger;
                s.text.color = surface;
            })
            .on_click([ops](ui::ClickEvent const&) { ops->remove(); })
            .child(blocks::icon("close", 14, soft).id("window-close-glyph")
                       .group_hover("linux-window-close", [surface](ui::Style& s) { s.text.color = surface; })));
    return bar;
}

std::optional<Element> resize_areas(ui::WindowOps& window) {
    // A maximized window has no free edge to drag, so it gets no areas either.
    if (window.server_decorations() || window.is_maximized()) return std::nullopt;
    ui::WindowOps* ops = &window;
    // Sets what the areas share; each caller below adds the place and size.
    auto area = [ops](char const* id, ui::ResizeEdge edge, ui::Cursor cursor) {
        return div().id(id).absolute().cursor(cursor).on_mouse_down(
            ui::MouseButton::Left, [ops, edge](ui::MouseDownEvent const&) { ops->start_resize(edge); });
    };
    using ui::Cursor;
    using ui::ResizeEdge;
    // This layer covers the whole window, so it has to let the pointer through to the content;
    // only the areas in it take presses. The side strips are 5 px thick and stop 8 px short of the
    // ends, where the 8 × 8 corners begin, so no two areas overlap.
    return div().id("resize-areas").absolute().top(0).left(0).size_full().pointer_transparent()
        .child(area("resize-left", ResizeEdge::Left, Cursor::ResizeLeftRight).left(0).top(8).bottom(8).w(5))
        .child(area("resize-right", ResizeEdge::Right, Cursor::ResizeLeftRight).right(0).top(8).bottom(8).w(5))
        .child(area("resize-bottom", ResizeEdge::Bottom, Cursor::ResizeUpDown).bottom(0).left(8).right(8).h(5))
        .child(area("resize-top-left", ResizeEdge::TopLeft, Cursor::ResizeUpLeftDownRight).top(0).left(0).w(8).h(8))
        .child(area("resize-top-right", ResizeEdge::TopRight, Cursor::ResizeUpRightDownLeft).top(0).right(0).w(8).h(8))
        .child(area("resize-bottom-left", ResizeEdge::BottomLeft, Cursor::ResizeUpRightDownLeft).bottom(0).left(0).w(8).h(8))
        .child(area("resize-bottom-right", ResizeEdge::BottomRight, Cursor::ResizeUpLeftDownRight).bottom(0).right(0).w(8).h(8));
}

}  // namespace varneth::titlebar
