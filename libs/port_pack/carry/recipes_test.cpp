// Recipes' ingredients in the new forms, recipes whose result the package doesn't
// define moved outside, and advancement criteria upgraded.
#include "port_pack/carry/recipes.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "support/temp_root.hpp"

namespace varneth::port_pack::carry {
namespace {

// Each case compares the return value and the dumped text. A refused recipe must therefore equal
// its input, which shows that no slot was written before the refusal.
TEST(Recipes, Ingredients) {
    struct Case {
        std::string name;
        std::string before;
        std::string after;  // "unchanged" when the recipe keeps its old form
    } cases[] = {
        {"list of one item", R"({"type":"minecraft:crafting_shapeless","ingredients":[[{"item":"m:a"}]]})",
         R"({"type":"minecraft:crafting_shapeless","ingredients":["m:a"]})"},
        {"tag and id", R"({"type":"minecraft:crafting_shaped","key":{"X":[{"tag":"c:ingots"},"m:b"]}})",
         R"({"type":"minecraft:crafting_shaped","key":{"X":["#c:ingots","m:b"]}})"},
        {"item with a count", R"({"type":"minecraft:smelting","ingredient":{"item":"m:a","count":2}})", "unchanged"},
        {"a mod's own type", R"({"type":"mymod:press","ingredient":{"item":"m:a"}})", "unchanged"},
        {"with conditions", R"({"type":"minecraft:smelting","neoforge:conditions":[],"ingredient":{"item":"m:a"}})", "unchanged"},
        {"one bad slot keeps all old", R"({"type":"minecraft:smithing_transform","base":{"item":"m:a"},"template":7})", "unchanged"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto recipe = Json::parse(c.before);
        EXPECT_EQ(upgrade_recipe_ingredients(recipe), c.after != "unchanged");
        EXPECT_EQ(recipe.dump(), Json::parse(c.after == "unchanged" ? c.before : c.after).dump());
    }

    std::set<std::string> tags;
    // "#c:b" loses its mark and the "tag" value is taken as written, while "#c:no" must not appear
    // because it sits under the result.
    collect_tag_refs(Json::parse(R"({"key":{"A":{"tag":"c:a"},"B":"#c:b"},"result":{"id":"#c:no"}})"), tags);
    EXPECT_EQ(tags, (std::set<std::string>{"c:a", "c:b"}));
    EXPECT_TRUE(result_names_item(Json::parse(R"({"result":{"item":"m:a"}})")));
    EXPECT_FALSE(result_names_item(Json::parse(R"({"result":{"item":"m:a","id":"m:a"}})")));
}

// Covers both sides of the decision. "m:ore" and "m:gem" are defined by files, "hidden" opts out
// through its block file and "m:wand" has no file at all. "minecraft:stone" lies outside the
// listed namespaces, and the broken recipe gives no id.
TEST(Recipes, UnregisteredMovedOutside) {
    testing::TempRoot root;
    auto package = root.path() / "carry";
    auto outside = root.path() / "outside";
    RootWriter writer(package);
    ASSERT_TRUE(writer.write_file_creating_dirs("data/m/varneth/block/ore.json", "{}"));
    ASSERT_TRUE(writer.write_file_creating_dirs("data/m/varneth/block/hidden.json", R"({"item":false})"));
    ASSERT_TRUE(writer.write_file_creating_dirs("data/m/varneth/item/gem.json", "{}"));
    ASSERT_TRUE(writer.write_file_creating_dirs("data/m/recipe/ore.json", R"({"result":{"id":"m:ore"}})"));
    ASSERT_TRUE(writer.write_file_creating_dirs("data/m/recipe/gem.json", R"({"result":"m:gem"})"));
    ASSERT_TRUE(writer.write_file_creating_dirs("data/m/recipe/sub/hidden.json", R"({"result":{"item":"m:hidden"}})"));
    ASSERT_TRUE(writer.write_file_creating_dirs("data/m/recipe/wand.json", R"({"result":{"id":"m:wand"}})"));
    ASSERT_TRUE(writer.write_file_creating_dirs("data/m/recipe/stone.json", R"({"result":{"id":"minecraft:stone"}})"));
    ASSERT_TRUE(writer.write_file_creating_dirs("data/m/recipe/broken.json", R"({"result":)"));

    CarryReport report;
    // One less than the number of files that move, so the count reaches zero at the first and has
    // to stay there at the second.
    report.copied = 1;
    std::vector<std::string> namespaces{"m"};
    ASSERT_TRUE(move_unregistered_recipes(package, outside, "m", namespaces, report));
    // Paths are relative to the package and sorted, so "sub/hidden.json" comes before "wand.json".
    EXPECT_EQ(report.recipes_unregistered, (std::vector<std::string>{"data/m/recipe/sub/hidden.json", "data/m/recipe/wand.json"}));
    EXPECT_EQ(report.copied, 0u);
    EXPECT_TRUE(std::filesystem::exists(outside / "data/m/recipe/wand.json"));
    // Together with the line above, this shows a move and not a copy.
    EXPECT_FALSE(std::filesystem::exists(package / "data/m/recipe/wand.json"));
    EXPECT_TRUE(std::filesystem::exists(package / "data/m/recipe/stone.json"));
}

// The first criterion goes through every step: a trigger without namespace, the renamed chain id,
// "block" turned into "blocks" and the wrapped player condition. The second already has "blocks",
// so both of its keys stay.
TEST(Recipes, Advancements) {
    auto advancement = Json::parse(R"({"criteria":{
        "in":{"trigger":"enter_block","conditions":{"block":"minecraft:chain","player":{"flags":{"is_baby":true}}}},
        "kept":{"trigger":"minecraft:enter_block","conditions":{"block":"a","blocks":["b"]}}}})");
    EXPECT_TRUE(upgrade_advancement(advancement));
    // "blocks" is expected after "player" because the old key is removed and the new one added at
    // the end of a tree that keeps insertion order.
    EXPECT_EQ(advancement["criteria"]["in"]["conditions"].dump(),
              R"({"player":{"type":"minecraft:entity_properties","entity":"this","predicate":{"minecraft:flags":{"is_baby":true}}},"blocks":"minecraft:iron_chain"})");
    EXPECT_EQ(advancement["criteria"]["kept"]["conditions"].dump(), R"({"block":"a","blocks":["b"]})");
    // A criterion without conditions gives nothing to upgrade, so the comparison finds no change.
    auto plain = Json::parse(R"({"criteria":{"a":{"trigger":"minecraft:tick"}}})");
    EXPECT_FALSE(upgrade_advancement(plain));
}

}  // namespace
}  // namespace varneth::port_pack::carry
