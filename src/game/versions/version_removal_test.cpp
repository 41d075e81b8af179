// Removing a version folder through the data folder's handle: links inside it are
// removed as links, what they point at stays; a version a native build rests on and a
// folder that is not one entry of `versions` are refused before anything changes.
#include "game/versions/version_removal.hpp"

#include <gtest/gtest.h>

#include "base/files.hpp"
#include "support/temp_root.hpp"

namespace varneth::versions {
namespace {

namespace fs = std::filesystem;
using mod_package::holder::open_run_root;

// `ASSERT_TRUE` returns from the function it stands in, so a failure here is recorded as fatal but
// the calling test runs on.
void must(Result<void> const& done) {
    ASSERT_TRUE(done) << done.error();
}

// The version holds one link to a folder and one to a file, both leading to `outside`. Following
// either during the deletion would cost keep.txt, whose content is read back at the end.
TEST(VersionRemoval, RemovalNeverFollowsLinks) {
    testing::TempRoot temp;
    auto data = temp.path() / "launcher";
    auto outside = temp.write("outside/keep.txt", "keep");
    auto version = data / "versions" / "v1.0.0";
    must(base::create_folders(version / "lib" / "deep"));
    must(base::write_file_atomic(version / ".installed", ""));
    must(base::write_file_atomic(version / "lib" / "deep" / "file", "x"));
    fs::create_directory_symlink(outside.parent_path(), version / "lib" / "to-outside");
    fs::create_symlink(outside, version / "file-link");
    // A second version that is a link: refused, nothing removed.
    fs::create_directory_symlink(outside.parent_path(), data / "versions" / "v2.0.0");

    auto root = open_run_root(data);
    ASSERT_TRUE(root);
    // Neither name begins with "native-", so no base check can be the cause of a refusal here.
    std::vector<std::string> installed{"v2.0.0", "v1.0.0"};
    must(remove_installed_version_tree(*root, version, installed, "v1.0.0"));
    // The name and path are in order; only the folder being a link makes this fail, so the message
    // is the one for a bad path.
    auto link = remove_installed_version_tree(*root, data / "versions" / "v2.0.0", installed, "v2.0.0");
    ASSERT_FALSE(link);
    EXPECT_EQ(link.error(), "Could not remove " + (data / "versions" / "v2.0.0").string() +
                                ": it is a link or was replaced while it was removed");

    // `symlink_status` doesn't follow links, so a leftover dangling link would still count as
    // existing. The same call shows that the refused v2.0.0 link itself was kept.
    EXPECT_FALSE(fs::exists(fs::symlink_status(version)));
    EXPECT_TRUE(fs::exists(fs::symlink_status(data / "versions" / "v2.0.0")));
    EXPECT_EQ(base::read_whole_file(outside).value(), "keep");
    // Gone already is not a failure.
    must(remove_installed_version_tree(*root, version, installed, "v1.0.0"));
}

// Runs the refusals first, on one shared version folder, and ends with a removal that succeeds.
// That last step shows that the refusals came from their stated reasons and left no lock behind.
TEST(VersionRemoval, RefusalsLeaveEverything) {
    testing::TempRoot temp;
    auto data = temp.path() / "launcher";
    auto base_version = data / "versions" / "v1.0.0";
    must(base::create_folders(base_version));
    must(base::write_file_atomic(base_version / ".installed", ""));
    temp.write("launcher/versions/native-a/native-mods.json", R"({"base": "v1.0.0"})");
    // Listed before native-a in the first case, so the search has to pass over a record it can't
    // use and still find the build that rests on v1.0.0.
    temp.write("launcher/versions/native-b/native-mods.json", "not json");
    auto root = open_run_root(data);
    ASSERT_TRUE(root);

    struct Case {
        std::string name;
        fs::path folder;
        // Empty in the two path cases, so that no native build can be the reason for those
        // refusals.
        std::vector<std::string> installed;
        std::string error;
    };
    for (auto const& each : std::vector<Case>{
             {"v1.0.0", base_version, {"native-b", "native-a", "v1.0.0"},
              "This version supplies resources to native build native-a. Remove that build first."},
             {"..", data / "versions" / "..", {}, "Could not remove " + (data / "versions" / "..").string() +
                                                      ": it is not a version folder of " + data.string()},
             {"v1.0.0", data / "elsewhere" / "v1.0.0", {}, "Could not remove " +
                                                              (data / "elsewhere" / "v1.0.0").string() +
                                                              ": it is not a version folder of " + data.string()},
         }) {
        SCOPED_TRACE(each.folder.string());
        auto removed = remove_installed_version_tree(*root, each.folder, each.installed, each.name);
        ASSERT_FALSE(removed);
        EXPECT_EQ(removed.error(), each.error);
        // A removal deletes this marker before anything else, so its presence shows that none was
        // begun.
        EXPECT_TRUE(fs::exists(base_version / ".installed"));
    }
    // A running game holds the folder's record: refused, everything stays.
    {
        // The block bounds the lifetime of `handle` and `held`: the record is let go at its end,
        // without which the removal further down would be refused as well.
        auto handle = mod_package::holder::open_dir_handle(base_version);
        ASSERT_TRUE(handle);
        // A shared lock is enough to block the removal, which needs the record exclusively.
        auto held = mod_package::holder::open_path_record(*root, handle->get(), base::LockMode::Shared);
        ASSERT_TRUE(held);
        // No native build is listed, which leaves the held record as the only reason to refuse.
        auto removed = remove_installed_version_tree(*root, base_version, std::vector<std::string>{"v1.0.0"}, "v1.0.0");
        ASSERT_FALSE(removed);
        EXPECT_EQ(removed.error(), "v1.0.0 is in use by a running game. Quit it first.");
        EXPECT_TRUE(fs::exists(base_version / ".installed"));
    }
    // The native build whose record doesn't read rests on nothing.
    must(remove_installed_version_tree(*root, base_version, std::vector<std::string>{"native-b", "v1.0.0"},
                                       "v1.0.0"));
    EXPECT_TRUE(fs::is_empty(data / "run-leases") || !fs::exists(fs::symlink_status(base_version)));
    // The folder is renamed to a hidden trash name before its content goes, so an entry with this
    // prefix would mean a deletion that stopped half-way.
    for (auto const& entry : fs::directory_iterator(data / "versions")) {
        EXPECT_FALSE(entry.path().filename().string().starts_with(".trash-")) << entry.path();
    }
}

}  // namespace
}  // namespace varneth::versions
