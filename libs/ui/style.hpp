// The style of one element: the fields the flex layout reads (sizes, flex, spacing,
// positioning, overflow) and the fields the painter reads (background, border, corner
// radii, shadows, opacity, inherited text). Elements fill it through their builder
// calls; state variants (hover, group hover, active, focus, drag over) are closures
// that change a copy of it for one frame. Lengths in px are logical pixels.
// Thread rule: plain values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui/display_list.hpp"
#include "ui/text_system.hpp"

namespace varneth::ui {

// A length in logical pixels, a percentage of the containing box, a multiple of the
// window's rem size, or automatic.
struct Length {
    enum class Unit : std::uint8_t { Auto, Px, Percent, Rem };
    Unit unit = Unit::Auto;
    float value = 0;

    constexpr Length() = default;
    constexpr Length(float px) : unit(Unit::Px), value(px) {}  // NOLINT: px is the common case
    constexpr Length(int px) : unit(Unit::Px), value(static_cast<float>(px)) {}  // NOLINT
    constexpr Length(double px) : unit(Unit::Px), value(static_cast<float>(px)) {}  // NOLINT
    constexpr Length(Unit u, float v) : unit(u), value(v) {}
    constexpr bool is_auto() const { return unit == Unit::Auto; }
    bool operator==(Length const&) const = default;
};

constexpr Length automatic() { return {}; }
constexpr Length px(float value) { return {Length::Unit::Px, value}; }
// Percent of the containing box: `pct(50)` is half of it.
constexpr Length pct(float percent) { return {Length::Unit::Percent, percent}; }
// A fraction of the containing box: `relative(1)` is all of it.
constexpr Length relative(float fraction) { return {Length::Unit::Percent, fraction * 100}; }
constexpr Length rems(float value) { return {Length::Unit::Rem, value}; }

template <class T>
struct EdgeValues {
    T top{}, right{}, bottom{}, left{};
    bool operator==(EdgeValues const&) const = default;
};

// Bit masks naming the sides and corners a family setter writes.
enum EdgeMask : std::uint8_t {
    kTop = 1, kRight = 2, kBottom = 4, kLeft = 8,
    kHorizontal = kLeft | kRight, kVertical = kTop | kBottom, kAllEdges = 15
};
enum CornerMask : std::uint8_t {
    kTopLeft = 1, kTopRight = 2, kBottomRight = 4, kBottomLeft = 8,
    kTopCorners = kTopLeft | kTopRight, kBottomCorners = kBottomLeft | kBottomRight,
    kLeftCorners = kTopLeft | kBottomLeft, kRightCorners = kTopRight | kBottomRight, kAllCorners = 15
};

// Block stacks children top to bottom at the full width, as a column that never
// shrinks them; None takes the element out of layout and paint.
enum class Display : std::uint8_t { Block, Flex, None };
enum class FlexDirection : std::uint8_t { Row, Column, RowReverse, ColumnReverse };
enum class FlexWrap : std::uint8_t { NoWrap, Wrap };
enum class Align : std::uint8_t { Auto, Start, Center, End, Stretch, Baseline };
enum class Justify : std::uint8_t { Start, Center, End, SpaceBetween, SpaceAround, SpaceEvenly };
enum class Position : std::uint8_t { Relative, Absolute };
enum class Overflow : std::uint8_t { Visible, Hidden, Scroll };
enum class Cursor : std::uint8_t {
    Arrow, PointingHand, IBeam, ResizeLeftRight, ResizeUpDown, ResizeUpLeftDownRight,
    ResizeUpRightDownLeft, ResizeColumn, ResizeRow, Move, NotAllowed,
    // Something that can be grabbed and turned, and the same while held.
    OpenHand, ClosedHand
};

struct BoxShadow {
    Rgba color{};
    Point offset{};
    float blur_radius = 0;
    float spread = 0;  // negative shrinks the shadow
    bool inset = false;
    bool operator==(BoxShadow const&) const = default;
};

// A line height in pixels or as a factor of the font size.
struct LineHeight {
    enum class Unit : std::uint8_t { Px, Factor };
    Unit unit = Unit::Factor;
    float value = 1.3f;
    bool operator==(LineHeight const&) const = default;
};
constexpr LineHeight line_px(float value) { return {LineHeight::Unit::Px, value}; }
constexpr LineHeight line_factor(float value) { return {LineHeight::Unit::Factor, value}; }

// The inherited text properties an element sets; unset fields come from its parent.
struct TextRefinement {
    std::optional<std::string> family;
    std::optional<Length> size;  // px or rem
    std::optional<LineHeight> line_height;
    std::optional<FontWeight> weight;
    std::optional<bool> italic;
    std::optional<float> letter_spacing;  // em
    std::optional<Rgba> color;
    std::optional<TextAlign> align;
    std::optional<bool> underline;
    std::optional<bool> wrap;
    std::optional<bool> ellipsis;
    std::optional<std::uint32_t> line_clamp;
};

struct Style {
    // Layout.
    Display display = Display::Block;
    FlexDirection direction = FlexDirection::Row;
    FlexWrap wrap = FlexWrap::NoWrap;
    float grow = 0;
    float shrink = 1;
    Length basis{};
    float row_gap = 0;     // between lines of a column, or wrapped rows
    float column_gap = 0;  // between items of a row
    Align align_items = Align::Auto;  // Auto: stretch
    Align align_self = Align::Auto;   // Auto: the parent's align_items
    Align align_content = Align::Auto;
    Justify justify = Justify::Start;
    Length width{}, height{};
    Length min_width{}, min_height{};  // Auto: the content's minimum for flex items
    Length max_width{}, max_height{};  // Auto: none
    std::optional<float> aspect_ratio;  // width / height
    EdgeValues<Length> padding{Length(0), Length(0), Length(0), Length(0)};
    EdgeValues<Length> margin{Length(0), Length(0), Length(0), Length(0)};  // Auto margins take free space
    Position position = Position::Relative;
    EdgeValues<Length> inset{};  // offsets; Auto where unset
    Overflow overflow_x = Overflow::Visible;
    Overflow overflow_y = Overflow::Visible;

    // Paint.
    std::optional<Background> background;
    EdgeValues<float> border_widths{};
    Rgba border_color{};
    Corners corner_radii{};
    std::vector<BoxShadow> shadows;
    float opacity = 1;
    std::optional<float> backdrop_blur;
    TextRefinement text;
    std::optional<Cursor> cursor;
    bool rotate_180 = false;
    bool invisible = false;  // keeps its place, paints nothing and takes no pointer
    // Paints, but the pointer passes through it to what lies below; its children
    // still take the pointer (a full-size layer that only holds edge strips).
    bool pointer_transparent = false;
};

// HSLA colour (hue 0..360, the rest 0..1) in straight sRGB.
Rgba hsla(float hue, float saturation, float lightness, float alpha);

}  // namespace varneth::ui
