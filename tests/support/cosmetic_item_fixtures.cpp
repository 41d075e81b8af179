/*
 * Builds test items from the inside out: a PNG of one repeated texel is encoded in memory, turned
 * into base64 text and wrapped as a JSON texture, which `head_item` joins with a part of one cube.
 * The smaller builders can be used alone to make variants of an item.
 */
#include "support/cosmetic_item_fixtures.hpp"

#include <png.h>

#include <nlohmann/json.hpp>

namespace varneth::cosmetic_items::fixtures {

std::string base64(std::string const& bytes) {
    static constexpr char k_alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    // Three bytes become four 6-bit indexes, highest first: "Man" is 0x4D616E, giving 19, 22, 5,
    // 46, or "TWFu".
    for (; i + 3 <= bytes.size(); i += 3) {
        unsigned n = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 | (unsigned char)bytes[i + 2];
        for (int k = 3; k >= 0; --k) out.push_back(k_alphabet[(n >> (6 * k)) & 63]);
    }
    std::size_t rest = bytes.size() - i;
    // One or two bytes left over are padded with zero bits and "=": "M" gives "TQ==" and "Ma"
    // gives "TWE=".
    if (rest > 0) {
        unsigned n = (unsigned char)bytes[i] << 16 | (rest == 2 ? (unsigned char)bytes[i + 1] << 8 : 0);
        out.push_back(k_alphabet[(n >> 18) & 63]);
        out.push_back(k_alphabet[(n >> 12) & 63]);
        out.push_back(rest == 2 ? k_alphabet[(n >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

std::string png_file(unsigned width, unsigned height, std::vector<unsigned char> texel, PngChannels channels) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = channels == PngChannels::GreyAlpha ? PNG_FORMAT_GA : PNG_FORMAT_RGBA;
    std::vector<unsigned char> pixels;
    // `texel` must hold one byte per channel, 4 for RGBA and 2 for grey with alpha, since libpng
    // works out the buffer's extent from the format. The default texel suits RGBA only.
    for (unsigned i = 0; i < width * height; ++i) pixels.insert(pixels.end(), texel.begin(), texel.end());
    png_alloc_size_t size = 0;
    // With no buffer this call only reports the size needed; the second call writes the file and
    // sets `size` to the bytes used. A row stride of 0 means tightly packed rows.
    png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
    std::string out(size, '\0');
    png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr);
    out.resize(size);
    return out;
}

nlohmann::json texture(unsigned width, unsigned height) {
    return {{"png", base64(png_file(width, height))}};
}

nlohmann::json cube(std::vector<float> origin, std::vector<float> size) {
    return {{"origin", origin}, {"size", size}, {"uv", {0, 0}}};
}

nlohmann::json part(std::string name, nlohmann::json cubes) {
    return {{"name", std::move(name)}, {"cubes", std::move(cubes)}};
}

// An explicit empty array, so that "cubes" is `[]` and not null.
nlohmann::json part(std::string name) { return part(std::move(name), nlohmann::json::array()); }

nlohmann::json head_item() {
    return {{"format", 1}, {"id", "hat"}, {"slot", "head"}, {"texture", texture()}, {"parts", {part("brim", {cube()})}}};
}

}  // namespace varneth::cosmetic_items::fixtures
