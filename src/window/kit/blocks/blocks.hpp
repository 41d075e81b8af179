// The blocks look's small pieces: its text container, icons, the bevel, the panel
// (the glass panel in the glass look), the blocks shell's text over the type scale,
// the card, the bevelled plate, the badge, the segmented switch of kinds and the square picture
// tile of list rows. Stateless builders over the `Palette`; a switch's choice lives
// with the caller, which hears clicks through a handler.
// Thread rule: the UI thread, during a frame.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "services/i18n/i18n.hpp"
#include "window/kit/palette/palette.hpp"
#include "ui/element.hpp"

namespace varneth::ui {
class Window;
}

namespace varneth::blocks {

// "Bricolage Grotesque" at the size and weight, line height round(1.2 × size).
ui::Element text(float size, ui::FontWeight weight);
// "icons/{name}.svg" at size × size in the colour.
ui::Element icon(std::string const& name, float size, ui::Rgba colour);
// The light top edge (2 px) and the dark bottom edge (`depth` px) of a relative parent.
std::pair<ui::Element, ui::Element> bevel(ui::Rgba highlight, ui::Rgba shade, float depth);
// A panel standing on the page: in the glass look the frosted panel, its corner `corner`
// (the look's panel corner when none is given); in the blocks look the bevelled square.
ui::Element panel(palette::Palette const& palette, std::optional<float> corner = std::nullopt);
// A card inside a page, the element its caller lays out: in the glass look a faint band
// rounded by `corner`; in the blocks look the bevelled panel.
ui::Element card(palette::Palette const& palette, float corner);
// `content` as it stands in the glass look; in the blocks look inside the bevelled panel,
// `inset` px in from its sides.
ui::Element framed(palette::Palette const& palette, ui::Element content, float inset);
// A bevelled plate of the blocks shell: fill, edge, bevel depth, raised by `raise` px.
ui::Element plate(ui::Rgba fill, ui::Rgba edge, float bevel_depth, float raise);

// A 22 px pill of the colour: a dot and the translated label on a faint fill of it.
ui::Element badge(std::string_view label, ui::Rgba colour, palette::Palette const& palette);

// One choice of `segmented`: the English label (translated when shown, untranslated
// in the element id), the value it stands for and its icon.
struct SegmentChoice {
    std::string_view label;
    std::uint8_t value = 0;
    std::string_view icon;
};
// The kind switch of the mods page, in display order, values as the page's kinds.
inline constexpr std::string_view k_mods_kind_prefix = "mods-kind";
inline constexpr SegmentChoice k_mods_kind_choices[] = {
    {i18n::tr_key("Mods"), 2, "box"},
    {i18n::tr_key("Modpacks"), 1, "archive"},
    {i18n::tr_key("Resource packs"), 0, "image"},
    {i18n::tr_key("Shader packs"), 3, "zap"},
    {i18n::tr_key("Data packs"), 4, "notes"},
};
// The row of segments; the one whose value is `current` stands 4 px taller and
// covers the top border of a panel placed right below. A click on any segment, the
// chosen one included, calls `on_select` with its value.
ui::Element segmented(std::string_view id_prefix, std::span<SegmentChoice const> choices, std::uint8_t current,
                      palette::Palette const& palette, std::function<void(std::uint8_t, ui::Window&)> on_select);

// The text in capitals by the full Unicode mapping (a sharp s gives "SS").
std::string upper_case(std::string_view text);
// The first letter or number of the name in capitals (a sharp s gives "SS"), or "?".
std::string tile_letter(std::string_view name);
// A square tile, `size` px, showing the picture cropped to fill it, or the name's
// tile letter without one.
ui::Element icon_tile(std::shared_ptr<ui::ImageData const> picture, std::string_view name,
                      palette::Palette const& palette, float size);

}  // namespace varneth::blocks
