/*
 * Chooses the unit from the byte count before rounding, so a size just under a boundary keeps the
 * smaller unit: 999,999,999 bytes give "1000.0 MB".
 */
#include "runs/storage/size_format.hpp"

#include <fmt/format.h>

namespace varneth::storage {

std::string format_decimal_size(std::uint64_t bytes) {
    if (bytes < 1'000'000) {
        return fmt::format("{} kB", (bytes + 999) / 1'000);
    }
    if (bytes < 1'000'000'000) {
        return fmt::format("{:.1f} MB", static_cast<double>(bytes) / 1e6);
    }
    return fmt::format("{:.2f} GB", static_cast<double>(bytes) / 1e9);
}

}  // namespace varneth::storage
