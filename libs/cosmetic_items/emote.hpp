// Emote tracks as the emote check compiles them, and how a track is sampled at a time:
// looping or held at the ends, with the four eases between keys.
// Thread rule: pure functions.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "cosmetic_items/item_file.hpp"

namespace varneth::cosmetic_items {

struct EmoteKey {
    float t = 0;
    Vec3 offset{0, 0, 0};
    Vec3 rotation{0, 0, 0};  // radians
    float scale = 1;
    Ease ease = Ease::Smooth;
};

// What a track moves: the whole model, one bone, or one of the item's parts.
struct RootTarget {
    bool operator==(RootTarget const&) const = default;
};
struct PropTarget {
    std::string name;
    bool operator==(PropTarget const&) const = default;
};
using TrackTarget = std::variant<RootTarget, Bone, PropTarget>;

struct EmoteTrack {
    TrackTarget target;
    std::vector<EmoteKey> keys;  // at least one, strictly later each
};

struct CheckedEmote {
    float length = 0;
    float blend = 0;
    bool loop = false;
    std::vector<EmoteTrack> tracks;
};

struct EmoteSample {
    Vec3 offset{0, 0, 0};
    Vec3 rotation{0, 0, 0};
    float scale = 1;
};

// The track at `time` ticks of an emote `length` ticks long.
EmoteSample sample_emote(EmoteTrack const& track, bool loop, float time, float length);

}  // namespace varneth::cosmetic_items
