// Structures, structure sets, template pools and their placements of the structure
// mods (the repurposed_structures, moogs_structures, formations, mostructures,
// yungsapi and lithostitched libraries) rewritten into the game's jigsaw structures,
// pool elements and random spreads, with
// Varneth's own keys for what those lack; what can't come over is counted.
// Thread rule: pure rewrites over one carry's counters.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>
#include <string_view>

#include "port_pack/carry/carried_files.hpp"
#include "port_pack/carry/worldgen_files.hpp"

namespace varneth::port_pack::carry {

// A group of a known mod's structures it adds, in its Java, to one of the game's
// structure sets.
struct StructureAddition {
    std::string file_name;
    std::string structure_set;
    std::vector<std::pair<std::string, std::uint32_t>> structures;
};
// The built-in additions of a mod (only ctov has any).
std::vector<StructureAddition> known_structure_additions(std::string_view mod_id);

// Spacing and separation of a library's spread scaled by 1.65 (separation kept below
// spacing); a `when_replacing` dropped and counted (also named `scale_spread_spacing`).
void rescale_advanced_spread(Json& placement, CountMap& rules_lost);
// What a library's structure keeps under `varneth:piece_limited`; `library` is
// "repurposed" or "moogs".
Json build_piece_limited(Json& structure, std::string_view library);
// A copy of a complete terrain adaptation; none, and counted, otherwise.
std::optional<Json> check_terrain_adaptation(Json const& value, CarryCounters& counters);

enum class Lithostitched { NotHandled, Unchanged, Changed };
// A lithostitched jigsaw structure or weighted selector in the game's form, what it
// drops counted in `notes`.
Lithostitched upgrade_lithostitched_file(std::string_view kind, Json& file, CountMap& notes);
// A lithostitched pool element: kept, or unwrapped to what it delegates to; false for
// any other element.
bool unwrap_lithostitched_element(Json& element, CountMap& notes);
// The structure mods' pool elements under the game's element types.
bool upgrade_template_pool(Json& pool, CarryCounters& counters);

bool upgrade_structure(Json& structure, CarryCounters& counters);
bool upgrade_mostructures_placement(Json& placement, CarryCounters& counters);
void upgrade_spread_exclusion(Json& placement, StructureSetTags const& tags, CarryCounters& counters);
bool upgrade_structure_set(Json& structure_set, CarryCounters& counters, StructureSetTags const& tags);

// One file of `folder` (structure, structure_set, template_pool) rewritten in place;
// `mapped` counts the files it changed.
bool upgrade_structure_file(std::string_view folder, Json& file, CarryCounters& counters, StructureSetTags const& tags);

}  // namespace varneth::port_pack::carry
