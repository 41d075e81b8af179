#include "cli/left_out.hpp"

namespace varneth::cli {

bool left_out_contains(native_mods::LeftOut const& entry, std::span<native_mods::LeftOut const> entries) {
    for (auto const& other : entries) {
        if (other.id != entry.id || other.version != entry.version || other.reason != entry.reason) {
            continue;
        }
        // A reason without a detail ignores `with`, whatever it holds.
        if (native_mods::reason_has_detail(entry.reason) && other.with != entry.with) {
            continue;
        }
        return true;
    }
    return false;
}

}  // namespace varneth::cli
