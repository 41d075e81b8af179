// Lithostitched worldgen modifiers of a carried mod in the forms Varneth reads: a
// NeoForge biome modifier, or elements and processors added to a template pool or
// processor list under Varneth's own keys. One that can't come over is counted by why.
// Thread rule: pure, over one carry's counters.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "port_pack/carry/carry_report.hpp"
#include "port_pack/carry/processors/side_files.hpp"

namespace varneth::port_pack::carry {

// ("biome_modifier" | "template_pool" | "processor_list", the translation), or none
// when the modifier is left behind (also named `translate_lithostitched_modifier`).
std::optional<std::pair<std::string, Json>> translate_worldgen_modifier(Json const& modifier, CarriedNamespace const& carried,
                                                                        WorldgenTypes& counters);

}  // namespace varneth::port_pack::carry
