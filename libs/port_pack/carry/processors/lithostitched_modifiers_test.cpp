// Lithostitched worldgen modifiers translated, or left behind and counted.
#include "port_pack/carry/processors/lithostitched_modifiers.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace varneth::port_pack::carry {
namespace {

// Each row runs one modifier through the translation and checks the result together with both
// counters. Rows in pairs show the edges: a missing step refuses an addition but not a removal,
// and a ":config" predicate passes where "m:random" is refused. The "absent mod" row also lacks
// biomes and features, yet counts only under "conditions", which fixes the order of the checks.
TEST(LithostitchedModifiers, Table) {
    // Stands in for the pack's namespaces; "gone" is in neither, so the mod_loaded condition on it
    // fails.
    auto carried = [](std::string_view name) { return name == "minecraft" || name == "mymod"; };
    struct Case {
        char const* name;
        char const* modifier;
        char const* kind;  // empty when left behind
        char const* translation;
        // The reason expected in modifiers_left; empty for a modifier that comes over.
        CountMap left;
        // Items expected per target: three elements for "m:pool" give 3. Refused rows expect none,
        // so a count made too early would fail here.
        CountMap added;
    } cases[] = {
        {"add features", R"({"type":"lithostitched:add_features","biomes":"#minecraft:is_forest","features":"mymod:bush","step":"vegetal_decoration"})",
         "biome_modifier",
         R"({"type":"neoforge:add_features","biomes":"#minecraft:is_forest","features":"mymod:bush","step":"vegetal_decoration"})", {}, {}},
        {"add without step", R"({"type":"lithostitched:add_features","biomes":"#b","features":"f"})", "", "", {{"target", 1}}, {}},
        {"remove without step", R"({"type":"lithostitched:remove_features","biomes":"#b","features":"f"})", "biome_modifier",
         R"({"type":"neoforge:remove_features","biomes":"#b","features":"f"})", {}, {}},
        {"holder set", R"({"type":"lithostitched:remove_features","biomes":{"type":"lithostitched:holder_set","set":["a","b"]},"features":"f","step":"s"})",
         "biome_modifier", R"({"type":"neoforge:remove_features","biomes":["a","b"],"features":"f","steps":"s"})", {}, {}},
        {"other biomes object", R"({"type":"lithostitched:remove_features","biomes":{"type":"x"},"features":"f"})", "", "", {{"target", 1}}, {}},
        {"absent mod", R"({"type":"lithostitched:add_features","neoforge:conditions":[{"type":"neoforge:mod_loaded","modid":"gone"}]})",
         "", "", {{"conditions", 1}}, {}},
        {"config predicate", R"({"type":"lithostitched:remove_features","predicate":{"type":"m:config"},"biomes":"#b","features":"f"})",
         "biome_modifier", R"({"type":"neoforge:remove_features","biomes":"#b","features":"f"})", {}, {}},
        {"other predicate", R"({"type":"lithostitched:remove_features","predicate":{"type":"m:random"},"biomes":"#b","features":"f"})",
         "", "", {{"predicate", 1}}, {}},
        {"pool elements", R"({"type":"lithostitched:add_template_pool_elements","template_pools":"m:pool","elements":[1,2,3],"priority":5})",
         "template_pool", R"({"varneth:add_to":["m:pool"],"elements":[1,2,3],"varneth:priority":5})", {}, {{"m:pool", 3}}},
        {"processors to two lists", R"({"type":"lithostitched:add_processor_list_processors","processor_lists":["a:x","a:y"],"processors":[1],"priority":1.5})",
         "processor_list", R"({"varneth:add_to":["a:x","a:y"],"processors":[1]})", {}, {{"a:x", 1}, {"a:y", 1}}},
        {"a tag among targets", R"({"type":"lithostitched:add_template_pool_elements","template_pools":["a:x","#a:t"],"elements":[]})",
         "", "", {{"target", 1}}, {}},
        {"other type", R"({"type":"lithostitched:no_such"})", "", "", {{"lithostitched:no_such", 1}}, {}},
        {"no type", R"({})", "", "", {{"no type", 1}}, {}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // New for each row, so that counts from earlier rows can't add up in the comparisons
        // below.
        WorldgenTypes counters;
        auto translated = translate_worldgen_modifier(Json::parse(c.modifier), carried, counters);
        if (std::string_view(c.kind).empty()) {
            EXPECT_FALSE(translated);
        } else {
            // ASSERT rather than EXPECT, because the next lines dereference the optional; a
            // failure here ends the whole table.
            ASSERT_TRUE(translated);
            EXPECT_EQ(translated->first, c.kind);
            // Text is compared instead of JSON values, since nlohmann's == treats 5 and 5.0 as
            // equal while their dumps differ.
            EXPECT_EQ(translated->second.dump(), Json::parse(c.translation).dump());
        }
        // Whole maps are compared, so a count under an unexpected key fails as well as a wrong
        // number.
        EXPECT_EQ(counters.modifiers_left, c.left);
        EXPECT_EQ(counters.added_to, c.added);
    }
}

}  // namespace
}  // namespace varneth::port_pack::carry
