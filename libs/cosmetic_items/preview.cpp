#include "cosmetic_items/preview.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace varneth::cosmetic_items {

namespace {


// Rounded half away from zero, then clamped to 0..255. Clamping first gives the same
// byte, and for 0..255 the fraction after truncation is exact, so no library call is
// needed in the pixel loop.
std::uint8_t to_byte(float value) {
    if (!(value > 0)) return 0;
    if (value >= 255) return 255;
    auto whole = static_cast<std::uint32_t>(value);
    return static_cast<std::uint8_t>(whole + (value - static_cast<float>(whole) >= 0.5f ? 1 : 0));
}

struct Corner {
    float x, y, z, u, v;
};

struct Target {
    std::vector<std::uint8_t>& image;
    std::vector<float>& depth;
    std::uint32_t width;
    std::uint32_t height;
};

// The columns of a row's range that may hold a pixel inside the triangle: each edge's
// weight is linear along the row, so its sign changes once. The bounds are solved in
// double precision and widened by a column on each side; every pixel kept is still
// tested exactly, so this only skips pixels that lie outside for certain. An edge
// nearly parallel to the row narrows nothing.
std::pair<std::int64_t, std::int64_t> row_span(Corner const& a, Corner const& b, Corner const& c, float area, float py,
                                               std::int64_t first, std::int64_t last) {
    double lo = static_cast<double>(first), hi = static_cast<double>(last);
    double y = py, sign = area > 0 ? 1 : -1;
    // The weight of the corner facing the edge (p, q), times the area with its sign: k + px * slope.
    auto narrow = [&](Corner const& p, Corner const& q) {
        double slope = (double(p.y) - double(q.y)) * sign;
        double k = (double(p.x) * (double(q.y) - y) - double(q.x) * (double(p.y) - y)) * sign;
        if (std::fabs(slope) < 0.05) return;
        // px = column + 0.5 must satisfy k + px * slope >= 0.
        double bound = -k / slope - 0.5;
        if (slope > 0) {
            lo = std::max(lo, std::ceil(bound) - 1);
        } else {
            hi = std::min(hi, std::floor(bound) + 2);
        }
    };
    narrow(b, c);
    narrow(c, a);
    narrow(a, b);
    if (!(lo < hi)) return {first, first};
    return {static_cast<std::int64_t>(lo), static_cast<std::int64_t>(hi)};
}

// Four lanes of single-precision floats and their comparison masks, in the compiler's
// own vector types: each lane does exactly what the scalar code does, so the bytes drawn
// are the same.
using Floats = float __attribute__((vector_size(16)));
using Lanes = std::int32_t __attribute__((vector_size(16)));
constexpr std::int64_t k_lanes = 4;

void draw_triangle(Target& target, Corner const& a, Corner const& b, Corner const& c, Texture const& texture,
                   float shade, float alpha, bool opaque) {
    float area = (c.y - a.y) * (b.x - a.x) - (b.y - a.y) * (c.x - a.x);
    if (std::fabs(area) < 0.000001f) {
        return;
    }
    auto column_start = static_cast<std::int64_t>(std::max(0.0f, std::floor(std::min({a.x, b.x, c.x}))));
    auto column_end = std::min<std::int64_t>(target.width, static_cast<std::int64_t>(std::max(0.0f, std::ceil(std::max({a.x, b.x, c.x})))));
    auto row_start = static_cast<std::int64_t>(std::max(0.0f, std::floor(std::min({a.y, b.y, c.y}))));
    auto row_end = std::min<std::int64_t>(target.height, static_cast<std::int64_t>(std::max(0.0f, std::ceil(std::max({a.y, b.y, c.y})))));
    auto tex_w = static_cast<float>(texture.width), tex_h = static_cast<float>(texture.height);

    // What a pixel inside the triangle and nearer than what is stored draws.
    auto fragment = [&](std::size_t pixel, float wa, float wb, float wc, float d) {
        auto texel_at = [](float value, std::uint32_t size) {
            auto truncated = static_cast<std::int64_t>(value);
            return static_cast<std::size_t>(std::clamp<std::int64_t>(truncated, 0, std::int64_t(size) - 1));
        };
        std::size_t s = texel_at((wa * a.u + wb * b.u + wc * c.u) * tex_w, texture.width);
        std::size_t t = texel_at((wa * a.v + wb * b.v + wc * c.v) * tex_h, texture.height);
        std::uint8_t const* texel = texture.rgba.data() + (t * texture.width + s) * 4;
        if (texel[3] < 128) {
            return;
        }
        std::uint8_t* out = target.image.data() + pixel * 4;
        if (opaque) {
            target.depth[pixel] = d;
            for (int i = 0; i < 3; ++i) out[i] = to_byte(texel[i] * shade);
            out[3] = 255;
            return;
        }
        float sa = texel[3] * alpha / 255, da = out[3] / 255.0f;
        float total = sa + (1 - sa) * da;
        for (int i = 0; i < 3; ++i) {
            out[i] = to_byte((sa * texel[i] * shade + (1 - sa) * da * out[i]) / std::max(total, 0.000001f));
        }
        out[3] = to_byte(255 * total);
    };

    for (std::int64_t row = row_start; row < row_end; ++row) {
        float py = static_cast<float>(row) + 0.5f;
        auto [first, last] = row_span(a, b, c, area, py, column_start, column_end);
        std::size_t row_pixel = static_cast<std::size_t>(row) * target.width;
        // Most pixels of a crowded scene are behind what is drawn already or just
        // outside the triangle: four are weighed and tested at once, and only those
        // left are drawn one by one.
        float ay = a.y - py, by = b.y - py, cy = c.y - py;
        std::int64_t column = first;
        for (; column + k_lanes <= last; column += k_lanes) {
            Floats px = {static_cast<float>(column) + 0.5f, static_cast<float>(column + 1) + 0.5f,
                         static_cast<float>(column + 2) + 0.5f, static_cast<float>(column + 3) + 0.5f};
            Floats wa = ((b.x - px) * cy - (c.x - px) * by) / area;
            Floats wb = ((c.x - px) * ay - (a.x - px) * cy) / area;
            Floats wc = 1 - wa - wb;
            Floats d = wa * a.z + wb * b.z + wc * c.z;
            Floats stored;
            std::memcpy(&stored, target.depth.data() + row_pixel + static_cast<std::size_t>(column), sizeof stored);
            // A weight that is not a number counts as inside, as in the scalar test.
            Lanes drawn = ~((wa < 0) | (wb < 0) | (wc < 0)) & (d < stored);
            if (!(drawn[0] | drawn[1] | drawn[2] | drawn[3])) continue;
            for (int lane = 0; lane < k_lanes; ++lane) {
                if (drawn[lane]) {
                    fragment(row_pixel + static_cast<std::size_t>(column + lane), wa[lane], wb[lane], wc[lane], d[lane]);
                }
            }
        }
        for (; column < last; ++column) {
            float px = static_cast<float>(column) + 0.5f;
            float wa = ((b.x - px) * cy - (c.x - px) * by) / area;
            float wb = ((c.x - px) * ay - (a.x - px) * cy) / area;
            float wc = 1 - wa - wb;
            if (wa < 0 || wb < 0 || wc < 0) {
                continue;
            }
            std::size_t pixel = row_pixel + static_cast<std::size_t>(column);
            float d = wa * a.z + wb * b.z + wc * c.z;
            if (!(d < target.depth[pixel])) {
                continue;
            }
            fragment(pixel, wa, wb, wc, d);
        }
    }
}

void draw_part(Target& target, PreviewPart const& part, Mat4 const& view, bool opaque) {
    struct Pending {
        ModelNode const* node;
        Mat4 parent;
    };
    std::vector<Pending> stack{{&part.tree(), part.matrix}};
    Texture const& texture = *part.texture;
    if (texture.width == 0 || texture.height == 0 || texture.rgba.size() < std::size_t(texture.width) * texture.height * 4) {
        return;
    }
    while (!stack.empty()) {
        Pending entry = stack.back();
        stack.pop_back();
        Mat4 world = entry.parent * posed_matrix(*entry.node, part.pose);
        Mat4 final_matrix = view * world;
        for (Face const& face : entry.node->faces) {
            Vec3 n = final_matrix.apply_direction(face.normal);
            float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            float inverse = 1 / length;
            float shade = 0.55f;
            bool valid = std::isfinite(inverse) && inverse > 0;
            if (valid) {
                n = {n[0] * inverse, n[1] * inverse, n[2] * inverse};
                shade = std::min(1.0f, 0.55f + 0.25f * std::max(0.0f, -n[1]) + 0.2f * std::max(0.0f, -n[2]));
            }
            if (!opaque && valid && n[2] > 0) {
                continue;
            }
            std::array<Corner, 4> corners{};
            for (std::size_t i = 0; i < 4; ++i) {
                Vertex const& v = face.vertices[i];
                Vec3 p = final_matrix.apply({v.x / 16, v.y / 16, v.z / 16});
                corners[i] = {p[0], p[1], p[2], v.u, v.v};
            }
            draw_triangle(target, corners[0], corners[1], corners[2], texture, shade, part.alpha, opaque);
            draw_triangle(target, corners[0], corners[2], corners[3], texture, shade, part.alpha, opaque);
        }
        for (ModelNode const& child : entry.node->children) {
            stack.push_back({&child, world});
        }
    }
}

Mat4 rotation_x(float a) { return rotation_from_euler(a, 0, 0); }
Mat4 rotation_y(float a) { return rotation_from_euler(0, a, 0); }

}  // namespace

std::vector<std::uint8_t> render_preview(std::span<PreviewPart const> parts, std::uint32_t width, std::uint32_t height,
                                         Mat4 const& view) {
    std::size_t pixels = std::size_t(width) * height;
    std::vector<std::uint8_t> image(pixels * 4, 0);
    std::vector<float> depth(pixels, std::numeric_limits<float>::infinity());
    Target target{image, depth, width, height};
    for (PreviewPart const& part : parts) {
        if (part.alpha >= 1) {
            draw_part(target, part, view, true);
        }
    }
    for (PreviewPart const& part : parts) {
        if (part.alpha < 1) {
            draw_part(target, part, view, false);
        }
    }
    return image;
}

Mat4 camera_matrix(std::uint32_t width, std::uint32_t height, ViewerCamera const& camera) {
    auto w = static_cast<float>(width), h = static_cast<float>(height);
    float s = h / 3 * camera.zoom;
    float e = 0.4f - 0.65f * std::clamp((camera.zoom - 1) * 0.5f, 0.0f, 1.0f);
    return Mat4::translation(w / 2, h / 2, 0) * Mat4::scaling(s, s, s) * rotation_x(camera.pitch * k_degree) *
           rotation_y(camera.yaw * k_degree) * Mat4::translation(0, -e, 0);
}

std::vector<std::uint8_t> preview_camera(std::span<PreviewPart const> parts, std::uint32_t width, std::uint32_t height,
                                         ViewerCamera const& camera) {
    return render_preview(parts, width, height, camera_matrix(width, height, camera));
}

std::optional<Mat4> bone_matrix(ModelNode const& node, Mat4 const& parent, std::string const& name,
                                std::span<PoseEntry const> pose) {
    Mat4 world = parent * posed_matrix(node, pose);
    if (node.name == name) {
        return world;
    }
    for (ModelNode const& child : node.children) {
        if (auto found = bone_matrix(child, world, name, pose)) {
            return found;
        }
    }
    return std::nullopt;
}

ModelNode trail_node(CheckedTrail const& trail) {
    ModelNode node;
    node.name = "trail";
    float sprites = static_cast<float>(std::max<std::uint32_t>(trail.sprites, 1));
    float lifetime = static_cast<float>(trail.lifetime);
    float spacing = std::min(16 / trail.rate, 2.2f);
    float start = trail.from == EffectSpot::Feet ? 22.4f : 9.6f;
    for (std::uint32_t i = 0; i < 14; ++i) {
        std::uint32_t h = i * 3635633u;
        std::uint32_t r1 = ((h + 8672215u) >> 8) & 65535u;
        std::uint32_t r2 = (h >> 8) & 65535u;
        auto fi = static_cast<float>(i);
        float age = (fi + 0.5f) / 14 * lifetime;
        float size = trail.size[0] + (trail.size[1] - trail.size[0]) * static_cast<float>(r1) / 65535;
        if (trail.fade) {
            size *= std::min(1.0f, std::max(0.2f, 3 * (1 - age / lifetime)));
        }
        float y = std::min(start + trail.gravity * 0.5f * age * age * 16, 24.0f);
        float side = 2 + 3 * static_cast<float>(r2) / 65535;
        if (i % 2 == 1) {
            side = -side;
        }
        float x = std::sin(0.2f * age + fi) * trail.drift + side;
        float z = 3 + spacing * fi;
        float frame = static_cast<float>(i % static_cast<std::uint32_t>(sprites));
        float half = size / 2;
        Face face;
        face.vertices = {{{x + half, y - half, z, (frame + 1) / sprites, 0},
                          {x - half, y - half, z, frame / sprites, 0},
                          {x - half, y + half, z, frame / sprites, 1},
                          {x + half, y + half, z, (frame + 1) / sprites, 1}}};
        face.normal = {0, 0, -1};
        node.faces.push_back(face);
    }
    return node;
}

std::vector<PreviewPart> item_preview_parts(ItemModel const& item, ModelNode const& player,
                                            std::span<PoseEntry const> player_pose, float t) {
    std::vector<PreviewPart> parts;
    std::vector<PoseEntry> pose = animated_pose(item, t);
    switch (item.slot) {
        case Slot::Companion: {
            Vec3 anchor = item.companion ? item.companion->anchor : Vec3{0, 0, 0};
            parts.push_back({Mat4::translation(anchor[0] / 16, anchor[1] / 16, anchor[2] / 16), &item.main_root, nullptr,
                             &item.texture, pose, 1});
            break;
        }
        case Slot::Trail:
            if (item.trail) {
                parts.push_back({Mat4{}, nullptr, std::make_shared<ModelNode const>(trail_node(*item.trail)), &item.texture, {}, 1});
            }
            break;
        case Slot::Aura:
            parts.push_back({Mat4::translation(0, 1.5f, 0), &item.main_root, nullptr, &item.texture, pose,
                             item.aura ? item.aura->alpha : 1.0f});
            break;
        default: {
            auto add = [&](ModelNode const& root, Bone bone) {
                if (auto matrix = bone_matrix(player, Mat4{}, std::string(bone_word(bone)), player_pose)) {
                    parts.push_back({*matrix, &root, nullptr, &item.texture, pose, 1});
                }
            };
            add(item.main_root, item.bone);
            for (BoneRoot const& group : item.bone_roots) {
                add(group.root, group.bone);
            }
            break;
        }
    }
    return parts;
}

std::vector<PreviewPart> outfit_scene(ModelNode const& player, Texture const& skin,
                                      std::span<std::shared_ptr<ItemModel const> const> items, float t) {
    std::vector<PreviewPart> parts{{Mat4{}, &player, nullptr, &skin, {}, 1}};
    for (auto const& item : items) {
        auto item_parts = item_preview_parts(*item, player, {}, t);
        std::move(item_parts.begin(), item_parts.end(), std::back_inserter(parts));
    }
    return parts;
}

}  // namespace varneth::cosmetic_items
