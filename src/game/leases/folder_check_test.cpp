// The publication gate and the probe of a target's game folders: running games never
// stop it, a clean-up holding one folder does, a target elsewhere takes no lock.
#include "game/leases/folder_check.hpp"

#include <gtest/gtest.h>

#include "services/data_location/paths.hpp"
#include "game/leases/publication_gate.hpp"
#include "support/temp_root.hpp"

namespace varneth::leases {
namespace {

namespace fs = std::filesystem;

// Locks `folder` in the run root of the launcher's home, as a game or a clean-up would. The lock
// lives as long as the returned record, not the local directory handle, which is gone by the time
// the tests rely on it. A failed step throws from `value()` and ends the test.
mod_package::holder::PathRecord hold(fs::path const& folder, base::LockMode mode) {
    auto root = mod_package::holder::open_run_root(data_location::launcher_home()).value();
    auto handle = mod_package::holder::open_dir_handle(folder).value();
    return mod_package::holder::open_path_record(root, handle.get(), mode).value();
}

TEST(PublicationGate, SharedTogetherExclusiveAlone) {
    testing::TempRoot temp;
    auto home = data_location::launcher_home();
    auto first = acquire_publication_gate(home);
    auto second = acquire_publication_gate(home);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(lock_publication_exclusive(home).error(), busy_text());
    // Overwriting a result with a failure destroys the gate it held. Both shared gates must go
    // before the exclusive one can be had.
    first = fail("dropped");
    second = fail("dropped");
    auto removal = lock_publication_exclusive(home);
    ASSERT_TRUE(removal);
    // `removal` is still alive here, so a shared request is refused in turn.
    EXPECT_EQ(acquire_publication_gate(home).error(),
              "A native build or cache cleanup is running. Try again when it finishes.");
}

TEST(ProbeGameFolders, OnlyExclusiveHoldersStopIt) {
    testing::TempRoot temp;
    auto target = data_location::launcher_home() / "instances" / "a";
    fs::create_directories(target / "crash-reports");
    fs::create_directories(target / "cache");
    EXPECT_TRUE(probe_game_folders(target));

    // Held to the end of the test, so the later probes of `target` also run beside a shared
    // holder.
    auto game = hold(target / "cache", base::LockMode::Shared);
    EXPECT_TRUE(probe_game_folders(target));
    {
        // `crash-reports` comes last in the probed list, after `cache`, so this also shows that
        // the probe goes on past a folder it could lock.
        auto cleanup = hold(target / "crash-reports", base::LockMode::Exclusive);
        auto probed = probe_game_folders(target);
        ASSERT_FALSE(probed);
        EXPECT_EQ(probed.error(), NativeCacheError::busy());
        EXPECT_EQ(storage_roots_report(target).error(), busy_text());
    }
    // The exclusive record ended with the block, and the same target passes again.
    EXPECT_TRUE(probe_game_folders(target));

    // The target itself is missing here, unlike a missing game folder, which is skipped: resolving
    // the path fails, and the kind is Io rather than busy.
    auto missing = probe_game_folders(target / "gone");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, NativeCacheError::Kind::Io);

    // Outside the data folder nothing is locked: an exclusive holder there is no matter.
    auto elsewhere = temp.path() / "elsewhere";
    fs::create_directories(elsewhere / "logs");
    auto outside = hold(elsewhere / "logs", base::LockMode::Exclusive);
    EXPECT_TRUE(probe_game_folders(elsewhere));
}

}  // namespace
}  // namespace varneth::leases
