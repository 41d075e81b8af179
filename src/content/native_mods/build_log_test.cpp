// The build log's writers, the wait for the build lock and the progress texts.
#include "content/native_mods/build_log.hpp"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

#include "base/files.hpp"
#include "content/native_mods/build_state.hpp"
#include "services/i18n/i18n.hpp"
#include "support/temp_root.hpp"

namespace varneth::native_mods {
namespace {

using Kind = NativeBuildProgress::Kind;

// Follows the log through a warning without a folder, a message that creates it, and a clear that
// is first refused and then done.
TEST(NativeBuildLog, MessagesWarningsAndReset) {
    testing::TempRoot root;
    // The path lookup creates the data folder but not `native`, so the open fails and the warning
    // is dropped.
    log_build_warning("lost: there is no folder yet");
    EXPECT_FALSE(std::filesystem::exists(native_folder()));
    ASSERT_TRUE(append_native_build_log("first\n"));
    log_build_warning("kept");
    // The blank line comes from the message's own line feed followed by the one the writer adds.
    EXPECT_EQ(base::read_whole_file(native_build_log_path()).value(), "first\n\nwarning: kept\n");

    // Holding the lock in this same process is enough to make the clear see `Busy`, since it opens
    // the lock file anew.
    auto held = lock_native_build(launcher_home_canonical());
    ASSERT_TRUE(held);
    EXPECT_EQ(clear_native_build_log_if_idle().value(), false);
    EXPECT_EQ(base::read_whole_file(native_build_log_path()).value(), "first\n\nwarning: kept\n");
    // Overwriting the result with an error destroys the held lock; the error's kind plays no part.
    held = tl::unexpected(leases::NativeCacheError::busy());
    EXPECT_EQ(clear_native_build_log_if_idle().value(), true);
    EXPECT_EQ(base::read_whole_file(native_build_log_path()).value(), "");
}

// The lock is a plain file in a real folder: a linked lock file or native folder, or
// a lock file of another kind, is refused as such and nothing is locked through it.
TEST(NativeBuildLog, ALinkedOrOddLockIsRefused) {
    testing::TempRoot root;
    auto home = launcher_home_canonical();
    auto native = home / "native";
    std::filesystem::create_directories(native);
    root.write("elsewhere/lock", "");
    // The link leads to a real, regular file, so the refusal is due to the link and not to a
    // missing target.
    std::filesystem::create_symlink(root.path() / "elsewhere/lock", native / ".build.lock");
    auto linked = lock_native_build(home);
    ASSERT_FALSE(linked);
    EXPECT_EQ(linked.error().kind, leases::NativeCacheError::Kind::UnexpectedEntry);
    EXPECT_EQ(linked.error().path, native / ".build.lock");
    std::filesystem::remove(native / ".build.lock");
    // A folder in the lock file's place can't be opened for writing, which is reported as the same
    // kind of error.
    std::filesystem::create_directory(native / ".build.lock");
    EXPECT_EQ(lock_native_build(home).error().kind, leases::NativeCacheError::Kind::UnexpectedEntry);
    std::filesystem::remove(native / ".build.lock");
    // The real folder is moved aside and linked back under its old name, so everything but the
    // link itself is in order.
    std::filesystem::rename(native, home / "native-real");
    std::filesystem::create_directory_symlink(home / "native-real", native);
    auto folder = lock_native_build(home);
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error().kind, leases::NativeCacheError::Kind::UnexpectedEntry);
    // Had the link been followed, the lock file would have been created in the real folder.
    EXPECT_FALSE(std::filesystem::exists(home / "native-real/.build.lock"));
}

// Runs the wait three ways: until the holder lets go, until a stop arrives, and with the stop
// already set while the lock is free.
TEST(NativeBuildLog, WaitsForTheLockAndTellsItOnce) {
    testing::TempRoot root;
    // The cancel flag is shared by the whole process, so one left set by an earlier test would end
    // the wait at once.
    clear_build_cancel();
    auto held = lock_native_build(launcher_home_canonical());
    ASSERT_TRUE(held);
    // Atomic because the waiting thread raises it while this one reads it.
    std::atomic<int> events{0};
    std::optional<Result<NativeBuildLock>> waited;
    std::thread waiter([&] {
        waited = wait_for_native_build_lock([&](NativeBuildProgress const& event) {
            EXPECT_EQ(build_step_text(event), "Waiting for another build or a cache cleanup to finish…");
            ++events;
        });
    });
    // The event is sent after a first refused try, so from here on the waiter is known to be
    // waiting.
    while (events == 0) {
        std::this_thread::yield();
    }
    // Long enough for more than one 100 ms pause, so a wait that reported each try would raise the
    // count above one.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    held = tl::unexpected(leases::NativeCacheError::busy());
    waiter.join();
    ASSERT_TRUE(*waited) << waited->error();
    EXPECT_EQ(events, 1);

    // A stop while waiting ends the wait.
    std::thread stopper([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        request_build_cancel();
    });
    // `waited` still holds the lock here, so this call really has to wait; the empty sink also
    // shows that progress is optional.
    auto stopped = wait_for_native_build_lock({});
    stopper.join();
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error(), "Build cancelled");
    // Frees the lock, so the next call gets it at the first try and must then give it back because
    // the stop is still set.
    waited.reset();
    // A free lock taken after the stop goes back at once.
    EXPECT_EQ(wait_for_native_build_lock({}).error(), "Build cancelled");
    // Succeeds only if the cancelled call above left no lock behind.
    EXPECT_TRUE(lock_native_build(launcher_home_canonical()));
    clear_build_cancel();
}

TEST(NativeBuildProgressText, EveryKindHasItsSentence) {
    struct Case {
        NativeBuildProgress event;
        std::string text;
    };
    // The numbers sit on the rounding edges: 0.999 gives 99.9 and shows 100%, 0.004 gives 0.4 and
    // shows 0%. Of the byte counts, 999'999 done is still 0 MB, a total of 2'000'001 becomes 3 MB,
    // and a total of 0 or 1 shows as 1 MB. The message with `{mod}` checks that free text is not
    // treated as a template.
    std::vector<Case> cases{
        {{.kind = Kind::DownloadingToolchain, .fraction = 0.999F}, "Downloading Rust 1.99.1 (once): 100%"},
        {{.kind = Kind::DownloadingToolchain, .fraction = 0.004F}, "Downloading Rust 1.99.1 (once): 0%"},
        {{.kind = Kind::DownloadingSource, .text = "0123456789abcdef"}, "Downloading Varneth's source at 0123456"},
        {{.kind = Kind::RouteChosen, .route = NativeRoute::Prebuilt}, "Prebuilt game: only the mods compile (optimized)"},
        {{.kind = Kind::CompilingGame, .text = "wgpu", .done = 3, .total = 9},
         "Compiling the game (optimized): 3 of 9 crates, now wgpu"},
        {{.kind = Kind::CompilingGame, .text = "wgpu", .done = 3}, "Compiling the game (optimized): 3 crates, now wgpu"},
        {{.kind = Kind::DownloadingModTools, .text = "b", .done = 999'999, .total = 1}, "Getting the mod tools for b: 0 of 1 MB"},
        {{.kind = Kind::DownloadingModTools, .text = "b", .done = 0, .total = 0}, "Getting the mod tools for b: 0 of 1 MB"},
        {{.kind = Kind::DownloadingModTools, .text = "b", .done = 2'000'000, .total = 2'000'000},
         "Getting the mod tools for b: 2 of 2 MB"},
        {{.kind = Kind::DownloadingModTools, .text = "b", .done = 0, .total = 2'000'001}, "Getting the mod tools for b: 0 of 3 MB"},
        {{.kind = Kind::CheckingMods, .done = 1}, "Checking 1 mod"},
        {{.kind = Kind::CheckingMods, .done = 0}, "Checking 0 mods"},
        {{.kind = Kind::Message, .text = "Keeps {mod} as it is"}, "Keeps {mod} as it is"},
        {{.kind = Kind::CompilingMod, .text = "Tides", .done = 2, .total = 5}, "Compiling Tides (2 of 5)"},
        {{.kind = Kind::Finished, .done = 42}, "Your mods are built (took 42 s)."},
        {{.kind = Kind::LeftOut, .left_out = LeftOut{"y", "3", LeftOutReason::Needs, "z"}},
         "y was left out: it needs z, which was left out"},
    };
    for (auto const& c : cases) {
        // Names the expected sentence in a failure, since all cases share one check.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(build_step_text(c.event), c.text);
    }
}

}  // namespace
}  // namespace varneth::native_mods
