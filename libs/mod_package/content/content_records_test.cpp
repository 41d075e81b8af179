/*
 * Exercises the content record readers on small JSON texts written in place, from three angles. A
 * table pairs each text with its exact refusal or "ok"; for it, readers with different result
 * types are reduced to one function type and the position is cut from the message. A second test
 * checks those positions, and a last one checks the values that an accepted text yields: defaults,
 * map order, repeated map keys and a number too large for a float. The tests share no state, so
 * they can run in any order.
 */
#include "mod_package/content/content_records.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace varneth::mod_package::content {
namespace {

// The refusal without its place in the text, or "ok".
template <class T>
std::string outcome(Result<T> const& result) {
    // A success is reduced to one word, so the table shows only that a text is accepted; values
    // are looked at in the last test.
    if (result) {
        return "ok";
    }
    auto text = result.error();
    auto at = text.rfind(" at line ");
    return at == std::string::npos ? text : text.substr(0, at);
}

using Parse = std::string (*)(std::string_view);

// Takes the reader as a template argument, so each instantiation is an ordinary function that fits
// the `Parse` pointer. That hides the reader's own result type and lets one array hold cases for
// all seven text readers.
template <auto Reader>
std::string parse_outcome(std::string_view text) {
    return outcome(Reader(text));
}

// Short names for the first column of the table. The locals `block`, `item` and `menu` of the last
// test hide three of them there.
constexpr Parse block = parse_outcome<parse_block_file>;
constexpr Parse shapes = parse_outcome<parse_vanilla_block_shapes>;
constexpr Parse item = parse_outcome<parse_item_file>;
constexpr Parse fluid = parse_outcome<parse_fluid_file>;
constexpr Parse tab = parse_outcome<parse_creative_tab_file>;
constexpr Parse effect = parse_outcome<parse_mob_effect>;
constexpr Parse menu = parse_outcome<parse_menu_type>;

TEST(ContentRecords, ReadOrRefuse) {
    // The 24 keys in the order of `BlockFile`'s fields, as the message for an unknown key lists
    // them. A new field changes this list and also the rows that say "with 24 elements".
    std::string const block_keys =
        "`template`, `properties`, `shapes`, `collision_shapes`, `outline_context_shapes`, "
        "`collision_context_shapes`, `interaction_shapes`, `state_light`, `state_properties`, `default_state`, "
        "`connects_to`, `thickness`, `wood_type`, `wall_block`, `attachment_direction`, `sign_text_color`, "
        "`sign_text_glow`, `base_block`, `item`, `open_sound`, `close_sound`, `block_item`, `pick_item`, "
        "`components`";
    // `null` isn't a way to ask for a default: `item` may be left out, yet `"item": null` is
    // refused, as is `"bucket": null` in a fluid's `world`. The optional `shapes` and `thickness`
    // accept it.
    struct Case {
        // Variants report failures in different ways. A `random_ticks` that fits neither form gets
        // one general message without the inner cause. A context shape with a `clip` key is judged
        // as a box, so `default` beside it is unknown, while the value `3` is reported against
        // `StateValues`. An unknown `push_reaction` has its field name in front of the message,
        // unlike `rarity` and `arm_pose`.
        Parse parse;
        // Integers are held to the width of their field and nothing narrower: a state light of 16
        // passes, 256 doesn't, and `slots` takes 300 but not 65536. `16.0` is refused as a stack
        // size because it is written as a floating point number, though its value is whole. The
        // nesting row puts 127 brackets inside the file's object, which makes 128 levels.
        std::string text;
        // The length in an array refusal is the index, from 0, of the first value that is needed
        // but not there, not the number given. A block's `["a"]` gives 2 because `properties` at 1
        // may be left off while `shapes` at 2 may not; with eight values, indexes 8 to 13 may be
        // left off and `attachment_direction` at 14 may not. So a field that is optional as a key
        // can still be required in the array form.
        std::string expected;
    } cases[] = {
        // Blocks.
        {block, R"({"template": "minecraft:stone"})", "ok"},
        {block, "{}", "missing field `template`"},
        {block, R"({"template": null})", "invalid type: null, expected a string"},
        {block, R"({"template": "a", "item": null})", "invalid type: null, expected a boolean"},
        {block, R"({"template": "a", "shapes": null, "thickness": null})", "ok"},
        {block, R"({"Template": "a"})", "unknown field `Template`, expected one of " + block_keys},
        {block, R"({"template": "a", "shapes": {}, "shapes": {}})", "duplicate field `shapes`"},
        {block, R"({"template": "a", "properties": {"light": 255}})", "ok"},
        {block, R"({"template": "a", "properties": {"light": 256}})", "invalid value: integer `256`, expected u8"},
        {block, R"({"template": "a", "properties": {"light": -1}})", "invalid value: integer `-1`, expected u8"},
        {block, R"({"template": "a", "properties": {"light": 7.5}})",
         "invalid type: floating point `7.5`, expected u8"},
        {block, R"({"template": "a", "properties": {"push_reaction": "IMMOVEABLE"}})", "ok"},
        {block, R"({"template": "a", "properties": {"push_reaction": {"IMMOVEABLE": null}}})", "ok"},
        {block, R"({"template": "a", "properties": {"push_reaction": "IMMOVABLE"}})",
         "push_reaction: unknown variant `IMMOVABLE`, expected one of `PUSH_PULL`, `PUSH`, `POPPED`, `IMMOVEABLE`, "
         "`IGNORE_ENTITY`"},
        {block, R"({"template": "a", "properties": {"push_reaction": "push_pull"}})",
         "push_reaction: unknown variant `push_pull`, expected one of `PUSH_PULL`, `PUSH`, `POPPED`, `IMMOVEABLE`, "
         "`IGNORE_ENTITY`"},
        {block, R"({"template": "a", "shapes": {"default": [[0, 0, 0, 1, 1]]}})",
         "invalid length 5, expected an array of length 6"},
        {block, R"({"template": "a", "shapes": {"default": [[0, 0, 0, 1, 1, 1, 1]]}})", "trailing characters"},
        {block, R"(["a"])", "invalid length 2, expected struct BlockFile with 24 elements"},
        {block, R"(["a", null, null, null, {}, {}, null, null])",
         "invalid length 14, expected struct BlockFile with 24 elements"},
        {item, "[1, null, null, {}, null, null, null]", "invalid type: integer `1`, expected a string"},
        {block, "5", "invalid type: integer `5`, expected struct BlockFile"},
        {block, R"({"template": "a", "properties": [1, 2, 3]})",
         "invalid length 3, expected struct BlockProperties with 13 elements"},
        {block, R"({"template": "a", "properties": [null, null, null, null, null, null, null, null, null, null]})",
         "ok"},
        {block, R"({"template": "a", "outline_context_shapes": {"hand": {}}})",
         "unknown variant `hand`, expected one of `item`, `player`, `living`, `other`"},
        {block, R"({"template": "a", "properties": {"hardness": 1e39}})", "ok"},
        {block, R"({"template": "a", "state_light": {"default": 256}})", "invalid value: integer `256`, expected u8"},
        {block, R"({"template": "a", "state_light": {"default": 16}})", "ok"},
        {block, R"({"template": "a", "state_light": {"property": "facing", "extra": 1}})",
         "unknown field `extra`, expected one of `property`, `properties`, `values`, `default`"},
        {block, R"({"template": "a", "state_light": ["", [], {}]})",
         "invalid length 3, expected struct StateValues with 4 elements"},
        {block, R"({"template": "a", "state_properties": {"p": {"type": "boolean", "values": ["a"]}}})", "ok"},
        {block, R"({"template": "a", "state_properties": {"p": {"values": ["a"], "type": "enum", "note": 1}}})", "ok"},
        {block, R"({"template": "a", "state_properties": {"p": {"type": "enum"}}})", "missing field `values`"},
        {block, R"({"template": "a", "state_properties": {"p": {"type": "Enum", "values": []}}})",
         "unknown variant `Enum`, expected `boolean` or `enum`"},
        {block, R"({"template": "a", "state_properties": {"p": {"values": []}}})", "missing field `type`"},
        {block, R"({"template": "a", "properties": {"random_ticks": {"property": "age", "values": ["0"]}}})", "ok"},
        {block, R"({"template": "a", "properties": {"random_ticks": {"property": "age"}}})",
         "data did not match any variant of untagged enum RandomTicks"},
        {block, R"({"template": "a", "properties": {"random_ticks": "yes"}})",
         "data did not match any variant of untagged enum RandomTicks"},
        {block, R"({"template": "a", "components": {"x": [1, 2.5, {"y": null}]}})", "ok"},
        {block, R"({"template": "a", "components": )" + std::string(127, '[') + std::string(127, ']') + "}",
         "recursion limit exceeded"},
        // Vanilla block shapes.
        {shapes, "{}", "missing field `blocks`"},
        {shapes, R"({"blocks": [], "outline_context_shapes": {"item": {"clip": [0, 0, 0, 1, 1, 1]}}})", "ok"},
        {shapes, R"({"blocks": [], "outline_context_shapes": {"item": {"clip": [0, 0, 0, 1, 1, 1], "default": []}}})",
         "unknown field `default`, expected `clip`"},
        {shapes, R"({"blocks": [], "outline_context_shapes": {"item": {"clip": [0, 0, 0, 1, 1]}}})",
         "invalid length 5, expected an array of length 6"},
        {shapes, R"({"blocks": [], "outline_context_shapes": {"item": 3}})",
         "invalid type: integer `3`, expected struct StateValues"},
        {shapes, "[]", "invalid length 0, expected struct VanillaBlockShapes with 3 elements"},
        // Items.
        {item, R"({"template": "minecraft:stick"})", "ok"},
        {item, "{}", "missing field `template`"},
        {item, R"({"template": null})", "invalid type: null, expected a string"},
        {item, R"({"template": "a", "max_stack_size": 255})", "ok"},
        {item, R"({"template": "a", "max_stack_size": 256})", "invalid value: integer `256`, expected u8"},
        {item, R"({"template": "a", "max_stack_size": 16.0})", "invalid type: floating point `16.0`, expected u8"},
        {item, R"({"template": "a", "arm_pose": {"bow_and_arrow": null}})", "ok"},
        {item, R"({"template": "a", "arm_pose": "BOW_AND_ARROW"})",
         "unknown variant `BOW_AND_ARROW`, expected one of `empty`, `item`, `block`, `bow_and_arrow`, "
         "`crossbow_hold`, `crossbow_charge`, `throw_trident`, `toot_horn`, `spyglass`, `spear`, `brush`"},
        {item, R"({"template": "a", "rarity": {"epic": 1}})", "invalid type: integer `1`, expected unit variant"},
        {item, R"({"template": "a", "rarity": "EPIC"})",
         "unknown variant `EPIC`, expected one of `common`, `uncommon`, `rare`, `epic`"},
        {item, R"({"Template": "a"})",
         "unknown field `Template`, expected one of `template`, `max_stack_size`, `rarity`, `components`, "
         "`crafting_remainder`, `block`, `arm_pose`"},
        {item, R"(["a", null, null, {}, null, null, null])", "ok"},
        {item, R"(["a"])", "invalid length 1, expected struct ItemFile with 7 elements"},
        {item, R"(["a", null, null, {}, null, null, null, 1])", "trailing characters"},
        // Fluids, tabs, effects, menus.
        {fluid, "{}", "ok"},
        {fluid, R"({"tint": 4294967295, "world": {}})", "ok"},
        {fluid, R"({"tint": -1})", "invalid value: integer `-1`, expected u32"},
        {fluid, R"({"world": []})", "ok"},
        {fluid, R"({"world": {"bucket": null}})", "invalid type: null, expected a boolean"},
        {fluid, "[null, null]", "invalid length 2, expected struct FluidFile with 3 elements"},
        {tab, R"({"title": "t", "icon": "m:x"})", "missing field `items`"},
        {tab, R"({"title": "t", "icon": "m:x", "items": []})", "ok"},
        {effect, R"({"category": "HARMFUL", "color": 1})",
         "unknown variant `HARMFUL`, expected one of `beneficial`, `harmful`, `neutral`"},
        {effect, R"({"category": "harmful", "color": 1, "sort_order": -5})", "ok"},
        {effect, R"({"category": "harmful"})", "missing field `color`"},
        {menu, R"({"slots": 9})", "ok"},
        {menu, R"({"slots": 65536})", "invalid value: integer `65536`, expected u16"},
        {menu, R"({"slots": 300})", "ok"},
        {menu, R"({"slots": 9, "crafting": {"grid": 1}})", "missing field `result`"},
        {menu, R"({"slots": 9, "links": {"from": 1}})", "missing field `count`"},
        {menu, R"({"slots": 9, "links": {"from": 1, "to": 2}})", "unknown field `to`, expected `from` or `count`"},
        {menu, "[]", "invalid length 0, expected struct MenuType with 5 elements"},
        {menu, "[9, 0, [2, 2], null, null]", "ok"},
    };
    for (auto const& c : cases) {
        // Every row fails at the same source line, so the trace adds the JSON text that tells
        // which one it was.
        SCOPED_TRACE(c.text);
        // `EXPECT_EQ` lets the loop go on after a mismatch, so one run reports all the rows that
        // differ.
        EXPECT_EQ(c.parse(c.text), c.expected);
    }
}

TEST(ContentRecords, RefusalsPointIntoTheText) {
    EXPECT_EQ(parse_block_file("{\n  \"template\": \"a\",\n  \"item\": 3\n}").error(),
              "invalid type: integer `3`, expected a boolean at line 3 column 11");
    // Only the first 20 characters are compared, which leaves out the list of known keys; the
    // table has it in full.
    EXPECT_EQ(parse_item_file("{\"Template\": 1}").error().substr(0, 20), "unknown field `Templ");
    // An unknown key is reported at its own opening quote, not at its value in column 14.
    EXPECT_TRUE(parse_item_file("{\"Template\": 1}").error().ends_with(" at line 1 column 2"));
    // A key is known to be missing only once the object ends, so the position is the closing
    // brace, character 23.
    EXPECT_EQ(parse_mob_effect("{\"category\": \"neutral\"}").error(), "missing field `color` at line 1 column 23");
    // An array form that runs out stops at its end; one too long at its first value too many.
    EXPECT_EQ(parse_item_file(R"(["a"])").error(), "invalid length 1, expected struct ItemFile with 7 elements at line 1 column 5");
    // Seven values fill the item record; the eighth, `1`, stands at column 41, just before the
    // closing bracket.
    EXPECT_EQ(parse_item_file(R"(["a", null, null, {}, null, null, null, 1])").error(), "trailing characters at line 1 column 41");
}

TEST(ContentRecords, DefaultsAndMapsAsRead) {
    // A repeated field refuses a record, but the names inside `state_properties` are the keys of a
    // map, and there a repeat is accepted.
    auto block = parse_block_file(
                     R"({"template": "minecraft:stone",
                         "state_properties": {"b": {"type": "boolean"}, "a": {"type": "boolean"},
                                              "b": {"type": "enum", "values": ["x"]}},
                         "outline_context_shapes": {"other": {}, "item": {}},
                         "properties": {"hardness": 1e39}})")
                     .value();
    // No `item` key was written, so the field keeps its default of true.
    EXPECT_TRUE(block.item);
    EXPECT_TRUE(block.default_state.empty());
    EXPECT_TRUE(block.components.empty());
    ASSERT_EQ(block.state_properties.size(), 2u);
    // `std::map` sorts its keys, so the order of the file is lost: `a` comes first though `b` was
    // written first.
    EXPECT_EQ(block.state_properties.begin()->first, "a");
    // The later `b` replaced the boolean one.
    EXPECT_EQ(block.state_properties.at("b").kind, StateProperty::Kind::Enum);
    // An enum key sorts by its place in the declaration, where `Item` precedes `Other`.
    EXPECT_EQ(block.outline_context_shapes.begin()->first, ShapeContext::Item);
    // The largest float is about 3.4e38, so 1e39 becomes infinity instead of a refusal, and code
    // that uses a hardness can meet that value.
    EXPECT_TRUE(std::isinf(*block.properties.hardness));
    // An absent optional stays unset, which keeps it apart from a written light of 0.
    EXPECT_FALSE(block.properties.light);

    // Component names are map keys too, so the second `b` takes the place of the first, and its
    // type changes from number to string.
    auto item = parse_item_file(R"({"template": "a", "components": {"b": 1, "a": 2.0, "b": "x"}})").value();
    ASSERT_EQ(item.components.size(), 2u);
    EXPECT_EQ(item.components.begin()->first, "a");
    // 2.0 has to stay a floating point number; an integer 2 would no longer be the component as
    // written.
    EXPECT_TRUE(item.components.at("a").is_number_float());
    EXPECT_EQ(item.components.at("b"), "x");

    // An empty object still makes a `world`, filled with the defaults of `WorldFluid`.
    auto world = parse_fluid_file(R"({"world": {}})").value().world.value();
    EXPECT_EQ(world.tick_delay, 5);
    EXPECT_EQ(world.drop_off, 1);
    EXPECT_EQ(world.slope_find_distance, 4);
    EXPECT_FALSE(world.source_conversion);
    EXPECT_TRUE(world.bucket);

    // `size` is left out of `crafting` and becomes 3. `results` is a plain list, so a slot given
    // twice stays twice.
    auto menu = parse_menu_type(R"({"slots": 9, "crafting": {"grid": 1, "result": 0}, "results": [2, 2]})").value();
    EXPECT_EQ(menu.crafting->size, 3);
    EXPECT_EQ(menu.results.size(), 2u);
    EXPECT_EQ(menu.data_slots, 0);

    // This reader takes a parsed value, not text, and has to accept the one-key object form as
    // well as the bare word.
    EXPECT_EQ(rarity_from_value(nlohmann::ordered_json::parse(R"({"epic": null})")).value(), Rarity::Epic);
    EXPECT_FALSE(rarity_from_value(nlohmann::ordered_json(3)));
}

}  // namespace
}  // namespace varneth::mod_package::content
