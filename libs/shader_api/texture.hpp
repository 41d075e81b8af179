// Decoding a pack's `[[textures]]` files: PNG only, with a memory limit, into 8-bit
// RGBA rows from top to bottom. The engine takes textures of at most 2048×2048.
// Thread rule: pure functions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace varneth::shader_api {

struct DecodedImage {
    // 4 bytes a pixel, rows top to bottom.
    std::string pixels;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The failure is libpng's own text for a damaged file, or "{width}×{height}; a texture
// is at most 2048×2048".
Result<DecodedImage> decode_texture(std::string_view bytes);

}  // namespace varneth::shader_api
