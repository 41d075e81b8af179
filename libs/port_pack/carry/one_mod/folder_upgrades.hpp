// The upgrade each carried file passes before it is written, chosen by the folder it
// lies in under one of the mod's own namespaces: recipes, loot tables, predicates,
// advancements, damage types, trial spawners, models, blockstates and world generation
// brought to the game's layout and counted in the report. A file that needs no change
// keeps its bytes; only writing the extra files a biome modifier becomes can fail.
// Thread rule: pure, on the calling thread.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "port_pack/carry/carry_report.hpp"
#include "port_pack/carry/one_mod/worldgen_entries.hpp"

namespace varneth::port_pack::carry {

Result<void> upgrade_carried_file(std::string_view path, std::string& bytes, std::span<std::string const> own_namespaces,
                                  WorldgenCarry& worldgen, CarryReport& report);

}  // namespace varneth::port_pack::carry
