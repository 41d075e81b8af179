// Configured and placed features from the older layout into 26.3's: settings stand
// beside the type, state providers take their new names, random patches and nether
// vegetation become selectors whose placement does the counting, random offsets
// become offsets, and a tree's dirt provider becomes its below-trunk provider.
// The four rewrites call each other and follow the nesting of the input, which comes
// only through the 128-level parse of pack files.
// Thread rule: pure functions over the caller's report.
#pragma once

#include <cstdint>
#include <string_view>

#include "port_pack/worldgen/upgrade_report.hpp"

namespace varneth::port_pack::worldgen {

Json upgrade_configured_feature(Json const& feature, UpgradeReport& report);
Json upgrade_placed_feature(Json const& feature, UpgradeReport& report);

// State providers, placed features and configured features inside a flattened
// feature, upgraded in place.
void upgrade_nested_values(Json& value, UpgradeReport& report);

Json patch_to_selector(Json const& feature, UpgradeReport& report);
Json vegetation_to_selector(Json const& feature, UpgradeReport& report);
Json block_tag_filter(std::string_view tag);
// -n to n; the negation of the smallest value saturates.
Json trapezoid_spread(std::int64_t n);
// A lithostitched weighted selector as the game's weighted random selector; true when
// it rewrote the value.
bool convert_weighted_selector(Json& value);

// Appends `below_trunk_provider` to a tree unless it has one; returns the value it
// holds afterwards.
Json fill_below_trunk_provider(Json& tree, Json dirt_provider, bool force);

}  // namespace varneth::port_pack::worldgen
