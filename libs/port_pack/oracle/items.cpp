/*
 * Turns an item of the oracle into a vanilla template plus a patch of the components in which it
 * differs, with notes on what the carry cannot keep, and turns armour layer textures into an
 * equipment asset with the file copies it needs. carry_item picks the template first, since the
 * template's entry in `game_items` is what the item's values are compared with. `game_items` must
 * therefore be filled before the call: with it empty, nothing of the template can be found to
 * compare or remove. The armour checks build on equipment_asset, so an asset counts as the pack's
 * own just when its textures can really be converted.
 */
#include "port_pack/oracle/items.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace varneth::port_pack::oracle {

namespace {

using json_tree::json_equal;
using json_tree::member;

// The closing dot belongs to the prefix, so that cutting it off leaves a bare name such as
// "AxeItem". A class in a deeper package keeps a dotted name and matches no template.
constexpr std::string_view k_item_class = "net.minecraft.world.item.";
constexpr std::string_view k_armour_folder = "textures/models/armor/";

// Goes by the item's exact class, so a mod's subclass of a vanilla tool gets the stick. The result
// decides which components carry_item compares with.
std::string template_of(Item const& item) {
    std::string_view name = item.class_name;
    if (!name.starts_with(k_item_class)) return "minecraft:stick";
    name.remove_prefix(k_item_class.size());
    if (name == "AxeItem") return "minecraft:iron_axe";
    if (name == "HoeItem") return "minecraft:iron_hoe";
    if (name == "SwordItem") return "minecraft:iron_sword";
    if (name == "ShovelItem") return "minecraft:iron_shovel";
    if (name == "PickaxeItem") return "minecraft:iron_pickaxe";
    // Armour without a record, or with a slot other than these four, falls through to the stick.
    if (name == "ArmorItem" && item.armor) {
        auto const& slot = item.armor->slot;
        if (slot == "head") return "minecraft:iron_helmet";
        if (slot == "chest") return "minecraft:iron_chestplate";
        if (slot == "legs") return "minecraft:iron_leggings";
        if (slot == "feet") return "minecraft:iron_boots";
    }
    return "minecraft:stick";
}

// The search goes on behind the inserted text, so a `to` that contains `from` is not replaced
// again. `from` must not be empty: an empty text is found at each position and the loop would not
// end.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// Takes an object with its list under "modifiers" and returns the bare list, with the types
// renamed: "minecraft:generic.armor" becomes "minecraft:armor". Without a list it returns an empty
// array, which carry_item treats as a value to compare, not as a wish to remove the component.
Json modern_attribute_modifiers(Json const& modifiers) {
    auto const* list = member(modifiers, "modifiers");
    Json out = Json::array();
    if (!list || !list->is_array()) return out;
    // Taken by value, because the type is rewritten in place and the shared facts must stay as
    // read.
    for (auto modifier : *list) {
        if (auto* type = member(modifier, "type"); type && type->is_string()) {
            auto text = type->get<std::string>();
            replace_all(text, ":generic.", ":");
            replace_all(text, ":player.", ":");
            *type = text;
        }
        out.push_back(std::move(modifier));
    }
    return out;
}

// Null stands both for no components at all and for a missing id; carry_item reads null as "the
// item does not have this".
Json component_of(Json const* components, std::string_view id) {
    auto const* found = components ? member(*components, id) : nullptr;
    return found ? *found : Json();
}

// Effects with an id in the "minecraft:" namespace become one apply_effects entry each. Others are
// left out and told in `notes`, so the result may be shorter than the source list.
Json food_effects(Json const& source, std::vector<std::string>& notes) {
    Json effects = Json::array();
    auto const* list = member(source, "effects");
    if (!list || !list->is_array()) return effects;
    for (auto const& entry : *list) {
        Json effect = json_tree::field_or_null(entry, "effect");
        auto const* id = member(effect, "id");
        if (!id || !id->is_string() || !id->get_ref<std::string const&>().starts_with("minecraft:")) {
            notes.push_back(fmt::format("eating gives {}, an effect of its own",
                                        id && id->is_string() ? id->get<std::string>() : std::string()));
            continue;
        }
        // `id` points into `effect`, so it must not be used once the key is removed here and the
        // effect moved away below.
        json_tree::swap_remove(effect, "neoforge:cures");
        Json applied = Json::object({{"type", "minecraft:apply_effects"}, {"effects", Json::array({std::move(effect)})}});
        // A chance below 1, such as 0.3, is written; 1 or more leaves the key out, which the game
        // takes as certain.
        if (auto const* probability = member(entry, "probability"); probability && probability->is_number() &&
                                                                    probability->get<double>() < 1) {
            applied["probability"] = *probability;
        }
        effects.push_back(std::move(applied));
    }
    return effects;
}

// Writes the food and consumable components straight into the patch, without comparing them with
// the template's.
void add_food(Json const& source, Json& patch, std::vector<std::string>& notes) {
    Json food = Json::object({{"nutrition", json_tree::field_or_null(source, "nutrition")},
                              {"saturation", json_tree::field_or_null(source, "saturation")}});
    if (auto const* always = member(source, "can_always_eat"); always && always->is_boolean() && always->get<bool>()) {
        food["can_always_eat"] = true;
    }
    patch["minecraft:food"] = std::move(food);
    Json consumable = Json::object();
    // 1.6 seconds is the game's usual eating time and goes unwritten. The margin is for values
    // that went through a float: 1.6 then reads as about 1.60000002, off by far less than
    // 0.000001, while 0.8 is clearly apart and is written.
    if (auto const* seconds = member(source, "eat_seconds"); seconds && seconds->is_number() &&
                                                             std::fabs(seconds->get<double>() - 1.6) > 0.000001) {
        consumable["consume_seconds"] = seconds->get<double>();
    }
    if (auto effects = food_effects(source, notes); !effects.empty()) consumable["on_consume_effects"] = std::move(effects);
    // Set even when it is empty: the food component holds just the values, and this one makes the
    // item edible.
    patch["minecraft:consumable"] = std::move(consumable);
    if (auto const* remainder = member(source, "using_converts_to")) patch["minecraft:use_remainder"] = *remainder;
}

}  // namespace

// Goes over the layers twice, once for the body and once for the leggings.
// "m:textures/models/armor/ruby_layer_1.png" gives the texture "m:ruby" and a copy to
// "assets/m/textures/entity/equipment/humanoid/ruby.png". One texture that does not fit refuses
// the whole asset, so a caller never gets part of the copies.
std::optional<EquipmentAsset> equipment_asset(Armor const& armor) {
    if (armor.material.find(':') == std::string::npos) return std::nullopt;
    EquipmentAsset made;
    Json layers = Json::object();
    for (auto [kind, suffix, legs] : {std::tuple{"humanoid", std::string_view("_layer_1.png"), false},
                                      std::tuple{"humanoid_leggings", std::string_view("_layer_2.png"), true}}) {
        Json list = Json::array();
        for (auto const& layer : armor.layers) {
            auto const& texture = legs ? layer.texture_legs : layer.texture;
            auto colon = texture.find(':');
            if (colon == std::string::npos) return std::nullopt;
            auto name_space = std::string_view(texture).substr(0, colon);
            auto path = std::string_view(texture).substr(colon + 1);
            // The length test comes first so that the subtraction for `name` cannot fall below
            // zero: folder and suffix must fit side by side.
            if (path.size() < k_armour_folder.size() + suffix.size() || !path.starts_with(k_armour_folder) ||
                !path.ends_with(suffix)) {
                return std::nullopt;
            }
            auto name = path.substr(k_armour_folder.size(), path.size() - k_armour_folder.size() - suffix.size());
            made.copies.push_back({.source = fmt::format("assets/{}/{}", name_space, path),
                                   .target = fmt::format("assets/{}/textures/entity/equipment/{}/{}.png", name_space, kind, name)});
            Json entry = Json::object({{"texture", fmt::format("{}:{}", name_space, name)}});
            if (layer.dyeable) entry["dyeable"] = Json::object();
            list.push_back(std::move(entry));
        }
        layers[kind] = std::move(list);
    }
    made.asset = Json::object({{"layers", std::move(layers)}});
    return made;
}

// Both must hold: the material's namespace is one of `namespaces`, and its textures convert. The
// asset made for the test is thrown away.
bool has_own_equipment_textures(Armor const& armor, std::span<std::string const> namespaces) {
    auto colon = armor.material.find(':');
    if (colon == std::string::npos) return false;
    auto name_space = armor.material.substr(0, colon);
    return std::ranges::find(namespaces, name_space) != namespaces.end() && equipment_asset(armor).has_value();
}

// Failing textures of its own, armour may still use an asset of the game: some game item must be
// equippable with exactly this material as its asset id.
bool has_equipment_asset(Facts const& facts, Armor const& armor, std::span<std::string const> namespaces) {
    if (has_own_equipment_textures(armor, namespaces)) return true;
    return std::ranges::any_of(facts.game_items, [&](auto const& entry) {
        auto const* equippable = member(entry.second, "minecraft:equippable");
        auto const* asset = equippable && equippable->is_object() ? member(*equippable, "asset_id") : nullptr;
        return asset && asset->is_string() && asset->template get_ref<std::string const&>() == armor.material;
    });
}

// Fails just for an id the oracle does not know; other things it cannot carry become notes beside
// a usable item.
Result<CarriedItem> carry_item(Facts const& facts, std::string const& item_id, std::span<std::string const> namespaces) {
    auto found = facts.items.find(item_id);
    if (found == facts.items.end()) return fail("not in the oracle");
    auto const& item = found->second;
    auto const& mine = item.components;
    CarriedItem carried;
    auto& notes = carried.notes;
    if (!item.class_name.starts_with("net.minecraft.")) notes.push_back(fmt::format("class {} (behaviour beyond Item)", item.class_name));
    auto template_id = template_of(item);
    auto& out = carried.item;
    out["template"] = template_id;
    if (item.block) out["block"] = *item.block;
    if (item.max_stack_size != 64) out["max_stack_size"] = item.max_stack_size;
    if (item.rarity == "uncommon" || item.rarity == "rare" || item.rarity == "epic") {
        out["rarity"] = item.rarity;
    } else if (item.rarity != "common") {
        notes.push_back(fmt::format("rarity {} (not vanilla's)", item.rarity));
    }
    // A record with an empty material is not treated as armour, so it gets neither the note below
    // nor an equippable component.
    bool armour = item.armor && !item.armor->material.empty();
    bool asset = armour && has_equipment_asset(facts, *item.armor, namespaces);
    if (armour && !asset) {
        notes.push_back(fmt::format("armour material {} has no equipment asset: it draws the template's", item.armor->material));
    }
    auto game = facts.game_items.find(template_id);
    // Null when the game's table lacks the template. Each wanted value is then written, and no
    // removal is, as there is nothing known to remove.
    Json const* theirs = game == facts.game_items.end() ? nullptr : &game->second;

    Json patch = Json::object();
    // An item with no components listed skips the comparison, so the template's stay as they are;
    // just food can still fill the patch.
    if (mine.is_object() && !mine.empty()) {
        // `wanted` tells three cases apart: a value the item must have, null for a component it
        // must not have, and no entry where the oracle says nothing and the template's stays.
        Json wanted = Json::object();
        wanted["minecraft:max_damage"] = component_of(&mine, "minecraft:max_damage");
        if (item.attribute_modifiers) wanted["minecraft:attribute_modifiers"] = modern_attribute_modifiers(*item.attribute_modifiers);
        if (auto const* tool = member(mine, "minecraft:tool")) {
            // Starts from the template's tool so that its other keys survive. Of the three keys
            // below, one the item lacks is taken out, or the template's value would show through.
            Json copy = component_of(theirs, "minecraft:tool");
            if (!copy.is_object()) copy = Json::object();
            for (std::string_view key : {"rules", "default_mining_speed", "damage_per_block"}) {
                if (auto const* value = member(*tool, key)) {
                    json_tree::set(copy, key, *value);
                } else {
                    json_tree::swap_remove(copy, key);
                }
            }
            wanted["minecraft:tool"] = std::move(copy);
        } else {
            wanted["minecraft:tool"] = nullptr;
        }
        // Both a missing value and 0 mean not enchantable, and so ask for the template's component
        // to go.
        wanted["minecraft:enchantable"] = item.enchantment_value && *item.enchantment_value != 0
                                              ? Json::object({{"value", *item.enchantment_value}})
                                              : Json();
        if (item.repair_items) {
            auto const& ids = *item.repair_items;
            // An empty list asks for removal, one id is written as a plain string, and two or more
            // as an array.
            wanted["minecraft:repairable"] = ids.empty()      ? Json()
                                             : ids.size() == 1 ? Json::object({{"items", ids.front()}})
                                                               : Json::object({{"items", ids}});
        }
        if (armour) {
            auto const* base = theirs ? member(*theirs, "minecraft:equippable") : nullptr;
            // A copy of the template's component, which keeps the fields not set here. Without an
            // asset its asset id stays, as the note above says; without either there is nothing to
            // write.
            std::optional<Json> equippable = base ? std::optional(*base) : std::nullopt;
            if (asset) {
                if (!equippable) equippable = Json::object({{"slot", item.armor->slot}});
                json_tree::set(*equippable, "asset_id", item.armor->material);
            }
            if (equippable) {
                if (item.armor->equip_sound) json_tree::set(*equippable, "equip_sound", *item.armor->equip_sound);
                wanted["minecraft:equippable"] = std::move(*equippable);
            }
        }
        // If the template has max_damage 250, an item with 1500 gets "minecraft:max_damage": 1500,
        // one with 250 gets nothing, and one without it gets "!minecraft:max_damage": {}, which
        // removes it.
        for (auto const& [id, value] : wanted.items()) {
            auto const* template_value = theirs ? member(*theirs, id) : nullptr;
            if (value.is_null()) {
                if (template_value) patch["!" + id] = Json::object();
            } else if (!template_value || !json_equal(value, *template_value)) {
                patch[id] = value;
            }
        }
    }
    // The item's food component goes before its separate `food` record, and just one of them is
    // used. This runs after the comparison, so its entries stand in the patch as written.
    if (auto const* food = mine.is_object() ? member(mine, "minecraft:food") : nullptr) {
        add_food(*food, patch, notes);
    } else if (item.food) {
        add_food(*item.food, patch, notes);
    }
    if (!patch.empty()) out["components"] = std::move(patch);
    return carried;
}

}  // namespace varneth::port_pack::oracle
