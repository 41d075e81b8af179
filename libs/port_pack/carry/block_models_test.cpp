// Block templates from a blockstate's properties, the model upgrades and the armour
// tags read from carried files, including a tag that includes itself.
#include "port_pack/carry/block_models.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "port_pack/carry/carried_files.hpp"
#include "support/temp_root.hpp"

namespace varneth::port_pack::carry {
namespace {

// The blockstates cover both forms and the ties. "ash_log" has no properties, so stone and log are
// level and the name decides. The pane and fence cases share one blockstate and differ only in the
// block's name.
TEST(BlockModels, Templates) {
    struct Case {
        std::string name;
        std::string block;
        std::string blockstate;
        std::string template_id;
    } cases[] = {
        {"no properties, log name", "ash_log", R"({"variants":{"":{}}})", "minecraft:oak_log"},
        {"no properties", "thing", R"({"variants":{"":{}}})", "minecraft:stone"},
        {"facing and half", "ledge", R"({"variants":{"facing=north,half=top":{}}})", "minecraft:oak_stairs"},
        {"pane", "tinted_pane",
         R"({"multipart":[{"when":{"east":"true","north":"true","south":"true","west":"true","waterlogged":"false"}}]})",
         "minecraft:glass_pane"},
        {"fence", "tinted_rail",
         R"({"multipart":[{"when":{"east":"true","north":"true","south":"true","west":"true","waterlogged":"false"}}]})",
         "minecraft:oak_fence"},
        {"boolean wall sides", "creeper",
         R"({"multipart":[{"when":{"OR":[{"up":"true"},{"east":"true|false"}]}},{"when":{"north":"!true","south":"true","west":"true"}}]})",
         "minecraft:vine"},
        {"wall", "stone_wall",
         R"({"multipart":[{"when":{"up":"true"}},{"when":{"east":"low|tall","north":"none","south":"tall","west":"low"}}]})",
         "minecraft:cobblestone_wall"},
        {"unknown property", "dyed", R"({"variants":{"color=red":{}}})", "none"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // value_or turns a missing template into "none", which lets the unknown property "color"
        // be listed with the other cases.
        EXPECT_EQ(template_block(c.block, Json::parse(c.blockstate)).value_or("none"), c.template_id);
    }
}

// Covers what must change and what must not. "+" stays because nothing is left after the sign,
// "1.5" because it is no integer, and "TRUE" because only lower case counts. The weight without a
// "model" beside it is not touched at all.
TEST(BlockModels, ModelUpgrade) {
    struct Case {
        std::string name;
        std::string before;
        std::string after;
        bool changed;
    } cases[] = {
        {"variant numbers", R"({"model":"x","weight":"007","x":"-90","y":"+","uvlock":"true"})",
         R"({"model":"x","weight":7,"x":-90,"y":"+","uvlock":true})", true},
        {"left as strings", R"({"model":"x","weight":"1.5","x":"","uvlock":"TRUE"})",
         R"({"model":"x","weight":"1.5","x":"","uvlock":"TRUE"})", false},
        {"not a variant", R"({"weight":"7"})", R"({"weight":"7"})", false},
        {"farmland", R"({"parent":"block/template_farmland","textures":{"dirt":"d","top":"t"}})",
         R"({"parent":"minecraft:block/template_cube_bottom_top_indented","textures":{"dirt":"d","top":"t","side":"d","bottom":"d"}})", true},
        {"chain model", R"({"variants":{"":{"model":"block/chain"}}})",
         R"({"variants":{"":{"model":"minecraft:block/iron_chain"}}})", true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto value = Json::parse(c.before);
        EXPECT_EQ(upgrade_model(value), c.changed);
        // Comparing the dumps is stricter than comparing values: a 7 stored as 7.0 would be equal
        // as a value but is written differently. It also fixes the place of the added "side" and
        // "bottom" keys.
        EXPECT_EQ(value.dump(), Json::parse(c.after).dump());
    }
    // The old id stands here as a value, as a key and inside an array. The key is expected to
    // survive.
    auto recipe = Json::parse(R"({"result":"minecraft:chain","minecraft:chain":["minecraft:chain"]})");
    EXPECT_TRUE(rename_chain_ids(recipe));
    EXPECT_EQ(recipe.dump(), R"({"result":"minecraft:iron_chain","minecraft:chain":["minecraft:iron_chain"]})");
}

// No files are written for the leg and foot tags, so the test also shows that missing tags add
// nothing.
TEST(BlockModels, ArmourTags) {
    testing::TempRoot root;
    RootWriter writer(root.path());
    // The head tag names an item and a nested tag, so "m:helm" can reach the head slot only
    // through "m:both".
    ASSERT_TRUE(writer.write_file_creating_dirs("data/minecraft/tags/item/head_armor.json",
                                                R"({"values":["m:hat","#m:both"]})"));
    // "m:hat" is listed again here, as an object with an id. The head tag is read first, so the
    // hat stays "head".
    ASSERT_TRUE(writer.write_file_creating_dirs("data/minecraft/tags/item/chest_armor.json",
                                                R"({"values":[{"id":"m:hat"},"m:vest"]})"));
    // Besides naming itself, this tag names one whose path climbs out of the tag folder. It is
    // skipped, and "m:helm" still counts.
    ASSERT_TRUE(writer.write_file_creating_dirs("data/m/tags/item/both.json",
                                                R"({"values":["m:helm","#m:both","#m:../../../x"]})"));
    auto slots = armour_slots(root.path());
    EXPECT_EQ(slots, (std::map<std::string, std::string>{{"m:hat", "head"}, {"m:helm", "head"}, {"m:vest", "chest"}}));

    // A tag that includes itself is read once, not nine times over.
    std::vector<std::string> items;
    collect_item_tag(root.path(), "m:both", 0, items);
    EXPECT_EQ(items, std::vector<std::string>{"m:helm"});
}

}  // namespace
}  // namespace varneth::port_pack::carry
