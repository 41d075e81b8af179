// The four loaders' built-in logos: small marks drawn for this launcher (a woven patch,
// four quilt squares, an anvil and a lit anvil), kept as SVG text in the program so
// no file is read to show them, and drawn by the toolkit's SVG renderer at the size
// asked for.
#include <array>
#include <utility>

#include "ui/image/picture.hpp"
#include "window/instance_pictures/instance_pictures.hpp"

namespace varneth::instance_pictures {

namespace {

// The raw string needs its `svg` delimiter, as the `)"` in the clip-path attribute would end a
// plain one. The clip keeps the diagonal band inside the tile: its corner at (112, 8) lies outside
// the rounded corner, which starts to curve at x = 94.
constexpr std::string_view k_fabric = R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 128 128">
<defs><clipPath id="c"><rect x="8" y="8" width="112" height="112" rx="26"/></clipPath></defs>
<rect x="8" y="8" width="112" height="112" rx="26" fill="#DDD4B6"/>
<g clip-path="url(#c)">
<path d="M8 78 L78 8 L112 8 L8 112 Z" fill="#B8A87E"/>
<path d="M14 84 L84 14 M22 100 L100 22" stroke="#4A4436" stroke-width="5" stroke-dasharray="9 7" fill="none"/>
</g>
</svg>)svg";

// Squares of 50 units at 10 and 68 leave a gap of 8 and a margin of 10 on each side. Each dashed
// outline sits 8 units inside its square: 8 + 34 + 8 = 50.
constexpr std::string_view k_quilt = R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 128 128">
<rect x="10" y="10" width="50" height="50" rx="12" fill="#9B5DE5"/>
<rect x="68" y="10" width="50" height="50" rx="12" fill="#3FA7F5"/>
<rect x="10" y="68" width="50" height="50" rx="12" fill="#F5A33F"/>
<rect x="68" y="68" width="50" height="50" rx="12" fill="#E0569B"/>
<g fill="none" stroke="#FFFFFF" stroke-opacity="0.8" stroke-width="3" stroke-dasharray="6 5">
<rect x="18" y="18" width="34" height="34" rx="6"/><rect x="76" y="18" width="34" height="34" rx="6"/>
<rect x="18" y="76" width="34" height="34" rx="6"/><rect x="76" y="76" width="34" height="34" rx="6"/>
</g>
</svg>)svg";

constexpr std::string_view k_forge = R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 128 128">
<rect x="8" y="8" width="112" height="112" rx="26" fill="#2B3444"/>
<path d="M20 42 H106 V56 C94 58 86 63 82 72 V80 H94 V94 H34 V80 H46 V72 C42 63 32 58 20 56 Z" fill="#D9DEE7"/>
</svg>)svg";

// The anvil's top is at y = 50, not 42 as in `k_forge`, which leaves room for the three circles;
// the lowest of them ends at y = 36.
constexpr std::string_view k_neoforge = R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 128 128">
<rect x="8" y="8" width="112" height="112" rx="26" fill="#E0702B"/>
<path d="M20 50 H106 V64 C94 66 86 71 82 80 V86 H94 V100 H34 V86 H46 V80 C42 71 32 66 20 64 Z" fill="#FFF3E3"/>
<circle cx="52" cy="30" r="5" fill="#FFF3E3"/><circle cx="68" cy="24" r="6" fill="#FFD27A"/>
<circle cx="84" cy="32" r="4" fill="#FFF3E3"/>
</svg>)svg";

// The ids are spelled as `instance_form::loader_id` gives them, so its result finds a logo here.
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> k_logos{
    {{"fabric", k_fabric}, {"quilt", k_quilt}, {"forge", k_forge}, {"neoforge", k_neoforge}}};

}  // namespace

// The match is exact, so the label "Fabric" finds nothing and gives an empty view. A view that is
// found points into a string literal and stays valid for the whole run.
std::string_view loader_logo_svg(std::string_view id) {
    for (auto const& [name, svg] : k_logos) {
        if (name == id) return svg;
    }
    return {};
}

std::optional<Picture> render_loader_logo(std::string_view id, std::uint32_t side) {
    auto svg = loader_logo_svg(id);
    if (svg.empty() || side == 0) return std::nullopt;
    // One side serves as both width and height, in keeping with the square 128 by 128 view box of
    // each logo.
    auto drawn = ui::image::rasterize_svg(svg, side, side);
    if (!drawn) return std::nullopt;
    return Picture{drawn->width, drawn->height, std::move(drawn->rgba)};
}

}  // namespace varneth::instance_pictures
