// Pictures the launcher draws itself, made once on first use and shared for the rest
// of the program, so the toolkit decodes and uploads each once: the placeholder skin
// the wardrobe's figure wears while no skin is loaded.
// Thread rule: any thread; the first use makes the picture under a once-guard.
#pragma once

#include <memory>

#include "ui/display_list.hpp"

namespace varneth::glass_ui {

// 64 × 64 RGBA: head and arms light, body mid grey, legs dark, the outer layer clear.
ui::ImageData make_placeholder_skin();
std::shared_ptr<ui::ImageData const> placeholder_skin();

}  // namespace varneth::glass_ui
