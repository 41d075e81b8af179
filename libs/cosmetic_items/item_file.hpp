// The cosmetic item file: one JSON text that names an item, the wardrobe slot it
// fills, its model (a tree of parts built of cubes), its texture as Base64 PNG, its
// procedural animations and the section its slot needs (emote, companion, trail,
// aura or name tag). `read_item_file` checks the text's shape only: fields, their
// JSON kinds, required ones, enumeration words and fixed array lengths. The value
// rules are the item checks' (item_checks.hpp).
//
// The reader is strict: a key it does not know, a key given twice, a byte-order mark,
// nesting deeper than 127 levels and anything after the value refuse the whole file.
// Each record may also be written as an array of its fields in field order.
// Thread rule: pure functions over plain values.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace varneth::cosmetic_items {

using Vec2 = std::array<float, 2>;
using Vec3 = std::array<float, 3>;

enum class Slot : std::uint8_t { Head, Back, Shoulder, Torso, NameTag, Emote, Companion, Trail, Aura };
enum class Bone : std::uint8_t { Head, Body, LeftArm, RightArm, LeftLeg, RightLeg };
enum class MotionKind : std::uint8_t { Swing, Bob, Spin };
enum class Axis : std::uint8_t { X, Y, Z };
enum class EffectSpot : std::uint8_t { Feet, Body };
enum class Ease : std::uint8_t { Smooth, Linear, InOut, Step };

// The file's words, numbered as the enumerations above.
std::string_view bone_word(Bone bone);
std::optional<Bone> bone_from_word(std::string_view word);

struct AttachFile {
    Vec3 offset{0, 0, 0};
    Vec3 rotation{0, 0, 0};
    float scale = 1;
};

struct TextureFile {
    std::string png;  // Base64, decoded by the checks
};

struct TagFile {
    std::string line;
};

struct CubeFile {
    Vec3 origin{};
    Vec3 size{};
    Vec2 uv{};
    float inflate = 0;
    bool mirror = false;
};

struct PartFile {
    std::string name;
    std::optional<Bone> bone;
    Vec3 pivot{0, 0, 0};
    Vec3 rotation{0, 0, 0};
    std::vector<CubeFile> cubes;
    std::vector<PartFile> children;
};

struct Animation {
    std::string part;
    MotionKind motion = MotionKind::Swing;
    Axis axis = Axis::X;
    float amplitude = 0;
    float period = 0;
    float phase = 0;
};

struct TrailFile {
    std::uint32_t sprites = 1;
    float rate = 0;
    std::uint32_t lifetime = 0;
    Vec2 size{};
    float gravity = 0;
    float drift = 0;
    float spin = 0;
    EffectSpot from = EffectSpot::Feet;
    bool fade = false;
    bool glow = false;
};

struct AuraFile {
    EffectSpot at = EffectSpot::Feet;
    float alpha = 0;
    bool glow = false;
};

struct CompanionFile {
    Vec3 anchor{};
    float lag = 6;
    std::optional<std::string> look;
    bool glow = false;
};

struct KeyFile {
    float t = 0;
    Vec3 offset{0, 0, 0};
    Vec3 rotation{0, 0, 0};
    std::optional<float> scale;
    Ease ease = Ease::Smooth;
};

struct TrackFile {
    std::string part;
    std::vector<KeyFile> keys;
};

struct EmoteFile {
    float length = 0;
    bool loop = false;
    float blend = 4;
    std::vector<TrackFile> tracks;
};

struct ItemFile {
    std::uint32_t format = 0;
    std::string id;
    Slot slot = Slot::Head;
    std::optional<Bone> bone;
    AttachFile attach;
    std::optional<TextureFile> texture;
    std::vector<PartFile> parts;
    std::vector<Animation> animations;
    std::optional<TagFile> tag;
    std::optional<EmoteFile> emote;
    std::optional<CompanionFile> companion;
    std::optional<TrailFile> trail;
    std::optional<AuraFile> aura;
};

// The whole text as an item file, or the first fault met. The fault's words are for
// developers: the wardrobe only learns that the file is bad.
Result<ItemFile> read_item_file(std::string_view text);

}  // namespace varneth::cosmetic_items
