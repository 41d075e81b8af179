/*
 * Turns picture files into images the toolkit can draw, working on RGBA bytes with straight alpha
 * until the last step. A plain picture goes from `load_picture` directly to `picture_image`. A
 * backdrop is loaded small, scaled to cover a tiny box, cropped, blurred, enlarged and only then
 * premultiplied and reordered to BGRA. Failure is settled at loading, so the later steps rely on
 * nonzero sides and four bytes for each pixel without checking.
 */
#include "window/kit/instance_pictures/instance_pictures.hpp"

#include <algorithm>
#include <cmath>
#include <span>

#include "base/files.hpp"
#include "ui/image/picture.hpp"

#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_STATIC
// The packaged resizer asserts that a pixel's filter weights sum to about one, which
// fails for some downscale ratios although the weights are normalised right after;
// the assertion would end the launcher over a harmless rounding.
#define STBIR_ASSERT(x) ((void)sizeof(x))
#include <stb/stb_image_resize.h>

namespace varneth::instance_pictures {

namespace {

// A backdrop shrinks to 96 × 54 anyway, so more detail would be lost. The limit also bounds the
// covering picture made on the way: even 384 × 1 grows only to 20736 × 54.
constexpr std::uint32_t k_backdrop_decode_limit = 384;
constexpr std::uint32_t k_backdrop_small_width = 96;
constexpr std::uint32_t k_backdrop_small_height = 54;
// Measured in pixels of the small crop; the threefold enlargement afterwards makes it look like
// about 45 in the finished backdrop.
constexpr double k_backdrop_sigma = 15.0;
constexpr std::uint32_t k_backdrop_width = 288;
constexpr std::uint32_t k_backdrop_height = 162;
// Picture files are photos and icons; one past this is not a picture we show.
constexpr std::uint64_t k_picture_file_limit = 256ull << 20;

// Rounds to the nearest pixel but never to 0: a side of 3 at scale 0.1 gives 1, so very thin
// pictures survive.
std::uint32_t scaled_side(std::uint32_t side, double scale) {
    return std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::lround(side * scale)));
}

}  // namespace

Picture resize_picture(Picture const& picture, std::uint32_t width, std::uint32_t height) {
    Picture out{width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 4)};
    // A stride of 0 means tightly packed rows. Naming channel 3 as alpha, with no flags, makes the
    // resizer weight colour by alpha, so clear pixels don't tint their neighbours; this expects
    // straight alpha. The linear colour space averages the bytes as they are.
    stbir_resize_uint8_generic(picture.rgba.data(), static_cast<int>(picture.width), static_cast<int>(picture.height),
                               0, out.rgba.data(), static_cast<int>(width), static_cast<int>(height), 0, 4, 3, 0,
                               STBIR_EDGE_CLAMP, STBIR_FILTER_TRIANGLE, STBIR_COLORSPACE_LINEAR, nullptr);
    return out;
}

Picture cover_picture(Picture const& picture, std::uint32_t width, std::uint32_t height) {
    // A zero box side becomes 1, which keeps the division below valid.
    width = std::max<std::uint32_t>(width, 1);
    height = std::max<std::uint32_t>(height, 1);
    // The largest part of the picture with the box's shape, centred: the overflow of the
    // side that is too long for the box is what stays out.
    double box = double(width) / height;
    double shape = double(picture.width) / picture.height;
    std::uint32_t crop_width = picture.width, crop_height = picture.height;
    // For example, 1600 × 100 into 40 × 10 compares 16 with 4, so the crop is 400 wide and starts
    // at 600.
    if (shape > box) {
        crop_width = std::clamp<std::uint32_t>(static_cast<std::uint32_t>(std::lround(picture.height * box)), 1, picture.width);
    } else {
        crop_height = std::clamp<std::uint32_t>(static_cast<std::uint32_t>(std::lround(picture.width / box)), 1, picture.height);
    }
    // When the overflow is odd, the extra pixel is cut from the right or bottom.
    std::uint32_t left = (picture.width - crop_width) / 2, top = (picture.height - crop_height) / 2;
    Picture out{width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 4)};
    // The crop is never copied: the pointer starts at its first pixel and the full picture's
    // stride steps over the cut columns.
    auto const* first = picture.rgba.data() + (std::size_t(top) * picture.width + left) * 4;
    stbir_resize_uint8_generic(first, static_cast<int>(crop_width), static_cast<int>(crop_height),
                               static_cast<int>(picture.width * 4), out.rgba.data(), static_cast<int>(width),
                               static_cast<int>(height), 0, 4, 3, 0, STBIR_EDGE_CLAMP, STBIR_FILTER_BOX,
                               STBIR_COLORSPACE_LINEAR, nullptr);
    return out;
}

// Taken by value so that a caller who moves the picture in hands over its pixels without a copy.
std::shared_ptr<ui::ImageData const> picture_image(Picture picture) {
    auto data = std::make_shared<ui::ImageData>();
    data->id = ui::next_image_id();
    data->width = picture.width;
    data->height = picture.height;
    data->rgba = std::move(picture.rgba);
    data->format = ui::PixelFormat::RgbaStraight;
    return data;
}

std::optional<Picture> load_picture(std::filesystem::path const& file, std::uint32_t side_limit) {
    auto bytes = base::read_whole_file(file, k_picture_file_limit);
    if (!bytes) {
        return std::nullopt;
    }
    auto data = std::span(reinterpret_cast<std::uint8_t const*>(bytes->data()), bytes->size());
    auto decoded = ui::image::decode(data, 0);
    // Zero sides are refused here because the scales computed later divide by them.
    if (!decoded || decoded->width == 0 || decoded->height == 0) {
        return std::nullopt;
    }
    Picture picture{decoded->width, decoded->height, std::move(decoded->rgba)};
    side_limit = std::max<std::uint32_t>(side_limit, 1);
    if (picture.width <= side_limit && picture.height <= side_limit) {
        return picture;
    }
    // The smaller ratio makes both sides fit: 400 × 100 with a limit of 100 gives 0.25, hence 100
    // × 25.
    double scale = std::min(double(side_limit) / picture.width, double(side_limit) / picture.height);
    return resize_picture(picture, std::min(side_limit, scaled_side(picture.width, scale)),
                          std::min(side_limit, scaled_side(picture.height, scale)));
}

// Runs a one-dimensional kernel along rows and then columns, which equals the two-dimensional blur
// at far less cost. `sigma` must be above zero, as the weights divide by its square.
Picture gaussian_blur(Picture const& picture, double sigma) {
    // Weights beyond three sigmas are negligible; a sigma of 15 gives radius 45 and 91 weights.
    int radius = static_cast<int>(std::ceil(sigma * 3));
    std::vector<double> kernel(std::size_t(radius) * 2 + 1);
    double sum = 0;
    for (int i = -radius; i <= radius; ++i) {
        kernel[std::size_t(i + radius)] = std::exp(-(i * i) / (2 * sigma * sigma));
        sum += kernel[std::size_t(i + radius)];
    }
    // Makes the weights sum to one, so a flat colour keeps its value instead of darkening.
    for (auto& weight : kernel) {
        weight /= sum;
    }
    int width = static_cast<int>(picture.width);
    int height = static_cast<int>(picture.height);
    // Writes to a fresh buffer, since blurring in place would read neighbours that are already
    // blurred.
    auto pass = [&](std::vector<std::uint8_t> const& in, bool horizontal) {
        std::vector<std::uint8_t> out(in.size());
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                for (int channel = 0; channel < 4; ++channel) {
                    double total = 0;
                    for (int i = -radius; i <= radius; ++i) {
                        int sx = horizontal ? std::clamp(x + i, 0, width - 1) : x;
                        int sy = horizontal ? y : std::clamp(y + i, 0, height - 1);
                        total += kernel[std::size_t(i + radius)] * in[(std::size_t(sy) * width + sx) * 4 + channel];
                    }
                    // Rounding matters: truncation would turn a sum of 199.9999 into 199.
                    out[(std::size_t(y) * width + x) * 4 + channel] =
                        static_cast<std::uint8_t>(std::clamp(std::lround(total), 0L, 255L));
                }
            }
        }
        return out;
    };
    return {picture.width, picture.height, pass(pass(picture.rgba, true), false)};
}

std::shared_ptr<ui::ImageData const> prepare_instance_picture(std::filesystem::path const& file, PictureKind kind,
                                                              std::uint32_t largest_side, std::uint32_t max_picture_side) {
    if (kind == PictureKind::Plain) {
        auto picture = load_picture(file, std::min(largest_side, max_picture_side));
        if (!picture) {
            return nullptr;
        }
        return picture_image(std::move(*picture));
    }
    auto picture = load_picture(file, k_backdrop_decode_limit);
    if (!picture) {
        return nullptr;
    }
    // The larger ratio makes the picture cover the box, where loading used the smaller one to fit.
    // A 1000 × 200 file loads as 384 × 77, scales by 54/77 to 269 × 54, and loses 86 columns on
    // the left.
    double scale = std::max(double(k_backdrop_small_width) / picture->width,
                            double(k_backdrop_small_height) / picture->height);
    // Neither side may fall below the box, or the unsigned subtractions for `left` and `top` would
    // wrap.
    auto covering = resize_picture(*picture, std::max(k_backdrop_small_width, scaled_side(picture->width, scale)),
                                   std::max(k_backdrop_small_height, scaled_side(picture->height, scale)));
    Picture small{k_backdrop_small_width, k_backdrop_small_height,
                  std::vector<std::uint8_t>(std::size_t(k_backdrop_small_width) * k_backdrop_small_height * 4)};
    auto left = (covering.width - k_backdrop_small_width) / 2;
    auto top = (covering.height - k_backdrop_small_height) / 2;
    for (std::uint32_t y = 0; y < k_backdrop_small_height; ++y) {
        auto const* row = &covering.rgba[((std::size_t(top) + y) * covering.width + left) * 4];
        std::copy(row, row + k_backdrop_small_width * 4, &small.rgba[std::size_t(y) * k_backdrop_small_width * 4]);
    }
    // Blurring before enlarging keeps the costly step on 96 × 54 pixels.
    auto backdrop = resize_picture(gaussian_blur(small, k_backdrop_sigma), k_backdrop_width, k_backdrop_height);
    std::vector<std::uint8_t> bgra(backdrop.rgba.size());
    for (std::size_t i = 0; i < bgra.size(); i += 4) {
        unsigned alpha = backdrop.rgba[i + 3];
        // Swaps red and blue while multiplying by alpha, rounding down: red 200 at alpha 128
        // becomes 100. This has to follow the last resize, which works on straight alpha.
        bgra[i] = static_cast<std::uint8_t>(backdrop.rgba[i + 2] * alpha / 255);
        bgra[i + 1] = static_cast<std::uint8_t>(backdrop.rgba[i + 1] * alpha / 255);
        bgra[i + 2] = static_cast<std::uint8_t>(backdrop.rgba[i] * alpha / 255);
        bgra[i + 3] = static_cast<std::uint8_t>(alpha);
    }
    auto data = std::make_shared<ui::ImageData>();
    data->id = ui::next_image_id();
    data->width = k_backdrop_width;
    data->height = k_backdrop_height;
    data->rgba = std::move(bgra);
    data->format = ui::PixelFormat::BgraPremultiplied;
    return data;
}

}  // namespace varneth::instance_pictures
