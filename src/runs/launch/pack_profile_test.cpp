/*
 * Runs apply_instance_profile and carried_mod_folders on real folders in a temporary root, then
 * checks both the command that was filled in and the files left in the profile's home. Each test
 * lays out its packs, manifests and records first, because the profile's parent folder and
 * contents decide how it is played. A folder under varneth-packs just gets its home, one under
 * ports must have a readable pack.json, and one elsewhere without that record is handled as a
 * port. The first two tests reuse one command over several calls, so what an earlier call leaves
 * in it matters to the later checks.
 */
#include <gtest/gtest.h>

#include "base/files.hpp"
#include "runs/launch/pack_profile.hpp"
#include "support/temp_root.hpp"

namespace varneth::launch {
namespace {

namespace fs = std::filesystem;

// Compared with the whole error, so it must match the sentence in apply_carried_mods letter for
// letter. That sentence passes through i18n::tr, so these checks rely on the untranslated text.
constexpr char const* k_port_first = "No content mods, data packs or resource packs are available: port the pack first.";

// Manifests made here differ only in id and name and share the namespace "n". The port test
// depends on two such mods not being accepted together.
std::string manifest(std::string const& id) {
    return "id = \"" + id + "\"\nname = \"" + id + "\"\nversion = \"1.0.0\"\napi = \"0.2\"\n" +
           "capabilities = [\"registries\"]\nnamespaces = [\"n\"]\n";
}

TEST(ApplyInstanceProfile, PacksPlayFromTheirHome) {
    testing::TempRoot temp;
    temp.write("varneth/options.txt", "fov:90");
    // The folder gets no pack.json, so its place directly under varneth-packs is what makes
    // apply_instance_profile treat it as an installed pack.
    fs::path pack = temp.varneth_home() / "varneth-packs" / "p";
    ASSERT_TRUE(base::create_folders(pack));
    // An installed pack never takes the carried-mods road, whatever its folder holds.
    temp.write("varneth/varneth-packs/p/mods/a/carry/varneth-mod.toml", manifest("alpha"));
    leases::GameCommand command{.program = "/bin/true"};
    ASSERT_TRUE(apply_instance_profile(command, pack));
    // The carried alpha mod would have added "--dev-mod" and its path here.
    EXPECT_TRUE(command.args.empty());
    EXPECT_EQ(command.cwd, pack / "home");
    EXPECT_EQ(command.own_value("VARNETH_HOME"), (pack / "home").string());
    EXPECT_EQ(base::read_whole_file(pack / "home/options.txt").value(), "fov:90");

    // The pack's own options are never overwritten.
    ASSERT_TRUE(base::write_file_atomic(pack / "home/options.txt", "mine"));
    // On this second run seed_options finds options.txt in the home and returns before it reads
    // the shared "fov:90" file.
    ASSERT_TRUE(apply_instance_profile(command, pack));
    EXPECT_EQ(base::read_whole_file(pack / "home/options.txt").value(), "mine");
}

TEST(ApplyInstanceProfile, PortsPlayTheirCarriedModsThatLoadTogether) {
    testing::TempRoot temp;
    // Cut-off JSON makes load_pack fail, which ends the call before any mods or resource packs are
    // looked at.
    temp.write("varneth/ports/broken/pack.json", "{");
    temp.write("varneth/ports/empty/pack.json", R"({"name": "Empty", "format": "mrpack", "minecraft": "26.3",
        "loader": "", "loader_version": "", "files": [], "overrides": {}})");
    auto port = temp.varneth_home() / "ports" / "tiny";
    temp.write("varneth/ports/tiny/pack.json", R"({"name": "Tiny", "format": "mrpack", "minecraft": "26.3",
        "loader": "", "loader_version": "", "files": [], "overrides": {}})");
    temp.write("varneth/ports/tiny/mods/a/carry/varneth-mod.toml", manifest("alpha"));
    temp.write("varneth/ports/tiny/mods/c/carry/varneth-mod.toml", manifest("gamma"));
    // A carry folder without varneth-mod.toml is passed over by carried_mod_folders, so x appears
    // in neither list below.
    temp.write("varneth/ports/tiny/mods/x/carry/other.toml", "");
    temp.write("varneth/ports/tiny/resourcepacks/look.zip", "zip");
    leases::GameCommand command{.program = "/bin/true"};

    auto broken = apply_instance_profile(command, temp.varneth_home() / "ports" / "broken");
    EXPECT_TRUE(broken.error().starts_with((temp.varneth_home() / "ports/broken/pack.json").string())) << broken.error();
    // The record is readable, but nothing is accepted, staged or counted: no mods, no resource
    // packs and no data packs for new worlds.
    EXPECT_EQ(apply_instance_profile(command, temp.varneth_home() / "ports" / "empty").error(), k_port_first);
    // A folder elsewhere without pack.json is taken for a port.
    ASSERT_TRUE(base::create_folders(temp.path() / "elsewhere" / "mods"));
    EXPECT_EQ(apply_instance_profile(command, temp.path() / "elsewhere").error(), k_port_first);
    // Three failed calls have used this command by now. It is still untouched because
    // apply_pack_home, which sets the folder and the environment, runs after the checks that can
    // fail.
    EXPECT_FALSE(command.cwd);
    EXPECT_TRUE(command.env.empty());

    ASSERT_TRUE(apply_instance_profile(command, port));
    // Just alpha is passed on: install_port_mods leaves gamma out, although carried_mod_folders
    // lists both below, since that function looks for the manifest file and doesn't compare mods.
    EXPECT_EQ(command.args, (std::vector<std::string>{"--dev-mod", (port / "mods/a/carry").string()}));
    EXPECT_EQ(command.cwd, port / "home");
    EXPECT_EQ(base::read_whole_file(port / "home/resourcepacks/look.zip").value(), "zip");
    EXPECT_TRUE(fs::exists(port / "profile-resourcepacks.json"));

    EXPECT_EQ(carried_mod_folders(port), (std::vector<fs::path>{port / "mods/a/carry", port / "mods/c/carry"}));
    EXPECT_TRUE(carried_mod_folders(temp.path() / "none").empty());
}

// A resource pack that can't be staged (two of its files differ only in case) is what a
// port without mods would play, so it stops that port; beside a carried mod the game
// starts with the mod and without the pack.
TEST(ApplyInstanceProfile, AnUnstageableResourcePackStopsOnlyAPortWithoutMods) {
    // Each pass builds its own root and command, so nothing staged or set without the mod can
    // carry over to the pass with it.
    for (bool with_mod : {false, true}) {
        SCOPED_TRACE(with_mod ? "with a mod" : "without mods");
        testing::TempRoot temp;
        auto port = temp.varneth_home() / "ports" / "p";
        temp.write("varneth/ports/p/pack.json", R"({"name": "P", "format": "mrpack", "minecraft": "26.3",
            "loader": "", "loader_version": "", "files": [], "overrides": {}})");
        temp.write("varneth/ports/p/resourcepacks/look/pack.mcmeta", "{}");
        temp.write("varneth/ports/p/resourcepacks/look/A.png", "a");
        // Both files must exist side by side, so this needs a file system that tells A.png from
        // a.png; otherwise the second write would replace the first and no conflict would arise.
        temp.write("varneth/ports/p/resourcepacks/look/a.png", "b");
        if (with_mod) temp.write("varneth/ports/p/mods/a/carry/varneth-mod.toml", manifest("alpha"));
        leases::GameCommand command{.program = "/bin/true"};
        auto applied = apply_instance_profile(command, port);
        if (!with_mod) {
            ASSERT_FALSE(applied);
            EXPECT_NE(applied.error().find("case-conflicting resource-pack path"), std::string::npos) << applied.error();
            EXPECT_FALSE(command.cwd);
            continue;
        }
        ASSERT_TRUE(applied) << applied.error();
        // The same staging error occurs in this pass, but with a mod accepted it goes to
        // best_effort instead of ending the call.
        EXPECT_EQ(command.args, (std::vector<std::string>{"--dev-mod", (port / "mods/a/carry").string()}));
        EXPECT_EQ(command.cwd, port / "home");
        EXPECT_FALSE(fs::exists(port / "home/resourcepacks/look"));
    }
}

}  // namespace
}  // namespace varneth::launch
