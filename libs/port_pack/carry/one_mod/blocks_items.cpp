/*
 * Writes block, item, loot table, equipment and tag files into a carried package and counts them
 * in the report. `carry_blocks_and_items` picks the route: without facts from blockstates and item
 * models, with facts blocks first, then items, equipment and recipe tags. The item step depends on
 * the block step through the returned id set and `report.blocks`. Both routes read indexes that
 * must be filled beforehand. A block or item that can't be carried is listed with its reason and
 * passed over, while a failed write ends the step through `TRY`.
 */
#include "port_pack/carry/one_mod/blocks_items.hpp"

#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/files.hpp"
#include "port_pack/json_tree/json_tree.hpp"
#include "port_pack/carry/block_models.hpp"
#include "port_pack/carry/jar_entries.hpp"
#include "port_pack/oracle/items.hpp"
#include "port_pack/oracle/templates.hpp"
#include "port_pack/worldgen/convention_tags.hpp"

namespace varneth::port_pack::carry {

namespace {

// `lstat` looks at the name itself, so a symbolic link counts as present even when its target is
// gone. Any error counts as absent.
bool file_is_there(RootWriter const& package, std::string const& name) {
    struct stat info{};
    return ::lstat((package.root() / name).c_str(), &info) == 0;
}

bool accepts(BlocksAndItems const& carry, std::string_view block) {
    return !carry.is_game_block || carry.is_game_block(block);
}

Result<void> blocks_from_blockstates(BlocksAndItems const& carry, CarryIndexes const& indexes, CarryReport& report) {
    for (auto const& [name, blockstate] : indexes.blockstates) {
        auto chosen = template_block(name, blockstate);
        if (!chosen) {
            report.blocks_unknown[name] =
                fmt::format("no template for properties [{}]", fmt::join(blockstate_properties(blockstate), ", "));
        } else if (!accepts(carry, *chosen)) {
            report.blocks_unknown[name] = fmt::format("template {} is not one of the game's blocks", *chosen);
        } else {
            TRY(carry.package->write_json_file(fmt::format("data/{}/varneth/block", indexes.mod_id), name,
                                          Json::object({{"template", *chosen}})));
            // Set after the write, so a block whose file failed isn't listed as carried.
            report.blocks[name] = *chosen;
        }
    }
    return {};
}

Result<void> items_from_models(BlocksAndItems const& carry, CarryIndexes const& indexes, CarryReport& report) {
    auto slots = armour_slots(carry.package->root());
    for (auto const& name : indexes.item_models) {
        // The models don't tell what an item does, so each one copies the stick. An id found among
        // the armour slots, such as "gems:ruby_helmet", also gets its slot and a stack size of 1.
        Json item = Json::object({{"template", "minecraft:stick"}});
        if (auto slot = slots.find(fmt::format("{}:{}", indexes.mod_id, name)); slot != slots.end()) {
            item["max_stack_size"] = 1;
            item["components"] = Json::object({{"minecraft:equippable", Json::object({{"slot", slot->second}})}});
        }
        TRY(carry.package->write_json_file(fmt::format("data/{}/varneth/item", indexes.mod_id), name, item));
        report.items += 1;
    }
    return {};
}

// Ids from the facts become file names: one that could leave its folder or that no
// folder can hold is set aside instead of written.
constexpr std::string_view k_unsafe_name = "its id names no file the package can hold";

// A slash is refused separately because each block or item becomes one file directly in its
// folder, not in a subfolder.
bool safe_name(std::string_view name) {
    return !name.empty() && name.find('/') == std::string_view::npos && is_safe_entry_path(name);
}

// Needs `id` to start with `prefix`: it cuts by length and doesn't compare. "gems:ruby" with
// "gems:" gives "ruby", as a view into `id`.
std::string_view name_in(std::string_view id, std::string_view prefix) { return id.substr(prefix.size()); }

// One roll of one entry, the block itself, dropped if it survives the explosion. With `when`, the
// entry also asks for one property value: `half` = `lower` lets a block of two halves drop once
// instead of twice. The single `condition` key is the layout `upgrade_loot_table` produces, so no
// upgrade has to follow.
Json default_loot_table(std::string const& mod_id, std::string const& id, std::string_view name,
                        oracle::DropsWhen const* when) {
    Json entry = Json::object({{"type", "minecraft:item"}, {"name", id}});
    if (when) {
        entry["condition"] = Json::object(
            {{"type", "minecraft:match_block"}, {"blocks", id}, {"state", Json::object({{when->property, when->value}})}});
    }
    Json pool = Json::object({{"condition", Json::object({{"type", "minecraft:survives_explosion"}})},
                              {"entries", Json::array({std::move(entry)})},
                              {"rolls", 1}});
    return Json::object({{"type", "minecraft:block"},
                         {"pools", Json::array({std::move(pool)})},
                         {"random_sequence", fmt::format("{}:blocks/{}", mod_id, name)}});
}

// Keeps the class name after its last dot and lists the property names: "a.b.DoorBlock" with
// `facing` and `half` gives "no vanilla DoorBlock with properties [facing, half]". A name without
// a dot is used whole.
std::string unknown_block_reason(oracle::Block const& block) {
    auto game_class = oracle::first_vanilla_class(block.class_chain);
    auto dot = game_class.rfind('.');
    std::vector<std::string> names;
    for (auto const& [property, values] : block.properties) names.push_back(property);
    return fmt::format("no vanilla {} with properties [{}]", dot == std::string::npos ? game_class : game_class.substr(dot + 1),
                       fmt::join(names, ", "));
}

// Returns the ids whose block file also stands for their item, which `items_from_facts` then
// skips. A block without an item, or whose item has another id, isn't in that set.
Result<std::set<std::string>> blocks_from_facts(BlocksAndItems const& carry, CarryIndexes const& indexes, CarryReport& report) {
    auto const& facts = *carry.facts;
    auto prefix = indexes.mod_id + ":";
    std::set<std::string> carried_block_ids;
    // The lambda hides the function of the same name, so the call has to be qualified; unqualified
    // it would mean the lambda itself.
    auto accepts = [&](std::string_view id) { return ::varneth::port_pack::carry::accepts(carry, id); };
    // The keys are sorted, so the ids with this prefix stand in one run. The colon in the prefix
    // keeps "gems_extra:ruby" out of the run for "gems:".
    for (auto it = facts.blocks.lower_bound(prefix); it != facts.blocks.end() && it->first.starts_with(prefix); ++it) {
        auto const& [id, block] = *it;
        std::string name(name_in(id, prefix));
        if (!safe_name(name)) {
            report.blocks_unknown[name] = k_unsafe_name;
            continue;
        }
        auto match = oracle::match_block_template(facts, id, accepts);
        if (!match) {
            report.blocks_unknown[name] = unknown_block_reason(block);
            continue;
        }
        Json file = Json::object({{"template", match->template_id}, {"properties", match->properties}});
        std::vector<std::string> differences;
        // Air here means the block has no item, which is no difference to report; an item under
        // another id is one. The block file turns its item off in both cases.
        if (block.item == "minecraft:air") {
            file["item"] = false;
        } else if (block.item != id) {
            file["item"] = false;
            differences.push_back(fmt::format("its item is {}", block.item));
        } else {
            carried_block_ids.insert(id);
            auto drops = oracle::block_drop_condition(block, id);
            auto const* when = std::get_if<oracle::DropsWhen>(&drops);
            // A table the jar brought wins. `blocks_with_loot` is filled while the files are
            // upgraded, so that has to happen before. Only the outcomes "drops itself" and "drops
            // when" give a default table; for any other the block gets none.
            if (!indexes.blocks_with_loot.contains(name) && (when || std::holds_alternative<oracle::DropsItself>(drops))) {
                TRY(carry.package->write_json_file(fmt::format("data/{}/loot_table/blocks", indexes.mod_id), name,
                                              default_loot_table(indexes.mod_id, id, name, when)));
                report.loot_tables_added += 1;
            }
        }
        TRY(carry.package->write_json_file(fmt::format("data/{}/varneth/block", indexes.mod_id), name, file));
        report.blocks[name] = match->template_id;
        differences.insert(differences.end(), match->notes.begin(), match->notes.end());
        // The check keeps `operator[]` from creating an empty list for a block with nothing to
        // report.
        if (!differences.empty()) {
            auto& list = report.differences[name];
            list.insert(list.end(), differences.begin(), differences.end());
        }
    }
    return carried_block_ids;
}

Result<void> items_from_facts(BlocksAndItems const& carry, CarryIndexes const& indexes, std::set<std::string> const& carried_block_ids,
                              std::span<std::string const> own_namespaces, CarryReport& report) {
    auto const& facts = *carry.facts;
    auto prefix = indexes.mod_id + ":";
    for (auto it = facts.items.lower_bound(prefix); it != facts.items.end() && it->first.starts_with(prefix); ++it) {
        auto const& [id, item] = *it;
        // Its block file already stands for the item.
        if (carried_block_ids.contains(id)) continue;
        std::string name(name_in(id, prefix));
        if (!safe_name(name)) {
            report.items_unknown[name] = k_unsafe_name;
            continue;
        }
        // An item that places a block needs that block: one of the game's, or one of the mod's
        // that `blocks_from_facts` has put in `report.blocks`. "gems:ruby_seeds" placing
        // "gems:ruby_crop" passes when "ruby_crop" is listed there. A block of another mod doesn't
        // qualify.
        if (item.block && !item.block->starts_with("minecraft:") &&
            !(item.block->starts_with(prefix) && report.blocks.contains(item.block->substr(prefix.size())))) {
            report.items_unknown[name] = "its block is left out";
            continue;
        }
        auto carried = oracle::carry_item(facts, id, own_namespaces);
        if (!carried) {
            report.items_unknown[name] = carried.error();
            continue;
        }
        TRY(carry.package->write_json_file(fmt::format("data/{}/varneth/item", indexes.mod_id), name, carried->item));
        report.items += 1;
        if (!carried->notes.empty()) {
            auto& list = report.differences[name];
            list.insert(list.end(), carried->notes.begin(), carried->notes.end());
        }
    }
    return {};
}

Result<void> equipment_from_facts(BlocksAndItems const& carry, CarryIndexes const& indexes,
                                  std::span<std::string const> own_namespaces, CarryReport& report) {
    auto const& facts = *carry.facts;
    auto prefix = indexes.mod_id + ":";
    // Armour materials whose equipment is written: two pieces of one material share it.
    std::set<std::string> materials_done;
    for (auto it = facts.items.lower_bound(prefix); it != facts.items.end() && it->first.starts_with(prefix); ++it) {
        if (!it->second.armor) continue;
        auto const& armor = *it->second.armor;
        auto colon = armor.material.find(':');
        if (colon == std::string::npos) continue;
        auto name_space = armor.material.substr(0, colon);
        auto name = armor.material.substr(colon + 1);
        // The namespace test comes first, so only materials of the carried namespaces enter the
        // set. `insert` reports false for a material seen before, so a helmet and boots of one
        // material write the asset once.
        if (std::ranges::find(own_namespaces, name_space) == own_namespaces.end() || !materials_done.insert(armor.material).second) continue;
        auto asset = oracle::equipment_asset(armor);
        auto target = fmt::format("assets/{}/equipment/{}.json", name_space, name);
        // Texture ids and the material come from the facts: a path that could leave
        // the package is no asset of it.
        bool safe = asset && is_safe_entry_path(target) && std::ranges::all_of(asset->copies, [](auto const& copy) {
            return is_safe_entry_path(copy.source) && is_safe_entry_path(copy.target);
        });
        // One bad path drops the whole asset, before any of its textures is copied.
        if (!safe) continue;
        for (auto const& copy : asset->copies) {
            // Textures are copied within the package, so the mod's assets must be there already. A
            // missing one is passed over and the equipment file is still written.
            auto bytes = base::read_whole_file(carry.package->root() / copy.source);
            if (bytes) TRY(carry.package->write_file_creating_dirs(copy.target, *bytes));
        }
        TRY(carry.package->write_file_creating_dirs(target, pretty_json_bytes(asset->asset)));
        report.equipment += 1;
    }
    return {};
}

Result<void> recipe_convention_tags(BlocksAndItems const& carry, CarryIndexes const& indexes, CarryReport& report) {
    for (auto const& reference : indexes.recipe_tag_refs) {
        if (!reference.starts_with("c:")) continue;
        auto name = reference.substr(2);
        auto path = fmt::format("data/c/tags/item/{}.json", name);
        // A tag that already stands is left alone here; merging is done by
        // `add_convention_item_tags`.
        if (!is_safe_entry_path(path) || file_is_there(*carry.package, path)) continue;
        auto members = oracle::tag_members(*carry.facts, "item", reference, indexes.mod_id);
        if (!members || members->empty()) continue;
        TRY(carry.package->write_file_creating_dirs(path, pretty_json_bytes(Json::object({{"values", *members}}))));
        report.convention_tags += 1;
    }
    return {};
}

// Null both when there are no common tags at all and when there are none for this registry. The
// pointer reaches into the caller's map, which must outlive it.
worldgen::ConventionTagTable const* table_of(BlocksAndItems const& carry, std::string const& registry) {
    if (!carry.convention_tags) return nullptr;
    auto found = carry.convention_tags->find(registry);
    return found == carry.convention_tags->end() ? nullptr : &found->second;
}

}  // namespace

Result<void> add_convention_biome_tags(BlocksAndItems const& carry, std::set<std::string> const& biome_tag_refs,
                                       CarryReport& report) {
    auto const* table = table_of(carry, "worldgen/biome");
    for (auto const& name : worldgen::convention_tag_closure(biome_tag_refs, table)) {
        auto path = fmt::format("data/c/tags/worldgen/biome/{}.json", name);
        // The names come from the mod's files: one that could leave its folder is no tag of the package.
        if (!is_safe_entry_path(path) || file_is_there(*carry.package, path)) continue;
        // `at` throws on a name the table lacks, so this relies on the closure giving back only
        // names of the table, and none when the table is null.
        TRY(carry.package->write_file_creating_dirs(path, pretty_json_bytes(table->at(name))));
        report.convention_biome_tags += 1;
    }
    return {};
}

Result<void> add_convention_item_tags(BlocksAndItems const& carry, CarryIndexes const& indexes, CarryReport& report) {
    auto const* table = table_of(carry, "item");
    // A recipe names the tag with its namespace ("c:gems"); the table holds it by its
    // name alone, so that is how it is looked up.
    std::set<std::string> start = indexes.item_tag_refs;
    for (auto const& reference : indexes.recipe_tag_refs) {
        if (reference.starts_with("c:")) start.insert(reference.substr(2));
    }
    for (auto const& name : worldgen::convention_tag_closure(start, table)) {
        auto path = fmt::format("data/c/tags/item/{}.json", name);
        if (!is_safe_entry_path(path)) continue;
        // A copy, since the table is read-only and the rename works in place. Renaming before the
        // branch gives a newly written tag and a merged one the same ids.
        Json tag = table->at(name);
        rename_chain_ids(tag);
        if (!file_is_there(*carry.package, path)) {
            TRY(carry.package->write_file_creating_dirs(path, pretty_json_bytes(tag)));
            report.convention_item_tags += 1;
            continue;
        }
        auto bytes = base::read_whole_file(carry.package->root() / path);
        auto shipped = bytes ? parse_json_lenient(*bytes) : std::nullopt;
        // A shipped tag that can't be read or is no object stays untouched, and so does one with
        // `replace` set to true.
        if (!shipped || !shipped->is_object()) continue;
        if (auto const* replace = json_tree::member(*shipped, "replace"); replace && *replace == true) continue;
        auto const* own = json_tree::member(*shipped, "values");
        // A tag without a `values` list counts as empty, so the table's entries are all missing
        // from it.
        std::vector<Json> have = own && own->is_array() ? std::vector<Json>(own->begin(), own->end()) : std::vector<Json>{};
        std::vector<Json> missing;
        if (auto const* values = json_tree::member(tag, "values"); values && values->is_array()) {
            for (auto const& value : *values) {
                // Entries compare as whole JSON values. With "gems:ruby" shipped and "gems:ruby"
                // and "minecraft:emerald" in the table, only the emerald is added; an object entry
                // for the same id differs from the plain string.
                if (std::ranges::find(have, value) == have.end()) missing.push_back(value);
            }
        }
        if (missing.empty()) continue;
        TRY(carry.package->write_file_creating_dirs(path, pretty_json_bytes(merge_tag_values(have, missing, *shipped))));
        report.convention_item_tags += 1;
    }
    return {};
}

Result<void> add_item_definitions(BlocksAndItems const& carry, CarryIndexes& indexes, CarryReport& report) {
    // A model that only an override reaches is no item of its own, unless the game's
    // facts know an item by its name.
    static std::map<std::string, oracle::Item> const k_no_items;
    // Both sides of the choice are lvalues of one type, so the facts' item map is bound without a
    // copy. With the empty map no overridden model is spared: a `bow` whose overrides use
    // `bow_pulling_0` leaves just `bow`. The set in `indexes` itself shrinks, and
    // `items_from_models` sees the pruned names only if this step ran first.
    prune_unlisted_names(indexes.item_models, reachable_from_roots(indexes.model_overrides),
                         carry.facts ? carry.facts->items : k_no_items, indexes.mod_id);
    for (auto const& name : indexes.item_models) {
        auto path = fmt::format("assets/{}/items/{}.json", indexes.mod_id, name);
        if (file_is_there(*carry.package, path)) continue;
        Json definition = Json::object(
            {{"model", Json::object({{"type", "minecraft:model"}, {"model", fmt::format("{}:item/{}", indexes.mod_id, name)}})}});
        TRY(carry.package->write_file_creating_dirs(path, pretty_json_bytes(definition)));
        report.item_definitions_added += 1;
    }
    return {};
}

Result<void> carry_blocks_and_items(BlocksAndItems const& carry, CarryIndexes const& indexes,
                                    std::span<std::string const> own_namespaces, CarryReport& report) {
    // Without facts no equipment and no recipe tags are written, since both steps read the facts
    // through this pointer.
    if (!carry.facts) {
        TRY(blocks_from_blockstates(carry, indexes, report));
        return items_from_models(carry, indexes, report);
    }
    report.oracle = true;
    auto carried_block_ids = TRY(blocks_from_facts(carry, indexes, report));
    TRY(items_from_facts(carry, indexes, carried_block_ids, own_namespaces, report));
    TRY(equipment_from_facts(carry, indexes, own_namespaces, report));
    return recipe_convention_tags(carry, indexes, report);
}

}  // namespace varneth::port_pack::carry
