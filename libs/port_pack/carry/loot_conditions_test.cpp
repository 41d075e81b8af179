// Loot tables, conditions, entity predicates and damage types rewritten into the
// game's layout: each case a file as a mod ships it and the exact tree that comes out,
// keys in order, since that order decides the bytes the carry writes.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "port_pack/carry/conditions.hpp"
#include "port_pack/carry/loot_tables.hpp"

namespace varneth::port_pack::carry {
namespace {

// `before` and `after` are JSON texts; `name` only labels a failure.
struct Rewrite {
    std::string name;
    std::string before;
    std::string after;
};

// Takes any rewrite that works in place on one value, so each function under test shares this
// loop.
void check_rewrites(std::span<Rewrite const> cases, void (*rewrite)(Json&)) {
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto value = Json::parse(c.before);
        rewrite(value);
        // Dumps are compared, not values, so a wrong key order can't slip by. The expected text is
        // parsed and dumped as well, which makes its spacing irrelevant.
        EXPECT_EQ(value.dump(), Json::parse(c.after).dump());
    }
}

// Runs whole tables and single fragments through the same call, since the rewrite has to work at
// whatever depth a pool, entry or function stands.
TEST(LootTables, Upgrade) {
    // A list under `conditions` becomes a single `condition`: one element stands alone, two or
    // none are wrapped in `all_of`, and a value that is no list is dropped. A range such as
    // `{"min":1,"max":3}` gains the uniform type as its last key, also inside a binomial's `p`,
    // while plain numbers stay. Function names keep their spelling (`limit_count` gets no
    // namespace), but condition names gain `minecraft:`. What already stands under `condition` or
    // `modifier` is left alone.
    Rewrite const cases[] = {
        {"empty reference", R"({"type":"minecraft:loot_table","value":"minecraft:empty","weight":1})",
         R"({"type":"minecraft:empty","weight":1})"},
        {"other reference", R"({"type":"minecraft:loot_table","value":"x:y"})", R"({"type":"minecraft:loot_table","value":"x:y"})"},
        {"one condition", R"({"conditions":[{"condition":"survives_explosion"}]})",
         R"({"condition":{"type":"minecraft:survives_explosion"}})"},
        {"two conditions", R"({"conditions":[{"condition":"a"},{"condition":"b"}]})",
         R"({"condition":{"type":"minecraft:all_of","terms":[{"type":"minecraft:a"},{"type":"minecraft:b"}]}})"},
        {"no conditions", R"({"conditions":[]})", R"({"condition":{"type":"minecraft:all_of","terms":[]}})"},
        {"conditions object dropped", R"({"conditions":{"a":1},"x":1})", R"({"x":1})"},
        {"set_count", R"({"functions":[{"function":"minecraft:set_count","count":{"min":1,"max":3}}]})",
         R"({"modifier":[{"count":{"min":1,"max":3,"type":"minecraft:uniform"},"type":"minecraft:set_count"}]})"},
        {"typed function keeps function", R"({"functions":[{"type":"x","function":"y"}]})",
         R"({"modifier":[{"type":"x","function":"y"}]})"},
        {"binomial rolls", R"({"pools":[{"rolls":{"type":"binomial","n":2,"p":{"min":0,"max":1}},"bonus_rolls":1}]})",
         R"({"pools":[{"rolls":{"type":"binomial","n":2,"p":{"min":0,"max":1,"type":"minecraft:uniform"}},"bonus_rolls":1}]})"},
        {"limit_count", R"({"functions":[{"function":"limit_count","limit":{"min":{"min":0,"max":1}}}]})",
         R"({"modifier":[{"limit":{"min":{"min":0,"max":1,"type":"minecraft:uniform"}},"type":"limit_count"}]})"},
        {"already the game's layout", R"({"condition":{"conditions":[]},"modifier":[{"function":"f"}],"pools":[]})",
         R"({"condition":{"conditions":[]},"modifier":[{"function":"f"}],"pools":[]})"},
        {"at every depth",
         R"({"pools":[{"rolls":1,"entries":[{"type":"minecraft:alternatives","children":[{"type":"item","functions":[{"function":"set_damage","damage":{"min":0,"max":1}}]}]}]}]})",
         R"({"pools":[{"rolls":1,"entries":[{"type":"minecraft:alternatives","children":[{"type":"item","modifier":[{"damage":{"min":0,"max":1,"type":"minecraft:uniform"},"type":"set_damage"}]}]}]}]})"},
    };
    check_rewrites(cases, upgrade_loot_table);
}

// Covers four entry points that build on the same condition and predicate rewrites; each has its
// own table, because the same JSON means different things to them.
TEST(Conditions, Upgrade) {
    // A reference shrinks to the bare id it names. A tool match becomes a named predicate only if
    // that loses nothing: shears alone qualify, but a second item or a count keeps the full form.
    // Silk touch with no levels or a minimum of 1 asks for no more than having the enchantment,
    // whereas a minimum of 2 or a maximum narrows it and must stay. In the last case `predicate`
    // comes out ahead of `entity`: the last key takes the place of the removed `condition`, and
    // `type` is added at the end.
    Rewrite const cases[] = {
        {"reference", R"({"condition":"minecraft:reference","name":"x:y"})", R"("x:y")"},
        {"inverted", R"({"condition":"inverted","term":{"condition":"killed_by_player"}})",
         R"({"term":{"type":"minecraft:killed_by_player"},"type":"minecraft:inverted"})"},
        {"shears", R"({"condition":"minecraft:match_tool","predicate":{"items":"minecraft:shears"}})", R"("minecraft:tool/can_shear")"},
        {"shears list", R"({"condition":"match_tool","predicate":{"items":["minecraft:shears"]}})", R"("minecraft:tool/can_shear")"},
        {"two items", R"({"type":"minecraft:match_tool","predicate":{"items":["minecraft:shears","x:y"]}})",
         R"({"type":"minecraft:match_tool","predicate":{"items":["minecraft:shears","x:y"]}})"},
        {"shears and count", R"({"type":"minecraft:match_tool","predicate":{"items":"minecraft:shears","count":1}})",
         R"({"type":"minecraft:match_tool","predicate":{"items":"minecraft:shears","count":1}})"},
        {"silk touch min 1", R"({"type":"minecraft:match_tool","predicate":{"predicates":{"minecraft:enchantments":[{"enchantments":"minecraft:silk_touch","levels":{"min":1}}]}}})",
         R"("minecraft:tool/can_silk_touch")"},
        {"silk touch no levels", R"({"type":"minecraft:match_tool","predicate":{"predicates":{"minecraft:enchantments":[{"enchantments":"minecraft:silk_touch"}]}}})",
         R"("minecraft:tool/can_silk_touch")"},
        {"silk touch min 2", R"({"type":"minecraft:match_tool","predicate":{"predicates":{"minecraft:enchantments":[{"enchantments":"minecraft:silk_touch","levels":{"min":2}}]}}})",
         R"({"type":"minecraft:match_tool","predicate":{"predicates":{"minecraft:enchantments":[{"enchantments":"minecraft:silk_touch","levels":{"min":2}}]}}})"},
        {"silk touch max", R"({"type":"minecraft:match_tool","predicate":{"predicates":{"minecraft:enchantments":[{"enchantments":"minecraft:silk_touch","levels":{"max":1}}]}}})",
         R"({"type":"minecraft:match_tool","predicate":{"predicates":{"minecraft:enchantments":[{"enchantments":"minecraft:silk_touch","levels":{"max":1}}]}}})"},
        {"damage source without predicate", R"({"condition":"damage_source_properties"})",
         R"({"type":"minecraft:damage_source_properties"})"},
        {"entity properties", R"({"condition":"entity_properties","entity":"this","predicate":{"flags":{"is_on_fire":true}}})",
         R"({"predicate":{"minecraft:flags":{"is_on_fire":true}},"entity":"this","type":"minecraft:entity_properties"})"},
    };
    check_rewrites(cases, upgrade_condition);

    // An empty file must still give a condition, so it becomes an `all_of` without terms, which
    // holds for everything; a list of one gives up its wrapper.
    Rewrite const files[] = {
        {"empty list", "[]", R"({"type":"minecraft:all_of","terms":[]})"},
        {"one", R"([{"condition":"a"}])", R"({"type":"minecraft:a"})"},
    };
    check_rewrites(files, upgrade_predicate_file);

    // The shape decides: bare flags are wrapped with `entity` set to `this`, a list of one
    // condition is unwrapped, and an object whose `type` is a condition kind is not wrapped a
    // second time.
    Rewrite const criteria[] = {
        {"bare flags", R"({"flags":{"is_baby":true}})",
         R"({"type":"minecraft:entity_properties","entity":"this","predicate":{"minecraft:flags":{"is_baby":true}}})"},
        {"one condition in a list", R"([{"condition":"killed_by_player"}])", R"({"type":"minecraft:killed_by_player"})"},
        {"a condition kind stays", R"({"type":"minecraft:any_of","x":1})", R"({"type":"minecraft:any_of","x":1})"},
    };
    check_rewrites(criteria, upgrade_entity_condition);

    // The old `type` key becomes `minecraft:entity_type`, and `type_specific` splits by its own
    // type. A cat's variant turns into a component, while player, sheep and slime data move to a
    // sub-predicate without the inner `type`, the slime's under `cube_mob`. A sheep without a
    // colour still leaves an empty sub-predicate, so the test for a sheep isn't lost. When
    // `components` is no object the pig's variant has nowhere to go: it is dropped and the odd
    // value is kept under its new name.
    Rewrite const predicates[] = {
        {"cat variant", R"({"type":"minecraft:cat","type_specific":{"type":"cat","variant":"minecraft:black"}})",
         R"({"minecraft:entity_type":"minecraft:cat","minecraft:components":{"minecraft:cat/variant":"minecraft:black"}})"},
        {"player", R"({"type_specific":{"type":"minecraft:player","gamemode":["survival"]}})",
         R"({"minecraft:type_specific/player":{"gamemode":["survival"]}})"},
        {"sheep without colour", R"({"type_specific":{"type":"sheep"}})", R"({"minecraft:type_specific/sheep":{}})"},
        {"slime", R"({"type_specific":{"type":"slime","size":2}})", R"({"minecraft:type_specific/cube_mob":{"size":2}})"},
        {"components not an object", R"({"components":1,"type_specific":{"type":"pig","variant":"x"}})",
         R"({"minecraft:components":1})"},
    };
    check_rewrites(predicates, upgrade_entity_predicate);
}

// Pairs two small functions whose answers are read by the caller: the notes on replaced values,
// and the id that keeps an advancement out.
TEST(Conditions, DamageTypesAndForeignComponents) {
    auto damage = Json::parse(R"({"death_message_type":"default","effects":"zapping"})");
    // `default` is a known message type and gives no note, so the one note is for `effects`, with
    // the old value rather than its replacement.
    EXPECT_EQ(normalize_damage_type(damage), std::vector<std::string>{"effects zapping"});
    EXPECT_EQ(damage["effects"], "hurt");
    // Both kinds are known to the game, so nothing is noted, and the unrelated key `x` causes no
    // note either.
    auto known = Json::parse(R"({"death_message_type":"fall_variants","effects":"hurt","x":1})");
    EXPECT_TRUE(normalize_damage_type(known).empty());

    // The components lie several levels down, inside an object, a list and another object, so the
    // search has to go through both kinds of container.
    auto criteria = Json::parse(
        R"({"a":{"conditions":{"items":[{"components":{"minecraft:damage":1,"plain":2,"mymod:charge":3}}]}}})");
    // `minecraft:damage` is the game's own and `plain` has no namespace at all; neither counts as
    // foreign, so the third key is the first hit.
    EXPECT_EQ(first_foreign_component(criteria).value_or("none"), "mymod:charge");
    // The number in the list shows that the search passes over values that hold no keys.
    EXPECT_EQ(first_foreign_component(Json::parse(R"({"predicates":{"minecraft:x":1},"y":[1]})")).value_or("none"), "none");
}

}  // namespace
}  // namespace varneth::port_pack::carry
