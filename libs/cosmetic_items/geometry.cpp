/*
 * Builds cubes, bones and the player's tree, and computes the matrix that places a node within its
 * parent. Cube faces hold their corners in pixels, while node_matrix works in blocks, so corners
 * have to be scaled by 1/16 before a matrix is applied to them. Poses don't change the tree:
 * posed_matrix looks up an entry by name and uses its values in place of the node's own.
 */
#include "cosmetic_items/geometry.hpp"

#include <cmath>
#include <utility>

namespace varneth::cosmetic_items {

namespace {

constexpr float k_block = 0.0625f;

Vertex at(float x, float y, float z, float u, float v) { return {x, y, z, u, v}; }

}  // namespace

Mat4 Mat4::translation(float x, float y, float z) {
    // A new matrix is the identity, so only the last column has to be set.
    Mat4 out;
    out.at(0, 3) = x;
    out.at(1, 3) = y;
    out.at(2, 3) = z;
    return out;
}

Mat4 Mat4::scaling(float x, float y, float z) {
    Mat4 out;
    out.at(0, 0) = x;
    out.at(1, 1) = y;
    out.at(2, 2) = z;
    return out;
}

// The bottom row is ignored and nothing is divided by w, so this suits matrices made of moves,
// turns and scales, not projections.
Vec3 Mat4::apply(Vec3 p) const {
    Vec3 out{};
    for (int row = 0; row < 3; ++row) {
        out[static_cast<std::size_t>(row)] = at(row, 0) * p[0] + at(row, 1) * p[1] + at(row, 2) * p[2] + at(row, 3);
    }
    return out;
}

// The last column is left out because moving an object doesn't turn its directions. The result
// isn't normalised, so a scale changes its length.
Vec3 Mat4::apply_direction(Vec3 d) const {
    Vec3 out{};
    for (int row = 0; row < 3; ++row) {
        out[static_cast<std::size_t>(row)] = at(row, 0) * d[0] + at(row, 1) * d[1] + at(row, 2) * d[2];
    }
    return out;
}

// In a * b the right-hand matrix acts on a point first.
Mat4 operator*(Mat4 const& a, Mat4 const& b) {
    Mat4 out;
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) {
                sum += a.at(row, k) * b.at(k, column);
            }
            out.at(row, column) = sum;
        }
    }
    return out;
}

std::array<Face, 6> cube_faces(Cube const& cube, float texture_width, float texture_height) {
    auto [ox, oy, oz] = cube.origin;
    auto [sx, sy, sz] = cube.size;
    float u = cube.uv[0], v = cube.uv[1], i = cube.inflate;
    // Inflating widens the box on both sides but leaves the texture rectangles alone, since those
    // use size. A hat of width 8 at -4 with 0.5 spans -4.5 to 4.5 and still uses 8 texels.
    float x0 = ox - i, x1 = ox + sx + i;
    float y0 = oy - i, y1 = oy + sy + i;
    float z0 = oz - i, z1 = oz + sz + i;
    if (cube.mirror) {
        // Swapping the two x values flips the shape while the texture coordinates stay put, so the
        // picture appears mirrored.
        std::swap(x0, x1);
    }
    struct Row {
        std::array<Vec3, 4> corners;
        Vec3 normal;
        float s0, t0, s1, t1;
    };
    // The rectangles follow the unfolded box. For the 8 x 8 x 8 head at uv 0, 0 the front covers
    // texels 8 to 16 both ways, or 0.125 to 0.25 of a 64 texture. The top uses y0 because y points
    // down, and the bottom has its t values reversed.
    std::array<Row, 6> const rows = {{
        {{{{x1, y0, z1}, {x0, y0, z1}, {x0, y0, z0}, {x1, y0, z0}}}, {0, -1, 0}, u + sz, v, u + sz + sx, v + sz},
        {{{{x1, y1, z0}, {x0, y1, z0}, {x0, y1, z1}, {x1, y1, z1}}}, {0, 1, 0}, u + sz + sx, v + sz, u + sz + 2 * sx, v},
        {{{{x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}, {x0, y1, z0}}}, {-1, 0, 0}, u, v + sz, u + sz, v + sz + sy},
        {{{{x1, y0, z0}, {x0, y0, z0}, {x0, y1, z0}, {x1, y1, z0}}}, {0, 0, -1}, u + sz, v + sz, u + sz + sx, v + sz + sy},
        {{{{x1, y0, z1}, {x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}}}, {1, 0, 0}, u + sz + sx, v + sz, u + 2 * sz + sx, v + sz + sy},
        {{{{x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}}}, {0, 0, 1}, u + 2 * sz + sx, v + sz, u + 2 * sz + 2 * sx, v + sz + sy},
    }};
    std::array<Face, 6> faces{};
    for (std::size_t f = 0; f < 6; ++f) {
        Row const& row = rows[f];
        float s0 = row.s0 / texture_width, s1 = row.s1 / texture_width;
        float t0 = row.t0 / texture_height, t1 = row.t1 / texture_height;
        std::array<std::pair<float, float>, 4> const uvs = {{{s1, t0}, {s0, t0}, {s0, t1}, {s1, t1}}};
        Face& face = faces[f];
        for (std::size_t c = 0; c < 4; ++c) {
            auto const& corner = row.corners[c];
            face.vertices[c] = at(corner[0], corner[1], corner[2], uvs[c].first, uvs[c].second);
        }
        face.normal = row.normal;
        // Mirroring reverses the winding, so the corner order is turned round to keep the face
        // pointing outwards. The side faces have also changed places, hence the negated x of the
        // normal.
        if (cube.mirror) {
            std::swap(face.vertices[0], face.vertices[3]);
            std::swap(face.vertices[1], face.vertices[2]);
            face.normal[0] = -face.normal[0];
        }
    }
    return faces;
}

ModelNode bone_with_overlay(float texture_size, std::string name, Vec3 pivot, Vec3 origin, Vec3 size, Vec2 uv,
                            std::string overlay_name, Vec2 overlay_uv, float overlay_inflate) {
    // The overlay keeps a zero pivot because it hangs below the bone and already inherits the
    // bone's placement; setting the pivot here too would move it twice.
    ModelNode overlay;
    overlay.name = std::move(overlay_name);
    auto overlay_faces = cube_faces({origin, size, overlay_uv, overlay_inflate, false}, texture_size, texture_size);
    overlay.faces.assign(overlay_faces.begin(), overlay_faces.end());

    ModelNode node;
    node.name = std::move(name);
    node.pivot = pivot;
    auto faces = cube_faces({origin, size, uv, 0, false}, texture_size, texture_size);
    node.faces.assign(faces.begin(), faces.end());
    node.children.push_back(std::move(overlay));
    return node;
}

ModelNode player_model(bool slim) {
    float arm_y = slim ? 2.5f : 2.0f;
    float arm_width = slim ? 3.0f : 4.0f;
    ModelNode root;
    root.name = "root";
    root.children.push_back(bone_with_overlay(64, "head", {0, 0, 0}, {-4, -8, -4}, {8, 8, 8}, {0, 0}, "hat", {32, 0}, 0.5f));
    root.children.push_back(bone_with_overlay(64, "body", {0, 0, 0}, {-4, 0, -2}, {8, 12, 4}, {16, 16}, "jacket", {16, 32}, 0.25f));
    // The slim arm starts at -2 instead of -3, so both widths end at x = 1. With the pivot at -5
    // that is -4, the edge of the body. The left arm grows outwards and needs no such change.
    root.children.push_back(bone_with_overlay(64, "right_arm", {-5, arm_y, 0}, {slim ? -2.0f : -3.0f, -2, -2}, {arm_width, 12, 4},
                                              {40, 16}, "right_sleeve", {40, 32}, 0.25f));
    root.children.push_back(bone_with_overlay(64, "left_arm", {5, arm_y, 0}, {-1, -2, -2}, {arm_width, 12, 4}, {32, 48},
                                              "left_sleeve", {48, 48}, 0.25f));
    // The legs are 4 wide but stand only 1.9 from the middle, so they overlap by 0.2 pixels. The
    // pivot at 12 plus the height of 12 puts the soles at 24.
    root.children.push_back(bone_with_overlay(64, "right_leg", {-1.9f, 12, 0}, {-2, 0, -2}, {4, 12, 4}, {0, 16}, "right_pants",
                                              {0, 32}, 0.25f));
    root.children.push_back(bone_with_overlay(64, "left_leg", {1.9f, 12, 0}, {-2, 0, -2}, {4, 12, 4}, {16, 48}, "left_pants",
                                              {0, 48}, 0.25f));
    return root;
}

Mat4 rotation_from_euler(float rx, float ry, float rz) {
    Mat4 x, y, z;
    float cx = std::cos(rx), sx = std::sin(rx);
    float cy = std::cos(ry), sy = std::sin(ry);
    float cz = std::cos(rz), sz = std::sin(rz);
    x.at(1, 1) = cx, x.at(1, 2) = -sx, x.at(2, 1) = sx, x.at(2, 2) = cx;
    y.at(0, 0) = cy, y.at(0, 2) = sy, y.at(2, 0) = -sy, y.at(2, 2) = cy;
    z.at(0, 0) = cz, z.at(0, 1) = -sz, z.at(1, 0) = sz, z.at(1, 1) = cz;
    // The order matters, as rotations don't commute: x is applied first and z last.
    return z * y * x;
}

Mat4 node_matrix(Vec3 pivot, Vec3 rotation, Vec3 scale) {
    // Scaling and turning happen around the node's own origin before the pivot moves it; another
    // order would scale or swing the pivot itself.
    return Mat4::translation(pivot[0] * k_block, pivot[1] * k_block, pivot[2] * k_block) *
           rotation_from_euler(rotation[0], rotation[1], rotation[2]) * Mat4::scaling(scale[0], scale[1], scale[2]);
}

// The result points into the span's storage and is valid only as long as that storage lives and
// isn't reallocated.
PoseEntry const* find_pose(std::span<PoseEntry const> pose, std::string const& name) {
    for (PoseEntry const& entry : pose) {
        if (entry.name == name) {
            return &entry;
        }
    }
    return nullptr;
}

Mat4 posed_matrix(ModelNode const& node, std::span<PoseEntry const> pose) {
    // An entry replaces all three values and isn't added to them. One for right_arm that sets only
    // a rotation therefore also moves the pivot from -5, 2, 0 to the origin, so callers must fill
    // in the pivot too.
    if (PoseEntry const* entry = find_pose(pose, node.name)) {
        return node_matrix(entry->pivot, entry->rotation, entry->scale);
    }
    return node_matrix(node.pivot, node.rotation, node.scale);
}

}  // namespace varneth::cosmetic_items
