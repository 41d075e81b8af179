/*
 * Tests the decoder on PNG images that libpng writes into memory during the test, so no image
 * files are needed. `write_png` makes an image of one repeated byte in a chosen colour type and
 * depth. The tests then check the conversion to RGBA, the limit on the sides, and that damaged
 * input ends in an error.
 */
#include "shader_api/texture.hpp"

#include <gtest/gtest.h>
#include <png.h>

#include <string>
#include <vector>

namespace varneth::shader_api {
namespace {

// The I/O pointer is the output string that `write_png` hands to `png_set_write_fn`.
void append_bytes(png_structp png, png_bytep data, png_size_t length) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<char const*>(data), length);
}

// libpng would replace a null flush function by its default, which treats the I/O pointer as a
// `FILE*`.
void flush_nothing(png_structp) {}

// A PNG of the given shape; every sample byte is `value`.
std::string write_png(std::uint32_t width, std::uint32_t height, int colour, int depth, unsigned char value,
                      bool transparency = false) {
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        ADD_FAILURE() << "libpng could not write the test image";
        png_destroy_write_struct(&png, &info);
        return out;
    }
    png_set_write_fn(png, &out, append_bytes, flush_nothing);
    png_set_IHDR(png, info, width, height, depth, colour, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (colour == PNG_COLOR_TYPE_PALETTE) {
        png_color palette[2] = {{10, 20, 30}, {40, 50, 60}};
        png_set_PLTE(png, info, palette, 2);
        if (transparency) {
            // One alpha value covers palette entry 0 only; an entry without a value stays opaque.
            png_byte alpha[1] = {7};
            png_set_tRNS(png, info, alpha, 1, nullptr);
        }
    }
    png_write_info(png, info);
    int channels = colour == PNG_COLOR_TYPE_RGB ? 3 : colour == PNG_COLOR_TYPE_RGBA ? 4
                 : colour == PNG_COLOR_TYPE_GRAY_ALPHA ? 2 : 1;
    // Bits are rounded up to whole bytes: three 1-bit grey pixels need (3 + 7) / 8 = 1 byte, three
    // 16-bit RGB pixels need 18.
    std::vector<unsigned char> row((width * channels * depth + 7) / 8, value);
    for (std::uint32_t y = 0; y < height; ++y) {
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

TEST(ShaderTexture, DecodesEveryColourTypeToRgba) {
    struct Case {
        char const* what;
        int colour;
        int depth;
        unsigned char value;
        bool transparency;
        unsigned char pixel[4];
    };
    // `value` fills whole bytes, so its meaning depends on the depth: 0xff at 1 bit is a row of
    // white pixels, 0xab at 16 bits is the sample 0xabab, and 0 in a palette image picks the entry
    // 10, 20, 30.
    Case const cases[] = {
        {"grey", PNG_COLOR_TYPE_GRAY, 8, 9, false, {9, 9, 9, 255}},
        {"grey, 1 bit", PNG_COLOR_TYPE_GRAY, 1, 0xff, false, {255, 255, 255, 255}},
        {"grey and alpha", PNG_COLOR_TYPE_GRAY_ALPHA, 8, 9, false, {9, 9, 9, 9}},
        {"16-bit RGB", PNG_COLOR_TYPE_RGB, 16, 0xab, false, {0xab, 0xab, 0xab, 255}},
        {"RGBA", PNG_COLOR_TYPE_RGBA, 8, 3, false, {3, 3, 3, 3}},
        {"palette", PNG_COLOR_TYPE_PALETTE, 8, 0, false, {10, 20, 30, 255}},
        {"palette with transparency", PNG_COLOR_TYPE_PALETTE, 8, 0, true, {10, 20, 30, 7}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        auto image = decode_texture(write_png(3, 2, c.colour, c.depth, c.value, c.transparency));
        ASSERT_TRUE(image) << image.error();
        EXPECT_EQ(image->width, 3u);
        EXPECT_EQ(image->height, 2u);
        ASSERT_EQ(image->pixels.size(), 24u);
        // The image has 3 × 2 pixels of 4 bytes, so byte 20 starts the last one, which is right
        // only if the second row was decoded too.
        EXPECT_EQ(image->pixels.substr(20), std::string(reinterpret_cast<char const*>(c.pixel), 4));
    }
}

TEST(ShaderTexture, SizeLimits) {
    EXPECT_TRUE(decode_texture(write_png(2048, 2048, PNG_COLOR_TYPE_GRAY, 8, 1)));
    // One pixel too wide, with a small height, so the side alone causes the refusal and not the
    // amount of data.
    auto wide = decode_texture(write_png(2049, 16, PNG_COLOR_TYPE_GRAY, 8, 1));
    ASSERT_FALSE(wide);
    EXPECT_EQ(wide.error(), "2049\u00d716; a texture is at most 2048\u00d72048");
}

TEST(ShaderTexture, DamagedInputGivesTheDecodersText) {
    // Empty input fails in the read callback; the text below is long enough for the signature to
    // be read, and libpng then rejects it.
    EXPECT_FALSE(decode_texture("").error().empty());
    EXPECT_FALSE(decode_texture("not a png at all").error().empty());
    auto whole = write_png(4, 4, PNG_COLOR_TYPE_RGB, 8, 1);
    // The last 20 bytes are the 12 of the `IEND` chunk, the 4 of the image data's checksum and 4
    // of the data itself, so the cut reaches what the decoder must read.
    EXPECT_FALSE(decode_texture(whole.substr(0, whole.size() - 20)));
}

}  // namespace
}  // namespace varneth::shader_api
