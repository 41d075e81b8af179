// Downloading and staging a launcher update: the launcher release found by the update
// check is downloaded into a private staging folder under `.launcher-update` in the
// launcher's data folder, checked against the release's signed checksum, unpacked,
// and the new launcher file inside it located. Nothing outside the staging folder is
// touched here; replacing the launcher is the applier's work (update_apply), which
// checks the download once more.
//
// On-disk layout, which the applier reads: `.launcher-update/<pid>-<32 hex digits>/`
// holding "download.tar.gz", "download.AppImage" or "download.zip" (the verified
// archive), "unpacked/" (not made for an AppImage), and later "checked/" and
// "handed-over" from the applier and the handover. While downloading, the archive is
// "download.<ext>.part-<pid>".
//
// Guarantees: the archive lands under its name only after its SHA-256 matched the one
// the release trust proved (the trust's keys are parameters; nothing here adds a key or
// skips a check). A failed staging removes its staging folder. A staging folder whose
// process is alive is never swept; others go one hour after the later of their own and
// their "handed-over" file's modification times.
// Thread rule: any thread; every call blocks its caller. Several processes may stage at
// once: each has its own staging folder. Staging takes no lock.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "game/releases/code_host.hpp"
#include "game/releases/release_archives.hpp"
#include "game/releases/release_trust.hpp"
#include "game/self_update/update_check.hpp"
#include "base/result.hpp"

namespace varneth::self_update {

namespace fs = std::filesystem;

// A downloaded, checked launcher update waiting to be applied.
struct StagedUpdate {
    // The release tag, as in its record.
    std::string tag;
    // The new launcher: "varneth-launcher" under "unpacked", an ".app" bundle there for
    // a launcher inside a macOS bundle, or the downloaded AppImage itself.
    fs::path staged;
    // The expected SHA-256 of the download, 64 hexadecimal digits, as the trust gave it.
    std::string digest;

    bool operator==(StagedUpdate const&) const = default;
};

// What staging reaches and trusts.
struct LauncherUpdateSetup {
    releases::CodeHost host;
    releases::ReleaseTrust trust;
    LauncherPlace place;
    // `update_folder()` for this launcher.
    fs::path update_folder;

    // The standard code host, the built-in trust of Varneth's repository, this
    // process's launcher and `update_folder()`.
    static LauncherUpdateSetup standard();
};

// `launcher_home`/.launcher-update.
fs::path update_folder();

// Creates the update folder with its parents and a new staging folder in it, named
// "<pid>-<32 lower-case hex digits of 16 random bytes>"; the I/O error's text on failure.
Result<fs::path> create_staging_folder(fs::path const& update_folder);

// Removes the stale entries of the update folder (see the guarantees). Errors are
// ignored; a folder that cannot be read is left alone.
void sweep_update_folder(fs::path const& update_folder, std::chrono::system_clock::time_point now);

// The process id of a valid staging folder name: a decimal number (an optional "+",
// no 32-bit overflow), "-", exactly 32 hex digits of either case, nothing more.
std::optional<std::uint32_t> parse_staging_name(std::string_view name);

// The staging folder a path lies in: under the update folder, its first component a
// valid staging folder name, every further component a plain name. That folder, or none.
std::optional<fs::path> staging_folder_of(fs::path const& update_folder, fs::path const& path);

// Removes `staging_folder_of` the path with everything in it; nothing when there is
// none. Errors are ignored.
void remove_staging_folder(fs::path const& update_folder, fs::path const& path);

// "download.tar.gz", "download.AppImage" or "download.zip" by the URL's ending.
std::string download_file_name(std::string_view asset_url);

// What a launcher file says it is: runs it with the single argument "--version" and
// reads "varneth-launcher <version>" from its standard output. None for a failed
// start, another output or an empty version; the exit status is not looked at.
std::optional<std::string> executable_version(fs::path const& launcher);

// The first entry that is not a folder and has exactly that name, depth first in the
// order folders are read (a link to a folder is searched like one). Unreadable entries
// are skipped.
std::optional<fs::path> find_file_named(fs::path const& folder, std::string_view name);

// The first folder ending in ".app", depth first, not looked into.
std::optional<fs::path> find_app_bundle(fs::path const& folder);

// Stages the release. Nothing (no request made) when the launcher file on disk
// already reports the release's version or a later one, unless it reports this very
// build's version. Progress runs from 0 to 0.9 while downloading.
Result<std::optional<StagedUpdate>> stage_launcher_update(LauncherUpdateSetup const& setup,
                                                          ReleaseRecord const& record,
                                                          releases::DownloadProgress const& progress);

// Stages the release and, in the same call, applies it under the launcher lock; the
// staging folder is gone afterwards, whatever the outcome. Success without a download
// when the launcher file on disk is already at the release's version. Progress ends at 1.
Result<void> download_launcher_update(LauncherUpdateSetup const& setup, ReleaseRecord const& record,
                                      releases::DownloadProgress const& progress);

}  // namespace varneth::self_update
