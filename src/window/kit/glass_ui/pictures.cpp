/*
 * Supplies the glass look's built-in pictures as shared, read-only images. Each accessor builds
 * its picture in a function-local static, so the first call does the decoding or drawing and later
 * calls hand out the same object. The WebP pictures all pass through one decoding helper, while
 * the placeholder skin is painted pixel by pixel from a small table of colour bands. Each picture
 * carries a fixed id of its own, which must stay unique because the texture cache goes by it.
 */
#include "window/kit/glass_ui/pictures.hpp"

#include <array>
#include <cstdint>
#include <span>

#include "ui/image/picture.hpp"

namespace varneth::glass_ui {

namespace {

// The three greys are 24-bit RGB, so the 32-bit k_clear can never equal one of them and serves as
// the mark for "leave this pixel transparent".
constexpr std::uint32_t k_light = 0xC4C4CC, k_mid = 0x808494, k_dark = 0x5C5E6C, k_clear = 0xFFFFFFFF;

// Columns 0-15, 16-31, 32-39, 40-47, 48-55, 56-63 of each band of 16 rows.
constexpr std::array<int, 6> k_column_ends{16, 32, 40, 48, 56, 64};
constexpr std::array<std::array<std::uint32_t, 6>, 4> k_bands{{
    {k_light, k_light, k_clear, k_clear, k_clear, k_clear},
    {k_dark, k_mid, k_mid, k_light, k_light, k_clear},
    {k_clear, k_clear, k_clear, k_clear, k_clear, k_clear},
    {k_clear, k_dark, k_light, k_light, k_clear, k_clear},
}};

// Pictures need ids of their own for the renderer's texture cache.
constexpr std::uint64_t k_skin_id = 0x5F5F534B494E0001;
constexpr std::uint64_t k_card_art_id = 0x5F5041525452000A, k_wordmark_id = 0x5F5041525452000B,
                        k_banner_id = 0x5F5041525452000C;
// The three dialog pictures take this id and the two after it, so a new id must not fall in that
// range.
constexpr std::uint64_t k_dialog_picture_id = 0x5F5345525645520D;  // + the picture's index

// A built-in WebP file as a picture every frame can draw without copying it. The files
// are ours and checked by the tests; should one ever fail to decode, the picture is
// empty and draws nothing rather than stopping the window.
std::shared_ptr<ui::ImageData const> shared_webp_image(std::string_view bytes, std::uint64_t id) {
    auto decoded = ui::image::decode(
        std::span(reinterpret_cast<std::uint8_t const*>(bytes.data()), bytes.size()), id);
    return std::make_shared<ui::ImageData const>(decoded ? std::move(*decoded) : ui::ImageData{id, 0, 0, {}});
}

}  // namespace

ui::ImageData make_placeholder_skin() {
    // The pixels start as all zeros, so cells skipped as k_clear stay fully transparent.
    ui::ImageData skin{k_skin_id, 64, 64, std::vector<std::uint8_t>(64 * 64 * 4, 0)};
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            // Ends at the last column at the latest, because x is at most 63 and the last end is
            // 64. For x = 20, y = 20 it stops at column 1 of band 1, which is k_mid.
            std::size_t column = 0;
            while (x >= k_column_ends[column]) ++column;
            std::uint32_t colour = k_bands[static_cast<std::size_t>(y / 16)][column];
            if (colour == k_clear) continue;
            // Four bytes per pixel, row by row: x = 20, y = 20 starts at byte (20 * 64 + 20) * 4 =
            // 5200.
            auto* p = &skin.rgba[(static_cast<std::size_t>(y) * 64 + static_cast<std::size_t>(x)) * 4];
            p[0] = static_cast<std::uint8_t>(colour >> 16);
            p[1] = static_cast<std::uint8_t>(colour >> 8);
            p[2] = static_cast<std::uint8_t>(colour);
            p[3] = 255;
        }
    }
    return skin;
}

std::shared_ptr<ui::ImageData const> partner_card_art() {
    static auto const s_picture = shared_webp_image(detail::embedded_picture("partner-card-art.webp"), k_card_art_id);
    return s_picture;
}

std::shared_ptr<ui::ImageData const> partner_wordmark() {
    static auto const s_picture = shared_webp_image(detail::embedded_picture("partner-wordmark.webp"), k_wordmark_id);
    return s_picture;
}

std::shared_ptr<ui::ImageData const> partner_banner() {
    static auto const s_picture = shared_webp_image(detail::embedded_picture("partner-banner.webp"), k_banner_id);
    return s_picture;
}

std::array<std::shared_ptr<ui::ImageData const>, 3> const& server_dialog_pictures() {
    // One initialiser fills the whole array, so no caller can see it half filled, and the returned
    // reference stays valid until the program's statics are destroyed.
    static auto const s_pictures = [] {
        std::array<std::shared_ptr<ui::ImageData const>, 3> pictures;
        for (std::size_t i = 0; i < pictures.size(); ++i) {
            pictures[i] = shared_webp_image(detail::embedded_dialog_picture(i), k_dialog_picture_id + i);
        }
        return pictures;
    }();
    return s_pictures;
}

std::shared_ptr<ui::ImageData const> placeholder_skin() {
    static auto const s_skin = std::make_shared<ui::ImageData const>(make_placeholder_skin());
    return s_skin;
}

}  // namespace varneth::glass_ui
