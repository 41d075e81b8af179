/*
 * Carries a mod's world-generation entries one at a time into a form the game can load.
 * carry_worldgen_entry sorts an entry by its path into one of four routes: registry file, biome
 * tag, biome modifier or lithostitched modifier. The routes share one WorldgenCarry, which gathers
 * the convention biome tags that the values name, and one CarryReport, which takes the counts. A
 * changed file goes back to the caller through its bytes, while extra files are written straight
 * to the package. add_known_structures stands apart: it looks for structure files in the package,
 * so these have to be there before it runs.
 */
#include "port_pack/carry/one_mod/worldgen_entries.hpp"

#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include "port_pack/carry/processors/foreign_processors.hpp"
#include "port_pack/carry/processors/lithostitched_modifiers.hpp"
#include "port_pack/carry/structures.hpp"
#include "port_pack/carry/processors/processor_lists.hpp"
#include "port_pack/json_tree/json_tree.hpp"
#include "port_pack/worldgen/biome_modifiers.hpp"
#include "port_pack/worldgen/convention_tags.hpp"

namespace varneth::port_pack::carry {

namespace {

// A value without a "biomes" member adds nothing, so callers need not check for one first.
void collect_biome_refs(Json const& value, std::set<std::string>& names) {
    if (auto const* biomes = json_tree::member(value, "biomes")) worldgen::collect_convention_refs(*biomes, names);
}

// The folder a file of the old layout came from: the carry writes it under the new.
std::string registry_kind(std::string_view folder) {
    if (folder == "carver") return "configured_carver";
    if (folder == "feature") return "configured_feature";
    return std::string(folder);
}

// The processor lists carried and the file upgraded to 26.3.
bool carry_registry_value(std::string const& kind, Json& value, WorldgenCarry& carry, CarryReport& report) {
    auto& counters = report.worldgen_types;
    // Each list is carried once: other mods' processors translated, rule tests
    // retyped, then what the game can't run dropped.
    static ModStructureData const k_no_structures;
    // Both choices are const lvalues, so this binds without copying. With no structure data given,
    // the empty set stands in and its lookups find nothing.
    auto const& structures = carry.structures ? *carry.structures : k_no_structures;
    auto carry_processors_callback = [&](Json& list) {
        return carry_processors(list, structures, counters.processors_carried);
    };
    auto retype_rule_tests_callback = [&](Json& list) { return retype_rule_tests(list, counters.rule_tests_carried); };
    // The three passes must keep this order. The filter drops what is still foreign, so run
    // earlier it would discard processors that the translation could have kept. Each call stands
    // left of `|| changed`, because on the right an earlier change would short-circuit it and skip
    // the pass.
    bool changed = visit_processor_lists(kind, value, carry_processors_callback);
    changed = visit_processor_lists(kind, value, retype_rule_tests_callback) || changed;
    changed = visit_processor_lists(kind, value, [&](Json& list) {
        return filter_processor_list(list, counters.processors_dropped);
    }) || changed;
    return carry_worldgen_file(kind, value, counters, carry.set_tags) || changed;
}

// Expects `name` to end in ".json", which carry_worldgen_entry has checked. Returns true when
// `value` differs from what was read, which tells the caller to write its bytes anew.
bool carry_registry_file(std::string_view folder, std::string_view name, std::string_view name_space, Json& value,
                         WorldgenCarry& carry, CarryReport& report) {
    auto kind = registry_kind(folder);
    if (kind == "structure") collect_biome_refs(value, carry.biome_tag_refs);
    bool changed = carry_registry_value(kind, value, carry, report);
    if (kind == "structure") {
        // The last five characters are ".json", so namespace "m" and name "ruins/a.json" give the
        // id "m:ruins/a".
        auto id = fmt::format("{}:{}", name_space, name.substr(0, name.size() - 5));
        changed = fill_piece_limits(id, value, carry.piece_counts) || changed;
    } else if (kind == "biome") {
        changed = drop_custom_carvers(value, carry.carvers) || changed;
    }
    return changed;
}

// A modifier that needs no conversion keeps its bytes as they are, but its biomes are still
// collected at the end. When a conversion yields several modifiers, the first stays in `value`
// under the old path and the others become numbered siblings.
Result<void> carry_biome_modifier(std::string_view path, Json& value, std::string& bytes, WorldgenCarry& carry,
                                  CarryReport& report) {
    auto& counters = report.worldgen_types;
    if (auto converted = worldgen::convert_mod_biome_modifier(value, counters.rules_lost)) {
        counters.biome_modifiers_translated[converted->type] += 1;
        bytes = pretty_json_bytes(value);
        auto stem = path.substr(0, path.size() - 5);
        // Numbering starts at 2, as the file itself counts as the first, and runs on across
        // siblings so that two of them can't share a name. For "x.json" with two extras and
        // "x_2.json" already in the jar, the names are "x_3.json" and "x_4.json".
        int number = 2;
        for (auto const& further : converted->further) {
            std::string sibling;
            // Numbers never take a name the jar has.
            do {
                sibling = fmt::format("{}_{}.json", stem, number++);
            } while (carry.jar_names && carry.jar_names->contains(sibling));
            collect_biome_refs(further, carry.biome_tag_refs);
            // Without a package the sibling isn't written, though its biome references have
            // already been collected.
            if (carry.package) TRY(carry.package->write_file_creating_dirs(sibling, pretty_json_bytes(further)));
        }
    }
    collect_biome_refs(value, carry.biome_tag_refs);
    return {};
}

// The translation is written beside the modifier, which the package keeps as well.
Result<void> carry_lithostitched_modifier(std::string_view name, Json const& value, WorldgenCarry& carry, CarryReport& report) {
    // No translation, or no package to write to, counts as success with nothing done. `name` still
    // has its ".json" ending, which is why the paths below add none.
    auto translated = translate_worldgen_modifier(value, carry.namespace_known, report.worldgen_types);
    if (!translated || !carry.package) return {};
    auto& [kind, made] = *translated;
    if (kind == "biome_modifier") {
        collect_biome_refs(made, carry.biome_tag_refs);
        return carry.package->write_file_creating_dirs(
            fmt::format("data/{}/neoforge/biome_modifier/lithostitched/{}", carry.mod_id, name), pretty_json_bytes(made));
    }
    // A translated registry value gets the same processor and upgrade steps as a file from the
    // mod. The returned flag doesn't matter here, since the value is written either way.
    carry_registry_value(kind, made, carry, report);
    return carry.package->write_file_creating_dirs(
        fmt::format("data/{}/worldgen/{}/varneth_added/{}", carry.mod_id, kind, name), pretty_json_bytes(made));
}

}  // namespace

// Requires carry.package to be set, as it is read for each structure.
Result<void> add_known_structures(WorldgenCarry& carry, CarryReport& report) {
    for (auto const& addition : known_structure_additions(carry.mod_id)) {
        Json kept = Json::array();
        for (auto const& [id, weight] : addition.structures) {
            // A structure whose file isn't in the package is left out, so the set gets no entry
            // for it. If none remain, no file is written for that addition.
            if (structure_file_exists(carry.package->root(), id)) kept.push_back(Json::object({{"structure", id}, {"weight", weight}}));
        }
        if (kept.empty()) continue;
        // The count has to be taken here, before `kept` is moved into the written object.
        report.worldgen_types.added_to[addition.structure_set] += kept.size();
        TRY(carry.package->write_file_creating_dirs(
            fmt::format("data/{}/worldgen/structure_set/varneth_added/{}.json", carry.mod_id, addition.file_name),
            pretty_json_bytes(Json::object({{"varneth:add_to", addition.structure_set}, {"structures", std::move(kept)}}))));
    }
    return {};
}

Result<bool> carry_worldgen_entry(std::string_view path, std::string_view own_rest, Json& value, std::string& bytes,
                                  WorldgenCarry& carry, CarryReport& report) {
    if (!path.starts_with("data/")) return false;
    bool json = path.ends_with(".json");
    bool registry = json && own_rest.starts_with("worldgen/");
    bool biome_tags = own_rest.starts_with("tags/worldgen/biome/");
    constexpr std::string_view k_modifiers = "lithostitched/worldgen_modifier/";
    bool lithostitched = json && own_rest.starts_with(k_modifiers);
    bool modifier = json && (own_rest.starts_with("neoforge/biome_modifier/") || own_rest.starts_with("forge/biome_modifier/"));
    std::string_view folder;
    if (registry) {
        // Nine is the length of "worldgen/". A file directly in that folder has no further slash
        // and so no registry, and an empty folder name is refused too; both make the entry fall
        // through to false.
        auto rest = own_rest.substr(9);
        auto slash = rest.find('/');
        registry = slash != std::string_view::npos && slash > 0;
        if (registry) folder = rest.substr(0, slash);
    }
    if (!registry && !biome_tags && !modifier && !lithostitched) return false;
    if (lithostitched) {
        TRY(carry_lithostitched_modifier(own_rest.substr(k_modifiers.size()), value, carry, report));
    } else if (biome_tags) {
        // Tags are just read for the names they hold; their bytes stay as they came.
        worldgen::collect_convention_refs(value, carry.biome_tag_refs);
    } else if (modifier) {
        TRY(carry_biome_modifier(path, value, bytes, carry, report));
    } else {
        auto name = own_rest.substr(9 + folder.size() + 1);
        // Five is the length of "data/". From "data/m/worldgen/structure/ruins/a.json" come the
        // namespace "m", the folder "structure" and the name "ruins/a.json".
        auto parts = path.substr(5);
        auto name_space = parts.substr(0, parts.find('/'));
        if (carry_registry_file(folder, name, name_space, value, carry, report)) bytes = pretty_json_bytes(value);
    }
    return true;
}

}  // namespace varneth::port_pack::carry
