// The worlds command as a new user meets it: the selected instance's worlds listed in
// text and JSON, a world copied and deleted, its data packs added, listed and removed.
#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "base/files.hpp"
#include "support/temp_root.hpp"
#include "support/zip_maker.hpp"
#include "launcher_run.hpp"
#include "level_file.hpp"

namespace varneth {
namespace {

namespace fs = std::filesystem;

TEST(WorldsCommand, ListsCopiesAndKeepsDataPacks) {
    testing::TempRoot root;
    root.env().set("VARNETH_LAUNCHER_TRASH", (root.path() / "trash").string());
    auto saves = root.varneth_home() / "saves";
    auto empty = launcher({"worlds"});
    EXPECT_EQ(empty.stdout_text, "No worlds in " + saves.string() + "\n");
    EXPECT_EQ(launcher({"--json", "worlds", "list"}).stdout_text, "[]\n");

    write_level(saves / "castle", "Castle", 1'000);
    root.write(saves / "castle/region/r.0.0.mca", std::string(999'999 - 0, 'x'));
    auto listed = launcher({"worlds"});
    ASSERT_EQ(listed.status.code, 0) << listed.stderr_text;
    EXPECT_TRUE(listed.stdout_text.starts_with("Castle (castle)\n    Survival, unknown version, 1.0 MB\n"))
        << listed.stdout_text;
    auto json = nlohmann::json::parse(launcher({"--json", "worlds"}).stdout_text);
    EXPECT_EQ(json[0]["last_played_ms"], 1000);
    EXPECT_TRUE(json[0]["version"].is_null());
    EXPECT_TRUE(json[0]["icon"].is_null());

    EXPECT_EQ(launcher({"worlds", "copy", "castle"}).stdout_text, "Copied to Castle (1) (Castle (1))\n");

    testing::make_zip(root.path() / "ores.zip",
                      {{"pack.mcmeta", R"({"pack": {"description": "More ores"}})"}, {"data/ores/a.json", "{}"}});
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    for (auto const& each : std::vector<Case>{
             {{"--json", "worlds", "datapack-add", "castle", (root.path() / "ores.zip").string()},
              "Added ores.zip to Castle: the game turns it on when the world opens.\n"},
             {{"worlds", "datapack-list", "Castle"}, "  on  ores.zip  More ores\n"},
             {{"worlds", "datapack-remove", "castle", "ores"}, "ores.zip is in the trash.\n"},
             {{"worlds", "datapack-list", "castle"}, "No data packs in Castle\n"},
             {{"--json", "worlds", "delete", "castle"}, "Castle is in the trash.\n"},
         }) {
        SCOPED_TRACE(::testing::PrintToString(each.args));
        auto run = launcher(each.args);
        EXPECT_EQ(run.status.code, 0) << run.stderr_text;
        EXPECT_EQ(run.stdout_text, each.out);
    }
    EXPECT_EQ(launcher({"worlds", "backup", "castle"}).stderr_text,
              "error: No world castle in " + saves.string() + "\n");
}

// A link in a world is never copied as a link: one to a file of the world comes as a
// copy of that file; one that leads out of the world (to a key of the user's), to a
// folder or nowhere refuses the copy with a sentence naming it, and no copy is left.
TEST(WorldsCommand, ACopyFollowsNoLinkOutOfTheWorld) {
    testing::TempRoot root;
    auto saves = root.varneth_home() / "saves";
    write_level(saves / "castle", "Castle", 1'000);
    root.write(saves / "castle/data/map.dat", "map");
    fs::create_symlink("data/map.dat", saves / "castle/map-link.dat");
    auto copied = launcher({"worlds", "copy", "castle"});
    ASSERT_EQ(copied.status.code, 0) << copied.stderr_text;
    auto copy_link = saves / "Castle (1)/map-link.dat";
    EXPECT_FALSE(fs::is_symlink(copy_link));
    EXPECT_EQ(base::read_whole_file(copy_link).value(), "map");

    auto key = root.write("home/.ssh/id_ed25519", "secret");
    auto link = saves / "castle/link";
    struct Case {
        char const* what;
        fs::path target;
        std::string error;
    };
    for (auto const& each : std::vector<Case>{
             {"a key of the user's", key, "The link " + link.string() + " leads out of the world, which a world copy doesn't follow."},
             {"a folder of the world", saves / "castle/data", "The link " + link.string() + " leads to a folder, which a world copy doesn't follow."},
             {"nothing", saves / "castle/gone", "The link " + link.string() + " can't be followed: No such file or directory"},
         }) {
        SCOPED_TRACE(each.what);
        fs::create_symlink(each.target, link);
        auto refused = launcher({"worlds", "copy", "castle"});
        EXPECT_EQ(refused.status.code, 1);
        EXPECT_EQ(refused.stderr_text, "error: Could not copy Castle: " + each.error + "\n");
        std::vector<std::string> left;
        for (auto const& entry : fs::directory_iterator(saves)) left.push_back(entry.path().filename().string());
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, (std::vector<std::string>{"Castle (1)", "castle"}));
        fs::remove(link);
    }
}

}  // namespace
}  // namespace varneth
