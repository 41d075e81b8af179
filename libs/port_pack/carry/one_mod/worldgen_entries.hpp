// The carried mod's world-generation entries: registry files upgraded with their
// processor lists, biome modifiers of other mods' types rewritten into NeoForge's (the
// extra ones beside the file), lithostitched worldgen modifiers translated beside
// themselves, and the convention biome tags all of them name.
// Thread rule: one carry's state, on its thread.
#pragma once

#include <set>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "port_pack/carry/carried_files.hpp"
#include "port_pack/carry/carry_report.hpp"
#include "port_pack/carry/processors/side_files.hpp"
#include "port_pack/carry/worldgen_files.hpp"

namespace varneth::port_pack::carry {

struct WorldgenCarry {
    std::string mod_id;
    // Whether a mod a load condition names is in the pack.
    CarriedNamespace namespace_known;
    ModStructureData const* structures = nullptr;
    CustomCarvers carvers{};
    PieceSpawnCounts piece_counts{};
    StructureSetTags set_tags{};
    // The jar's entry names, which extra files never take.
    std::set<std::string> const* jar_names = nullptr;
    RootWriter const* package = nullptr;
    // Names after "#c:" that the carried worldgen files name.
    std::set<std::string> biome_tag_refs{};
};

// The known mod's structures that the package holds, added to the game's structure
// sets they join in the mod's Java.
Result<void> add_known_structures(WorldgenCarry& carry, CarryReport& report);

// The step of an entry at `path` (its package name) whose part under the mod's own
// namespace is `own_rest`, parsed as `value`; false when it is no world-generation
// entry. `bytes` are rewritten when the file changed.
Result<bool> carry_worldgen_entry(std::string_view path, std::string_view own_rest, Json& value, std::string& bytes,
                                  WorldgenCarry& carry, CarryReport& report);

}  // namespace varneth::port_pack::carry
