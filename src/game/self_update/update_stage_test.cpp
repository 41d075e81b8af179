/*
 * Checks how a newer launcher is brought to disk: the naming of staging folders, the version a
 * program reports, the search of an unpacked archive, the sweep of old folders, and the whole
 * staging and replacement. The first tests call single functions on plain values or small trees.
 * The later ones build a StageFixture, which joins a fake code host, a scripted launcher and an
 * update folder, then pass a release record through it and look at the result, the requests the
 * host saw and what remains on disk.
 */
#include "game/self_update/update_stage.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "support/fake_code_host.hpp"
#include "base/digest.hpp"
#include "base/files.hpp"
#include "support/stand_in.hpp"
#include "support/temp_root.hpp"
#include "support/test_paths.hpp"

namespace varneth::self_update {
namespace {

using test::FakeCodeHost;
using test::Reply;

// Sixteen lower-case digits and then sixteen with capitals, so names built from it also show that
// the parser takes both cases.
std::string const k_hex32 = "0123456789abcdef0123456789ABCDEF";
std::string const k_archive = "varneth-launcher-linux-x86_64.tar.gz";
std::string const k_appimage = "varneth-launcher-linux-x86_64.AppImage";

fs::path fixtures(std::string const& tag) {
    return testing::fixture_folder() / "launcher_update" /
           (tag == "launcher@0.2.110" ? "launcher-0.2.110" : "launcher-0.2.109");
}

// A staging name is a process number, a dash and exactly 32 hex digits. The number must fit 32
// bits: 4294967295 is read, and 4294967296, one more, gives nothing. A leading plus is accepted,
// but only with digits after it.
TEST(UpdateStage, StagingFolderNames) {
    struct Case {
        std::string name;
        std::optional<std::uint32_t> pid;
    };
    for (auto const& each : std::vector<Case>{
             {"123-" + k_hex32, 123u},
             {"+123-" + k_hex32, 123u},
             {"4294967295-" + k_hex32, 4294967295u},
             {"4294967296-" + k_hex32, std::nullopt},
             {"123-" + k_hex32.substr(1), std::nullopt},
             {"123-" + k_hex32 + "0", std::nullopt},
             {"-" + k_hex32, std::nullopt},
             {"+-" + k_hex32, std::nullopt},
             {"12a-" + k_hex32, std::nullopt},
             {"123-" + k_hex32.substr(1) + "g", std::nullopt},
             {"123_" + k_hex32, std::nullopt},
         }) {
        SCOPED_TRACE(each.name);
        EXPECT_EQ(parse_staging_name(each.name), each.pid);
    }
}

// The answer is the folder directly under the update folder whose name parses, however deep the
// path goes below it. Paths holding a dot or dot-dot part are refused, so one that steps from the
// 42 folder over to the 43 folder belongs to neither. Nothing is created on disk for this test.
TEST(UpdateStage, StagingFolderOfAPath) {
    fs::path folder = "/data/launcher/.launcher-update";
    fs::path staging = folder / ("42-" + k_hex32);
    struct Case {
        fs::path path;
        std::optional<fs::path> staging;
    };
    for (auto const& each : std::vector<Case>{
             {staging / "unpacked" / "bin" / "varneth-launcher", staging},
             {staging / "download.AppImage", staging},
             {staging, staging},
             {"/data/launcher/.launcher-update/", std::nullopt},
             {"/data/launcher/other/42-" + k_hex32 + "/x", std::nullopt},
             {folder / ("42-" + k_hex32.substr(1)) / "x", std::nullopt},
             {folder / ("42-" + k_hex32 + "0") / "x", std::nullopt},
             {staging / ".." / ("43-" + k_hex32) / "x", std::nullopt},
             {staging / "." / "x", std::nullopt},
             {"/data/launcher/.launcher-update-old/42-" + k_hex32, std::nullopt},
         }) {
        SCOPED_TRACE(each.path.string());
        EXPECT_EQ(staging_folder_of(folder, each.path), each.staging);
    }
    // The saved name keeps only the kind of the download, not its own name. A .tgz link is not
    // read as .tar.gz and gets the .zip name.
    EXPECT_EQ(download_file_name("https://h/x/varneth-launcher.tar.gz"), "download.tar.gz");
    EXPECT_EQ(download_file_name("https://h/x/Varneth.AppImage"), "download.AppImage");
    EXPECT_EQ(download_file_name("https://h/x/varneth-launcher.tgz"), "download.zip");
}

// Each script is really run, and the version is what follows the program name on standard output,
// with blanks trimmed. The exit status does not count, so a launcher that prints its version and
// then exits with 3 still has one. A byte that is not UTF-8 comes back as U+FFFD, the three bytes
// EF BF BD.
TEST(UpdateStage, ExecutableVersion) {
    testing::TempRoot root;
    testing::StandInPath bin(root.path() / "bin");
    struct Case {
        char const* name;
        std::string script;
        std::optional<std::string> version;
    };
    for (auto const& each : std::vector<Case>{
             {"plain", "echo 'varneth-launcher 0.2.109'", "0.2.109"},
             {"blanks around", "printf '  varneth-launcher   0.3.0  \\n\\n'", "0.3.0"},
             {"failing status is not looked at", "echo 'varneth-launcher 0.2.109'; exit 3",
              "0.2.109"},
             {"asks for --version", "[ \"$*\" = --version ] && echo 'varneth-launcher 1.0.0'",
              "1.0.0"},
             {"no version", "echo 'varneth-launcher '", std::nullopt},
             {"another program", "echo 'something 0.2.109'", std::nullopt},
             {"on standard error only", "echo 'varneth-launcher 0.2.109' >&2", std::nullopt},
             {"bytes that are not UTF-8", "printf 'varneth-launcher 0.2.\\377\\n'",
              "0.2.\xEF\xBF\xBD"},
         }) {
        SCOPED_TRACE(each.name);
        auto program = bin.add("launcher", each.script);
        EXPECT_EQ(executable_version(program), each.version);
    }
    EXPECT_EQ(executable_version(root.path() / "missing"), std::nullopt);
}

TEST(UpdateStage, FindsTheLauncherDepthFirstWithoutWalkingInCircles) {
    testing::TempRoot root;
    fs::path tree = root.path() / "unpacked";
    // The first varneth-launcher in this path is a folder and the second a file, so a match on the
    // name alone would not do.
    root.write("unpacked/a/varneth-launcher/inner/varneth-launcher", "deep");
    root.write("unpacked/a/Varneth.app/Contents/MacOS/varneth-launcher", "bundle");
    ASSERT_TRUE(base::create_folders(tree / "b"));
    // Link targets are relative to the folder that holds the link: loop leads to the root of the
    // tree and self to the folder a. Following either would enter a folder already being walked.
    fs::create_directory_symlink("..", tree / "b" / "loop");
    fs::create_directory_symlink(".", tree / "a" / "self");

    auto found = find_file_named(tree, "varneth-launcher");
    ASSERT_TRUE(found);
    // Never the folder of that name itself; whichever file comes first holds a launcher.
    EXPECT_TRUE(fs::is_regular_file(*found));
    EXPECT_EQ(found->filename(), "varneth-launcher");
    EXPECT_EQ(find_file_named(tree, "absent"), std::nullopt);
    EXPECT_EQ(find_file_named(root.path() / "missing", "varneth-launcher"), std::nullopt);

    auto bundle = find_app_bundle(tree);
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->filename(), "Varneth.app");
}

// Sets an entry's own modification time (links not followed).
void set_modified(fs::path const& path, std::chrono::system_clock::time_point when) {
    auto since = when.time_since_epoch();
    // utimensat takes the access time first and the modification time second; both get the same
    // whole second.
    timespec times[2];
    times[0].tv_sec = times[1].tv_sec =
        std::chrono::duration_cast<std::chrono::seconds>(since).count();
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// An entry goes when it is at least an hour old and no running process owns it. With the fixed
// clock, an age of 3600 seconds is removed and 3599 stays. A name that does not parse has no owner
// to ask, so its age alone decides.
TEST(UpdateStage, SweepRemovesOnlyStaleEntriesOfEndedProcesses) {
    testing::TempRoot root;
    fs::path folder = root.path() / ".launcher-update";
    auto now = std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000));
    auto hour = std::chrono::seconds(3600);
    // Uses the test's own process number, so the owner is certainly running and the folder stays
    // even after ten hours.
    std::string const live = std::to_string(::getpid()) + "-" + k_hex32;
    // Linux gives out no process numbers above 4194304, so these owners cannot be running. The
    // number is also what keeps the names apart, as the hex part is shared.
    std::string const dead = "999999999-" + k_hex32;
    std::string const dead_handed = "999999998-" + k_hex32;
    std::string const dead_young = "999999997-" + k_hex32;
    std::string const future = "999999996-" + k_hex32;
    std::string const short_name = "999999995-" + k_hex32.substr(1);
    // As a pid_t this number is -1, for which kill() asks about every process.
    std::string const beyond_pids = "4294967295-" + k_hex32;
    struct Entry {
        std::string name;
        std::chrono::system_clock::time_point modified;
        bool stays;
    };
    std::vector<Entry> entries{
        {live, now - 10 * hour, true},
        {dead, now - hour, false},
        {dead_handed, now - 10 * hour, true},
        {dead_young, now - hour + std::chrono::seconds(1), true},
        {future, now + hour, true},
        {short_name, now - hour, false},
        {beyond_pids, now - hour, false},
        {"stray-file", now - hour, false},
    };
    for (auto const& entry : entries) {
        if (entry.name == "stray-file") {
            root.write(".launcher-update/stray-file", "x");
        } else {
            root.write(".launcher-update/" + entry.name + "/unpacked/varneth-launcher", "x");
        }
    }
    // This entry is as old as the live one and its owner has ended; only the file written here, a
    // minute old by the test's clock, keeps it.
    root.write(".launcher-update/" + dead_handed + "/handed-over", "");
    set_modified(folder / dead_handed / "handed-over", now - std::chrono::seconds(60));
    // Folder times are set last, since writing a file into a folder changes that folder's own
    // modification time.
    for (auto const& entry : entries) {
        set_modified(folder / entry.name, entry.modified);
    }

    sweep_update_folder(folder, now);
    for (auto const& entry : entries) {
        SCOPED_TRACE(entry.name);
        EXPECT_EQ(fs::exists(fs::symlink_status(folder / entry.name)), entry.stays);
    }
    sweep_update_folder(root.path() / "missing", now);
}

// A code host serving one launcher release, and a launcher place whose file on disk
// reports a chosen version.
struct StageFixture {
    // The order of these members matters: bin is built from root's path, so root has to come
    // first, and it is then destroyed last.
    testing::TempRoot root;
    FakeCodeHost host;
    testing::StandInPath bin{root.path() / "bin"};
    LauncherUpdateSetup setup;
    std::vector<double> reports;

    StageFixture() {
        auto key =
            base::read_whole_file(testing::fixture_folder() / "releases" / "release-test-key.pub")
                .value();
        setup = LauncherUpdateSetup{
            host.host(), releases::ReleaseTrust{releases::parse_release_keys(key), ""},
            LauncherPlace{bin.add("varneth-launcher", "echo 'varneth-launcher 0.2.108'"),
                          std::nullopt},
            root.launcher_home() / ".launcher-update"};
        for (std::string tag : {"launcher@0.2.109", "launcher@0.2.110"}) {
            host.serve_release_files(tag, fixtures(tag),
                                     {"SHA256SUMS", "SHA256SUMS.sig", k_archive});
        }
        host.serve_release_files("launcher@0.2.109", fixtures("launcher@0.2.109"), {k_appimage});
    }

    // Overwrites the script at the path that setup already points to, so a test can call it
    // without touching setup.
    void disk_reports(std::string const& script) { bin.add("varneth-launcher", script); }

    ReleaseRecord release(std::string const& tag, std::string const& asset = k_archive) const {
        ReleaseRecord made;
        made.tag = tag;
        // No size, as for a release whose size the code host left out: the answer's
        // Content-Length stands in.
        made.asset = release_selection::ReleaseAsset{
            host.base_url() + FakeCodeHost::download_target(tag, asset), 0};
        return made;
    }

    Result<std::optional<StagedUpdate>> stage(ReleaseRecord const& record) {
        return stage_launcher_update(setup, record,
                                     [this](double fraction) { reports.push_back(fraction); });
    }

    std::vector<fs::path> staging_folders() const {
        std::vector<fs::path> found;
        // With an error code, a missing update folder yields an empty walk instead of an
        // exception, so a refusal that never made the folder also counts as no staging.
        std::error_code error;
        for (auto const& entry : fs::directory_iterator(setup.update_folder, error)) {
            found.push_back(entry.path());
        }
        return found;
    }
};

TEST(UpdateStage, StagesADownloadCheckedAndUnpacked) {
    StageFixture f;
    // A launcher file that does not report a version never stops an update.
    f.disk_reports("echo 'not a launcher'; exit 1");
    auto staged = f.stage(f.release("launcher@0.2.109"));
    ASSERT_TRUE(staged) << staged.error();
    ASSERT_TRUE(*staged);

    auto folders = f.staging_folders();
    ASSERT_EQ(folders.size(), 1u);
    fs::path staging = folders.front();
    auto pid = parse_staging_name(staging.filename().string());
    ASSERT_TRUE(pid);
    EXPECT_EQ(*pid, static_cast<std::uint32_t>(::getpid()));
    // The part after the first dash is written in lower case only, though the parser also accepts
    // capitals.
    std::string random =
        staging.filename().string().substr(staging.filename().string().find('-') + 1);
    EXPECT_EQ(random.find_first_not_of("0123456789abcdef"), std::string::npos) << random;

    auto download = staging / "download.tar.gz";
    auto digest = base::file_digest_hex(base::DigestKind::Sha256, download).value();
    EXPECT_EQ((*staged)->tag, "launcher@0.2.109");
    EXPECT_EQ((*staged)->digest, digest);
    EXPECT_EQ((*staged)->staged,
              staging / "unpacked" / "varneth-launcher-0.2.109" / "bin" / "varneth-launcher");
    EXPECT_EQ(staging_folder_of(f.setup.update_folder, (*staged)->staged), staging);
    EXPECT_EQ(executable_version((*staged)->staged), "0.2.109");
    std::vector<std::string> names;
    for (auto const& entry : fs::directory_iterator(staging)) {
        names.push_back(entry.path().filename().string());
    }
    // directory_iterator gives entries in no fixed order, so the names are sorted first. The exact
    // list shows that the checksum files are not left in the staging folder.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"download.tar.gz", "unpacked"}));

    ASSERT_FALSE(f.reports.empty());
    EXPECT_TRUE(std::is_sorted(f.reports.begin(), f.reports.end()));
    // Staging alone ends at 0.9; the last tenth is left for applying the update, as the final test
    // shows with 1.0.
    EXPECT_DOUBLE_EQ(f.reports.back(), 0.9);
}

// When the disk already has the release or a later one, success comes with no update inside, and
// the host is never asked.
TEST(UpdateStage, NothingToDoWhenTheFileOnDiskIsAlreadyThatNew) {
    struct Case {
        char const* name;
        std::string reports;
        std::string tag;
        bool nothing_to_do;
    };
    for (auto const& each : std::vector<Case>{
             {"same version", "echo 'varneth-launcher 0.2.109'", "launcher@0.2.109", true},
             {"newer on disk", "echo 'varneth-launcher 0.3.0'", "launcher@0.2.109", true},
             {"older on disk", "echo 'varneth-launcher 0.2.100'", "launcher@0.2.109", false},
             // This very build on disk is replaced, even by a release whose tag has no
             // version part.
             {"this build and a tag without a version", "echo 'varneth-launcher 0.2.108'",
              "launcher@next", false},
         }) {
        SCOPED_TRACE(each.name);
        StageFixture f;
        f.disk_reports(each.reports);
        auto staged = f.stage(f.release(each.tag));
        if (each.nothing_to_do) {
            ASSERT_TRUE(staged) << staged.error();
            EXPECT_FALSE(*staged);
            EXPECT_TRUE(f.host.seen().empty());
        } else {
            EXPECT_FALSE(f.host.seen().empty());
        }
    }
}

// Each refusal gives its exact sentence and leaves the update folder empty. A missing asset is
// refused before the host is asked; the others only after a request.
TEST(UpdateStage, RefusalsLeaveNoStagingFolder) {
    auto tampered = base::read_whole_file(fixtures("launcher@0.2.109") / k_archive).value();
    // Flips one bit in the middle byte, so the length stays right and only the checksum can tell.
    tampered[tampered.size() / 2] ^= 1;
    auto appimage_bytes = base::read_whole_file(fixtures("launcher@0.2.109") / k_appimage).value();

    struct Case {
        char const* name;
        std::string tag;
        bool with_asset;
        bool appimage;
        std::optional<std::string> archive_body;
        std::string error;
        bool asks;
    };
    // The 0.2.110 archive matches its signed checksum but holds no launcher, so it is refused at a
    // later step. In the last case the body differs from the archive too, yet the expected
    // sentence is about the kind of launcher and not the checksum.
    for (auto const& each : std::vector<Case>{
             {"no asset", "launcher@0.2.109", false, false, std::nullopt,
              "This launcher release has no build for this platform.", false},
             {"tampered", "launcher@0.2.109", true, false, tampered,
              k_archive + " doesn't match its signed checksum (corrupted or tampered with), so it "
                          "was not installed. "
                          "Try again.",
              true},
             {"no launcher inside", "launcher@0.2.110", true, false, std::nullopt,
              "The download has no launcher binary.", true},
             {"AppImage launcher, tar.gz release", "launcher@0.2.109", true, true, appimage_bytes,
              "launcher@0.2.109 is not an AppImage, and this launcher runs from one. Install it "
              "from its release "
              "page instead.",
              true},
         }) {
        SCOPED_TRACE(each.name);
        StageFixture f;
        if (each.appimage) {
            f.setup.place.appimage = f.root.write("Varneth.AppImage", "old image");
        }
        if (each.archive_body) {
            f.host.reply(FakeCodeHost::download_target(each.tag, k_archive), *each.archive_body);
        }
        auto record = f.release(each.tag);
        if (!each.with_asset) {
            record.asset.reset();
        }
        auto staged = f.stage(record);
        ASSERT_FALSE(staged);
        EXPECT_EQ(staged.error(), each.error);
        EXPECT_EQ(!f.host.seen().empty(), each.asks);
        EXPECT_TRUE(f.staging_folders().empty());
    }
}

TEST(UpdateStage, AnAppImageIsStagedAsDownloaded) {
    StageFixture f;
    f.setup.place.appimage =
        f.root.write("Varneth.AppImage", "#!/bin/sh\necho 'varneth-launcher 0.2.108'\n");
    // The image is run to learn its version, so it needs the execute bits.
    fs::permissions(*f.setup.place.appimage, fs::perms(0755));
    auto staged = f.stage(f.release("launcher@0.2.109", k_appimage));
    ASSERT_TRUE(staged) << staged.error();
    ASSERT_TRUE(*staged);
    EXPECT_EQ((*staged)->staged.filename(), "download.AppImage");
    EXPECT_FALSE(fs::exists((*staged)->staged.parent_path() / "unpacked"));
    EXPECT_EQ(base::read_whole_file((*staged)->staged).value(),
              base::read_whole_file(fixtures("launcher@0.2.109") / k_appimage).value());
}

// Runs the whole road in one call: staging, replacing the launcher file and clearing the staging
// folder. The second call finds the new version on disk and stops before any request.
TEST(UpdateStage, DownloadAndApplyReplacesTheLauncherOnce) {
    StageFixture f;
    auto record = f.release("launcher@0.2.109");
    auto done = download_launcher_update(f.setup, record,
                                         [&](double fraction) { f.reports.push_back(fraction); });
    ASSERT_TRUE(done) << done.error();
    EXPECT_EQ(executable_version(f.setup.place.file()), "0.2.109");
    EXPECT_EQ(f.reports.back(), 1.0);
    EXPECT_TRUE(f.staging_folders().empty());

    // The launcher on disk now reports the release: nothing is asked or replaced.
    auto asked = f.host.seen().size();
    ASSERT_TRUE(download_launcher_update(f.setup, record, {}));
    EXPECT_EQ(f.host.seen().size(), asked);
}

}  // namespace
}  // namespace varneth::self_update
