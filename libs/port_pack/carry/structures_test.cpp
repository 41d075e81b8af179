// The structure libraries' structures and spreads in the game's forms.
#include "port_pack/carry/structures.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace varneth::port_pack::carry {
namespace {

// Expected texts go through this parser as well, so their line breaks and spacing don't matter
// once both sides are dumped. Comparing dumps rather than values also tells 17 from 17.0, which
// the library's own equality treats as the same number.
Json structure_json(char const* text) { return Json::parse(text); }

// Pins the built-in table by its counts, its ends and one weight in the middle, so an entry lost,
// added or moved shows up here. The mod id has to match exactly: another case or a longer id gives
// an empty list, not an error.
TEST(StructureLibraries, KnownModTables) {
    auto ctov = known_structure_additions("ctov");
    ASSERT_EQ(ctov.size(), 2u);
    EXPECT_EQ(ctov[0].structures.size(), 11u);
    EXPECT_EQ(ctov[0].structures.front().first, "ctov:pillager_outpost_beach");
    // This has to be an ASSERT, because index 21 is read below and a shorter list would be read
    // past its end.
    ASSERT_EQ(ctov[1].structures.size(), 63u);
    EXPECT_EQ(ctov[1].structures.front(), (std::pair<std::string, std::uint32_t>{"ctov:small/village_beach", 10}));
    EXPECT_EQ(ctov[1].structures[21].second, 4u);
    EXPECT_EQ(ctov[1].structures.back(), (std::pair<std::string, std::uint32_t>{"ctov:large/village_taiga_fortified", 1}));
    EXPECT_TRUE(known_structure_additions("CTOV").empty());
    EXPECT_TRUE(known_structure_additions("ctov2").empty());
}

// Works through the 1.65 scale and its limits. 34 becomes 56.1 and so 56, and 8 becomes 13.2 and
// so 13; 16.5 rounds up to 17 and -4.95 rounds to -5. A separation that reaches the new spacing is
// cut to one below it: 12 gives 20, but with a spacing of 17 it ends at 16. Missing keys are
// written out, spacing as 1 and separation as 0, and a spacing of 10.0 comes back as the integer
// 17.
TEST(StructureLibraries, SpreadRescale) {
    struct Case {
        char const* before;
        char const* after;
    } cases[] = {
        {R"({"spacing":34,"separation":8})", R"({"spacing":56,"separation":13})"},
        {R"({"spacing":1,"separation":1})", R"({"spacing":2,"separation":1})"},
        {R"({"spacing":10,"separation":12})", R"({"spacing":17,"separation":16})"},
        {R"({})", R"({"spacing":1,"separation":0})"},
        {R"({"spacing":10,"separation":-3})", R"({"spacing":17,"separation":-5})"},
        {R"({"when_replacing":1,"spacing":10.0})", R"({"separation":0,"spacing":17})"},
    };
    // Shared by all the cases on purpose: the check after the loop then proves that the one
    // `when_replacing` was counted once and that no other case counted anything.
    CountMap lost;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.before);
        auto placement = structure_json(c.before);
        rescale_advanced_spread(placement, lost);
        EXPECT_EQ(placement.dump(), structure_json(c.after).dump());
    }
    EXPECT_EQ(lost, (CountMap{{"when_replacing", 1}}));
}

// The limits are gathered under shorter keys, with the enum-like names in lower case. A false
// `cannot_spawn_in_liquid` leaves no trace in the result, and the bounding box flag isn't a piece
// limit at all: it goes back onto the structure as `use_expansion_hack`.
TEST(StructureLibraries, PieceLimited) {
    auto structure = structure_json(R"({"burying_type":"BEARD_THIN","land_search_direction":"UP","y_allowance":{"min_y_allowed":-10},
                           "cannot_spawn_in_liquid":false,"use_bounding_box_hack":true,"ledge_offset_y":3})");
    EXPECT_EQ(build_piece_limited(structure, "repurposed").dump(),
              R"({"library":"repurposed","min_y":-10,"burying":"beard_thin","land_search":"up","ledge_offset_y":3})");
    // The call edits its argument too: a key that was read is taken out of the structure, so the
    // game's jigsaw form doesn't keep the library's leftovers.
    EXPECT_FALSE(structure.contains("land_search_direction"));
    EXPECT_EQ(structure["use_expansion_hack"], true);
    // A search direction that is present but not a string becomes null instead of vanishing, so it
    // stays distinct from a structure that never had the key.
    auto odd = structure_json(R"({"land_search_direction":3})");
    EXPECT_EQ(build_piece_limited(odd, "moogs").dump(), R"({"library":"moogs","land_search":null})");
}

TEST(StructureLibraries, Structures) {
    struct Case {
        char const* name;
        char const* before;
        char const* after;
        // Separate from the counts, because a file can stay as it was and still lose something:
        // the yung jigsaw keeps its text, yet its `max_y` is counted.
        bool changed;
        CountMap lost;
        // Holds types nobody could translate, under their own name; the file itself is left alone.
        // The game's own jigsaw is neither changed nor counted.
        CountMap unsupported;
    } cases[] = {
        {"yung jigsaw", R"({"type":"yungsapi:yung_jigsaw","adapt_noise":false,"max_y":120,"enhanced_terrain_adaptation":{"type":"yungsapi:none"}})",
         R"({"type":"yungsapi:yung_jigsaw","adapt_noise":false,"max_y":120,"enhanced_terrain_adaptation":{"type":"yungsapi:none"}})",
         false, {{"yungsapi:yung_jigsaw max_y", 1}}, {}},
        {"the game's", R"({"type":"minecraft:jigsaw"})", R"({"type":"minecraft:jigsaw"})", false, {}, {}},
        {"unknown", R"({"type":"abc:x"})", R"({"type":"abc:x"})", false, {}, {{"abc:x", 1}}},
        {"repurposed in liquid",
         R"({"type":"repurposed_structures:generic_jigsaw_structure","valid_biome_radius_check":2,"cannot_spawn_in_liquid":true,"size":3})",
         R"({"type":"minecraft:jigsaw","size":3,"varneth:start_checks":{"biome_radius":2,"liquid":"lowest"},
             "varneth:piece_limited":{"library":"repurposed","no_liquid":true}})",
         true, {}, {}},
        {"legacy name", R"({"type":"repurposed_structures:stronghold_end"})",
         R"({"type":"minecraft:jigsaw","varneth:start_checks":{"repurposed":"stronghold_end"},"varneth:piece_limited":{"library":"repurposed"}})",
         true, {}, {}},
        {"moogs without adaptation", R"({"type":"moogs_structures:moogs_structures_generic_jigsaw_structure"})",
         R"({"type":"minecraft:jigsaw","varneth:enhanced_terrain_adaptation":{"kernel_size":0,"kernel_distance":0,"top":"none",
             "bottom":"none","rigid_junctions":false},"varneth:piece_limited":{"library":"moogs"}})",
         true, {}, {}},
        {"moogs with a broken adaptation",
         R"({"type":"moogs_structures:moogs_structures_generic_jigsaw_structure","enhanced_terrain_adaptation":{"kernel_size":3.5}})",
         R"({"type":"minecraft:jigsaw","varneth:enhanced_terrain_adaptation":{"kernel_size":0,"kernel_distance":0,"top":"none",
             "bottom":"none","rigid_junctions":false},"varneth:piece_limited":{"library":"moogs"}})",
         true, {{"enhanced_terrain_adaptation", 1}}, {}},
        {"mostructures", R"({"type":"mostructures:generic","heightRange":40})",
         R"({"type":"minecraft:jigsaw","varneth:start_checks":{"terrain_radius":2,"terrain_range":40}})", true, {}, {}},
        {"mostructures, odd range", R"({"type":"mostructures:generic","heightRange":40.5})", R"({"type":"minecraft:jigsaw"})", true, {}, {}},
        {"pieced formation", R"({"type":"formations:pieced","max_depth":4})",
         R"({"type":"varneth:formations","template":null,"varneth:pieced":{"max_depth":4,"max_distance_from_center":null}})", true, {}, {}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto file = structure_json(c.before);
        // Fresh for each case, so the counts below belong to this file only and `mapped` can be
        // just 0 or 1.
        CarryCounters counters;
        EXPECT_EQ(upgrade_structure_file("structure", file, counters, {}), c.changed);
        EXPECT_EQ(file.dump(), structure_json(c.after).dump());
        EXPECT_EQ(counters.rules_lost, c.lost);
        EXPECT_EQ(counters.unsupported, c.unsupported);
        EXPECT_EQ(counters.mapped, c.changed ? 1u : 0u);
    }
}

// Placements of structure sets. `config_key` is matched with its case, so "MOAI" leaves the file
// unchanged and is counted. In a list of sets to avoid, entries that aren't strings are skipped; a
// bare string instead of a list yields no zone and no count. The Moogs spread is rescaled (10 and
// 12 become 17 and 16), whereas the repurposed one gets no spacing or separation added.
TEST(StructureLibraries, StructureSets) {
    // Tag ids are stored without the leading "#". A zone on "#m:near" is therefore spelled out as
    // m:a and m:b, while "#m:none" finds nothing, so its zone is dropped and counted.
    StructureSetTags tags{{"m:near", {"m:a", "m:b"}}};
    struct Case {
        char const* name;
        char const* before;
        char const* after;
        bool changed;
        CountMap lost;
    } cases[] = {
        {"moai", R"({"placement":{"type":"mostructures:type","config_key":"moai","structure_set_to_avoid":["m:x",3]}})",
         R"({"placement":{"type":"minecraft:random_spread","separation":15,"spacing":17,
             "varneth:exclusion_zone":{"other_sets":["m:x"],"chunk_count":3,"their_zones":false}}})",
         true, {}},
        {"key in capitals", R"({"placement":{"type":"mostructures:type","config_key":"MOAI"}})",
         R"({"placement":{"type":"mostructures:type","config_key":"MOAI"}})", false, {{"config_key", 1}}},
        {"avoid as a string", R"({"placement":{"type":"mostructures:type","config_key":"moai","structure_set_to_avoid":"m:x"}})",
         R"({"placement":{"type":"minecraft:random_spread","separation":15,"spacing":17}})", true, {}},
        {"zone by a missing tag",
         R"({"placement":{"type":"repurposed_structures:advanced_random_spread","super_exclusion_zone":{"other_set":"#m:none"}}})",
         R"({"placement":{"type":"minecraft:random_spread"}})", true, {{"super_exclusion_zone", 1}}},
        {"zone by a tag, both zones",
         R"({"placement":{"type":"repurposed_structures:advanced_random_spread","min_distance_from_world_origin":5,
             "super_exclusion_zone":{"other_set":"#m:near","chunk_count":4},"enhanced_exclusion_zone":{"other_set":"m:c"}}})",
         R"({"placement":{"type":"minecraft:random_spread","enhanced_exclusion_zone":{"other_set":"m:c"},
             "varneth:min_distance_from_world_origin":5,"varneth:exclusion_zone":{"other_sets":["m:a","m:b"],"chunk_count":4}}})",
         true, {}},
        {"moogs spread", R"({"placement":{"type":"moogs_structures:advanced_random_spread","spacing":10,"separation":12}})",
         R"({"placement":{"type":"minecraft:random_spread","spacing":17,"separation":16}})", true, {}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto file = structure_json(c.before);
        CarryCounters counters;
        // The tags matter here, unlike for the other folders' tests, which pass an empty map.
        EXPECT_EQ(upgrade_structure_file("structure_set", file, counters, tags), c.changed);
        EXPECT_EQ(file.dump(), structure_json(c.after).dump());
        EXPECT_EQ(counters.rules_lost, c.lost);
    }
}

// A jigsaw size is brought into 0 to 20: 35 becomes 20 with a note, -3 becomes 0 without one. A
// size provider is replaced by its upper bound, here 9, and noted, but a float such as 7.5 passes
// through untouched. `fixed_rotation` is noted only when true, since dropping a false one loses
// nothing. In a selector, a bare feature id gets weight 1.
TEST(StructureLibraries, LithostitchedFiles) {
    struct Case {
        char const* name;
        // The folder decides along with the type: the same jigsaw object under `structure_set`
        // must come back unchanged.
        char const* kind;
        char const* before;
        char const* after;
        bool changed;
        CountMap notes;
    } cases[] = {
        {"jigsaw", "structure", R"({"type":"lithostitched:jigsaw","size":35,"start_projection":"WORLD_SURFACE_WG","fixed_rotation":true,"x":1})",
         R"({"type":"minecraft:jigsaw","size":20,"x":1,"project_start_to_heightmap":"WORLD_SURFACE_WG"})", true,
         {{"lithostitched:jigsaw fixed_rotation", 1}, {"lithostitched:jigsaw size over 20", 1}}},
        {"uniform size", "structure", R"({"type":"lithostitched:jigsaw","size":{"min_inclusive":3,"max_inclusive":9}})",
         R"({"type":"minecraft:jigsaw","size":9})", true, {{"lithostitched:jigsaw size provider", 1}}},
        {"negative size, floor", "structure", R"({"type":"lithostitched:jigsaw","size":-3,"start_projection":"floor","fixed_rotation":false})",
         R"({"type":"minecraft:jigsaw","size":0})", true, {{"lithostitched:jigsaw start_projection", 1}}},
        {"float size", "structure", R"({"type":"lithostitched:jigsaw","size":7.5})", R"({"type":"minecraft:jigsaw","size":7.5})", true, {}},
        {"jigsaw elsewhere", "structure_set", R"({"type":"lithostitched:jigsaw"})", R"({"type":"lithostitched:jigsaw"})", false, {}},
        {"weighted selector", "configured_feature", R"({"type":"lithostitched:weighted_selector","features":["a:b",{"weight":3,"data":"c:d"}]})",
         R"({"type":"minecraft:weighted_random_selector","features":[{"data":"a:b","weight":1},{"weight":3,"data":"c:d"}]})", true, {}},
        {"selector without features", "configured_feature", R"({"type":"lithostitched:weighted_selector"})",
         R"({"type":"lithostitched:weighted_selector"})", false, {}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto file = structure_json(c.before);
        CarryCounters counters;
        EXPECT_EQ(upgrade_structure_file(c.kind, file, counters, {}), c.changed);
        EXPECT_EQ(file.dump(), structure_json(c.after).dump());
        // The notes of the lithostitched rewrite land among the lost rules, not in a counter of
        // their own.
        EXPECT_EQ(counters.rules_lost, c.notes);
    }
}

// Unwrapping repeats until a plain element is left, so the nested delegates count twice, and
// elements inside a list element are rewritten too. Only the Moogs adaptation, with its bad
// `bottom`, is dropped and counted; the value 1 on the ocean bottom element stays as it is. A
// ground level of 0 must survive, as zero isn't the same as absent.
TEST(StructureLibraries, PoolElements) {
    auto pool = structure_json(R"({"elements":[
        {"element":{"element_type":"lithostitched:delegating","delegate":{"element_type":"lithostitched:delegating",
                     "delegate":{"element_type":"minecraft:single_pool_element","location":"m:a"}}}},
        {"element":{"element_type":"lithostitched:limited","limit":2.0,"delegate":{"element_type":"minecraft:empty_pool_element"}}},
        {"element":{"element_type":"minecraft:list_pool_element","elements":[
            {"element_type":"moogs_structures:versioned_single_pool_element","enhanced_terrain_adaptation":{"kernel_size":1,"kernel_distance":1,"bottom":"x"}},
            {"element_type":"formations:single_pool_element","ground_level":0}]}},
        {"element":{"element_type":"repurposed_structures:legacy_ocean_bottom_single_pool_element","enhanced_terrain_adaptation":1}},
        {"element":{"element_type":"other:element"}}]})");
    CarryCounters counters;
    EXPECT_TRUE(upgrade_structure_file("template_pool", pool, counters, {}));
    EXPECT_EQ(pool.dump(), structure_json(R"({"elements":[
        {"element":{"element_type":"minecraft:single_pool_element","location":"m:a"}},
        {"element":{"element_type":"minecraft:empty_pool_element"}},
        {"element":{"element_type":"minecraft:list_pool_element","elements":[
            {"element_type":"minecraft:single_pool_element"},
            {"element_type":"minecraft:single_pool_element","varneth:ground_level":0}]}},
        {"element":{"element_type":"minecraft:legacy_single_pool_element","enhanced_terrain_adaptation":1}},
        {"element":{"element_type":"other:element"}}]})").dump());
    EXPECT_EQ(counters.rules_lost, (CountMap{{"enhanced_terrain_adaptation", 1}, {"lithostitched:delegating", 2}, {"lithostitched:limited", 1}}));
    EXPECT_EQ(counters.unsupported, (CountMap{{"other:element", 1}}));
    // Counts the file once, however many of its elements were rewritten.
    EXPECT_EQ(counters.mapped, 1u);

    auto yung = structure_json(R"({"elements":[{"element":{"element_type":"yungsapi:yung_single_element"}}]})");
    // Clears the losses of the first pool, without which the emptiness check below would fail.
    counters = {};
    EXPECT_TRUE(upgrade_structure_file("template_pool", yung, counters, {}));
    EXPECT_TRUE(counters.rules_lost.empty());
}

}  // namespace
}  // namespace varneth::port_pack::carry
