// Processor lists of carried structure mods made readable by Varneth's structure code:
// lithostitched wrappers rewritten inside, "ctov:modular_compat" kept only for mods the
// pack has, other mods' processors translated, the rest that the game can't run
// dropped and counted, and repurposed_structures' rule tests retyped.
// Thread rule: pure functions over one carry's data, on its thread.
#pragma once

#include <utility>
#include <vector>

#include "port_pack/carry/carry_report.hpp"
#include "port_pack/carry/processors/side_files.hpp"
#include "port_pack/json_tree/json_tree.hpp"

namespace varneth::port_pack::carry {

// Whether a mod that a "ctov:modular_compat" processor names is in the pack.
bool mod_is_present(ModStructureData const& data, std::string_view mod_id);

// The lists nested in a lithostitched wrapper, pointing into it.
std::vector<Json*> lithostitched_nested_lists(Json& processor);

// The list with compat processors resolved, wrappers rewritten inside and other mods'
// processors translated; true when anything changed. `nested` tells the translation
// that the list sits in one it inlined itself.
std::pair<std::vector<Json>, bool> carry_processor_list(std::vector<Json> processors, ModStructureData const& data,
                                                        CountMap& carried, bool nested);
// `carry_processor_list` of a list given as an array or as {"processors": [...]}; a
// list named by its id is left alone.
bool carry_processors(Json& list, ModStructureData const& data, CountMap& carried);

// repurposed_structures' rule tests given Varneth's types, counted by the old type.
bool retype_rule_tests(Json& value, CountMap& retyped);

// The processors the game can't run removed, from this list and the lists nested in
// the processors kept; each counted by its type.
bool filter_processor_list(Json& list, CountMap& dropped);

}  // namespace varneth::port_pack::carry
