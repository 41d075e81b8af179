// The processors of a carried structure mod that the game doesn't have: every
// processor list inside a processor-list or template-pool file found and rewritten,
// other mods' processor types translated into the game's own (pillars, fluid and air
// closing, spawners, vault and trial-spawner rules, loot swaps), and the test that
// keeps the rest or drops and counts it; the same test for a biome's carvers.
// Thread rule: pure functions.
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "port_pack/carry/carry_report.hpp"
#include "port_pack/carry/carried_files.hpp"
#include "port_pack/carry/processors/side_files.hpp"

namespace varneth::port_pack::carry {

// Rewrites one processor list in place; true when it changed it.
using ProcessorListRewrite = std::function<bool(Json& list)>;

// Every processor list of a "processor_list" or "template_pool" file handed to the
// rewrite; other kinds are not visited. True when any call changed anything.
bool visit_processor_lists(std::string_view kind, Json& file, ProcessorListRewrite const& rewrite);

// Whether a processor sits in a list this translation inlined itself, so that a pillar
// inside it does not inline again.
enum class Inlined { No, Yes };

// None: the processor stays as it is. Otherwise the processors that take its place
// (none removes it). Also known as `carry_processor`.
std::optional<std::vector<Json>> port_foreign_processor(std::string_view type, Json const& processor,
                                                        ModStructureData const& data, Inlined inlined);

// Each processor of the list translated in place of itself.
std::vector<Json> port_processor_list(std::vector<Json> const& processors, ModStructureData const& data, Inlined inlined);

// The processors of each list an array names, concatenated; none when one can't be
// resolved (a tag, an unknown id, a shape that holds no processors).
std::optional<std::vector<Json>> resolve_processor_list_items(Json const& items, ModStructureData const& data);

// A "minecraft:rule" processor of 32 vault states; none without a string `loot_table`.
std::optional<Json> vault_rule_processor(Json const& processor);

// True when the processor stays: the game's own, or a lithostitched one it runs.
// Otherwise the processor's type is counted in `dropped`.
bool keep_processor(CountMap& dropped, Json const& processor);
bool lithostitched_supported(Json const& processor);

}  // namespace varneth::port_pack::carry
