/*
 * Builds the small interface pieces that pages share, from text and icons up to panels, badges,
 * tabs and picture tiles. Panels, cards and frames have two looks chosen by palette.glass:
 * translucent rounded surfaces, or flat boxes with a 2-unit border and bevel strips. The larger
 * pieces are composed from the smaller ones, and each call returns a new element for the caller to
 * style further or place. Badge and tab labels are translated as the element is built, while names
 * shown on tiles are used as given.
 */
#include "window/kit/blocks/blocks.hpp"

#include <algorithm>
#include <cmath>

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include "window/scenery/glass/glass.hpp"
#include "window/kit/glass_ui/glass_ui.hpp"
#include "services/i18n/i18n.hpp"

namespace varneth::blocks {

using ui::div;
using ui::Element;

// The line height is rounded to a whole number: size 15 gives 18, and size 12 gives 14.4, hence
// 14.
Element text(float size, ui::FontWeight weight) {
    return div().font_family("Bricolage Grotesque").text_size(size).font_weight(weight)
        .line_height(ui::line_px(std::round(1.2f * size)));
}

Element icon(std::string const& name, float size, ui::Rgba colour) {
    // Neither growing nor shrinking keeps the icon square in a crowded row.
    return ui::icon("icons/" + name + ".svg").w(size).h(size).flex_grow_0().flex_shrink_0().text_color(colour);
}

// Returns the top strip first, then the bottom one. Both are positioned absolutely, so the element
// that takes them must be relative, as panel() and plate() are. Only the bottom strip follows
// depth; the top one stays 2 high.
std::pair<Element, Element> bevel(ui::Rgba highlight, ui::Rgba shade, float depth) {
    return {div().absolute().top(0).left(0).right(0).h(2).bg(highlight),
            div().absolute().left(0).right(0).bottom(0).h(depth).bg(shade)};
}

// The corner applies to the glass look alone, where an absent value falls back to the palette's
// panel radius; the flat look has square corners and ignores it.
Element panel(palette::Palette const& palette, std::optional<float> corner) {
    if (palette.glass) return scenery::glass::panel(corner.value_or(palette.metrics().panel_radius));
    auto [light, dark] = bevel(palette.panel_bevel_light.rgba(), palette.bevel_shadow.rgba(), 2);
    return div().relative().bg(palette.panel.rgba()).border(2).border_color(palette.border.rgba())
        .child(std::move(light)).child(std::move(dark));
}

Element card(palette::Palette const& palette, float corner) {
    if (palette.glass) return div().rounded(corner).bg(glass_ui::ink(0.05f));
    return panel(palette);
}

Element framed(palette::Palette const& palette, Element content, float inset) {
    // In the glass look the content comes back untouched, so it gets neither a surface nor the
    // inset.
    if (palette.glass) return content;
    return panel(palette).p(inset).child(std::move(content));
}

Element plate(ui::Rgba fill, ui::Rgba edge, float bevel_depth, float raise) {
    auto highlight = ui::Rgba{1, 1, 1, 0.12f};
    auto shade = ui::Rgba{0, 0, 0, 0.25f};
    auto [light, dark] = bevel(highlight, shade, bevel_depth);
    // The negative top lifts the plate by raise without moving its neighbours, since a relative
    // offset leaves the layout slot where it was.
    return div().relative().top(-raise).bg(fill).border(2).border_color(edge).child(std::move(light)).child(std::move(dark));
}

Element badge(std::string_view label, ui::Rgba colour, palette::Palette const& palette) {
    float factor = std::clamp(palette.dark ? 0.14f : 0.12f, 0.0f, 1.0f);
    auto fill = colour;
    // Scales the colour's own alpha instead of replacing it: in a dark palette an opaque colour
    // gives a fill of 0.14, and one at 0.5 gives 0.07. The dot and the label keep the full colour.
    fill.a *= factor;
    return div().flex_row().items_center().flex_grow_0().flex_shrink_0().h(22).px(8).gap(6).bg(fill).border(2)
        .border_color(palette.border.rgba())
        .child(div().w(6).h(6).bg(colour))
        .child(text(12, ui::FontWeight::Medium).text_color(colour).child(ui::text(std::string(i18n::tr(label)))));
}

// Lays out a row of tabs aligned at the bottom, the selected one 42 high and the others 38. When
// current matches no choice, none is drawn as selected. A click on the selected tab calls
// on_select too, so the handler must accept the value it already has.
Element segmented(std::string_view id_prefix, std::span<SegmentChoice const> choices, std::uint8_t current,
                  palette::Palette const& palette, std::function<void(std::uint8_t, ui::Window&)> on_select) {
    auto row = div().flex_row().items_end().gap(4);
    for (auto const& choice : choices) {
        bool selected = choice.value == current;
        // The id uses the untranslated label, so it stays the same across languages; labels must
        // differ within one prefix for the ids to be distinct.
        auto segment = div().id(std::string(id_prefix) + "-" + std::string(choice.label))
                           .relative().flex_row().flex_shrink_0().items_center().gap(8).h(selected ? 42 : 38).px(14)
                           .whitespace_nowrap()
                           .border_t(2).border_x(2).border_b(0).border_color(palette.border.rgba())
                           .cursor_pointer().bg(selected ? palette.panel.rgba() : palette.background_deep.rgba())
                           .tab_index(0);
        if (selected) {
            // With no bottom border and the panel's fill, the selected tab reaches 2 units lower,
            // the width of a panel's border, and so reads as joined to a panel placed directly
            // below.
            segment = std::move(segment).mb(-2);
        } else {
            // The fill is captured by value because the hover handler can run after the palette
            // reference has gone.
            segment = std::move(segment).hover([fill = palette.control.rgba()](ui::Style& s) { s.background = fill; });
        }
        segment = glass_ui::focus_ring(std::move(segment), palette)
            .on_click([on_select, value = choice.value](ui::ClickEvent const&, ui::EventContext& cx) {
                // An empty on_select is allowed and makes the tabs inert.
                if (on_select) on_select(value, cx.window());
            })
            .child(div().absolute().top(0).left(0).right(0).h(2)
                       .bg(selected ? palette.panel_bevel_light.rgba() : palette.control.rgba()))
            .child(icon(std::string(choice.icon), 18, selected ? palette.accent_text.rgba() : palette.text_muted.rgba()))
            .child(text(15, ui::FontWeight::Medium).text_color(selected ? palette.text.rgba() : palette.text_muted.rgba())
                       .child(ui::text(std::string(i18n::tr(choice.label)))));
        row = std::move(row).child(std::move(segment));
    }
    return row;
}

// The root locale keeps the result independent of the user's language, so "i" becomes "I" even
// under Turkish settings. The result can be longer than the input: "ß" becomes "SS".
std::string upper_case(std::string_view text) {
    std::string out;
    icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())))
        .toUpper(icu::Locale::getRoot())
        .toUTF8String(out);
    return out;
}

// Finds the first letter or number of the name and returns it in upper case, so "- élan" gives "É"
// and "#7" gives "7". An empty name, or one with only punctuation or symbols, gives "?".
std::string tile_letter(std::string_view name) {
    std::int32_t offset = 0, length = static_cast<std::int32_t>(name.size());
    while (offset < length) {
        UChar32 c = 0;
        // Moves offset past the character it reads, and past broken bytes too, so the loop always
        // ends.
        U8_NEXT(name.data(), offset, length, c);
        if (c < 0) continue;  // a broken byte sequence is no letter
        bool number = (U_GET_GC_MASK(c) & U_GC_N_MASK) != 0;
        if (!number && !u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) continue;
        // The offset is already beyond the character, so its start lies one encoded length back:
        // in "- élan" the two-byte é leaves offset at 4, and it starts at 2.
        auto const* start = name.data() + offset - U8_LENGTH(c);
        return upper_case(std::string_view(start, static_cast<std::size_t>(U8_LENGTH(c))));
    }
    return "?";
}

// Shows the picture when there is one, otherwise the first letter of the name; the name is not
// read when a picture is given.
Element icon_tile(std::shared_ptr<ui::ImageData const> picture, std::string_view name, palette::Palette const& palette,
                  float size) {
    auto tile = div().flex().items_center().justify_center().flex_grow_0().flex_shrink_0().w(size).h(size)
                    .overflow_hidden().border(2).border_color(palette.border.rgba());
    if (picture) {
        // The 2-unit border on both sides takes 4 from each dimension, so a tile of 48 holds a
        // picture of 44. Cover fills that square by cropping instead of stretching.
        return std::move(tile).bg(palette.well.rgba())
            .child(ui::img(std::move(picture)).w(size - 4).h(size - 4).object_fit(ui::ObjectFit::Cover));
    }
    // The letter scales with the tile: a size of 48 gives 20.16, rounded to 20, with a line height
    // of 24.
    float letter = std::round(0.42f * size);
    return std::move(tile).bg(palette.control.rgba())
        .child(div().font_family("Bricolage Grotesque").text_size(letter).font_weight(ui::FontWeight::Bold)
                   .line_height(ui::line_px(std::round(1.2f * letter))).text_color(palette.text_muted.rgba())
                   .child(ui::text(tile_letter(name))));
}

}  // namespace varneth::blocks
