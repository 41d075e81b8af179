// What one frame draws: a flat list of primitives in paint order, in logical pixels,
// built by the element layer after layout and consumed by the renderer. Nothing here
// knows about elements, styles or GL; the list is plain data so that tests can read
// it without a display and the renderer can be swapped.
// Thread rule: plain values; a list is built and drawn on the UI thread.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace varneth::ui {

struct Point {
    float x = 0;
    float y = 0;
    bool operator==(Point const&) const = default;
};

struct Size {
    float width = 0;
    float height = 0;
    bool operator==(Size const&) const = default;
};

struct Bounds {
    Point origin{};
    Size size{};
    bool operator==(Bounds const&) const = default;
    bool contains(Point p) const {
        return p.x >= origin.x && p.y >= origin.y && p.x < origin.x + size.width &&
               p.y < origin.y + size.height;
    }
};

// Straight (not premultiplied) sRGB colour with alpha, each 0..1.
struct Rgba {
    float r = 0, g = 0, b = 0, a = 0;
    bool operator==(Rgba const&) const = default;
    static constexpr Rgba hex(std::uint32_t rgb, float alpha = 1.0f) {
        return {((rgb >> 16) & 0xff) / 255.0f, ((rgb >> 8) & 0xff) / 255.0f, (rgb & 0xff) / 255.0f, alpha};
    }
};

struct ColorStop {
    Rgba color{};
    float position = 0;  // 0..1 along the gradient line
    bool operator==(ColorStop const&) const = default;
};

// A two-stop linear gradient. The angle follows CSS: 0deg points up, 90deg right.
struct LinearGradient {
    float angle_degrees = 180;
    std::array<ColorStop, 2> stops{};
    bool operator==(LinearGradient const&) const = default;
};

using Background = std::variant<Rgba, LinearGradient>;

// Corner radii: top-left, top-right, bottom-right, bottom-left.
struct Corners {
    float top_left = 0, top_right = 0, bottom_right = 0, bottom_left = 0;
    bool operator==(Corners const&) const = default;
};

// Edge widths: top, right, bottom, left.
struct Edges {
    float top = 0, right = 0, bottom = 0, left = 0;
    bool operator==(Edges const&) const = default;
};

// A rounded rectangle with an optional border.
struct Quad {
    Bounds bounds{};
    Background background{Rgba{}};
    Corners corners{};
    Edges border_widths{};
    Rgba border_color{};
    bool operator==(Quad const&) const = default;
};

struct Shadow {
    Bounds bounds{};  // the box that casts it, before offset and spread
    Corners corners{};
    Rgba color{};
    Point offset{};
    float blur_radius = 0;
    float spread = 0;
    bool inset = false;
};

// Blurs what is already drawn behind the rounded rectangle.
struct BackdropBlur {
    Bounds bounds{};
    Corners corners{};
    float radius = 0;
};

// One shaped glyph: the font face and glyph index the text system gave it, and its
// pen position (baseline origin) in logical pixels.
struct Glyph {
    std::uint32_t font_id = 0;
    std::uint32_t glyph_id = 0;
    Point position{};
    float size = 0;  // font size in logical pixels
    std::size_t index = 0;  // byte offset of the glyph's cluster in the shaped text
};

struct GlyphRun {
    std::vector<Glyph> glyphs;
    Rgba color{};
    // Underline drawn under the run, when set: y of the line and its thickness.
    float underline_y = 0;
    float underline_thickness = 0;
};

// How a picture's bytes are laid out: straight-alpha RGBA8 (decoded files), or
// premultiplied BGRA8 (pictures drawn on the processor, as window systems keep them).
enum class PixelFormat : std::uint8_t { RgbaStraight, BgraPremultiplied };

// A decoded picture the renderer uploads once (again when its revision moves) and keeps
// until released. Pixels are four bytes each in `format`, row after row.
struct ImageData {
    std::uint64_t id = 0;  // stable for the picture's life; the texture cache key
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
    PixelFormat format = PixelFormat::RgbaStraight;
    // Counts up when the same picture (same id and size) gets new pixels: its texture is
    // written over instead of a new one being made.
    std::uint64_t revision = 0;
};

// A fresh picture id for the renderer's texture cache, from one process-wide counter.
// It counts up from 2^48, clear of the fixed ids some built-in pictures carry.
std::uint64_t next_image_id();

struct Image {
    Bounds bounds{};
    std::shared_ptr<ImageData const> data;
    Corners corners{};
    float opacity = 1;
    bool grayscale = false;
    bool nearest = false;  // sample the nearest texel (pixel art) instead of filtering
    // The part of the picture drawn, as fractions of its width and height: left, top,
    // right, bottom. Drawing a part costs only the pixels of `bounds`.
    std::array<float, 4> source{0, 0, 1, 1};
};

// An SVG icon, rasterised by the renderer at the drawn size and tinted with `color`
// (the icon's own alpha is the mask) unless `color.a` is 0, which keeps its colours.
struct Icon {
    Bounds bounds{};
    std::shared_ptr<std::string const> svg;  // the document's bytes
    std::uint64_t id = 0;                    // stable per document
    Rgba color{};
    float rotation_degrees = 0;              // clockwise about the centre
};

// Clips everything until the matching PopClip to the rounded rectangle.
struct PushClip {
    Bounds bounds{};
    Corners corners{};
};
struct PopClip {};

// Multiplies the alpha of everything until the matching PopOpacity.
struct PushOpacity {
    float opacity = 1;
};
struct PopOpacity {};

using Primitive =
    std::variant<Quad, Shadow, BackdropBlur, GlyphRun, Image, Icon, PushClip, PopClip, PushOpacity, PopOpacity>;

struct DisplayList {
    Size viewport{};
    float scale_factor = 1;  // device pixels per logical pixel
    Rgba clear_color{};
    std::vector<Primitive> primitives;
    // Pictures no longer drawn: the renderer frees their textures before this list.
    std::vector<std::uint64_t> released_images;
    // From primitive `still_from` on, the list is the same as the earlier lists of the
    // same `still_key` from their own `still_from` on (a frame that repainted only what
    // moves below a page that stands); key 0: nothing is known.
    std::size_t still_from = 0;
    std::uint64_t still_key = 0;
};

}  // namespace varneth::ui
