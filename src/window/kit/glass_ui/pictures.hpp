// Pictures the launcher holds or draws itself, made once on first use and shared for
// the rest of the program, so the toolkit decodes and uploads each once: the partner
// offer's card art, wordmark and banner and the new-server dialog's pictures (WebP files
// built into the program) and the placeholder skin the wardrobe's figure wears while no skin is loaded.
// Thread rule: any thread; the first use makes the picture under a once-guard.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string_view>

#include "ui/display_list.hpp"

namespace varneth::glass_ui {

// The partner pictures' pixel sizes; their users keep these proportions.
inline constexpr std::uint32_t k_card_art_width = 456, k_card_art_height = 364;
inline constexpr std::uint32_t k_wordmark_width = 191, k_wordmark_height = 36;
inline constexpr std::uint32_t k_banner_width = 1200, k_banner_height = 441;

// Decoded from the built-in WebP bytes on first use.
std::shared_ptr<ui::ImageData const> partner_card_art();
std::shared_ptr<ui::ImageData const> partner_wordmark();
std::shared_ptr<ui::ImageData const> partner_banner();

// The new-server dialog's side pictures, one per game mode in this order: survival,
// creative, adventure. Drawn at build time from the launcher's own dusk landscape,
// 1600 × 900 each; all three are decoded together on first use.
std::array<std::shared_ptr<ui::ImageData const>, 3> const& server_dialog_pictures();

// 64 × 64 RGBA: head and arms light, body mid grey, legs dark, the outer layer clear.
ui::ImageData make_placeholder_skin();
std::shared_ptr<ui::ImageData const> placeholder_skin();

namespace detail {
// The bytes of a built-in picture file ("partner-card-art.webp", ...), empty for
// another name.
std::string_view embedded_picture(std::string_view name);
// The bytes of the new-server dialog's picture `index` (0 to 2), empty past them.
std::string_view embedded_dialog_picture(std::size_t index);
}  // namespace detail

}  // namespace varneth::glass_ui
