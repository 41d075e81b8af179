/*
 * Brings blockstates and models to the current layout and picks the game block that a carried
 * block is modelled on. The upgrades walk a JSON tree in place and report whether they changed
 * something. The template choice gathers property names from the variant keys and multipart
 * conditions, fits them against a fixed table, and then looks at the property values to tell a
 * wall from a vine. Apart from that, item tags are read from a folder, nested tags included, to
 * map armour items to their slots. Input of an unexpected shape is passed over, not reported.
 */
#include "port_pack/carry/block_models.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <charconv>

#include "base/files.hpp"
#include "port_pack/json_tree/json_tree.hpp"
#include "port_pack/port_paths.hpp"

namespace varneth::port_pack::carry {

namespace {

using namespace std::string_view_literals;

// The names in `properties` are split at commas and not trimmed, so a row must be written without
// spaces.
struct TemplateRow {
    std::string_view properties;
    std::string_view block;
};

// Row order matters: when two rows fit equally well and the name settles nothing, the earlier one
// stays. Fence and pane have the same properties, so the fence is the default and a pane needs a
// name ending in "_pane".
constexpr std::array<TemplateRow, 19> k_templates{{
    {"", "minecraft:stone"},
    {"axis", "minecraft:oak_log"},
    {"type,waterlogged", "minecraft:oak_slab"},
    {"facing,half,shape,waterlogged", "minecraft:oak_stairs"},
    {"facing,half,hinge,open,powered", "minecraft:oak_door"},
    {"facing,half,open,powered,waterlogged", "minecraft:oak_trapdoor"},
    {"east,north,south,waterlogged,west", "minecraft:oak_fence"},
    {"east,north,south,waterlogged,west", "minecraft:glass_pane"},
    {"east,north,south,up,waterlogged,west", "minecraft:cobblestone_wall"},
    {"facing,in_wall,open,powered", "minecraft:oak_fence_gate"},
    {"face,facing,powered", "minecraft:oak_button"},
    {"powered", "minecraft:oak_pressure_plate"},
    {"facing", "minecraft:carved_pumpkin"},
    {"facing,lit", "minecraft:furnace"},
    {"lit", "minecraft:redstone_lamp"},
    {"waterlogged", "minecraft:iron_chain"},
    {"age", "minecraft:wheat"},
    {"distance,persistent,waterlogged", "minecraft:oak_leaves"},
    {"stage", "minecraft:oak_sapling"},
}};

constexpr std::array<std::pair<std::string_view, std::string_view>, 4> k_armour_tags{{
    {"minecraft:head_armor", "head"},
    {"minecraft:chest_armor", "chest"},
    {"minecraft:leg_armor", "legs"},
    {"minecraft:foot_armor", "feet"},
}};

// The starting tag has depth 0. A tag at depth 8 is still read, but the tags it names are not
// followed.
constexpr int k_max_tag_depth = 8;

// The whole text must be a decimal integer that fits 64 bits: "007" gives 7 and "-90" gives -90,
// while "1.5", "" and "+" give nothing.
std::optional<std::int64_t> read_signed(std::string_view text) {
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        // std::from_chars takes no plus sign, so it is removed above, but it does take a minus.
        // Without this check "+-5" would be read as -5.
        if (text.starts_with('-')) {
            return std::nullopt;
        }
    }
    if (text.empty() || text == "-") {
        return std::nullopt;
    }
    std::int64_t number = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // The end must be reached as well: for "1.5" the parser stops at the point with 1 and no
    // error.
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return number;
}

// Works on the direct members of one object. Strings that don't read as the expected type, such as
// "TRUE" for uvlock, stay strings.
bool upgrade_variant_values(Json& variant) {
    bool changed = false;
    for (auto it = variant.begin(); it != variant.end(); ++it) {
        if (!it->is_string()) {
            continue;
        }
        // This refers to the string inside the element itself, so it must not be read once the
        // element has been assigned a new value.
        auto const& text = it->get_ref<std::string const&>();
        if (it.key() == "uvlock" && (text == "true" || text == "false")) {
            *it = text == "true";
            changed = true;
        } else if (it.key() == "weight" || it.key() == "x" || it.key() == "y") {
            if (auto number = read_signed(text)) {
                *it = *number;
                changed = true;
            }
        }
    }
    return changed;
}

// The `when` of every multipart element, and the elements of its OR and AND lists.
std::vector<Json const*> multipart_conditions(Json const& blockstate) {
    // The pointers lead into the blockstate, which must outlive them and stay unchanged.
    std::vector<Json const*> conditions;
    auto multipart = blockstate.find("multipart");
    if (multipart == blockstate.end() || !multipart->is_array()) {
        return conditions;
    }
    for (auto const& element : *multipart) {
        if (!element.is_object()) {
            continue;
        }
        auto when = element.find("when");
        if (when == element.end()) {
            continue;
        }
        // The condition itself is listed even when it holds an OR or AND list, so callers that
        // collect property names have to skip those two keys.
        conditions.push_back(&*when);
        if (!when->is_object()) {
            continue;
        }
        // One level only: a list nested inside an item of these lists is not opened.
        for (auto key : {"OR"sv, "AND"sv}) {
            if (auto list = when->find(key); list != when->end() && list->is_array()) {
                for (auto const& item : *list) {
                    conditions.push_back(&item);
                }
            }
        }
    }
    return conditions;
}

// The views point at the keys stored in the blockstate and are good only as long as it is.
std::vector<std::string_view> variant_keys(Json const& blockstate) {
    std::vector<std::string_view> keys;
    auto variants = blockstate.find("variants");
    if (variants != blockstate.end() && variants->is_object()) {
        for (auto it = variants->begin(); it != variants->end(); ++it) {
            keys.push_back(it.key());
        }
    }
    return keys;
}

void collect_item_tag_once(std::filesystem::path const& folder, std::string_view tag, int depth,
                           std::vector<std::string>& items, std::set<std::string>& visited) {
    // Marked before the file is read, so a tag that leads back to itself finds its own mark and
    // stops.
    if (!visited.insert(std::string(tag)).second) {
        return;
    }
    auto colon = tag.find(':');
    if (colon == std::string_view::npos) {
        return;
    }
    // For the tag "m:both" this is "data/m/tags/item/both.json".
    auto relative = "data/" + std::string(tag.substr(0, colon)) + "/tags/item/" + std::string(tag.substr(colon + 1)) + ".json";
    // A tag id comes from the mod's files: one holding ".." must not read beside the package.
    if (!check_relative_path(relative)) {
        return;
    }
    auto bytes = base::read_whole_file(folder / relative, 16ull << 20);
    auto parsed = bytes ? parse_json_lenient(*bytes) : std::nullopt;
    // A tag file that can't be read or parsed adds no items and doesn't stop the tags around it.
    if (!parsed || !parsed->is_object()) {
        return;
    }
    auto const* values = json_tree::member(*parsed, "values");
    if (!values) {
        return;
    }
    for (auto& id : json_tree::tag_value_ids(*values)) {
        if (id.starts_with('#')) {
            if (depth < k_max_tag_depth) {
                collect_item_tag_once(folder, std::string_view(id).substr(1), depth + 1, items, visited);
            }
        } else {
            items.push_back(std::move(id));
        }
    }
}

}  // namespace

// Only a string equal to the whole id is changed, so a longer text that contains it is left alone.
bool rename_chain_ids(Json& value) {
    if (value.is_string()) {
        if (value == "minecraft:chain") {
            value = "minecraft:iron_chain";
            return true;
        }
        return false;
    }
    bool changed = false;
    if (value.is_object() || value.is_array()) {
        for (auto& element : value) {
            // The recursive call stands first on purpose: with the operands swapped, the first
            // change would short-circuit the rest and leave later elements unvisited.
            changed = rename_chain_ids(element) || changed;
        }
    }
    return changed;
}

// Visits the tree from the top down. An object is first changed itself, then its members are
// walked, so texture and model names anywhere in the file reach the string case at the end.
bool upgrade_model(Json& value) {
    bool changed = false;
    if (value.is_object()) {
        if (auto parent = value.find("parent");
            parent != value.end() && (*parent == "minecraft:block/template_farmland" || *parent == "block/template_farmland")) {
            *parent = "minecraft:block/template_cube_bottom_top_indented";
            if (auto textures = value.find("textures"); textures != value.end() && textures->is_object() && textures->contains("dirt")) {
                // A copy, not a reference: adding "side" or "bottom" to the object can move its
                // members in memory.
                Json dirt = (*textures)["dirt"];
                (*textures)["side"] = dirt;
                (*textures)["bottom"] = dirt;
            }
            changed = true;
        }
        // A "model" key is what marks an object as a variant. A bare {"weight":"7"} elsewhere
        // keeps its string.
        if (value.contains("model")) {
            changed = upgrade_variant_values(value) || changed;
        }
        for (auto& element : value) {
            changed = upgrade_model(element) || changed;
        }
    } else if (value.is_array()) {
        for (auto& element : value) {
            changed = upgrade_model(element) || changed;
        }
    } else if (value.is_string()) {
        // The prefix is dropped for the comparison, so "block/chain" and "minecraft:block/chain"
        // both match, and the new name is written with the prefix.
        auto text = without_minecraft(value.get_ref<std::string const&>());
        if (text == "block/chain") {
            value = "minecraft:block/iron_chain";
            changed = true;
        } else if (text == "item/chain") {
            value = "minecraft:item/iron_chain";
            changed = true;
        }
    }
    return changed;
}

// Names come from both forms a blockstate can take: "facing=north,half=top" as a variant key gives
// facing and half, and each condition object gives its keys. The variant key "" gives none.
std::set<std::string> blockstate_properties(Json const& blockstate) {
    std::set<std::string> names;
    if (!blockstate.is_object()) {
        return names;
    }
    for (auto key : variant_keys(blockstate)) {
        for (auto part : split_text(key, ',')) {
            if (!part.empty()) {
                names.insert(std::string(part.substr(0, part.find('='))));
            }
        }
    }
    for (auto const* condition : multipart_conditions(blockstate)) {
        if (condition->is_object()) {
            for (auto it = condition->begin(); it != condition->end(); ++it) {
                if (it.key() != "OR" && it.key() != "AND") {
                    names.insert(it.key());
                }
            }
        }
    }
    return names;
}

// Values are gathered as text from both forms. In a condition, "low|tall" gives low and tall, and
// "!true" gives true, since a negated value is still one the property can take. Conditions whose
// value is not a string are skipped.
std::set<std::string> blockstate_property_values(Json const& blockstate, std::string_view property) {
    std::set<std::string> values;
    if (!blockstate.is_object()) {
        return values;
    }
    for (auto key : variant_keys(blockstate)) {
        for (auto part : split_text(key, ',')) {
            auto equals = part.find('=');
            if (equals != std::string_view::npos && part.substr(0, equals) == property) {
                values.insert(std::string(part.substr(equals + 1)));
            }
        }
    }
    for (auto const* condition : multipart_conditions(blockstate)) {
        if (!condition->is_object()) {
            continue;
        }
        auto found = condition->find(property);
        if (found == condition->end() || !found->is_string()) {
            continue;
        }
        std::string_view text = found->get_ref<std::string const&>();
        while (text.starts_with('!')) {
            text.remove_prefix(1);
        }
        for (auto piece : split_text(text, '|')) {
            values.insert(std::string(piece));
        }
    }
    return values;
}

bool has_boolean_direction(Json const& blockstate) {
    for (auto side : {"north"sv, "east"sv, "south"sv, "west"sv}) {
        auto values = blockstate_property_values(blockstate, side);
        if (values.contains("true") || values.contains("false")) {
            return true;
        }
    }
    return false;
}

// A row fits when it has all the given properties. Among those the one with the fewest extra names
// wins: facing and half fit stairs with 2 extra names and doors with 3, so stairs are chosen.
std::optional<std::string> template_for_properties(std::string_view block_name, std::set<std::string> const& properties) {
    TemplateRow const* best = nullptr;
    std::size_t best_extra = 0;
    bool best_matches = false;
    for (auto const& row : k_templates) {
        auto names = split_text(row.properties, ',');
        std::set<std::string_view> distinct(names.begin(), names.end());
        bool fits = true;
        for (auto const& property : properties) {
            fits = fits && distinct.contains(property);
        }
        if (!fits) {
            continue;
        }
        // Can't wrap below zero, because the row is known here to contain every given property.
        // The stone row splits into one empty name and so counts as 1 extra, the same as "axis".
        // That is why a block without properties can still become a log by its name.
        std::size_t extra = distinct.size() - properties.size();
        auto underscore = row.block.rfind('_');
        // The last word of the template, "log" for "minecraft:oak_log". An id without an
        // underscore is kept whole.
        auto suffix = underscore == std::string_view::npos ? row.block : row.block.substr(underscore + 1);
        // The size test comes first so that the index of the character before the suffix can't
        // fall below zero. That character must be an underscore: "ash_log" matches "log",
        // "catalog" does not.
        bool matches = block_name.size() > suffix.size() && block_name.ends_with(suffix) &&
                       block_name[block_name.size() - suffix.size() - 1] == '_';
        if (!best || extra < best_extra || (extra == best_extra && matches && !best_matches)) {
            best = &row;
            best_extra = extra;
            best_matches = matches;
        }
    }
    if (!best) {
        return std::nullopt;
    }
    return std::string(best->block);
}

// The table knows names, not values, and among its rows only the wall has "up". The values are
// therefore checked afterwards.
std::optional<std::string> template_block(std::string_view block_name, Json const& blockstate) {
    auto chosen = template_for_properties(block_name, blockstate_properties(blockstate));
    // An empty choice compares unequal to the text, so "no template" falls through and is returned
    // as it is.
    if (chosen == "minecraft:cobblestone_wall" && has_boolean_direction(blockstate)) {
        return "minecraft:vine";
    }
    return chosen;
}

// The set of visited tags starts empty with every call, so two calls may both append the same
// item.
void collect_item_tag(std::filesystem::path const& folder, std::string_view tag, int depth, std::vector<std::string>& items) {
    std::set<std::string> visited;
    collect_item_tag_once(folder, tag, depth, items, visited);
}

std::map<std::string, std::string> armour_slots(std::filesystem::path const& folder) {
    std::map<std::string, std::string> slots;
    for (auto const& [tag, slot] : k_armour_tags) {
        std::vector<std::string> items;
        collect_item_tag(folder, tag, 0, items);
        for (auto& item : items) {
            // emplace leaves an existing entry alone, which is how the order of the tag table
            // decides an item listed in two tags.
            slots.emplace(std::move(item), slot);
        }
    }
    return slots;
}

}  // namespace varneth::port_pack::carry
