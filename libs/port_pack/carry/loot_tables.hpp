// The loot-table rewrite of a carried mod, in place on the parsed tree: a list of
// conditions becomes one `condition`, `functions` becomes `modifier`, a function names
// its kind under `type`, number providers carry their type, and a reference to the
// empty table becomes the empty entry. A file already in the game's layout comes out
// unchanged, so the carry counts only the files it really rewrote.
// Thread rule: pure functions.
#pragma once

#include <string_view>

#include "port_pack/carry/carried_files.hpp"

namespace varneth::port_pack::carry {

void upgrade_loot_table(Json& value);

// A range without a type becomes "minecraft:uniform"; nested providers of uniform and
// binomial ranges likewise.
void upgrade_number_provider(Json& value);

// On an object without `type`, `key` is removed and its value appended as `type`.
void rename_key_to_type(Json& value, std::string_view key);

}  // namespace varneth::port_pack::carry
