// The game's block a carried block borrows, and what breaking it drops.
#include "port_pack/oracle/templates.hpp"

#include <gtest/gtest.h>

namespace varneth::port_pack::oracle {
namespace {

// [hardness, emission, requires_tool, map_color_id, sound, outline, collision, can_occlude, drops]
std::string state(std::string const& sound = "\"stone\"", int map_colour = 11, std::string const& shape = "[1]",
                  std::string const& occludes = "true", int light = 0) {
    // Hardness 1.5 and no required tool are fixed, and one shape serves as both outline and
    // collision. The arguments are pasted in as JSON, so a sound's name needs its own quotes
    // inside the string.
    return "[1.5," + std::to_string(light) + ",false," + std::to_string(map_colour) + "," + sound + "," + shape + "," + shape +
           "," + occludes + ",{}]";
}

// The two keys name their properties in opposite order, so the matching has to cope with both
// spellings.
std::string stairs_states(std::string const& sound = "\"wood\"") {
    return "{\"facing=north,half=bottom\":" + state(sound) + ",\"half=top,facing=north\":" + state(sound) + "}";
}

// [class, properties, default, item, explosion_resistance, friction, speed, jump, block_set_type, wood_type, states]
std::string block(std::string const& classes, std::string const& properties, std::string const& states,
                  std::string const& speed = "1.0") {
    // The default key is empty, so for blocks whose states have named keys the first stored state
    // acts as the default. Block set and wood type are null and add no points to a score.
    return "[" + classes + "," + properties + ",\"\",\"x\",3.0,0.6," + speed + ",1.0,null,null," + states + "]";
}

// A class chain begins with the block's own class, followed by the ones it extends.
constexpr char const* k_stairs_class = R"(["net.minecraft.world.level.block.StairBlock"])";
constexpr char const* k_stairs_props = R"({"facing":["north","south"],"half":["top","bottom"]})";

// `value()` requires the text to parse, so a malformed fixture stops the test here instead of
// giving empty facts.
Facts facts_of(std::string const& blocks) {
    return parse_facts(R"({"blocks":)" + blocks + R"(,"items":{}})").value();
}

// Spruce and oak stairs are identical, so just the id can decide between them.
// `minecraft:aaa_wider` would win that tie by its name, but its extra `east` rules it out
// beforehand. The mod's stairs list their properties and values in reverse, which must not matter.
TEST(BlockTemplate, Matches) {
    auto facts = facts_of(std::string("{") +
        R"("minecraft:spruce_stairs":)" + block(k_stairs_class, k_stairs_props, stairs_states()) + "," +
        R"("minecraft:oak_stairs":)" + block(k_stairs_class, k_stairs_props, stairs_states()) + "," +
        R"("minecraft:aaa_wider":)" + block(k_stairs_class, R"({"facing":["north","south","east"],"half":["top","bottom"]})", stairs_states()) + "," +
        R"("minecraft:chain":)" + block(R"(["net.minecraft.world.level.block.ChainBlock"])", "{}", "{\"\":" + state("\"chain\"") + "}") + "," +
        R"("minecraft:stone":)" + block(R"(["net.minecraft.world.level.block.Block"])", "{}", "{\"\":" + state() + "}") + "," +
        R"("m:ruby_stairs":)" + block(R"(["m.RubyStairs","net.minecraft.world.level.block.StairBlock"])",
                                      R"({"half":["bottom","top"],"facing":["south","north"]})", stairs_states(), "0.5") + "," +
        R"("m:link":)" + block(R"(["net.minecraft.world.level.block.ChainBlock"])", "{}", "{\"\":" + state("\"chain\"") + "}") + "," +
        R"("m:pale":)" + block(R"(["net.minecraft.world.level.block.Block"])", "{}", "{\"\":" + state("\"odd\"", 62, "[1]", "false") + "}") + "," +
        R"("m:lamp":)" + block(R"(["net.minecraft.world.level.block.Block"])", R"({"lit":["true","false"]})",
                               "{\"lit=false\":" + state() + ",\"lit=true\":" + state("\"stone\"", 11, "[1]", "true", 15) + "}") + "," +
        R"("m:odd":)" + block(R"(["mod.Odd"])", "{}", "{\"\":" + state() + "}") + "}");
    auto every = [](std::string_view) { return true; };

    auto stairs = match_block_template(facts, "m:ruby_stairs", every).value();
    EXPECT_EQ(stairs.template_id, "minecraft:oak_stairs");
    // Friction 0.6 is held as a float and widened to a double, hence the long number. Sound and
    // occlusion equal the template's, so neither key appears. The text also pins the order in
    // which properties are added.
    EXPECT_EQ(stairs.properties.dump(),
              R"({"hardness":1.5,"explosion_resistance":3.0,"light":0,"requires_tool":false,"friction":0.6000000238418579,"map_color":11})");
    // The factors come before the class note because notes are compared in the order they were
    // added. The differing speed 0.5 doesn't cost the template its place; it is merely reported.
    EXPECT_EQ(stairs.notes, (std::vector<std::string>{"speed and jump factors 0.5 1 (template 1 1)",
                                                      "class m.RubyStairs (behaviour beyond net.minecraft.world.level.block.StairBlock)"}));
    // With oak refused, the other block with equal points takes its place, so `accepts` narrows
    // the candidates before the best is chosen.
    auto no_oak = match_block_template(facts, "m:ruby_stairs", [](std::string_view id) { return id != "minecraft:oak_stairs"; });
    EXPECT_EQ(no_oak->template_id, "minecraft:spruce_stairs");

    // The facts store this block as `minecraft:chain`, but the match must return the newer id.
    EXPECT_EQ(match_block_template(facts, "m:link", every)->template_id, "minecraft:iron_chain");

    // Stone is the one game block here with this class and no properties. It wins with 1000 for
    // the shape and 5 for the hardness, although sound, colour and occlusion differ.
    auto pale = match_block_template(facts, "m:pale", every).value();
    EXPECT_EQ(pale.template_id, "minecraft:stone");
    // Colour 62 lies just above the last id that is written, so the key must be missing and not
    // hold a clamped number.
    EXPECT_FALSE(pale.properties.contains("map_color"));
    EXPECT_EQ(pale.properties["occludes"], false);
    EXPECT_EQ(pale.notes, (std::vector<std::string>{"map colour 62 (not vanilla's)", "sounds: no vanilla block has them"}));

    EXPECT_FALSE(match_block_template(facts, "m:lamp", every));  // no game block has `lit`
    // Its chain holds no class of the game, so none of the candidates shares one with it.
    EXPECT_FALSE(match_block_template(facts, "m:odd", every));
    EXPECT_FALSE(match_block_template(facts, "m:missing", every));
}

// Both mod blocks glow with 15 when lit and 0 otherwise, exactly like the template. The per-state
// note still appears, because it compares a block's states with its own default and not with the
// template.
TEST(BlockTemplate, PerStateNoteAfterShapes) {
    auto lamp_states = [](std::string const& shape) {
        return "{\"lit=false\":" + state("\"stone\"", 11, shape) + ",\"lit=true\":" + state("\"stone\"", 11, shape, "true", 15) + "}";
    };
    auto facts = facts_of(std::string("{") +
        R"("minecraft:lamp":)" + block(R"(["net.minecraft.world.level.block.Lamp"])", R"({"lit":["true","false"]})", lamp_states("[1]")) + "," +
        R"("m:same":)" + block(R"(["net.minecraft.world.level.block.Lamp"])", R"({"lit":["true","false"]})", lamp_states("[1]")) + "," +
        R"("m:shaped":)" + block(R"(["net.minecraft.world.level.block.Lamp"])", R"({"lit":["true","false"]})", lamp_states("[2]")) + "}");
    auto every = [](std::string_view) { return true; };
    EXPECT_EQ(match_block_template(facts, "m:same", every)->notes, std::vector<std::string>{"per-state hardness, light or map colour"});
    // Shape `[2]` never equals the template's `[1]`, so no shape points are earned, yet the lamp
    // is the sole candidate and still wins. The shape note must come first.
    EXPECT_EQ(match_block_template(facts, "m:shaped", every)->notes,
              (std::vector<std::string>{"shapes differ from minecraft:lamp in 2 of 2 states", "per-state hardness, light or map colour"}));
}

// The cases walk through each outcome. An empty hand that gets nothing is fine just when the state
// requires a tool; without that flag the same drops are `DropsOtherwise`, as are two slabs at
// once. In the case without a telling pair, the dropping states `a=1,b=1` and `a=2,b=2` share no
// pair, so no single property can describe them.
TEST(BlockDrops, Table) {
    auto with = [](std::string const& states) {
        auto facts = parse_facts(R"({"blocks":{"m:b":[["c"],{},"","m:b",1,1,1,1,null,null,)" + states + "]},\"items\":{}}");
        // `EXPECT_TRUE` rather than `ASSERT_TRUE`, because an assertion can't return from a lambda
        // that yields a value. A failed parse is reported with its error, and an empty block lets
        // the test go on.
        EXPECT_TRUE(facts) << facts.error();
        return facts ? facts->blocks.at("m:b") : Block{};
    };
    // `ways` maps each way of breaking to the items it gives with their counts, and `tool` is the
    // state's flag for requiring a tool. The other values have no effect on the drop condition.
    auto drop = [](char const* ways, char const* tool = "false") {
        return std::string("[1,0,") + tool + ",1,null,[],[],null," + ways + "]";
    };
    struct Case {
        char const* name;
        std::string states;
        DropCondition expected;
    } cases[] = {
        {"plain", "{\"\":" + drop(R"({"hand":{"m:b":1}})") + "}", DropsItself{}},
        {"by tool only, tool needed", "{\"\":" + drop(R"({"hand":{},"tool":{"m:b":1}})", "true") + "}", DropsItself{}},
        {"by tool only, no tool needed", "{\"\":" + drop(R"({"hand":{},"tool":{"m:b":1}})") + "}", DropsOtherwise{}},
        {"door", "{\"facing=north,half=lower\":" + drop(R"({"hand":{"m:b":1}})") + ",\"facing=north,half=upper\":" + drop(R"({"hand":{}})") +
                     ",\"facing=south,half=lower\":" + drop(R"({"hand":{"m:b":1}})") + "}",
         DropsWhen{"half", "lower"}},
        {"double slab", "{\"type=double\":" + drop(R"({"hand":{"m:b":2}})") + "}", DropsOtherwise{}},
        {"no telling pair", "{\"a=1,b=1\":" + drop(R"({"hand":{"m:b":1}})") + ",\"a=2,b=2\":" + drop(R"({"hand":{"m:b":1}})") +
                                ",\"a=1,b=2\":" + drop("{}") + "}",
         DropsOtherwise{}},
        {"nothing", "{\"\":" + drop(R"({"hand":{}})") + "}", DropsNothing{}},
        {"no states", "{}", DropsOtherwise{}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto got = block_drop_condition(with(c.states), "m:b");
        // Asserted first, since `std::get` below throws when the expected value is of another
        // kind.
        ASSERT_EQ(got.index(), c.expected.index());
        // `DropsWhen` is the one outcome with data; for the others an equal index already means an
        // equal result.
        if (auto const* when = std::get_if<DropsWhen>(&got)) {
            EXPECT_EQ(when->property, std::get<DropsWhen>(c.expected).property);
            EXPECT_EQ(when->value, std::get<DropsWhen>(c.expected).value);
        }
    }
}

}  // namespace
}  // namespace varneth::port_pack::oracle
