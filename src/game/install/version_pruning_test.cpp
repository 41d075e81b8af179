// Removing versions and pruning old ones: what is kept (the number per kind, versions
// in use, the version just installed, native bases, running versions, Nightlies
// installed by hand, odd names), the order of the refusals of a removal, the
// publication gate, links, and the selection after a removal.
#include "game/install/version_pruning.hpp"

#include <gtest/gtest.h>

#include "game/versions/installed_versions.hpp"
#include "services/data_location/paths.hpp"
#include "base/files.hpp"
#include "game/leases/publication_gate.hpp"
#include "services/settings/settings_file.hpp"
#include "support/stand_in.hpp"
#include "support/temp_root.hpp"

namespace varneth::install {
namespace {

namespace fs = std::filesystem;
using testing::StandInPath;
using testing::TempRoot;

// `automatic` decides whether the version also gets `.auto-installed`, the marker that makes a
// Nightly open to pruning.
struct Version {
    std::string name;
    bool automatic = false;
};

// A data folder with installed versions, the main instance playing `played`, the
// settings given, and a stand-in `ps` that prints `processes` (or fails).
struct DataFolder {
    // `root` must be declared before `bin`, because members are built in this order and `bin`
    // takes its folder from `root`.
    TempRoot root;
    StandInPath bin{root.path() / "bin"};

    // `played` is put into the JSON as it stands, so it must not hold quotes or backslashes. The
    // version needn't be installed, and one test uses this to have no version in use.
    DataFolder(std::vector<Version> const& versions, std::string const& played, std::string const& settings = "{}") {
        for (auto const& version : versions) {
            root.write(root.launcher_home() / "versions" / version.name / ".installed", "");
            if (version.automatic) {
                root.write(root.launcher_home() / "versions" / version.name / ".auto-installed", "");
            }
        }
        root.write(root.launcher_home() / "instances.json",
                   R"({"instances": {"varneth": {"version": ")" + played + R"("}}})");
        root.write(root.launcher_home() / "settings.json", settings);
        bin.put_first_on_path(root.env());
        // The default listing names no version, so nothing counts as running until a test says so,
        // whatever really runs on the computer.
        processes("/usr/bin/something else\n");
    }

    // Called again, it replaces the listing set up by the constructor. `printf '%s'` prints the
    // lines as they are, without reading percent signs or backslashes in them, and `status` lets a
    // test make `ps` fail.
    void processes(std::string const& lines, int status = 0) {
        bin.add("ps", "printf '%s' " + testing::shell_quote(lines) + "\nexit " + std::to_string(status));
    }

    // What makes a native build here is the `base` in `native-mods.json`, which names the version
    // whose resources it uses. The build itself counts as an installed version.
    void native_build(std::string const& name, std::string const& base) {
        root.write(root.launcher_home() / "versions" / name / ".installed", "");
        root.write(root.launcher_home() / "versions" / name / "native-mods.json",
                   R"({"base": ")" + base + R"("})");
    }
};

std::vector<Version> releases(std::initializer_list<char const*> names) {
    std::vector<Version> made;
    for (auto const* name : names) {
        made.push_back({name});
    }
    return made;
}

TEST(PruneVersions, KeepsWhatTheRulesKeep) {
    struct Case {
        std::string name;
        std::vector<Version> versions;
        std::string played;
        std::string settings;
        // The version passed as just installed, which needn't be the newest one.
        std::string kept;
        std::vector<std::string> removed;
        // The report lines are compared in order as well, and that order is the installed list's,
        // newest first.
        std::vector<std::string> lines;
    };
    auto three = releases({"v0.2.103", "v0.2.102", "v0.2.101"});
    // The third Nightly has no automatic marker. "vx1" and the imported build match neither kind,
    // so they must neither go nor use up a place.
    std::vector<Version> nightlies{{"nightly-2026-03-04-aaaaaaa", true}, {"nightly-2026-03-03-bbbbbbb", true},
                                   {"nightly-2026-03-02-ccccccc", false}, {"nightly-2026-03-01-ddddddd", true},
                                   {"vx1"}, {"imported-2026-01-01"}};
    // In the default case the releases count 1, 2 and 3, and only the third is past two. When
    // v0.2.102 is played and one is kept, it is past the limit but in use, so only v0.2.101 goes.
    // When v0.2.101 was just installed it stays although it is third, and v0.2.102 goes. Among the
    // Nightlies the three automatic ones count 1, 2 and 3, so the second and third go, and the one
    // installed by hand between them isn't counted.
    for (auto const& each : std::vector<Case>{
             {"two kept by default", three, "v0.2.103", "{}", "v0.2.103", {"v0.2.101"},
              {"Removed old version v0.2.101."}},
             {"zero keeps one", three, "v0.2.103", R"({"keep_versions": 0})", "v0.2.103",
              {"v0.2.102", "v0.2.101"}, {"Removed old version v0.2.102.", "Removed old version v0.2.101."}},
             {"a played version counts and stays", three, "v0.2.102", R"({"keep_versions": 1})", "v0.2.103",
              {"v0.2.101"}, {"Removed old version v0.2.101."}},
             {"the installed version is never pruned", three, "v0.2.103", R"({"keep_versions": 1})", "v0.2.101",
              {"v0.2.102"}, {"Removed old version v0.2.102."}},
             {"pruning off", three, "v0.2.103", R"({"keep_versions": 1, "prune_old_versions": false})",
              "v0.2.103", {}, {}},
             // Only automatic Nightlies count; one by hand, "vx1" and imported builds stay.
             {"automatic Nightlies only", nightlies, "vx1", R"({"keep_versions": 1})",
              "nightly-2026-03-04-aaaaaaa", {"nightly-2026-03-03-bbbbbbb", "nightly-2026-03-01-ddddddd"},
              {"Removed old version nightly-2026-03-03-bbbbbbb.", "Removed old version nightly-2026-03-01-ddddddd."}},
         }) {
        SCOPED_TRACE(each.name);
        DataFolder setup(each.versions, each.played, each.settings);
        std::vector<std::string> lines;
        auto removed = prune_versions_after_install(each.kept, [&](std::string const& line) { lines.push_back(line); });
        EXPECT_EQ(removed, each.removed);
        EXPECT_EQ(lines, each.lines);
        // The returned names alone would not prove a removal, so the folders are checked against
        // them: each listed one gone, each other one still there.
        for (auto const& version : each.versions) {
            bool gone = std::find(each.removed.begin(), each.removed.end(), version.name) != each.removed.end();
            EXPECT_EQ(fs::exists(versions::version_dir(version.name)), !gone) << version.name;
        }
    }
}

TEST(PruneVersions, KeepsRunningAndNativeBasesAndSaysWhy) {
    auto three = releases({"v0.2.103", "v0.2.102", "v0.2.101"});
    std::vector<std::string> lines;
    auto collect = [&](std::string const& line) { lines.push_back(line); };
    {
        // Keeping one makes both v0.2.102 and v0.2.101 candidates, one for each reason to stay.
        DataFolder setup(three, "v0.2.103", R"({"keep_versions": 1})");
        // The build's own name is neither a release tag nor an automatic Nightly's, so it can't
        // become a candidate itself.
        setup.native_build("native-2026-01-01", "v0.2.101");
        // The command line holds the version's full folder followed by a slash, as it would for a
        // game started from there.
        setup.processes("/bin/game --dir " + versions::version_dir("v0.2.102").string() + "/home\n");
        EXPECT_TRUE(prune_versions_after_install("v0.2.103", collect).empty());
        EXPECT_EQ(lines, (std::vector<std::string>{"Keeping old version v0.2.102: the game is running from it.",
                                                   "Keeping old version v0.2.101: a native build uses its resources."}));
    }
    lines.clear();
    {
        // `ps` failing: every candidate counts as running.
        DataFolder setup(three, "v0.2.103", R"({"keep_versions": 2})");
        // The exit status alone must do it: an empty listing from a `ps` that succeeded would mean
        // that nothing runs, and v0.2.101 would go.
        setup.processes("", 1);
        EXPECT_TRUE(prune_versions_after_install("v0.2.103", collect).empty());
        EXPECT_EQ(lines, (std::vector<std::string>{"Keeping old version v0.2.101: the game is running from it."}));
    }
    lines.clear();
    {
        DataFolder setup(three, "v0.2.103", R"({"keep_versions": 1})");
        // With one kept, two versions would go if broken instance records were read as "nothing in
        // use". The pruning must stop before it picks any.
        setup.root.write(setup.root.launcher_home() / "instances.json", "[broken");
        EXPECT_TRUE(prune_versions_after_install("v0.2.103", collect).empty());
        // One line means that no candidate was looked at. Only its beginning is compared, because
        // the rest is the reader's own text.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(lines[0].starts_with("Could not check instance versions before pruning: ")) << lines[0];
        EXPECT_TRUE(fs::exists(versions::version_dir("v0.2.101")));
    }
}

TEST(PruneVersions, SupersededNightlies) {
    // Older automatic Nightlies go; a newer one, one by hand and one in use stay.
    DataFolder setup({{"nightly-2026-03-05-eeeeeee", true},
                 {"nightly-2026-03-04-aaaaaaa", true},
                 {"nightly-2026-03-03-bbbbbbb", true},
                 {"nightly-2026-03-02-ccccccc", false},
                 {"nightly-2026-03-01-ddddddd", true},
                 {"v0.2.100"}},
                "nightly-2026-03-01-ddddddd");
    // The walk starts behind this tag. The automatic Nightly of 3 March goes, the one of 2 March
    // has no marker, the one of 1 March is played by the main instance, and v0.2.100 is a release.
    // The Nightly of 5 March comes earlier in the list and is never reached.
    prune_superseded_nightlies("nightly-2026-03-04-aaaaaaa");
    EXPECT_EQ(versions::installed_versions(),
              (std::vector<std::string>{"nightly-2026-03-05-eeeeeee", "nightly-2026-03-04-aaaaaaa",
                                        "nightly-2026-03-02-ccccccc", "nightly-2026-03-01-ddddddd", "v0.2.100"}));
    // A tag that isn't installed removes nothing.
    prune_superseded_nightlies("nightly-2026-03-09-fffffff");
    // The same five versions as before are left, so an unknown tag doesn't make the walk start at
    // the top of the list.
    EXPECT_EQ(versions::installed_versions().size(), 5u);
}

TEST(RemoveVersion, RefusalsInOrderAndNothingChanged) {
    struct Case {
        std::string name;
        std::string version;
        // Runs after the data folder is set up, so it can break or replace what the constructor
        // wrote.
        std::function<void(DataFolder&)> arrange;
        std::string error;
    };
    // The running case uses a path outside the data folder, so only the name followed by a slash
    // can match. The native case is the last refusal: v0.2.101 is installed, unused and not
    // running, and is held back only by the build that rests on it.
    for (auto const& each : std::vector<Case>{
             // Not installed comes before the (broken) instance records are read.
             {"not installed", "v0.2.99",
              [](DataFolder& s) { s.root.write(s.root.launcher_home() / "instances.json", "[broken"); },
              "v0.2.99 is not installed."},
             {"in use", "v0.2.102", [](DataFolder&) {}, "In use by Varneth. Pick another version for it first."},
             {"running by name", "v0.2.101",
              [](DataFolder& s) { s.processes("/opt/elsewhere/v0.2.101/varneth-client\n"); },
              "v0.2.101 is running. Quit it first."},
             {"native base", "v0.2.101", [](DataFolder& s) { s.native_build("native-a", "v0.2.101"); },
              "This version supplies resources to native build native-a. Remove that build first."},
         }) {
        SCOPED_TRACE(each.name);
        // The main instance plays v0.2.102, which gives the "in use" case its user and leaves
        // v0.2.101 free to reach the later checks.
        DataFolder setup(releases({"v0.2.102", "v0.2.101"}), "v0.2.102");
        each.arrange(setup);
        auto removed = remove_version(each.version);
        ASSERT_FALSE(removed);
        EXPECT_EQ(removed.error(), each.error);
        // Both markers must survive each refusal, which shows that nothing was deleted before the
        // last check.
        EXPECT_TRUE(versions::has_installed_marker("v0.2.102"));
        EXPECT_TRUE(versions::has_installed_marker("v0.2.101"));
    }
}

TEST(RemoveVersion, WaitsForNoInstallAndFollowsNoLink) {
    DataFolder setup(releases({"v0.2.102", "v0.2.101"}), "v0.2.102");
    auto outside = setup.root.write("outside/keep.txt", "keep");
    // The link inside the version folder leads to a folder outside the data folder. A removal that
    // followed it would delete `keep.txt` there.
    fs::create_directory_symlink(outside.parent_path(), versions::version_dir("v0.2.101") / "saves");
    {
        // An install in progress holds the gate shared: the removal is refused at once.
        auto install = leases::acquire_publication_gate(data_location::launcher_home());
        ASSERT_TRUE(install) << install.error();
        // The version is unused and not running, so the gate is the only thing that can refuse it.
        // It is released at the end of this block, and the same call then succeeds below.
        EXPECT_EQ(remove_version("v0.2.101").error(), leases::busy_text());
        EXPECT_TRUE(versions::has_installed_marker("v0.2.101"));
    }
    auto removed = remove_version("v0.2.101");
    ASSERT_TRUE(removed) << removed.error();
    // `symlink_status` looks at the entry itself, so a link left in the folder's place would be
    // noticed even if it led nowhere.
    EXPECT_FALSE(fs::exists(fs::symlink_status(versions::version_dir("v0.2.101"))));
    // The link went with the version folder, while the file behind it kept its content.
    EXPECT_EQ(base::read_whole_file(outside).value(), "keep");
    EXPECT_EQ(versions::installed_versions(), std::vector<std::string>{"v0.2.102"});
}

TEST(RemoveVersion, DataFolderThatIsALinkIsRefused) {
    DataFolder setup(releases({"v0.2.102", "v0.2.101"}), "v0.2.102");
    auto link = setup.root.path() / "launcher-link";
    fs::create_directory_symlink(setup.root.launcher_home(), link);
    // From here on the data folder is reached through the link. The installed list and the
    // instances can still be read that way, so the refusal comes from the check made just before
    // the folder would be removed.
    setup.root.env().set("VARNETH_LAUNCHER_HOME", link.string());
    auto removed = remove_version("v0.2.101");
    ASSERT_FALSE(removed);
    // The sentence names the link itself and not the folder it leads to.
    EXPECT_EQ(removed.error(), link.string() + " is a link; Varneth doesn't follow links here.");
    EXPECT_TRUE(versions::has_installed_marker("v0.2.101"));
}

TEST(RemoveVersion, ReselectsWhenTheSelectionGoes) {
    struct Case {
        std::string name;
        std::vector<Version> versions;
        std::string settings;
        std::string removed;
        // Nothing here means that the setting must be cleared, not that it goes unchecked.
        std::optional<std::string> selected;
        std::optional<std::string> following;
    };
    // With the only version gone, both settings are cleared. In the second case only `selected`
    // named the removed version, yet `following` is set too, and the Nightly is preferred to the
    // release v0.2.102. In the third neither setting names the removed version, so both stay as
    // they were, even `following` with a tag that isn't installed.
    for (auto const& each : std::vector<Case>{
             {"last one", releases({"v0.2.101"}), R"({"selected": "v0.2.101", "following": "v0.2.101", "instance_versions_migrated": true})",
              "v0.2.101", std::nullopt, std::nullopt},
             {"newest Nightly takes over", {{"nightly-2026-03-01-aaaaaaa"}, {"v0.2.102"}, {"v0.2.101"}},
              R"({"selected": "v0.2.101", "instance_versions_migrated": true})", "v0.2.101", "nightly-2026-03-01-aaaaaaa", "nightly-2026-03-01-aaaaaaa"},
             {"other selection untouched", releases({"v0.2.102", "v0.2.101"}),
              R"({"selected": "v0.2.102", "following": "nightly-x", "instance_versions_migrated": true})", "v0.2.101", "v0.2.102", "nightly-x"},
         }) {
        SCOPED_TRACE(each.name);
        // The main instance plays a version that isn't installed, so none is in use.
        DataFolder setup(each.versions, "v0.0.1", each.settings);
        auto done = remove_version_and_reselect(each.removed);
        ASSERT_TRUE(done) << done.error();
        // The settings are read back from the file, so the test proves that the new choice was
        // saved.
        auto settings = settings::read_settings_file().value();
        EXPECT_EQ(settings.selected, each.selected);
        EXPECT_EQ(settings.following, each.following);
    }
}

}  // namespace
}  // namespace varneth::install
