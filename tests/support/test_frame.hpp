// A headless window for the element layer's tests: a manual clock, fixed text
// metrics and a root function that can be redrawn.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "support/fixed_text_system.hpp"
#include "ui/window.hpp"

namespace varneth::ui::testing {

struct TestWindow {
    ManualClock clock;
    FixedTextSystem text{6};
    Window window;
    Window::RootFn root;

    // `icons` answers the icon asset names the frames ask for; none draws empty boxes.
    explicit TestWindow(Window::RootFn root_fn, Size viewport = {400, 300},
                        std::function<std::shared_ptr<std::string const>(std::string_view)> icons = {})
        : window(options(viewport, std::move(icons))), root(std::move(root_fn)) {
        window.draw(root);
    }
    WindowOptions options(Size viewport, std::function<std::shared_ptr<std::string const>(std::string_view)> icons) {
        WindowOptions o;
        o.viewport = viewport;
        o.icon_source = std::move(icons);
        o.text_system = &text;
        o.clock = &clock;
        return o;
    }
    DisplayList const& draw() { return window.draw(root); }
    Point middle(std::string_view id) const { return center(window.find(id).value().bounds); }
    // Dispatches the event and draws the next frame, as the platform loop does.
    void send(InputEvent const& event) {
        window.dispatch(event);
        draw();
    }
    void click(std::string_view id) {
        Point at = middle(id);
        send(MouseMoveEvent{at, std::nullopt, {}});
        send(MouseDownEvent{MouseButton::Left, at, {}, 1});
        send(MouseUpEvent{MouseButton::Left, at, {}, 1});
    }
    void key(std::string name, Modifiers modifiers = {}) { send(KeyDownEvent{std::move(name), modifiers, std::nullopt, false}); }
};

// How many times `word` stands in `text` (a drawn text, say), overlaps counted.
inline std::size_t times_in(std::string_view text, std::string_view word) {
    std::size_t times = 0;
    for (auto at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) ++times;
    return times;
}

// The text a frame draws, in drawing order, one run after another ended by "|"; the
// fixed text system's glyph ids are the code points, and only ASCII is kept.
inline std::string drawn_text(DisplayList const& frame) {
    std::string out;
    for (auto const& primitive : frame.primitives) {
        if (auto const* run = std::get_if<GlyphRun>(&primitive)) {
            for (auto const& glyph : run->glyphs) {
                if (glyph.glyph_id < 128) out += static_cast<char>(glyph.glyph_id);
            }
            out += '|';
        }
    }
    return out;
}

// Every primitive of a frame that boxes and text draw, spelled out, so that two ways of
// building one frame can be held to the same output.
inline std::string frame_digest(DisplayList const& frame) {
    std::string out;
    auto number = [&out](float value) {
        out += std::to_string(value);
        out += ' ';
    };
    auto bounds = [&](Bounds const& b) {
        for (float v : {b.origin.x, b.origin.y, b.size.width, b.size.height}) number(v);
    };
    auto colour = [&](Rgba const& c) {
        for (float v : {c.r, c.g, c.b, c.a}) number(v);
    };
    for (auto const& primitive : frame.primitives) {
        out += std::to_string(primitive.index());
        out += ':';
        if (auto const* quad = std::get_if<Quad>(&primitive)) {
            bounds(quad->bounds);
            if (auto const* fill = std::get_if<Rgba>(&quad->background)) colour(*fill);
            for (float v : {quad->border_widths.top, quad->border_widths.right, quad->border_widths.bottom,
                            quad->border_widths.left, quad->corners.top_left}) {
                number(v);
            }
            colour(quad->border_color);
        } else if (auto const* run = std::get_if<GlyphRun>(&primitive)) {
            colour(run->color);
            number(run->underline_y);
            for (auto const& glyph : run->glyphs) {
                out += std::to_string(glyph.glyph_id);
                out += '@';
                number(glyph.position.x);
                number(glyph.position.y);
                number(glyph.size);
            }
        } else if (auto const* clip = std::get_if<PushClip>(&primitive)) {
            bounds(clip->bounds);
        }
        out += '\n';
    }
    return out;
}

}  // namespace varneth::ui::testing
