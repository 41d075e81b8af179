// A carried item's template and component patch, and the equipment its armour draws.
#include "port_pack/oracle/items.hpp"

#include <gtest/gtest.h>

namespace varneth::port_pack::oracle {
namespace {

// The expected JSON below is parsed here and dumped again before it is compared, so line breaks
// and indentation inside the raw literals don't matter.
Json J(char const* text) { return Json::parse(text); }

// Wraps an `items` object in facts without blocks, then sets two of the game's items by hand as
// the baselines a patch is measured against: a sword with 250 damage, a tool and enchantability
// 14, and a helmet that draws `minecraft:iron`. `minecraft:stick` gets no entry, though items
// without a closer template are expected to start from it.
Facts with_items(std::string const& items) {
    auto facts = parse_facts(R"({"blocks":{},"items":)" + items + "}").value();
    facts.game_items["minecraft:iron_sword"] =
        J(R"({"minecraft:max_damage":250,"minecraft:tool":{"rules":[1],"damage_per_block":2},"minecraft:enchantable":{"value":14}})");
    facts.game_items["minecraft:iron_helmet"] = J(R"({"minecraft:equippable":{"slot":"head","asset_id":"minecraft:iron"}})");
    return facts;
}

// A sword of the game's own class, so a case states just what differs. `fields` is spliced in
// behind the rarity and must be empty or begin with a comma.
std::string item(std::string const& fields) {
    return R"({"class":"net.minecraft.world.item.SwordItem","max_stack_size":1,"rarity":"common")" + fields + "}";
}

// The first three cases pin the patch against the iron sword. Damage 500 is written because the
// template has 250, while an equal tool is left out. A missing tool becomes
// `"!minecraft:tool":{}`, which removes what the template would bring. Enchantment value 14
// matches the template and adds nothing, and 0 removes `minecraft:enchantable`.
TEST(CarryItem, Table) {
    // `mymod:copper` falls in this namespace and its layers follow the old layout, so the helmet
    // gets an `asset_id`. `other:tin` has no layers and no item of the game names it, so that
    // helmet keeps the template's look and gets a note.
    std::vector<std::string> own{"mymod"};
    struct Case {
        char const* name;
        std::string item;
        // The whole expected item file, so a property that is left out counts as well: a stack
        // size of 64 and the rarity `common` are not written, while 1 and `rare` are.
        char const* file;
        std::vector<std::string> notes;
    } cases[] = {
        {"sword differing in max damage",
         item(R"(,"components":{"minecraft:max_damage":500,"minecraft:tool":{"rules":[1],"damage_per_block":2}},"enchantment_value":14)"),
         R"({"template":"minecraft:iron_sword","max_stack_size":1,"components":{"minecraft:max_damage":500}})", {}},
        {"sword without a tool",
         item(R"(,"components":{"minecraft:max_damage":250},"enchantment_value":14)"),
         R"({"template":"minecraft:iron_sword","max_stack_size":1,"components":{"!minecraft:tool":{}}})", {}},
        {"enchantment value 0", item(R"(,"components":{"minecraft:max_damage":250,"minecraft:tool":{"rules":[1],"damage_per_block":2}},"enchantment_value":0)"),
         R"({"template":"minecraft:iron_sword","max_stack_size":1,"components":{"!minecraft:enchantable":{}}})", {}},
        {"own class, odd rarity",
         R"({"class":"mod.Wand","max_stack_size":64,"rarity":"legendary","components":{"minecraft:max_damage":9}})",
         R"({"template":"minecraft:stick","components":{"minecraft:max_damage":9}})",
         {"class mod.Wand (behaviour beyond Item)", "rarity legendary (not vanilla's)"}},
        {"food without components",
         R"({"class":"net.minecraft.world.item.Item","max_stack_size":64,"rarity":"rare","food":{"nutrition":4,"saturation":0.3,
             "eat_seconds":0.8,"effects":[{"effect":{"id":"minecraft:regeneration","neoforge:cures":[]},"probability":0.3},
             {"effect":{"id":"minecraft:speed"},"probability":1},{"effect":{"id":"mymod:glow"}}],"using_converts_to":"minecraft:bowl"}})",
         R"({"template":"minecraft:stick","rarity":"rare","components":{"minecraft:food":{"nutrition":4,"saturation":0.3},
             "minecraft:consumable":{"consume_seconds":0.8,"on_consume_effects":[
               {"type":"minecraft:apply_effects","effects":[{"id":"minecraft:regeneration"}],"probability":0.3},
               {"type":"minecraft:apply_effects","effects":[{"id":"minecraft:speed"}]}]},
             "minecraft:use_remainder":"minecraft:bowl"}})",
         {"eating gives mymod:glow, an effect of its own"}},
        {"helmet of the mod's material",
         R"({"class":"net.minecraft.world.item.ArmorItem","max_stack_size":1,"rarity":"common","components":{"minecraft:max_damage":5},
             "armor":{"slot":"head","material":"mymod:copper","equip_sound":"s",
               "layers":[{"texture":"mymod:textures/models/armor/copper_layer_1.png","texture_legs":"mymod:textures/models/armor/copper_layer_2.png"}]}})",
         R"({"template":"minecraft:iron_helmet","max_stack_size":1,"components":{"minecraft:max_damage":5,
             "minecraft:equippable":{"slot":"head","asset_id":"mymod:copper","equip_sound":"s"}}})",
         {}},
        {"helmet of a material nothing draws",
         R"({"class":"net.minecraft.world.item.ArmorItem","max_stack_size":1,"rarity":"common","components":{"minecraft:max_damage":5},
             "armor":{"slot":"head","material":"other:tin","layers":[]}})",
         R"({"template":"minecraft:iron_helmet","max_stack_size":1,"components":{"minecraft:max_damage":5}})",
         {"armour material other:tin has no equipment asset: it draws the template's"}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // The item has the same id in each case, so a case's text holds just the value behind it.
        auto facts = with_items(R"({"mymod:x":)" + c.item + "}");
        auto carried = carry_item(facts, "mymod:x", own);
        // A failed assertion returns from the whole test, so the cases after it don't run;
        // `carried` must hold a value before it is dereferenced below.
        ASSERT_TRUE(carried) << carried.error();
        // Text is compared, and `Json` keeps the order in which keys were added, so the order of
        // keys is part of the expectation.
        EXPECT_EQ(carried->item.dump(), J(c.file).dump());
        EXPECT_EQ(carried->notes, c.notes);
    }
    // An id the facts lack is an error and not an empty item.
    EXPECT_EQ(carry_item(with_items("{}"), "mymod:none", own).error(), "not in the oracle");
}

// Two layers from different namespaces, one dyeable and one not, show how old paths become texture
// ids: `mymod:textures/models/armor/copper_layer_1.png` turns into `mymod:copper`, with the
// folder, the `_layer_1` ending and the extension dropped.
TEST(EquipmentAsset, FromArmourLayers) {
    Armor copper{.slot = "chest", .material = "mymod:copper", .equip_sound = {},
                 .layers = {{.texture = "mymod:textures/models/armor/copper_layer_1.png",
                             .texture_legs = "mymod:textures/models/armor/copper_layer_2.png", .dyeable = true},
                            {.texture = "other:textures/models/armor/x_layer_1.png",
                             .texture_legs = "other:textures/models/armor/x_layer_2.png", .dyeable = false}}};
    auto made = equipment_asset(copper).value();
    // A dyeable layer carries an empty `dyeable` object, and a plain one has no such key. Layers
    // keep their order within both lists.
    EXPECT_EQ(made.asset.dump(), J(R"({"layers":{"humanoid":[{"texture":"mymod:copper","dyeable":{}},{"texture":"other:x"}],
                                       "humanoid_leggings":[{"texture":"mymod:copper","dyeable":{}},{"texture":"other:x"}]}})").dump());
    // Two layers with two textures each make four copies, grouped by list: both `humanoid` ones
    // come first, so index 2 is copper's leggings.
    ASSERT_EQ(made.copies.size(), 4u);
    EXPECT_EQ(made.copies[0].source, "assets/mymod/textures/models/armor/copper_layer_1.png");
    EXPECT_EQ(made.copies[0].target, "assets/mymod/textures/entity/equipment/humanoid/copper.png");
    EXPECT_EQ(made.copies[2].target, "assets/mymod/textures/entity/equipment/humanoid_leggings/copper.png");

    // `mymod2` merely starts with the material's namespace `mymod`. Namespaces must match whole,
    // or one mod would claim another's textures.
    std::vector<std::string> own{"mymod2"};
    EXPECT_FALSE(has_own_equipment_textures(copper, own));
    auto odd = copper;
    // Without the `_layer_1` ending the path is outside the old layout. One such layer is enough
    // to refuse the whole asset, although the second layer still fits.
    odd.layers[0].texture = "mymod:textures/models/armor/copper.png";
    EXPECT_FALSE(equipment_asset(odd));
    odd.material = "copper";
    EXPECT_FALSE(equipment_asset(odd));
}

}  // namespace
}  // namespace varneth::port_pack::oracle
