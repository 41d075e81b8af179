// Instance pictures made ready for the window: the picture itself, scaled to fit, or a
// soft backdrop (a small centre crop, blurred and enlarged); and the loaders' built-in
// logos and marks. Prepared results are images the UI toolkit draws, each under a
// fresh id of its counter.
// Guarantees: a missing or undecodable file gives nothing; a backdrop is always
// 288 × 162 premultiplied pixels whatever the picture's size or shape.
// Thread rule: any thread; the image-id counter is one process-wide atomic.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "ui/display_list.hpp"

namespace varneth::instance_pictures {

// 8-bit RGBA pixels, row after row.
struct Picture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
};

enum class PictureKind { Plain, Backdrop };

// The picture as the window draws it: its RGBA bytes, straight alpha, under a fresh
// image id of the toolkit's counter.
std::shared_ptr<ui::ImageData const> picture_image(Picture picture);

// The file's picture, scaled down with a triangle filter (aspect kept) so neither side
// exceeds `side_limit`; nothing when it can't be read or decoded.
std::optional<Picture> load_picture(std::filesystem::path const& file, std::uint32_t side_limit);

// Scales to exactly `width` × `height` with a triangle filter.
Picture resize_picture(Picture const& picture, std::uint32_t width, std::uint32_t height);

// Exactly `width` × `height`, filled by the whole picture scaled with a box filter (its
// shape kept): only what overflows the box on one side is cut, evenly from both ends.
Picture cover_picture(Picture const& picture, std::uint32_t width, std::uint32_t height);

// A Gaussian blur of every channel, edges clamped.
Picture gaussian_blur(Picture const& picture, double sigma);

// A plain picture at most `largest_side` (and `max_picture_side`) on a side, straight
// RGBA as the toolkit draws a picture; or the backdrop, 288 × 162 premultiplied BGRA
// whatever the picture's shape. Null when the file can't be read or decoded.
std::shared_ptr<ui::ImageData const> prepare_instance_picture(std::filesystem::path const& file, PictureKind kind,
                                                              std::uint32_t largest_side, std::uint32_t max_picture_side);

// The SVG document of a loader's built-in logo ("fabric", "quilt", "forge",
// "neoforge"); empty for any other id.
std::string_view loader_logo_svg(std::string_view id);
// That logo drawn at `side` × `side` straight-alpha pixels; none for another id, a
// side of 0, or when it can't be drawn.
std::optional<Picture> render_loader_logo(std::string_view id, std::uint32_t side);
// Every built-in mark: the loaders' logos, "grass" (plain Minecraft: Java Edition)
// and "varneth" (Varneth's own instances); empty for any other name.
std::string_view mark_svg(std::string_view name);
// That mark drawn like `render_loader_logo`.
std::optional<Picture> render_mark(std::string_view name, std::uint32_t side);

}  // namespace varneth::instance_pictures
