// The versions folder's listing when it can't be read, the native-build and developer
// questions, the window's vanished-version check and a version's size.
#include "game/versions/installed_versions.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "support/temp_root.hpp"

namespace varneth::versions {
namespace {

namespace fs = std::filesystem;
using testing::TempRoot;

// Writes an empty marker file, since the listing looks at the marker's presence and not at its
// content.
void install(TempRoot& root, std::string const& name) {
    root.write(root.launcher_home() / "versions" / name / ".installed", "");
}

TEST(InstalledVersions, VersionsFolderThatCannotBeListed) {
    struct Case {
        std::string name;
        std::function<void(TempRoot&)> arrange;
        bool fails;
    };
    for (auto const& each : std::vector<Case>{
             {"missing", [](TempRoot&) {}, false},
             {"dangling link",
              [](TempRoot& root) {
                  // Making a link does not create its parent folders, so the launcher home has to
                  // exist first.
                  fs::create_directories(root.launcher_home());
                  fs::create_symlink(root.path() / "gone", root.launcher_home() / "versions");
              },
              true},
             {"plain file", [](TempRoot& root) { root.write(root.launcher_home() / "versions", ""); }, true},
             {"link to a folder",
              [](TempRoot& root) {
                  // The marked version lies outside the launcher home and is reachable only
                  // through the link made below, which must list without an error.
                  root.write(root.path() / "elsewhere/v0.2.100/.installed", "");
                  fs::create_directories(root.launcher_home());
                  fs::create_directory_symlink(root.path() / "elsewhere", root.launcher_home() / "versions");
              },
              false},
         }) {
        SCOPED_TRACE(each.name);
        TempRoot root;
        each.arrange(root);
        auto listed = try_installed_versions();
        // `!listed` is true on failure, so it can be compared with `fails` directly.
        EXPECT_EQ(!listed, each.fails);
        if (!listed) {
            // Only the folder prefix is checked, because the system's own text follows it.
            EXPECT_TRUE(listed.error().starts_with(versions_dir().string() + ": ")) << listed.error();
        }
        // The forgiving form hides the failure as an empty list.
        EXPECT_EQ(installed_versions(), listed ? *listed : std::vector<std::string>());
    }
}

TEST(InstalledVersions, NamesThatAreNotUnicodeAreSkipped) {
    TempRoot root;
    install(root, "v0.2.100");
    // The byte 0xff cannot occur in valid UTF-8. This folder has its marker, so its name is the
    // one reason to leave it out.
    install(root, "v0.2.101-\xff");
    install(root, ".v0.2.102.partial");
    // Takes away the marker `install` has just written, so this folder is left out for want of a
    // marker and not for its name.
    fs::remove(root.launcher_home() / "versions/.v0.2.102.partial/.installed");
    EXPECT_EQ(installed_versions(), std::vector<std::string>{"v0.2.100"});
}

TEST(InstalledVersions, NativeBasesAndDeveloperBuilds) {
    struct Case {
        std::string name;
        // Empty when the case writes no record beside the marker.
        std::string record_file;
        std::string record;
        std::string resolved;
        bool developer;
    };
    // The prefix that counts is "developer-" with its hyphen: the bare prefix passes and plain
    // "developer" does not. The same rule applies to a base read from a record.
    for (auto const& each : std::vector<Case>{
             {"developer-", "", "", "developer-", true},
             {"developer", "", "", "developer", false},
             {"developer-2026-03-01", "", "", "developer-2026-03-01", true},
             {"native-a", "native-mods.json", R"({"base": "v0.2.100", "mods": []})", "v0.2.100", false},
             {"native-b", "native-mods.json", R"({"base": "developer-x"})", "developer-x", true},
             {"native-c", "native-mods.json", R"({"base": "developer"})", "developer", false},
             // A broken or incomplete record counts as no native build.
             {"native-d", "native-mods.json", R"({"base": "v0.2.100")", "native-d", false},
             {"native-e", "native-mods.json", R"({"base": 7})", "native-e", false},
             {"native-f", "", "", "native-f", false},
             // Only a name of the native form is resolved.
             {"v0.2.101", "native-mods.json", R"({"base": "v0.2.100"})", "v0.2.101", false},
             {"imported-a", "imported.json", R"({"base": "developer-y", "file": "x.zip"})", "imported-a", true},
             {"imported-b", "imported.json", R"({"base": "v0.2.100", "file": "x.zip"})", "imported-b", false},
             {"imported-c", "native-mods.json", R"({"base": "developer-y"})", "imported-c", false},
         }) {
        SCOPED_TRACE(each.name);
        TempRoot root;
        install(root, each.name);
        if (!each.record_file.empty()) {
            root.write(version_dir(each.name) / each.record_file, each.record);
        }
        // The two answers can part ways: "imported-a" resolves to itself, yet it is a developer
        // build through its base.
        EXPECT_EQ(resolve_version_name(each.name), each.resolved);
        EXPECT_EQ(is_developer_version(each.name), each.developer);
    }
}

TEST(InstalledVersions, FirstMissingMarker) {
    TempRoot root;
    for (auto name : {"v0.2.100", "v0.2.101", "nightly-2026-03-01"}) {
        install(root, name);
    }
    // The order the list is expected in, which differs from the order of installing, so the
    // equality checks below test the sorting too.
    std::vector<std::string> shown{"nightly-2026-03-01", "v0.2.101", "v0.2.100"};
    EXPECT_EQ(first_missing_marker(versions_dir(), shown), std::nullopt);
    EXPECT_EQ(installed_list_if_present("v0.2.101"), shown);

    // Only the marker goes; the version's folder itself stays on disk.
    fs::remove(version_dir("v0.2.101") / ".installed");
    auto missing = first_missing_marker(versions_dir(), shown);
    ASSERT_TRUE(missing);
    // The nightly comes first in `shown` but still has its marker, so the search passes over it
    // and stops at the second name.
    EXPECT_EQ(missing->first, "v0.2.101");
    EXPECT_EQ(missing->second, (std::vector<std::string>{"nightly-2026-03-01", "v0.2.100"}));
    EXPECT_EQ(installed_list_if_present("v0.2.101"), std::nullopt);

    // A folder that can't be listed gives the name with an empty list.
    missing = first_missing_marker(root.path() / "no-such-folder", shown);
    // No marker exists under a missing folder, so the very first name shown is the one reported.
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->first, "nightly-2026-03-01");
    EXPECT_TRUE(missing->second.empty());
}

TEST(InstalledVersions, SizeCountsFilesAndLinksNotTheirTargets) {
    TempRoot root;
    root.write(version_dir("v0.2.100") / ".installed", "");
    root.write(version_dir("v0.2.100") / "varneth-client", std::string(1000, 'x'));
    root.write(version_dir("v0.2.100") / "a/b/c.json", "12345");
    root.write(root.path() / "big", std::string(100000, 'y'));
    // A link adds its own size (the length of the text it holds), never its target's.
    auto target = (root.path() / "big").string();
    fs::create_symlink(target, version_dir("v0.2.100") / "link");
    fs::create_directory_symlink(root.path(), version_dir("v0.2.100") / "folder-link");
    // The empty marker adds 0, the two files 1000 and 5, and each link the length of its target
    // path. Following the first link would add 100000 instead, and the folders themselves add
    // nothing.
    EXPECT_EQ(version_size("v0.2.100"), 1000u + 5u + target.size() + root.path().string().size());
    // A version that is not there has size zero rather than an error.
    EXPECT_EQ(version_size("v0.2.999"), 0u);
}

}  // namespace
}  // namespace varneth::versions
