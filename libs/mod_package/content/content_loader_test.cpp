/*
 * Runs the loader over small packages and checks the one-line outcome or the records left in
 * `LoadedContent`. `load` serves the table and the derived-record test: it writes the files to a
 * temporary folder, builds a manifest for the mod `m`, sorts the entries and calls
 * `load_content_files` with a reader on that folder. The last test goes through
 * `check_package_content` instead, with a folder and with an archive. Expected refusals are whole
 * lines, so a reworded message has to be changed here too.
 */
#include "mod_package/content/content_loader.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "mod_package/files/package_content.hpp"
#include "support/temp_root.hpp"
#include "support/zip_maker.hpp"

namespace varneth::mod_package::content {
namespace {

using Files = std::vector<std::pair<std::string, std::string>>;

// The content comes back after a refusal as well and may then be half filled, so it is worth
// reading only when the outcome is `ok`.
struct Load {
    std::string outcome;  // "ok" or the refusal
    LoadedContent content;
};

// Writes the files into a fresh package folder and loads its content files.
Load load(Files const& files, std::vector<std::string> namespaces = {}, std::optional<index::Side> side = std::nullopt) {
    testing::TempRoot temp;
    manifest::Manifest manifest;
    // With this id and an empty `namespaces`, `data/m/` is the mod's one namespace of its own; the
    // case table builds on that.
    manifest.id = "m";
    manifest.namespaces = std::move(namespaces);
    // Empty unless a test names a side. The server case sets it to have its files passed over.
    manifest.written_side = side;
    Load result;
    for (auto const& [path, text] : files) {
        temp.write("pkg/" + path, text);
        // Entry names carry no `pkg/`: that folder is the package root, and the loader sees paths
        // relative to it.
        result.content.entries.push_back(path);
    }
    // `LoadedContent` asks for sorted entries, and a case depends on it: `flowing_oil` has to come
    // before `oil` for the refusal to name `oil.json`, though the case lists them the other way
    // round.
    std::sort(result.content.entries.begin(), result.content.entries.end());
    files::PackageLocation location{temp.path() / "pkg", nullptr};
    // The reader runs during this call, so the reference to the local `location` stays valid for
    // as long as it is used.
    auto loaded = load_content_files(manifest, result.content,
                                     [&](std::string_view name) { return files::read_content_file(location, name); });
    result.outcome = loaded ? "ok" : loaded.error();
    return result;
}

// A block file with a template and nothing else, for cases in which the path or the name is what
// matters; `stick` is the same for items.
std::string const stone = R"({"template": "minecraft:stone"})";
std::string const stick = R"({"template": "minecraft:stick"})";

// Doubled braces print as single ones in fmt, so the outer pair is the JSON object and the `{}`
// between the quotes takes the remainder.
std::string item_with_remainder(std::string_view remainder) {
    return fmt::format(R"({{"template": "minecraft:stick", "crafting_remainder": "{}"}})", remainder);
}

// The outer pairs are literal braces around the placeholder: `"slots": 0` comes out as `{"slots":
// 0}`. Callers pass the members without enclosing braces.
std::string menu_text(std::string_view members) { return fmt::format("{{{}}}", members); }

// The tab goes in first, yet the block's label comes out first, which shows that the order is by
// kind and not by insertion. The fluid yields no label: its block would be labelled, but this
// content is filled by hand and holds no such block.
TEST(ContentLoader, LabelsKindByKind) {
    LoadedContent content;
    content.creative_tabs.push_back({"m:tab", {}});
    content.blocks.push_back({"m:stone", {}});
    content.fluids.push_back({"m:oil", {}});
    std::vector<std::string> labels;
    content_labels(content, labels);
    EXPECT_EQ(labels, (std::vector<std::string>{"block m:stone", "creative tab m:tab"}));
    std::vector<std::string> none;
    content_labels(LoadedContent{}, none);
    EXPECT_TRUE(none.empty());
}

// Several rows sit in pairs around a limit: colour 16777215 loads and 16777216 doesn't, 256 slots
// load and 257 don't. In the crafting rows the grid has 9 cells, so from slot 0 it fills 0 to 8; a
// result at 9 fits into 10 slots, while a result at 4 lies inside the grid. A thrown damage of
// -0.0 is accepted, -1 is not.
TEST(ContentLoader, RefusesOrLoads) {
    // The tail shared by the stray-file refusals; each of those rows puts its own path in front.
    // It names the kind folders, so a new kind changes it.
    std::string const stray =
        ": data/m/varneth/ holds block/, item/, mob_effect/, creative_tab/, fluid/, entity_type/, menu/ and "
        "vanilla_block_shapes/*.json only";
    // A thrown type that loads as long as the mod has an item `m:rock`. Rows supply that through a
    // block file, whose item counts; without the file the same text is refused.
    std::string const thrown = R"({"template": "minecraft:snowball", "item": "m:rock"})";
    // The files of a row may stand in any order, since `load` sorts the entries.
    struct Case {
        std::string name;
        Files files;
        std::string expected;
    } cases[] = {
        {"no content files", {{"assets/m/lang/en_us.json", "{}"}}, "ok"},
        {"stray upper-case suffix", {{"data/m/varneth/block/stone.JSON", stone}},
         "data/m/varneth/block/stone.JSON" + stray},
        {"stray without a kind", {{"data/m/varneth/stone.json", stone}}, "data/m/varneth/stone.json" + stray},
        {"stray text file", {{"data/m/varneth/block/stone.txt", "x"}}, "data/m/varneth/block/stone.txt" + stray},
        {"foreign namespace", {{"data/other/varneth/block/stone.json", stone}},
         "data/other/varneth/block/stone.json: a mod adds files in its own namespaces (data/m/ and those listed in "
         "namespaces), to vanilla and convention (c) tags, to the villagers' work-block tags "
         "(data/varneth/tags/block/villager_secondary_poi/<job>.json, <job> of [a-z0-9_]), or to vanilla's atlases"},
        {"reader refusal", {{"data/m/varneth/item/x.json", R"({"Template": 1})"}},
         "data/m/varneth/item/x.json: unknown field `Template`, expected one of `template`, `max_stack_size`, "
         "`rarity`, `components`, `crafting_remainder`, `block`, `arm_pose` at line 1 column 2"},
        {"value check refusal", {{"data/m/varneth/block/b.json", R"({"template": "stone"})"}},
         "data/m/varneth/block/b.json: template \"stone\" is not a vanilla block (minecraft:...)"},
        {"connects_to without #",
         {{"data/m/varneth/block/b.json", R"({"template": "minecraft:chorus_plant", "connects_to": "minecraft:logs"})"}},
         "data/m/varneth/block/b.json: connects_to is a block tag, #namespace:path"},
        {"empty connects_to",
         {{"data/m/varneth/block/b.json", R"({"template": "minecraft:chorus_plant", "connects_to": ""})"}},
         "data/m/varneth/block/b.json: connects_to is a block tag, #namespace:path"},
        {"block item and item file", {{"data/m/varneth/block/a.json", stone}, {"data/m/varneth/item/a.json", stick}},
         "data/m/varneth/item/a.json: m:a is also a block's item"},
        {"block without item and item file",
         {{"data/m/varneth/block/a.json", R"({"template": "minecraft:stone", "item": false})"},
          {"data/m/varneth/item/a.json", stick}},
         "ok"},
        {"wall block named nowhere",
         {{"data/m/varneth/block/s.json", R"({"template": "minecraft:oak_sign", "wall_block": "m:w"})"}},
         "m:s: wall_block m:w is not one of this mod's blocks"},
        {"remainder air", {{"data/m/varneth/item/x.json", item_with_remainder("minecraft:air")}},
         "data/m/varneth/item/x.json: crafting_remainder \"minecraft:air\" is no remainder (leave it out)"},
        {"remainder bucket", {{"data/m/varneth/item/x.json", item_with_remainder("minecraft:bucket")}}, "ok"},
        {"remainder block item",
         {{"data/m/varneth/block/jar.json", stone}, {"data/m/varneth/item/x.json", item_with_remainder("m:jar")}},
         "ok"},
        {"remainder bare namespace", {{"data/m/varneth/item/x.json", item_with_remainder("minecraft:")}},
         "data/m/varneth/item/x.json: crafting_remainder \"minecraft:\" is not a vanilla item (minecraft:...) or one "
         "of this mod's"},
        {"remainder capitals", {{"data/m/varneth/item/x.json", item_with_remainder("Minecraft:stick")}},
         "data/m/varneth/item/x.json: crafting_remainder \"Minecraft:stick\" is not a vanilla item (minecraft:...) "
         "or one of this mod's"},
        {"effect colour top", {{"data/m/varneth/mob_effect/e.json", R"({"category": "harmful", "color": 16777215})"}},
         "ok"},
        {"effect colour past", {{"data/m/varneth/mob_effect/e.json", R"({"category": "harmful", "color": 16777216})"}},
         "data/m/varneth/mob_effect/e.json: color is RGB, 0 to 16777215 (0xFFFFFF)"},
        {"tab icon", {{"data/m/varneth/creative_tab/t.json", R"({"title": "T", "icon": "x", "items": []})"}},
         "data/m/varneth/creative_tab/t.json: icon and items are item ids (namespace:path)"},
        {"fluid sprite", {{"data/m/varneth/fluid/oil.json", R"({"sprite": "Oil"})"}},
         "data/m/varneth/fluid/oil.json: sprite is an atlas sprite id (namespace:path)"},
        {"fluid world", {{"data/m/varneth/fluid/oil.json", R"({"world": {"drop_off": 8}})"}},
         "data/m/varneth/fluid/oil.json: world: drop_off is 1 to 7"},
        {"fluid and its flowing name",
         {{"data/m/varneth/fluid/oil.json", R"({"world": {}})"}, {"data/m/varneth/fluid/flowing_oil.json", "{}"}},
         "data/m/varneth/fluid/oil.json: fluid name declared twice"},
        {"fluid block beside a block file",
         {{"data/m/varneth/fluid/oil.json", R"({"world": {}})"}, {"data/m/varneth/block/oil.json", stone}},
         "data/m/varneth/fluid/oil.json: block m:oil is declared twice"},
        {"fluid bucket beside an item file",
         {{"data/m/varneth/fluid/oil.json", R"({"world": {}})"}, {"data/m/varneth/item/oil_bucket.json", stick}},
         "data/m/varneth/fluid/oil.json: item m:oil_bucket is declared twice"},
        {"entity template", {{"data/m/varneth/entity_type/e.json", R"({"template": "minecraft:pig"})"}},
         "data/m/varneth/entity_type/e.json: template \"minecraft:pig\" is not one of [\"minecraft:snowball\", "
         "\"minecraft:cat\", \"minecraft:parrot\", \"minecraft:villager\", \"minecraft:wandering_trader\", "
         "\"minecraft:wolf\", \"minecraft:zombie\"]"},
        {"thrown by a block item", {{"data/m/varneth/block/rock.json", stone}, {"data/m/varneth/entity_type/a.json", thrown}},
         "ok"},
        {"thrown twice",
         {{"data/m/varneth/block/rock.json", stone},
          {"data/m/varneth/entity_type/a.json", thrown},
          {"data/m/varneth/entity_type/b.json", thrown}},
         "data/m/varneth/entity_type/b.json: item \"m:rock\" already throws another entity type"},
        {"thrown by a stranger", {{"data/m/varneth/entity_type/a.json", thrown}},
         "data/m/varneth/entity_type/a.json: item \"m:rock\" is not one of this mod's items"},
        {"thrown negative zero",
         {{"data/m/varneth/block/rock.json", stone},
          {"data/m/varneth/entity_type/a.json",
           R"({"template": "minecraft:snowball", "item": "m:rock", "damage": -0.0})"}},
         "ok"},
        {"thrown negative",
         {{"data/m/varneth/block/rock.json", stone},
          {"data/m/varneth/entity_type/a.json", R"({"template": "minecraft:snowball", "item": "m:rock", "damage": -1})"}},
         "data/m/varneth/entity_type/a.json: damage is 0 or more"},
        {"living", {{"data/m/varneth/entity_type/cat.json", R"({"template": "minecraft:cat", "damage": 0})"}}, "ok"},
        {"living with an item",
         {{"data/m/varneth/block/rock.json", stone},
          {"data/m/varneth/entity_type/cat.json", R"({"template": "minecraft:cat", "item": "m:rock"})"}},
         "data/m/varneth/entity_type/cat.json: a living type has no item or damage (its template is minecraft:cat)"},
        {"living sound", {{"data/m/varneth/entity_type/cat.json", R"({"template": "minecraft:cat", "sounds": {"hurt": "Ouch"}})"}},
         "data/m/varneth/entity_type/cat.json: sounds.hurt: invalid full sound id \"Ouch\""},
        {"menu full", {{"data/m/varneth/menu/x.json", menu_text(R"("slots": 256, "data_slots": 256)")}}, "ok"},
        {"menu no slots", {{"data/m/varneth/menu/x.json", menu_text(R"("slots": 0)")}},
         "data/m/varneth/menu/x.json: slots is 1 to 256, data_slots 0 to 256"},
        {"menu too many slots", {{"data/m/varneth/menu/x.json", menu_text(R"("slots": 257)")}},
         "data/m/varneth/menu/x.json: slots is 1 to 256, data_slots 0 to 256"},
        {"menu result past", {{"data/m/varneth/menu/x.json", menu_text(R"("slots": 3, "results": [3])")}},
         "data/m/varneth/menu/x.json: result 3 is past the last slot, 2"},
        {"menu result twice", {{"data/m/varneth/menu/x.json", menu_text(R"("slots": 9, "results": [3, 3])")}},
         "data/m/varneth/menu/x.json: result 3 is listed twice"},
        {"menu crafting", {{"data/m/varneth/menu/x.json", menu_text(R"("slots": 10, "crafting": {"grid": 0, "result": 9})")}},
         "ok"},
        {"menu result in grid",
         {{"data/m/varneth/menu/x.json", menu_text(R"("slots": 10, "crafting": {"grid": 0, "result": 4})")}},
         "data/m/varneth/menu/x.json: the crafting result is in its grid"},
        {"menu grid too big",
         {{"data/m/varneth/menu/x.json", menu_text(R"("slots": 9, "crafting": {"grid": 1, "size": 3, "result": 0})")}},
         "data/m/varneth/menu/x.json: the crafting grid and result are slots below 9"},
        {"menu links over crafting",
         {{"data/m/varneth/menu/x.json",
           menu_text(R"("slots": 12, "crafting": {"grid": 0, "size": 2, "result": 4}, "links": {"from": 4, "count": 2})")}},
         "data/m/varneth/menu/x.json: links overlap the crafting slots"},
        {"menu no links", {{"data/m/varneth/menu/x.json", menu_text(R"("slots": 4, "links": {"from": 0, "count": 0})")}},
         "data/m/varneth/menu/x.json: links are 1 or more slots below 4"},
        {"vanilla shapes", {{"data/m/varneth/vanilla_block_shapes/any.json", R"({"blocks": ["minecraft:a"]})"}},
         "data/m/varneth/vanilla_block_shapes/any.json: vanilla block shapes declare no outline or collision"},
    };
    for (auto const& c : cases) {
        // Tells the rows apart in a failure, as many of them expect the same `ok`.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(load(c.files).outcome, c.expected);
    }
}

// The second argument makes `extra` a namespace of the mod, so the same file name below it gives a
// second block with its own identifier. Of the three fluids, `oil` yields a block and a bucket,
// `tar` a block alone and `gas` neither.
TEST(ContentLoader, IdentifiersAndDerivedRecords) {
    auto plain = load({{"data/m/varneth/block/deco/lamp.json",
                        R"({"template": "minecraft:chorus_plant", "connects_to": "##x:y"})"},
                       {"data/extra/varneth/block/deco/lamp.json", stone},
                       {"data/m/varneth/fluid/oil.json", R"({"world": {}})"},
                       {"data/m/varneth/fluid/tar.json", R"({"world": {"bucket": false}})"},
                       {"data/m/varneth/fluid/gas.json", "{}"}},
                      {"extra"});
    // Stops the test on a refusal, which could leave the lists too short for the indexing below.
    ASSERT_EQ(plain.outcome, "ok");
    std::vector<std::string> blocks;
    for (auto const& [identifier, _] : plain.content.blocks) {
        blocks.push_back(identifier);
    }
    // Entry order puts `data/extra/` before `data/m/`. The blocks of `oil` and `tar` follow those
    // from files because fluids are handled later, in their own sorted order.
    EXPECT_EQ(blocks, (std::vector<std::string>{"extra:deco/lamp", "m:deco/lamp", "m:oil", "m:tar"}));
    // Both leading `#` are gone, not just the first.
    EXPECT_EQ(plain.content.blocks[1].second.connects_to, "x:y");
    auto const& oil_block = plain.content.blocks[2].second;
    EXPECT_EQ(oil_block.template_id, "minecraft:water");
    EXPECT_FALSE(oil_block.item);
    // One item in all: the lamps' block items are not records in `items`, `tar` turned its bucket
    // off and `gas` has no world part. The assertion also covers the indexing that follows.
    ASSERT_EQ(plain.content.items.size(), 1u);
    EXPECT_EQ(plain.content.items[0].first, "m:oil_bucket");
    EXPECT_EQ(plain.content.items[0].second.template_id, "minecraft:water_bucket");
    EXPECT_EQ(plain.content.items[0].second.crafting_remainder, "minecraft:bucket");
    // `gas` counts too: a fluid without a world part is still a record.
    EXPECT_EQ(plain.content.fluids.size(), 3u);

    // A server mod has no content files, so even a broken one is left alone.
    auto server = load({{"data/m/varneth/block/stone.json", "not json"}, {"data/m/varneth/stone.txt", ""}}, {},
                       index::Side::Server);
    // For another side `not json` would fail in the block reader and `stone.txt` would be refused
    // as stray. Here both pass, because the scan returns before it looks at the folder below the
    // namespace.
    EXPECT_EQ(server.outcome, "ok");
    EXPECT_TRUE(server.content.blocks.empty());

    // The prefix goes on the name and not on the namespace; without a colon the whole text is the
    // name.
    EXPECT_EQ(flowing_fluid_id("m:oil"), "m:flowing_oil");
    EXPECT_EQ(flowing_fluid_id("oil"), "flowing_oil");
}

// The test hands over a path and no entry list, so finding the entries is exercised along with
// loading them, for a folder first and an archive after.
TEST(ContentLoader, PackageFoldersAndArchivesAreLoaded) {
    testing::TempRoot temp;
    manifest::CheckedPackage package;
    package.manifest.id = "m";
    temp.write("pkg/data/m/varneth/block/stone.json", stone);
    // An asset beside the block shows that paths outside `data/` yield no record and no refusal.
    temp.write("pkg/assets/m/lang/en_us.json", "{}");
    auto content = files::check_package_content(temp.path() / "pkg", package);
    ASSERT_TRUE(content) << content.error();
    ASSERT_EQ(content->loaded.blocks.size(), 1u);
    EXPECT_EQ(content->loaded.blocks[0].first, "m:stone");
    // Added to the folder that has just loaded. The next call looks at it again, finds `m:stone`
    // taken by the block's item and refuses the item file.
    temp.write("pkg/data/m/varneth/item/stone.json", stick);
    EXPECT_EQ(files::check_package_content(temp.path() / "pkg", package).error(),
              "data/m/varneth/item/stone.json: m:stone is also a block's item");

    auto archive = temp.path() / "p.vmod";
    // The archive is a separate package with a menu as its content. Its manifest file is empty and
    // the load still succeeds, with the id coming from `package`.
    testing::make_zip_entries(archive, {{"data/m/varneth/menu/chest.json", R"({"slots": 27})"}, {"varneth-mod.toml", ""}});
    auto packed = files::check_package_content(archive, package);
    ASSERT_TRUE(packed) << packed.error();
    ASSERT_EQ(packed->loaded.menus.size(), 1u);
    // The identifier has the same form as for a folder: neither the archive's name nor its
    // location enters it.
    EXPECT_EQ(packed->loaded.menus[0].first, "m:chest");
}

}  // namespace
}  // namespace varneth::mod_package::content
