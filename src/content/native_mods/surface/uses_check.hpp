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

struct Removed {
    auto operator<=>(Removed const&) const = default;
};
struct Changed {
    auto operator<=>(Changed const&) const = default;
};
struct NoLongerImplements {
    std::string trait;
    auto operator<=>(NoLongerImplements const&) const = default;
};
struct FieldsChanged {
    Strings gained;
    std::optional<std::string> at;
    auto operator<=>(FieldsChanged const&) const = default;
};
struct VersionChanged {
    std::uint64_t now = 0;
    std::uint64_t named = 0;
    auto operator<=>(VersionChanged const&) const = default;
};
struct NoLiteral {
    std::optional<std::string> at;
    auto operator<=>(NoLiteral const&) const = default;
};
struct PathGone {
    std::string path;
    auto operator<=>(PathGone const&) const = default;
};
struct NoLongerIncluded {
    std::string from;
    std::string owner;
    auto operator<=>(NoLongerIncluded const&) const = default;
};

// In this order: findings sort by item, then by this kind order, then by values.
using UseDriftKind = std::variant<Removed, Changed, NoLongerImplements, FieldsChanged, VersionChanged,
                                  NoLiteral, PathGone, NoLongerIncluded>;

struct UseDrift {
    std::string item;
    UseDriftKind kind;
    auto operator<=>(UseDrift const&) const = default;
};

// The entries (as `read_uses_table` sorted them) against the surface: nothing, or the
// findings sorted and without repeats.
std::optional<std::vector<UseDrift>> check_uses(std::span<Entry const> entries, Surface const& surface);

}  // namespace varneth::native_mods::surface
