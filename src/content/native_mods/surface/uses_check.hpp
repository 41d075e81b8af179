// A native mod's uses table against another game build's surface: every way in which
// an item the mod uses changed that concerns the mod, one finding each. An empty
// answer means nothing the mod uses changed in a way these checks see.
// Thread rule: a pure function of its inputs.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "content/native_mods/surface/surface.hpp"

namespace varneth::native_mods::surface {

struct UseRemoved {
    auto operator<=>(UseRemoved const&) const = default;
};
struct UseChanged {
    auto operator<=>(UseChanged const&) const = default;
};
struct UseNoLongerImplements {
    std::string trait;
    auto operator<=>(UseNoLongerImplements const&) const = default;
};
struct UseFieldsChanged {
    Strings gained;
    std::optional<std::string> at;
    auto operator<=>(UseFieldsChanged const&) const = default;
};
struct UseVersionChanged {
    std::uint64_t now = 0;
    std::uint64_t named = 0;
    auto operator<=>(UseVersionChanged const&) const = default;
};
struct UseNoLiteral {
    std::optional<std::string> at;
    auto operator<=>(UseNoLiteral const&) const = default;
};
struct UsePathGone {
    std::string path;
    auto operator<=>(UsePathGone const&) const = default;
};
struct UseNoLongerIncluded {
    std::string from;
    std::string owner;
    auto operator<=>(UseNoLongerIncluded const&) const = default;
};

// In this order: findings sort by item, then by this kind order, then by values.
using UseDriftKind = std::variant<UseRemoved, UseChanged, UseNoLongerImplements, UseFieldsChanged, UseVersionChanged,
                                  UseNoLiteral, UsePathGone, UseNoLongerIncluded>;

struct UseDrift {
    std::string item;
    UseDriftKind kind;
    auto operator<=>(UseDrift const&) const = default;
};

// The entries (as `read_uses_table` sorted them) against the surface: nothing, or the
// findings sorted and without repeats.
std::optional<std::vector<UseDrift>> check_uses(std::span<Entry const> entries, Surface const& surface);

}  // namespace varneth::native_mods::surface
