// Which folders a game command leases, and the refusals that stop a launch.
#include "game/leases/launch_leases.hpp"

#include <gtest/gtest.h>

#include "services/data_location/paths.hpp"
#include "support/location_fixture.hpp"
#include "support/temp_root.hpp"

namespace varneth::leases {
namespace {

namespace fs = std::filesystem;

// Names the record by device and inode, as the registry does, so the tests compare folders and not
// spellings of their paths.
std::string record_of(fs::path const& folder) {
    auto info = fs::status(folder);
    (void)info;
    struct stat st {};
    ::stat(folder.c_str(), &st);
    return mod_package::holder::path_record_name(st.st_dev, st.st_ino);
}

std::vector<std::string> names(std::vector<PathLease> const& leases) {
    std::vector<std::string> out;
    for (auto const& each : leases) {
        out.push_back(each.name);
    }
    return out;
}

// The program's folder `bin` lies inside the data folder, so it becomes the runtime source and
// brings its parent `v1`; the walk upwards adds `versions`. With the two `--resources` folders
// that makes five leases. The last `--resources` has no value and adds nothing.
TEST(LaunchLeases, FoldersOfAVersionProgram) {
    testing::TempRoot temp;
    auto home = data_location::launcher_home();
    auto bin = home / "versions/v1/bin";
    fs::create_directories(bin);
    fs::create_directories(temp.path() / "res/a");
    fs::create_directories(temp.path() / "res/b");
    testing::ScopedEnv env;
    // An inherited value would add a sixth folder to the leases.
    env.unset("VARNETH_HOME");
    // No working folder: only the roots, no cache marks.
    GameCommand command{.program = bin / "varneth-client",
                        .args = {"--resources", (temp.path() / "res/a").string(), "--resources",
                                 (temp.path() / "res/b").string(), "--resources"}};
    auto leases = launch_leases(command);
    ASSERT_TRUE(leases) << native_cache_error_text(leases.error());
    std::vector<std::string> expected;
    for (auto const& folder : std::vector<fs::path>{temp.path() / "launcher/versions", temp.path() / "launcher/versions/v1",
                                                    bin, temp.path() / "res/a", temp.path() / "res/b"}) {
        expected.push_back(record_of(folder));
    }
    auto got = names(*leases);
    // Leases come in path order, which says nothing about the order of record names, so both lists
    // are sorted.
    std::sort(got.begin(), got.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected);
    // Without a working folder, relative paths are joined to ".", but that must not mark caches in
    // the folder the test itself runs in.
    EXPECT_FALSE(fs::exists(fs::current_path() / ".varneth-cache/.last-used"));
}

// A build folder the location file keeps apart from the launcher's data folder holds
// game programs too: a program there leases its folder and that folder's parent.
using LaunchLeasesMovedBuild = data_location::LocationTest;
// The folders lie outside the launcher's data folder, so no further ancestors are added: `s1` and
// `server-builds` are leased, `native` is not.
TEST_F(LaunchLeasesMovedBuild, AProgramInTheBuildFolderLeasesItsFolder) {
    data_location::Roots roots{root.path() / "l", root.path() / "g", root.path() / "b"};
    // Has to be recorded before the launch, which looks up the build folder to decide whether the
    // program lies inside it.
    record(roots);
    auto program = roots.build / "native/server-builds/s1/varneth-engine";
    fs::create_directories(program.parent_path());
    auto leases = launch_leases(GameCommand{.program = program});
    ASSERT_TRUE(leases) << native_cache_error_text(leases.error());
    auto got = names(*leases);
    std::sort(got.begin(), got.end());
    std::vector<std::string> expected{record_of(roots.build / "native/server-builds"), record_of(program.parent_path())};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected);
}

TEST(LaunchLeases, WorkingFolderHomeAndRefusals) {
    testing::TempRoot temp;
    auto work = temp.path() / "work";
    fs::create_directories(work / "cache");
    fs::create_directories(temp.path() / "real");
    // A link where a cache folder is expected, which marking must refuse and not follow.
    fs::create_directory_symlink(temp.path() / "real", work / "wasm-cache");
    // `/bin` is in neither the launcher's data folder nor the build folder, so the program adds no
    // runtime source to the count below.
    GameCommand command{.program = "/bin/true", .cwd = work};
    // Neither `new` nor `home` exists yet, so the launch has to create both levels.
    command.set_env("VARNETH_HOME", (temp.path() / "new/home").string());

    // The caches are marked in step 6, so this stops before the data folder of step 7 is created.
    auto refused = launch_leases(command);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, NativeCacheError::Kind::UnexpectedEntry);
    EXPECT_EQ(refused.error().path, work / "wasm-cache");
    fs::remove(work / "wasm-cache");

    auto leases = launch_leases(command);
    ASSERT_TRUE(leases) << native_cache_error_text(leases.error());
    // The working folder's own lease first, then it again among the sorted roots,
    // with the created data folder.
    ASSERT_EQ(leases->size(), 3u);
    EXPECT_EQ((*leases)[0].name, record_of(work));
    EXPECT_TRUE(fs::is_directory(temp.path() / "new/home"));
    // The two marks come from different steps: the cache's from the working folder's cache list,
    // the folder's own from the pass over all roots.
    EXPECT_TRUE(fs::exists(work / "cache/.last-used"));
    EXPECT_TRUE(fs::exists(work / ".last-used"));

    // A clean-up holding the data folder exclusively: busy, and nothing stays held.
    leases = tl::unexpected(NativeCacheError{});
    auto root = mod_package::holder::open_run_root(data_location::launcher_home()).value();
    auto handle = mod_package::holder::open_dir_handle(temp.path() / "new/home").value();
    {
        auto cleanup = mod_package::holder::open_path_record(root, handle.get(), base::LockMode::Exclusive).value();
        // By now the working folder's first lease is taken; then `new/home`, which sorts before
        // `work`, is found busy. The command sets no runtime source, so this also shows that a
        // busy folder stops other games too.
        auto busy = prepare_game_launch(command);
        ASSERT_FALSE(busy);
        EXPECT_EQ(busy.error(), "A native build or cache cleanup is running. Try again when it finishes.");
    }
    auto work_handle = mod_package::holder::open_dir_handle(work).value();
    // Works only if the failed launch gave back the lease it already had on the working folder. A
    // shared lock left behind would refuse this exclusive one.
    EXPECT_TRUE(mod_package::holder::open_path_record(root, work_handle.get(), base::LockMode::Exclusive));
}

// The jars of selected, readable packages get their marks; others stay unmarked.
TEST(LaunchLeases, MarksTheJarsOfSelectedPackages) {
    testing::TempRoot temp;
    auto work = temp.path() / "work";
    // Each package names one jar, with a digest of 128 equal letters, so a mark can be traced to
    // its package by that letter.
    auto manifest = [](std::string const& id, char digest) {
        return "id = \"" + id + "\"\nname = \"N\"\nversion = \"1.0.0\"\napi = \"0.2\"\n"
               "capabilities = [\"registries\"]\n[[jar]]\nid = \"lib\"\nversion = \"1.0\"\nsha512 = \"" +
               std::string(128, digest) + "\"\n";
    };
    temp.write("work/varneth-mods/on/varneth-mod.toml", manifest("on", 'a'));
    temp.write("work/varneth-mods/off/varneth-mod.toml", manifest("off", 'b'));
    // The extra key makes the package check fail although the list below selects the package, so
    // `c` tests the failed check and `b` the missing selection.
    temp.write("work/varneth-mods/broken/varneth-mod.toml", manifest("broken", 'c') + "bad = 1\n");
    temp.write("work/varneth-mods.txt", "mod.on:true\nmod.off:false\nmod.broken:true\n");
    for (char digest : {'a', 'b', 'c'}) {
        // All three jars exist, so an absent mark can't be explained by an absent file.
        temp.write("work/jars/" + std::string(128, digest) + ".jar", "jar");
    }
    GameCommand command{.program = "/bin/true", .cwd = work};
    auto leases = launch_leases(command);
    ASSERT_TRUE(leases) << native_cache_error_text(leases.error());
    struct Case {
        char digest;
        bool marked;
    };
    for (auto each : std::vector<Case>{{'a', true}, {'b', false}, {'c', false}}) {
        SCOPED_TRACE(each.digest);
        EXPECT_EQ(fs::exists(work / "jars" / ("." + std::string(128, each.digest) + ".jar.last-used")), each.marked);
    }
}

TEST(LaunchLeases, WhatAFailureMeansForTheLaunch) {
    testing::TempRoot temp;
    // The `--resources` folder doesn't exist, so resolving the roots fails with an i/o error
    // before any lease on them is taken.
    GameCommand other{.program = "/bin/true", .args = {"--resources", (temp.path() / "gone").string()}};
    auto started = prepare_game_launch(other);
    ASSERT_TRUE(started);
    EXPECT_TRUE(started->leases.empty());
    EXPECT_EQ(started->warning, "Starting without marking the game's folders as in use: Could not access the native "
                                "build cache: " + (temp.path() / "gone").string() + ": No such file or directory");
    // The same missing folder, but setting the runtime source makes this a Varneth game, so the
    // failure stops the launch. The message carries the bare error, without the "Could not access
    // the native build cache" wording of the warning above.
    auto varneth = other;
    varneth.set_env(k_runtime_source_variable, temp.path().string());
    EXPECT_EQ(prepare_game_launch(varneth).error(),
              (temp.path() / "gone").string() + ": No such file or directory. Make sure your account can write to " +
                  data_location::launcher_home().string() + ", then try again.");
}

TEST(LaunchLeases, ResourcesFolders) {
    // The second option takes the third as its value, giving `/w/--resources`, and the third is
    // then read as an option itself and takes `/b`. The last one has no value and is left out.
    EXPECT_EQ(resources_folders({"--resources", "a", "--resources", "--resources", "/b", "--resources"}, "/w"),
              (std::vector<fs::path>{"/w/a", "/w/--resources", "/b"}));
}

TEST(LaunchLeases, ResourcesArgument) {
    EXPECT_EQ(resources_argument("/base", "--resources", "/abs/res"), std::filesystem::path("/abs/res"));
    EXPECT_EQ(resources_argument("/base", "--resources", "res"), std::filesystem::path("/base/res"));
    // One letter short and one letter long: a match by prefix in either direction would accept one
    // of these.
    EXPECT_FALSE(resources_argument("/base", "--resource", "res"));
    EXPECT_FALSE(resources_argument("/base", "--resourcesx", "res"));
}

}  // namespace
}  // namespace varneth::leases
