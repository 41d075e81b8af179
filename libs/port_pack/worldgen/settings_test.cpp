// Noise settings, ore vein rules, surface-rule pruning, and the inline settings of
// dimensions and world presets.
#include "port_pack/worldgen/settings.hpp"

#include <gtest/gtest.h>

#include "support/worldgen_json.hpp"

namespace varneth::port_pack::worldgen {
namespace {

using testing::J;

// Lists the keys in iteration order, so a test can pin the order in which fields are written and
// not just their presence.
std::vector<std::string> keys(Json const& object) {
    std::vector<std::string> out;
    for (auto it = object.begin(); it != object.end(); ++it) out.push_back(it.key());
    return out;
}

// Settings that bring no router: the result must still carry a router, aquifers and a material
// rule, all filled from defaults.
TEST(NoiseSettings, WithoutRouter) {
    DensityContext context;
    UpgradeReport report;
    // The bare id "overworld" comes back as "minecraft:overworld" in the ids below.
    // "aquifers_enabled" is the string "yes" here, and aquifers are still expected;
    // PassThroughVeinsSpawnTargetsAndPruning has the case where false leaves them out.
    auto out = upgrade_noise_settings(
        context, "overworld",
        J(R"({"sea_level":63,"noise":{"min_y":-64,"size_horizontal":2,"size_vertical":1,"height":384},
             "default_block":{"Name":"minecraft:stone"},"aquifers_enabled":"yes"})"),
        report);
    // "sea_level" stands first in the input and last here: the rewritten fields come in a fixed
    // order and a field carried over follows them.
    EXPECT_EQ(keys(out), (std::vector<std::string>{"noise", "default_block", "default_fluid", "aquifers",
                                                   "noise_router", "material_rule", "spawn_target", "sea_level"}));
    // The two sizes leave "noise" and survive only as the cell in the context, which the next
    // functions of the router are measured by.
    EXPECT_EQ(out["noise"].dump(), R"({"min_y":-64,"height":384})");
    EXPECT_EQ(out["default_block"], "minecraft:stone");
    // Each size is multiplied by 4: size_horizontal 2 gives 8 across, size_vertical 1 gives 4
    // high.
    EXPECT_EQ(CellSize(context.cell_xz, context.cell_y), CellSize(8, 4));
    // Seven router fields become extracted functions holding 0.0.
    EXPECT_EQ(context.extracted_functions.size(), 7u);
    // Comparing the dumped text tells 0.0 from 0, so a default that turned into an integer would
    // fail here.
    for (auto const& [id, value] : context.extracted_functions) {
        EXPECT_TRUE(id.starts_with("minecraft:overworld/upgraded/")) << id;
        EXPECT_EQ(value.dump(), "0.0");
    }
    EXPECT_EQ(out["noise_router"]["temperature"], "minecraft:overworld/upgraded/temperature");
    // The final density gets the beardifier added even when there is no density to add it to; its
    // 0.0 stays inline and is not extracted.
    EXPECT_EQ(out["noise_router"]["final_density"].dump(),
              R"({"type":"minecraft:add","left":0.0,"right":{"type":"minecraft:beardifier"}})");
    EXPECT_EQ(out["material_rule"], "minecraft:overworld/upgraded/material_rule");
    // With no surface rule and no ore veins the stored rule is an empty sequence, so the id in the
    // settings still has something to name.
    EXPECT_EQ(context.material_rules["minecraft:overworld/upgraded/material_rule"].dump(),
              R"({"type":"minecraft:sequence","sequence":[]})");
    // Erosion is referred to by its extracted id and not copied in. With the default of 0.0 the
    // difference comes to -0.225.
    EXPECT_EQ(out["aquifers"]["exclusion"]["left"].dump(),
              R"({"type":"minecraft:sub","left":-0.225,"right":"minecraft:overworld/upgraded/erosion"})");
    EXPECT_EQ(out["spawn_target"].dump(), "[]");
}

// An old interpolated function names no cell of its own, so the one written into it must come from
// the settings that hold the router.
TEST(NoiseSettings, RouterFunctionsInterpolateOverTheSettingsCell) {
    struct Case {
        char const* noise;  // the settings' "noise", or "" for none
        char const* cell;   // the "final_density" interpolated function's cell, across/high
    } cases[] = {
        {R"({"size_horizontal":2,"size_vertical":1})", "8/4"},
        {R"({"size_horizontal":1.0,"size_vertical":1})", "4/4"},
        {"", "4/8"},
    };
    // Context and report are made anew for each case, since the cell is kept in the context and
    // would otherwise carry over from the case before.
    for (auto const& c : cases) {
        SCOPED_TRACE(c.noise);
        auto settings = J(R"({"noise_router":{"final_density":{"type":"interpolated","argument":1}}})");
        // The last case leaves "noise" out altogether and expects the default cell, 4 across and 8
        // high.
        if (*c.noise) settings["noise"] = J(c.noise);
        DensityContext context;
        UpgradeReport report;
        auto out = upgrade_noise_settings(context, "m:x", settings, report);
        // The interpolated function is the left side of the sum that adds the beardifier, hence
        // the step through "left".
        auto const& inner = out["noise_router"]["final_density"]["left"];
        EXPECT_EQ(inner["cell_size_xz"].dump() + "/" + inner["cell_size_y"].dump(), c.cell);
        EXPECT_EQ(out["noise"].is_null(), !*c.noise);
        // The chunk surface level has a fixed cell of 16 by 1 in all three cases, whatever cell
        // the settings give.
        EXPECT_EQ(out["noise_router"]["chunk_surface_level"].dump(),
                  R"({"type":"minecraft:interpolated","cell_size_xz":16,"cell_size_y":1,"input":"m:x/upgraded/preliminary_surface_level"})");
    }
}

// One context serves the whole test: the two inputs that must be copied unchanged come first, then
// settings that use every optional part.
TEST(NoiseSettings, PassThroughVeinsSpawnTargetsAndPruning) {
    DensityContext context;
    context.pack_biomes = {"m:kept"};
    UpgradeReport report;
    // A value that is no object is handed back as it came.
    EXPECT_EQ(upgrade_noise_settings(context, "m:x", J(R"("text")"), report), "text");
    // A "material_rule" marks settings already in the newer layout, so they are copied and nothing
    // is added to them.
    EXPECT_EQ(upgrade_noise_settings(context, "m:x", J(R"({"material_rule":"a"})"), report).dump(),
              R"({"material_rule":"a"})");
    // Neither copy may leave a function behind, or the checks on extracted ids below would not
    // start from an empty map.
    EXPECT_TRUE(context.extracted_functions.empty());

    // The three biomes cover the three outcomes of pruning: "plains" is the game's, "m:kept" is in
    // pack_biomes, and "other:gone" is neither.
    auto out = upgrade_noise_settings(
        context, "m:x",
        J(R"({"aquifers_enabled":false,"ore_veins_enabled":true,
             "noise_router":{"temperature":"m:t","vegetation":"m:t","vein_toggle":"m:toggle","vein_ridged":"m:r"},
             "surface_rule":{"type":"minecraft:condition","if_true":{"type":"biome","biome_is":["plains","m:kept","other:gone"]}},
             "spawn_target":[{"temperature":[0,1],"humidity":[2,3],"depth":0.0,"offset":1}, 5, {"depth":"deep"}]})"),
        report);
    EXPECT_FALSE(out.contains("aquifers"));
    // A field that is already an id stays that id; no function is extracted to wrap it.
    EXPECT_EQ(out["noise_router"]["temperature"], "m:t");
    // The toggle is used in both the density and the richness of a vein rule (see VeinRules), so
    // it is stored once behind a cache and shared by id. The ridged function gets no id of its
    // own.
    EXPECT_TRUE(context.extracted_functions.contains("m:x/upgraded/vein_toggle"));
    EXPECT_FALSE(context.extracted_functions.contains("m:x/upgraded/vein_ridged"));
    EXPECT_EQ(context.extracted_functions["m:x/upgraded/vein_toggle"].dump(),
              R"({"type":"minecraft:cache","input":"m:toggle"})");
    auto const& material = context.material_rules["m:x/upgraded/material_rule"];
    // With ore veins enabled, two rules stand ahead of the surface rule, which is therefore at
    // index 2.
    EXPECT_EQ(material["sequence"].size(), 3u);
    EXPECT_EQ(material["sequence"][2]["if_true"]["biome_is"].dump(), R"(["plains","m:kept"])");
    // Two climate fields name the same id: one key, the later parameter's value.
    // A depth that is no number is not one other than 0.
    EXPECT_EQ(out["spawn_target"].dump(), R"([{"m:t":[2,3]},{},{}])");
    // Counts are exact: one pruned surface rule and one offset of 1 make one note each. The depth
    // of 0.0 and the depth "deep" make none.
    EXPECT_EQ(report.caveats["surface rule: biomes nothing defines"], 1u);
    EXPECT_EQ(report.caveats["noise settings: spawn target offset other than 0"], 1u);
    EXPECT_FALSE(report.caveats.contains("noise settings: spawn target depth other than 0"));
}

// Two opposite kinds: copper has a range from 0 up and uses the toggle as it is, while iron lies
// below 0 and negates it.
TEST(NoiseSettings, VeinRules) {
    VeinKind copper{"copper_ore", "raw_copper_block", "granite", 0, 50, false};
    VeinKind iron{"deepslate_iron_ore", "raw_iron_block", "tuff", -60, -8, true};
    auto rule = ore_vein_rule(copper, "t", "r", "g");
    EXPECT_EQ(keys(rule), (std::vector<std::string>{"type", "ore_block", "raw_ore_block", "filler_block",
                                                    "raw_ore_chance", "density", "richness", "filler_gap"}));
    // VeinKind holds names without a namespace, and the rule puts "minecraft:" in front.
    EXPECT_EQ(rule["ore_block"], "minecraft:copper_ore");
    EXPECT_EQ(rule["density"]["min_inclusive"].dump(), "0.0");
    // max_y is inclusive and the rule's bound is exclusive, so 50 becomes 51.0. For iron the same
    // step takes -8 to -7.0.
    EXPECT_EQ(rule["density"]["max_exclusive"].dump(), "51.0");
    // The two nested "when_in_range" are two range tests, one inside the other: the outer has the
    // height bounds, and the toggle is found under the inner.
    EXPECT_EQ(rule["density"]["when_in_range"]["when_in_range"]["input"]["left"]["left"], "t");
    auto negated = ore_vein_rule(iron, "t", "r", "g");
    EXPECT_EQ(negated["density"]["min_inclusive"].dump(), "-60.0");
    EXPECT_EQ(negated["density"]["max_exclusive"].dump(), "-7.0");
    // Only the density sees the negated toggle; the richness, checked below, reads the plain one
    // for a negated kind too.
    EXPECT_EQ(negated["density"]["when_in_range"]["when_in_range"]["input"]["left"]["left"].dump(),
              R"({"type":"minecraft:negate","input":"t"})");
    EXPECT_EQ(negated["richness"]["left"]["input"]["input"], "t");
    EXPECT_EQ(negated["filler_gap"].dump(), R"({"type":"minecraft:sub","left":-0.3,"right":"g"})");
}

// Row by row: ids are dropped while entries that are no strings stay, a known biome stays, a
// condition type of another namespace is ignored, a single string is no list and stays, and nested
// conditions are reached, where an emptied list remains as [].
TEST(NoiseSettings, SurfaceBiomePruning) {
    struct Case {
        char const* before;
        char const* after;
        bool pruned;
    } cases[] = {
        {R"({"type":"minecraft:biome","biome_is":["minecraft:plains","desert","m:gone",3,{}]})",
         R"({"type":"minecraft:biome","biome_is":["minecraft:plains","desert",3,{}]})", true},
        {R"({"type":"biome","biome_is":["m:kept"]})", R"({"type":"biome","biome_is":["m:kept"]})", false},
        {R"({"type":"other:biome","biome_is":["m:gone"]})", R"({"type":"other:biome","biome_is":["m:gone"]})", false},
        {R"({"type":"biome","biome_is":"m:gone"})", R"({"type":"biome","biome_is":"m:gone"})", false},
        {R"({"sequence":[{"if_true":{"type":"biome","biome_is":["m:gone"]}},{"type":"biome","biome_is":["x:y"]}]})",
         R"({"sequence":[{"if_true":{"type":"biome","biome_is":[]}},{"type":"biome","biome_is":[]}]})", true},
    };
    for (auto const& c : cases) {
        auto value = J(c.before);
        // Pruning edits the value in place, so the returned flag is checked first and the edited
        // value after it.
        EXPECT_EQ(prune_surface_biomes(value, {"m:kept"}), c.pruned) << c.before;
        EXPECT_EQ(value.dump(), J(c.after).dump()) << c.before;
    }
}

// Inline settings are named by a count kept in the context, so the order of the calls in this test
// decides which name each one gets.
TEST(NoiseSettings, InlineSettingsOfDimensionsAndPresets) {
    DensityContext context;
    UpgradeReport report;
    auto inline_dimension = J(R"({"generator":{"type":"noise","settings":{"noise":{}},"biome_source":1}})");
    struct Case {
        char const* dimension;
        bool rewritten;
    } cases[] = {
        {R"({"generator":{"type":"minecraft:noise","settings":"minecraft:overworld"}})", false},
        {R"({"generator":{"type":"minecraft:flat","settings":{"noise":{}}}})", false},
        {R"({"generator":{"type":"mymod:noise","settings":{"noise":{}}}})", false},
        {R"({"generator":{"type":"noise","settings":{"material_rule":"x"}}})", false},
        {R"([1])", false},
    };
    // None of these five may use up a name: the next dimension must still receive plain
    // "minecraft:inline".
    for (auto const& c : cases) {
        EXPECT_EQ(upgrade_dimension(context, J(c.dimension), report), J(c.dimension)) << c.dimension;
    }
    auto first = upgrade_dimension(context, inline_dimension, report);
    EXPECT_EQ(first["generator"]["settings"]["material_rule"], "minecraft:inline/upgraded/material_rule");
    // The settings are replaced where they stood, between "type" and "biome_source", and not moved
    // to the end.
    EXPECT_EQ(keys(first["generator"]), (std::vector<std::string>{"type", "settings", "biome_source"}));
    // The second name follows from the shared context and not from the dimension's key,
    // "minecraft:the_nether".
    auto preset = upgrade_world_preset(
        context, Json::object({{"dimensions", Json::object({{"minecraft:the_nether", inline_dimension}})}}), report);
    EXPECT_EQ(preset["dimensions"]["minecraft:the_nether"]["generator"]["settings"]["material_rule"],
              "minecraft:inline_2/upgraded/material_rule");
    // One material rule for each inline settings shows that the second did not overwrite the
    // first.
    EXPECT_EQ(context.material_rules.size(), 2u);
    // "dimensions" that is a list and not an object is copied as it is.
    EXPECT_EQ(upgrade_world_preset(context, J(R"({"dimensions":[1]})"), report).dump(), R"({"dimensions":[1]})");
}

}  // namespace
}  // namespace varneth::port_pack::worldgen
