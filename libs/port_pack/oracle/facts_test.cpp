// Reading oracle/facts.json and the queries on it.
#include "port_pack/oracle/facts.hpp"

#include <gtest/gtest.h>

namespace varneth::port_pack::oracle {
namespace {

// A state in record form with `can_occlude` and `drops` left out, which still reads. `sound` is
// null but present; a state without that key is refused.
constexpr char const* k_state =
    R"({"hardness":2,"emission":15,"requires_tool":true,"map_color_id":11,"sound":null,"outline":[],"collision":[]})";

std::string block_with(std::string const& states) {
    return R"({"class":["mod.Ruby","net.minecraft.world.level.block.Block"],"properties":{},"default":"","item":"m:ruby",
              "explosion_resistance":6,"friction":0.6,"speed_factor":1,"jump_factor":1,"states":)" +
           states + "}";
}

// Writes the two keys a document cannot do without. `tags` and `recipes` are left out, so the
// tests that use this also show that those may be missing.
std::string facts_with(std::string const& blocks, std::string const& items = "{}") {
    return R"({"blocks":)" + blocks + R"(,"items":)" + items + "}";
}

// Each text breaks one rule. The numbers sit at the edges of their types: 16.0 is refused for an
// integer field although it is whole, 256 and -1 lie just outside 0..255, and 4294967296 is one
// more than 32 bits hold. `components` may be absent but not null, and 130 open brackets pass the
// limit of 127.
TEST(OracleFacts, Refusals) {
    struct Case {
        std::string text;
        std::string error;  // the start of the failure
    } cases[] = {
        {"{}", "missing field `blocks`"},
        {R"({"blocks":{}})", "missing field `items`"},
        {R"({"Blocks":{},"items":{}})", "missing field `blocks`"},
        {R"({"blocks":{},"items":{}} x)", "trailing characters"},
        {R"({"blocks":{},"blocks":{},"items":{}})", "duplicate field `blocks`"},
        {facts_with(R"({"m:a":[["x"]]})"), "invalid length 1, expected struct Block with 11 elements"},
        {facts_with(R"({"m:a":5})"), "invalid type: integer `5`, expected struct Block"},
        {facts_with(R"({"m:a":)" + block_with(R"({"":{"hardness":1,"emission":16.0}})") + "}"),
         "invalid type: floating point `16.0`, expected u8"},
        {facts_with(R"({"m:a":)" + block_with(R"({"":{"hardness":1,"emission":256}})") + "}"), "invalid value"},
        {facts_with(R"({"m:a":)" + block_with(R"({"":{"hardness":1,"emission":-1}})") + "}"), "invalid value"},
        {facts_with(R"({"m:a":)" + block_with(R"({"":{"hardness":1,"emission":1,"requires_tool":true,"map_color_id":1}})") +
                    "}"),
         "missing field `sound`"},
        {facts_with("{}", R"({"m:i":{"class":"x","max_stack_size":64,"rarity":"common","components":null}})"),
         "invalid type: null"},
        {facts_with("{}", R"({"m:i":["x",64]})"), "invalid length 2, expected struct Item with 10 elements"},
        {facts_with("{}", R"({"m:i":{"class":"x","max_stack_size":64,"rarity":"common","enchantment_value":-3}})"),
         "invalid value: integer `-3`"},
        {facts_with("{}", R"({"m:i":{"class":"x","max_stack_size":64,"rarity":"common","enchantment_value":4294967296}})"),
         "invalid value: integer `4294967296`"},
        {std::string(130, '[') + std::string(130, ']'), "recursion limit exceeded"},
    };
    for (auto const& c : cases) {
        auto facts = parse_facts(c.text);
        // Stops the test at a text that was read after all, because the next line needs an error
        // to look at.
        ASSERT_FALSE(facts) << c.text;
        EXPECT_TRUE(facts.error().starts_with(c.error)) << c.text << "\n" << facts.error();
    }
}

TEST(OracleFacts, ReadsRecordsInBothForms) {
    // The first "m:door" is a block as an array of its 11 fields, with no states. The second is a
    // record whose one state is an array of nine fields, from hardness 1.5 to the drops, so
    // finding "half=lower" proves both that the short form reads and which entry won. The
    // enchantment value 3000000000 fits 32 bits unsigned but not signed.
    auto text = R"({"tags":{"item":{"c:gems":["minecraft:diamond","other:x","m:ruby","#c:more","bare"]}},
        "blocks":{"m:ruby_block":)" + block_with(std::string(R"({"":)") + k_state + "}") + R"(,
                  "m:door":["class",{},"","m:door",1,1,1,1,null,null,{}],
                  "m:door":)" + block_with(R"({"half=lower":[1.5,0,false,3,null,[],[],null,{"any":{"m:door":1}}]})") + R"(},
        "items":{"m:ruby":{"class":"mod.Ruby","max_stack_size":64,"rarity":"rare","food":null,"unknown":[1,{"x":2}],
                           "components":{"b":1,"a":2,"b":3},"enchantment_value":3000000000,
                           "armor":{"slot":"head","layers":[{"texture":"t","texture_legs":"l"}]}}},
        "recipes":{"m:r1":{"deep":[[1]]},"m:r0":5}} )";
    auto facts = parse_facts(text);
    ASSERT_TRUE(facts) << facts.error();
    auto const& block = facts->blocks.at("m:ruby_block");
    EXPECT_EQ(block.explosion_resistance, 6.0f);
    // On an optional this checks that nothing is held, not that a held value is false. The same
    // goes for `can_occlude`, `food` and `equip_sound` below.
    EXPECT_FALSE(block.block_set_type);
    EXPECT_FALSE(block.wood_type);
    EXPECT_EQ(block.states.at("").hardness, 2.0f);
    EXPECT_EQ(block.states.at("").emission, 15);
    EXPECT_TRUE(block.states.at("").sound->is_null());
    EXPECT_FALSE(block.states.at("").can_occlude);
    // The later of two equal ids is held.
    EXPECT_EQ(facts->blocks.at("m:door").states.at("half=lower").drops.at("any").at("m:door"), 1u);
    auto const& item = facts->items.at("m:ruby");
    EXPECT_FALSE(item.food);
    // Components are a map of entries, so the repeated "b" is not refused: its later value 3 takes
    // the place where "b" first stood, ahead of "a".
    EXPECT_EQ(item.components.dump(), R"({"b":3,"a":2})");
    EXPECT_EQ(item.enchantment_value, 3000000000u);
    ASSERT_TRUE(item.armor);
    // An armor record without `material` reads as an empty string instead of being refused;
    // carry_item relies on this to tell such items from real armour.
    EXPECT_EQ(item.armor->material, "");
    EXPECT_FALSE(item.armor->equip_sound);
    EXPECT_FALSE(item.armor->layers.at(0).dyeable);
    // Just the keys count as recipe ids; the values, here an object and a number, are skipped
    // whatever their shape.
    EXPECT_EQ(facts->recipes, (std::set<std::string>{"m:r0", "m:r1"}));
    EXPECT_TRUE(facts->game_items.empty());

    // Three members drop out: "other:x" has a foreign namespace, the namespace of "#c:more" is
    // "#c", and "bare" has none. The rest keep the file's order.
    EXPECT_EQ(tag_members(*facts, "item", "c:gems", "m"), (std::vector<std::string>{"minecraft:diamond", "m:ruby"}));
    EXPECT_FALSE(tag_members(*facts, "block", "c:gems", "m"));
    EXPECT_TRUE(any_id_with_prefix(*facts, "m:"));
    // "other:x" stands in a tag but is neither a block id nor an item id, so the query does not
    // see it.
    EXPECT_FALSE(any_id_with_prefix(*facts, "other:"));
}

// Facts are read a record at a time where they can be; every shape must read as the
// whole tree reads it, and a refusal still names its place.
TEST(OracleFacts, ReadRecordByRecordAsWhole) {
    // Gives a block whose sound is `depth` arrays one inside the other. Five objects are open
    // around it: the document, the blocks, the block, its states and the state.
    auto state_with_sound = [](std::size_t depth) {
        return block_with(R"({"":{"hardness":1,"emission":1,"requires_tool":true,"map_color_id":1,"sound":)" +
                          std::string(depth, '[') + std::string(depth, ']') + R"(,"outline":[],"collision":[]}})");
    };
    // The shapes that read include items ahead of blocks, an unknown key given twice, a repeated
    // recipe id, and a whole document as an array of tags, blocks and items with the recipes left
    // off. Those refused show that a known key may not repeat even when its values are equal, and
    // that a later entry under an id already read is still checked for its type.
    struct Case {
        std::string text;
        std::size_t blocks;  // when read
        std::string error;   // else the start of the refusal
    } cases[] = {
        // The sound value opens at the sixth level: 122 levels reach the limit of 127.
        {facts_with(R"({"m:a":)" + state_with_sound(122) + "}"), 1, ""},
        {facts_with(R"({"m:a":)" + state_with_sound(123) + "}"), 0, "recursion limit exceeded at line 2 column"},
        {" \n{ \"x\" : [1, {\"y\": 2}], \"items\" : { } ,\"x\":null, \"blocks\" : {\"m:a\" :" + block_with(
             std::string(R"({"":)") + k_state + "}") + "} , \"recipes\":{\"m:r\":1,\"m:r\":2}}\n",
         1, ""},
        {R"([{"item":{}},{"m:a":)" + block_with("{}") + "},{}]", 1, ""},
        {"{\"blocks\":{},\n\"items\":{\"m:i\":\n{\"class\":5}}}", 0, "invalid type: integer `5`, expected a string at line 3 column"},
        {R"({"items":{},"blocks":{"m:a":)" + block_with("{}") + R"(,"m:a":7}})", 0, "invalid type: integer `7`"},
        {R"({"blocks":{},"items":{},"tags":{},"tags":{}})", 0, "duplicate field `tags`"},
    };
    for (auto const& c : cases) {
        // The nested texts are long, so the trace is cut. The first two cases begin alike and are
        // told apart by whether reading was expected.
        SCOPED_TRACE(c.text.substr(0, 120));
        auto facts = parse_facts(c.text);
        // An empty `error` marks a text that must read; `blocks` is compared just for those.
        if (c.error.empty()) {
            ASSERT_TRUE(facts) << facts.error();
            EXPECT_EQ(facts->blocks.size(), c.blocks);
        } else {
            ASSERT_FALSE(facts);
            EXPECT_TRUE(facts.error().starts_with(c.error)) << facts.error();
        }
    }
}

TEST(OracleFacts, Queries) {
    std::vector<std::string> chain{"mod.Door", "net.minecraft.world.level.block.DoorBlock", "net.minecraft.X"};
    // The modded class in front is passed over, and the search ends at the first match, not at the
    // later "net.minecraft.X".
    EXPECT_EQ(first_vanilla_class(chain), "net.minecraft.world.level.block.DoorBlock");
    EXPECT_EQ(first_vanilla_class(std::vector<std::string>{"mod.A"}), "");
    EXPECT_EQ(normalise_state_key("waterlogged=false,facing=north"), "facing=north,waterlogged=false");
    EXPECT_EQ(normalise_state_key(""), "");
    // "bad" has no '=' and ends the reading, so "open=true" behind it is lost.
    EXPECT_EQ(state_key_properties("half=lower,facing=north,bad,open=true"),
              (std::set<std::pair<std::string, std::string>>{{"facing", "north"}, {"half", "lower"}}));
    EXPECT_TRUE(state_key_properties("").empty());
    // The last two ids show that an id without a namespace is not kept and that letter case
    // counts.
    for (auto [id, kept] : {std::pair{"minecraft:iron_helmet", true}, {"mymod:gem", true}, {"othermod:gem", false},
                            {"gem", false}, {"MyMod:gem", false}}) {
        EXPECT_EQ(is_vanilla_or_own_id("mymod", id), kept) << id;
    }
}

// States that hold the same sound or shape share one copy of it; values that print
// apart (2 and 2.0, 0.0 and -0.0, keys in another order) stay apart.
TEST(OracleFacts, EqualStateValuesAreHeldOnce) {
    // The collision is the same empty array each time, so that states which differ in outline and
    // sound still have one value in common.
    auto state = [](std::string const& outline, std::string const& sound) {
        return R"({"hardness":1,"emission":0,"requires_tool":false,"map_color_id":0,"sound":)" + sound +
               R"(,"outline":)" + outline + R"(,"collision":[]})";
    };
    // States "a" and "b" are equal. "c" writes 1.0 for 1 and swaps the sound's keys, "d" has -0.0
    // and 2.0, and "e" has 0.0 and a null sound.
    auto text = facts_with(R"({"m:a":)" +
                           block_with(R"({"a":)" + state("[[0,0,0,1,0.5,1]]", R"({"v":1,"p":2})") + R"(,"b":)" +
                                      state("[[0,0,0,1,0.5,1]]", R"({"v":1,"p":2})") + R"(,"c":)" +
                                      state("[[0,0,0,1.0,0.5,1]]", R"({"p":2,"v":1})") + R"(,"d":)" +
                                      state("[[0,0,0,1,-0.0,1]]", R"({"v":1,"p":2.0})") + R"(,"e":)" +
                                      state("[[0,0,0,1,0.0,1]]", "null") + "}") +
                           "}");
    auto facts = parse_facts(text);
    ASSERT_TRUE(facts) << facts.error();
    auto const& states = facts->blocks.at("m:a").states;
    // Taking the address of what the handle refers to compares identity, where comparing the
    // values would pass for two equal copies.
    EXPECT_EQ(&*states.at("a").outline, &*states.at("b").outline);
    EXPECT_EQ(&*states.at("a").sound, &*states.at("b").sound);
    // Sharing goes by single value, not by whole state: "a" and "e" differ in outline and sound
    // yet hold one collision.
    EXPECT_EQ(&*states.at("a").collision, &*states.at("e").collision);
    for (auto const* other : {"c", "d", "e"}) {
        SCOPED_TRACE(other);
        EXPECT_NE(&*states.at("a").outline, &*states.at(other).outline);
        EXPECT_NE(&*states.at("a").sound, &*states.at(other).sound);
    }
    // These outlines differ just in the sign of a zero, which a plain comparison of numbers calls
    // equal.
    EXPECT_NE(&*states.at("d").outline, &*states.at("e").outline);
    // The printed text shows that each state kept its own spelling and was not handed a near-equal
    // value from another state.
    EXPECT_EQ(states.at("c").outline->dump(), "[[0,0,0,1.0,0.5,1]]");
    EXPECT_EQ(states.at("d").outline->dump(), "[[0,0,0,1,-0.0,1]]");
    EXPECT_EQ(states.at("e").outline->dump(), "[[0,0,0,1,0.0,1]]");
    EXPECT_EQ(states.at("c").sound->dump(), R"({"p":2,"v":1})");
}

}  // namespace
}  // namespace varneth::port_pack::oracle
