// Turns encoded pictures into pixels: PNG, JPEG and GIF (its first frame) through
// stb_image, WebP (with alpha) through libwebp, and SVG documents through librsvg at
// a chosen pixel size. Results are straight-alpha RGBA8, row after row, as the
// display list's `ImageData` holds them; PNG encoding is here for tests and tools.
// Guarantees: a picture wider or taller than `max_side` (or larger than 2^28 pixels)
// is refused before its pixels are allocated; failures are sentences the user reads.
// Thread rule: any thread; no shared state.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "ui/display_list.hpp"

namespace varneth::ui::image {

struct DecodeLimits {
    std::uint32_t max_side = 16384;
    // Bytes the decoded picture (four bytes a pixel) may take; 0 sets no limit beyond
    // the side and pixel limits. Checked from the header, before anything is decoded.
    std::uint64_t max_memory = 0;
};

// Decodes `bytes` into an `ImageData` carrying `id`.
Result<ImageData> decode(std::span<std::uint8_t const> bytes, std::uint64_t id, DecodeLimits limits = {});

// Renders an SVG document scaled to fill `width` × `height` pixels (keeping its
// aspect ratio, centred).
Result<ImageData> rasterize_svg(std::string_view svg, std::uint32_t width, std::uint32_t height);

// Loads what SVG documents are drawn with (librsvg, and cairo and GLib under it) now,
// on the calling thread, rather than with the first document drawn: a window starts it
// on a thread of its own once its own libraries are loaded, so its first icons find it
// ready. False when it cannot be loaded; `rasterize_svg` then says why.
bool load_svg_drawing();

// PNG file bytes for a picture.
Result<std::string> encode_png(ImageData const& picture);

}  // namespace varneth::ui::image
