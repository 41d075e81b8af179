// Biomes and carvers.
#include "port_pack/worldgen/registries.hpp"

#include <gtest/gtest.h>

#include "support/worldgen_json.hpp"

namespace varneth::port_pack::worldgen {
namespace {

using testing::J;

// Joins caveats, then kept types, into one string such as "carver pit x1;". One comparison then
// covers the texts, their counts and the absence of further notes; an empty string means that
// neither list has an entry.
std::string notes_of(UpgradeReport const& report) {
    std::string notes;
    for (auto const& [text, n] : report.caveats) notes += text + " x" + std::to_string(n) + ";";
    for (auto const& [text, n] : report.kept_types) notes += text + " x" + std::to_string(n) + ";";
    return notes;
}

// The rows cover each old member alone and then the clashes. Among the edge cases are a null
// spawner category that becomes an empty list, spawn costs without spawners that vanish, and an
// existing sky colour that is kept over the one in effects. The last row has attributes as a list:
// spawners is gone by the time of the early return, while effects and carvers keep their old form
// and only one caveat is noted.
TEST(BiomeUpgrade, Table) {
    struct Case {
        char const* before;
        // Members are written in the order the upgrade leaves them. In the last row carvers stands
        // before effects, because removing spawners moved the last member into its place.
        char const* after;
        // The exact text from notes_of, so a row with an empty string also checks that nothing was
        // noted.
        char const* notes;
    } cases[] = {
        {R"({"temperature":0.5})", R"({"temperature":0.5,"attributes":{}})", ""},
        {R"({"spawners":{"monster":[{"type":"z","minCount":4,"maxCount":4}],"creature":[]},"spawn_costs":{}})",
         R"({"attributes":{"minecraft:gameplay/natural_mob_spawns":{"modifier":"overlay","argument":{"spawn_costs":{},
            "spawns_by_category":{"monster":[{"type":"z","count":4}],"creature":[]}}}}})",
         ""},
        {R"({"spawners":{"ambient":null}})",
         R"({"attributes":{"minecraft:gameplay/natural_mob_spawns":{"modifier":"overlay","argument":{"spawn_costs":{},
            "spawns_by_category":{"ambient":[]}}}}})",
         ""},
        {R"({"spawn_costs":{"a":1},"x":1})", R"({"x":1,"attributes":{}})", ""},
        {R"({"creature_spawn_probability":0.1})", R"({"attributes":{}})", ""},
        {R"({"creature_spawn_probability":0.07})",
         R"({"attributes":{"minecraft:gameplay/creature_world_gen_spawn_probability":0.07}})", ""},
        {R"({"creature_spawn_probability":"x"})", R"({"attributes":{}})", ""},
        {R"({"carvers":{"air":["a"],"liquid":["b"]}})", R"({"carvers":["a"],"attributes":{}})",
         "biome: liquid carvers (26.3 carves air only) x1;"},
        {R"({"carvers":{"liquid":[]}})", R"({"carvers":[],"attributes":{}})", ""},
        {R"({"carvers":["a"]})", R"({"carvers":["a"],"attributes":{}})", ""},
        {R"({"effects":{"sky_color":7907327,"water_color":4159204,"fog_color":0}})",
         R"({"effects":{"water_color":"#3f76e4"},"attributes":{"minecraft:visual/sky_color":"#78a7ff",
            "minecraft:visual/fog_color":"#000000"}})",
         ""},
        {R"({"attributes":{"minecraft:visual/sky_color":"#000000"},"effects":{"sky_color":7907327}})",
         R"({"attributes":{"minecraft:visual/sky_color":"#000000"},"effects":{}})", ""},
        {R"({"effects":{"music":{"a":1,"b":2,"c":3,"replace_current_music":true}}})",
         R"({"effects":{},"attributes":{"minecraft:audio/background_music":{"default":{"a":1,"b":2,"c":3}}}})", ""},
        {R"({"effects":{"particle":{"options":{"type":"t"},"probability":0.005},"ambient_sound":"s"}})",
         R"({"effects":{},"attributes":{"minecraft:audio/ambient_sounds":{"loop":"s"},
            "minecraft:visual/ambient_particles":{"modifier":"append","argument":[{"particle":{"type":"t"},"probability":0.005}]}}})",
         ""},
        {R"({"attributes":[],"spawners":{},"effects":{"sky_color":1},"carvers":{"liquid":["x"]}})",
         R"({"attributes":[],"carvers":{"liquid":["x"]},"effects":{"sky_color":1}})",
         "biome: attributes is not an object x1;"},
    };
    for (auto const& c : cases) {
        // A fresh report for each row keeps counts from adding up across rows.
        UpgradeReport report;
        // Comparing dumped text is stricter than comparing values: 3 and 3.0 differ as text though
        // they are equal as numbers. The input is streamed to show which row failed.
        EXPECT_EQ(upgrade_biome(J(c.before), report).dump(), J(c.after).dump()) << c.before;
        EXPECT_EQ(notes_of(report), c.notes) << c.before;
    }
}

// Cave rows spell out the fixed count and thickness: 14 and 3.0 for cave, 9 and 6.0 for
// nether_cave. The lava rows show that above_bottom 12 is noted and so is 8.0, as only the
// integers 8 and 10 count as defaults. Types outside the three known ones keep their name and are
// noted, with config still unwrapped. The last two rows, one with a string as config and one
// without a type, must come back untouched.
TEST(CarverUpgrade, Table) {
    struct Case {
        char const* before;
        // The row with debug_settings shows the effect of swap_remove: y and width come out as
        // width and y, since width fills the gap.
        char const* after;
        char const* notes;
    } cases[] = {
        {R"({"type":"minecraft:canyon","config":{"probability":0.02,"yScale":3,"shape":{"thickness":2}}})",
         R"({"type":"minecraft:canyon","probability":0.02,"shape":{"thickness":2,"y_scale":3}})", ""},
        {R"({"type":"canyon","config":{"yScale":3}})", R"({"type":"minecraft:canyon"})", ""},
        {R"({"type":"nether_cave","config":{"yScale":0.5,"lava_level":{"above_bottom":10},
            "replaceable":"#minecraft:nether_carver_replaceables"}})",
         R"({"type":"minecraft:cave","count":{"type":"minecraft:very_biased_to_bottom","min_inclusive":0,"max_inclusive":9},
            "thickness":{"type":"minecraft:trapezoid","min":0.0,"max":6.0,"plateau":2.0},
            "start_vertical_radius_multiplier":5.0,"room_vertical_radius_multiplier":0.5})",
         ""},
        {R"({"type":"cave","config":{"lava_level":{"above_bottom":12},"replaceable":"#minecraft:overworld_carver_replaceables"}})",
         R"({"type":"minecraft:cave","count":{"type":"minecraft:very_biased_to_bottom","min_inclusive":0,"max_inclusive":14},
            "thickness":{"type":"minecraft:trapezoid","min":0.0,"max":3.0,"plateau":1.0},"weird_thickness_bias":true})",
         "carver: lava_level (26.3 takes it from the aquifer) x1;"},
        {R"({"type":"cave","config":{"lava_level":{"above_bottom":8.0},"replaceable":"#other:stones"}})",
         R"({"type":"minecraft:cave","count":{"type":"minecraft:very_biased_to_bottom","min_inclusive":0,"max_inclusive":14},
            "thickness":{"type":"minecraft:trapezoid","min":0.0,"max":3.0,"plateau":1.0},"weird_thickness_bias":true})",
         "carver: lava_level (26.3 takes it from the aquifer) x1;carver: replaceable (26.3 carves any stone) x1;"},
        {R"({"type":"mymod:hole","config":{"probability":0.1,"yScale":2,"block":{"Name":"minecraft:air"}},"x":1})",
         R"({"type":"mymod:hole","probability":0.1,"block":"minecraft:air"})", "carver mymod:hole x1;"},
        {R"({"type":"minecraft:pit","config":{}})", R"({"type":"minecraft:pit"})", "carver pit x1;"},
        {R"({"type":"canyon","config":{"probability":1,"debug_settings":{},"y":2,"width":3}})",
         R"({"type":"minecraft:canyon","probability":1,"width":3,"y":2})", ""},
        {R"({"type":"canyon","config":"x"})", R"({"type":"canyon","config":"x"})", ""},
        {R"({"config":{}})", R"({"config":{}})", ""},
    };
    for (auto const& c : cases) {
        // Needed per row here as well, since several rows expect the same lava caveat with a count
        // of exactly 1.
        UpgradeReport report;
        EXPECT_EQ(upgrade_carver(J(c.before), report).dump(), J(c.after).dump()) << c.before;
        // Caveats come before kept types in this string, and a row with two caveats relies on the
        // order in which the report lists them.
        EXPECT_EQ(notes_of(report), c.notes) << c.before;
    }
}

}  // namespace
}  // namespace varneth::port_pack::worldgen
