// The upgrade of a whole data pack: pack.mcmeta, folder renames, files passed through,
// what noise settings take out, and the notes.
#include "port_pack/worldgen/data_pack_upgrade.hpp"

#include <gtest/gtest.h>

#include "base/files.hpp"
#include "support/test_paths.hpp"

namespace varneth::port_pack::worldgen {
namespace {

using Files = std::map<std::string, std::string>;

// The upgraded pack held whole, as the pipeline's writer ends with it on disk.
struct Upgraded {
    Files files;
    UpgradeReport report;
};

// Runs the upgrade with a sink that stores by path. Plain assignment is what makes this right: a
// path may be handed on twice, and its later bytes must replace the earlier ones.
Upgraded upgrade_whole(Files const& files) {
    Upgraded upgraded;
    upgraded.report = upgrade_data_pack(
        files, [&](std::string const& path, std::string bytes) { upgraded.files[path] = std::move(bytes); });
    return upgraded;
}

// The paths in the map's ascending order, joined by spaces, so one comparison shows missing and
// unexpected files together.
std::string keys_of(Files const& files) {
    std::string keys;
    for (auto const& [path, bytes] : files) keys += (keys.empty() ? "" : " ") + path;
    return keys;
}

// The formats are overwritten or added, `supported_formats` goes, and only a description that is a
// string gets the suffix. Without a `pack` object the JSON is merely laid out again, and text that
// does not parse keeps its bytes.
TEST(DataPackUpgrade, PackMcmeta) {
    struct Case {
        char const* before;
        char const* after;
    } cases[] = {
        {R"({"pack":{"pack_format":15,"supported_formats":[15,18],"description":"Caves"}})",
         "{\n  \"pack\": {\n    \"pack_format\": 121,\n    \"description\": \"Caves (upgraded to 26.3)\",\n"
         "    \"min_format\": 121,\n    \"max_format\": 121\n  }\n}\n"},
        {R"({"pack":{"pack_format":15,"description":{"text":"x"}}})",
         "{\n  \"pack\": {\n    \"pack_format\": 121,\n    \"description\": {\n      \"text\": \"x\"\n    },\n"
         "    \"min_format\": 121,\n    \"max_format\": 121\n  }\n}\n"},
        {R"({"other":1})", "{\n  \"other\": 1\n}\n"},
        {"// not json", "// not json"},
    };
    for (auto const& c : cases) {
        // The image rides along in each case to show that a file which is no data JSON passes
        // through unchanged.
        auto upgraded = upgrade_whole({{"pack.mcmeta", c.before}, {"pack.png", "\x89PNG"}});
        EXPECT_EQ(upgraded.files["pack.mcmeta"], c.after) << c.before;
        EXPECT_EQ(upgraded.files["pack.png"], "\x89PNG");
    }
}

// One pack with a file for each way through the upgrade: renamed, rewritten by kind, only laid out
// again, or copied byte for byte.
TEST(DataPackUpgrade, PathsAndPassThrough) {
    Files files{
        {"pack.mcmeta", R"({"pack":{"pack_format":15}})"},
        {"data/m/worldgen/configured_feature/x.json", R"({"type":"ore","config":{"size":1}})"},
        {"data/m/worldgen/configured_feature/both.json", R"({"type":"ore","config":{"size":1}})"},
        {"data/m/worldgen/feature/both.json", R"({"type":"kept"})"},
        {"data/m/worldgen/configured_carver/c.json", R"({"type":"canyon","config":{}})"},
        {"data/m/recipe/r.json", "// comment\n{}"},
        {"data/m/tags/worldgen/biome/t.json", R"({"values":["m:b"]})"},
        {"data/m/function/f.mcfunction", "say hi"},
        {"assets/m/lang/en_us.json", R"({"a":"b"})"},
        {"data/m/dimension_type/d.json",
         R"({"attributes":{"minecraft:gameplay/bed_rule":{"explodes":true,"other":1}}})"},
        {"data/m/worldgen/structure/s.json",
         R"({"spawn_overrides":{"monster":{"spawns":[{"type":"z","weight":1,"minCount":2,"maxCount":2}]}}})"},
    };
    auto upgraded = upgrade_whole(files);
    // Eleven files go in and ten come out, since both files named `both.json` end at the same
    // path.
    EXPECT_EQ(keys_of(upgraded.files),
              "assets/m/lang/en_us.json data/m/dimension_type/d.json data/m/function/f.mcfunction "
              "data/m/recipe/r.json data/m/tags/worldgen/biome/t.json data/m/worldgen/carver/c.json "
              "data/m/worldgen/feature/both.json data/m/worldgen/feature/x.json data/m/worldgen/structure/s.json "
              "pack.mcmeta");
    EXPECT_EQ(upgraded.files["data/m/worldgen/feature/x.json"], "{\n  \"type\": \"ore\",\n  \"size\": 1\n}\n");
    // `configured_feature/both.json` has its turn first and is written to this path under its new
    // name. The pack's own `feature/both.json` comes later in path order, so its bytes are the
    // ones that stay.
    EXPECT_EQ(upgraded.files["data/m/worldgen/feature/both.json"], "{\n  \"type\": \"kept\"\n}\n");
    EXPECT_EQ(upgraded.files["data/m/recipe/r.json"], "// comment\n{}");
    // Ends in ".json" but is not under "data/", so it keeps its compact form, unlike the tag file
    // below.
    EXPECT_EQ(upgraded.files["assets/m/lang/en_us.json"], R"({"a":"b"})");
    EXPECT_EQ(upgraded.files["data/m/tags/worldgen/biome/t.json"], "{\n  \"values\": [\n    \"m:b\"\n  ]\n}\n");
    // Parsed and dumped again so that only content and member order are compared. `destroy_on_use`
    // stands last because `explodes` is taken out and its value added under the new name.
    EXPECT_EQ(Json::parse(upgraded.files["data/m/dimension_type/d.json"]).dump(),
              R"({"attributes":{"minecraft:gameplay/bed_rule":{"other":1,"destroy_on_use":true}}})");
    // Equal `minCount` and `maxCount` become the single number 2.
    EXPECT_EQ(Json::parse(upgraded.files["data/m/worldgen/structure/s.json"]).dump(),
              R"({"spawn_overrides":{"monster":{"spawns":[{"type":"z","weight":1,"count":2}]}}})");
}

// Files that do not parse are copied as they are; where a renamed folder's file
// lands on one of them, the upgraded file wins, whichever comes first by name.
TEST(DataPackUpgrade, BrokenFilesBesideRenamedOnes) {
    // The two renamed pairs cover both orders. "configured_feature" sorts before "feature", so the
    // made file is there before the broken one has its turn. "carver" sorts before
    // "configured_carver", so the broken file is already waiting as a copy and must be dropped.
    Files files{
        {"data/m/worldgen/configured_feature/x.json", R"({"type":"ore","config":{"size":1}})"},
        {"data/m/worldgen/feature/x.json", "{broken"},
        {"data/m/worldgen/configured_carver/c.json", R"({"type":"canyon","config":{}})"},
        {"data/m/worldgen/carver/c.json", "{broken"},
        {"data/m/worldgen/noise_settings/n.json", "{broken"},
        {"data/m/worldgen/biome/b.json", "[1,"},
    };
    auto upgraded = upgrade_whole(files);
    EXPECT_EQ(keys_of(upgraded.files),
              "data/m/worldgen/biome/b.json data/m/worldgen/carver/c.json data/m/worldgen/feature/x.json "
              "data/m/worldgen/noise_settings/n.json");
    EXPECT_EQ(upgraded.files["data/m/worldgen/feature/x.json"], "{\n  \"type\": \"ore\",\n  \"size\": 1\n}\n");
    EXPECT_NE(upgraded.files["data/m/worldgen/carver/c.json"], "{broken");
    // This file and the biome below fail in the scan that runs before the main pass. No made file
    // takes their paths, so their copies are handed on at the end.
    EXPECT_EQ(upgraded.files["data/m/worldgen/noise_settings/n.json"], "{broken");
    EXPECT_EQ(upgraded.files["data/m/worldgen/biome/b.json"], "[1,");
}

// Noise settings with no router of their own still write out a file for each function listed below
// and one for the material rule. The other files are there for the notes they cause and for the
// biome's colour.
TEST(DataPackUpgrade, NoiseSettingsWriteWhatTheyTakeOut) {
    Files files{
        {"data/m/worldgen/noise_settings/caves.json", R"({"noise":{"size_horizontal":1,"size_vertical":2}})"},
        {"data/m/worldgen/density_function/caves/upgraded/depth.json", "1.5"},
        {"data/m/worldgen/biome/b.json", R"({"effects":{"sky_color":7907327},"carvers":{"liquid":["x"]}})"},
        {"data/m/worldgen/configured_carver/c.json", R"({"type":"cave","config":{"lava_level":{"above_bottom":12}}})"},
        {"data/m/worldgen/configured_feature/k.json", R"({"type":"kelp","config":{}})"},
    };
    auto upgraded = upgrade_whole(files);
    for (auto field : {"temperature", "vegetation", "continents", "erosion", "depth", "ridges",
                       "preliminary_surface_level"}) {
        auto path = "data/m/worldgen/density_function/caves/upgraded/" + std::string(field) + ".json";
        // For `depth` this also shows who wins: the pack has its own file with 1.5 at that path.
        // It has its turn before the noise settings, so the function made from them comes later
        // and replaces it.
        EXPECT_EQ(upgraded.files[path], "0.0\n") << path;
    }
    EXPECT_TRUE(upgraded.files.contains("data/m/worldgen/material_rule/caves/upgraded/material_rule.json"));
    // The colour number becomes hex text: 7907327 = 120 * 65536 + 167 * 256 + 255, and those three
    // bytes are 78, a7 and ff.
    EXPECT_EQ(Json::parse(upgraded.files["data/m/worldgen/biome/b.json"])["attributes"]["minecraft:visual/sky_color"],
              "#78a7ff");
    // The notes are the report's keys alone, without their counts.
    EXPECT_EQ(upgrade_notes(upgraded.report),
              (std::vector<std::string>{"biome: liquid carvers (26.3 carves air only)",
                                        "carver: lava_level (26.3 takes it from the aquifer)",
                                        "feature kelp (written as data in 26.3)"}));
}

// Watches the order in which files reach the sink as well as the final bytes. The inline functions
// must be held back where a pack file of the same path is still to come, while everything else is
// handed on at once.
TEST(DataPackUpgrade, FilesHandedOnAsMadeEndAsTheMapHoldsThem) {
    // A dimension's inline settings take out functions under "minecraft", whose pack
    // files have their turns after the dimension's: the functions still win over them,
    // and over a broken one.
    Files files{
        {"data/a/dimension/d.json", R"({"generator":{"type":"noise","settings":{"noise":{}},"biome_source":1}})"},
        {"data/m/worldgen/noise_settings/caves.json", R"({"noise":{"size_horizontal":1,"size_vertical":2}})"},
        {"data/minecraft/worldgen/density_function/inline/upgraded/depth.json", "1.5"},
        {"data/minecraft/worldgen/density_function/inline/upgraded/ridges.json", "{broken"},
        {"data/z/worldgen/biome/last.json", R"({"effects":{"sky_color":7907327}})"},
    };
    std::vector<std::string> order;
    Files streamed;
    auto report = upgrade_data_pack(files, [&](std::string const& path, std::string bytes) {
        // Records every arrival, so a path that is handed on twice appears twice.
        order.push_back(path);
        streamed[path] = std::move(bytes);
    });
    // The pack's own 1.5 is written at its turn; the function taken from the dimension waits until
    // all turns are done and then replaces it.
    EXPECT_EQ(streamed["data/minecraft/worldgen/density_function/inline/upgraded/depth.json"], "0.0\n");
    // The broken file waits as a copy at its turn, and the function handed on afterwards removes
    // that copy.
    EXPECT_EQ(streamed["data/minecraft/worldgen/density_function/inline/upgraded/ridges.json"], "0.0\n");
    // What the settings take out is handed on before the pack's last file has its turn.
    auto at = [&](std::string const& path) { return std::ranges::find(order, path) - order.begin(); };
    // No pack file has this `depth` path, so nothing holds the function back and it goes out
    // during the turn of `caves.json`.
    EXPECT_LT(at("data/m/worldgen/density_function/caves/upgraded/depth.json"), at("data/z/worldgen/biome/last.json"));
}

TEST(DataPackUpgrade, NestingUpToTheParseLimit) {
    // The file's own object and 127 nested adds are as deep as a pack file may be; one
    // more level and the file does not read as JSON, so it passes through untouched.
    auto nested = [](int depth) {
        std::string text;
        // `argument1` is written last so that the next level opens right where its value belongs;
        // the closing braces can then all follow the innermost 2.
        for (int i = 0; i < depth; ++i) text += R"({"type":"add","argument2":1,"argument1":)";
        text += "2";
        for (int i = 0; i < depth; ++i) text += "}";
        return text;
    };
    auto path = std::string("data/m/worldgen/density_function/deep.json");
    auto deepest = upgrade_whole({{path, nested(128)}});
    auto upgraded = Json::parse(deepest.files[path]);
    // 128 objects are nested, so 127 steps down `left` lead from the outermost to the innermost.
    // The explicit copy is taken before the assignment replaces the tree it belongs to.
    for (int i = 0; i < 127; ++i) upgraded = Json(upgraded["left"]);
    // Shows that the rewrite reached the deepest level: `argument1` has become `left` and
    // `argument2` has become `right`.
    EXPECT_EQ(upgraded.dump(), R"({"type":"minecraft:add","left":2,"right":1})");
    EXPECT_EQ(upgrade_whole({{path, nested(129)}}).files[path], nested(129));
}

// Reads a folder into the form the upgrade takes. Paths are relative to `root` and use forward
// slashes on every platform, as the paths inside a pack do.
Files read_tree(std::filesystem::path const& root) {
    Files files;
    for (auto const& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        files[entry.path().lexically_relative(root).generic_string()] = base::read_whole_file(entry.path()).value();
    }
    return files;
}

// Upgrades a whole stored pack and compares it byte for byte with its stored result, layout
// included.
TEST(DataPackUpgrade, GoldenPacks) {
    for (auto const* name : {"caves_1_20"}) {
        auto folder = varneth::testing::fixture_folder() / "worldgen" / name;
        auto upgraded = upgrade_whole(read_tree(folder / "pack"));
        auto expected = read_tree(folder / "upgraded");
        // Needed beside the loop below, which walks the expected files only and would not notice
        // an extra one. It must also come first, because `operator[]` there adds an empty entry
        // for a missing path.
        EXPECT_EQ(keys_of(upgraded.files), keys_of(expected)) << name;
        for (auto const& [path, bytes] : expected) EXPECT_EQ(upgraded.files[path], bytes) << name << ": " << path;
        // Checked for every name in the list, so a further pack would have to give exactly this
        // one note as well.
        EXPECT_EQ(upgrade_notes(upgraded.report), std::vector<std::string>{"surface rule: biomes nothing defines"});
    }
}

}  // namespace
}  // namespace varneth::port_pack::worldgen
