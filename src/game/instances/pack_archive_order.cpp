/*
 * Sorts a pack's entry names so that client overrides are written last, and maps each name to its
 * path in the game folder, or to nothing when it is to be skipped.
 */
#include "game/instances/pack_archive_order.hpp"

#include <algorithm>
#include <numeric>

namespace varneth::instances {

namespace {

constexpr std::string_view k_overrides = "overrides/";
constexpr std::string_view k_client_overrides = "client-overrides/";

}  // namespace

bool client_overrides_last(std::string_view name) {
    return name.starts_with(k_client_overrides);
}

std::vector<std::size_t> pack_entry_order(std::vector<std::string> const& names) {
    std::vector<std::size_t> order(names.size());
    std::iota(order.begin(), order.end(), 0);
    if (order.size() >= 2) {
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            // True only for a pair of another entry and a client one. Two entries of the same
            // group compare equal, and the stable sort then keeps their archive order.
            return !client_overrides_last(names[a]) && client_overrides_last(names[b]);
        });
    }
    return order;
}

std::optional<base::RelativePath> pack_override_target(std::string_view name) {
    // Anything shorter than the ten bytes of "overrides/" can't carry either prefix.
    if (name.size() < k_overrides.size()) {
        return std::nullopt;
    }
    std::string_view rest;
    if (name.starts_with(k_overrides)) {
        rest = name.substr(k_overrides.size());
    } else if (name.starts_with(k_client_overrides)) {
        rest = name.substr(k_client_overrides.size());
    } else {
        return std::nullopt;
    }
    if (rest.empty() || rest.ends_with('/')) {
        return std::nullopt;
    }
    auto path = base::RelativePath::parse(rest);
    // An empty path would name the game folder itself, not a file in it.
    if (!path || path->text().empty()) {
        return std::nullopt;
    }
    return *path;
}

}  // namespace varneth::instances
