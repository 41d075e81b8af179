/*
 * Checks the search and the link helpers against small trees in a temporary folder. The text
 * "client" plays the jar and "{}" the version file, and the pins are built from their SHA-1, so
 * neither a real game nor a network is needed. The tests go from coordinate parsing through the
 * search of one folder and the link helpers to the full search with linking.
 */
#include <gtest/gtest.h>

#include "base/files.hpp"
#include "game/java/client_search.hpp"
#include "game/java/pinned_files.hpp"
#include "support/temp_root.hpp"

namespace varneth::java {
namespace {

TEST(MavenLibraryPath, Table) {
    struct Case {
        char const* coordinate;
        std::optional<std::string> path;
    };
    // The first two rows cover a classifier and an extension; the others each break one rule: too
    // few parts, an empty part, "..", a slash, an empty extension, a backslash and too many parts.
    for (Case const& c : {Case{"com.mojang:minecraft:1.21:client", "com/mojang/minecraft/1.21/minecraft-1.21-client.jar"},
                          Case{"a:b:c@zip", "a/b/c/b-c.zip"}, Case{"a:b", std::nullopt}, Case{"a::c", std::nullopt},
                          Case{"a:..:c", std::nullopt}, Case{"a:b/x:c", std::nullopt}, Case{"a:b:c@", std::nullopt},
                          Case{"a:b:c@x\\y", std::nullopt}, Case{"a:b:c:d:e", std::nullopt}}) {
        SCOPED_TRACE(c.coordinate);
        EXPECT_EQ(maven_library_path(c.coordinate), c.path);
    }
}

TEST(FindPinnedClient, SearchOrderAndFailures) {
    testing::TempRoot temp;
    // The last field lists the accepted digests of the version file, so a file holding "{}" counts
    // as verified.
    downloads::MinecraftPin pin{"1.21", sha1_hex("client"), {sha1_hex("{}")}};
    fs::path found_in = temp.path() / "found";
    // Everything lies one level down, in the "meta" base, so the search of the folder itself finds
    // nothing first. The jar's name ends in -client, unlike the fixed client-1.21.jar candidate,
    // so only this metadata leads to it.
    temp.write("found/meta/meta/net.minecraft/1.21.json", R"({"mainJar":{"name":"net.minecraft:client:1.21:client"}})");
    temp.write("found/meta/libraries/net/minecraft/client/1.21/client-1.21-client.jar", "client");
    temp.write("found/meta/versions/1.21/1.21.json", "{}");
    // The folder in the result is the base that held the jar, not the folder that was searched.
    EXPECT_EQ(find_pinned_client(found_in, pin).value(),
              (FoundClient{found_in / "meta", found_in / "meta/libraries/net/minecraft/client/1.21/client-1.21-client.jar",
                           found_in / "meta/versions/1.21/1.21.json"}));

    // The jar matches by content under a renamed version folder. There is no
    // versions/1.21/1.21.json beside it, so version_json must stay empty.
    temp.write("copy/versions/1.21-custom/1.21-custom.jar", "client");
    auto copy = find_pinned_client(temp.path() / "copy", pin).value();
    EXPECT_EQ(copy.client_jar, temp.path() / "copy/versions/1.21-custom/1.21-custom.jar");
    EXPECT_FALSE(copy.version_json);

    // The path is the standard one and only the content differs, which shows that the name alone
    // is not enough.
    temp.write("wrong/versions/1.21/1.21.jar", "modified");
    temp.write("json-only/versions/1.21/1.21.json", "{}");
    ASSERT_TRUE(base::create_folders(temp.path() / "empty"));
    struct Case {
        char const* folder;
        char const* error;
    };
    for (Case c : {Case{"wrong", "versions/1.21/1.21.jar is not the 1.21 release Varneth was made for"},
                   Case{"json-only",
                        "versions/1.21/1.21.json is here but not the game itself: play 1.21 once in that launcher to download it"},
                   Case{"empty", "no Minecraft 1.21 client jar"}, Case{"missing", "the folder doesn't exist"}}) {
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(find_pinned_client(temp.path() / c.folder, pin).error(), c.error);
        // The search fails before the library check is reached, so check_client_folder must pass
        // the same error on and leave the slot empty.
        std::optional<fs::path> slot;
        EXPECT_EQ(check_client_folder(temp.path() / c.folder, pin, std::nullopt, slot).error(), c.error);
        EXPECT_FALSE(slot);
    }
}

TEST(LinkHelpers, ReplaceWithSymlinkAndRemove) {
    testing::TempRoot temp;
    fs::path link = temp.path() / "link";
    temp.write("file", "x");
    temp.write("full/inner", "x");
    ASSERT_TRUE(base::create_folders(temp.path() / "empty"));
    EXPECT_TRUE(remove_path_entry(temp.path() / "nothing"));
    EXPECT_TRUE(remove_path_entry(temp.path() / "empty"));
    EXPECT_FALSE(fs::exists(temp.path() / "empty"));
    // Only the path and colon are compared, because the rest is the system's own error text.
    EXPECT_TRUE(remove_path_entry(temp.path() / "full").error().starts_with((temp.path() / "full").string() + ": "));
    ASSERT_TRUE(replace_with_symlink(temp.path() / "full", link));
    // The link points to a folder with content at this moment. Replacing it must remove the link
    // itself, and the last check shows that the folder's file survived.
    ASSERT_TRUE(replace_with_symlink(temp.path() / "file", link));
    EXPECT_EQ(fs::read_symlink(link), temp.path() / "file");
    EXPECT_TRUE(fs::exists(temp.path() / "full/inner"));
}

TEST(LinkMinecraftFiles, FindsAndLinks) {
    testing::TempRoot temp;
    downloads::MinecraftPin pin{"1.21", sha1_hex("client"), {sha1_hex("{}")}};
    fs::path launcher = temp.path() / "SomeLauncher";
    // Three levels below the launcher, so the launcher is the last folder the walk upwards
    // reaches.
    fs::path chosen = launcher / "instances/Pack/.minecraft";
    ASSERT_TRUE(base::create_folders(chosen));
    // The jar is in the libraries layout, so the launcher's folder can't be returned as it stands
    // and the link folder must be filled.
    temp.write("SomeLauncher/libraries/com/mojang/minecraft/1.21/minecraft-1.21-client.jar", "client");
    temp.write("SomeLauncher/versions/1.21/1.21.json", "{}");
    fs::path link = temp.path() / "linked-minecraft";
    // The launcher has no assets folder, so this leftover must be removed and not replaced.
    temp.write("linked-minecraft/assets", "old");
    std::vector<std::string> lines;
    // A fetch would turn the call into an error, so success proves that the version file came from
    // the launcher.
    auto no_fetch = [](std::string const&) -> Result<std::string> { return fail("no network in this test"); };
    auto progress = [&](std::string const& line) { lines.push_back(line); };

    auto linked = link_minecraft_files(chosen, pin, {}, link, std::nullopt, "https://127.0.0.1:1", no_fetch, progress).value();
    ASSERT_EQ(std::get<fs::path>(linked), link);
    EXPECT_EQ(fs::read_symlink(link / "versions/1.21/1.21.jar"),
              launcher / "libraries/com/mojang/minecraft/1.21/minecraft-1.21-client.jar");
    EXPECT_EQ(fs::read_symlink(link / "libraries"), launcher / "libraries");
    // symlink_status doesn't follow links, so a dangling link left here would fail the check too.
    EXPECT_FALSE(fs::exists(fs::symlink_status(link / "assets")));
    EXPECT_EQ(base::read_whole_file(link / "versions/1.21/1.21.json").value(), "{}");
    // One line in total: the search and the linking report nothing else when no fetch is needed.
    EXPECT_EQ(lines, (std::vector<std::string>{"Using Minecraft 1.21 from the chosen folder (" + launcher.string() + ")"}));

    // A folder with the standard layout is used as it stands; a failing one is listed.
    temp.write("official/versions/1.21/1.21.jar", "client");
    temp.write("official/versions/1.21/1.21.json", "{}");
    temp.write("modified/versions/1.21/1.21.jar", "other");
    // An empty folder with no client above it, so the search has to move on to the other
    // launchers.
    fs::path lonely = temp.path() / "lonely";
    ASSERT_TRUE(base::create_folders(lonely));
    // The failing folder comes first, so the search must pass over it to reach the good one.
    std::vector<LauncherFolder> others{{"Prism Launcher", temp.path() / "modified"}, {"the official launcher", temp.path() / "official"}};
    auto official = link_minecraft_files(lonely, pin, others, link, std::nullopt, "https://127.0.0.1:1", no_fetch, progress).value();
    EXPECT_EQ(std::get<fs::path>(official), temp.path() / "official");

    auto missing = link_minecraft_files(lonely, pin, {others[0]}, link, std::nullopt, "https://127.0.0.1:1", no_fetch, progress).value();
    auto const& attempts = std::get<ClientNotFound>(missing).attempts;
    // The order is the chosen folder, then the others with their label in front. The temporary
    // root was searched as an ancestor but must not appear.
    EXPECT_EQ(attempts, (std::vector<ClientSearchAttempt>{
                            {lonely, "no Minecraft 1.21 client jar"},
                            {temp.path() / "modified",
                             "Prism Launcher: versions/1.21/1.21.jar is not the 1.21 release Varneth was made for"}}));
}

}  // namespace
}  // namespace varneth::java
