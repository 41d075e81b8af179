/*
 * Poses and measures an item's node trees. Animations are first grouped under the node each one
 * moves, and that grouping lets a pose for a given time be built without searching the trees
 * again. Emote props are looked up by name and posed from their resting values. The measuring runs
 * both over a series of sample times, walks the roots with the merged pose and widens one set of
 * bounds, kept in pixels while the matrices work in units of 16 pixels.
 */
#include "cosmetic_items/item_model.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace varneth::cosmetic_items {

namespace {


// Depth first, a node before its children, so when a name occurs twice the first in that order
// wins. The result points into the tree and lasts only as long as it does.
ModelNode const* find_node(ModelNode const& node, std::string const& name) {
    if (node.name == name) {
        return &node;
    }
    for (ModelNode const& child : node.children) {
        if (ModelNode const* found = find_node(child, name)) {
            return found;
        }
    }
    return nullptr;
}

// Earlier roots win: with the list from `item_roots`, a name in the main tree hides the same name
// in a bone root.
ModelNode const* find_in_roots(std::span<ModelNode const* const> roots, std::string const& name) {
    for (ModelNode const* root : roots) {
        if (ModelNode const* found = find_node(*root, name)) {
            return found;
        }
    }
    return nullptr;
}

}  // namespace

std::vector<ModelNode const*> item_roots(ItemModel const& item) {
    std::vector<ModelNode const*> roots{&item.main_root};
    for (BoneRoot const& group : item.bone_roots) {
        roots.push_back(&group.root);
    }
    return roots;
}

// Entries stand in the order their part first appears: parts a, b, a give a with {0, 2} and b with
// {1}. The positions are indexes into `animations`, so that list must keep its order afterwards.
std::vector<AnimatedNode> group_animations(std::span<ModelNode const* const> roots, std::span<Animation const> animations) {
    std::vector<AnimatedNode> nodes;
    for (std::size_t i = 0; i < animations.size(); ++i) {
        std::string const& part = animations[i].part;
        auto known = std::find_if(nodes.begin(), nodes.end(), [&](AnimatedNode const& node) { return node.name == part; });
        if (known != nodes.end()) {
            known->animations.push_back(i);
            continue;
        }
        // A part that names no node gets no entry, so its animations move nothing.
        if (ModelNode const* node = find_in_roots(roots, part)) {
            nodes.push_back({part, node->pivot, node->rotation, node->scale, {i}});
        }
    }
    return nodes;
}

std::vector<PoseEntry> animated_pose(ItemModel const& item, float t) {
    std::vector<PoseEntry> pose;
    pose.reserve(item.animated_nodes.size());
    for (AnimatedNode const& node : item.animated_nodes) {
        PoseEntry entry{node.name, node.pivot, node.rotation, node.scale};
        // Every animation of a node adds to the same entry, so a swing and a bob on one node
        // combine.
        for (std::size_t index : node.animations) {
            Animation const& animation = item.animations[index];
            // Counts cycles, not time: t = 3 with period 2 and phase 0.25 gives 1.75. The period
            // divides, so it must not be zero.
            float c = t / animation.period + animation.phase;
            auto axis = static_cast<std::size_t>(animation.axis);
            switch (animation.motion) {
                case MotionKind::Swing:
                    entry.rotation[axis] += std::sin(k_turn * c) * animation.amplitude * k_degree;
                    break;
                case MotionKind::Bob:
                    entry.pivot[axis] += std::sin(k_turn * c) * animation.amplitude;
                    break;
                case MotionKind::Spin: {
                    // `fmod` keeps the sign of its input, so -0.25 stays -0.25 and the step below
                    // makes it 0.75; 1.75 also gives 0.75.
                    float f = std::fmod(c, 1.0f);
                    if (f < 0) {
                        f += 1;
                    }
                    entry.rotation[axis] += f * k_turn;
                    break;
                }
            }
        }
        pose.push_back(std::move(entry));
    }
    return pose;
}

// Appends to `out` without clearing it. Tracks that do not target a prop, or whose prop has no
// node, add nothing.
void emote_prop_pose(CheckedEmote const& emote, ItemModel const& item, float time, std::vector<PoseEntry>& out) {
    auto roots = item_roots(item);
    for (EmoteTrack const& track : emote.tracks) {
        auto const* prop = std::get_if<PropTarget>(&track.target);
        if (prop == nullptr) {
            continue;
        }
        ModelNode const* node = find_in_roots(roots, prop->name);
        if (node == nullptr) {
            continue;
        }
        EmoteSample sample = sample_emote(track, emote.loop, time, emote.length);
        // Starts from the node's resting values, not its animated ones. Offset and rotation are
        // added, while one scale factor multiplies all three axes.
        PoseEntry entry{prop->name, node->pivot, node->rotation, node->scale};
        for (std::size_t i = 0; i < 3; ++i) {
            entry.pivot[i] += sample.offset[i];
            entry.rotation[i] += sample.rotation[i];
            entry.scale[i] *= sample.scale;
        }
        out.push_back(std::move(entry));
    }
}

namespace {

void add_face_bounds(ModelNode const& node, Mat4 const& transform, ItemBounds& bounds) {
    for (Face const& face : node.faces) {
        for (Vertex const& corner : face.vertices) {
            // A corner at 24 pixels enters the matrix as 1.5 and is multiplied by 16 again below,
            // so the bounds stay in pixels.
            Vec3 p = transform.apply({corner.x / 16, corner.y / 16, corner.z / 16});
            Vec3 pixels{p[0] * 16, p[1] * 16, p[2] * 16};
            bounds.reach = std::max(bounds.reach, std::sqrt(pixels[0] * pixels[0] + pixels[1] * pixels[1] + pixels[2] * pixels[2]));
            for (std::size_t i = 0; i < 3; ++i) {
                bounds.minimum[i] = std::min(bounds.minimum[i], pixels[i]);
                bounds.maximum[i] = std::max(bounds.maximum[i], pixels[i]);
            }
        }
    }
}

// What the measuring over many times knows of a node, by its place in the walk: its own
// matrix when no pose moves it, and every transform its corners were measured under.
// The same transform gives the same corners, and a corner seen again changes neither
// the smallest, the largest nor the farthest value (none is ever not a number), so a
// node that does not move is measured once, not once per time.
struct MeasuredNode {
    std::optional<Mat4> unposed;
    std::vector<Mat4> transforms;
};

// `place` numbers nodes in walk order, so each pass must start at 0 and visit the same roots in
// the same order, or a node would meet another's record.
void add_moved_node_bounds(ModelNode const& node, Mat4 const& parent, std::span<PoseEntry const> pose,
                           ItemBounds& bounds, std::vector<MeasuredNode>& measured, std::size_t& place) {
    if (measured.size() <= place) measured.resize(place + 1);
    // This reference is good only until the recursion grows `measured`, so `seen` must not be used
    // after the children are visited.
    MeasuredNode& seen = measured[place++];
    Mat4 local;
    if (PoseEntry const* entry = find_pose(pose, node.name)) {
        local = node_matrix(entry->pivot, entry->rotation, entry->scale);
    } else {
        if (!seen.unposed) seen.unposed = node_matrix(node.pivot, node.rotation, node.scale);
        local = *seen.unposed;
    }
    Mat4 transform = parent * local;
    if (!node.faces.empty()) {
        bool known = std::any_of(seen.transforms.begin(), seen.transforms.end(), [&](Mat4 const& earlier) {
            // Compares bits, so 0 and -0 count as different; that only costs a repeated measuring.
            return std::memcmp(earlier.m.data(), transform.m.data(), sizeof transform.m) == 0;
        });
        if (!known) {
            seen.transforms.push_back(transform);
            add_face_bounds(node, transform, bounds);
        }
    }
    for (ModelNode const& child : node.children) {
        add_moved_node_bounds(child, transform, pose, bounds, measured, place);
    }
}

}  // namespace

// Measures a single pose and only widens `bounds`, so the caller chooses the start. From a default
// `ItemBounds` the origin counts as covered.
void add_node_bounds(ModelNode const& node, Mat4 const& parent, std::span<PoseEntry const> pose, ItemBounds& bounds) {
    Mat4 transform = parent * posed_matrix(node, pose);
    add_face_bounds(node, transform, bounds);
    for (ModelNode const& child : node.children) {
        add_node_bounds(child, transform, pose, bounds);
    }
}

ItemBounds item_bounds(ItemModel const& item) {
    // Time 0 is there from the start, so an item without animations is still measured once.
    std::vector<float> times{0};
    for (Animation const& animation : item.animations) {
        for (int k = 0; k < 32; ++k) {
            // Steps of 1/32 of a cycle: period 2 gives 0, 0.0625 and so on to 1.9375. A full
            // period is left out because it repeats this animation's state at 0.
            times.push_back(static_cast<float>(k) * animation.period / 32);
        }
    }
    constexpr float k_largest = std::numeric_limits<float>::max();
    ItemBounds bounds{0, {k_largest, k_largest, k_largest}, {-k_largest, -k_largest, -k_largest}};
    auto roots = item_roots(item);
    std::vector<MeasuredNode> measured;
    for (float t : times) {
        std::vector<PoseEntry> pose = animated_pose(item, t);
        if (item.emote) {
            std::vector<PoseEntry> props;
            emote_prop_pose(*item.emote, item, t, props);
            for (PoseEntry& entry : props) {
                // An emote's prop replaces the animated entry of the same name instead of adding
                // to it; among tracks for one prop, the last wins.
                auto same = std::find_if(pose.begin(), pose.end(), [&](PoseEntry const& e) { return e.name == entry.name; });
                if (same != pose.end()) {
                    *same = std::move(entry);
                } else {
                    pose.push_back(std::move(entry));
                }
            }
        }
        std::size_t place = 0;
        for (ModelNode const* root : roots) {
            add_moved_node_bounds(*root, Mat4{}, pose, bounds, measured, place);
        }
    }
    // Still reversed means no corner was measured. One axis is enough to tell, since a corner
    // updates all three.
    if (bounds.minimum[0] > bounds.maximum[0]) {
        bounds.minimum = {0, 0, 0};
        bounds.maximum = {0, 0, 0};
    }
    return bounds;
}

}  // namespace varneth::cosmetic_items
