// An archive a user hands in is checked before anything reads it, on every road that
// takes one: a pack for an instance, a data pack for a world, a game build. One that
// lies about itself, or holds more entries than any pack does, is refused with the
// check's own sentence and nothing is copied.
#include <gtest/gtest.h>

#include "level_file.hpp"
#include "support/temp_root.hpp"
#include "support/zip_maker.hpp"
#include "launcher_run.hpp"

namespace varneth {
namespace {

namespace fs = std::filesystem;

TEST(ArchiveIntake, AnArchiveOverTheLimitsIsRefusedOnEveryRoad) {
    testing::TempRoot root;
    auto game = root.varneth_home();
    write_level(game / "saves/castle", "Castle", 1'000);
    std::vector<std::pair<std::string, std::string>> entries{{"pack.mcmeta", R"({"pack": {}})"}};
    for (int i = 0; i < 100'500; ++i) {
        entries.emplace_back("data/many/e" + std::to_string(i), "");
    }
    auto many = root.path() / "many.zip";
    testing::make_zip(many, entries);
    auto broken = root.write("broken.zip", "not a zip");
    auto over = std::string("invalid Zip archive: ZIP entry count exceeds the 100000-entry limit");
    auto no_end = std::string("invalid Zip archive: ZIP end record not found");
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    for (auto const& each : std::vector<Case>{
             {{"packs", "add", many.string()}, "error: many.zip: " + over + "\n"},
             {{"packs", "add", broken.string()}, "error: broken.zip: " + no_end + "\n"},
             {{"worlds", "datapack-add", "castle", many.string()}, "error: many.zip: " + over + "\n"},
             // A build file's archive errors name its path, as the game program is read from there.
             {{"import-build", many.string(), "--trust-unsigned"}, "error: " + many.string() + ": " + over + "\n"},
         }) {
        SCOPED_TRACE(::testing::PrintToString(each.args));
        auto run = launcher(each.args);
        EXPECT_EQ(run.status.code, 1);
        EXPECT_EQ(run.stdout_text, "");
        EXPECT_EQ(run.stderr_text, each.err);
    }
    EXPECT_FALSE(fs::exists(game / "resourcepacks/many.zip"));
    EXPECT_FALSE(fs::exists(game / "saves/castle/datapacks/many.zip"));
}

}  // namespace
}  // namespace varneth
