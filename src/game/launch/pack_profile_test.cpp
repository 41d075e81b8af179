/*
 * Runs the profile rules on real folders below a temporary root, since the code decides by a
 * folder's parent and by which files exist. A folder under varneth-packs must turn the command
 * towards its own home, while a port and a folder elsewhere must fail and leave the command as it
 * was.
 */
#include <gtest/gtest.h>

#include "base/files.hpp"
#include "game/launch/pack_profile.hpp"
#include "support/temp_root.hpp"

namespace varneth::launch {
namespace {

namespace fs = std::filesystem;

constexpr char const* k_needs_porting = "Playing a ported pack needs pack porting, which isn't built yet.";

TEST(ApplyInstanceProfile, PacksPlayFromTheirHome) {
    testing::TempRoot temp;
    temp.write("varneth/options.txt", "fov:90");
    fs::path pack = temp.varneth_home() / "varneth-packs" / "p";
    ASSERT_TRUE(base::create_folders(pack));
    leases::GameCommand command{.program = "/bin/true"};
    // The pack folder is still empty at this point: its place under varneth-packs is enough to
    // have it treated as a pack.
    ASSERT_TRUE(apply_instance_profile(command, pack));
    EXPECT_EQ(command.cwd, pack / "home");
    EXPECT_EQ(command.own_value("VARNETH_HOME"), (pack / "home").string());
    EXPECT_EQ(base::read_whole_file(pack / "home/options.txt").value(), "fov:90");

    // The pack's own options are never overwritten.
    ASSERT_TRUE(base::write_file_atomic(pack / "home/options.txt", "mine"));
    ASSERT_TRUE(apply_instance_profile(command, pack));
    EXPECT_EQ(base::read_whole_file(pack / "home/options.txt").value(), "mine");
}

TEST(ApplyInstanceProfile, PortsNeedPackPorting) {
    testing::TempRoot temp;
    temp.write("varneth/ports/broken/pack.json", "{");
    temp.write("elsewhere/mods/a/carry/varneth-mod.toml", "");
    temp.write("elsewhere/mods/b/carry/varneth-mod.toml", "");
    temp.write("elsewhere/mods/c/carry/other.toml", "");
    leases::GameCommand command{.program = "/bin/true"};

    // A lone "{" does not parse, so the port fails at its pack.json before its mods are
    // considered, and the error starts with that file's path.
    auto broken = apply_instance_profile(command, temp.varneth_home() / "ports" / "broken");
    EXPECT_TRUE(broken.error().starts_with((temp.varneth_home() / "ports/broken/pack.json").string())) << broken.error();
    EXPECT_EQ(apply_instance_profile(command, temp.path() / "elsewhere").error(), k_needs_porting);
    EXPECT_FALSE(command.cwd);
    EXPECT_TRUE(command.env.empty());

    // The folder c is left out because its carry folder has no varneth-mod.toml. The result is
    // sorted, so the comparison does not depend on directory order.
    EXPECT_EQ(carried_mod_folders(temp.path() / "elsewhere"),
              (std::vector<fs::path>{temp.path() / "elsewhere/mods/a/carry", temp.path() / "elsewhere/mods/b/carry"}));
    EXPECT_TRUE(carried_mod_folders(temp.path() / "none").empty());
}

}  // namespace
}  // namespace varneth::launch
