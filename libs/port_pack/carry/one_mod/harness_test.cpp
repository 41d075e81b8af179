// The carried package's test: a small jar carried and passing every check, and a table
// of packages spoilt after the carry, each failing the one check it should.
#include "port_pack/carry/one_mod/harness.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/files.hpp"
#include "port_pack/carry/one_mod/one_mod.hpp"
#include "support/temp_root.hpp"
#include "support/zip_maker.hpp"

namespace varneth::port_pack::carry {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// Writes a jar and carries it into `mods/mymod` under `root`, returning the mod's folder. A second
// call with the same root rewrites the jar and carries again over the first output, which the last
// step of the passing test relies on.
fs::path carry_sample(fs::path const& root) {
    auto jar = root / "sample.jar";
    testing::make_zip_entries(jar, {
        {"META-INF/neoforge.mods.toml", "modLoader=\"javafml\""},
        {"assets/mymod/blockstates/ruby_block.json", R"({"variants":{"":{"model":"mymod:block/ruby_block"}}})"},
        {"assets/mymod/blockstates/ruby_stairs.json",
         R"({"multipart":[{"apply":[{"model":"mymod:block/ruby_stairs"},{"model":"minecraft:block/stone"}]}]})"},
        {"assets/mymod/models/block/ruby_block.json", "// a comment the game's reader takes\n{\"parent\":\"minecraft:block/cube_all\"}"},
        {"assets/mymod/models/block/ruby_stairs.json", R"({"parent":"minecraft:block/stairs"})"},
        {"data/mymod/recipe/ruby_block.json", R"({"type":"minecraft:crafting_shaped","result":{"id":"mymod:ruby_block"}})"},
        {"assets/mymod/tool.sh", "#!/bin/sh\necho hi\n", 0100755},
    });
    auto mod_dir = root / "mods" / "mymod";
    JarInfo info{.mod_id = "mymod", .name = "My Mod", .version = "1.0"};
    // Two known namespaces and no facts. The check is an EXPECT because gtest's ASSERT macros
    // can't be used in a function that returns a value.
    auto report = carry_mod(jar, info, mod_dir, {[](std::string_view name) { return name == "minecraft" || name == "mymod"; },
                                                 [](std::string_view) { return false; }});
    EXPECT_TRUE(report) << report.error();
    return mod_dir;
}

// Reads the outcome back from disk, so the tests see the file the coverage step reads and not just
// the returned value.
Json result_file(fs::path const& mod_dir) { return Json::parse(base::read_whole_file(mod_dir / "harness/result.json").value()); }

TEST(CarryHarness, CarriedJarPassesEveryCheck) {
    testing::TempRoot root;
    auto mod_dir = carry_sample(root.path());
    auto result = run_carry_harness(mod_dir);
    ASSERT_TRUE(result) << result.error();
    EXPECT_TRUE(result->passed()) << result->failures.front();
    auto file = result_file(mod_dir);
    EXPECT_EQ(file["passed"], true);
    // Two models of the mod's own are found; the game's stone model is not counted.
    EXPECT_EQ(file["checks"]["models"], Json({{"passed", 2}, {"failed", 0}}));
    EXPECT_EQ(file["checks"]["package"], Json({{"passed", 1}, {"failed", 0}}));
    // The jar alone brings five JSON files under `assets` and `data`. A lower bound leaves room
    // for those the carry writes itself.
    EXPECT_GT(file["checks"]["json"]["passed"].get<int>(), 3);
    EXPECT_EQ(harness_summary(*result), "harness: 3 of 3 checks passed");

    // A new carry removes the earlier result with the rest of the old output.
    carry_sample(root.path());
    // carry_mod unlinks the result before it rebuilds the package, so an old verdict can't stand
    // beside a new package.
    EXPECT_FALSE(fs::exists(mod_dir / "harness/result.json"));
}

// Each case carries the sample into its own temp root, changes one file, and expects one failure
// in one check while the other two stay green.
TEST(CarryHarness, SpoiltPackageFailsItsCheck) {
    struct Case {
        char const* name;
        char const* file;   // written into carry/ after the carry; empty: the file removed
        // Null removes the file; text creates or replaces it.
        char const* bytes;
        char const* check;
        char const* failure;
    };
    // The second case is refused by the path rule before the disk is asked: `mymod:../../x`
    // becomes `assets/mymod/models/../../x.json`. In the last case no manifest means no own
    // namespaces, so the models check compares nothing and still counts as passed.
    Case const cases[] = {
        {"missing model", "assets/mymod/models/block/ruby_stairs.json", nullptr, "models",
         "assets/mymod/blockstates/ruby_stairs.json: model mymod:block/ruby_stairs is not in the package"},
        {"model leaving the package", "assets/mymod/items/gem.json", R"({"model":{"type":"minecraft:model","model":"mymod:../../x"}})",
         "models", "assets/mymod/items/gem.json: model mymod:../../x: unsafe resource-pack path: assets/mymod/models/../../x.json"},
        {"broken JSON", "data/mymod/recipe/ruby_block.json", "{\"type\":", "json", "data/mymod/recipe/ruby_block.json: not JSON"},
        {"no manifest", "varneth-mod.toml", nullptr, "package", ""},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempRoot root;
        auto mod_dir = carry_sample(root.path());
        if (c.bytes) {
            // The sample has no `items` folder of its own, so the parent may have to be made
            // first.
            ASSERT_TRUE(base::create_folders((mod_dir / "carry" / c.file).parent_path()));
            ASSERT_TRUE(base::write_file_atomic(mod_dir / "carry" / c.file, c.bytes));
        } else {
            fs::remove(mod_dir / "carry" / c.file);
        }
        auto result = run_carry_harness(mod_dir);
        ASSERT_TRUE(result) << result.error();
        EXPECT_FALSE(result->passed());
        auto file = result_file(mod_dir);
        EXPECT_EQ(file["passed"], false);
        EXPECT_EQ(file["checks"][c.check]["failed"], 1);
        ASSERT_EQ(file["failures"].size(), 1u);
        // The package failure begins with the package's path, which lies in a temp folder, so that
        // case gives no sentence to compare.
        if (*c.failure) { EXPECT_EQ(file["failures"][0], c.failure); }
        // The 31 characters run up to and including the "; " before the first failure, which shows
        // that a failure follows the count.
        EXPECT_EQ(harness_summary(*result).substr(0, 31), "harness: 2 of 3 checks passed; ");
    }
}

}  // namespace
}  // namespace varneth::port_pack::carry
