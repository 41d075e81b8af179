// The runners' refusals and early ends, before any SDK or compiler work: the
// permission first, a version that is not prepared, no mods, a mod id given twice, a
// needed mod the game lacks or has in another version;
// the server export's folder checks; the driver loop's retries; and the worlds that
// are backed up, or named, before mods are switched off.
#include "runs/native_build/runners.hpp"

#include <gtest/gtest.h>

#include "content/native_mods/build_log.hpp"
#include "content/native_mods/native_rules.hpp"
#include "content/native_projects/world_backups.hpp"
#include "game/instances/lookup.hpp"
#include "game/instances/versions.hpp"
#include "game/versions/installed_versions.hpp"
#include "game/worlds/worlds.hpp"
#include "services/data_location/paths.hpp"
#include "game_files/nbt.hpp"
#include "support/temp_root.hpp"

namespace varneth::native_build {
namespace {

namespace fs = std::filesystem;
using native_mods::LeftOut;
using native_mods::LeftOutReason;
using ErrorKind = NativeBuildError::Kind;

// Forty characters, as long as a full Git commit id. The manifests pin it, and the cached SDK
// folder further down is named after it.
std::string const s_commit(40, 'b');

// Writes the smallest project the runners accept as a native mod. `top_level` stands ahead of
// `[native]` because a TOML key after a table header belongs to that table; it must end with a
// line break, or the header would run into it.
void mod_project(testing::TempRoot& root, fs::path const& folder, std::string const& id,
                 std::string const& top_level = {}) {
    root.write(folder / "varneth-mod.toml", "id = \"" + id +
                                                "\"\nname = \"Demo\"\nversion = \"1.0.0\"\napi = \"0.2\"\n"
                                                "capabilities = []\n" + top_level + "[native]\ngame = \"1\"\nvarneth = \"" +
                                                s_commit + "\"\nmixins = \"\"\n");
    // The path points into an SDK folder that this helper doesn't create, which is enough for
    // tests that end before a compiler runs.
    root.write(folder / "Cargo.toml", "[package]\nname = \"" + id +
                                          "\"\n[dependencies]\nvarneth-mod-api = { path = "
                                          "\".varneth/sdk/api/crates/varneth-mod-api\" }\n");
    root.write(folder / "src/lib.rs", "");
}

// A version the driver takes as prepared: its client resources are recorded.
void prepared_version(testing::TempRoot& root, std::string const& name) {
    // The marker is empty: here its presence counts, not its content. The selection test marks its
    // versions the same way.
    root.write(versions::version_dir(name) / ".installed", "");
    root.write(versions::version_dir(name) / ".local/varneth-client/26.3/varneth-resources.json", "{}");
}

// A world whose level data lists the mods.
void world(fs::path const& game, std::string const& folder, std::vector<std::string> const& mods,
           std::int64_t played = 0) {
    using core::NbtCompound;
    using core::NbtValue;
    // The level data is built from the inside out, since each part is moved into its parent and
    // can't be filled afterwards: the entries go into `ContentModList`, that into `varneth`, and
    // that into `Data`.
    core::NbtList list;
    for (auto const& mod : mods) {
        NbtCompound entry;
        entry.insert_or_assign(core::nbt_string_from_text("id"), core::nbt_string_from_text(mod));
        list.push_back(NbtValue(std::move(entry)));
    }
    NbtCompound own;
    own.insert_or_assign(core::nbt_string_from_text("ContentModList"), NbtValue(std::move(list)));
    NbtCompound data;
    // The level's name is the folder's name, so the names in a refusal can be compared with the
    // folders a test made.
    data.insert_or_assign(core::nbt_string_from_text("LevelName"), core::nbt_string_from_text(folder));
    data.insert_or_assign(core::nbt_string_from_text("LastPlayed"), NbtValue(played));
    data.insert_or_assign(core::nbt_string_from_text("varneth"), NbtValue(std::move(own)));
    NbtCompound root;
    root.insert_or_assign(core::nbt_string_from_text("Data"), NbtValue(std::move(data)));
    // The folders must exist before the file is written. `saves` is made on the way, so a test can
    // pass a game folder that isn't there yet.
    fs::create_directories(game / "saves" / folder);
    // A fatal assertion needs a function that returns void, and it leaves only this helper: after
    // a failure here the calling test still goes on.
    ASSERT_TRUE(core::write_nbt_file(game / "saves" / folder / "level.dat", {{}, NbtValue(std::move(root))},
                                     core::NbtCompression::Gzip, core::k_nbt_limits));
}

// A compiler the launcher no longer pins, unused for eight days: the clean-up after a
// build removes it.
fs::path old_compiler(testing::TempRoot& root) {
    auto folder = root.launcher_home() / "rust/1.0";
    root.write(folder / "lib", std::string(3000, 'l'));
    // The mark is written first and dated back afterwards, because writing it sets its time to
    // now.
    auto mark = root.write(folder / ".last-used", "");
    auto old = fs::file_time_type::clock::now() - std::chrono::hours(24 * 8);
    fs::last_write_time(mark, old);
    // Returns the file inside the compiler's folder, so a test that finds it gone knows that the
    // content was removed and not just the mark.
    return folder / "lib";
}

// The instance exists in memory only and has no version set. Its home is recorded but not created,
// so a test that needs files there writes them itself.
instances::Instance instance_at(fs::path const& home) {
    instances::Instance instance;
    instance.id = "varneth";
    instance.name = "Varneth";
    instance.home = home;
    return instance;
}

// Turns both outcomes into one string. A build that succeeds by surprise then shows up in the
// comparison as "built" and its id, instead of failing on a missing error.
std::string error_text(Result<RunnerOutcome, NativeBuildError> const& result) {
    return result ? "built " + result->build_id : result.error().text();
}

// Each stage takes away one obstacle and expects the next refusal: first the permission, then the
// prepared version, then the mods themselves. The stages share one temporary root, so their order
// matters.
TEST(NativeBuildRunners, StopBeforeAnySdkWork) {
    testing::TempRoot root;
    auto mods = root.path() / "mods";
    fs::create_directories(mods / "empty");
    auto instance = instance_at(root.path() / "game");
    EXPECT_EQ(error_text(build_native_mod_folder("v0.5.0", mods / "empty", instance, {}, {})),
              "Native mods run inside your game with your rights; mixins compile code into the game. Allow native "
              "mods in Settings, Storage, or pass --trust-native-code.");
    // The permission is refused before the log is started, so a launcher that was never allowed to
    // run native code leaves no log behind.
    EXPECT_FALSE(fs::exists(native_mods::native_build_log_path()));

    // Gives the permission once for the rest of the test; the builds below pass no consent of
    // their own and still get past this check.
    ASSERT_TRUE(native_mods::require_native_trust(true));
    // The folder is still empty, yet the version is what gets refused: it is checked before the
    // mods are looked at. Only the start of the text is compared.
    EXPECT_TRUE(error_text(build_native_mod_folder("v0.5.0", mods / "empty", instance, {}, {}))
                    .starts_with("v0.5.0 is not prepared yet. Prepare it first: `varneth-launcher prepare --version "
                                 "v0.5.0`"));
    EXPECT_NE(base::read_whole_file(native_mods::native_build_log_path())
                  .value()
                  .find("The build failed: v0.5.0 is not prepared yet."),
              std::string::npos);
    // Differs from the default options only in `command_line`, so a changed wording can come from
    // nothing else.
    RunnerOptions window{.skip_plan_check = false, .command_line = false, .back_up_worlds = false, .consent = {}};
    // Makes sure the window's wording isn't in the log yet. Without this the check after the next
    // build could be met by text from an earlier one.
    EXPECT_EQ(base::read_whole_file(native_mods::native_build_log_path()).value().find("Build again"),
              std::string::npos);
    (void)build_native_mod_folder("v0.5.0", mods / "empty", instance, window, {});
    EXPECT_NE(base::read_whole_file(native_mods::native_build_log_path())
                  .value()
                  .find("The build failed: v0.5.0 is not prepared yet. Build again to prepare it first."),
              std::string::npos);

    // Every build ends with the clean-up, a refused one too.
    auto compiler = old_compiler(root);
    (void)build_native_mod_folder("v0.5.0", mods / "empty", instance, {}, {});
    // A failure prints the log, which may say why the folder was kept.
    EXPECT_FALSE(fs::exists(compiler)) << base::read_whole_file(native_mods::native_build_log_path()).value_or("");
    EXPECT_NE(base::read_whole_file(native_mods::native_build_log_path()).value().find(" of old caches"),
              std::string::npos);

    // From here on the version passes, so the refusals below come from the mods and what they
    // need.
    prepared_version(root, "v0.5.0");
    // Two folders with different names but the same id: the id in the manifest decides what counts
    // as a duplicate.
    mod_project(root, mods / "twice/a", "x");
    mod_project(root, mods / "twice/b", "x");
    struct Case {
        std::string what;
        fs::path folder;
        std::string expected;
    };
    // The cases run in this order against one instance, and what a case writes into the game's
    // folder is still there for the next. The paths can be listed before their projects exist,
    // because nothing reads them until the loop.
    std::vector<Case> const cases{
        {"a missing folder", mods / "none", "There are no mods to build: the folder has none, or every mod was left out."},
        {"an empty folder", mods / "empty",
         "There are no mods to build: the folder has none, or every mod was left out."},
        {"one id twice", mods / "twice", "Duplicate native mod id x."},
        {"a needed package the game lacks", mods / "needs", "x requires missing mod lib"},
        {"a needed package the game has switched off", mods / "needs", "x requires missing mod lib"},
        {"a needed content package the game has", mods / "needs", "x depends on lib, which has no [api] package"},
        {"a needed mod of another version", mods / "versioned", "x requires lib ^2.0, but installed version is 1.0.0"},
    };
    // `*` accepts any version, so this project can only be refused for whether `lib` is there and
    // what kind of package it is.
    mod_project(root, mods / "needs/a", "x", "dependencies = { lib = '*' }\n");
    // `^2.0` takes 2.0.0 and later but nothing from 3.0.0 on. The `lib` beside it gets version
    // 1.0.0 from `mod_project`, so it is found and then refused for its version.
    mod_project(root, mods / "versioned/a", "x", "dependencies = { lib = '^2.0' }\n");
    mod_project(root, mods / "versioned/lib", "lib");
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        // The game's folder is changed just before the case that needs it. The cases ahead of it
        // must see a game without `lib`, so this can't move above the loop.
        if (c.what == "a needed package the game has switched off") {
            // The package is there but switched off below, and the expected text is the same as
            // for a missing one. It has no `[api]` table, which is what the next case is refused
            // for.
            root.write(instance.home / "varneth-mods/lib/varneth-mod.toml",
                       "id = \"lib\"\nname = \"Lib\"\nversion = \"1.0.0\"\napi = \"0.2\"\ncapabilities = [\"registries\"]\n");
            root.write(instance.home / "varneth-mods.txt", "mod.lib: false\n");
        } else if (c.what == "a needed content package the game has") {
            // Replaces the whole switch file. The package itself is still there from the case
            // before, so only the switch differs between the two.
            root.write(instance.home / "varneth-mods.txt", "mod.lib: true\n");
        } else if (c.what == "a needed mod of another version") {
            // Takes away the switch but leaves the game's package. That one and the folder's own
            // `lib` are both 1.0.0, the version named in the refusal.
            fs::remove(instance.home / "varneth-mods.txt");
        }
        EXPECT_EQ(error_text(build_native_mod_folder("v0.5.0", c.folder, instance, {}, {})), c.expected);
    }
    // None of the refusals got as far as an SDK folder.
    EXPECT_FALSE(fs::exists(native_mods::native_folder() / "sdk"));
    // The sources are copied before the needs are checked, and the copy outlives the refusal. It
    // lies under the mod's id `x`, not under the project's folder name `a`.
    EXPECT_TRUE(fs::exists(native_mods::native_folder() / "mods.incoming/x/src/lib.rs"));
}

// The version is never prepared here and the mod folder is empty. Getting the export folder's
// refusal all the same shows that this folder is judged ahead of both.
TEST(NativeBuildRunners, TheServerExportGoesIntoANewFolderOutsideTheLaunchers) {
    testing::TempRoot root;
    ASSERT_TRUE(native_mods::require_native_trust(true));
    auto mods = root.path() / "mods";
    fs::create_directories(mods);
    fs::create_directories(root.path() / "taken");
    // The versions folder must exist for the link below to lead somewhere that can be resolved.
    fs::create_directories(versions::versions_dir());
    // By its text, a path through this link lies outside the launcher's folders. Only a check that
    // resolves links first can refuse it.
    fs::create_directory_symlink(versions::versions_dir(), root.path() / "to-versions");
    struct Case {
        std::string what;
        fs::path folder;
        std::string expected;
    };
    // Only the first folder exists. The other three don't, so they get past that check and are
    // refused for where they lie.
    std::vector<Case> const cases{
        {"an existing folder", root.path() / "taken",
         (root.path() / "taken").string() + " already exists. Move it away, or build into another folder."},
        {"inside the versions", versions::versions_dir() / "out",
         "Export the server outside the launcher's managed folders."},
        {"through a link", root.path() / "to-versions/out", "Export the server outside the launcher's managed folders."},
        {"inside the native folder", native_mods::native_folder() / "out",
         "Export the server outside the launcher's managed folders."},
    };
    // Planted before the loop, so that refused exports alone must have cleaned it away by the end.
    auto compiler = old_compiler(root);
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        auto exported = export_server_build("v0.5.0", mods, c.folder, true, false, {}, {});
        EXPECT_EQ(exported ? *exported : exported.error().text(), c.expected);
    }
    // A refusal must come before the export folder is made, or a rejected path would leave an
    // empty folder among the versions.
    EXPECT_FALSE(fs::exists(versions::versions_dir() / "out"));
    EXPECT_FALSE(fs::exists(compiler)) << base::read_whole_file(native_mods::native_build_log_path()).value_or("");

    // A lock file that can't be used is logged, and fails the export only after the
    // export folder was checked.
    fs::remove(native_mods::native_folder() / ".build.lock");
    // The old lock file had to go first, since a link can't be created over an existing path. The
    // link's target is never created.
    fs::create_symlink(root.path() / "elsewhere", native_mods::native_folder() / ".build.lock");
    // Both the folder and the lock are unusable here, and the folder's message wins.
    auto taken = export_server_build("v0.5.0", mods, root.path() / "taken", true, false, {}, {});
    ASSERT_FALSE(taken);
    EXPECT_TRUE(taken.error().text().ends_with(" already exists. Move it away, or build into another folder."));
    // `fresh` doesn't exist and lies outside the launcher's folders, so nothing is left to refuse
    // but the lock.
    auto unusable = export_server_build("v0.5.0", mods, root.path() / "fresh", true, false, {}, {});
    ASSERT_FALSE(unusable);
    auto refusal = "Refusing native cache cleanup at an unexpected file or link: " +
                   (native_mods::native_folder() / ".build.lock").string();
    EXPECT_EQ(unusable.error().text(), refusal);
    auto log = base::read_whole_file(native_mods::native_build_log_path()).value();
    // The same sentence is expected twice in one log: as a warning, and as the reason the build
    // failed.
    EXPECT_NE(log.find("warning: " + refusal), std::string::npos) << log;
    EXPECT_NE(log.find("The build failed: " + refusal), std::string::npos) << log;
    EXPECT_FALSE(fs::exists(root.path() / "fresh"));
}

// The loop gets prepared answers in place of a real driver, so this test needs no temporary folder
// and no build.
TEST(NativeBuildRunners, TheDriverLoopSwitchesModsOffAndStops) {
    LeftOut const a{"a", "1", LeftOutReason::Unfit, "it uses the game's internals"};
    LeftOut const b{"b", "1", LeftOutReason::DidNotBuild, std::nullopt};
    // Makes the answer that asks for another run. `left_out` names the mods to switch off for it,
    // and `after_build` says that they failed to compile, which makes the retry count towards the
    // limit.
    auto retry = [](std::vector<LeftOut> left_out, bool after_build) {
        auto error = NativeBuildError::of(ErrorKind::LeftOutRetry, "why");
        error.left_out = std::move(left_out);
        error.after_build = after_build;
        return error;
    };
    struct Case {
        std::string what;
        // The answer of each run in turn; the last one repeats.
        std::vector<Result<native_projects::NativeBuildOutcome, NativeBuildError>> runs;
        std::string expected;
        int expected_runs;
    };
    auto built = native_projects::NativeBuildOutcome{.build_id = "native-x", .left_out = {}, .seconds = 1, .built = true};
    auto no_mods = NativeBuildError::of(ErrorKind::NoMods);
    // In "the same mod again", run 1 switches `a` off and run 2 names `a` once more. Nothing new
    // can be switched off, so the loop stops after two runs. The texts of the mods left out stand
    // before the final reason there and when no mod remains, but not before a cancelled build.
    std::vector<Case> const cases{
        {"built at once", {built}, "native-x", 1},
        {"one mod off, then built", {tl::unexpected(retry({a}, false)), built}, "native-x", 2},
        {"the same mod again", {tl::unexpected(retry({a}, false))},
         native_mods::left_out_text(a) + "\n\nwhy", 2},
        {"every mod off", {tl::unexpected(retry({a}, false)), tl::unexpected(no_mods)},
         native_mods::left_out_text(a) + "\n\nThere are no mods to build: the folder has none, or every mod was left out.",
         2},
        {"cancelled", {tl::unexpected(retry({a}, false)), tl::unexpected(NativeBuildError("Build cancelled"))},
         "Build cancelled", 2},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        int runs = 0;
        std::vector<LeftOut> left_out;
        auto result = run_driver_loop(
            [&](std::vector<LeftOut> const&) {
                // With a single answer, runs 0 and 1 both read index 0. The type is spelled out
                // because `runs` is an int and the size is not, and `std::min` needs both alike.
                auto const& answer = c.runs[std::min<std::size_t>(runs, c.runs.size() - 1)];
                ++runs;
                return answer;
            },
            left_out, {});
        EXPECT_EQ(result ? result->build_id : result.error().text(), c.expected);
        // The count catches a loop that ends with the right text but ran the driver once too often
        // or too rarely.
        EXPECT_EQ(runs, c.expected_runs);
    }

    // Each compile failure switches one more mod off; the fourth counted retry ends it.
    int runs = 0;
    // A new list, so no mod from the cases above is already switched off.
    std::vector<LeftOut> left_out;
    auto result = run_driver_loop(
        [&](std::vector<LeftOut> const&) -> Result<native_projects::NativeBuildOutcome, NativeBuildError> {
            ++runs;
            // The counter has already gone up, so the runs name m1, m2, m3 and m4. As each is new,
            // the rule against repeated mods never applies and only the limit can stop the loop.
            return tl::unexpected(retry({LeftOut{"m" + std::to_string(runs), "1", LeftOutReason::DidNotBuild,
                                                 std::nullopt}},
                                        true));
        },
        left_out, {});
    ASSERT_FALSE(result);
    EXPECT_EQ(runs, 4);
    // Three and not four: m1 to m3 were switched off for another run, while the fourth failure
    // ended the loop before m4 was added.
    EXPECT_EQ(left_out.size(), 3u);
}

TEST(NativeBuildRunners, WorldsUsingAModAreBackedUpOrNamed) {
    testing::TempRoot root;
    auto game = root.path() / "game";
    world(game, "North", {"m"}, 2'000);
    world(game, "South", {"m", "other"}, 1'000);
    // Uses only the other mod, so it must not be counted or named: the refusals below speak of 2
    // worlds, not 3.
    world(game, "West", {"other"});
    std::vector<LeftOut> const off{{"m", "1", LeftOutReason::Unfit, "why"}};
    std::vector<LeftOut> const unused{{"z", "1", LeftOutReason::Unfit, "why"}};

    // No world lists `z`, so the call succeeds although backing up is turned off by the `false`.
    EXPECT_TRUE(native_projects::back_up_worlds_before_switch_off(game, unused, "your Varneth version", {}, false, {}));
    auto named = native_projects::back_up_worlds_before_switch_off(game, off, "your Varneth version", {}, false, {});
    ASSERT_FALSE(named);
    EXPECT_EQ(named.error().kind, ErrorKind::WorldsNeedBackup);
    // North was played later (2,000 against 1,000) and is named first. The mod's own reason,
    // "why", does not appear in this text.
    EXPECT_EQ(named.error().text(),
              "m doesn't fit your Varneth version.\n2 of your worlds use m: \u201CNorth\u201D and \u201CSouth\u201D. "
              "Opening them without m removes its blocks and what they hold, for good.");
    // Naming the worlds must not start a backup, as the player has not agreed to one yet.
    EXPECT_FALSE(fs::exists(game / "backups"));
    // A mod made for a newer build says which build to update the instance to.
    std::vector<LeftOut> const newer{{"m", "1", LeftOutReason::Newer, "why"}};
    // Maps the mod's id to the build it was made for. The message shortens that to seven
    // characters: abcdef0123 becomes abcdef0.
    std::map<std::string, std::string> const made_for{{"m", "abcdef0123"}};
    auto update = native_projects::back_up_worlds_before_switch_off(game, newer, "your Varneth version", made_for, false, {});
    ASSERT_FALSE(update);
    EXPECT_EQ(update.error().text(),
              "m doesn't fit your Varneth version.\n2 of your worlds use m: \u201CNorth\u201D and \u201CSouth\u201D. "
              "Opening them without m removes its blocks and what they hold, for good.\nUpdate this instance to abcdef0 "
              "to use it: instance settings, Installation, Game version.");

    {
        // A world open in a game can't be backed up: the first one's archive stays.
        auto open = worlds::lock_world(worlds::find_world(game, "South").value());
        // The lock lasts until the end of this block, so South can't be backed up here but can be
        // in the calls after it.
        ASSERT_TRUE(open);
        auto failed = native_projects::back_up_worlds_before_switch_off(game, off, "x", {}, true, {});
        ASSERT_FALSE(failed);
        EXPECT_TRUE(failed.error().text().starts_with(
            "Backing up South failed, so nothing was switched off or updated: "))
            << failed.error().text();
        // The one entry is North's archive: its turn came before South's, and the failure does not
        // take it back.
        EXPECT_EQ(std::distance(fs::directory_iterator(game / "backups"), fs::directory_iterator()), 1);
        // Clears that archive, so that the count further down covers only the two complete
        // backups.
        fs::remove_all(game / "backups");
    }
    ASSERT_TRUE(native_projects::back_up_worlds_before_switch_off(game, off, "x", {}, true, {}));
    // Repeated at once, so that the second archive of a world is likely to fall in the same second
    // as the first.
    ASSERT_TRUE(native_projects::back_up_worlds_before_switch_off(game, off, "x", {}, true, {}));
    std::vector<std::string> archives;
    for (auto const& entry : fs::directory_iterator(game / "backups")) {
        archives.push_back(entry.path().filename().string());
    }
    // Two worlds backed up twice make four; West adds none.
    EXPECT_EQ(archives.size(), 4u);
    auto log = base::read_whole_file(native_mods::native_build_log_path()).value();
    EXPECT_NE(log.find("Backed up North to "), std::string::npos);
    // Two backups of one world in one second differ by " (1)".
    std::vector<std::string> north;
    std::ranges::copy_if(archives, std::back_inserter(north),
                         [](std::string const& name) { return name.find("_North") != std::string::npos; });
    ASSERT_EQ(north.size(), 2u);
    // Directory order is not fixed, so the names are sorted. A space sorts before a full stop,
    // which puts "… (1).zip" ahead of the plain "….zip" when the rest is equal.
    std::ranges::sort(north);
    // The first 19 characters are compared as the time. If the clock moved on between the two
    // backups, the names differ anyway and there is no suffix to check.
    if (north[0].substr(0, 19) == north[1].substr(0, 19)) {
        // Cuts the four characters of ".zip" off the plain name and puts the suffix in their
        // place.
        EXPECT_EQ(north[0], north[1].substr(0, north[1].size() - 4) + " (1).zip");
    }
}

TEST(NativeBuildRunners, AModThatOnlyLookedCompatibleIsSwitchedOffAfterItsCompileFails) {
    testing::TempRoot root;
    std::map<std::string, std::string> const versions{{"a", "1.0.0"}, {"b", "2.0.0"}};
    // Sets no `worlds_home`, unlike the next test, so the outcome here depends on the failure's
    // text and the list of compatible mods alone.
    native_projects::NativeBuildOptions const options{};
    struct Case {
        std::string what;
        std::string failure;
        std::vector<std::string> compatible;
        std::string expected;
    };
    // The id is taken from the failure's text, and the mod is switched off only if it is also in
    // `compatible`. In the second case `b` is named but not listed, so the failure comes back
    // unchanged.
    std::vector<Case> const cases{
        {"the failure names a mod that looked compatible", "Compiling b failed (exit 1)", {"a", "b"},
         "retry b did-not-build after build: b looked compatible with this game but didn't build. This is for b's "
         "author to fix; the mod is switched off here. Details were saved to the build log.\n\nCompiling b failed "
         "(exit 1)"},
        {"a mod made for this game", "Compiling b failed (exit 1)", {"a"}, "Compiling b failed (exit 1)"},
        {"no mod named", "the linker crashed", {"a", "b"}, "the linker crashed"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        auto error = native_projects::switch_off_failed_mod(c.failure, c.compatible, versions, options, "v0.5.0",
                                                            s_commit, {});
        std::string text = error.text();
        // A retry is flattened into one line, so that the mod, the reason, the `after_build` flag
        // and the text are all held against `expected`. Other errors are compared by their text
        // alone.
        if (error.kind == ErrorKind::LeftOutRetry) {
            ASSERT_EQ(error.left_out.size(), 1u);
            // The version comes from the map: 2.0.0 belongs to `b`, while `a` has 1.0.0.
            EXPECT_EQ(error.left_out[0].version, "2.0.0");
            text = "retry " + error.left_out[0].id +
                   (error.left_out[0].reason == LeftOutReason::DidNotBuild ? " did-not-build" : " other") +
                   (error.after_build ? " after build: " : ": ") + text;
        }
        EXPECT_EQ(text, c.expected);
    }
}

// The worlds that use the mod switched off after its compile failed are told which
// build it didn't build for: the label of the game's cached SDK description, or of the
// revision alone for a developer base, never the developer build's raw id.
TEST(NativeBuildRunners, TheWorldsOfAModThatDidNotBuildNameThePlayersBuild) {
    testing::TempRoot root;
    auto game = root.path() / "game";
    world(game, "North", {"b"});
    native_projects::NativeBuildOptions options{};
    // With this folder set, North is found to use `b`, which turns the retry of the test above
    // into a refusal about worlds.
    options.worlds_home = game;
    auto description = data_location::launcher_home() / "native/sdk" / s_commit / "sdk.json";
    struct Case {
        std::string base;
        bool cached;
        std::string build;
    };
    // The cached case must stay last: the description it writes remains on disk, and the first two
    // expect none. Its date, 2026-03-01, becomes "the Mar 1 update".
    std::vector<Case> const cases{
        {"developer-" + std::string(64, 'c'), false, "your Varneth version"},
        {"v0.5.0", false, "your Varneth version"},
        {"nightly-2026-03-01-bbbbbbb", true, "the Mar 1 update"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.base);
        if (c.cached) {
            root.write(description, R"({"schema": 1, "build": {"commit": ")" + s_commit +
                                        R"(", "game": "1.21", "date": "2026-03-01", "nightly": "nightly-2026-03-01-bbbbbbb"}})");
        }
        auto error = native_projects::switch_off_failed_mod("Compiling b failed (exit 1)", {"b"}, {{"b", "2.0.0"}},
                                                            options, c.base, s_commit, {});
        ASSERT_EQ(error.kind, ErrorKind::WorldsNeedBackup) << error.text();
        // Only the first line is compared, as it is the one that names the build.
        EXPECT_TRUE(error.text().starts_with("b looked compatible with " + c.build + " but didn't build.\n"))
            << error.text();
    }
}

TEST(NativeBuildRunners, TheBuildIsSelectedUnlessTheInstanceMovedOn) {
    testing::TempRoot root;
    // All three versions are marked as installed before any of them is selected.
    for (auto const* tag : {"v0.5.0", "v0.6.0", "native-new"}) {
        root.write(versions::version_dir(tag) / ".installed", "");
    }
    ASSERT_TRUE(instances::set_instance_version_by_id("varneth", "v0.5.0"));
    // The copy is taken between the two version changes, so it stands for a build that began on
    // v0.5.0 while the player moved to v0.6.0.
    auto started = instances::instance_by_id("varneth").value();
    ASSERT_TRUE(instances::set_instance_version_by_id("varneth", "v0.6.0"));
    // Checks the setup itself: if both versions were equal, the next check would prove nothing.
    ASSERT_NE(instances::instance_by_id("varneth").value().version, started.version);
    EXPECT_EQ(select_native_build(started, "native-new").value(), std::optional<std::string>("v0.6.0"));
    EXPECT_NE(instances::instance_by_id("varneth").value().version, std::optional<std::string>("native-new"));

    // A new copy that matches the stored instance, so this time nothing has changed since the
    // build began.
    started = instances::instance_by_id("varneth").value();
    // The call succeeded and the optional inside is empty, which means that the build was
    // selected.
    EXPECT_EQ(select_native_build(started, "native-new").value(), std::nullopt);
    EXPECT_EQ(instances::instance_by_id("varneth").value().version, std::optional<std::string>("native-new"));
}

TEST(NativeBuildRunners, TheTerminalsWayOut) {
    // Filled in by hand, with no worlds on disk: the function only puts these fields into words.
    auto worlds = NativeBuildError::of(ErrorKind::WorldsNeedBackup);
    worlds.worlds.message = "m doesn't fit x.";
    worlds.worlds.current_build = "native-abc";
    worlds.worlds.backups = "/g/backups";
    struct Case {
        std::string what;
        NativeBuildError error;
        std::string expected;
    };
    // The first text keeps its trailing space and the advice adds another, hence the two spaces
    // before "Run". The second holds the same phrase further in and gets no advice, since only a
    // text that begins with it counts.
    std::vector<Case> const cases{
        {"the made-for prefix alone", NativeBuildError("Made for other Varneth versions: "),
         "Made for other Varneth versions:  Run `cargo varneth-mod update --varneth v1` in each mod's folder to pin it "
         "to this game, then build again."},
        {"the phrase later", NativeBuildError("x: Made for other Varneth versions: "),
         "x: Made for other Varneth versions: "},
        {"worlds", worlds,
         "m doesn't fit x.\nStay on native-abc: nothing changed. Or run again with --back-up-worlds to back them up "
         "into /g/backups and build without the mods named."},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(native_build_error_text("v1", c.error), c.expected);
    }
}

}  // namespace
}  // namespace varneth::native_build
