// The blocks and items a carried mod declares in files, since Varneth reads them from
// data where a Java mod registered them in code: item definitions for the mod's item
// models, and one block or item file each naming the game's block or item it copies.
// Without the game's facts the blocks come from the blockstates and the items from
// the item models; with them, from the facts' own lists.
// Thread rule: one carry, on its thread.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "port_pack/carry/carried_files.hpp"
#include "port_pack/carry/carry_report.hpp"
#include "port_pack/carry/one_mod/folder_upgrades.hpp"
#include "port_pack/oracle/facts.hpp"

namespace varneth::port_pack::carry {

struct BlocksAndItems {
    RootWriter const* package = nullptr;
    // The game's facts; none when the pack's game wasn't read.
    oracle::Facts const* facts = nullptr;
    // Whether a block id is one of the game's; every id when unset.
    std::function<bool(std::string_view)> is_game_block;
    // Registry ("item", "worldgen/biome") -> tag name -> the pack's common tag.
    std::map<std::string, std::map<std::string, Json>> const* convention_tags = nullptr;
};

// An item definition for each item model that no other model's overrides alone reach.
Result<void> add_item_definitions(BlocksAndItems const& carry, CarryIndexes& indexes, CarryReport& report);
// The pack's common biome tags the carried worldgen files name, and the tags those
// reach, where the package has none of its own.
Result<void> add_convention_biome_tags(BlocksAndItems const& carry, std::set<std::string> const& biome_tag_refs,
                                       CarryReport& report);
// The pack's common item tags the mod's recipes and item tags name (and those they
// reach): written where the package has none, merged into one the jar brought unless
// it replaces.
Result<void> add_convention_item_tags(BlocksAndItems const& carry, CarryIndexes const& indexes, CarryReport& report);

// The block and item files, from the facts when there are facts; with them also the
// armour's equipment assets and the convention item tags recipes name.
Result<void> carry_blocks_and_items(BlocksAndItems const& carry, CarryIndexes const& indexes,
                                    std::span<std::string const> own_namespaces, CarryReport& report);

// Removes from `names` each name listed in `listed` whose "{namespace}:{name}" is no
// key of `known`; the others stay in order. The carry step keeps a mod's item models
// with it: overridden models stay only where the game's facts know the item.
template <class Value>
void prune_unlisted_names(std::set<std::string>& names, std::set<std::string> const& listed,
                          std::map<std::string, Value> const& known, std::string_view name_space) {
    std::erase_if(names, [&](std::string const& name) {
        return listed.contains(name) && !known.contains(std::string(name_space) + ":" + name);
    });
}

}  // namespace varneth::port_pack::carry
