/*
 * Checks how a pinned Minecraft client is found in another launcher's folder, along with two
 * helpers it stands beside: turning a Maven coordinate into a library path and replacing links.
 * The files are tiny texts whose hashes are put into the pin, so content decides whether a jar
 * matches.
 */
#include <gtest/gtest.h>

#include "base/files.hpp"
#include "java_launch/client_search.hpp"
#include "java_launch/pinned_files.hpp"
#include "support/temp_root.hpp"

namespace varneth::java_launch {
namespace {

TEST(MavenLibraryPath, Table) {
    struct Case {
        char const* coordinate;
        std::optional<std::string> path;
    };
    // A coordinate is group:artifact:version with an optional classifier and @extension, jar by
    // default. Dots in the group become folders. Empty parts, "..", slashes, backslashes and a
    // fifth part give no path, so a coordinate can't lead out of the library folder.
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
    // These are the hashes of the texts "client" and "{}" written below.
    downloads::MinecraftPin pin{"1.21", sha1_hex("client"), {sha1_hex("{}")}};
    fs::path found_in = temp.path() / "found";
    // This metadata names the main jar by its coordinate, which leads to the file under libraries.
    temp.write("found/meta/meta/net.minecraft/1.21.json", R"({"mainJar":{"name":"net.minecraft:client:1.21:client"}})");
    temp.write("found/meta/libraries/net/minecraft/client/1.21/client-1.21-client.jar", "client");
    temp.write("found/meta/versions/1.21/1.21.json", "{}");
    EXPECT_EQ(find_pinned_client(found_in, pin).value(),
              (FoundClient{found_in / "meta", found_in / "meta/libraries/net/minecraft/client/1.21/client-1.21-client.jar",
                           found_in / "meta/versions/1.21/1.21.json"}));

    // The version folder has a custom name, so the jar is recognised by its hash alone; no version
    // JSON is needed for it to count.
    temp.write("copy/versions/1.21-custom/1.21-custom.jar", "client");
    auto copy = find_pinned_client(temp.path() / "copy", pin).value();
    EXPECT_EQ(copy.client_jar, temp.path() / "copy/versions/1.21-custom/1.21-custom.jar");
    EXPECT_FALSE(copy.version_json);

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
        // The folder check must pass on the same error and leave the slot empty.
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
    // Only an empty folder is removed; one with content is refused.
    EXPECT_TRUE(remove_path_entry(temp.path() / "full").error().starts_with((temp.path() / "full").string() + ": "));
    ASSERT_TRUE(replace_with_symlink(temp.path() / "full", link));
    // The link now points at a folder. The link itself has to be replaced, leaving that folder and
    // its content alone.
    ASSERT_TRUE(replace_with_symlink(temp.path() / "file", link));
    EXPECT_EQ(fs::read_symlink(link), temp.path() / "file");
    EXPECT_TRUE(fs::exists(temp.path() / "full/inner"));
}

}  // namespace
}  // namespace varneth::java_launch
