// An instance's native packages: only ".vmod" files, turned on in varneth-mods.txt,
// copied out by mod id; nothing turned on is refused and leaves no staging folder.
#include "content/native_mods/installed_mods.hpp"

#include <gtest/gtest.h>

#include "base/files.hpp"
#include "support/temp_root.hpp"
#include "support/zip_maker.hpp"

namespace varneth::native_mods {
namespace {

namespace fs = std::filesystem;

// Writes the id into both the manifest and Cargo.toml. The file name is chosen separately, which
// lets a test put the same id into two packages.
void native_package(fs::path const& path, std::string const& id) {
    std::string manifest = "id = \"" + id +
                           "\"\nname = \"Demo\"\nversion = \"1.2.0\"\napi = \"0.2\"\ncapabilities = [\"registries\"]\n"
                           "[native]\ngame = \"1.21\"\nvarneth = \"" +
                           std::string(40, 'a') + "\"\nmixins = \"" + std::string(40, 'b') + "\"\n";
    testing::make_zip_entries(path, {{"varneth-mod.toml", manifest},
                                     {"Cargo.toml", "[package]\nname = \"" + id + "\"\n"},
                                     {"src/lib.rs", "pub fn hooks() {}\n"}});
}

// Gathers three times from one instance: with no usable mod turned on, with beta on, and with a
// second beta package added.
TEST(InstalledMods, TurnedOnPackagesAreCopiedByModId) {
    testing::TempRoot root;
    auto instance = root.path() / "instance";
    fs::create_directories(instance / "varneth-native-mods");
    // Created in reverse order, so the expected list also checks the sorting.
    native_package(instance / "varneth-native-mods/b.vmod", "beta");
    native_package(instance / "varneth-native-mods/a.vmod", "alpha");
    // The extension match is case-sensitive, so this package isn't listed.
    native_package(instance / "varneth-native-mods/c.VMOD", "gamma");
    EXPECT_EQ(list_native_packages(instance),
              (std::vector<fs::path>{instance / "varneth-native-mods/a.vmod", instance / "varneth-native-mods/b.vmod"}));
    EXPECT_TRUE(list_native_packages(root.path() / "nowhere").empty());

    auto staging = root.path() / "staging";
    // Left over from an imagined earlier run; it has to go even when gathering then fails.
    root.write(staging / "stale/file", "old");
    // Alpha is off, beta isn't mentioned and so counts as off, and gamma is on but its package
    // isn't listed. That leaves no mod to gather.
    root.write(instance / "varneth-mods.txt", "mod.alpha:false\nmod.gamma:true\n");
    auto none = gather_instance_native_mods(instance, staging);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), "No native mod is turned on in " + (instance / "varneth-native-mods").string() +
                                ": install one from the Mods page first.");
    // The old staging folder was removed and the error came before a new one was made.
    EXPECT_FALSE(fs::exists(staging));

    // The spaces around the id and the value must not keep the mod from counting as on.
    root.write(instance / "varneth-mods.txt", "  mod.beta  :  true \n");
    auto gathered = gather_instance_native_mods(instance, staging);
    ASSERT_TRUE(gathered) << gathered.error();
    EXPECT_TRUE(fs::is_regular_file(staging / "beta/src/lib.rs"));
    EXPECT_TRUE(fs::is_regular_file(staging / "beta/varneth-mod.toml"));
    // Alpha's package is listed, but this mods file doesn't turn it on.
    EXPECT_FALSE(fs::exists(staging / "alpha"));
    EXPECT_FALSE(fs::exists(staging / "stale"));

    // A second package of the same id is refused rather than written over the first.
    native_package(instance / "varneth-native-mods/b2.vmod", "beta");
    // The file names differ, so only the id inside the packages can reveal the clash.
    auto twice = gather_instance_native_mods(instance, staging);
    ASSERT_FALSE(twice);
    EXPECT_EQ(twice.error(), "Duplicate native mod id beta.");
}

}  // namespace
}  // namespace varneth::native_mods
