// The entity type content file of a content-only mod: one JSON file per entity type,
// read strictly into an EntityType. Besides the JSON shape and the field types the
// reader enforces only two rules of its own: shadow values are finite and not
// negative, and passenger attachments have one of the accepted shapes. Which
// templates exist and which fields a living or thrown type may use are the content
// loader's rules; nothing is filled in from the template.
//
// A refusal is one sentence ending in " at line L column C"; the loader puts the
// file's path in front.
// Thread rule: pure functions.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace varneth::base {
class JsonDocument;
}

namespace varneth::mod_package::content {

// Where a passenger sits on the entity. A bare height is the point (0, height, 0).
struct AttachmentPoint {
    float x = 0;
    float y = 0;
    float z = 0;

    friend bool operator==(AttachmentPoint const&, AttachmentPoint const&) = default;
};

// One replaced sound: silenced ("none") or another sound by its identifier.
struct SoundOverride {
    // Empty: the sound is silenced.
    std::optional<std::string> sound;

    friend bool operator==(SoundOverride const&, SoundOverride const&) = default;
};

// Each sound is left as the template has it while absent.
struct EntitySounds {
    std::optional<SoundOverride> ambient;
    std::optional<SoundOverride> hurt;
    std::optional<SoundOverride> death;
    std::optional<SoundOverride> step;
};

struct EntityType {
    // The file's `template`: the entity template the type is built on.
    std::string template_name;
    std::optional<float> shadow_radius;
    std::optional<float> shadow_strength;
    // An item tied to the type (for a thrown type, the item that throws it).
    std::optional<std::string> item;
    // What a thrown type deals.
    float damage = 0;
    // By attribute identifier; a key given twice keeps the later value.
    std::map<std::string, double> attributes;
    std::vector<AttachmentPoint> passenger_attachments;
    EntitySounds sounds;
};

// The whole text of one entity type file.
Result<EntityType> load_entity_type(std::string_view text);

// The same from a parsed document, for a loader that has parsed the file already.
Result<EntityType> read_entity_type(base::JsonDocument const& document);

}  // namespace varneth::mod_package::content
