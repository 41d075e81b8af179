// Model geometry: trees of textured quads, the node transform, pose entries that
// override a node's placement, the box texture layout that turns a cube into six faces,
// and the player model of six bones with their overlay layers.
//
// Model space is in pixels, sixteen to a block, y pointing down (the neck at 0, the
// soles at 24), the player facing -z. Positions become blocks (times 1/16) before any
// matrix; matrices are column-major, points column vectors, and rotations always apply
// as Rz * Ry * Rx.
// Thread rule: pure functions; trees are built once and shared read-only.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cosmetic_items/item_file.hpp"

namespace varneth::cosmetic_items {

// Degrees to radians and a full turn, as the files and the checks measure them.
inline constexpr float k_degree = 0.017453292f;
inline constexpr float k_turn = 6.2831855f;

// Four columns of four floats.
struct Mat4 {
    std::array<float, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    float at(int row, int column) const { return m[static_cast<std::size_t>(column * 4 + row)]; }
    float& at(int row, int column) { return m[static_cast<std::size_t>(column * 4 + row)]; }

    static Mat4 translation(float x, float y, float z);
    static Mat4 scaling(float x, float y, float z);
    // The point (x, y, z, 1) transformed.
    Vec3 apply(Vec3 point) const;
    // The upper-left 3x3 applied to a direction.
    Vec3 apply_direction(Vec3 direction) const;
};

Mat4 operator*(Mat4 const& a, Mat4 const& b);

struct Vertex {
    float x = 0, y = 0, z = 0, u = 0, v = 0;
};

// A quad A, B, C, D drawn as the triangles (A, B, C) and (A, C, D); u and v are
// fractions of the texture's size.
struct Face {
    std::array<Vertex, 4> vertices{};
    Vec3 normal{};
};

struct ModelNode {
    std::string name;
    std::vector<Face> faces;
    std::vector<ModelNode> children;
    Vec3 pivot{0, 0, 0};
    Vec3 rotation{0, 0, 0};  // radians
    Vec3 scale{1, 1, 1};
};

// Replaces the pivot, rotation and scale of the first node of its name.
struct PoseEntry {
    std::string name;
    Vec3 pivot{};
    Vec3 rotation{};
    Vec3 scale{1, 1, 1};
};

struct Cube {
    Vec3 origin{};
    Vec3 size{};
    Vec2 uv{};
    float inflate = 0;
    bool mirror = false;
};

// Six faces: top, bottom, side at -x, front (-z), side at +x, back (+z).
std::array<Face, 6> cube_faces(Cube const& cube, float texture_width, float texture_height);

ModelNode bone_with_overlay(float texture_size, std::string name, Vec3 pivot, Vec3 origin, Vec3 size, Vec2 uv,
                            std::string overlay_name, Vec2 overlay_uv, float overlay_inflate);

// A new tree "root" over head, body, right_arm, left_arm, right_leg, left_leg.
ModelNode player_model(bool slim);

Mat4 rotation_from_euler(float rx, float ry, float rz);
// T(pivot / 16) * R * S.
Mat4 node_matrix(Vec3 pivot, Vec3 rotation, Vec3 scale);

// The first entry named `name`, or none.
PoseEntry const* find_pose(std::span<PoseEntry const> pose, std::string const& name);
// The node's local matrix, its own values replaced by a pose entry of its name.
Mat4 posed_matrix(ModelNode const& node, std::span<PoseEntry const> pose);

}  // namespace varneth::cosmetic_items
