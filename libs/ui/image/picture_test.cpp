/*
 * Encodes small pictures in memory, decodes them again and compares size, id and pixels, then
 * checks which inputs are refused and with what words. One sample picture feeds the PNG, WebP and
 * JPEG encoders, so the same expected pixel serves the three formats, while the GIF is written out
 * as bytes. The SVG test renders a known shape and probes a few pixels.
 */
#include "ui/image/picture.hpp"

#include <gtest/gtest.h>
#include <stb_image_write.h>
#include <webp/encode.h>

namespace varneth::ui::image {
namespace {

// Red grows by 40 a pixel, so the pixel at index 5, the last of a 3 × 2 picture, has red 200. From
// index 7 on the value wraps (280 becomes 24), which does no harm where just the size matters. The
// first pixel alone is half transparent.
ImageData sample(std::uint32_t width, std::uint32_t height) {
    ImageData picture{0, width, height, {}};
    for (std::uint32_t i = 0; i < width * height; ++i) {
        std::uint8_t alpha = i == 0 ? 128 : 255;
        picture.rgba.insert(picture.rgba.end(), {static_cast<std::uint8_t>(40 * i), 200, 30, alpha});
    }
    return picture;
}

std::vector<std::uint8_t> bytes_of(std::string const& text) { return {text.begin(), text.end()}; }

std::vector<std::uint8_t> webp_of(ImageData const& picture) {
    std::uint8_t* output = nullptr;
    auto size = WebPEncodeLosslessRGBA(picture.rgba.data(), static_cast<int>(picture.width),
                                       static_cast<int>(picture.height), static_cast<int>(picture.width * 4), &output);
    // libwebp allocates the output itself, so the bytes are copied out before `WebPFree` releases
    // them.
    std::vector<std::uint8_t> bytes(output, output + size);
    WebPFree(output);
    return bytes;
}

std::vector<std::uint8_t> jpeg_of(ImageData const& picture) {
    std::string bytes;
    // stb hands the file over in pieces, so the callback appends to the string passed as its
    // context. JPEG holds no alpha: the sample's half-transparent pixel comes back opaque.
    stbi_write_jpg_to_func(
        [](void* context, void* data, int size) { static_cast<std::string*>(context)->append(static_cast<char*>(data), size); },
        &bytes, static_cast<int>(picture.width), static_cast<int>(picture.height), 4, picture.rgba.data(), 95);
    return bytes_of(bytes);
}

TEST(Picture, DecodesEachFormat) {
    auto original = sample(3, 2);
    // A 1 × 1 GIF whose only pixel is red.
    std::vector<std::uint8_t> gif = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00, 0x00,
                                     0xff, 0x00, 0x00, 0x00, 0x00, 0x00, 0x21, 0xf9, 0x04, 0x00, 0x00, 0x00, 0x00,
                                     0x00, 0x2c, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02,
                                     0x44, 0x01, 0x00, 0x3b};
    struct Case {
        char const* format;
        std::vector<std::uint8_t> bytes;
        std::uint32_t width, height;
        // The last pixel is compared because it is opaque in the sample, so JPEG can share the
        // expected alpha of 255.
        std::array<int, 4> last_pixel;
        int tolerance;
    };
    Case const cases[] = {
        {"PNG", bytes_of(encode_png(original).value()), 3, 2, {200, 200, 30, 255}, 0},
        {"WebP", webp_of(original), 3, 2, {200, 200, 30, 255}, 0},
        {"JPEG", jpeg_of(original), 3, 2, {200, 200, 30, 255}, 40},
        {"GIF", gif, 1, 1, {255, 0, 0, 255}, 0},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.format);
        auto picture = decode(c.bytes, 7);
        ASSERT_TRUE(picture) << picture.error();
        EXPECT_EQ(picture->id, 7u);
        EXPECT_EQ(picture->width, c.width);
        EXPECT_EQ(picture->height, c.height);
        // Asserted, not just expected: the loop below indexes back from the end of the buffer.
        ASSERT_EQ(picture->rgba.size(), std::size_t{c.width} * c.height * 4);
        for (int channel = 0; channel < 4; ++channel) {
            EXPECT_NEAR(picture->rgba[picture->rgba.size() - 4 + channel], c.last_pixel[channel], c.tolerance);
        }
    }
    // Straight alpha survives the lossless formats.
    EXPECT_EQ(decode(webp_of(original), 1)->rgba[3], 128);
    EXPECT_EQ(decode(bytes_of(encode_png(original).value()), 1)->rgba[3], 128);
}

TEST(Picture, RefusesDamagedAndOversizedPictures) {
    std::vector<std::uint8_t> garbage = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c'};
    auto damaged = decode(garbage, 1);
    ASSERT_FALSE(damaged);
    EXPECT_NE(damaged.error().find("not a PNG"), std::string::npos);
    EXPECT_FALSE(decode({}, 1));

    auto large = bytes_of(encode_png(sample(10, 3)).value());
    // The width of 10 breaks the limit while the height of 3 keeps it: one side too long is
    // enough.
    auto refused = decode(large, 1, {.max_side = 5});
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("too large"), std::string::npos);
    // 10 × 3 pixels take 120 bytes decoded: a limit below that refuses before decoding.
    EXPECT_TRUE(decode(large, 1, {.max_memory = 120}));
    auto hungry = decode(large, 1, {.max_memory = 119});
    ASSERT_FALSE(hungry);
    EXPECT_NE(hungry.error().find("too large"), std::string::npos);
}

TEST(Picture, RasterisesSvgAtTheAskedSize) {
    std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24">)"
                      R"(<circle cx="12" cy="12" r="8" fill="#ff0000"/></svg>)";
    // The 24-unit view box doubles to 48 pixels, so the circle has its centre at (24, 24) and a
    // radius of 16. Pixel (2, 2) is about 31 away from the centre and stays transparent.
    auto picture = rasterize_svg(svg, 48, 48);
    ASSERT_TRUE(picture) << picture.error();
    EXPECT_EQ(picture->width, 48u);
    auto pixel = [&](int x, int y) { return &picture->rgba[(std::size_t(y) * 48 + x) * 4]; };
    EXPECT_EQ(pixel(24, 24)[0], 255);
    EXPECT_EQ(pixel(24, 24)[1], 0);
    EXPECT_EQ(pixel(24, 24)[3], 255);
    EXPECT_EQ(pixel(2, 2)[3], 0);

    EXPECT_FALSE(rasterize_svg("<svg", 16, 16));
    // A side of zero is refused even though the document itself is sound.
    EXPECT_FALSE(rasterize_svg(svg, 0, 16));
}

}  // namespace
}  // namespace varneth::ui::image
