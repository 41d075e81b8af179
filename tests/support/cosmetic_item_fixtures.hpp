// Small item files for the tests: a PNG of a given size and format, encoded the way
// the service ships it, and a JSON item built around it.
#pragma once

#include <png.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace varneth::cosmetic_items::fixtures {

inline std::string base64(std::string const& bytes) {
    static constexpr char k_alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        unsigned n = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 | (unsigned char)bytes[i + 2];
        for (int k = 3; k >= 0; --k) out.push_back(k_alphabet[(n >> (6 * k)) & 63]);
    }
    std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        unsigned n = (unsigned char)bytes[i] << 16 | (rest == 2 ? (unsigned char)bytes[i + 1] << 8 : 0);
        out.push_back(k_alphabet[(n >> 18) & 63]);
        out.push_back(k_alphabet[(n >> 12) & 63]);
        out.push_back(rest == 2 ? k_alphabet[(n >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

// A PNG whose every texel is `texel` (channels as the format has them).
inline std::string png_file(unsigned width, unsigned height, std::vector<unsigned char> texel = {255, 255, 255, 255},
                            png_uint_32 format = PNG_FORMAT_RGBA) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = format;
    std::vector<unsigned char> pixels;
    for (unsigned i = 0; i < width * height; ++i) pixels.insert(pixels.end(), texel.begin(), texel.end());
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
    std::string out(size, '\0');
    png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr);
    out.resize(size);
    return out;
}

inline nlohmann::json texture(unsigned width = 64, unsigned height = 64) {
    return {{"png", base64(png_file(width, height))}};
}

inline nlohmann::json cube(std::vector<float> origin = {0, 0, 0}, std::vector<float> size = {2, 2, 2}) {
    return {{"origin", origin}, {"size", size}, {"uv", {0, 0}}};
}

inline nlohmann::json part(std::string name, nlohmann::json cubes = nlohmann::json::array()) {
    return {{"name", std::move(name)}, {"cubes", std::move(cubes)}};
}

// A head item with one textured part of one cube.
inline nlohmann::json head_item() {
    return {{"format", 1}, {"id", "hat"}, {"slot", "head"}, {"texture", texture()}, {"parts", {part("brim", {cube()})}}};
}

}  // namespace varneth::cosmetic_items::fixtures
