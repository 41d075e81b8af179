// Noise settings, and the dimensions and world presets that write them inline, from
// the older layout into 26.3's: the router keeps the climate and terrain fields,
// aquifers become functions of their own, the surface rule and the ore veins become
// one material rule stored under its own id, and spawn targets are keyed by the ids
// of the router's climate functions. What is taken out is kept in the context and
// written as files of its own by the pack upgrade.
//
// Inline settings are named "minecraft:inline" for the first dimension that carries
// them, "minecraft:inline_2", "_3" … for later ones, so two dimensions with inline
// settings keep a router each instead of the last replacing the others.
// Thread rule: pure functions over the caller's context and report.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "port_pack/worldgen/density.hpp"

namespace varneth::port_pack::worldgen {

struct VeinKind {
    std::string ore;
    std::string raw_ore_block;
    std::string filler;
    std::int32_t min_y = 0;
    std::int32_t max_y = 0;
    bool negated = false;
};

// One "minecraft:ore_vein" material rule from the three upgraded vein functions.
Json ore_vein_rule(VeinKind const& kind, Json const& vein_toggle, Json const& vein_ridged, Json const& vein_gap);

// Removes from every biome condition the ids that are neither the game's nor in
// `defined_biomes`; true when any was removed.
bool prune_surface_biomes(Json& value, std::set<std::string> const& defined_biomes);

Json upgrade_noise_settings(DensityContext& context, std::string const& id, Json const& settings,
                            UpgradeReport& report);

// Inline noise settings of a noise generator rewritten in place; anything else copied.
Json upgrade_dimension(DensityContext& context, Json const& dimension, UpgradeReport& report);
Json upgrade_world_preset(DensityContext& context, Json const& preset, UpgradeReport& report);

}  // namespace varneth::port_pack::worldgen
