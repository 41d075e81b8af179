// The package icon, `icon.png`: at most 256 KiB, a square of 1 to 512 pixels, and a
// PNG whose every frame decodes (an animated PNG's frames included, which the PNG
// library itself passes over).
// Thread rule: pure function.
#pragma once

#include <cstddef>
#include <string>

#include "base/result.hpp"

namespace varneth::mod_package::files {

inline constexpr std::size_t k_icon_limit = 256u << 10;

// The same bytes, or "icon.png exceeds 256 KiB", "icon.png: {decoder error}",
// "icon.png must be square and at most 512×512".
Result<std::string> check_package_icon(std::string bytes);

}  // namespace varneth::mod_package::files
