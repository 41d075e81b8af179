/*
 * Resamples a four-byte-per-pixel sprite to its display size by nearest neighbour. Both output
 * sides are settled first, then a zeroed buffer is filled from the top row down, turning straight
 * alpha with red first into premultiplied alpha with blue first. Rows must go in that order, since
 * a repeated row is copied from the one just above it.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "window/scenery/art/art.hpp"

namespace varneth::scenery::art {

namespace {

std::uint32_t output_side(std::uint32_t side, float scale, float device_scale, std::uint32_t max_side) {
    float wanted = static_cast<float>(side) * scale * device_scale;
    if (std::isnan(wanted)) wanted = 0;
    float rounded = std::round(wanted);  // halves away from zero
    // As a float the limit is 2^32, so whatever falls below it fits the cast.
    std::uint32_t out = rounded >= 4294967295.0f ? 4294967295u : rounded <= 0 ? 0u : static_cast<std::uint32_t>(rounded);
    // A side of at least 1 keeps the sampling from dividing by zero; lifting a max_side of 0 to 1
    // keeps the clamp's bounds in order.
    return std::clamp<std::uint32_t>(out, 1, std::max<std::uint32_t>(max_side, 1));
}

}  // namespace

std::shared_ptr<ui::ImageData const> sprite_image(std::span<std::uint8_t const> pixels, std::uint32_t width,
                                                  std::uint32_t height, float scale, float device_scale,
                                                  std::uint32_t max_side) {
    auto image = std::make_shared<ui::ImageData>();
    image->id = ui::next_image_id();
    image->format = ui::PixelFormat::BgraPremultiplied;
    std::uint32_t out_w = output_side(width, scale, device_scale, max_side);
    std::uint32_t out_h = output_side(height, scale, device_scale, max_side);
    image->width = out_w;
    image->height = out_h;
    image->rgba.assign(std::size_t(out_w) * out_h * 4, 0);
    // An empty or short source gives a fully transparent image of the computed size.
    if (width == 0 || height == 0 || pixels.size() < std::size_t(width) * height * 4) return image;
    // The source column of every output column, found once; an output row that shows
    // the same sprite row as the one above is a copy of it.
    std::vector<std::uint32_t> columns(out_w);
    for (std::uint32_t x = 0; x < out_w; ++x) {
        // Width 2 over 5 columns gives 0, 0, 0, 1, 1; the 64-bit product cannot wrap.
        columns[x] = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t(x) * width / out_w, width - 1));
    }
    std::size_t row_bytes = std::size_t(out_w) * 4;
    // No sampled row equals height, so row 0 never copies from before the buffer.
    std::uint64_t last_sy = height;  // none yet
    for (std::uint32_t y = 0; y < out_h; ++y) {
        std::uint64_t sy = std::min<std::uint64_t>(std::uint64_t(y) * height / out_h, height - 1);
        auto* out = image->rgba.data() + y * row_bytes;
        if (sy == last_sy) {
            std::memcpy(out, out - row_bytes, row_bytes);
            continue;
        }
        last_sy = sy;
        auto const* source_row = pixels.data() + sy * width * 4;
        for (std::uint32_t x = 0; x < out_w; ++x, out += 4) {
            auto const* p = source_row + std::size_t(columns[x]) * 4;
            unsigned a = p[3];
            // Truncates: 200 at alpha 128 becomes 100, never more than alpha.
            out[0] = static_cast<std::uint8_t>(p[2] * a / 255);
            out[1] = static_cast<std::uint8_t>(p[1] * a / 255);
            out[2] = static_cast<std::uint8_t>(p[0] * a / 255);
            out[3] = static_cast<std::uint8_t>(a);
        }
    }
    return image;
}

}  // namespace varneth::scenery::art
