#include "cli/left_out.hpp"

namespace varneth::cli {

bool left_out_contains(native_mods::LeftOutEntry const& entry, std::span<native_mods::LeftOutEntry const> entries) {
    for (auto const& other : entries) {
        if (other.id != entry.id || other.version != entry.version || other.why != entry.why) {
            continue;
        }
        // A reason without a detail ignores `with`, whatever it holds.
        if (native_mods::reason_has_detail(entry.why) && other.with != entry.with) {
            continue;
        }
        return true;
    }
    return false;
}

}  // namespace varneth::cli
