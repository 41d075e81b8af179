// The carry step's inputs and driver: the loader's common tags, the namespaces a jar
// claims, contested namespaces, and the lines of a carry with and without a carry.
#include "content/port/pipeline/carry.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>

#include "content/port/pipeline/carry_inputs.hpp"
#include "support/temp_root.hpp"
#include "support/zip_maker.hpp"

namespace varneth::port::pipeline {
namespace {

namespace fs = std::filesystem;
using port_pack::JarInfo;
using port_pack::Record;
using port_pack::save_inventory;

TEST(CarryInputs, LoaderCommonTags) {
    testing::TempRoot root;
    fs::create_directories(root.path() / "port/loader");
    // A file in the loader folder that is no zip must be passed over without disturbing the jar
    // beside it.
    root.write("port/loader/readme.txt", "not a zip");
    // Only the first two entries are accepted. The others lack a registry, lack a tag name after
    // "worldgen/biome" or "item/", end in an upper-case suffix, belong to another namespace or
    // don't parse.
    testing::make_zip(root.path() / "port/loader/a.jar",
                      {{"data/c/tags/item/ingots/sample.json", R"({"values": ["a"]})"},
                       {"data/c/tags/worldgen/biome/is_sample.json", R"({"values": []})"},
                       {"data/c/tags/sample.json", "{}"},
                       {"data/c/tags/worldgen/biome.json", "{}"},
                       {"data/c/tags/item/.json", "{}"},
                       {"data/c/tags/item/x.JSON", "{}"},
                       {"data/forge/tags/item/x.json", "{}"},
                       {"data/c/tags/item/broken.json", "{"}});
    auto tags = read_loader_common_tags(root.path() / "port");
    ASSERT_EQ(tags.size(), 2u);
    // One tag, not two: the broken file leaves no empty entry behind.
    EXPECT_EQ(tags["item"].size(), 1u);
    EXPECT_TRUE(tags["item"].contains("ingots/sample"));
    EXPECT_TRUE(tags["worldgen/biome"].contains("is_sample"));
    EXPECT_TRUE(read_loader_common_tags(root.path() / "none").empty());
}

TEST(CarryDriver, ContestedNamespacesAndWaitingForTheCarry) {
    testing::TempRoot root;
    auto port = root.path() / "port";
    // Writes a jar that brings files of two foreign namespaces, shared and other. Its own recipe
    // refers to shared alone, so that is the only one it claims.
    auto jar = [&](std::string const& id) {
        auto path = port / "jars" / (id + ".jar");
        fs::create_directories(path.parent_path());
        // Each mod's own recipe refers to the shared namespace's files it brings.
        testing::make_zip(path, {{"data/" + id + "/recipe/r.json", R"({"result": "shared:thing"})"},
                                 {"data/shared/recipe/s.json", "{}"},
                                 {"data/other/tags/block/t.json", "{}"}});
        Record row;
        row.key = id;
        row.mod_class = "content";
        row.tier = "data";
        row.jar = path;
        row.info = JarInfo{.mod_id = id};
        return row;
    };
    // This jar exists on disk but is left out of the inventory, so it takes no part in the
    // contest; the last check reads it directly.
    auto lonely = jar("lonely");
    // Neither a jar nor info is set, which is what makes the driver treat the mod as having no
    // jar.
    Record missing;
    missing.key = "missing";
    missing.mod_class = "content";
    missing.tier = "data";
    ASSERT_TRUE(save_inventory(port / "inventory.json", {jar("alpha"), jar("beta"), missing}));
    std::vector<std::string> lines;
    auto progress = [&](std::string const& line) { lines.push_back(line); };
    std::vector<std::string> keys{"alpha", "beta", "missing"};
    // An empty carry function makes the driver report each mod that has a jar as waiting, so the
    // count stays at zero though the step succeeds.
    EXPECT_EQ(carry_all_mods(port, std::nullopt, keys, progress, {}).value(), 0u);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "namespace shared is claimed by alpha, beta: left to none of them",
                         "alpha: carrying a mod over into a mod package isn't built yet",
                         "beta: carrying a mod over into a mod package isn't built yet",
                         "missing: no jar (put it in " + port.string() + "/jars/)",
                         "0 mods carried over into " + (port / "mods").string(),
                     }));

    lines.clear();
    // With an empty list the driver picks rows of class "content". The mod without a jar is then
    // passed over silently, since its line is written only when mods were named in the list.
    auto carried = carry_all_mods(port, std::nullopt, {}, progress, [](Record const& row, fs::path const&, CarryTests const&) -> Result<std::string> {
        if (row.key == "beta") return fail("no room");
        return row.key + ": carried";
    });
    // A failing mod is reported and left out of the count, and it doesn't end the step.
    EXPECT_EQ(carried.value(), 1u);
    // Index 0 holds the line about the contested namespace, which is reported before any mod is
    // carried.
    EXPECT_EQ(lines[1], "alpha: carried");
    EXPECT_EQ(lines[2], "beta: no room");
    // The game's facts are read when the port has them; a broken file ends the step.
    lines.clear();
    fs::create_directories(port / "oracle");
    root.write("port/oracle/facts.json", R"({"blocks": {}, "items": {}})");
    EXPECT_EQ(carry_all_mods(port, std::nullopt, {}, progress, {}).value(), 0u);
    // The facts are read before the namespaces are compared, so their line comes first.
    EXPECT_EQ(lines.front(), "oracle facts: 0 blocks, 0 items");
    // The text is valid JSON but lacks a required field. Column 14 in the expected error is the
    // closing brace, the last of the 14 characters.
    root.write("port/oracle/facts.json", R"({"blocks": {}})");
    EXPECT_EQ(carry_all_mods(port, std::nullopt, {}, progress, {}).error(),
              (port / "oracle" / "facts.json").string() + ": missing field `items` at line 1 column 14");

    EXPECT_EQ(extra_namespaces(*archives::ZipArchive::open(*lonely.jar).value(), "lonely", {}),
              std::vector<std::string>{"shared"});
}

// A mod carried by an earlier run still counts as carried when another mod is carried
// alone, so files that refer to it are kept; a mod never carried does not.
TEST(CarryDriver, ModsCarriedEarlierAreKnownNamespaces) {
    testing::TempRoot root;
    auto port = root.path() / "port";
    std::vector<Record> rows;
    for (std::string id : {"alpha", "beta", "gamma"}) {
        auto path = port / "jars" / (id + ".jar");
        fs::create_directories(path.parent_path());
        testing::make_zip(path, {{"data/" + id + "/recipe/r.json", "{}"}});
        Record row;
        row.key = id;
        row.mod_class = "content";
        row.tier = "data";
        row.jar = path;
        row.info = JarInfo{.mod_id = id};
        rows.push_back(row);
    }
    ASSERT_TRUE(save_inventory(port / "inventory.json", rows));
    // The driver takes this folder as the sign of an earlier carry; its contents don't matter, so
    // an empty one is enough. Gamma gets no such folder.
    fs::create_directories(port / "mods/beta/carry");
    // Alpha alone is chosen, so the carry below runs once and the map it fills holds what alpha's
    // carry could see.
    std::vector<std::string> keys{"alpha"};
    std::map<std::string, bool> known;
    auto carried = carry_all_mods(port, std::nullopt, keys, [](std::string const&) {},
                                  [&](Record const& row, fs::path const&, CarryTests const& tests) -> Result<std::string> {
                                      // The predicate has to be asked inside the carry: it refers
                                      // to sets local to the driver, which are gone once
                                      // carry_all_mods returns.
                                      for (auto id : {"minecraft", "alpha", "beta", "gamma"}) known[id] = tests.namespace_known(id);
                                      return row.key + ": carried";
                                  });
    ASSERT_EQ(carried.value(), 1u);
    EXPECT_EQ(known, (std::map<std::string, bool>{{"alpha", true}, {"beta", true}, {"gamma", false}, {"minecraft", true}}));

    // A folder where the facts file should be fails the step like a file that can't be read.
    fs::create_directories(port / "oracle/facts.json");
    auto refused = carry_all_mods(port, std::nullopt, keys, [](std::string const&) {}, {});
    ASSERT_FALSE(refused);
    // Only the path in front is compared, because the text after it comes from reading the folder
    // and may differ between systems.
    EXPECT_TRUE(refused.error().starts_with((port / "oracle/facts.json").string() + ": ")) << refused.error();
}

// The game's own facts folder: its item tables reach the port's facts, its block list
// limits the templates, and a file there that can't be read is reported, never fatal.
TEST(CarryDriver, GameFactsFolder) {
    testing::TempRoot root;
    auto port = root.path() / "port";
    auto jar = port / "jars" / "m.jar";
    fs::create_directories(jar.parent_path());
    testing::make_zip(jar, {{"data/m/recipe/r.json", "{}"}});
    Record row;
    row.key = "m";
    row.mod_class = "content";
    row.tier = "data";
    row.jar = jar;
    row.info = JarInfo{.mod_id = "m"};
    ASSERT_TRUE(save_inventory(port / "inventory.json", {row}));
    fs::create_directories(port / "oracle");
    // The id "m:x" is needed for the driver to hand over the facts at all: it passes them only
    // when some id starts with the mod's own prefix, here "m:".
    root.write("port/oracle/facts.json", R"({"blocks": {}, "items": {"m:x": ["c", 64, "common"]}})");
    auto game = root.path() / "game";
    fs::create_directories(game);
    // Each case pairs an item table with a block list. The first repeats minecraft:stick, and
    // since the last duplicate wins, one item remains. The second lists only dirt, so stone is
    // known not to be the game's. The third has valid JSON of the wrong shape, and the fourth a
    // missing file and a cut-off one; both leave the item tables empty and the block test unset.
    struct Case {
        char const* items;     // nullptr: no file
        char const* facts;
        std::vector<std::string> lines;  // before the mod's own line
        std::size_t game_items;
        std::optional<bool> stone_is_game;  // unset: every block counts as the game's
    } cases[] = {
        {R"({"minecraft:stick": {"a": 1}, "minecraft:stick": {"b": 2}})", R"({"defaults": {"minecraft:stone": 1}})",
         {"oracle facts: 0 blocks, 1 items"}, 1, true},
        {R"({"minecraft:stick": {}})", R"({"defaults": {"minecraft:dirt": 1}})", {"oracle facts: 0 blocks, 1 items"}, 1,
         false},
        {"[1]", R"({"defaults": []})",
         {"items patched without the game's tables: " + (game / "items.json").string() +
              ": invalid type: sequence, expected a map",
          "oracle facts: 0 blocks, 1 items", "templates not limited to the game's blocks: facts.json: no defaults"},
         0, std::nullopt},
        {nullptr, "{", 
         {"items patched without the game's tables: " + (game / "items.json").string() + ": No such file or directory",
          "oracle facts: 0 blocks, 1 items",
          "templates not limited to the game's blocks: " + (game / "facts.json").string() +
              ": EOF while parsing an object at line 1 column 2"},
         0, std::nullopt},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.facts);
        // Clears the table of the case before, so that the case without one really finds no file.
        // On the first pass there is nothing to remove, which fs::remove doesn't treat as an
        // error.
        fs::remove(game / "items.json");
        if (c.items) root.write("game/items.json", c.items);
        root.write("game/facts.json", c.facts);
        std::vector<std::string> lines;
        // No case expects 99, so this value remaining means that the carry never ran or was given
        // no facts.
        std::size_t game_items = 99;
        std::optional<bool> stone_is_game;
        auto carried = carry_all_mods(port, game, {}, [&](std::string const& line) { lines.push_back(line); },
                                      [&](Record const&, fs::path const&, CarryTests const& tests) -> Result<std::string> {
                                          game_items = tests.facts ? tests.facts->game_items.size() : 99;
                                          // The function is checked first because calling an empty
                                          // std::function throws. Leaving the optional unset also
                                          // keeps "unknown" apart from "not the game's".
                                          if (tests.is_game_block) stone_is_game = tests.is_game_block("minecraft:stone");
                                          return std::string("m: carried");
                                      });
        // Bad game files must not fail the step, so this holds for the last two cases as well.
        ASSERT_TRUE(carried) << carried.error();
        // Guards the range below, which would run past the end if fewer lines had been reported.
        ASSERT_GE(lines.size(), c.lines.size());
        // Only the leading lines are compared; the mod's own line and the closing total follow
        // them.
        EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(c.lines.size())),
                  c.lines);
        EXPECT_EQ(game_items, c.game_items);
        EXPECT_EQ(stone_is_game, c.stone_is_game);
    }
}

}  // namespace
}  // namespace varneth::port::pipeline
