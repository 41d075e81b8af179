// The checked item: the form in which the wardrobe keeps and draws a cosmetic item,
// made only by `validate_item` (item_checks.hpp) and never changed afterwards, so it
// is shared read-only. Also the item's pose at a time (its procedural animations and
// an emote's props) and the measuring of how far its model reaches over a cycle.
// Thread rule: pure functions over values the caller owns.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "cosmetic_items/emote.hpp"
#include "cosmetic_items/geometry.hpp"
#include "cosmetic_items/item_file.hpp"

namespace varneth::cosmetic_items {

struct Texture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;  // rows top to bottom
};

using CheckedTrail = TrailFile;

struct CheckedAura {
    float alpha = 0;
    bool glow = false;
    EffectSpot at = EffectSpot::Feet;
};

struct CheckedCompanion {
    std::optional<std::string> look;
    Vec3 anchor{};
    float lag = 6;
    float reach = 0;
    bool glow = false;
};

struct AnimatedNode {
    std::string name;
    Vec3 pivot{};
    Vec3 rotation{};
    Vec3 scale{1, 1, 1};
    std::vector<std::size_t> animations;  // positions in the item's list
};

struct BoneRoot {
    Bone bone = Bone::Head;
    ModelNode root;
};

struct ItemModel {
    std::string id;
    Slot slot = Slot::Head;
    Bone bone = Bone::Head;
    Texture texture;
    ModelNode main_root;
    std::vector<BoneRoot> bone_roots;
    std::vector<Animation> animations;
    std::vector<AnimatedNode> animated_nodes;
    std::optional<CheckedEmote> emote;
    std::optional<CheckedCompanion> companion;
    std::optional<CheckedTrail> trail;
    std::optional<CheckedAura> aura;
    std::optional<std::array<std::uint8_t, 3>> tag_colour;
};

// Why an item file is unusable. No user sees the texts; they tell a developer which
// rule broke first.
struct ItemError {
    enum class Kind { Unreadable, UnknownFormat, BadTexture, TooManyCorners, TooManyParts, TooFar, Invalid };
    Kind kind = Kind::Invalid;
    std::string text;        // Unreadable, BadTexture, Invalid
    std::uint32_t count = 0; // UnknownFormat (the format), TooManyCorners, TooManyParts
    float reach = 0;         // TooFar

    bool operator==(ItemError const&) const = default;
};

struct ItemBounds {
    float reach = 0;
    Vec3 minimum{0, 0, 0};
    Vec3 maximum{0, 0, 0};
};

// The roots in drawing order: the main root first, then the bone roots.
std::vector<ModelNode const*> item_roots(ItemModel const& item);

std::vector<AnimatedNode> group_animations(std::span<ModelNode const* const> roots, std::span<Animation const> animations);
std::vector<PoseEntry> animated_pose(ItemModel const& item, float t);
void emote_prop_pose(CheckedEmote const& emote, ItemModel const& item, float time, std::vector<PoseEntry>& out);
void add_node_bounds(ModelNode const& node, Mat4 const& parent, std::span<PoseEntry const> pose, ItemBounds& bounds);
// Measured before the companion and aura sections are added.
ItemBounds item_bounds(ItemModel const& item);

}  // namespace varneth::cosmetic_items
