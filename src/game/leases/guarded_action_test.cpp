// The guarded removal of a data-folder item: the data folder's canonical form, a link
// in its place, and the held record of the folder the item was found in.
#include "game/leases/guarded_action.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>

#include "mod_package/holder/holder_marker.hpp"
#include "support/temp_root.hpp"

namespace varneth::leases {
namespace {

namespace fs = std::filesystem;
namespace holder = mod_package::holder;
using Kind = NativeCacheError::Kind;

// A data folder at real/launcher whose installed program registers leases, so its
// caches are covered.
struct DataFolder {
    // Declared first, so the folders outlive the paths that point into them.
    testing::TempRoot temp;
    // Canonical from the start, so a linked temporary folder can't cause a rebase in a test that
    // sets up no link itself.
    fs::path real = fs::canonical(temp.path()) / "real";
    fs::path home = real / "launcher";

    DataFolder() {
        temp.write("real/launcher/versions/v1/varneth-client", "ELF" + std::string(holder::k_holder_marker));
        temp.write("real/launcher/cache/github/a.json", "{}");
        temp.write("real/launcher/instances/a/.minecraft/cache/x", "x");
        // `launcher_home()` is read during the action, so a test can set this again to reach the
        // folder by another name while `home` still names the real place.
        temp.env().set("VARNETH_LAUNCHER_HOME", home.string());
    }
};

TEST(GuardedDataFolderAction, NamesTheItemFromTheCanonicalDataFolder) {
    DataFolder data;
    auto via = data.temp.path() / "via";
    fs::create_directory_symlink(data.real, via);
    data.temp.env().set("VARNETH_LAUNCHER_HOME", (via / "launcher").string());
    auto item = via / "launcher/cache/github";

    // Named through the link, the guarded removal alone refuses it.
    auto root = holder::open_run_root(data.home).value();
    EXPECT_FALSE(guarded_item_operation(root, item, false));
    EXPECT_TRUE(fs::exists(data.home / "cache/github/a.json"));

    // The data folder's own last component is a real folder, so it passes the no-follow check. Its
    // canonical form then differs from its name, and `via/launcher/cache/github` becomes
    // `real/launcher/cache/github` before the removal walks to it.
    ASSERT_TRUE(guarded_data_folder_action(item, false, std::nullopt));
    EXPECT_FALSE(fs::exists(data.home / "cache/github"));
}

TEST(GuardedDataFolderAction, ADataFolderThatIsALinkRemovesNothing) {
    DataFolder data;
    auto link = data.temp.path() / "linked-home";
    fs::create_directory_symlink(data.home, link);
    data.temp.env().set("VARNETH_LAUNCHER_HOME", link.string());
    // Here the last component is itself the link, unlike `via` above. The no-follow look at the
    // data folder fails first, so neither the registry nor the item is reached.
    auto removed = guarded_data_folder_action(link / "cache/github", false, std::nullopt);
    ASSERT_FALSE(removed);
    EXPECT_EQ(removed.error().kind, Kind::UnexpectedEntry);
    EXPECT_TRUE(fs::exists(data.home / "cache/github/a.json"));
}

TEST(GuardedDataFolderAction, HoldsTheRecordOfTheFolderTheItemWasFoundIn) {
    struct Case {
        char const* name;
        std::optional<fs::path> held;  // below the data folder
        bool taken_elsewhere;
        bool removed;
    };
    for (auto const& c : std::vector<Case>{{"none", std::nullopt, false, true},
                                          {"a file is passed over", "instances/a/.minecraft/cache/x", false, true},
                                          {"missing is passed over", "instances/gone", false, true},
                                          {"free folder", "instances/a/.minecraft", false, true},
                                          {"folder being removed", "instances/a/.minecraft", true, false}}) {
        SCOPED_TRACE(c.name);
        // A new data folder for each case, because a successful removal takes the cache with it.
        DataFolder data;
        auto owner = data.home / "instances/a/.minecraft";
        auto root = holder::open_run_root(data.home).value();
        std::optional<holder::PathRecord> elsewhere;
        // Stands for another removal at work on the owner folder. The action's shared request
        // can't be had beside this exclusive lock, so it gives up as busy before the item is
        // touched.
        if (c.taken_elsewhere) {
            auto folder = holder::open_dir_handle(owner).value();
            elsewhere = holder::open_path_record(root, folder.get(), base::LockMode::Exclusive).value();
        }
        std::optional<fs::path> held;
        if (c.held) held = data.home / *c.held;
        auto removed = guarded_data_folder_action(owner / "cache", false, held);
        EXPECT_EQ(removed.has_value(), c.removed);
        EXPECT_EQ(fs::exists(owner / "cache/x"), !c.removed);
        if (!c.removed) {
            EXPECT_EQ(removed.error().kind, Kind::Busy);
        }
        // The test's own exclusive lock must go first, or the last case would fail the check below
        // because of it.
        elsewhere.reset();
        // The held record is let go once the removal returned.
        auto folder = holder::open_dir_handle(owner).value();
        // An exclusive lock is granted only when no shared one remains, so this fails if the
        // action kept its record.
        EXPECT_TRUE(holder::open_path_record(root, folder.get(), base::LockMode::Exclusive));
    }
}

}  // namespace
}  // namespace varneth::leases
