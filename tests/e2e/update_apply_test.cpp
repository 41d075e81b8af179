// The update helper as the window starts it: a copy of the built launcher in a test
// root, started as "apply-update" with a staged update in its data folder, replaces
// itself by rename under its lock. Never the built executable itself.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "base/digest.hpp"
#include "base/file_lock.hpp"
#include "base/files.hpp"
#include "base/process.hpp"
#include "support/lock_waiters.hpp"
#include "support/temp_root.hpp"
#include "support/test_paths.hpp"
#include "support/zip_maker.hpp"

namespace varneth {
namespace {

namespace fs = std::filesystem;
using testing::lock_waiters;
using testing::TempRoot;

// A new launcher that notes each time it is asked its version.
std::string new_launcher(std::string const& name, fs::path const& log) {
    return fmt::format(
        "#!/bin/bash\nif [ \"$1\" = --version ]; then echo {0} >> '{1}'; echo 'varneth-launcher "
        "0.2.109'; fi\n# {0}\n",
        name, log.string());
}

struct Staged {
    fs::path staged;
    std::string digest;
};

// A staging folder as the window's staging leaves it, with the launcher in a zip.
Staged stage(TempRoot& root, std::string const& launcher, std::string_view random) {
    fs::path staging =
        root.launcher_home() / ".launcher-update" / fmt::format("{}-{}", ::getpid(), random);
    fs::create_directories(staging);
    testing::make_zip(staging / "download.zip", {{"varneth-launcher/varneth-launcher", launcher}});
    return {.staged = staging / "unpacked/varneth-launcher/varneth-launcher",
            .digest =
                base::file_digest_hex(base::DigestKind::Sha256, staging / "download.zip").value()};
}

// A private copy of the built launcher, run as a plain executable (no AppImage), so
// the tests replace it and never the build's own.
fs::path copied_launcher(TempRoot& root) {
    root.env().unset("APPIMAGE");
    root.env().unset("APPDIR");
    fs::path launcher = root.path() / "opt/varneth-launcher";
    fs::create_directories(launcher.parent_path());
    fs::copy_file(testing::built_program("varneth-launcher"), launcher);
    fs::permissions(launcher, fs::perms(0755));
    return launcher;
}

TEST(ApplyUpdateRole, TwoHelpersReplaceACopiedLauncherOnce) {
    TempRoot root;
    fs::path launcher = copied_launcher(root);
    fs::path log = root.path() / "asked";

    Staged first = stage(root, new_launcher("first", log), std::string(32, 'a'));
    Staged second = stage(root, new_launcher("second", log), std::string(32, 'b'));

    // Both helpers queue behind the lock the test holds, then run one after the other.
    auto held = base::FileLock::open(root.path() / "opt/varneth-launcher.lock").value();
    ASSERT_TRUE(held.lock(base::LockMode::Exclusive));
    std::vector<base::Child> helpers;
    for (auto const* update : {&first, &second}) {
        root.env().set("VARNETH_LAUNCHER_UPDATE_SHA256", update->digest);
        helpers.push_back(
            base::spawn({.program = launcher,
                         .args = {"apply-update", "launcher@0.2.109", update->staged.string()},
                         .stdin_ = base::Stdio::Null})
                .value());
    }
    while (lock_waiters(held.path()) < 2) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    held.unlock();
    for (auto& helper : helpers) {
        auto status = helper.wait();
        ASSERT_TRUE(status);
        EXPECT_TRUE(status->succeeded()) << status->describe();
    }

    // The first to hold the lock asked the copied launcher (0.2.108) and replaced it; the
    // second asked the file now on disk, found 0.2.109, and replaced nothing.
    std::string installed = base::read_whole_file(launcher).value();
    std::string asked = base::read_whole_file(log).value();
    ASSERT_TRUE(asked == "first\n" || asked == "second\n") << asked;
    EXPECT_EQ(installed, new_launcher(asked.substr(0, asked.size() - 1), log));
    EXPECT_EQ(fs::status(launcher).permissions(), fs::perms(0755));
    EXPECT_FALSE(fs::exists(first.staged.parent_path().parent_path().parent_path()));
    EXPECT_FALSE(fs::exists(second.staged.parent_path().parent_path().parent_path()));
    EXPECT_FALSE(fs::exists(root.launcher_home() / ".launcher-update-failed"));
    // Nothing but the launcher and its lock file beside it.
    EXPECT_EQ(
        std::distance(fs::directory_iterator(launcher.parent_path()), fs::directory_iterator()), 2);
}

TEST(ApplyUpdateRole, ATamperedDownloadIsNotInstalledAndTheNextStartIsTold) {
    TempRoot root;
    fs::path launcher = copied_launcher(root);
    std::string before = base::read_whole_file(launcher).value();

    Staged update =
        stage(root, new_launcher("tampered", root.path() / "asked"), std::string(32, 'c'));
    root.env().set("VARNETH_LAUNCHER_UPDATE_SHA256", std::string(64, '0'));
    auto run =
        base::run_capture({.program = launcher,
                           .args = {"apply-update", "launcher@0.2.109", update.staged.string()},
                           .stdin_ = base::Stdio::Null})
            .value();
    EXPECT_EQ(run.status.code, 1);
    EXPECT_EQ(base::read_whole_file(launcher).value(), before);
    EXPECT_FALSE(fs::exists(update.staged.parent_path().parent_path().parent_path()));
    EXPECT_EQ(base::read_whole_file(root.launcher_home() / ".launcher-update-failed").value(),
              "launcher@0.2.109\nlauncher@0.2.109 doesn't match its signed checksum (corrupted or "
              "tampered with), "
              "so it was not installed. Try again.");
}

}  // namespace
}  // namespace varneth
