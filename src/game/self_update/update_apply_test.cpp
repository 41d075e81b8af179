// Applying staged launcher updates to a launcher copied into a test root (never the
// test's own executable), the update helper's command line, the pending-update slot and
// the failure notice. The launchers are small scripts that answer `--version`.
#include "game/self_update/update_apply.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include "base/digest.hpp"
#include "base/files.hpp"
#include "support/lock_waiters.hpp"
#include "support/temp_root.hpp"
#include "support/zip_maker.hpp"

namespace varneth::self_update {
namespace {

using testing::lock_waiters;
using testing::TempRoot;

// Builds a bash launcher that answers a first argument of --version and exits there. The text
// depends on the arguments alone, so tests can compare a file on disk with a second call, byte for
// byte. Without a record path any other start ends silently. With an empty version the answer is
// just "varneth-launcher " and carries no version.
std::string launcher_script(std::string_view version, fs::path const& record = {}) {
    std::string script = fmt::format(
        "#!/bin/bash\nif [ \"$1\" = --version ]; then echo 'varneth-launcher {}'; exit 0; fi\n",
        version);
    // These lines come after the --version exit, so asking a launcher its version never creates
    // the record; its existence proves a real start. The expansion "-unset" without a colon
    // applies to a variable that is not set, so one set to nothing would print as empty. printf
    // '[%s]' prints "[]" once even for no arguments. The record is renamed into place when
    // complete.
    if (!record.empty()) {
        // Records how it was started: the two update variables, then the arguments.
        script += fmt::format(
            "{{ printf 'marker=%s digest=%s\\n' \"${{VARNETH_LAUNCHER_MIN_RESTARTED-unset}}\" "
            "\"${{VARNETH_LAUNCHER_UPDATE_SHA256-unset}}\"; printf '[%s]' \"$@\"; }} > '{0}.tmp' "
            "&& mv '{0}.tmp' '{0}'\n",
            record.string());
    }
    return script;
}

std::string read(fs::path const& path) {
    return base::read_whole_file(path).value();
}

// The mask drops the file type bits, so the result compares directly with a mode such as 0755.
// When stat fails, the expectation reports it and the zeroed struct gives 0.
mode_t mode_of(fs::path const& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// Waits for a file that a process started without waiting writes.
std::string wait_for_file(fs::path const& path) {
    // Existence is a sufficient sign because the script writes to "{record}.tmp" and renames it; a
    // reader never sees half a record.
    while (!fs::exists(path)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return read(path);
}

// A launcher copied into the root, and staged updates for it as the staging leaves them.
struct UpdateBench {
    // The order of these members matters: launcher and updates are built from root, and place from
    // launcher, and members are initialised in the order they are declared. Being first, the root
    // is also destroyed last.
    TempRoot root;
    fs::path launcher = root.path() / "opt/varneth/varneth-launcher";
    fs::path updates = root.launcher_home() / ".launcher-update";
    // No AppImage here, so applying replaces the executable; a test for the other case sets the
    // field on its bench before calling anything.
    LauncherPlace place{.executable = launcher, .appimage = std::nullopt};

    UpdateBench() { install_old("0.2.108"); }

    // Writing through the temporary stream truncates an existing file but keeps its mode, and the
    // stream is closed at the end of that statement. The mode is then set explicitly, so the umask
    // has no part in it.
    void install_old(std::string_view version, mode_t mode = 0755) {
        fs::create_directories(launcher.parent_path());
        std::ofstream(launcher) << launcher_script(version);
        fs::permissions(launcher, static_cast<fs::perms>(mode));
    }

    // A staging folder holding "download.zip" with the new launcher two folders deep.
    StagedUpdate stage(std::string const& new_launcher, std::string tag = "launcher@0.2.109") {
        // Each call makes a staging folder of its own, so one bench can hold several staged
        // updates at once.
        fs::path staging = create_staging_folder(updates).value();
        testing::make_zip(staging / "download.zip",
                          {{"varneth-launcher/bin/varneth-launcher", new_launcher}});
        fs::path unpacked = staging / "unpacked";
        // This is the early copy that staging leaves behind. Applying unpacks the archive again
        // into "checked", so from this folder it needs the relative place of the launcher, not the
        // bytes.
        EXPECT_TRUE(releases::unpack_release_archive(staging / "download.zip", "download.zip", unpacked));
        // The digest covers the archive file, not the launcher inside it, since the archive is
        // what applying hashes again.
        std::string digest =
            base::file_digest_hex(base::DigestKind::Sha256, staging / "download.zip").value();
        // The staged path lies four levels below the staging folder, which is what staging_of
        // relies on to find its way back.
        return {.tag = std::move(tag),
                .staged = unpacked / "varneth-launcher/bin/varneth-launcher",
                .digest = digest};
    }

    // A wait of zero and no real descriptor keep the helper from waiting on the test's own
    // standard input. The place is copied at the call, so changes to the bench must come before
    // it.
    HelperSetup helper(bool restarted = false) {
        return {.place = place,
                .update_folder = updates,
                .handover_wait = std::chrono::milliseconds(0),
                .handover_input = -1,
                .restarted = restarted};
    }

    // The launcher in the bench stands in both for the window's program and for the helper it
    // starts, so a recording script there shows how the helper was called.
    Handover handover(std::vector<std::string> own_args = {}) {
        return {.place = place, .update_folder = updates, .own_args = std::move(own_args)};
    }

    // Nothing but the launcher and its lock file beside it: no temporary file left over.
    std::vector<std::string> launcher_folder() const {
        // A directory is listed in no particular order, so the names are sorted before tests
        // compare them with a fixed list.
        std::vector<std::string> names;
        for (auto const& entry : fs::directory_iterator(launcher.parent_path())) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
};

// Strips "varneth-launcher", "bin", "varneth-launcher" and "unpacked" from the staged path. It
// works on the text of the path, so it still answers once the folder is gone, but it holds just
// for paths shaped as UpdateBench::stage makes them; a test that changes the staged path must call
// it first.
fs::path staging_of(StagedUpdate const& update) {
    return update.staged.parent_path().parent_path().parent_path().parent_path();
}

// Runs the whole apply against launchers older than, equal to and later than 0.2.109, and against
// ones that cannot tell their version. Installed modes are the old bits plus execute for everyone:
// 0700 | 0111 = 0711 and 0644 | 0111 = 0755. A missing launcher has no bits to keep and gets 0755.
TEST(UpdateApply, ReplacesAnOlderOrSilentLauncherAndKeepsACurrentOne) {
    struct Case {
        std::optional<std::string> old_version;  // none: no launcher file at all
        mode_t old_mode;
        ApplyOutcome outcome;
        mode_t mode;
    } cases[] = {
        {"0.2.108", 0700, ApplyOutcome::Replaced, 0711},
        {"0.2.0", 0755, ApplyOutcome::Replaced, 0755},
        {"", 0644, ApplyOutcome::Replaced, 0755},  // answers nothing usable
        {std::nullopt, 0, ApplyOutcome::Replaced, 0755},
        {"0.2.109", 0755, ApplyOutcome::AlreadyCurrent, 0755},
        {"0.3.0", 0755, ApplyOutcome::AlreadyCurrent, 0755},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.old_version.value_or("(missing)"));
        UpdateBench bench;
        if (c.old_version) {
            bench.install_old(*c.old_version, c.old_mode);
        } else {
            fs::remove(bench.launcher);
        }
        // Taken before applying, so a current launcher is held to its exact old bytes. The empty
        // text for a missing launcher is never compared, as that case expects a replacement.
        std::string before = c.old_version ? read(bench.launcher) : "";
        auto update = bench.stage(launcher_script("0.2.109"));

        auto applied = apply_update_under_lock(bench.place, bench.updates, update);
        ASSERT_TRUE(applied) << applied.error();
        EXPECT_EQ(*applied, c.outcome);
        std::string expected =
            c.outcome == ApplyOutcome::Replaced ? launcher_script("0.2.109") : before;
        EXPECT_EQ(read(bench.launcher), expected);
        EXPECT_EQ(mode_of(bench.launcher), c.mode);
        // Runs the installed file, which shows that it can be executed and not merely that its
        // bytes are right. The old version is dereferenced for the already-current cases alone,
        // and both of them have one.
        EXPECT_EQ(executable_version(bench.launcher).value_or(""),
                  c.outcome == ApplyOutcome::Replaced ? "0.2.109" : *c.old_version);
        // Holds for the already-current cases too: a staged update that is not needed is cleaned
        // up like an installed one.
        EXPECT_FALSE(fs::exists(staging_of(update)));
        // An exact list, so a leftover temporary file would fail it. The lock file is expected to
        // remain after the lock is released.
        EXPECT_EQ(bench.launcher_folder(),
                  (std::vector<std::string>{"varneth-launcher", "varneth-launcher.lock"}));
    }
}

// First an update that must go in despite harmless differences, then a table of spoiled ones that
// must leave the launcher as it was. Most spoils keep everything else valid, so that the named
// defect alone can cause the refusal.
TEST(UpdateApply, InstallsWhatTheCheckedDownloadHoldsAndNothingElse) {
    // The expected digest may differ in letter case from the computed one.
    {
        UpdateBench bench;
        auto update = bench.stage(launcher_script("0.2.109"));
        std::transform(update.digest.begin(), update.digest.end(), update.digest.begin(),
                       ::toupper);
        // A file changed under "unpacked" after staging has no effect.
        std::ofstream(update.staged) << "#!/bin/bash\necho planted\n";
        ASSERT_TRUE(apply_update_under_lock(bench.place, bench.updates, update));
        EXPECT_EQ(read(bench.launcher), launcher_script("0.2.109"));
    }

    // The common tail of the mismatch message; the cases put the tag in front.
    std::string const refused =
        " doesn't match its signed checksum (corrupted or tampered with), so it was not "
        "installed. Try again.";
    // The spoil function runs on a correctly staged update and changes its files or its fields. An
    // error may hold "{staged}", because the path is known only once the bench exists.
    struct Case {
        std::string name;
        std::function<void(StagedUpdate&)> spoil;
        std::string error;
    } cases[] = {
        {"download changed after staging",
         [](StagedUpdate& update) {
             // The replacement is again a proper archive with a launcher at the same place, so the
             // digest comparison has to catch it, not the unpacking.
             testing::make_zip(staging_of(update) / "download.zip",
                               {{"varneth-launcher/bin/varneth-launcher", "x"}});
         },
         "launcher@0.2.109" + refused},
        {"no digest", [](StagedUpdate& update) { update.digest.clear(); },
         "launcher@0.2.109" + refused},
        {"download missing",
         [](StagedUpdate& update) { fs::remove(staging_of(update) / "download.zip"); },
         "{staged} is not a launcher update this launcher downloaded."},
        {"download is a link to a file elsewhere",
         [](StagedUpdate& update) {
             // The archive is moved and linked back with its bytes intact, so its digest would
             // still match. The refusal must therefore come from the link itself.
             fs::path zip = staging_of(update) / "download.zip";
             fs::rename(zip, staging_of(update).parent_path().parent_path() / "elsewhere.zip");
             fs::create_symlink(staging_of(update).parent_path().parent_path() / "elsewhere.zip",
                                zip);
         },
         "{staged} is not a launcher update this launcher downloaded."},
        {"outside the update folder",
         [](StagedUpdate& update) {
             // This path has no staging folder in it, so the removal check at the end of the loop
             // does not apply to this case.
             update.staged = staging_of(update).parent_path().parent_path() / "varneth-launcher";
         },
         "{staged} is not a launcher update this launcher downloaded."},
        {"folder name with 31 hexadecimal digits",
         [](StagedUpdate& update) {
             // The real folder is renamed and the staged path follows it, so the file exists and
             // the archive is whole; one missing digit in the folder's name is all that is wrong.
             fs::path staging = staging_of(update);
             std::string name = staging.filename().string();
             fs::path renamed = staging.parent_path() / name.substr(0, name.size() - 1);
             fs::rename(staging, renamed);
             update.staged = renamed / "unpacked/varneth-launcher/bin/varneth-launcher";
         },
         "{staged} is not a launcher update this launcher downloaded."},
        {"climbing out with ..",
         [](StagedUpdate& update) {
             // The path starts inside a valid staging folder, but the first ".." undoes "unpacked"
             // and the second leaves the staging folder, ending at "x/varneth-launcher" beside it.
             // Comparing the beginning of the path alone would let it through.
             update.staged = staging_of(update) / "unpacked/../../x/varneth-launcher";
         },
         "{staged} is not a launcher update this launcher downloaded."},
        {"the archive itself, for a launcher that is no AppImage",
         [](StagedUpdate& update) { update.staged = staging_of(update) / "download.zip"; },
         "{staged} is not a launcher update this launcher downloaded."},
        {"staged path beside unpacked",
         [](StagedUpdate& update) {
             // "checked" belongs to the apply step, which fills it itself; a staged path has to
             // lie under "unpacked".
             update.staged = staging_of(update) / "checked/varneth-launcher";
         },
         "{staged} is not a launcher update this launcher downloaded."},
        {"no launcher at the staged place",
         [](StagedUpdate& update) { update.staged = update.staged.parent_path() / "other"; },
         "The download has no launcher binary."},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateBench bench;
        auto update = bench.stage(launcher_script("0.2.109"));
        c.spoil(update);
        std::string before = read(bench.launcher);

        auto applied = apply_update_under_lock(bench.place, bench.updates, update);
        ASSERT_FALSE(applied);
        std::string expected = c.error;
        // The path is filled in after the spoil, since the message names the staged path as it was
        // passed in. The 8 is the length of "{staged}".
        if (auto at = expected.find("{staged}"); at != std::string::npos) {
            expected.replace(at, 8, update.staged.string());
        }
        EXPECT_EQ(applied.error(), expected);
        EXPECT_EQ(read(bench.launcher), before);
        // The lock file is there even for refused updates, because the checks run while the
        // launcher lock is held.
        EXPECT_EQ(bench.launcher_folder(),
                  (std::vector<std::string>{"varneth-launcher", "varneth-launcher.lock"}));
        // The staging folder is gone whenever it was one.
        if (auto staging = staging_folder_of(bench.updates, update.staged)) {
            EXPECT_FALSE(fs::exists(*staging));
        }
    }
}

// Covers a launcher that runs as an AppImage, where the download is the program and nothing is
// unpacked.
TEST(UpdateApply, AnAppImageIsReplacedByTheCheckedDownloadItself) {
    UpdateBench bench;
    fs::path appimage = bench.root.path() / "Applications/Varneth.AppImage";
    bench.root.write("Applications/Varneth.AppImage", launcher_script("0.2.108"));
    fs::permissions(appimage, fs::perms(0755));
    // The executable still points at the bench's launcher, so the two files show which of them was
    // replaced: the AppImage must change and the other must not.
    bench.place.appimage = appimage;

    fs::path staging = create_staging_folder(bench.updates).value();
    // TempRoot::write is given a path relative to the root, so the absolute staging path is
    // converted first.
    bench.root.write(fs::relative(staging / "download.AppImage", bench.root.path()),
                     launcher_script("0.2.109"));
    // The digest is that of the script's own text, since the downloaded file is the launcher
    // itself.
    StagedUpdate update{
        .tag = "launcher@0.2.109",
        .staged = staging / "download.AppImage",
        .digest = base::digest_hex(base::DigestKind::Sha256, launcher_script("0.2.109"))};

    auto applied = apply_update_under_lock(bench.place, bench.updates, update);
    ASSERT_TRUE(applied) << applied.error();
    EXPECT_EQ(*applied, ApplyOutcome::Replaced);
    EXPECT_EQ(read(appimage), launcher_script("0.2.109"));
    EXPECT_EQ(read(bench.launcher), launcher_script("0.2.108"));  // the executable inside stays
    EXPECT_TRUE(fs::exists(appimage.parent_path() / "Varneth.AppImage.lock"));

    // Only a downloaded AppImage goes in as it is, never an archive.
    staging = create_staging_folder(bench.updates).value();
    // The content is a plain script and its digest matches, so the name "download.zip" is what
    // gets it refused.
    bench.root.write(fs::relative(staging / "download.zip", bench.root.path()),
                     launcher_script("0.2.110"));
    update = {.tag = "launcher@0.2.110",
              .staged = staging / "download.zip",
              .digest = base::digest_hex(base::DigestKind::Sha256, launcher_script("0.2.110"))};
    applied = apply_update_under_lock(bench.place, bench.updates, update);
    ASSERT_FALSE(applied);
    EXPECT_EQ(applied.error(),
              update.staged.string() + " is not a launcher update this launcher downloaded.");
    EXPECT_EQ(read(appimage), launcher_script("0.2.109"));
}

// Makes the replacement fail at each stage: while copying, at the rename, and before anything is
// written.
TEST(UpdateApply, AFailedReplacementLeavesTheTargetAndNoTemporaryFile) {
    TempRoot root;
    fs::path target = root.write("bin/varneth-launcher", "old");
    // The target is a folder with a file in it, so the copy beside it succeeds and the rename of a
    // plain file over it fails. That is the case where a temporary file already exists and has to
    // be removed.
    fs::path folder_target = root.write("other/varneth-launcher/inside", "x").parent_path();
    fs::path source = root.write("new/varneth-launcher", "new");
    struct Case {
        // For "copy fails" the new file is a folder, which cannot be read as a file. For "no
        // folder" the target is a bare name, whose parent path is empty.
        std::string name;
        fs::path new_file;
        fs::path target;
        std::string error;
    } cases[] = {
        {"copy fails", source.parent_path(), target, "Is a directory"},
        {"rename fails", source, folder_target, "Is a directory"},
        {"no folder", source, "varneth-launcher", "the launcher has no folder"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto replaced = replace_file(c.new_file, c.target);
        ASSERT_FALSE(replaced);
        EXPECT_EQ(replaced.error(), c.error);
    }
    EXPECT_EQ(read(target), "old");
    EXPECT_TRUE(fs::is_directory(folder_target));
    // Each of the two folders held one entry at the start, so a count of one means no temporary
    // file was left.
    for (auto const& folder : {target.parent_path(), folder_target.parent_path()}) {
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1)
            << folder;
    }

    // The same copy failure seen through replace_launcher, which puts the launcher's path in front
    // of the text from replace_file.
    LauncherPlace place{.executable = target, .appimage = std::nullopt};
    auto launcher = replace_launcher(place, source.parent_path());
    ASSERT_FALSE(launcher);
    EXPECT_EQ(launcher.error(),
              fmt::format("Could not replace the launcher at {}: Is a directory", target.string()));
}

// The first two expectations are about paths alone and need no files. For the bundle the lock goes
// beside "Varneth.app", not into "Contents/MacOS". The last one shows that a missing lock file
// would be created but a missing folder is not.
TEST(UpdateApply, LockFileSitsBesideTheLauncherOrItsBundle) {
    EXPECT_EQ(launcher_lock_path("/opt/v/varneth-launcher"),
              fs::path("/opt/v/varneth-launcher.lock"));
    EXPECT_EQ(launcher_lock_path("/Applications/Varneth.app/Contents/MacOS/varneth-launcher"),
              fs::path("/Applications/Varneth.app.lock"));
    TempRoot root;
    EXPECT_EQ(open_lock_file(root.path() / "missing/x.lock").error(),
              fmt::format("Could not lock {}: No such file or directory",
                          (root.path() / "missing/x.lock").string()));
}

// The version is asked after the lock is taken. The applier that gets it first installs 0.2.109;
// the other then finds 0.2.109 on disk and replaces nothing.
TEST(UpdateApply, ASecondApplierThatWaitedForTheLockReplacesNothing) {
    UpdateBench bench;
    // Both launchers report the same version; the trailing shell comment changes nothing in how
    // they run and tells afterwards whose file was installed.
    auto first = bench.stage(launcher_script("0.2.109") + "# first\n");
    auto second = bench.stage(launcher_script("0.2.109") + "# second\n");

    // Both appliers queue behind a lock the test holds, then run one after the other.
    auto held = open_lock_file(launcher_lock_path(bench.launcher)).value();
    // Starts both entries as failures, so an applier that never stored its outcome cannot pass for
    // one that succeeded.
    std::vector<Result<ApplyOutcome>> outcomes(2, fail("not run"));
    {
        // Each thread writes its own element, so the vector needs no lock. Both threads are joined
        // at the end of this block, before the outcomes are read.
        std::jthread one(
            [&] { outcomes[0] = apply_update_under_lock(bench.place, bench.updates, first); });
        std::jthread two(
            [&] { outcomes[1] = apply_update_under_lock(bench.place, bench.updates, second); });
        // Without this wait one applier could finish before the other had begun, and the queueing
        // would go untested.
        while (lock_waiters(launcher_lock_path(bench.launcher)) < 2) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Must happen inside the block: the threads are joined at its end, and they wait for this
        // lock without a limit, so holding it longer would hang the test.
        held.unlock();
    }
    ASSERT_TRUE(outcomes[0]) << outcomes[0].error();
    ASSERT_TRUE(outcomes[1]) << outcomes[1].error();
    // Which waiter gets the lock first is not fixed, so the outcomes are compared without regard
    // to order.
    std::multiset<ApplyOutcome> seen = {*outcomes[0], *outcomes[1]};
    EXPECT_EQ(seen,
              (std::multiset<ApplyOutcome>{ApplyOutcome::Replaced, ApplyOutcome::AlreadyCurrent}));
    // The file on disk is the one of the applier that replaced it.
    auto const& winner = *outcomes[0] == ApplyOutcome::Replaced ? "# first\n" : "# second\n";
    EXPECT_TRUE(read(bench.launcher).ends_with(winner));
    EXPECT_FALSE(fs::exists(staging_of(first)));
    EXPECT_FALSE(fs::exists(staging_of(second)));
}

// The cases are a missing tag, a missing staged path, an unknown option, an argument after
// "--restart" without the "--", and a tag with a byte that is not valid UTF-8.
TEST(UpdateHelper, AMalformedCommandLineEndsWithTheUsageLine) {
    UpdateBench bench;
    auto update = bench.stage(launcher_script("0.2.109"));
    std::string staged = update.staged.string();
    std::vector<std::vector<std::string>> cases = {
        {"apply-update"},
        {"apply-update", "launcher@0.2.109"},
        {"apply-update", "launcher@0.2.109", staged, "--restartx"},
        {"apply-update", "launcher@0.2.109", staged, "--restart", "x"},
        {"apply-update", "launcher@\xff", staged},
    };
    for (auto const& args : cases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(run_update_helper(args, bench.helper()), 2);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  "usage: varneth-launcher apply-update <tag> <staged file> [--restart [-- "
                  "<arguments>]]\n");
    }
    // Status 2 differs from a failed apply, which would have removed the staging folder. Here the
    // staged file must survive.
    EXPECT_TRUE(fs::exists(update.staged));
    EXPECT_EQ(read(bench.launcher), launcher_script("0.2.108"));
}

// Runs the helper in the test process and lets it start the bench's launcher, whose record shows
// the arguments and variables it received. The restart must follow a failed apply as well, with
// the old launcher.
TEST(UpdateHelper, AppliesThenRestartsWithTheHandedOverArgumentsAndMarker) {
    struct Case {
        std::string name;
        // What follows "--restart" on the command line. "a b" and the empty argument must arrive
        // as "[a b][]", which shows that arguments are passed whole and not joined and split
        // again.
        std::vector<std::string> tail;
        bool restarted;
        bool good_digest;
        int status;
        std::string record;
    } cases[] = {
        {"arguments passed on",
         {"--", "play", "a b", ""},
         false,
         true,
         0,
         "marker=unset digest=unset\n[play][a b][]"},
        {"no arguments, marker kept", {}, true, true, 0, "marker=1 digest=unset\n[]"},
        {"failed apply still restarts",
         {"--", "x"},
         false,
         false,
         1,
         "marker=unset digest=unset\n[x]"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateBench bench;
        fs::path record = bench.root.path() / "started";
        // The old launcher records a restart too, so a failed apply shows who was started.
        std::ofstream(bench.launcher) << launcher_script("0.2.108", record);
        auto update = bench.stage(launcher_script("0.2.109", record));
        // The helper takes the expected digest from the environment, not from its arguments. The
        // records expect "digest=unset", so it must be gone again from the restarted launcher's
        // environment.
        bench.root.env().set("VARNETH_LAUNCHER_UPDATE_SHA256",
                             c.good_digest ? update.digest : std::string(64, '0'));
        bench.root.env().set("VARNETH_LAUNCHER_MIN_RESTARTED",
                             "1");  // a helper never passes on its own

        // The window's end of standard input stays open: the helper goes on after its wait.
        int handover[2];
        ASSERT_EQ(::pipe(handover), 0);
        // The marker passed on follows this flag and not the environment: the first case has the
        // variable at 1 but the flag off, and its record must say "marker=unset".
        auto setup = bench.helper(c.restarted);
        setup.handover_input = handover[0];
        std::vector<std::string> args = {"apply-update", update.tag, update.staged.string(),
                                         "--restart"};
        args.insert(args.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(run_update_helper(args, setup), c.status);
        ::close(handover[0]);
        ::close(handover[1]);

        // The restarted launcher is not waited for by the helper, so its record may appear after
        // the helper has returned.
        EXPECT_EQ(wait_for_file(record), c.record);
        EXPECT_EQ(executable_version(bench.launcher), c.good_digest ? "0.2.109" : "0.2.108");
        EXPECT_FALSE(fs::exists(staging_of(update)));
        EXPECT_EQ(fs::exists(update_failure_path()), !c.good_digest);
        fs::remove(update_failure_path());
    }
}

// Applies twice in a row on one bench: first with the digest in the environment, then without it.
TEST(UpdateHelper, WithoutRestartItOnlyApplies) {
    UpdateBench bench;
    auto update = bench.stage(launcher_script("0.2.109"));
    bench.root.env().set("VARNETH_LAUNCHER_UPDATE_SHA256", update.digest);
    std::vector<std::string> args = {"apply-update", update.tag, update.staged.string()};
    EXPECT_EQ(run_update_helper(args, bench.helper()), 0);
    EXPECT_EQ(read(bench.launcher), launcher_script("0.2.109"));

    // Without the digest variable nothing is applied, and the notice says why.
    auto next = bench.stage(launcher_script("0.2.110"), "launcher@0.2.110");
    bench.root.env().unset("VARNETH_LAUNCHER_UPDATE_SHA256");
    args = {"apply-update", next.tag, next.staged.string()};
    EXPECT_EQ(run_update_helper(args, bench.helper()), 1);
    EXPECT_EQ(read(bench.launcher), launcher_script("0.2.109"));
    // The notice file starts with a line holding the tag, which is not returned; the tag seen here
    // is part of the message itself.
    EXPECT_EQ(take_update_failure(),
              "launcher@0.2.110 doesn't match its signed checksum (corrupted or tampered "
              "with), so it was not installed. Try again.");
}

// The table fits a build at version 0.2.108: a notice for 0.2.109 is shown and one for 0.2.108 is
// not. A change of the build's version needs new tags here and in the other tests that read a
// notice back.
TEST(UpdateFailureNotice, ShownOnlyWhileThisBuildIsOlderThanTheFailedTag) {
    struct Case {
        std::optional<std::string> text;
        std::optional<std::string> shown;
    } cases[] = {
        {std::nullopt, std::nullopt},
        {"launcher@0.2.109\nCould not lock x: y\n", "Could not lock x: y"},
        {"launcher@0.2.108\nboom", std::nullopt},
        {"launcher@0.1.0\nboom", std::nullopt},
        {"  launcher@0.2.200  \nboom", "boom"},
        {"launcher@0.2.109\n", std::nullopt},
        {"not a tag\nboom", "not a tag\nboom"},
        {"just a sentence", "just a sentence"},
        {"\n \n", std::nullopt},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text.value_or("(no file)"));
        TempRoot root;
        if (c.text) {
            // Has to be the very file that update_failure_path names while this root is in place.
            root.write("launcher/.launcher-update-failed", *c.text);
        }
        EXPECT_EQ(take_update_failure(), c.shown);
        // Reading uses the notice up even when nothing is shown, so an outdated or empty one does
        // not come back at the next start.
        EXPECT_FALSE(fs::exists(update_failure_path()));
    }

    TempRoot root;
    // Removes the data folder to show that recording creates it. The second record then replaces
    // the first instead of being added to it.
    fs::remove_all(root.launcher_home());
    record_update_failure("launcher@0.3.0", "first");
    record_update_failure("launcher@0.3.0", "second");
    EXPECT_EQ(take_update_failure(), "second");
}

// The launcher on disk plays the helper and records its start, which shows that the old launcher
// is started and not the staged one.
TEST(UpdateHandover, TheLastPendingUpdateIsHandedOverWithItsDigest) {
    UpdateBench bench;
    fs::path record = bench.root.path() / "helper";
    std::ofstream(bench.launcher) << launcher_script("0.2.108", record);
    auto first = bench.stage(launcher_script("0.2.109"));
    auto second = bench.stage(launcher_script("0.2.110"), "launcher@0.2.110");

    set_pending_update(first);
    set_pending_update(second);
    auto restarted = restart_into_pending_update(bench.handover({"play", "--instance", "x"}),
                                                 RestartMarker::Yes);
    ASSERT_TRUE(restarted) << restarted.error();
    EXPECT_TRUE(*restarted);
    // The tag and the staged path travel as arguments and the digest in the environment. The
    // window's own arguments come after "--", so that "--instance" is not taken for an option of
    // the helper.
    EXPECT_EQ(
        wait_for_file(record),
        fmt::format(
            "marker=1 "
            "digest={}\n[apply-update][launcher@0.2.110][{}][--restart][--][play][--instance][x]",
            second.digest, second.staged.string()));
    EXPECT_TRUE(fs::exists(staging_of(second) / "handed-over"));
    // The replaced one is left for the sweep.
    EXPECT_TRUE(fs::exists(staging_of(first)));
    // The mark is made at the handover and not when an update becomes pending, so the replaced
    // update has none.
    EXPECT_FALSE(fs::exists(staging_of(first) / "handed-over"));

    // The slot is empty now.
    EXPECT_EQ(restart_into_pending_update(bench.handover(), RestartMarker::No), false);
}

// The pending slot belongs to the process and not to the bench, so each step here empties it
// before the next one fills it.
TEST(UpdateHandover, ClosingHandsOverOnlyWhenSelfUpdateIsOn) {
    UpdateBench bench;
    fs::path record = bench.root.path() / "helper";
    std::ofstream(bench.launcher) << launcher_script("0.2.108", record);

    auto refused = bench.stage(launcher_script("0.2.109"));
    // With this variable set, closing starts no helper and removes the staging folder instead.
    bench.root.env().set("VARNETH_LAUNCHER_NO_SELF_UPDATE", "");
    set_pending_update(refused);
    apply_pending_update_on_exit(bench.handover({"ignored"}));
    EXPECT_FALSE(fs::exists(staging_of(refused)));

    bench.root.env().unset("VARNETH_LAUNCHER_NO_SELF_UPDATE");
    auto handed = bench.stage(launcher_script("0.2.109"));
    set_pending_update(handed);
    // Closing asks for no restart, so "ignored" must not reach the helper: the record ends after
    // the staged path, with neither "--restart" nor "--".
    apply_pending_update_on_exit(bench.handover({"ignored"}));
    EXPECT_EQ(wait_for_file(record),
              fmt::format("marker=unset digest={}\n[apply-update][launcher@0.2.109][{}]",
                          handed.digest, handed.staged.string()));

    // A helper that cannot start: its staging folder goes, the notice says why.
    auto lost = bench.stage(launcher_script("0.2.109"));
    // With the launcher file gone the start itself fails. Closing has no caller to report to, so
    // the error goes into the notice for the next start.
    fs::remove(bench.launcher);
    set_pending_update(lost);
    apply_pending_update_on_exit(bench.handover());
    EXPECT_FALSE(fs::exists(staging_of(lost)));
    EXPECT_EQ(take_update_failure(), fmt::format("Could not start {}: No such file or directory",
                                                 bench.launcher.string()));

    auto discarded = bench.stage(launcher_script("0.2.109"));
    set_pending_update(discarded);
    // Takes the update folder alone and needs no launcher, which is missing by this point.
    discard_pending_update(bench.updates);
    EXPECT_FALSE(fs::exists(staging_of(discarded)));
}

}  // namespace
}  // namespace varneth::self_update
