#include <array>
#include <charconv>
#include <cmath>

#include "window/kit/instance_pictures/instance_pictures.hpp"
#include "window/instances/instances_page/dialog_parts.hpp"
#include "window/instances/instances_page/instances_page.hpp"

namespace varneth::instances_page {

using instances::Instance;

using ui::div;
using ui::Element;

namespace {

constexpr std::array<std::uint32_t, 8> k_monogram_colours{0x6B4BFF, 0x3B82F6, 0x14B8A6, 0x22C55E,
                                                         0xEAB308, 0xF97316, 0xEF4444, 0x8B8A99};

// The picture at its own device pixels, centred in its rounded box: pixel art grows in
// whole steps and a picture that isn't square keeps its shape.
Element picture_box(std::string id, std::shared_ptr<ui::ImageData const> picture, float size, float radius, float scale) {
    return detail::pixel_picture(std::move(picture), size, scale).id(std::move(id)).flex_grow_0().rounded(radius)
        .overflow_hidden();
}

}  // namespace

std::optional<std::uint32_t> parse_colour(std::string_view text) {
    while (!text.empty() && text.front() == '#') text.remove_prefix(1);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint32_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::uint32_t monogram_colour(std::string_view id) {
    std::uint32_t hash = 0;
    for (unsigned char byte : id) hash = hash * 31u + byte;
    return k_monogram_colours[hash & 7u];
}

Element instance_badge(launcher::ViewReads const& reads, Instance const& entry, float size, OwnPicture own) {
    float radius = std::round(0.26f * size);
    bool home_mark = entry.kind == instances::InstanceKind::Main && !entry.icon;
    if (!home_mark && own == OwnPicture::Shown) {
        if (auto picture = own_picture_image(reads, entry, size)) return picture_box("picture", std::move(picture), size, radius, reads.shared.window_scale);
    }
    std::uint32_t colour = reads.shared.palette.accent_set.accent & 0xFFFFFFu;
    // Without an icon of its own, the default instance shows Varneth's mark and a modded
    // game or a ported pack its loader's logo. Any other instance keeps, in the glass
    // look, its lettered tile: in the accent for a Minecraft: Java Edition game or a
    // pack, else in a colour of its own, so instances side by side in the rail tell
    // apart at a glance. The blocks look shows its default mark instead: the grass mark
    // for a Minecraft: Java Edition game, Varneth's for the rest.
    if (!entry.icon) {
        auto loader = home_mark ? std::nullopt : instance_loader_id(reads, entry);
        std::optional<std::string_view> name = home_mark ? std::optional<std::string_view>("varneth") : loader;
        if (!name && !reads.shared.palette.glass) name = entry.is_java() ? "grass" : "varneth";
        if (name) {
            if (auto mark = builtin_mark(reads, *name, size)) return picture_box("mark", std::move(mark), size, radius, reads.shared.window_scale);
        }
        // The default instance's mark that can't be drawn leaves an accent tile.
        if (home_mark) return div().flex_grow_0().flex_shrink_0().w(size).h(size).rounded(radius).bg(ui::Rgba::hex(colour, 1));
    }
    // A block or item texture of the game is the badge, at its full size and corners; a
    // texture the prepared game files lack leaves the lettered tile.
    if (entry.icon && entry.icon->kind == instances::InstanceIcon::Kind::Texture) {
        if (auto texture = game_icon_image(reads, entry.icon->value, size, reads.shared.window_scale)) {
            return div().id("texture").flex_grow_0().flex_shrink_0().w(size).h(size).rounded(radius).overflow_hidden()
                .child(ui::img(std::move(texture)).w(size).h(size));
        }
    }
    bool plain = entry.kind == instances::InstanceKind::Folder || entry.kind == instances::InstanceKind::Pack;
    if (entry.icon && entry.icon->kind == instances::InstanceIcon::Kind::Colour) {
        // A colour text that doesn't read leaves the accent.
        if (auto chosen = parse_colour(entry.icon->value)) colour = *chosen & 0xFFFFFFu;
    } else if (!entry.icon && plain && !entry.is_java()) {
        colour = monogram_colour(entry.id);
    }
    return detail::monogram_tile(ui::Rgba::hex(colour, 1), entry.name, size).id("monogram");
}

}  // namespace varneth::instances_page
