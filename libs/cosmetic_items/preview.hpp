// The wardrobe's preview, drawn on the processor: flat-shaded, texture-mapped quads
// with a depth buffer and an orthographic camera, opaque parts first and translucent
// ones (an aura) after. No lighting beyond a fixed shade per face, no anti-aliasing.
// Also how an outfit's items become drawable trees for their slot at a time.
// Thread rule: pure functions, callable from any thread; trees and textures are only
// read, by the calling thread and the module's own drawing threads until the call returns.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "cosmetic_items/item_model.hpp"

namespace varneth::cosmetic_items {

struct PreviewPart {
    Mat4 matrix;
    // A tree that outlives the frame (the player model, an item's roots) or one the
    // part owns (a trail's generated quads).
    ModelNode const* root = nullptr;
    std::shared_ptr<ModelNode const> owned_root;
    Texture const* texture = nullptr;
    std::vector<PoseEntry> pose;
    float alpha = 1;

    ModelNode const& tree() const { return owned_root ? *owned_root : *root; }
};

struct ViewerCamera {
    float yaw = 30;
    float pitch = 10;
    float zoom = 1;

    bool operator==(ViewerCamera const&) const = default;
};

// width x height RGBA, straight alpha, rows from the top left. Drawn in bands of rows
// shared with a few threads the module keeps; the bytes do not depend on the split.
std::vector<std::uint8_t> render_preview(std::span<PreviewPart const> parts, std::uint32_t width, std::uint32_t height,
                                         Mat4 const& view);

// How a picture is split while it is drawn, for tests that hold every split to the same
// bytes: `lanes` 4 or 8 pixels weighed at once (0, or 8 on a processor without them:
// the widest it has); `bands` of rows (0: chosen by the picture's height, and one on a
// machine of one processor), where 1 draws all of it on the calling thread.
struct PreviewSplit {
    int lanes = 0;
    int bands = 0;
};
std::vector<std::uint8_t> render_preview(std::span<PreviewPart const> parts, std::uint32_t width, std::uint32_t height,
                                         Mat4 const& view, PreviewSplit split);

Mat4 camera_matrix(std::uint32_t width, std::uint32_t height, ViewerCamera const& camera);
std::vector<std::uint8_t> preview_camera(std::span<PreviewPart const> parts, std::uint32_t width, std::uint32_t height,
                                         ViewerCamera const& camera);

std::optional<Mat4> bone_matrix(ModelNode const& node, Mat4 const& parent, std::string const& name,
                                std::span<PoseEntry const> pose);
ModelNode trail_node(CheckedTrail const& trail);
std::vector<PreviewPart> item_preview_parts(ItemModel const& item, ModelNode const& player,
                                            std::span<PoseEntry const> player_pose, float t);

// The player in the skin, then every item at time t.
std::vector<PreviewPart> outfit_scene(ModelNode const& player, Texture const& skin,
                                      std::span<std::shared_ptr<ItemModel const> const> items, float t);

}  // namespace varneth::cosmetic_items
