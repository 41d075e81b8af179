// Recipes and advancements of a carried mod brought to the forms the game reads:
// ingredients as id strings and "#tag" strings, recipes whose result the package
// doesn't define set aside in the mod's `outside` folder, the tags a recipe uses, and
// advancement criteria with their condition keys and entity conditions upgraded.
// Thread rule: pure functions, and file moves on the calling thread.
#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "port_pack/carry/carried_files.hpp"
#include "port_pack/carry/carry_report.hpp"

namespace varneth::port_pack::carry {

// The new form of an old ingredient, or none when it can't be written so.
std::optional<Json> upgrade_ingredient(Json const& value);

// Every ingredient slot of a game recipe upgraded, or none of them; true when done.
bool upgrade_recipe_ingredients(Json& recipe);

// Whether the recipe names its result with `item` and no `id`.
bool result_names_item(Json const& recipe);

// Adds the tag ids the recipe refers to; its result is not looked into.
void collect_tag_refs(Json const& value, std::set<std::string>& tags);

// Moves each recipe of the mod's namespaces whose result item the package doesn't
// define from `package` to the same path under `outside`, noting it in the report.
// Links inside the package are never followed or moved.
Result<void> move_unregistered_recipes(std::filesystem::path const& package, std::filesystem::path const& outside,
                                       std::string_view package_namespace, std::span<std::string const> namespaces,
                                       CarryReport& report);

// Chain ids renamed and criteria conditions upgraded; true when anything changed.
bool upgrade_advancement(Json& advancement);

}  // namespace varneth::port_pack::carry
