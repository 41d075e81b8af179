// A version's game files are copied without what belongs to its own program, and a
// build copied into a user's folder appears whole and never over what is there.
#include "content/native_imports/copy_build.hpp"

#include <gtest/gtest.h>

#include "base/files.hpp"
#include "support/temp_root.hpp"

namespace varneth::native_imports {
namespace {

namespace fs = std::filesystem;

// Lists a folder as sorted relative paths, since the order of directory iteration isn't specified.
// A link gets "@" after its name and isn't entered, so a copy that followed a link would show up
// as a different list.
std::vector<std::string> tree(fs::path const& folder) {
    std::vector<std::string> names;
    for (auto const& entry : fs::recursive_directory_iterator(folder)) {
        names.push_back(entry.path().lexically_relative(folder).string() + (entry.is_symlink() ? "@" : ""));
    }
    std::ranges::sort(names);
    return names;
}

TEST(CopyBuild, AVersionsOwnFilesStayBehind) {
    testing::TempRoot root;
    auto base = root.path() / "versions/v0.3.0";
    // Names with a slash make the top entry a folder, so the exclusions are tried on folders as
    // well as on files.
    for (auto name : {"Varneth.app/x", "native-mods.json", "native-data/y", "varneth-native-mods/a.vmod",
                      "varneth-client", ".installed", "varneth-engine", ".local/z", "assets/game.txt"}) {
        root.write(base / name, name);
    }
    // The target is relative to the link's own folder, so the copied link leads to the copy's
    // asset, not back to the source.
    fs::create_symlink("assets/game.txt", base / "shortcut");
    struct Case {
        bool skip_engine;
        bool skip_local;
        std::vector<std::string> copied;
    };
    // The six entries a version keeps for itself are left out in both cases; the two flags decide
    // only about "varneth-engine" and ".local".
    std::vector<Case> cases{
        {false, false, {".local", ".local/z", "assets", "assets/game.txt", "shortcut@", "varneth-engine"}},
        {true, true, {"assets", "assets/game.txt", "shortcut@"}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.skip_engine);
        auto into = root.path() / (c.skip_engine ? "skipping" : "keeping");
        fs::create_directories(into);
        ASSERT_TRUE(copy_build_folder(base, into, c.skip_engine, c.skip_local).has_value());
        EXPECT_EQ(tree(into), c.copied);
        EXPECT_EQ(fs::read_symlink(into / "shortcut"), "assets/game.txt");
    }

    // A failure deep inside a folder names the top entry and the file, each once.
    root.write(base / "assets/deep/b.txt", "b");
    auto blocked = root.path() / "blocked";
    // A folder stands where the file b.txt has to go, so the copy fails two levels down. The
    // file's own level adds its path, the "deep" and "assets" levels pass the text on unchanged,
    // and the outermost call adds the top entry.
    fs::create_directories(blocked / "assets/deep/b.txt");
    EXPECT_EQ(copy_build_folder(base, blocked, true, true).error(),
              "Could not copy " + (base / "assets").string() + ": " + (base / "assets/deep/b.txt").string() +
                  ": Is a directory");
}

TEST(CopyBuild, IntoANewFolderOnly) {
    testing::TempRoot root;
    auto build = root.path() / "build";
    root.write(build / "varneth-client", "program");
    root.write(build / "libs/libmod.so", "library");

    auto out = root.path() / "out/engine";
    // The parent "out" doesn't exist yet and is made on the way.
    ASSERT_TRUE(copy_build_into(build, out).has_value());
    EXPECT_EQ(tree(out), (std::vector<std::string>{"libs", "libs/libmod.so", "varneth-client"}));
    // Listing the parent shows that the staging folder, which stood beside "engine" during the
    // copy, is gone.
    EXPECT_EQ(tree(root.path() / "out"), (std::vector<std::string>{"engine", "engine/libs", "engine/libs/libmod.so",
                                                                   "engine/varneth-client"}));

    auto empty = root.path() / "empty";
    fs::create_directories(empty);
    fs::create_symlink(build, root.path() / "link");
    // Three kinds of taken destination: an empty folder, which a plain rename would replace; a
    // link to a folder, which counts as taken itself; and the finished copy from above.
    for (auto const& taken : {empty, root.path() / "link", out}) {
        SCOPED_TRACE(taken.string());
        auto copied = copy_build_into(build, taken);
        ASSERT_FALSE(copied.has_value());
        EXPECT_EQ(copied.error(), taken.string() + " already exists. Move it away, or build into another folder.");
    }
    EXPECT_TRUE(fs::is_empty(empty));
    // Still the four entries of the first copy, so the refused attempt removed its staging folder.
    EXPECT_EQ(tree(root.path() / "out").size(), 4u);
    // The root path has no last component to name the new folder after.
    EXPECT_EQ(copy_build_into(build, "/").error(), "/ is not a folder to build into.");
    // A bare name is a new folder in the current one.
    auto here = fs::current_path();
    // The current folder belongs to the whole process, so it is put back before the assertions,
    // which could leave the test early.
    fs::current_path(root.path());
    auto bare = copy_build_into(build, "bare");
    fs::current_path(here);
    ASSERT_TRUE(bare.has_value()) << bare.error();
    EXPECT_TRUE(fs::is_regular_file(root.path() / "bare" / "varneth-client"));
}

}  // namespace
}  // namespace varneth::native_imports
