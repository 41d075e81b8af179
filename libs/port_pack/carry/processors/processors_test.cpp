// Spawner processors, spawn rules and mob gear of carried structures, the side files
// read from a structure mod's jar, and the NeoForge load conditions.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "port_pack/carry/processors/foreign_processors.hpp"
#include "port_pack/carry/processors/rule_builders.hpp"
#include "port_pack/carry/processors/side_files.hpp"
#include "port_pack/carry/processors/spawners.hpp"
#include "support/temp_root.hpp"
#include "support/zip_maker.hpp"

namespace varneth::port_pack::carry {
namespace {

// The light rules are built before the processor because their result is one of its arguments.
// Results are compared as text, and keys come out in the order the builder added them, so moving
// an assignment in the builder changes the expected string.
TEST(Spawners, Processor) {
    // Of the numeric settings only the delay of 20 is an integer. The 2.5 and the text "4" are
    // not, so the result has neither spawn_count nor spawn_range.
    auto source = Json::parse(
        R"({"delay":20,"spawn_count":2.5,"spawn_range":"4","spawner_replacement_block":{"Name":"x"},"valid_block_light_level":0})");
    auto rules = spawn_light_rules(source);
    // An ASSERT, because std::get below throws when the variant holds another alternative.
    ASSERT_TRUE(std::holds_alternative<Json>(rules));
    auto processor = build_spawner_processor(source, {Json::parse(R"({"entity":{"id":"zombie"},"weight":1.0})")},
                                             std::get<Json>(rules));
    // The bare block light level 0 has become a range from 0 to 0, and the mob entry passes
    // through as it was given.
    EXPECT_EQ(processor.dump(),
              R"({"processor_type":"varneth:spawner_mobs","mobs":[{"entity":{"id":"zombie"},"weight":1.0}],"delay":20,)"
              R"("custom_spawn_rules":{"block_light_limit":{"min_inclusive":0,"max_inclusive":0}},"replacement":{"Name":"x"}})");

    // Absent and malformed levels are told apart: with neither key there are simply no rules,
    // while one unusable level makes the whole answer invalid.
    EXPECT_TRUE(std::holds_alternative<NoSpawnRules>(spawn_light_rules(Json::parse("{}"))));
    // In turn: a range without its upper end, a level given as text, and a level that is not a
    // whole number.
    for (auto bad : {R"({"valid_sky_light_level":{"min_inclusive":1}})", R"({"valid_sky_light_level":"7"})",
                     R"({"valid_block_light_level":1.5})"}) {
        SCOPED_TRACE(bad);
        EXPECT_TRUE(std::holds_alternative<InvalidSpawnRules>(spawn_light_rules(Json::parse(bad))));
    }
}

TEST(Spawners, MobEquipment) {
    // Armour lists run feet, legs, chest, head, so the helmet at index 3 lands under "head" and
    // the three empty objects leave no slot behind. Of the hand chances, 0.085 is the default and
    // goes, while 2.0 at index 1 becomes "offhand".
    struct Case {
        std::string name;
        std::string before;
        std::string after;
        // The expected return value. It is true once a list was found, even an empty one; the
        // HandItems of 7 is taken out of the entity but reports false.
        bool changed;
    } cases[] = {
        {"helmet only", R"({"id":"z","ArmorItems":[{},{},{},{"id":"minecraft:iron_helmet","count":1}]})",
         R"({"id":"z","equipment":{"head":{"id":"minecraft:iron_helmet","count":1}}})", true},
        {"default chance dropped", R"({"HandDropChances":[0.085,2.0]})", R"({"drop_chances":{"offhand":2.0}})", true},
        {"empty list", R"({"ArmorItems":[],"x":1})", R"({"x":1})", true},
        {"not a list", R"({"HandItems":7,"x":1})", R"({"x":1})", false},
        {"equipment not an object", R"({"equipment":1,"ArmorItems":[{"id":"a"}]})", R"({"equipment":1,"ArmorItems":[{"id":"a"}]})", false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto entity = Json::parse(c.before);
        EXPECT_EQ(upgrade_mob_equipment(entity), c.changed);
        // The expected text is parsed and dumped too, so spacing can't cause a mismatch, but key
        // order still counts.
        EXPECT_EQ(entity.dump(), Json::parse(c.after).dump());
    }
    // The first potential has no data and must not gain any. In the second, taking out an empty
    // ArmorItems list is enough for a true result.
    auto trial = Json::parse(R"({"spawn_potentials":[{"weight":1},{"data":{"entity":{"ArmorItems":[]}}}]})");
    EXPECT_TRUE(upgrade_spawn_potentials(trial));
    EXPECT_EQ(trial.dump(), R"({"spawn_potentials":[{"weight":1},{"data":{"entity":{}}}]})");
}

TEST(SideFiles, Scan) {
    testing::TempRoot root;
    auto jar = root.path() / "mod.jar";
    // Only the zombie is a usable mob: the others have a zero weight, a weight given as text, or
    // no name. huge.json is valid JSON of a little over 17 MiB, so nothing but the 16 MiB entry
    // limit can keep it out.
    testing::make_zip_entries(jar, {
        {"data/mymod/rs_spawners/dungeon.json",
         R"({"mobs":[{"name":"zombie","weight":2},{"name":"x","weight":0},{"name":"y","weight":"1"},{"weight":1}]})"},
        {"data/mymod/worldgen/processor_list/huge.json", "[" + std::string(17u << 20, ' ') + "]", {}, {}, true},
        {"data/mymod/worldgen/processor_list/ruins/mossy.json",
         R"({"processors":[{"processor_type":"ctov:modular_compat","modid":"present","processors":[{"processor_type":"ctov:modular_compat","modid":"absent"}]}]})"},
        {"data/mymod/moogs_structures/replace_vanilla.json",
         R"({"presets":[{"default_enabled":true,"replacements":[{"vanilla_key":"village_plains"}]},{"default_enabled":false,"replacements":[{"vanilla_key":"no"}]}]})"},
        {"data/mymod/moogs_structures/replace_vanilla_extra.json", R"({"presets":[{"default_enabled":true,"replacements":[{"vanilla_key":"extra"}]}]})"},
    });
    auto archive = archives::ZipArchive::open(jar).value();
    auto data = scan_structure_side_files(*archive);
    // The id is the namespace and the path below the folder, without the extension; the integer
    // weight 2 is read as a double.
    EXPECT_EQ(data.spawners, (std::map<std::string, std::vector<SpawnerMob>>{{"mymod:dungeon", {{"zombie", 2.0}}}}));
    // A size of one shows that huge.json was passed over. The id of the other list keeps its
    // subfolder, as in "mymod:ruins/mossy".
    EXPECT_EQ(data.mod_processor_lists.size(), 1u);
    EXPECT_TRUE(data.mod_processor_lists.contains("mymod:ruins/mossy"));
    // "no" is missing because its preset is not enabled by default, and "extra" because its file
    // name is not exactly replace_vanilla.json.
    EXPECT_EQ(data.vanilla_replacements, (std::set<std::pair<std::string, std::string>>{{"mymod", "village_plains"}}));
    // This reads the lists the scan has filled in, so it has to come after it. The processor
    // naming "absent" is nested in the one naming "present"; the search finds both and the
    // predicate lets one through.
    collect_compat_mods(data, [](std::string_view id) { return id == "present"; });
    EXPECT_EQ(data.compat_mods, std::set<std::string>{"present"});
}

TEST(SideFiles, LoadConditions) {
    // Only "here" counts as carried, so mod_loaded is false for "gone" and its negation is true.
    auto carried = [](std::string_view id) { return id == "here"; };
    // A type that isn't evaluated, such as tag_empty, doesn't hold. Conditions without operands
    // have fixed answers: "or" is false, "and" and "not" are true. The last case joins several
    // true conditions, since the outer list needs all of them.
    std::pair<std::string, bool> cases[] = {
        {R"({})", true},
        {R"({"neoforge:conditions":[]})", true},
        {R"({"neoforge:conditions":[{"type":"neoforge:tag_empty","tag":"c:x"}]})", false},
        {R"({"neoforge:conditions":[{"type":"neoforge:not","value":{"type":"neoforge:mod_loaded","modid":"gone"}}]})", true},
        {R"({"neoforge:conditions":[{"type":"neoforge:not","value":{"type":"neoforge:mod_loaded","modid":"here"}}]})", false},
        {R"({"neoforge:conditions":[{"type":"neoforge:or","values":[{"type":"neoforge:false"},{"type":"neoforge:mod_loaded","modid":"here"}]}]})", true},
        {R"({"neoforge:conditions":[{"type":"neoforge:or"}]})", false},
        {R"({"neoforge:conditions":[{"type":"neoforge:and"},{"type":"neoforge:true"},{"type":"neoforge:not"}]})", true},
    };
    for (auto const& [file, holds] : cases) {
        SCOPED_TRACE(file);
        EXPECT_EQ(conditions_hold(Json::parse(file), carried), holds);
    }
}

TEST(RuleBuilders, VaultsTrialSpawnersAndMobs) {
    // Four facings, four vault states and two ominous values make 4 x 4 x 2 = 32 states, with one
    // rule for each. The ominous value changes fastest, so rules[0] is a plain state and rules[1]
    // the ominous one beside it.
    std::vector<BlockProperties> vault_states;
    for (auto facing : {"north", "south", "west", "east"}) {
        for (auto state : {"inactive", "active", "unlocking", "ejecting"}) {
            for (auto ominous : {"false", "true"}) {
                vault_states.push_back({{"vault_state", state}, {"ominous", ominous}, {"facing", facing}});
            }
        }
    }
    // The 7 is not text, so the ominous rule must fall back to the game's ominous trial key, while
    // the plain rule takes the diamond.
    auto source = Json::parse(R"({"key_item":"minecraft:diamond","ominous_loot_table":"m:ominous","ominous_key_item":7})");
    auto rules = vault_rules("minecraft:vault", vault_states, {"server_data", "shared_data"}, source, "m:plain");
    ASSERT_EQ(rules.size(), 32u);
    // The same state stands in the predicate and in the output. Its properties are sorted by name
    // because BlockProperties is a std::map, although the loops above give vault_state first.
    EXPECT_EQ(rules[0].dump(),
              R"({"input_predicate":{"predicate_type":"minecraft:blockstate_match","block_state":{"id":"minecraft:vault",)"
              R"("properties":{"facing":"north","ominous":"false","vault_state":"inactive"}}},)"
              R"("location_predicate":{"predicate_type":"minecraft:always_true"},)"
              R"("output_state":{"id":"minecraft:vault","properties":{"facing":"north","ominous":"false","vault_state":"inactive"}},)"
              R"("block_entity_modifier":{"type":"varneth:edit","remove":["server_data","shared_data"],)"
              R"("data":{"config":{"loot_table":"m:plain","key_item":{"id":"minecraft:diamond","count":1}}}}})");
    EXPECT_EQ(rules[1]["block_entity_modifier"]["data"].dump(),
              R"({"config":{"loot_table":"m:ominous","key_item":{"id":"minecraft:ominous_trial_key","count":1}}})");

    // Six spawner states with two ominous values each give the twelve rules expected below.
    std::vector<BlockProperties> spawner_states;
    for (auto state : {"inactive", "waiting_for_players", "active", "waiting_for_reward_ejection", "ejecting_reward", "cooldown"}) {
        for (auto ominous : {"false", "true"}) {
            spawner_states.push_back({{"trial_spawner_state", state}, {"ominous", ominous}});
        }
    }
    EXPECT_EQ(trial_spawner_rules("minecraft:trial_spawner", spawner_states, {"spawn_data"}, Json::object()).size(), 12u);

    // The element's "entity" wins over the id inside its nbt, whose other keys stay, and the
    // weight 5 is written as 5.0.
    EXPECT_EQ(spawner_entry_from_weighted(Json::parse(R"({"entity":"m:x","nbt":{"id":"other","hp":1},"weight":5})"))->dump(),
              R"({"entity":{"id":"m:x","hp":1},"weight":5.0})");
    // Without a weight the entry has no weight key at all, rather than a default.
    EXPECT_EQ(spawner_entry_from_weighted(Json::parse(R"({"entity":"m:x"})"))->dump(), R"({"entity":{"id":"m:x"}})");
    EXPECT_FALSE(spawner_entry_from_weighted(Json::parse(R"({"entity":3,"weight":1})")));
    EXPECT_EQ(spawner_entry_from_rs("zombie", 2).dump(), R"({"entity":{"id":"zombie"},"weight":2.0})");
}

// Turns a port result into text for the table below. "unchanged" means the port gave no result,
// which differs from "[]", where the processor is replaced by nothing.
std::string ported(Json const& processor, ModStructureData const& data, Inlined inlined = Inlined::No) {
    auto result = port_foreign_processor(processor["processor_type"].get<std::string>(), processor, data, inlined);
    return result ? Json(*result).dump() : "unchanged";
}

TEST(ForeignProcessors, Translations) {
    ModStructureData data;
    // The first processor of this list is itself a foreign one, so taking the list into a pillar
    // has to translate its contents as well; the second passes through as it is.
    data.mod_processor_lists["m:stones"] = Json::parse(
        R"({"processors":[{"processor_type":"repurposed_structures:mineshaft_sky_view_processor"},{"processor_type":"minecraft:nop"}]})");
    data.vanilla_replacements.emplace("m", "desert_pyramid");
    data.spawners["m:dungeon"] = {{"zombie", 2.0}};

    // The loot swap for desert_pyramid is left unchanged because the pair of "m" and that key is
    // among the replacements, while igloo is not and its processor goes. One weighted entity
    // without a name leaves its whole processor unchanged, although the other entity is usable.
    struct Case {
        std::string name;
        std::string processor;
        std::string result;
    } cases[] = {
        {"pillar inlines the mod's list",
         R"({"processor_type":"moogs_structures:pillar_processor","pillar_processor_list":"m:stones","direction":"down"})",
         R"([{"processor_type":"varneth:pillar","direction":"down","pillar_processor_list":{"processors":[{"processor_type":"varneth:mineshaft_sky_view"},{"processor_type":"minecraft:nop"}]}}])"},
        {"empty list disappears", R"({"processor_type":"repurposed_structures:pillar_processor","pillar_processor_list":"minecraft:empty"})",
         R"([{"processor_type":"varneth:pillar"}])"},
        {"tag list disappears", R"({"processor_type":"repurposed_structures:bottom_pillar_processor","pillar_processor_list":"#m:t"})",
         R"([{"processor_type":"varneth:bottom_pillar"}])"},
        {"structure void", R"({"processor_type":"repurposed_structures:structure_void_processor","x":1})",
         R"([{"processor_type":"minecraft:block_ignore","blocks":["minecraft:structure_void"]}])"},
        {"loot swap replaced", R"({"processor_type":"moogs_structures:vanilla_loot_swap_processor","modid":"m","vanilla_key":"desert_pyramid"})", "unchanged"},
        {"loot swap removed", R"({"processor_type":"moogs_structures:vanilla_loot_swap_processor","modid":"m","vanilla_key":"igloo"})", "[]"},
        {"trial spawner without config", R"({"processor_type":"moogs_structures:trial_spawner_randomizing_processor"})", "unchanged"},
        {"weighted entity without id", R"({"processor_type":"moogs_structures:spawner_randomizing_processor","weighted_entities":[{"entity":"a"},{"weight":1}]})", "unchanged"},
        {"defined spawner", R"({"processor_type":"repurposed_structures:spawner_randomizing_processor","rs_spawner_resourcelocation":"m:dungeon","delay":3})",
         R"([{"processor_type":"varneth:spawner_mobs","mobs":[{"entity":{"id":"zombie"},"weight":2.0}],"delay":3}])"},
        {"unknown type", R"({"processor_type":"other:thing"})", "unchanged"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ported(Json::parse(c.processor), data), c.result);
    }
    // The first case expands this same list; with Inlined::Yes the reference is left out instead.
    EXPECT_EQ(ported(Json::parse(R"({"processor_type":"moogs_structures:pillar_processor","pillar_processor_list":"m:stones"})"), data, Inlined::Yes),
              R"([{"processor_type":"varneth:pillar"}])");

    auto vault = port_foreign_processor("moogs_structures:vault_randomizing_processor",
                                        Json::parse(R"({"loot_table":"m:vault"})"), data, Inlined::No);
    ASSERT_TRUE(vault);
    EXPECT_EQ((*vault)[0]["rules"].size(), 32u);
    // A normal_config alone is enough here, while the table's trial spawner without any config
    // stays unchanged.
    auto trial = port_foreign_processor("moogs_structures:trial_spawner_randomizing_processor",
                                        Json::parse(R"({"normal_config":"m:n"})"), data, Inlined::No);
    ASSERT_TRUE(trial);
    EXPECT_EQ((*trial)[0]["rules"].size(), 12u);
}

TEST(ForeignProcessors, KeepingAndVisiting) {
    CountMap dropped;
    // A lithostitched reference is kept when it lists ids, but not when it names a tag; a tag
    // inside the entries of apply_random rules that processor out too.
    std::pair<std::string, bool> processors[] = {
        {R"({"processor_type":"minecraft:rule"})", true},
        {R"({"processor_type":"varneth:pillar"})", true},
        {R"({"processor_type":"lithostitched:reference","processor_lists":["m:a"]})", true},
        {R"({"processor_type":"lithostitched:reference","processor_lists":"#m:tag"})", false},
        {R"({"processor_type":"lithostitched:apply_random","processor_lists":[{"data":"#m:t"}]})", false},
        {R"({"processor_type":"lithostitched:discard_input"})", true},
        {R"({"processor_type":"other:thing"})", false},
        {R"({"processor_type":7})", false},
    };
    for (auto const& [processor, kept] : processors) {
        SCOPED_TRACE(processor);
        EXPECT_EQ(keep_processor(dropped, Json::parse(processor)), kept);
    }
    // Each refusal is counted under its processor type, and the type that is not text under the
    // empty key. Kept processors leave no entry.
    EXPECT_EQ(dropped, (CountMap{{"", 1}, {"lithostitched:apply_random", 1}, {"lithostitched:reference", 1}, {"other:thing", 1}}));

    // "a" and "b" sit in an element that has elements of its own, "c" directly in its element, and
    // the last entry has no element to visit.
    auto pool = Json::parse(R"({"elements":[{"element":{"elements":[{"processors":"a"},{"processors":"b"}]}},{"element":{"processors":"c"}},{"weight":1}]})");
    std::string seen;
    EXPECT_TRUE(visit_processor_lists("template_pool", pool, [&](Json& list) {
        seen += list.get<std::string>();
        // True for the middle list only: the visit still goes on to "c", and that single true
        // makes the overall result true.
        return list == "b";
    }));
    EXPECT_EQ(seen, "abc");
    auto empty = Json::parse("{}");
    // The callback would return true, so a false result shows that it found no list to call it on.
    EXPECT_FALSE(visit_processor_lists("template_pool", empty, [](Json&) { return true; }));
    EXPECT_FALSE(visit_processor_lists("structure", empty, [](Json&) { return true; }));
}

}  // namespace
}  // namespace varneth::port_pack::carry
