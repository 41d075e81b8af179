/*
 * Runs the completion of asset groups and the bundle upkeep on temporary folders and checks the
 * files left behind and the exact lines printed. complete_version_groups remembers version folders
 * until the process ends, so each test that completes a version needs a path no earlier completion
 * has used.
 */
#include "game/versions/prepared_groups.hpp"

#include <gtest/gtest.h>

#include "game/versions/prepared_data.hpp"
#include "base/files.hpp"
#include "support/test_game.hpp"

namespace varneth::versions {
namespace {

namespace fs = std::filesystem;

TEST(PreparedGroups, MissingGroupsComeFromTheFirstFolderThatHasThem) {
    testing::TempRoot temp;
    auto game = prepare::test_game::make_test_game(temp);
    auto client = game.root / ".local/varneth-client/1.21";
    auto names = [](std::vector<ResourceGroup> const& groups) {
        std::vector<std::string_view> keys;
        for (auto const& group : groups) {
            keys.push_back(group.key);
        }
        return keys;
    };

    // Unprepared: nothing to complete.
    EXPECT_TRUE(missing_client_groups(client).empty());
    ::testing::internal::CaptureStderr();
    // Returns before the folder is remembered, as nothing counts as missing yet. That is why the
    // same version can still be completed further down.
    complete_version_groups(temp.path(), "varneth", {game.minecraft});
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(fs::exists(client / "assets"));

    temp.write("varneth/.local/varneth-client/1.21/varneth-resources.json", "{}");
    temp.write("varneth/.local/varneth-client/1.21/varneth-data.bin", "old bundle");
    EXPECT_EQ(names(missing_client_groups(client)),
              (std::vector<std::string_view>{"packs", "panorama", "fonts", "languages", "sounds"}));
    ::testing::internal::CaptureStderr();
    // The first source is never created, so every group has to come from the second.
    complete_version_groups(temp.path(), "varneth", {temp.path() / "empty", game.minecraft});
    ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(missing_client_groups(client).empty());
    // The missing groups went from 5 to 0, which removes the old bundle; complete_version_groups
    // doesn't write a new one.
    EXPECT_FALSE(fs::exists(client / "varneth-data.bin"));
}

TEST(PreparedGroups, WithoutAnySourceOneLinePerGroupThenSilence) {
    testing::TempRoot temp;
    auto game = prepare::test_game::make_test_game(temp);
    // The folder's name is the version's name, and the expected lines start with it.
    fs::rename(game.root, temp.path() / "V");
    temp.write("V/.local/varneth-client/1.21/varneth-resources.json", "{}");
    ::testing::internal::CaptureStderr();
    complete_version_groups(temp.path(), "V", {});
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "V: Programmer Art and High Contrast not added: no Minecraft folder found\n"
              "V: The title panorama not added: no Minecraft folder found\n"
              "V: The Unifont glyphs not added: no Minecraft folder found\n"
              "V: The languages not added: no Minecraft folder found\n"
              "V: The sounds not added: no Minecraft folder found\n");
    ::testing::internal::CaptureStderr();
    // The call above already used up this folder's one attempt, so this one returns early although
    // its source has the files.
    complete_version_groups(temp.path(), "V", {game.minecraft});
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(PreparedGroups, SourceFoldersAreExistingAndEachOnce) {
    testing::TempRoot temp;
    auto data = temp.path() / "data";
    fs::create_directories(data / "minecraft");
    fs::create_directories(temp.home() / ".minecraft");
    // Both variables are fixed here, or the result would depend on the machine that runs the test.
    temp.env().unset("VARNETH_MINECRAFT_DIR");
    temp.env().set("HOME", temp.home().string());
    // The setting comes first in the order but doesn't exist, so it is dropped.
    EXPECT_EQ(group_source_folders(temp.path() / "nowhere", data),
              (std::vector<fs::path>{temp.home() / ".minecraft", data / "minecraft"}));
    // Now the setting and the player's own folder are the same path, which is listed once.
    EXPECT_EQ(group_source_folders(temp.home() / ".minecraft", data),
              (std::vector<fs::path>{temp.home() / ".minecraft", data / "minecraft"}));
}

TEST(PreparedGroups, TheBundleIsWrittenOnlyForAReadyFolder) {
    testing::TempRoot temp;
    auto client = temp.path() / "client";
    // A data file alone doesn't make the folder ready; the first call must leave it without a
    // bundle until varneth-resources.json is there.
    temp.write("client/data/a.json", "a");
    bundle_upkeep(client);
    EXPECT_FALSE(fs::exists(client / "varneth-data.bin"));
    temp.write("client/varneth-resources.json", "{}");
    bundle_upkeep(client);
    EXPECT_TRUE(fs::exists(client / "varneth-data.bin"));
}

}  // namespace
}  // namespace varneth::versions
