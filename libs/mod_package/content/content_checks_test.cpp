/*
 * Feeds small JSON texts through the content parsers and compares what the value checks say with
 * an expected line, "ok" meaning that no rule objected. Each test is a table of rows: a row's text
 * is parsed, the resulting record goes to one check, and message_outcome turns the answer into a
 * plain string. A row therefore has to be JSON the parser accepts, since only the value rules are
 * under test. A check stops at its first failure, so rows that break two rules also pin down which
 * rule speaks first. No state passes between rows or tests.
 */
#include "mod_package/content/content_checks.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace varneth::mod_package::content {
namespace {

// Folds success and failure into one string, so a table needs a single expected column and a
// mismatch prints the message that came back instead.
std::string message_outcome(std::optional<std::string> const& message) { return message.value_or("ok"); }

// The block check of a block file given as the members after "template".
std::string block_outcome(std::string_view template_id, std::string_view members) {
    // Doubled braces are fmt's escape for a literal brace. The separator is added only when there
    // are members, because a trailing comma would not be JSON: no members gives {"template":
    // "minecraft:stone"}, while "thickness": 4 gives {"template": "minecraft:stone", "thickness":
    // 4}.
    auto text = fmt::format(R"({{"template": "{}"{}{}}})", template_id, members.empty() ? "" : ", ", members);
    // The block is checked as m:b in every row, so a rule that depends on the block's own
    // identifier sees that one name throughout.
    return message_outcome(check_block_file("m:b", parse_block_file(text).value()));
}

// Limits are tested from both sides where it matters: friction 2 passes and 2.0001 fails,
// map_color 61 passes and 62 fails. Hardness has a gap, with -1 allowed and -0.5 refused, while
// -0.0 compares equal to zero and passes. The number 1e39 is larger than a float can hold and gets
// the "are numbers" line. A stack size of 64.0 is refused although it equals 64, since the
// component must be written as an integer.
TEST(ContentChecks, BlockValueRules) {
    // A unit box as JSON text, spliced into the facing row to show that a well-formed shape passes
    // the whole block check.
    std::string const box = "[0, 0, 0, 1, 1, 1]";
    // Order matters in several rows. "Cherry" is misspelled in both of its rows, yet on
    // minecraft:stone the answer is about the sign template, so that rule runs before the spelling
    // rule. A new rule placed earlier in the check can change which line such a row gets.
    struct Case {
        // A view is enough here because the rows give string literals, which live as long as the
        // program.
        std::string_view template_id;
        // Owns its text, unlike template_id, because the facing row is built by concatenation; a
        // view of that temporary string would dangle by the time the loop reads it.
        std::string members;
        // The complete line, compared character by character, so rewording a message in the checks
        // means changing it here too.
        std::string expected;
    } cases[] = {
        {"minecraft:stone", "", "ok"},
        {"minecraft:", "", "template \"minecraft:\" is not a vanilla block (minecraft:...)"},
        {"minecraft:Stone", "", "template \"minecraft:Stone\" is not a vanilla block (minecraft:...)"},
        {"mymod:stone", "", "template \"mymod:stone\" is not a vanilla block (minecraft:...)"},
        {"minecraft:stone:x", "", "template \"minecraft:stone:x\" is not a vanilla block (minecraft:...)"},
        {"minecraft:stone", R"("properties": {"hardness": -1})", "ok"},
        {"minecraft:stone", R"("properties": {"hardness": -0.0})", "ok"},
        {"minecraft:stone", R"("properties": {"hardness": -0.5})", "hardness is 0 or more, or -1 (unbreakable)"},
        {"minecraft:stone", R"("properties": {"hardness": 1e39})",
         "hardness, explosion_resistance and friction are numbers"},
        {"minecraft:stone", R"("properties": {"friction": 2})", "ok"},
        {"minecraft:stone", R"("properties": {"friction": 2.0001})", "friction is 0 to 2"},
        {"minecraft:stone", R"("properties": {"light": 16})", "light is 0 to 15"},
        {"minecraft:stone", R"("properties": {"map_color": 61})", "ok"},
        {"minecraft:stone", R"("properties": {"map_color": 62})", "map_color is a MapColor id, 0 to 61"},
        {"minecraft:stone", R"("state_light": {"property": "age", "values": {"0": 3, "1,2": 5}})",
         "invalid state_light key \"1,2\": one value per property"},
        {"minecraft:stone", R"("state_light": {"property": "age", "values": {"0": 16}})",
         "state_light values are integers 0 to 15"},
        {"minecraft:stone", R"("state_light": {"properties": ["a", "a"], "default": 1})",
         "state_light needs distinct properties and values, or a default"},
        {"minecraft:stone", R"("state_light": {"property": "age"})",
         "state_light needs distinct properties and values, or a default"},
        {"minecraft:stone", R"("state_properties": {"lit": {"type": "boolean"}})", "ok"},
        {"minecraft:stone", R"("state_properties": {"p": {"type": "enum", "values": ["on", "on"]}})",
         "state property \"p\": value \"on\" repeats"},
        {"minecraft:stone", R"("state_properties": {"p": {"type": "enum", "values": ["On"]}})",
         "state property \"p\": value \"On\" is lower case letters, digits and underscores"},
        {"minecraft:stone", R"("state_properties": {"p": {"type": "enum", "values": []}})",
         "state property \"p\" needs a value"},
        {"minecraft:stone",
         R"("state_properties": {"age": {"type": "enum", "values": ["0"]}}, "properties": {"random_ticks": {"property": "age", "values": []}})",
         "random_ticks needs values of the block's own state property \"age\" (state_properties)"},
        {"minecraft:stone",
         R"("state_properties": {"age": {"type": "enum", "values": ["0"]}}, "properties": {"random_ticks": {"property": "age", "values": ["7"]}})",
         "random_ticks needs values of the block's own state property \"age\" (state_properties)"},
        {"minecraft:stone",
         R"("state_properties": {"lit": {"type": "boolean"}}, "properties": {"random_ticks": {"property": "lit", "values": ["true"]}})",
         "ok"},
        {"minecraft:stone", R"("components": {"minecraft:max_stack_size": 64})", "ok"},
        {"minecraft:stone", R"("components": {"minecraft:max_stack_size": 64.0})",
         "component \"minecraft:max_stack_size\" is an integer 1 to 99"},
        {"minecraft:stone", R"("components": {"minecraft:max_stack_size": 100})",
         "component \"minecraft:max_stack_size\" is an integer 1 to 99"},
        {"minecraft:stone", R"("components": {"minecraft:rarity": {"epic": null}})", "ok"},
        {"minecraft:stone", R"("components": {"minecraft:rarity": "legendary"})",
         "component \"minecraft:rarity\" is common, uncommon, rare or epic"},
        {"minecraft:stone", R"("components": {"!minecraft:food": {}})", "ok"},
        {"minecraft:stone", R"("components": {"!minecraft:food": null})",
         "component \"!minecraft:food\": a removal's value is {}"},
        {"minecraft:stone", R"("components": {"food": 1})", "component \"food\" must be namespaced and valid"},
        {"minecraft:stone", R"("item": false, "components": {"minecraft:food": 1})",
         "item is false, so the block has no item to take components"},
        {"minecraft:chorus_plant", R"("connects_to": "minecraft:logs", "thickness": 2)", "ok"},
        {"minecraft:chorus_plant", R"("connects_to": "minecraft:logs", "thickness": 15)",
         "thickness is 2 to 14 pixels"},
        {"minecraft:chorus_plant",
         R"("connects_to": "minecraft:logs", "thickness": 4, "shapes": {"default": []})",
         "thickness sets the shapes, so a block has one or the other"},
        {"minecraft:stone", R"("connects_to": "minecraft:logs")",
         "connects_to needs template minecraft:chorus_plant (a PipeBlock)"},
        {"minecraft:stone", R"("thickness": 4)", "thickness is a connecting block's (connects_to)"},
        {"minecraft:oak_sign", R"("wood_type": "cherry")", "ok"},
        {"minecraft:oak_sign", R"("wood_type": "Cherry")", "wood_type is a name, or namespace:path, in lower case"},
        {"minecraft:stone", R"("wood_type": "Cherry")", "wood_type needs a vanilla sign template"},
        {"minecraft:oak_sign", R"("sign_text_color": "teal")",
         "sign_text_color is a DyeColor name, such as white or light_blue"},
        {"minecraft:oak_hanging_sign", R"("wall_block": "m:w", "attachment_direction": "up")", "ok"},
        {"minecraft:oak_sign", R"("wall_block": "m:w", "attachment_direction": "up")",
         "attachment_direction must match the sign template"},
        {"minecraft:oak_sign", R"("wall_block": "m:w", "attachment_direction": "down")", "ok"},
        {"minecraft:oak_hanging_sign", R"("wall_block": "m:w", "attachment_direction": "down")",
         "attachment_direction must match the sign template"},
        {"minecraft:stone", R"("wall_block": "m:w", "attachment_direction": "up")", "ok"},
        {"minecraft:oak_sign", R"("wall_block": "m:w", "attachment_direction": "left")",
         "attachment_direction needs wall_block and must be \"down\" or \"up\""},
        {"minecraft:oak_sign", R"("attachment_direction": "down")",
         "attachment_direction needs wall_block and must be \"down\" or \"up\""},
        {"minecraft:oak_wall_sign", R"("wall_block": "m:w")",
         "wall_block needs a standing or ceiling sign, not a wall sign"},
        {"minecraft:stone", R"("block_item": "none", "item": false)",
         "block_item is an item id; a block with no item is \"item\": false"},
        {"minecraft:stone", R"("block_item": "m:x")",
         "block_item is the item this block yields instead of its own, and item is true"},
        {"minecraft:stone", R"("open_sound": "m:open")",
         "open_sound needs a fence gate template (minecraft:*_fence_gate), not minecraft:stone"},
        {"minecraft:oak_fence_gate", R"("close_sound": "Open")",
         "close_sound \"Open\" is a sound event id, namespace:path"},
        {"minecraft:farmland", R"("base_block": "m:dirt")", "ok"},
        {"minecraft:stone", R"("base_block": "m:dirt")", "base_block needs template minecraft:farmland"},
        {"minecraft:stone", R"("shapes": {"property": "facing", "values": {"north": [)" + box + "]}}", "ok"},
        {"minecraft:stone", R"("collision_shapes": {"property": "facing", "values": {"north,top": []}})",
         "invalid shapes key \"north,top\": one value per property"},
    };
    // A failed EXPECT_EQ does not end the test, so one run reports all rows that differ.
    for (auto const& c : cases) {
        // Names the row by its members alone. The rows about the template have none and share an
        // empty trace; their expected lines, which quote the template, tell them apart.
        SCOPED_TRACE(c.members);
        EXPECT_EQ(block_outcome(c.template_id, c.members), c.expected);
    }
}

// Covers the shape rules apart from the rest of the block. A box may be flat, as [0, 0, 0, 0, 1,
// 1] passes, but [1, 0, 0, 0, 1, 1] has a bound out of order and fails. An empty list of boxes is
// a valid shape, and an empty "properties" list is accepted when a default is given but refused
// without one.
TEST(ContentChecks, ShapeValueRules) {
    auto shapes_outcome = [](std::string_view text) {
        // The run of braces at the end reads as the placeholder followed by one escaped closing
        // brace, so the row's text becomes the value of "shapes".
        auto block = parse_block_file(fmt::format(R"({{"template": "minecraft:stone", "shapes": {}}})", text));
        // Calls the shape check directly, so no other block rule can answer first. The dereference
        // relies on the parsed block having shapes, which holds because the text above always
        // writes that member.
        return message_outcome(check_shape_values(*block.value().shapes));
    };
    // Sixteen boxes with the list left open, so that rows can finish it differently: closing it at
    // once gives 16 boxes, the limit, and adding one more box before closing gives 17, which is
    // refused.
    std::string sixteen = "[";
    for (int index = 0; index < 16; ++index) {
        // Index 0 gets no comma and the later ones do, which keeps the list valid JSON.
        sixteen += std::string(index ? ", " : "") + "[0, 0, 0, 1, 1, 1]";
    }
    // Both members own their text, since the rows around the limit are joined from pieces at run
    // time.
    struct Case {
        std::string text;
        std::string expected;
    } cases[] = {
        {R"({"default": [[0, 0, 0, 0, 1, 1]]})", "ok"},
        {R"({"default": [[1, 0, 0, 0, 1, 1]]})", "shape needs at most 16 finite boxes with ordered bounds"},
        {R"({"default": )" + sixteen + "]}", "ok"},
        {R"({"default": )" + sixteen + ", [0, 0, 0, 1, 1, 1]]}",
         "shape needs at most 16 finite boxes with ordered bounds"},
        {R"({"default": []})", "ok"},
        {R"({"property": "facing", "properties": ["half"], "values": {"north": []}})",
         "shapes needs distinct properties and values, or a default"},
        {R"({"property": "facing", "values": {"north,": []}})",
         "invalid shapes key \"north,\": one value per property"},
        {R"({"properties": [], "default": []})", "ok"},
        {R"({"properties": []})", "shapes needs distinct properties and values, or a default"},
        {R"({"values": {"a": []}})", "shapes needs distinct properties and values, or a default"},
    };
    for (auto const& c : cases) {
        // The row's JSON is the trace, as several rows expect the same line and could not be told
        // apart by it.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(shapes_outcome(c.text), c.expected);
    }
    // JSON has no infinities, so the non-finite box is built here.
    StateValues<Shape> infinite;
    // Infinity as the fourth number leaves the bounds in order, so only the finiteness rule can
    // refuse this box. It is set as the default because a record with neither values nor a default
    // is refused with a different line.
    infinite.default_value = Shape{{0, 0, 0, INFINITY, 1, 1}};
    EXPECT_EQ(message_outcome(check_shape_values(infinite)), "shape needs at most 16 finite boxes with ordered bounds");
}

// The block list is judged before the shapes: the row with an empty list and the row naming
// oak_fence twice declare no shapes either, yet both get the line about the blocks. A context with
// neither clip nor shapes falls through to the general shape rule, whose message says "shapes"
// even under collision_context_shapes.
TEST(ContentChecks, VanillaBlockShapesRules) {
    struct Case {
        std::string text;
        std::string expected;
    } cases[] = {
        {R"({"blocks": ["minecraft:oak_fence"], "outline_context_shapes": {"item": {"clip": [0, 0, 0, 1, 1, 1]}}})",
         "ok"},
        {R"({"blocks": [], "outline_context_shapes": {}})", "vanilla block shapes name no blocks"},
        {R"({"blocks": ["minecraft:oak_fence", "minecraft:oak_fence"]})", "minecraft:oak_fence is named twice"},
        {R"({"blocks": ["oak_fence"]})", "\"oak_fence\" is not a minecraft: block id"},
        {R"({"blocks": ["minecraft:"]})", "\"minecraft:\" is not a minecraft: block id"},
        {R"({"blocks": ["minecraft:Oak"]})", "\"minecraft:Oak\" is not a minecraft: block id"},
        {R"({"blocks": ["minecraft:oak_fence"]})", "vanilla block shapes declare no outline or collision"},
        {R"({"blocks": ["minecraft:a"], "collision_context_shapes": {"other": {"clip": [1, 0, 0, 0, 1, 1]}}})",
         "clip needs a finite box with ordered bounds"},
        {R"({"blocks": ["minecraft:a"], "collision_context_shapes": {"other": {}}})",
         "shapes needs distinct properties and values, or a default"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(message_outcome(check_vanilla_block_shapes(parse_vanilla_block_shapes(c.text).value())), c.expected);
    }
    // A property made with no arguments counts as boolean, and "false" has to come first. The
    // parentheses around the vector are needed because the macro would otherwise split its
    // arguments at the comma inside the braces.
    EXPECT_EQ(state_value_names(StateProperty{}), (std::vector<std::string>{"false", "true"}));
}

// Rarity and stack size have fields of their own on an item, so the components that would set them
// are refused, and so is the removal form with "!" in front. The block table accepts the same
// components, because there they are the way to set these values.
TEST(ContentChecks, ItemValueRules) {
    struct Case {
        std::string text;
        std::string expected;
    } cases[] = {
        {R"({"template": "minecraft:stick"})", "ok"},
        {R"({"template": "stick"})", "template \"stick\" is not a vanilla item (minecraft:...)"},
        {R"({"template": "minecraft:stick", "block": "Stone"})", "block must be a namespaced block id"},
        {R"({"template": "minecraft:stick", "max_stack_size": 0})", "max_stack_size is 1 to 99"},
        {R"({"template": "minecraft:stick", "max_stack_size": 100})", "max_stack_size is 1 to 99"},
        {R"({"template": "minecraft:stick", "block": "m:lamp"})", "ok"},
        {R"({"template": "minecraft:stick", "block": "minecraft:stone"})", "ok"},
        {R"({"template": "minecraft:stick", "block": "other:lamp"})",
         "block is a vanilla block or a block in this item's namespace"},
        {R"({"template": "minecraft:stick", "components": {"minecraft:rarity": "epic"}})",
         "component \"minecraft:rarity\": set rarity instead"},
        {R"({"template": "minecraft:stick", "components": {"!minecraft:max_stack_size": {}}})",
         "component \"!minecraft:max_stack_size\": set max_stack_size instead"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        // The identifier supplies the namespace that "block" is judged against: m:lamp shares m
        // with m:wand and passes, minecraft:stone passes as vanilla, and other:lamp is neither.
        EXPECT_EQ(message_outcome(check_item_file("m:wand", parse_item_file(c.text).value())), c.expected);
    }
}

// These rules tie two blocks together, so they need the mod's whole list. The standing sign comes
// before its wall block in the rows, which means the partner must be looked up in the full list
// and not just among blocks already seen.
TEST(ContentChecks, WallBlockPairs) {
    auto block = [](std::string_view text) { return parse_block_file(text).value(); };
    // The extra text goes in right after the wall_block value, so it must begin with its own
    // comma.
    auto standing = [&](std::string_view wall, std::string_view extra = "") {
        return block(fmt::format(R"({{"template": "minecraft:oak_sign", "wall_block": "{}"{}}})", wall, extra));
    };
    // Declares "item": false from the start, because a wall block with an item is refused and that
    // line would hide the rule a row is aimed at.
    auto wall_sign = [&](std::string_view extra = "") {
        return block(fmt::format(R"({{"template": "minecraft:oak_wall_sign", "item": false{}}})", extra));
    };
    using Blocks = std::vector<std::pair<std::string, BlockFile>>;
    // When two standing blocks name m:w, the first in load order keeps it and the second is
    // reported, hence m:b in the last row. Text settings are compared by effect: glow set on one
    // side only is a difference, but "black" against an absent colour is not.
    struct Case {
        Blocks blocks;
        std::string expected;
    } cases[] = {
        {{{"m:s", standing("m:w")}, {"m:w", wall_sign()}}, "ok"},
        {{{"m:s", standing("m:s")}}, "m:s: wall_block must be a distinct block"},
        {{{"m:s", standing("m:w")}}, "m:s: wall_block m:w is not one of this mod's blocks"},
        {{{"m:s", standing("m:w")}, {"m:w", block(R"({"template": "minecraft:stone", "item": false})")}},
         "m:s: wall_block m:w needs a template ending in _wall_sign"},
        {{{"m:s", standing("m:w")}, {"m:w", block(R"({"template": "minecraft:oak_wall_sign"})")}},
         "m:s: wall_block m:w shares the primary block's item, so its own \"item\" is false"},
        {{{"m:s", standing("m:w")}, {"m:w", wall_sign(R"(, "pick_item": "m:s")")}},
         "m:s: wall_block m:w picks the primary block's item, so it declares no pick_item"},
        {{{"m:s", standing("m:w", R"(, "sign_text_glow": true)")}, {"m:w", wall_sign()}},
         "m:s: wall_block m:w declares a different sign_text_color or sign_text_glow"},
        {{{"m:s", standing("m:w", R"(, "sign_text_color": "black")")}, {"m:w", wall_sign()}}, "ok"},
        {{{"m:a", standing("m:w")}, {"m:b", standing("m:w")}, {"m:w", wall_sign()}},
         "m:b: wall_block m:w is already paired with m:a"},
    };
    for (auto const& c : cases) {
        // A list of blocks has no text form to print, so the expected line names the row; the two
        // passing rows share the trace "ok".
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(message_outcome(check_wall_blocks(c.blocks)), c.expected);
    }
}

}  // namespace
}  // namespace varneth::mod_package::content
