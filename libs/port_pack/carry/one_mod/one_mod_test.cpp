// A small content jar carried into a package the launcher's own package check loads,
// with its script set aside, and the id refusal and stale-report removal.
#include "port_pack/carry/one_mod/one_mod.hpp"
#include "port_pack/carry/one_mod/blocks_items.hpp"
#include "port_pack/carry/one_mod/folder_upgrades.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/files.hpp"
#include "mod_package/files/package_layout.hpp"
#include "port_pack/oracle/facts.hpp"
#include "support/temp_root.hpp"
#include "support/zip_maker.hpp"

namespace varneth::port_pack::carry {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// Fills the two namespace questions and leaves the rest at their defaults: no facts, no game block
// check and no convention tags. Tests that need those set them on the returned value.
CarryInputs plain_inputs() {
    return {[](std::string_view name) { return name == "minecraft" || name == "mymod"; }, [](std::string_view) { return false; }};
}

// Runs the whole carry without facts, then checks the package, the manifest, the file set aside
// and the counts of the report against one jar.
TEST(OneMod, SmallContentJar) {
    testing::TempRoot root;
    auto jar = root.path() / "sample.jar";
    testing::make_zip_entries(jar, {
        {"META-INF/neoforge.mods.toml", "modLoader=\"javafml\""},
        {"assets/mymod/blockstates/ruby_block.json", R"({"variants":{"":{"model":"mymod:block/ruby_block"}}})"},
        {"assets/mymod/blockstates/ruby_stairs.json", R"({"variants":{"facing=north,half=top":{"model":"mymod:block/ruby_stairs"}}})"},
        {"data/mymod/recipe/ruby_block.json", R"({"type":"minecraft:crafting_shaped","result":{"id":"mymod:ruby_block"}})"},
        {"data/mymod/worldgen/structure/tower.json", R"({"type":"minecraft:jigsaw"})"},
        {"assets/mymod/tool.sh", "#!/bin/sh\necho hi\n", 0100755},
        {"data/mymod/loot_table/blocks/ruby_block.json", R"({"pools":[{"rolls":1,"conditions":[{"condition":"survives_explosion"}]}]})"},
        {"data/mymod/loot_table/blocks/plain.json", R"({"pools":[]})"},
        {"data/mymod/damage_type/zap.json", R"({"effects":"zapping"})"},
        {"assets/mymod/models/item/ruby.json", R"({"parent":"minecraft:item/generated"})"},
    });
    auto mod_dir = root.path() / "mods" / "mymod";
    // A folder from an imagined earlier carry; it must be gone afterwards, as the package is
    // rebuilt and not merged.
    ASSERT_TRUE(base::create_folders(mod_dir / "carry" / "stale"));
    // The line break in the licence must not reach the manifest, where it would end the comment
    // line.
    JarInfo info{.mod_id = "mymod", .name = "My Mod", .version = "1.0", .license = "MIT\nextra"};
    auto report = carry_mod(jar, info, mod_dir, plain_inputs());
    ASSERT_TRUE(report) << report.error();

    auto checked = mod_package::files::check_package_layout(mod_dir / "carry");
    ASSERT_TRUE(checked) << checked.error();
    auto manifest = base::read_whole_file(mod_dir / "carry" / "varneth-mod.toml").value();
    // There is no `namespaces` line, because the jar uses no namespace but the mod's id, which is
    // the package id as well.
    EXPECT_EQ(manifest,
              "# Carried over from sample.jar by varneth-port-pack, for local use only.\n# Licence: MIT extra\n"
              "id = \"mymod\"\nname = \"My Mod\"\nversion = \"1.0\"\napi = \"0.2\"\nside = \"both\"\n"
              "capabilities = [\"registries\"]\n");
    EXPECT_FALSE(fs::exists(mod_dir / "carry" / "stale"));
    // The script's mode, 0100755, marks it executable. It lands in `outside/` under its jar path,
    // and the report holds the reason under the same path.
    EXPECT_TRUE(fs::exists(mod_dir / "outside" / "assets/mymod/tool.sh"));
    EXPECT_EQ(report->unreadable["assets/mymod/tool.sh"], "assets/mymod/tool.sh: unsupported executable file in a content mod");
    // Without facts the blocks come from the blockstates, so the recipe's result is the package's.
    EXPECT_TRUE(report->recipes_unregistered.empty());
    // The report and the written definition must name the same template.
    EXPECT_EQ(report->blocks["ruby_stairs"], "minecraft:oak_stairs");
    EXPECT_EQ(base::read_whole_file(mod_dir / "carry/data/mymod/varneth/block/ruby_stairs.json").value(),
              "{\n  \"template\": \"minecraft:oak_stairs\"\n}");
    // Nothing but an item model tells of this item, so it is registered with the plain stick as
    // its template.
    EXPECT_EQ(base::read_whole_file(mod_dir / "carry/data/mymod/varneth/item/ruby.json").value(),
              "{\n  \"template\": \"minecraft:stick\"\n}");
    // `ruby` is the one item model in the jar, so one definition is added, in the `items` folder
    // beside the models.
    EXPECT_EQ(report->item_definitions_added, 1u);
    EXPECT_TRUE(fs::exists(mod_dir / "carry/assets/mymod/items/ruby.json"));
    EXPECT_TRUE(fs::exists(mod_dir / "carry" / "data/mymod/worldgen/structure/tower.json"));
    // Writing the returned report again must give the bytes on disk, which shows that nothing in
    // it changed after it was saved.
    EXPECT_EQ(base::read_whole_file(mod_dir / "carry-report.json").value(), write_carry_report(*report).value());
    EXPECT_EQ(report->worldgen, 1u);
    // Two loot tables pass but one is counted: the empty one needs no change and keeps its bytes,
    // as the next line checks.
    EXPECT_EQ(report->loot_tables_upgraded, 1u);
    EXPECT_EQ(base::read_whole_file(mod_dir / "carry/data/mymod/loot_table/blocks/plain.json").value(), R"({"pools":[]})");
    // An unknown effect is replaced by the default, and the report counts it under the field and
    // the value that were dropped.
    EXPECT_EQ(report->damage_types_defaulted, (CountMap{{"effects zapping", 1}}));
}

// Each carried file passes the step of its folder: what is rewritten, counted and
// indexed, file by file.
TEST(OneMod, FolderStepsOfCarriedFiles) {
    // `extra` is a second namespace of the mod, there to tell "one of its own" from "the mod's id"
    // in the steps below.
    std::vector<std::string> const own = {"mymod", "extra"};
    // The defaults are enough, since no path used below is a worldgen file and nothing extra has
    // to be written.
    WorldgenCarry worldgen;
    CarryIndexes indexes{.mod_id = "mymod"};
    CarryReport report;
    // Takes the bytes by value and returns them as the upgrade left them, so a caller can compare
    // the result with its unchanged original.
    auto step = [&](std::string const& path, std::string bytes) {
        EXPECT_TRUE(upgrade_carried_file(path, bytes, own, worldgen, indexes, report)) << path;
        return bytes;
    };
    // A game recipe loses its load conditions only when something else rewrites it; a
    // result of the old form keeps the recipe as it is.
    std::string const gated = R"({"type":"minecraft:smelting","neoforge:conditions":[],"ingredient":{"item":"m:a"},"result":{"item":"mymod:x"}})";
    // The result names its item under `item`, the old form, so the whole file is kept: the
    // conditions stay and the ingredient isn't rewritten either.
    EXPECT_EQ(step("data/mymod/recipe/gated.json", gated), gated);
    // The same recipe with the result under `id` is upgraded: the ingredient object becomes the
    // plain string "m:a", and the conditions go along with that rewrite.
    auto rewritten = Json::parse(step("data/mymod/recipe/old.json",
                                      R"({"type":"minecraft:smelting","neoforge:conditions":[],"ingredient":{"item":"m:a"},"result":{"id":"mymod:x"}})"));
    EXPECT_FALSE(rewritten.contains("neoforge:conditions"));
    EXPECT_EQ(rewritten["ingredient"], "m:a");
    // A recipe of the mod's own type is listed with its subfolder.
    std::string const own_type = R"({"type":"mymod:press","ingredient":{"item":"m:a"},"result":{"id":"mymod:x"}})";
    EXPECT_EQ(step("data/mymod/recipe/sub/r.json", own_type), own_type);
    // Three recipes passed: `gated` has the old result, `old` was upgraded, and `sub/r` is of the
    // mod's own type. The first and the last are listed as kept.
    EXPECT_EQ(report.recipes_old_result, 1u);
    EXPECT_EQ(report.recipes_upgraded, 1u);
    EXPECT_EQ(report.recipes_kept, (std::vector<std::string>{"gated.json", "sub/r.json"}));
    // Loot tables: only the mod's own block tables are indexed; no change, no rewrite.
    std::string const plain = R"({"pools":[]})";
    // `extra` belongs to the mod, but the index holds bare block names of the mod's id, so `other`
    // must not appear in it.
    EXPECT_EQ(step("data/extra/loot_table/blocks/other.json", plain), plain);
    EXPECT_EQ(step("data/mymod/loot_table/blocks/ore.json", plain), plain);
    // A renamed game item is a change, so this table is rewritten and counted. It lies outside
    // `blocks/` and so adds no block to the index.
    EXPECT_NE(step("data/mymod/loot_table/chains.json", R"({"pools":[{"entries":[{"name":"minecraft:chain"}]}]})")
                  .find("minecraft:iron_chain"),
              std::string::npos);
    EXPECT_EQ(indexes.blocks_with_loot, (std::set<std::string>{"ore"}));
    EXPECT_EQ(report.loot_tables_upgraded, 1u);
    // Item models and their overrides within the mod's own item models.
    step("assets/mymod/models/item/bow.json",
         R"({"overrides":[{"model":"mymod:item/bow_pulling"},{"model":"other:item/x"},{"model":"mymod:block/b"},{"model":"mymod:item/bow"}]})");
    // An override's target isn't an item model until its own file passes, so `bow_pulling` is
    // missing here.
    EXPECT_EQ(indexes.item_models, (std::set<std::string>{"bow"}));
    // Of the four overrides one remains: the others point to another namespace, to a block model,
    // and back to the bow itself.
    EXPECT_EQ(indexes.model_overrides, (std::map<std::string, std::set<std::string>>{{"bow", {"bow_pulling"}}}));
    // Convention tags of item tag files of any namespace.
    step("data/c/tags/item/gems.json", R"({"values":["#c:gems/ruby","mymod:x"]})");
    // The name is stored without "#c:", and the plain item `mymod:x` is no tag reference. The file
    // lies under `c`, which is not among the mod's namespaces.
    EXPECT_EQ(indexes.item_tag_refs, (std::set<std::string>{"gems/ruby"}));
}

// Covers two refusals: a bad id, which must leave the disk untouched, and a failure after the old
// report was removed.
TEST(OneMod, RefusalsLeaveNoStaleReport) {
    testing::TempRoot root;
    auto jar = root.path() / "x.jar";
    // One byte over the limit: 64 << 20 is 67,108,864, and the entry holds 67,108,865.
    testing::make_zip_entries(jar, {{"assets/m/big.txt", std::string((64u << 20) + 1, ' '), {}, {}, true}});
    auto mod_dir = root.path() / "mod";

    JarInfo bad{.mod_id = "Bad.Mod"};
    EXPECT_EQ(carry_mod(jar, bad, mod_dir, plain_inputs()).error(),
              "mod id Bad.Mod is not [a-z0-9_-]{1,64}: rename it before carrying over");
    // The id is checked before anything is created or removed, so even the mod's folder is absent.
    EXPECT_FALSE(fs::exists(mod_dir));

    ASSERT_TRUE(base::create_folders(mod_dir));
    ASSERT_TRUE(base::write_file_atomic(mod_dir / "carry-report.json", "{}"));
    JarInfo info{.mod_id = "m"};
    // The sentence starts with the entry and not with the jar's path, so it comes from a stage
    // after the archive was opened. By then the planted report has been removed.
    EXPECT_EQ(carry_mod(jar, info, mod_dir, plain_inputs()).error(), "assets/m/big.txt: an entry unpacks to more than 64 MiB: refused");
    EXPECT_FALSE(fs::exists(mod_dir / "carry-report.json"));
}

// Carries one jar of worldgen files and follows what each becomes: split, translated, trimmed,
// refused or left alone.
TEST(OneMod, WorldgenFiles) {
    testing::TempRoot root;
    auto jar = root.path() / "w.jar";
    // The path without its extension, since the files made from this modifier are named by adding
    // a number to it.
    auto modifier = "data/mymod/forge/biome_modifier/fish";
    testing::make_zip_entries(jar, {
        {std::string(modifier) + ".json",
         R"({"type":"aquaculture:fish_spawn","includeBiomes":["#c:a","#b","#c"],"excludeBiomes":[],"spawn":{"type":"x"}})"},
        {std::string(modifier) + "_2.json", R"({"type":"neoforge:none"})"},
        {"data/mymod/worldgen/configured_carver/tube.json", R"({"type":"mymod:tube","config":{}})"},
        {"data/mymod/worldgen/biome/hot.json", R"({"carvers":["cave","mymod:tube"],"x":"minecraft:chain"})"},
        {"data/mymod/worldgen/processor_list/ruins.json", R"({"processors":[{"processor_type":"other:thing"}]})"},
        {"data/mymod/worldgen/structure/tower.json", R"({"type":"minecraft:jigsaw","biomes":"#c:is_hot"})"},
        {"data/mymod/tags/worldgen/biome/warm.json", R"({"values":["#c:is_warm"]})"},
        {"data/mymod/lithostitched/worldgen_modifier/bush.json",
         R"({"type":"lithostitched:add_features","biomes":"#minecraft:is_forest","features":"mymod:bush","step":"vegetal_decoration"})"},
        {"data/mymod/lithostitched/worldgen_modifier/ruins.json",
         R"({"type":"lithostitched:add_processor_list_processors","processor_lists":"minecraft:ruins","processors":[{"processor_type":"other:x"}]})"},
    });
    auto mod_dir = root.path() / "mod";
    JarInfo info{.mod_id = "mymod"};
    // A chain of two tags and one tag that nothing names, to show that references are followed and
    // unused tags are not written.
    std::map<std::string, std::map<std::string, Json>> tags{
        {"worldgen/biome", {{"is_hot", Json::parse(R"({"values":["#c:is_warm"]})")},
                            {"is_warm", Json::parse(R"({"values":["minecraft:desert"]})")},
                            {"unnamed", Json::parse(R"({"values":[]})")}}}};
    auto inputs = plain_inputs();
    inputs.convention_tags = &tags;
    auto report = carry_mod(jar, info, mod_dir, inputs);
    ASSERT_TRUE(report) << report.error();
    // A missing file reads as "(none)", so one comparison covers both absence and wrong content.
    auto carried = [&](std::string const& name) { return base::read_whole_file(mod_dir / "carry" / name).value_or("(none)"); };
    // The structure names #c:is_hot, whose definition names #c:is_warm.
    EXPECT_EQ(report->convention_biome_tags, 2u);
    EXPECT_EQ(Json::parse(carried("data/c/tags/worldgen/biome/is_warm.json")).dump(), R"({"values":["minecraft:desert"]})");
    EXPECT_EQ(carried("data/c/tags/worldgen/biome/unnamed.json"), "(none)");

    // Three included biomes become three modifiers. The first keeps the file's name; `_2` is taken
    // by another file of the jar, so the others go to `_3` and `_4`. The included biome is the
    // second value of each list.
    auto first = Json::parse(carried(std::string(modifier) + ".json"));
    EXPECT_EQ(first["type"], "neoforge:add_spawns");
    EXPECT_EQ(first["biomes"]["values"][1], "#c:a");
    EXPECT_EQ(carried(std::string(modifier) + "_2.json"), R"({"type":"neoforge:none"})");
    EXPECT_EQ(Json::parse(carried(std::string(modifier) + "_3.json"))["biomes"]["values"][1], "#b");
    EXPECT_EQ(Json::parse(carried(std::string(modifier) + "_4.json"))["biomes"]["values"][1], "#c");
    // Counts the modifier that was translated, not the three files it became.
    EXPECT_EQ(report->worldgen_types.biome_modifiers_translated, (CountMap{{"aquaculture:fish_spawn", 1}}));

    // A carver type of the mod's own needs its code, so the file is refused with this reason, and
    // the biome below must lose its reference to it.
    EXPECT_EQ(report->unreadable["data/mymod/worldgen/configured_carver/tube.json"],
              "carver type mymod:tube is the mod's Java code; the game generates vanilla's carvers only");
    // One rewrite does both: `mymod:tube` leaves the carvers, and the renamed chain item gets its
    // new name.
    EXPECT_EQ(Json::parse(carried("data/mymod/worldgen/biome/hot.json")).dump(),
              R"({"carvers":["cave"],"x":"minecraft:iron_chain"})");
    // The namespace `other` isn't known, so its processor is dropped. The list stays, though
    // empty, so that whatever names it still finds it.
    EXPECT_EQ(Json::parse(carried("data/mymod/worldgen/processor_list/ruins.json")).dump(), R"({"processors":[]})");
    EXPECT_EQ(carried("data/mymod/worldgen/structure/tower.json"), R"({"type":"minecraft:jigsaw","biomes":"#c:is_hot"})");
    // A lithostitched modifier is kept, and its translation written beside it.
    EXPECT_NE(carried("data/mymod/lithostitched/worldgen_modifier/bush.json"), "(none)");
    EXPECT_EQ(Json::parse(carried("data/mymod/neoforge/biome_modifier/lithostitched/bush.json"))["type"], "neoforge:add_features");
    // The addition to a game list becomes a list of its own that names its target under
    // `varneth:add_to`. Its one processor is of an unknown namespace and is dropped here too.
    EXPECT_EQ(Json::parse(carried("data/mymod/worldgen/processor_list/varneth_added/ruins.json")).dump(),
              R"({"varneth:add_to":["minecraft:ruins"],"processors":[]})");
    EXPECT_EQ(report->worldgen_types.added_to, (CountMap{{"minecraft:ruins", 1}}));
    // Dropped processors are counted by type, one from the mod's own list and one from the
    // lithostitched modifier.
    EXPECT_EQ(report->worldgen_types.processors_dropped, (CountMap{{"other:thing", 1}, {"other:x", 1}}));
}

// Runs the carry with facts, which supply the blocks, items, drops and tags that the jar itself
// doesn't state.
TEST(OneMod, BlocksAndItemsFromFacts) {
    testing::TempRoot root;
    auto jar = root.path() / "f.jar";
    // The jar holds what must win over the facts or join them: a loot table, two item tags, two
    // armour textures, and a recipe naming a tag the jar doesn't define.
    testing::make_zip_entries(jar, {
        {"assets/mymod/textures/models/armor/copper_layer_1.png", "outer"},
        {"assets/mymod/textures/models/armor/copper_layer_2.png", "legs"},
        {"data/mymod/loot_table/blocks/kept.json", R"({"pools":[]})"},
        {"data/mymod/recipe/r.json", R"({"type":"minecraft:crafting_shapeless","ingredients":["#c:gems"],"result":{"id":"mymod:door"}})"},
        {"data/c/tags/item/ingots.json", R"({"values":["mymod:ingot"]})"},
        {"data/c/tags/item/kept.json", R"({"replace":true,"values":[]})"},
        {"data/mymod/tags/item/mine.json", R"({"values":["#c:ingots","#c:kept","#c:rods"]})"},
    });
    // Builds the facts of one block state; the drops are the part that varies.
    auto state = [](char const* drops) {
        return std::string(R"([1.0,0,false,11,"wood",[1],[1],true,)") + drops + "]";
    };
    // Builds the facts of a door with two states, where the lower half drops one `mymod:door` and
    // the upper half nothing. The argument is the block's item.
    auto door = [&](char const* item) {
        return std::string(R"([["net.minecraft.world.level.block.DoorBlock"],{"half":["lower","upper"]},"half=lower",")") + item +
               R"(",3.0,0.6,1.0,1.0,null,null,{"half=lower":)" + state(R"({"hand":{"mymod:door":1}})") +
               R"(,"half=upper":)" + state(R"({"hand":{}})") + "}]";
    };
    // The entries are chosen for their edges: a block whose item is air, a block id with "..", two
    // armour pieces of one material, and an item whose block isn't among the blocks.
    auto text = std::string(R"({"tags":{"item":{"c:gems":["minecraft:diamond","other:gem","mymod:ruby"]}},"blocks":{)") +
                R"("minecraft:oak_door":)" + door("minecraft:oak_door") + "," + R"("mymod:door":)" + door("mymod:door") + "," +
                R"("mymod:kept":)" + door("mymod:kept") + "," + R"("mymod:airy":)" + door("minecraft:air") + "," +
                R"("mymod:../evil":)" + door("minecraft:air") + R"(},"items":{)" +
                R"("mymod:helmet":{"class":"net.minecraft.world.item.ArmorItem","max_stack_size":1,"rarity":"common",
                   "components":{},"armor":{"slot":"head","material":"mymod:copper","layers":[
                   {"texture":"mymod:textures/models/armor/copper_layer_1.png","texture_legs":"mymod:textures/models/armor/copper_layer_2.png"}]}},)" +
                R"("mymod:boots":{"class":"net.minecraft.world.item.ArmorItem","max_stack_size":1,"rarity":"common",
                   "components":{},"armor":{"slot":"feet","material":"mymod:copper","layers":[
                   {"texture":"mymod:textures/models/armor/copper_layer_1.png","texture_legs":"mymod:textures/models/armor/copper_layer_2.png"}]}},)" +
                R"("mymod:door":{"class":"net.minecraft.world.item.BlockItem","max_stack_size":64,"rarity":"common","components":{}},)" +
                R"("mymod:left":{"class":"net.minecraft.world.item.BlockItem","max_stack_size":64,"rarity":"common","block":"mymod:gone","components":{}}}})";
    auto facts = oracle::parse_facts(text);
    ASSERT_TRUE(facts) << facts.error();
    auto inputs = plain_inputs();
    // The inputs hold a pointer, so `facts` has to live until the carry returns.
    inputs.facts = &*facts;
    std::map<std::string, std::map<std::string, Json>> tags{
        {"item", {{"ingots", Json::parse(R"({"values":["minecraft:iron_ingot","mymod:ingot"]})")},
                  {"kept", Json::parse(R"({"values":["minecraft:x"]})")},
                  {"rods", Json::parse(R"({"values":["minecraft:chain"]})")},
                  {"gems", Json::parse(R"({"values":["minecraft:emerald"]})")}}}};
    inputs.convention_tags = &tags;
    auto mod_dir = root.path() / "mod";
    JarInfo info{.mod_id = "mymod"};
    auto report = carry_mod(jar, info, mod_dir, inputs);
    ASSERT_TRUE(report) << report.error();
    auto carried = [&](std::string const& name) { return base::read_whole_file(mod_dir / "carry" / name).value_or("(none)"); };

    EXPECT_TRUE(report->oracle);
    // Three blocks take the oak door as their template. The game's own door in the facts isn't the
    // mod's to carry, and the id with ".." is refused below.
    EXPECT_EQ(report->blocks, (std::map<std::string, std::string>{
                                  {"airy", "minecraft:oak_door"}, {"door", "minecraft:oak_door"}, {"kept", "minecraft:oak_door"}}));
    EXPECT_EQ(report->blocks_unknown["../evil"], "its id names no file the package can hold");
    // An item of `minecraft:air` means the block has none, and the definition says so outright.
    EXPECT_EQ(Json::parse(carried("data/mymod/varneth/block/airy.json"))["item"], false);
    // The door drops itself from its lower half only; the kept block has its own table.
    EXPECT_EQ(Json::parse(carried("data/mymod/loot_table/blocks/door.json"))["pools"][0]["entries"][0].dump(),
              R"({"type":"minecraft:item","name":"mymod:door","condition":{"type":"minecraft:match_block","blocks":"mymod:door","state":{"half":"lower"}}})");
    // The facts give drops for this block too, but the jar's own table is kept byte for byte.
    EXPECT_EQ(carried("data/mymod/loot_table/blocks/kept.json"), R"({"pools":[]})");
    EXPECT_EQ(report->loot_tables_added, 1u);
    // The item names `mymod:gone`, which the facts have no block for, so the item can't be
    // registered either.
    EXPECT_EQ(report->items_unknown["left"], "its block is left out");
    EXPECT_EQ(report->items, 2u);
    // The helmet and the boots share the material `mymod:copper`, so they share one equipment
    // file.
    EXPECT_EQ(report->equipment, 1u);
    // The first texture layer becomes the humanoid one and the second the leggings one. Both take
    // the material's name, which is how the equipment file refers to them.
    EXPECT_EQ(carried("assets/mymod/textures/entity/equipment/humanoid/copper.png"), "outer");
    EXPECT_EQ(carried("assets/mymod/textures/entity/equipment/humanoid_leggings/copper.png"), "legs");
    EXPECT_EQ(Json::parse(carried("assets/mymod/equipment/copper.json"))["layers"]["humanoid"][0]["texture"], "mymod:copper");
    // With facts the recipe's tag comes from the game's; the pack's then adds what it lacks.
    EXPECT_EQ(Json::parse(carried("data/c/tags/item/gems.json")).dump(),
              R"({"values":["minecraft:diamond","mymod:ruby","minecraft:emerald"]})");
    EXPECT_EQ(report->convention_tags, 1u);
    // The jar's values stay in front and the pack's missing ones follow; `mymod:ingot` is in both
    // and appears once.
    EXPECT_EQ(Json::parse(carried("data/c/tags/item/ingots.json")).dump(), R"({"values":["mymod:ingot","minecraft:iron_ingot"]})");
    // A tag that replaces others is complete as the mod wrote it, so the pack's values are not
    // added.
    EXPECT_EQ(Json::parse(carried("data/c/tags/item/kept.json")).dump(), R"({"replace":true,"values":[]})");
    // The jar names this tag without defining it, so it is written from the pack's definition,
    // with the renamed chain item brought up to date.
    EXPECT_EQ(Json::parse(carried("data/c/tags/item/rods.json")).dump(), R"({"values":["minecraft:iron_chain"]})");
    // The tags `ingots`, `rods` and `gems` took something from the pack; `kept` did not and isn't
    // counted.
    EXPECT_EQ(report->convention_item_tags, 3u);
    EXPECT_FALSE(fs::exists(mod_dir / "evil.json"));
}

// The jar holds structures but no structure set, so the carry has to supply the link to the game's
// sets for a mod it knows.
TEST(OneMod, KnownModsStructuresJoinTheGamesSets) {
    testing::TempRoot root;
    auto jar = root.path() / "ctov.jar";
    testing::make_zip_entries(jar, {{"data/ctov/worldgen/structure/small/village_beach.json", R"({"type":"minecraft:jigsaw"})"},
                                    {"data/ctov/worldgen/structure/large/village_taiga_fortified.json", R"({"type":"minecraft:jigsaw"})"}});
    JarInfo info{.mod_id = "ctov"};
    auto mod_dir = root.path() / "mod";
    auto report = carry_mod(jar, info, mod_dir, plain_inputs());
    ASSERT_TRUE(report) << report.error();
    // One file gathers both structures for the villages set. Each keeps its subfolder in its id
    // and has its own weight, 10 for the small village and 1 for the large one.
    EXPECT_EQ(Json::parse(base::read_whole_file(mod_dir / "carry/data/ctov/worldgen/structure_set/varneth_added/villages.json").value()).dump(),
              R"({"varneth:add_to":"minecraft:villages","structures":[{"structure":"ctov:small/village_beach","weight":10},)"
              R"({"structure":"ctov:large/village_taiga_fortified","weight":1}]})");
    // No structure in the jar belongs with the outposts, so no empty addition is written for them.
    EXPECT_FALSE(fs::exists(mod_dir / "carry/data/ctov/worldgen/structure_set/varneth_added/pillager_outposts.json"));
    // Counts the structures added to the set, not the files written.
    EXPECT_EQ(report->worldgen_types.added_to, (CountMap{{"minecraft:villages", 2}}));
}

// The package id can't keep the hyphen but the files still lie under `my-mod`, so the manifest has
// to carry both spellings.
TEST(OneMod, HyphenatedId) {
    testing::TempRoot root;
    auto jar = root.path() / "h.jar";
    testing::make_zip_entries(jar, {{"assets/my-mod/lang/en_us.json", "{}"}});
    JarInfo info{.mod_id = "my-mod", .version = "2"};
    auto report = carry_mod(jar, info, root.path() / "mod", plain_inputs());
    ASSERT_TRUE(report) << report.error();
    EXPECT_EQ(report->namespaces, std::vector<std::string>{"my-mod"});
    auto manifest = base::read_whole_file(root.path() / "mod/carry/varneth-mod.toml").value();
    // The id is the spelling with an underscore; the name, not given here, falls back to the mod's
    // id with its hyphen.
    EXPECT_NE(manifest.find("id = \"my_mod\"\nname = \"my-mod\""), std::string::npos);
    EXPECT_TRUE(manifest.ends_with("namespaces = [\"my-mod\"]\n"));
}

// Overridden item models stay only where the known items name them; models no
// override lists stay whatever is known.
TEST(OneMod, PrunesOnlyListedUnknownNames) {
    std::set<std::string> names = {"a", "b", "c"};
    // Keys are full ids, so the bare name `b` is looked up as `m:b`.
    std::map<std::string, Json> known = {{"m:b", Json()}};
    // With nothing listed as overridden, all three names stay, although `a` and `c` are unknown.
    prune_unlisted_names(names, {}, known, "m");
    EXPECT_EQ(names.size(), 3U);
    // `a` is listed and unknown, so it goes; `b` is listed but known, and `c` isn't listed, so
    // both stay. The set is changed in place.
    prune_unlisted_names(names, {"a", "b"}, known, "m");
    EXPECT_EQ(names, (std::set<std::string>{"b", "c"}));
}

}  // namespace
}  // namespace varneth::port_pack::carry
