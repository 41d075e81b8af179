// A carried mod's worldgen files: the jar-wide scans and the carry of one file.
#include "port_pack/carry/worldgen_files.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "support/temp_root.hpp"
#include "support/zip_maker.hpp"

namespace varneth::port_pack::carry {
namespace {

Json J(char const* text) { return Json::parse(text); }

TEST(WorldgenCarryScans, JarFacts) {
    testing::TempRoot root;
    auto jar = root.path() / "m.jar";
    // Trailing spaces keep the JSON valid while making the entry over 20 MiB. The carver scan must
    // still yield m:big, while the expected tag map has no m:huge.
    std::string big((20u << 20), ' ');
    testing::make_zip_entries(jar, {
        {"data/m/worldgen/configured_carver/a.json", R"({"type":"minecraft:cave"})"},
        {"data/m/worldgen/configured_carver/b.json", R"({"type":"cave"})"},
        {"data/m/worldgen/carver/c.json", R"({"type":"m:cave"})"},
        {"data/m/worldgen/configured_carver/deep/d.json", R"({"type":"minecraft:lava_tube"})"},
        {"data/m/worldgen/configured_carver/big.json", R"({"type":"m:big"})" + big},
        {"data/m/worldgen/configured_carvers/x.json", R"({"type":"m:x"})"},
        {"data/m/rs_pieces_spawn_counts/one.json",
         R"({"target_structure":"m:tower","pieces_spawn_counts":[{"nbt_piece_name":"m:top","always_spawn_this_many":"2",
             "never_spawn_more_than_this_many":1,"other":1},{"always_spawn_this_many":1}]})"},
        {"data/m/rs_pieces_spawn_counts/two.json", R"({"target_structure":"m:tower","pieces_spawn_counts":[]})"},
        {"data/m/msl_pieces_spawn_counts/keep/path.json", R"({"target_structure":"m:ignored"})"},
        {"data/m/tags/worldgen/structure_set/sets.json", "\xEF\xBB\xBF\xEF\xBB\xBF" R"({"values":["m:a",{"id":"m:b","required":false},3]})"},
        {"data/m/tags/worldgen/structure_set/huge.json", R"({"values":[]})" + big},
    });
    auto archive = archives::ZipArchive::open(jar).value();
    // The id is the path under the folder, so deep/d keeps its subfolder, and configured_carvers
    // is not taken for configured_carver. "minecraft:cave" and "cave" are both left out, yet
    // "minecraft:lava_tube" counts as custom: the namespace alone does not decide.
    EXPECT_EQ(collect_custom_carvers(*archive),
              (CustomCarvers{{"m:big", "m:big"}, {"m:c", "m:cave"}, {"m:deep/d", "minecraft:lava_tube"}}));
    auto counts = collect_piece_spawn_counts(*archive);
    ASSERT_EQ(counts.size(), 2u);
    // one.json and two.json both target m:tower. The empty list is two.json's, so the later file
    // replaces the earlier one and the lists are not merged.
    EXPECT_EQ(counts["m:tower"].dump(), "[]");
    // The msl file takes its id from its path, not from target_structure, and with no pieces
    // listed it still gets an empty entry.
    EXPECT_EQ(counts["m:keep/path"].dump(), "[]");
    // The string "2" is not accepted as a count and drops out, the unknown key x goes too, and 2.5
    // stays a fraction.
    EXPECT_EQ(convert_piece_spawn_count(J(R"({"nbt_piece_name":"m:top","always_spawn_this_many":"2",
                  "never_spawn_more_than_this_many":1,"minimum_distance_from_center_piece":2.5,"x":1})"))->dump(),
              R"({"name":"m:top","max":1,"min_depth":2.5})");
    // Two byte order marks ahead of the JSON are tolerated, the object's id is read although
    // required is false, and the number 3 is skipped.
    EXPECT_EQ(collect_structure_set_tags(*archive), (StructureSetTags{{"m:sets", {"m:a", "m:b"}}}));
}

TEST(WorldgenCarry, BlockStateKeys) {
    struct Case {
        char const* before;
        char const* after;
        bool changed;
    } cases[] = {
        {R"({"Name":"minecraft:stone"})", R"({"id":"minecraft:stone"})", true},
        {R"({"Properties":{"axis":"y"},"Name":"minecraft:log"})", R"({"id":"minecraft:log","properties":{"axis":"y"}})", true},
        {R"({"Name":"a","weight":1,"x":{"Name":"b"}})", R"({"Name":"a","weight":1,"x":{"id":"b"}})", true},
        {R"([{"Name":3}])", R"([{"Name":3}])", false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.before);
        auto value = J(c.before);
        // An object is renamed when it holds nothing beyond Name and Properties and Name is a
        // string. In the third case weight blocks the outer object, but the search still goes down
        // to x.
        EXPECT_EQ(rename_block_state_keys(value), c.changed);
        // Json keeps keys in the order written, so equal dumps also prove the key order: the
        // second case starts with Properties and must end with id first.
        EXPECT_EQ(value.dump(), J(c.after).dump());
    }
}

TEST(WorldgenCarry, CustomCarversLeaveBiomes) {
    // The second entry is there for the bare "lava_tube", since an id without a namespace is
    // looked up under minecraft.
    CustomCarvers carvers{{"mymod:lava_tube", "mymod:tube"}, {"minecraft:lava_tube", "mymod:tube"}};
    struct Case {
        char const* before;
        char const* after;
        bool changed;
    } cases[] = {
        {R"({"carvers":["cave","mymod:lava_tube"]})", R"({"carvers":["cave"]})", true},
        {R"({"carvers":"lava_tube"})", R"({"carvers":[]})", true},
        {R"({"carvers":"cave"})", R"({"carvers":"cave"})", false},
        {R"({"carvers":{"type":"mymod:x"}})", R"({"carvers":[]})", true},
        {R"({"carvers":[{"type":"minecraft:canyon"},{"type":"mymod:x"},3]})", R"({"carvers":[{"type":"minecraft:canyon"},3]})", true},
        {R"({"x":1})", R"({"x":1})", false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.before);
        auto biome = J(c.before);
        // An inline carver goes by its type, which need not be in the map, so mymod:x is dropped.
        // A dropped lone value leaves an empty list, and a kept one is not wrapped in a list.
        EXPECT_EQ(drop_custom_carvers(biome, carvers), c.changed);
        EXPECT_EQ(biome.dump(), J(c.after).dump());
    }
}

TEST(WorldgenCarry, OneFile) {
    struct Case {
        char const* kind;
        char const* before;
        char const* after;
        bool changed;
    } cases[] = {
        // No spawners and a list of carvers: no biome upgrade, the chain still renamed.
        {"biome", R"({"carvers":["cave"],"x":"minecraft:chain"})", R"({"carvers":["cave"],"x":"minecraft:iron_chain"})", true},
        {"biome", R"({"carvers":["cave"]})", R"({"carvers":["cave"]})", false},
        {"configured_carver", R"({"type":"minecraft:cave"})", R"({"type":"minecraft:cave"})", false},
        {"configured_feature", R"({"type":"minecraft:ore","config":{"state":{"Name":"minecraft:stone"}}})", nullptr, true},
        {"structure", R"({"type":"minecraft:jigsaw"})", R"({"type":"minecraft:jigsaw"})", false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.before);
        auto file = J(c.before);
        CarryCounters counters;
        EXPECT_EQ(carry_worldgen_file(c.kind, file, counters, {}), c.changed);
        if (c.after) { EXPECT_EQ(file.dump(), J(c.after).dump()); }
    }
    // The upgrade's notes land in the carry's tallies.
    auto carver = J(R"({"type":"minecraft:cave","config":{"lava_level":{"above_bottom":12}}})");
    CarryCounters counters;
    EXPECT_TRUE(carry_worldgen_file("configured_carver", carver, counters, {}));
    EXPECT_EQ(counters.rules_lost.count("carver: lava_level (26.3 takes it from the aquifer)"), 1u);
    auto state = J(R"({"config":{"state":{"Name":"minecraft:stone"}},"type":"minecraft:ore"})");
    // Cleared so that the single block state below comes from this file and not from the carver
    // before it.
    counters = {};
    carry_worldgen_file("configured_feature", state, counters, {});
    EXPECT_EQ(counters.block_states, 1u);
}

}  // namespace
}  // namespace varneth::port_pack::carry
