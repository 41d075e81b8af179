// Configured and placed features, state providers, patches as selectors and the
// below-trunk provider of trees.
#include "port_pack/worldgen/features.hpp"

#include <gtest/gtest.h>

#include "support/worldgen_json.hpp"

namespace varneth::port_pack::worldgen {
namespace {

using testing::J;

// The rows cover flattening and what follows it. A dirt_provider of plain dirt becomes the game's
// provider, with force_dirt it stays as given, and with a property set it goes into a rule. A
// provider type with other capitals or another namespace is not renamed, and a simple state
// provider without a state becomes null.
TEST(FeatureUpgrade, ConfiguredFeatures) {
    struct Case {
        char const* before;
        // Written in the key order the upgrade leaves. In the first tree row, last comes before
        // trunk: removing dirt_provider moves the final key, last, into its place, and removing
        // force_dirt then does the same with trunk.
        char const* after;
    } cases[] = {
        {R"("x")", R"("x")"},
        {R"({"config":{"a":1}})", R"({"config":{"a":1}})"},
        {R"({"type":"minecraft:ore","config":{"size":3,"targets":[{"state":{"Name":"minecraft:stone"}}]},"x":1})",
         R"({"type":"minecraft:ore","size":3,"targets":[{"state":"minecraft:stone"}]})"},
        {R"({"type":"minecraft:ore","x":1})", R"({"type":"minecraft:ore"})"},
        {R"({"type":"minecraft:","config":{"a":1}})", R"({"type":"minecraft:","a":1})"},
        {R"({"type":"tree","config":{"dirt_provider":{"type":"simple_state_provider","state":{"Name":"minecraft:dirt"}},
             "force_dirt":false,"trunk":1,"last":2}})",
         R"({"type":"tree","last":2,"trunk":1,"below_trunk_provider":"minecraft:soil_beneath_tree"})"},
        {R"({"type":"tree","config":{"dirt_provider":{"type":"simple_state_provider","state":{"Name":"minecraft:dirt"}},
             "force_dirt":true}})",
         R"({"type":"tree","below_trunk_provider":{"id":"minecraft:dirt"}})"},
        {R"({"type":"tree","config":{"dirt_provider":{"type":"simple_state_provider",
             "state":{"Name":"minecraft:dirt","Properties":{"snowy":"true"}}},"force_dirt":"true"}})",
         R"({"type":"tree","below_trunk_provider":{"type":"minecraft:rule_based","rules":[{"if_true":{"type":"minecraft:not",
            "predicate":{"type":"minecraft:matching_block_tag","tag":"minecraft:cannot_replace_below_tree_trunk"}},
            "then":{"id":"minecraft:dirt","properties":{"snowy":"true"}}}]}})"},
        {R"({"type":"tree","config":{"dirt_provider":"x","below_trunk_provider":"kept"}})",
         R"({"type":"tree","below_trunk_provider":"kept"})"},
        {R"({"type":"tree","config":{"force_dirt":true}})", R"({"type":"tree","force_dirt":true})"},
        {R"({"type":"x:y","config":{"p":{"type":"weighted_state_provider","entries":[{"data":{"type":"minecraft:simple_state_provider","state":"minecraft:stone"}}]},
             "q":{"type":"simple_state_provider"},"r":{"type":"Noise_Provider"},"s":{"type":"other:noise_provider"}}})",
         R"({"type":"x:y","p":{"type":"minecraft:weighted","entries":[{"data":{"id":"minecraft:stone"}}]},"q":null,
            "r":{"type":"Noise_Provider"},"s":{"type":"other:noise_provider"}})"},
        {R"({"type":"x:y","config":{"inner":{"type":"minecraft:ore","config":{"size":1}},"list":[{"type":"minecraft:ore","config":{"size":1}}]}})",
         R"({"type":"x:y","inner":{"type":"minecraft:ore","size":1},"list":[{"type":"minecraft:ore","config":{"size":1}}]})"},
        {R"({"type":"lithostitched:weighted_selector","config":{"features":["a",{"data":"b","weight":3}]}})",
         R"({"type":"minecraft:weighted_random_selector","features":[{"data":"a","weight":1},{"data":"b","weight":3}]})"},
    };
    for (auto const& c : cases) {
        // A new report for each row, so notes of one row can't reach the next. Its content is not
        // looked at here; the test below checks the counting.
        UpgradeReport report;
        EXPECT_EQ(upgrade_configured_feature(J(c.before), report).dump(), J(c.after).dump()) << c.before;
    }
}

// kelp and minecraft:kelp are the same type and share one key, which makes 2. other:kelp keeps its
// namespace and adds no entry.
TEST(FeatureUpgrade, WrittenAsDataIsCounted) {
    UpgradeReport report;
    upgrade_configured_feature(J(R"({"type":"kelp","config":{}})"), report);
    upgrade_configured_feature(J(R"({"type":"minecraft:kelp","config":{}})"), report);
    upgrade_configured_feature(J(R"({"type":"other:kelp","config":{}})"), report);
    EXPECT_EQ(report.kept_types.size(), 1u);
    EXPECT_EQ(report.kept_types["feature kelp (written as data in 26.3)"], 2u);
}

// A random_offset is replaced where it stands, since the order of modifiers matters, and its
// neighbours are left alone. A missing spread becomes 0, and a distribution object is copied to
// both x and z. The last row shows that a feature written in place is flattened as well.
TEST(FeatureUpgrade, PlacedFeatures) {
    struct Case {
        char const* before;
        char const* after;
    } cases[] = {
        {R"({"feature":"m:f","placement":[{"type":"a"},{"type":"minecraft:random_offset","xz_spread":3,"y_spread":1},{"type":"b"}]})",
         R"({"feature":"m:f","placement":[{"type":"a"},{"type":"minecraft:offset","x":3,"y":1,"z":3},{"type":"b"}]})"},
        {R"({"feature":"m:f","placement":[{"type":"random_offset"}]})",
         R"({"feature":"m:f","placement":[{"type":"minecraft:offset","x":0,"y":0,"z":0}]})"},
        {R"({"feature":"m:f","placement":[{"type":"random_offset","xz_spread":{"type":"uniform"}}]})",
         R"({"feature":"m:f","placement":[{"type":"minecraft:offset","x":{"type":"uniform"},"y":0,"z":{"type":"uniform"}}]})"},
        {R"({"feature":{"type":"ore","config":{"state":{"Name":"minecraft:stone"}}},"placement":[]})",
         R"({"feature":{"type":"ore","state":"minecraft:stone"},"placement":[]})"},
    };
    for (auto const& c : cases) {
        UpgradeReport report;
        EXPECT_EQ(upgrade_placed_feature(J(c.before), report).dump(), J(c.after).dump()) << c.before;
    }
}

// Defaults stand in for settings that are missing or not integers: the y_spread of 1.0 gives 3 and
// the tries of 2.0 gives 128. Integers are taken as they are, even a count of -5 or a spread of
// -2, whose min then lies above its max.
TEST(FeatureUpgrade, PatchesAsSelectors) {
    // Shortens the expected texts, which hold three spreads each. The row with the spread of -2
    // writes two of them out by hand, so the helper is not the sole witness for its own result.
    auto trapezoid = [](int n) { return trapezoid_spread(n).dump(); };
    struct Case {
        char const* before;
        // Owns its text, because the rows are joined from literals and helper results at run time.
        std::string after;
    } cases[] = {
        {R"({"type":"random_patch","config":{}})",
         R"({"type":"minecraft:simple_random_selector","features":[{"feature":{"type":"minecraft:simple_random_selector","features":[null]},"placement":[{"type":"minecraft:count","count":128},{"type":"minecraft:offset","x":)" +
             trapezoid(7) + R"(,"y":)" + trapezoid(3) + R"(,"z":)" + trapezoid(7) + "}]}]}"},
        {R"({"type":"flower","config":{"tries":-5,"xz_spread":-2,"y_spread":1.0,"feature":"m:placed"}})",
         R"({"type":"minecraft:simple_random_selector","features":[{"feature":{"type":"minecraft:simple_random_selector","features":["m:placed"]},"placement":[{"type":"minecraft:count","count":-5},{"type":"minecraft:offset","x":{"type":"minecraft:trapezoid","min":2,"max":-2,"plateau":0},"y":)" +
             trapezoid(3) + R"(,"z":{"type":"minecraft:trapezoid","min":2,"max":-2,"plateau":0}}]}]})"},
        {R"({"type":"random_patch","config":{"tries":2.0,"feature":{"feature":{"type":"ore","config":{}},"placement":[{"type":"random_offset","xz_spread":1},{"type":"x"}]}}})",
         R"({"type":"minecraft:simple_random_selector","features":[{"feature":{"type":"ore"},"placement":[{"type":"minecraft:count","count":128},{"type":"minecraft:offset","x":)" +
             trapezoid(7) + R"(,"y":)" + trapezoid(3) + R"(,"z":)" + trapezoid(7) +
             R"(},{"type":"minecraft:offset","x":1,"y":0,"z":1},{"type":"x"}]}]})"},
        {R"({"type":"random_patch","config":{"feature":{"placement":[]}}})",
         R"({"type":"minecraft:simple_random_selector","features":[{"feature":null,"placement":[{"type":"minecraft:count","count":128},{"type":"minecraft:offset","x":)" +
             trapezoid(7) + R"(,"y":)" + trapezoid(3) + R"(,"z":)" + trapezoid(7) + "}]}]}"},
    };
    for (auto const& c : cases) {
        UpgradeReport report;
        EXPECT_EQ(upgrade_configured_feature(J(c.before), report).dump(), J(c.after.c_str()).dump()) << c.before;
    }
    EXPECT_EQ(trapezoid(0), R"({"type":"minecraft:trapezoid","min":0,"max":0,"plateau":0})");
    // The negation of the smallest value would not fit, so min saturates at the largest.
    EXPECT_EQ(trapezoid_spread(INT64_MIN)["min"], INT64_MAX);

    // Each row gives the spreads, and the fields after it what the selector should hold: the count
    // is the width squared, across and high are the sizes less one. Sizes of 0 and -3 act like 1,
    // as does a missing one.
    struct Vegetation {
        char const* config;
        // A width of 4000000000 overflows when squared, so its count saturates, while its spread
        // of 3999999999 still fits.
        std::int64_t count;
        std::int64_t across;
        std::int64_t high;
    } vegetation[] = {
        {"{}", 1, 0, 0},
        {R"({"spread_width":8,"spread_height":4})", 64, 7, 3},
        {R"({"spread_width":0,"spread_height":-3})", 1, 0, 0},
        {R"({"spread_width":4000000000})", INT64_MAX, 3999999999, 0},
    };
    for (auto const& v : vegetation) {
        UpgradeReport report;
        auto feature = Json::object({{"type", "nether_forest_vegetation"}, {"config", J(v.config)}});
        // Added here so that the rows need to name nothing but the spreads. The provider is in the
        // older form, and the check of the feature below expects it converted to an id.
        feature["config"]["state_provider"] = J(R"({"type":"simple_state_provider","state":{"Name":"minecraft:fern"}})");
        auto out = upgrade_configured_feature(feature, report);
        auto const& entry = out["features"][0];
        EXPECT_EQ(entry["feature"].dump(), R"({"type":"minecraft:simple_block","to_place":{"id":"minecraft:fern"}})");
        // The order of the four modifiers is part of the result: ground test, count, offset, air
        // test. They are checked by index, so a change of order fails here.
        auto const& placement = entry["placement"];
        EXPECT_EQ(placement[0].dump(),
                  R"({"type":"minecraft:block_predicate_filter","predicate":{"type":"minecraft:matching_block_tag","tag":"minecraft:nylium","offset":[0,-1,0]}})");
        EXPECT_EQ(placement[1]["count"], v.count) << v.config;
        EXPECT_EQ(placement[2]["x"]["max"], v.across) << v.config;
        EXPECT_EQ(placement[2]["y"]["max"], v.high) << v.config;
        EXPECT_EQ(placement[3], block_tag_filter("minecraft:air"));
    }
}

TEST(FeatureUpgrade, DeepNestingIsFollowed) {
    // 120 levels of nested configured features, the deepest the pack parse lets through.
    Json feature = J(R"({"type":"minecraft:ore","config":{"state":{"Name":"minecraft:stone"}}})");
    // Each turn adds two levels, the feature and its config, which makes 120 around the innermost
    // feature. m:wrap is no known type, so it is flattened without special treatment, and the walk
    // goes on through its inner field.
    for (int i = 0; i < 60; ++i) {
        feature = Json::object({{"type", "m:wrap"}, {"config", Json::object({{"inner", feature}})}});
    }
    UpgradeReport report;
    auto out = upgrade_configured_feature(feature, report);
    // Flattening removes the config level, so one step per wrapper reaches the centre. The inner
    // value is copied before the assignment because it is part of the value being replaced.
    for (int i = 0; i < 60; ++i) out = Json(out["inner"]);
    EXPECT_EQ(out.dump(), R"({"type":"minecraft:ore","state":"minecraft:stone"})");
}

}  // namespace
}  // namespace varneth::port_pack::worldgen
