/*
 * Runs the path rules against real folders, files and links in a temporary root, mostly as tables
 * of named cases. Each test builds its own tree, so the cases in a table share that tree and must
 * not disturb one another. Expected messages are written out in full, with the path that the rule
 * is meant to name. Many expected paths are built from the temporary root as it stands, so they
 * hold only while that root's own path contains no links.
 */
#include "services/data_location/path_rules.hpp"

#include <gtest/gtest.h>

#include "support/temp_root.hpp"

namespace varneth::data_location {
namespace {

using testing::TempRoot;

// The first case goes through a link and then two names that do not exist: the link is replaced,
// while "new/location.json" comes back as typed.
TEST(PathRules, AbsolutePathsKeepTheirMissingTailAndResolveLinks) {
    TempRoot root;
    fs::create_directories(root.path() / "real/sub");
    fs::create_directory_symlink(root.path() / "real", root.path() / "link");
    struct Case {
        fs::path given;
        fs::path expected;
    } cases[] = {
        {root.path() / "link/sub/new/location.json", root.path() / "real/sub/new/location.json"},
        {root.path() / "./real/./x.json", root.path() / "real/x.json"},
        {"/", "/"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.given.string());
        EXPECT_EQ(resolve_absolute_path(c.given).value(), c.expected);
    }
    // Both resolvers share the same first check, so a relative path and one with ".." get the same
    // sentence from either.
    for (fs::path refused : {fs::path("rel/x.json"), root.path() / "a/../b"}) {
        SCOPED_TRACE(refused.string());
        EXPECT_EQ(resolve_absolute_path(refused).error(), "Use an absolute path without '..': " + refused.string());
        EXPECT_EQ(resolve_root_path(refused).error(), "Use an absolute path without '..': " + refused.string());
    }
    root.write("file", "x");
    // "file" exists but is not a folder, so the lookup below it fails with "Not a directory"
    // instead of "missing". The walk up stops there and names the path it was trying.
    EXPECT_EQ(resolve_absolute_path(root.path() / "file/below").error(),
              (root.path() / "file/below").string() + ": Not a directory");
}

// "mid" and "last" are both links to folders; what differs is their position. The same link is
// followed when names come after it and refused when it ends the path.
TEST(PathRules, RootPathsRefuseAFinalLinkButFollowLinksAbove) {
    TempRoot root;
    fs::create_directories(root.path() / "real/empty");
    fs::create_directory_symlink(root.path() / "real", root.path() / "mid");
    fs::create_directory_symlink(root.path() / "real/empty", root.path() / "last");
    EXPECT_EQ(resolve_root_path(root.path() / "last").error(),
              "Symbolic links and reparse points cannot be relocated: " + (root.path() / "last").string());
    EXPECT_EQ(resolve_root_path(root.path() / "mid/empty/new/deeper").value(),
              root.path() / "real/empty/new/deeper");
    // The closing "." names nothing, so "real" is the last component and is accepted as an
    // ordinary folder.
    EXPECT_EQ(resolve_root_path(root.path() / "./real/.").value(), root.path() / "real");
}

// Apart from "file", the roots in these cases do not exist, so overlaps are found from the names
// alone. "data" and "data2" pass because whole components are compared, not characters.
TEST(PathRules, RootsMayShareOnlyLauncherAndBuild) {
    TempRoot root;
    fs::path const base = root.path();
    root.write("file", "x");
    struct Case {
        char const* name;
        Roots roots;
        std::string error;  // empty: accepted
    } cases[] = {
        {"build equals launcher", {base / "l", base / "g", base / "l"}, ""},
        {"build inside launcher", {base / "l", base / "g", base / "l/native"}, ""},
        {"launcher inside build", {base / "b/l", base / "g", base / "b"}, "overlap"},
        {"game inside launcher", {base / "l", base / "l/g", base / "l"}, "overlap"},
        {"launcher inside game", {base / "g/l", base / "g", base / "g/l"}, "overlap"},
        {"siblings with a shared prefix", {base / "data", base / "data2", base / "data"}, ""},
        {"a root that is a file", {base / "file", base / "g", base / "file"}, "folder"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto validated = validate_roots(c.roots);
        // The `error` field is a keyword that picks the expected sentence: "overlap" for the
        // overlap message, any other text for the message about a root that is not a folder.
        if (c.error.empty()) {
            EXPECT_TRUE(validated) << validated.error();
        } else if (c.error == "overlap") {
            EXPECT_EQ(validated.error(),
                      "Source data roots overlap; only a build folder inside/equal to launcher is supported");
        } else {
            EXPECT_EQ(validated.error(), "Data root must be a folder: " + (base / "file").string());
        }
    }
}

// A leftover counts by name and by kind together: the lock has to be a file and the staging entry
// a folder. The last two cases swap the kinds, and the folder then counts as occupied.
TEST(PathRules, MoveTargetEmptinessToleratesOnlyMoveLeftovers) {
    TempRoot root;
    struct Case {
        char const* name;
        std::vector<std::pair<std::string, bool>> entries;  // name, is a folder
        bool empty;
    } cases[] = {
        {"nothing", {}, true},
        {"leftovers of a move", {{".relocation.lock", false}, {".relocation-staging-a1b2c3", true}}, true},
        {"an ordinary file", {{"notes.txt", false}}, false},
        {"lock that is a folder", {{".relocation.lock", true}}, false},
        {"staging that is a file", {{".relocation-staging-x", false}}, false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // One folder per case, named after it, keeps the entries of one case out of the next.
        fs::path folder = root.path() / c.name;
        fs::create_directories(folder);
        for (auto const& [name, is_folder] : c.entries) {
            if (is_folder) {
                fs::create_directory(folder / name);
            } else {
                root.write(fs::path(c.name) / name, "");
            }
        }
        EXPECT_EQ(is_empty_move_target(folder).value(), c.empty);
    }
    // An absent folder is a failure here, not an empty one, and the wrapper puts the folder in
    // front of the system's text.
    EXPECT_EQ(check_move_target_empty(root.path() / "absent").error(),
              (root.path() / "absent").string() + ": No such file or directory");
}

TEST(PathRules, MoveDestinationMustStayApartFromDataAndLocation) {
    TempRoot root;
    fs::path const base = root.path();
    Roots roots{base / "data/launcher", base / "data/game", base / "data/launcher"};
    // The build root equals the launcher root, so these two calls create all three.
    for (auto const* folder : {&roots.launcher, &roots.game}) {
        fs::create_directories(*folder);
    }
    fs::path location = base / "config/varneth-launcher-location/location.json";
    fs::create_directories(location.parent_path());
    root.write("full/file", "x");
    // The staging name sits above the target, which shows that the whole path is searched and not
    // just its last name.
    fs::create_directories(base / ".relocation-staging-q/inner");

    // The target "data" contains both launcher and game; the message names launcher because it is
    // compared first. "config" is refused although it holds no data, since the location file lies
    // below it.
    std::string overlaps = " overlaps existing data or its bootstrap ";
    struct Case {
        fs::path target;
        std::string error;  // empty: accepted
    } cases[] = {
        {base / "data/launcher", (base / "data/launcher").string() + overlaps + roots.launcher.string()},
        {base / "data/launcher/inside", (base / "data/launcher/inside").string() + overlaps + roots.launcher.string()},
        {base / "data", (base / "data").string() + overlaps + roots.launcher.string()},
        {base / "config", (base / "config").string() + overlaps + location.string()},
        {base / "full", "Destination " + (base / "full").string() + " must be an empty folder"},
        {base / "full/file", "Destination " + (base / "full/file").string() + " must be an empty folder"},
        {base / ".relocation-staging-q/inner",
         "Destination " + (base / ".relocation-staging-q/inner").string() +
             " has a .relocation-staging folder in its path; choose another folder"},
        {base / "a/../b", "Use an absolute path without '..': " + (base / "a/../b").string()},
        {base / "new/target", ""},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.target.string());
        auto checked = check_move_destination(c.target, roots, location);
        if (c.error.empty()) {
            // "new/target" does not exist, and a missing target is accepted without being created.
            EXPECT_EQ(checked.value(), c.target);
        } else if (c.error.starts_with("Destination") || c.error.starts_with("Use")) {
            EXPECT_EQ(checked.error(), c.error);
        } else {
            // The overlap cases begin with the target path itself, so the leading word is added
            // here.
            EXPECT_EQ(checked.error(), "Destination " + c.error);
        }
    }
}

}  // namespace
}  // namespace varneth::data_location
