// Other mods' biome modifiers into NeoForge's kinds, and the convention tags they name.
#include "port_pack/worldgen/biome_modifiers.hpp"

#include <gtest/gtest.h>

#include "port_pack/worldgen/convention_tags.hpp"
#include "support/worldgen_json.hpp"

namespace varneth::port_pack::worldgen {
namespace {

using testing::J;

// The selector that "OW" stands for in the expected texts of the fish cases: not the Nether, not
// the End and not the void. The comparison is made on dumped text, so the order of the three tags
// and of the members here is part of what is checked.
constexpr char const* k_overworld =
    R"({"type":"neoforge:not","value":{"type":"neoforge:or","values":["#minecraft:is_nether","#minecraft:is_end","#c:is_void"]}})";

// Puts `k_overworld` in place of every "OW" in `text`. Each search starts again from the
// beginning, which ends only because `k_overworld` holds no "OW" of its own; a selector that did
// would make this loop forever. A case text must not contain those two capitals for another
// purpose either.
std::string with_overworld(std::string text) {
    for (auto at = text.find("OW"); at != std::string::npos; at = text.find("OW")) text.replace(at, 2, k_overworld);
    return text;
}

// Runs each row's `before` through the conversion and compares the resulting list of modifiers as
// dumped text. Member order therefore counts, and so does the form of a number: the "nest" row
// gives `maxTemperature` as the integer 1 and expects the bound as 1.0, since bounds are held as
// doubles. Rows with an empty `after` check the other promise, that a refused modifier is left as
// it was.
TEST(BiomeModifierConversion, Table) {
    struct Case {
        char const* name;
        char const* before;
        // The first modifier, then the further ones; empty when nothing converts.
        std::string after;
        // The type the conversion must report. Rows where nothing converts leave it out, since the
        // loop moves on before looking at it.
        char const* type = "";
    } cases[] = {
        {"no colon", R"({"type":"oregen_yellorite","biomes":"#a","feature":"f"})", ""},
        {"unlisted path", R"({"type":"bigreactors:oregen_other","biomes":"#a","feature":"f"})", ""},
        {"yellorite", R"({"type":"bigreactors:oregen_yellorite","biomes":"#a","feature":"f"})",
         R"([{"type":"neoforge:add_features","biomes":"#a","features":"f","step":"underground_ores"}])",
         "bigreactors:oregen_yellorite"},
        {"benitoite", R"({"type":"bigreactors:oregen_benitoite","biomes":"#a","feature":["f"]})",
         R"([{"type":"neoforge:add_features","biomes":{"type":"neoforge:and","values":["#minecraft:is_nether","#a"]},
              "features":["f"],"step":"underground_ores"}])",
         "bigreactors:oregen_benitoite"},
        {"mob spawn, no exclude", R"({"type":"aquaculture:mob_spawn","includeBiomes":"#t","spawn":{"type":"x"}})",
         R"([{"type":"neoforge:add_spawns","biomes":"#t","spawners":{"type":"x"}}])", "aquaculture:mob_spawn"},
        {"mob spawn, empty exclude",
         R"({"type":"aquaculture:mob_spawn","includeBiomes":"#t","excludeBiomes":[],"spawn":{"type":"x"}})",
         R"([{"type":"neoforge:add_spawns","biomes":"#t","spawners":{"type":"x"}}])", "aquaculture:mob_spawn"},
        {"mob spawn, single exclude",
         R"({"type":"aquaculture:mob_spawn","includeBiomes":"#t","excludeBiomes":"#e","spawn":{"type":"x"}})",
         R"([{"type":"neoforge:add_spawns","biomes":{"type":"neoforge:and","values":["#t",
              {"type":"neoforge:not","value":"#e"}]},"spawners":{"type":"x"}}])",
         "aquaculture:mob_spawn"},
        {"farmer's min temperature",
         R"({"type":"farmersdelight:add_features_by_filter","allowed_biomes":"#a","min_temperature":0.5,
             "features":"f","step":"vegetal_decoration"})",
         R"([{"type":"neoforge:add_features","biomes":{"type":"neoforge:and","values":["#a",
              {"type":"varneth:climate","temperature":{"min":0.5}}]},"features":"f","step":"vegetal_decoration"}])",
         "farmersdelight:add_features_by_filter"},
        {"farmer's temperature a text",
         R"({"type":"farmersdelight:add_features_by_filter","allowed_biomes":"#a","max_temperature":"hot",
             "features":"f","step":"s"})",
         ""},
        {"nest", R"({"type":"productivebees:nest","maxTemperature":1,"generation_stage":"TOP_Layer","biomes":"#b","features":"n"})",
         R"([{"type":"neoforge:add_features","biomes":{"type":"neoforge:and","values":["#b",
              {"type":"neoforge:not","value":{"type":"varneth:climate","temperature":{"min":1.0}}}]},
              "features":"n","step":"top_layer"}])",
         "productivebees:nest"},
        {"removals keep a step array",
         R"({"type":"repurposed_structures:removals_modifier","biomes":"#b","feature":"f","step":["a","b"]})",
         R"([{"type":"neoforge:remove_features","biomes":"#b","features":"f","steps":["a","b"]}])",
         "repurposed_structures:removals_modifier"},
        {"conditions travel",
         R"({"forge:conditions":[1],"type":"mysticalagriculture:soulstone","biomes":"#b","feature":"f","neoforge:conditions":[2]})",
         R"([{"type":"neoforge:add_features","biomes":"#b","features":"f","step":"raw_generation",
              "neoforge:conditions":[2],"forge:conditions":[1]}])",
         "mysticalagriculture:soulstone"},
        {"fish, single tag",
         R"({"type":"aquaculture:fish_spawn","includeBiomes":"#t","excludeBiomes":[],"spawn":{"s":1}})",
         with_overworld(R"([{"type":"neoforge:add_spawns","biomes":{"type":"neoforge:and","values":[OW,"#t"]},"spawners":{"s":1}}])"),
         "aquaculture:fish_spawn"},
        {"fish, three tags",
         R"({"type":"aquaculture:fish_spawn","includeBiomes":["#a","#b","#c"],"excludeBiomes":[],"spawn":{"s":1}})",
         with_overworld(R"([{"type":"neoforge:add_spawns","biomes":{"type":"neoforge:and","values":[OW,"#a"]},"spawners":{"s":1}},
                            {"type":"neoforge:add_spawns","biomes":{"type":"neoforge:and","values":[OW,"#b"]},"spawners":{"s":1}},
                            {"type":"neoforge:add_spawns","biomes":{"type":"neoforge:and","values":[OW,"#c"]},"spawners":{"s":1}}])"),
         "aquaculture:fish_spawn"},
        {"fish, empty aquaculture tag and one exclude",
         R"({"type":"aquaculture:fish_spawn","includeBiomes":["#aquaculture:empty","#x"],"excludeBiomes":["#e"],"spawn":1})",
         with_overworld(R"([{"type":"neoforge:add_spawns","biomes":{"type":"neoforge:and","values":[OW,
              {"type":"neoforge:not","value":"#e"}]},"spawners":1}])"),
         "aquaculture:fish_spawn"},
        {"fish, empty aquaculture tag, no exclude",
         R"({"type":"aquaculture:fish_spawn","includeBiomes":["#aquaculture:empty"],"excludeBiomes":[],"spawn":1})",
         with_overworld(R"([{"type":"neoforge:add_spawns","biomes":{"type":"neoforge:and","values":[OW,"#aquaculture:empty"]},"spawners":1}])"),
         "aquaculture:fish_spawn"},
        {"fish, and as text",
         R"({"type":"aquaculture:fish_spawn","includeBiomes":["#a","#b"],"excludeBiomes":"#e","spawn":1,"and":"true"})",
         with_overworld(R"([{"type":"neoforge:add_spawns","biomes":{"type":"neoforge:and","values":[OW,"#a",{"type":"neoforge:not","value":"#e"}]},"spawners":1},
                            {"type":"neoforge:add_spawns","biomes":{"type":"neoforge:and","values":[OW,"#b",{"type":"neoforge:not","value":"#e"}]},"spawners":1}])"),
         "aquaculture:fish_spawn"},
        {"fish, and true",
         R"({"type":"aquaculture:fish_spawn","includeBiomes":["#a","#b"],"excludeBiomes":[],"spawn":1,"and":true})",
         with_overworld(R"([{"type":"neoforge:add_spawns","biomes":{"type":"neoforge:and","values":[OW,"#a","#b"]},"spawners":1}])"),
         "aquaculture:fish_spawn"},
        {"fish without exclude", R"({"type":"aquaculture:fish_spawn","includeBiomes":"#a","spawn":1})", ""},
    };
    // The rows don't depend on each other: each gets a freshly parsed modifier and an empty tally.
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto modifier = J(c.before);
        // Copied before the call, because the conversion writes its first result over the modifier
        // it is given.
        auto before = modifier;
        NoteTally tally;
        auto converted = convert_mod_biome_modifier(modifier, tally);
        // A refusal has two halves: no value comes back, and the input dumps exactly as before.
        // The row "fish without exclude" shows it for a missing member, "farmer's temperature a
        // text" for a member of the wrong kind.
        if (c.after.empty()) {
            EXPECT_FALSE(converted);
            EXPECT_EQ(modifier.dump(), before.dump());
            continue;
        }
        // Must be the ASSERT form, as the lines below read through the optional. A failure here
        // ends the whole test, so later rows are not tried.
        ASSERT_TRUE(converted);
        EXPECT_EQ(converted->type, c.type);
        // Puts the results back into one list in their order: the rewritten input first, then the
        // further ones. For "fish, three tags" the input becomes the modifier for "#a", and
        // `further` brings those for "#b" and "#c", three elements in all.
        Json all = Json::array({modifier});
        for (auto const& further : converted->further) all.push_back(further);
        // The expected text is parsed and dumped too, so the line breaks and indents inside the
        // raw strings don't matter.
        EXPECT_EQ(all.dump(), J(c.after.c_str()).dump());
    }
}

// One tally serves both calls, so the count shows that the note is taken whether or not the
// conversion succeeds. What `boolConfig` holds makes no difference: a text and a plain false each
// count once.
TEST(BiomeModifierConversion, BoolConfigIsToldEvenWhenNothingConverts) {
    NoteTally tally;
    auto converted = J(R"({"type":"actuallyadditions:bool_config_feature_modifier","boolConfig":"x","biomes":"#b","features":"f","step":"s"})");
    ASSERT_TRUE(convert_mod_biome_modifier(converted, tally));
    // Lacks `features` and `step`, so there is nothing to build a standard modifier from.
    auto broken = J(R"({"type":"actuallyadditions:bool_config_feature_modifier","boolConfig":false,"biomes":"#b"})");
    EXPECT_FALSE(convert_mod_biome_modifier(broken, tally));
    EXPECT_EQ(tally, (NoteTally{{"actuallyadditions:bool_config_feature_modifier: boolConfig", 2}}));
}

// The builders on their own, at inputs the table above reaches rarely or not at all: one value, no
// value, a bound that is not finite and a null pointer.
TEST(BiomeModifierBuilders, Edges) {
    EXPECT_EQ(combine_selectors("neoforge:or", {J(R"("#a")")}).dump(), R"("#a")");
    // Only a single element is unwrapped; an empty list keeps its wrapper and gives a selector
    // with no values.
    EXPECT_EQ(combine_selectors("neoforge:or", {}).dump(), R"({"type":"neoforge:or","values":[]})");
    EXPECT_EQ(climate_selector(std::nullopt, 2.0).dump(), R"({"type":"varneth:climate","temperature":{"max":2.0}})");
    // NaN is a given bound, so `min` must appear, but JSON has no way to write it and the dump
    // shows null. A bound that is not given, as in the line before, leaves its member out.
    EXPECT_EQ(climate_selector(std::nan(""), std::nullopt).dump(), R"({"type":"varneth:climate","temperature":{"min":null}})");
    Json target = J(R"({"type":"t"})");
    // The source names the forge member first, yet the target must get the neoforge one first: the
    // order comes from the function, not from the input.
    copy_conditions(J(R"({"forge:conditions":1,"neoforge:conditions":2})"), target);
    EXPECT_EQ(target.dump(), R"({"type":"t","neoforge:conditions":2,"forge:conditions":1})");
    auto number = J("3");
    // An integer in the JSON must still arrive as a double; `std::get` throws if the variant holds
    // another alternative.
    EXPECT_EQ(std::get<double>(optional_number(&number)), 3.0);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(optional_number(nullptr)));
}

// Checks which strings count as references, then how the closure follows them through a table that
// contains a cycle.
TEST(ConventionTags, RefsAndClosure) {
    std::set<std::string> names;
    // Only the exact prefix "#c:" counts. The repeated "#c:hot" falls together in the set, another
    // namespace, a capital C and a missing "#" are passed over, and the bare "#c:" inside the
    // nested object gives the empty name.
    collect_convention_refs(J(R"({"biomes":["#c:hot","#c:hot","#minecraft:hot","#C:cold","c:cold",{"x":"#c:"}]})"), names);
    EXPECT_EQ(names, (std::set<std::string>{"", "hot"}));

    // "a" and "b" name each other. "lone" is defined, but neither the start names nor anything
    // they reach names it, so it and the tag it names must stay out.
    ConventionTagTable table{{"a", J(R"({"values":["#c:b"]})")},
                             {"b", J(R"({"values":["#c:a","minecraft:x"]})")},
                             {"lone", J(R"({"values":["#c:reached_only_from_missing"]})")},
                             {"reached_only_from_missing", J(R"({"values":[]})")}};
    // "missing" has no definition and is dropped. "a" brings in "b", whose reference back to "a"
    // is skipped because "a" is already in the answer.
    EXPECT_EQ(convention_tag_closure({"a", "missing"}, &table), (std::set<std::string>{"a", "b"}));
    EXPECT_TRUE(convention_tag_closure({"a"}, nullptr).empty());
}

}  // namespace
}  // namespace varneth::port_pack::worldgen
