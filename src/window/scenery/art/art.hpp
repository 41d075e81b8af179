// Built-in pictures: sprites (small RGBA pixel pictures) made into the toolkit's images
// at the size they are shown, with hard pixel edges, and the window's two icon sets.
// Guarantees: no sprite image is larger on a side than the toolkit can upload; a side
// that rounds to 0 (or is not a number) gives 1 pixel.
// Thread rule: pure functions and constant tables; any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/display_list.hpp"

namespace varneth::scenery::art {

// The largest picture side assumed until the GPU has answered.
inline constexpr std::uint32_t k_default_max_side = 8192;

// `pixels` holds at least width × height straight RGBA pixels from the top left;
// `scale` logical pixels per sprite pixel, at `device_scale` device pixels per logical
// one. Each output pixel copies its nearest sprite pixel, premultiplied, as BGRA. A
// side past `max_side` is made at `max_side` (the nearest scaling keeps edges hard).
std::shared_ptr<ui::ImageData const> sprite_image(std::span<std::uint8_t const> pixels, std::uint32_t width,
                                                  std::uint32_t height, float scale, float device_scale,
                                                  std::uint32_t max_side = k_default_max_side);

// The SVG text of an icon by exact name; none when the set has no such icon.
std::optional<std::string_view> glass_icon_svg(std::string_view name);
std::optional<std::string_view> pixel_icon_svg(std::string_view name);
// "icons/glass/{name}.svg" from the glass set, "icons/{name}.svg" from the pixel set.
std::optional<std::string_view> icon_asset(std::string_view path);
// Every path `icon_asset` serves.
std::vector<std::string> icon_asset_paths();

}  // namespace varneth::scenery::art
