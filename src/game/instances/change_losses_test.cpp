// What a new game choice can't keep of an instance's folder, and the sentences shown.
#include "game/instances/change_losses.hpp"

#include <gtest/gtest.h>

#include "support/temp_root.hpp"

namespace varneth::instances {
namespace {

using Kind = ChangeWarning::Kind;

JavaGame game(std::string minecraft, std::optional<LoaderKind> loader) {
    JavaGame java;
    java.minecraft = std::move(minecraft);
    // The loader version is the same in every game made here, as only the loader's kind decides a
    // warning.
    if (loader) java.loader = Loader{*loader, "1"};
    return java;
}

// An instance with a jar and a world, and one with neither, meet choices that keep or change the
// loader and the version. The kinds are compared as whole lists, so their order counts too; the
// exact sentences follow for two of the choices.
TEST(ChangeLosses, FollowTheLoaderTheVersionAndTheWorlds) {
    testing::TempRoot root;
    Instance fabric;
    fabric.home = root.path() / "fabric";
    fabric.java = game("1.20.1", LoaderKind::Fabric);
    root.write("fabric/mods/sodium.jar", "jar");
    root.write("fabric/saves/Home/level.dat", "nbt");
    // The copy takes the recorded game along, so the two instances differ only in their home.
    Instance bare = fabric;
    bare.home = root.path() / "bare";
    // Gives this instance a mods folder that exists but holds no jar; its saves folder is never
    // made.
    root.write("bare/mods/readme.txt", "not a mod");

    struct Case {
        char const* name;
        Instance const* instance;
        std::optional<JavaGame> choice;
        std::vector<Kind> kinds;
    };
    // The last case changes both loader and version, which would give all three warnings for the
    // first instance, so its empty result comes from the folder alone.
    Case const cases[] = {
        {"nothing changes", &fabric, game("1.20.1", LoaderKind::Fabric), {}},
        {"another loader", &fabric, game("1.20.1", LoaderKind::Quilt), {Kind::LoaderMods}},
        {"another version", &fabric, game("1.21.1", LoaderKind::Fabric), {Kind::VersionMods, Kind::WorldsUpgrade}},
        {"vanilla elsewhere", &fabric, game("1.21.1", std::nullopt), {Kind::LoaderMods, Kind::WorldsUpgrade}},
        {"leaving Java", &fabric, std::nullopt, {Kind::LoaderMods}},
        {"no jars, no worlds", &bare, game("1.21.1", LoaderKind::Quilt), {}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Kind> kinds;
        for (auto const& warning : instance_change_losses(*c.instance, c.choice)) kinds.push_back(warning.kind);
        EXPECT_EQ(kinds, c.kinds);
    }
    EXPECT_EQ(change_warning_texts(instance_change_losses(fabric, game("1.20.1", LoaderKind::Quilt))),
              std::vector<std::string>{"Its mods made for Fabric stay in its folder but won't load."});
    EXPECT_EQ(change_warning_texts(instance_change_losses(fabric, game("1.21.1", LoaderKind::Fabric))),
              (std::vector<std::string>{
                  "Its mods made for Minecraft 1.20.1 stay in its folder; some may not load in 1.21.1.",
                  "Its worlds were saved by Minecraft 1.20.1: 1.21.1 upgrades them for good, and can't open them if it "
                  "is older."}));
    EXPECT_TRUE(change_warning_texts({}).empty());
}

}  // namespace
}  // namespace varneth::instances
