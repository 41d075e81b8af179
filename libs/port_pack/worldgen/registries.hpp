// Biomes and configured carvers from the older layout into 26.3's. A biome's spawns,
// looks and sounds become environment attributes and it carves in air only; a
// carver's settings stand beside its type, without the config wrapper.
// Thread rule: pure functions over the caller's report.
#pragma once

#include "port_pack/worldgen/upgrade_report.hpp"

namespace varneth::port_pack::worldgen {

Json upgrade_biome(Json const& biome, UpgradeReport& report);

// Each category of an old "spawners" object with its entries upgraded.
Json upgrade_spawner_categories(Json const& spawners);

Json upgrade_carver(Json const& carver, UpgradeReport& report);

}  // namespace varneth::port_pack::worldgen
