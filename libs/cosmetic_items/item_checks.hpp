// The item checks: the only way from an item file's bytes to something the wardrobe
// draws. `validate_item` reads the file, applies every value rule in a fixed order and
// compiles the `ItemModel`; the first broken rule ends the work with an `ItemError`.
// Everything a file can make the launcher do is bounded here: a 64x64 texture decoded
// from PNG only after its header says so, 16 parts, 512 face corners, 127 nesting
// levels.
// Thread rule: pure functions; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "cosmetic_items/item_model.hpp"

namespace varneth::cosmetic_items {

Result<ItemModel, ItemError> validate_item(std::string_view bytes);

// The section checks, called by validate_item at fixed points of its sequence.
Result<CheckedTrail, ItemError> validate_trail(TrailFile const& trail, std::uint32_t width, std::uint32_t height);
Result<CheckedAura, ItemError> validate_aura(AuraFile const& aura, Vec3 minimum, Vec3 maximum);
Result<CheckedCompanion, ItemError> validate_companion(CompanionFile const& companion, std::span<std::string const> names,
                                                       float reach);
Result<CheckedEmote, ItemError> validate_emote_keys(EmoteFile const& emote, std::span<std::string const> names);

// "#rrggbb", either case, as red, green and blue.
std::optional<std::array<std::uint8_t, 3>> parse_tag_colour(std::string_view line);

// A PNG file of at most 64x64 as RGBA, the size checked in its header before any
// pixel is decoded.
Result<Texture, ItemError> decode_texture_png(std::string_view png);

}  // namespace varneth::cosmetic_items
