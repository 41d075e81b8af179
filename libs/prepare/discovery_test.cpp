/*
 * Checks the search against small fake game folders written below a temporary root. Helpers lay
 * out the files as the launchers do, and the tests then compare the records the search returns
 * with the paths they wrote. Most files hold a word or less, because the search reads the JSON
 * files and asks of jars and libraries just whether they are there. The fixture clears the two
 * variables that steer the search, so a test starts from the default places.
 */
#include "prepare/discovery.hpp"

#include <gtest/gtest.h>

#include "support/temp_root.hpp"

namespace varneth::prepare {
namespace {

// No helper writes the netty native's jar, so a folder counts as complete here only because such
// natives are skipped. The text has to begin with `{`, as one test drops that character to splice
// in another key.
constexpr char k_version_json[] = R"({"libraries": [
  {"name": "g:lib:1", "downloads": {"artifact": {"path": "g/lib/1/lib-1.jar", "sha1": "x"}}},
  {"name": "io.netty:netty-transport-native-epoll:4:linux-x86_64",
   "downloads": {"artifact": {"path": "io/netty/epoll.jar", "sha1": "x"}}}
]})";

// A game folder in the official or ATLauncher layout; `complete` adds the library.
void official(testing::TempRoot& root, fs::path const& folder, bool complete = true, bool jar = true) {
    auto relative = fs::relative(folder, root.path());
    root.write(relative / "versions/1.21/1.21.json", k_version_json);
    if (jar) {
        root.write(relative / "versions/1.21/1.21.jar", "jar");
    }
    // Without the library the JSON and perhaps the jar remain, which the later passes of the
    // search accept.
    if (complete) {
        root.write(relative / "libraries/g/lib/1/lib-1.jar", "lib");
    }
}

// Complete in each use: the same version JSON, with the client jar kept among the libraries and
// not under `versions`.
void atlauncher(testing::TempRoot& root, fs::path const& folder) {
    auto relative = fs::relative(folder, root.path());
    root.write(relative / "configs/json/minecraft/1.21.json", k_version_json);
    root.write(relative / "libraries/net/minecraft/client/1.21/client-1.21.jar", "jar");
    root.write(relative / "libraries/g/lib/1/lib-1.jar", "lib");
}

class Discovery : public ::testing::Test {
protected:
    // Values from the machine running the tests would change which folders are searched.
    Discovery() {
        root.env().unset("VARNETH_MINECRAFT_DIR");
        root.env().unset("XDG_DATA_HOME");
    }
    fs::path home() const { return root.home(); }
    testing::TempRoot root;
};

TEST_F(Discovery, NothingFoundListsTheFiveDefaultsInOrder) {
    // Set but empty has to act like unset; taken as a folder, it would replace the five defaults
    // with a single entry.
    root.env().set("VARNETH_MINECRAFT_DIR", "");
    auto found = find_installation(std::nullopt, "1.21");
    auto flatpak = home() / ".var/app/com.atlauncher.ATLauncher/data";
    EXPECT_EQ(found.searched, (std::vector<SearchedFolder>{
                                  {"the official launcher", home() / ".minecraft"},
                                  {"ATLauncher", home() / ".local/share/atlauncher"},
                                  {"ATLauncher", flatpak / "atlauncher"},
                                  {"ATLauncher", flatpak},
                                  {"the CurseForge app", home() / "Documents/curseforge/minecraft/Install"},
                              }));
    // Nothing exists on disk, so this is where the official layout would have the file in the
    // first candidate.
    EXPECT_EQ(found.version_json, home() / ".minecraft/versions/1.21/1.21.json");
    // The first 48 characters end inside the word "once", just past the version that was filled
    // in.
    EXPECT_EQ(missing_game_message(found, "1.21").substr(0, 48), "Varneth does not download the game: play 1.21 on");
    EXPECT_TRUE(missing_game_message(found, "1.21").ends_with(
        " Varneth looked for 1.21 in:\n  " + (home() / ".minecraft").string() + " (the official launcher)\n  " +
        (home() / ".local/share/atlauncher").string() + " (ATLauncher)\n  " + (flatpak / "atlauncher").string() +
        " (ATLauncher)\n  " + flatpak.string() + " (ATLauncher)\n  " +
        (home() / "Documents/curseforge/minecraft/Install").string() + " (the CurseForge app)"));
}

// ATLauncher's data place is in the desktop data folder the caller passes (the
// launcher's data-location answer); a search with none, as preparation's own, takes
// XDG_DATA_HOME when it is an absolute path, and finds the game there.
TEST_F(Discovery, TheDesktopDataFolderComesFromTheCallerElseTheEnvironment) {
    root.env().set("XDG_DATA_HOME", (root.path() / "xdg").string());
    auto atlauncher_place = [](std::vector<SearchedFolder> const& folders) { return folders.at(1); };
    // The variable is set as well, so this shows that the caller's folder goes ahead of it.
    EXPECT_EQ(atlauncher_place(default_game_folders(root.path() / "data")),
              (SearchedFolder{"ATLauncher", root.path() / "data/atlauncher"}));
    EXPECT_EQ(atlauncher_place(default_game_folders(std::nullopt)),
              (SearchedFolder{"ATLauncher", root.path() / "xdg/atlauncher"}));
    EXPECT_EQ(atlauncher_place(find_installation(std::nullopt, "1.21").searched),
              (SearchedFolder{"ATLauncher", root.path() / "xdg/atlauncher"}));
    // So far the folder was only listed among the searched ones; with a game in it, the same
    // search has to return it.
    atlauncher(root, root.path() / "xdg/atlauncher");
    EXPECT_EQ(find_installation(std::nullopt, "1.21").folder, root.path() / "xdg/atlauncher");
    // Neither value is an absolute path, so the place under home comes back.
    for (char const* ignored : {"", "relative/data"}) {
        SCOPED_TRACE(ignored);
        root.env().set("XDG_DATA_HOME", ignored);
        EXPECT_EQ(atlauncher_place(default_game_folders(std::nullopt)),
                  (SearchedFolder{"ATLauncher", home() / ".local/share/atlauncher"}));
    }
}

TEST_F(Discovery, FindsEveryLauncherLayout) {
    // `make` builds one game and returns its folder. It is a function so that it runs inside the
    // loop, after home has been emptied, and not when the table is built.
    struct Case {
        std::string name;
        std::function<fs::path()> make;
        fs::path expected_json;
    } cases[] = {
        {"official", [&] { official(root, home() / ".minecraft"); return home() / ".minecraft"; },
         home() / ".minecraft/versions/1.21/1.21.json"},
        {"ATLauncher data", [&] { atlauncher(root, home() / ".local/share/atlauncher"); return home() / ".local/share/atlauncher"; },
         home() / ".local/share/atlauncher/configs/json/minecraft/1.21.json"},
        {"ATLauncher flatpak", [&] {
             auto f = home() / ".var/app/com.atlauncher.ATLauncher/data/atlauncher";
             atlauncher(root, f);
             return f;
         }, home() / ".var/app/com.atlauncher.ATLauncher/data/atlauncher/configs/json/minecraft/1.21.json"},
        {"ATLauncher flatpak data", [&] {
             auto f = home() / ".var/app/com.atlauncher.ATLauncher/data";
             atlauncher(root, f);
             return f;
         }, home() / ".var/app/com.atlauncher.ATLauncher/data/configs/json/minecraft/1.21.json"},
        {"CurseForge", [&] {
             auto f = home() / "Documents/curseforge/minecraft/Install";
             official(root, f);
             return f;
         }, home() / "Documents/curseforge/minecraft/Install/versions/1.21/1.21.json"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // The table follows the search order, so a game left by an earlier case would be found
        // before the one under test.
        fs::remove_all(home());
        fs::create_directories(home());
        auto folder = c.make();
        auto found = find_installation(std::nullopt, "1.21");
        // An empty `searched` tells a real find from the not-found record, which has paths too.
        EXPECT_TRUE(found.searched.empty());
        EXPECT_EQ(found.version_json, c.expected_json);
        EXPECT_EQ(found.folder, folder);
        EXPECT_TRUE(is_complete_installation(found));
    }
}

TEST_F(Discovery, PassesPreferCompleteThenJarThenJson) {
    official(root, home() / ".minecraft", /*complete=*/false);
    EXPECT_EQ(find_installation(std::nullopt, "1.21").folder, home() / ".minecraft");
    // ATLauncher comes later in the search order, but its game is complete, so the first pass
    // returns it before the second can settle for .minecraft.
    atlauncher(root, home() / ".local/share/atlauncher");
    EXPECT_EQ(find_installation(std::nullopt, "1.21").folder, home() / ".local/share/atlauncher");

    fs::remove_all(home());
    // With the jar gone too, only the pass that asks for the JSON alone can match. The folder is
    // given with `~`, so its expansion in a chosen folder is covered as well.
    official(root, home() / "only-json", false, /*jar=*/false);
    auto found = find_installation("~/only-json", "1.21");
    EXPECT_EQ(found.version_json, home() / "only-json/versions/1.21/1.21.json");
    EXPECT_TRUE(found.searched.empty());
}

TEST_F(Discovery, ChosenFoldersAndHome) {
    EXPECT_EQ(expand_home("~/games/mc"), home() / "games/mc");
    EXPECT_EQ(expand_home("~bob/mc"), fs::path("~bob/mc"));
    root.env().set("VARNETH_MINECRAFT_DIR", "~/mc");
    EXPECT_EQ(minecraft_dir(), home() / "mc");
    EXPECT_EQ(minecraft_dir("/x"), fs::path("/x"));

    // No folder holds 9.9, so the search fails and `searched` shows the candidate list. The
    // variable is still ~/mc here, and the folder argument has to win over it.
    auto searched = [](std::string_view folder) { return find_installation(folder, "9.9").searched; };
    EXPECT_EQ(searched("/l/instances/a/minecraft"),
              (std::vector<SearchedFolder>{{"the folder chosen", "/l/instances/a/minecraft"},
                                           {"the launcher above it", "/l"}}));
    // The climb begins at the chosen folder itself, so one named `instances` counts too.
    EXPECT_EQ(searched("/l/instances"), (std::vector<SearchedFolder>{{"the folder chosen", "/l/instances"},
                                                                     {"the launcher above it", "/l"}}));
    EXPECT_EQ(searched("/plain"), (std::vector<SearchedFolder>{{"the folder chosen", "/plain"}}));
}

// A Prism data folder with libraries and assets, and instance folders that name versions.
fs::path prism_home(testing::TempRoot& root, std::string const& name) {
    root.write(name + "/libraries/g/lib/1/lib-1.jar", "lib");
    root.write(name + "/assets/indexes/x.json", "{}");
    root.write(name + "/libraries/com/mojang/minecraft/1.21/minecraft-1.21-client.jar", "jar");
    // The form without a version folder, which is the last place the reader looks for the JSON.
    root.write(name + "/meta/net.minecraft/1.21.json", k_version_json);
    return root.path() / name;
}

// The pack file alone makes an instance; the game's files then come from the launcher's shared
// folders.
void instance(testing::TempRoot& root, fs::path const& folder, std::string const& version) {
    root.write(fs::relative(folder, root.path()) / "mmc-pack.json",
               R"({"components":[{"uid":"net.minecraft","version":")" + version + R"("}]})");
}

TEST_F(Discovery, ReadsPrismAndMultiMcFolders) {
    auto data = prism_home(root, "prism");
    root.write("prism/prismlauncher.cfg", "");
    fs::create_directories(data / "a/b/c/d/e");

    auto two_below = read_prism_installation(data / "a/b", "1.21");
    ASSERT_TRUE(two_below.has_value());
    EXPECT_EQ(two_below->prism->launcher, data);
    EXPECT_EQ(two_below->version_json, data / "meta/net.minecraft/1.21.json");
    EXPECT_EQ(two_below->client_jar, data / "libraries/com/mojang/minecraft/1.21/minecraft-1.21-client.jar");
    EXPECT_EQ(two_below->runtime, data / "java");
    EXPECT_EQ(two_below->folder, data);
    // The folders e, d, c, b and a use up the five tests, so the data folder is not reached.
    EXPECT_EQ(read_prism_installation(data / "a/b/c/d/e", "1.21"), std::nullopt);

    // In sorted order 0-other comes first but names 1.20, so a-first is the first match, and
    // b-second loses although it was written earlier and has the same version.
    instance(root, data / "instances/b-second", "1.21");
    instance(root, data / "instances/a-first", "1.21");
    instance(root, data / "instances/0-other", "1.20");
    fs::create_directories(data / "instances/a-first/minecraft");
    auto chosen = read_prism_installation(data, "1.21");
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(chosen->prism->instance, data / "instances/a-first");
    EXPECT_EQ(chosen->folder, data / "instances/a-first/minecraft");

    // An instance with its own "instances" folder is still an instance; without a
    // "minecraft" folder the data folder is the game folder.
    fs::create_directories(data / "instances/b-second/instances");
    auto inner = read_prism_installation(data / "instances/b-second", "1.21");
    ASSERT_TRUE(inner.has_value());
    EXPECT_EQ(inner->prism->instance, data / "instances/b-second");
    EXPECT_EQ(inner->folder, data);

    // A mainJar coordinate with ".." is passed over for the next candidate.
    root.write("prism/meta/net.minecraft/1.21.json",
               std::string(R"({"mainJar":{"name":"g:../x:1"},)") + (k_version_json + 1));
    // The rewritten JSON skips the first character of `k_version_json`, because the `mainJar` text
    // in front brings its own opening brace.
    EXPECT_EQ(read_prism_installation(data, "1.21")->client_jar,
              data / "libraries/com/mojang/minecraft/1.21/minecraft-1.21-client.jar");

    // Here the instance lies directly in the data folder with no `instances` between, so its
    // parent has to be taken as the launcher.
    auto loose = prism_home(root, "loose");
    instance(root, loose / "inst", "1.21");
    EXPECT_EQ(read_prism_installation(loose / "inst", "1.21")->prism->launcher, loose);

    // The same folder gave a record above; without `assets` it is refused, though the JSON and the
    // jar are still there.
    fs::remove_all(data / "assets");
    EXPECT_EQ(read_prism_installation(data, "1.21"), std::nullopt);
}

TEST_F(Discovery, OverridesReplaceTheChosenFiles) {
    auto data = prism_home(root, "prism");
    instance(root, data / "instances/one", "1.21");
    // The folder /games need not exist, as these records are built without testing the disk.
    Installation start = standard_layouts("/games", "1.21").front();
    EXPECT_EQ(start.runtime, fs::path("/games/runtime"));
    EXPECT_EQ(standard_layouts("/games", "1.21").back().runtime, fs::path("/games/runtimes/minecraft"));
    // The Prism folder replaces all of `start`, then the jar and libraries paths replace two
    // fields of the new record. Empty strings change nothing, so `assets` has to come from Prism
    // and not from /games.
    auto changed = apply_installation_overrides(
        start, {.prism_dir = data.string(), .version_json = "", .client_jar = "~/c.jar", .libraries_dir = "/libs", .assets_dir = ""},
        "1.21");
    EXPECT_EQ(changed.prism->instance, data / "instances/one");
    EXPECT_EQ(changed.client_jar, home() / "c.jar");
    EXPECT_EQ(changed.libraries, fs::path("/libs"));
    EXPECT_EQ(changed.assets, data / "assets");
}

}  // namespace
}  // namespace varneth::prepare
