// The built-in marks: the four loaders' logos (a woven patch, four quilt squares, an
// anvil and a lit anvil), a grass block for plain Minecraft: Java Edition and
// Varneth's own mark (a V cut into a violet gem). They are small marks drawn for this
// launcher, kept as SVG text in the program so no file is read to show them, and
// drawn by the toolkit's SVG renderer at the size asked for.
#include <array>
#include <utility>

#include "ui/image/picture.hpp"
#include "window/kit/instance_pictures/instance_pictures.hpp"

namespace varneth::instance_pictures {

namespace {

constexpr std::string_view k_fabric = R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 128 128">
<defs><clipPath id="c"><rect x="8" y="8" width="112" height="112" rx="26"/></clipPath></defs>
<rect x="8" y="8" width="112" height="112" rx="26" fill="#DDD4B6"/>
<g clip-path="url(#c)">
<path d="M8 78 L78 8 L112 8 L8 112 Z" fill="#B8A87E"/>
<path d="M14 84 L84 14 M22 100 L100 22" stroke="#4A4436" stroke-width="5" stroke-dasharray="9 7" fill="none"/>
</g>
</svg>)svg";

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

constexpr std::string_view k_neoforge = R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 128 128">
<rect x="8" y="8" width="112" height="112" rx="26" fill="#E0702B"/>
<path d="M20 50 H106 V64 C94 66 86 71 82 80 V86 H94 V100 H34 V86 H46 V80 C42 71 32 66 20 64 Z" fill="#FFF3E3"/>
<circle cx="52" cy="30" r="5" fill="#FFF3E3"/><circle cx="68" cy="24" r="6" fill="#FFD27A"/>
<circle cx="84" cy="32" r="4" fill="#FFF3E3"/>
</svg>)svg";

// A grass block seen from its corner: green top, earth sides speckled with stones.
constexpr std::string_view k_grass = R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 128 128">
<path d="M64 10 L114 36 L64 62 L14 36 Z" fill="#6DBE45"/>
<path d="M14 36 L64 62 V118 L14 92 Z" fill="#8A5A36"/>
<path d="M114 36 L64 62 V118 L114 92 Z" fill="#6E4529"/>
<path d="M14 36 L64 62 L114 36 V50 L100 57 V48 L86 64 V56 L64 74 L44 60 V68 L28 52 V58 L14 50 Z" fill="#4F9A2F"/>
<g fill="#B08460"><rect x="24" y="72" width="8" height="8"/><rect x="44" y="90" width="7" height="7"/>
<rect x="30" y="94" width="6" height="6"/></g>
<g fill="#513220"><rect x="78" y="84" width="8" height="8"/><rect x="96" y="70" width="7" height="7"/>
<rect x="92" y="94" width="6" height="6"/></g>
</svg>)svg";

// Varneth's mark: a rounded violet square holding a faceted V.
constexpr std::string_view k_varneth = R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 256 256">
<defs><linearGradient id="g" x1="0" y1="0" x2="1" y2="1">
<stop offset="0" stop-color="#8C6BFF"/><stop offset="1" stop-color="#4B2FD6"/></linearGradient></defs>
<rect x="16" y="16" width="224" height="224" rx="56" fill="url(#g)"/>
<path d="M64 72 H100 L128 150 L156 72 H192 L146 192 H110 Z" fill="#FFFFFF"/>
<path d="M128 150 L156 72 H192 L146 192 Z" fill="#E4DCFF"/>
</svg>)svg";

struct Mark {
    std::string_view name;
    std::string_view svg;
    bool loader;
};

constexpr std::array<Mark, 6> k_marks{{{"fabric", k_fabric, true},
                                       {"quilt", k_quilt, true},
                                       {"forge", k_forge, true},
                                       {"neoforge", k_neoforge, true},
                                       {"grass", k_grass, false},
                                       {"varneth", k_varneth, false}}};

}  // namespace

std::string_view mark_svg(std::string_view name) {
    for (auto const& mark : k_marks) {
        if (mark.name == name) return mark.svg;
    }
    return {};
}

std::string_view loader_logo_svg(std::string_view id) {
    for (auto const& mark : k_marks) {
        if (mark.loader && mark.name == id) return mark.svg;
    }
    return {};
}

std::optional<Picture> render_mark(std::string_view name, std::uint32_t side) {
    auto svg = mark_svg(name);
    if (svg.empty() || side == 0) return std::nullopt;
    auto drawn = ui::image::rasterize_svg(svg, side, side);
    if (!drawn) return std::nullopt;
    return Picture{drawn->width, drawn->height, std::move(drawn->rgba)};
}

std::optional<Picture> render_loader_logo(std::string_view id, std::uint32_t side) {
    auto svg = loader_logo_svg(id);
    if (svg.empty() || side == 0) return std::nullopt;
    auto drawn = ui::image::rasterize_svg(svg, side, side);
    if (!drawn) return std::nullopt;
    return Picture{drawn->width, drawn->height, std::move(drawn->rgba)};
}

}  // namespace varneth::instance_pictures
