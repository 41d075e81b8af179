// Applying a staged launcher update, and handing it over to the update helper.
//
// Applying: under an exclusive lock on the file beside the launcher (its name with
// ".lock"), the launcher file on disk is asked its version; when it is not yet at the
// update's version, the staged download's SHA-256 is computed afresh and compared with
// the digest the release trust proved, the archive is unpacked again into "checked" in
// the staging folder, and the new launcher is copied beside the old one and renamed
// over it. The staging folder is removed afterwards, whatever the outcome.
//
// Handover: a window does not replace the launcher it runs from. It keeps a staged
// update as the process's pending update and, when it closes or restarts, starts the
// same launcher with "apply-update", the tag and the staged path (the update helper).
// The helper waits until the window process has ended (its standard input reaches the
// end, at most 60 seconds), applies the update, and, when asked, starts the launcher
// again. A failure is left in `.launcher-update-failed` in the launcher's data folder
// for the next start to show.
//
// Guarantees:
// - Nothing is installed unless the download's digest, computed at apply time, equals
//   a non-empty expected digest; what is installed is unpacked afresh from that very
//   download, never taken from the earlier "unpacked" folder. Only paths inside a
//   valid staging folder of the update folder are accepted.
// - The old launcher stays in place until the rename puts the new one over it; the new
//   file is whole and flushed before that rename. Any failure leaves the launcher file
//   unchanged and no temporary file beside it.
// - Appliers of one launcher file, in any number of processes, run one at a time; one
//   that waited for another that installed the same release replaces nothing.
// - Nothing downloaded is run: the only program started before the rename is the
//   launcher file already on disk (asked its version).
//
// Thread rule: the apply steps block their caller and may run on any thread. The
// pending-update slot is guarded by its own mutex. `finish_pending_update` runs on the
// main thread at start-up, before other threads exist.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "game/self_update/update_check.hpp"
#include "game/self_update/update_stage.hpp"
#include "base/file_lock.hpp"
#include "base/result.hpp"

namespace varneth::self_update {

namespace fs = std::filesystem;

// ---- Applying ----------------------------------------------------------------------

// The lock file of a launcher file: its name with ".lock" in the same folder; for a
// launcher inside a macOS application bundle, the bundle's name and folder.
fs::path launcher_lock_path(fs::path const& launcher);

// Opens (creating when missing, never truncating) and locks the file exclusively,
// waiting as long as it takes. "Could not lock {path}: {error}".
Result<base::FileLock> open_lock_file(fs::path const& path);

// The SHA-256 of a file as 64 lower-case hexadecimal digits; the I/O error's text.
Result<std::string> staged_file_sha256(fs::path const& path);

// Copies the new file beside the target as ".{name}.update-{pid}", with the target's
// permission bits plus execute for everyone (0755 when the target's cannot be read),
// flushes it and renames it over the target. On failure the temporary file is removed
// and the target is unchanged. The failure is the I/O error's text ("the launcher has
// no folder" for a target without one).
Result<void> replace_file(fs::path const& new_file, fs::path const& target);

// Puts the new file in place of the launcher at `place`: the AppImage when it runs as
// one ("Could not replace the AppImage at {}: {}"), else the running executable ("Could
// not replace the launcher at {}: {}"; "App bundles are a macOS thing." for a bundle).
Result<void> replace_launcher(LauncherPlace const& place, fs::path const& new_file);

// A staged update that passed its check: the update and the program to install.
struct AcceptedUpdate {
    StagedUpdate update;
    fs::path program;
};

// Checks the staged download against the update's digest and unpacks it again into
// "checked", whose copy of the staged program is what gets installed; a staged
// "download.AppImage" itself is the program for a launcher that runs as an AppImage.
// Refuses, before reading anything, a staged path outside a valid staging folder of
// `update_folder`, and a staged download that is not that AppImage case: "{} is not a
// launcher update this launcher downloaded.". A digest mismatch (an empty digest always
// mismatches) is "{tag} doesn't match its signed checksum (corrupted or tampered with),
// so it was not installed. Try again.".
Result<AcceptedUpdate> check_staged_update(LauncherPlace const& place, fs::path const& update_folder,
                                           StagedUpdate const& update);

// Checks and installs: `check_staged_update`, then `replace_launcher` with the
// program it accepted. Called under the launcher lock.
Result<void> apply_staged_update(LauncherPlace const& place, fs::path const& update_folder,
                                 StagedUpdate const& update);

enum class ApplyOutcome {
    // The new launcher is in place.
    Replaced,
    // The launcher on disk already reports the update's version or a later one.
    AlreadyCurrent,
};

// The whole apply: takes the launcher lock (waiting for it), asks the launcher file on
// disk its version, `apply_staged_update` unless it is already current, releases the
// lock, and removes the staging folder whatever happened.
Result<ApplyOutcome> apply_update_under_lock(LauncherPlace const& place,
                                             fs::path const& update_folder,
                                             StagedUpdate const& update);

// ---- Failure notice ----------------------------------------------------------------

// `launcher_home`/.launcher-update-failed.
fs::path update_failure_path();

// Writes the notice (the tag, a line feed, the message), replacing an earlier one and
// creating the launcher's data folder when missing. Errors are ignored.
void record_update_failure(std::string_view tag, std::string_view message);

// Reads and removes the notice. None when there is none, when it names a launcher tag
// that this build is already at or past, or when its message is empty; the message
// alone when its first line is a launcher tag, else the whole text (trimmed).
std::optional<std::string> take_update_failure();

// ---- Handover (the window's half) --------------------------------------------------

// What a handover reaches: the launcher to start, the update folder, and the arguments
// this process was started with (after the program name), which a restart passes on.
struct Handover {
    LauncherPlace place;
    fs::path update_folder;
    std::vector<std::string> own_args;

    // This process: its launcher, `update_folder()` and its own command line.
    static Handover current();
};

enum class HelperRestart { No, Yes };
enum class RestartMarker { No, Yes };

// Creates or truncates the empty "handed-over" file in the update's staging folder, so
// that the sweep measures its age from now. Errors are ignored.
void mark_handed_over(fs::path const& update_folder, StagedUpdate const& update);

// Starts the update helper: "apply-update", the tag, the staged path and, with a
// restart, "--restart", "--" and `own_args`; the environment with
// `VARNETH_LAUNCHER_UPDATE_SHA256` set to the digest (and the restart marker when
// asked); standard input a pipe whose writing end this process keeps open until it
// ends; output to nothing; a process group of its own; not waited for. On failure the
// staging folder is removed: "Could not start {launcher}: {error}".
Result<void> spawn_update_helper(Handover const& handover, StagedUpdate const& update,
                                 HelperRestart restart, RestartMarker marker);

// The pending-update slot: one per process. A later update replaces an earlier one
// (whose staging folder the sweep removes later).
void set_pending_update(StagedUpdate update);

// For the window's closing: hands the pending update to a helper without a restart
// when self-update is enabled (a failure goes to the failure notice), else removes its
// staging folder. Nothing when nothing is pending.
void apply_pending_update_on_exit(Handover const& handover);
void apply_pending_update_on_exit();

// For the window's restart: true when a helper with "--restart" was started (the
// window then quits), false when nothing was pending (the window relaunches itself).
Result<bool> restart_into_pending_update(Handover const& handover, RestartMarker marker);

// Throws the pending update away and removes its staging folder (before the data
// folder moves).
void discard_pending_update(fs::path const& update_folder);
void discard_pending_update();

// Replaces this process with a fresh start of the launcher (same arguments and
// environment, plus the restart marker when asked). Returns only on failure: "Could
// not start {}: {}. Close the launcher and open it again."
std::string relaunch_launcher(Handover const& handover, RestartMarker marker);
std::string relaunch_launcher(RestartMarker marker);
std::string restart_launcher();

// ---- The update helper (start-up) --------------------------------------------------

inline constexpr std::string_view k_apply_update_argument = "apply-update";

// What the helper uses, so tests can point it at a copied launcher.
struct HelperSetup {
    LauncherPlace place;
    fs::path update_folder;
    // How long to wait for the handing-over process to end.
    std::chrono::milliseconds handover_wait{60'000};
    // The descriptor whose end means the handing-over process has ended.
    int handover_input = 0;
    // Whether this helper was itself started with the restart marker.
    bool restarted = false;

    // This process: its launcher, `update_folder()`, standard input, `was_restarted`.
    static HelperSetup current();
};

// The helper's work for arguments after the program name whose first is
// "apply-update": status 0 (applied, or nothing needed replacing), 1 (applying failed;
// the failure notice is written) or 2 (a malformed command line; a usage line on
// standard error, nothing applied or removed).
int run_update_helper(std::span<std::string const> args, HelperSetup const& setup);

// At start-up, with the process's whole argument vector: none when the process is no
// update helper (start-up goes on), else the status with which it is to end.
std::optional<int> finish_pending_update(std::span<char const* const> argv);

}  // namespace varneth::self_update
