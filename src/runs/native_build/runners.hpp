// The outermost layer of one native build, for the terminal and the window alike:
// native code must be allowed (asked again once the lock is held), one build runs per
// process and one per data folder, the build log starts fresh and ends with "Build
// completed." or "The build failed: {why}", the driver runs again without each mod it
// switches off, and the new build is selected for the instance unless the player
// chose another version meanwhile. The server export shares the guard and the log,
// runs the driver once for a server and copies the build into a new folder outside
// the launcher's own.
// Thread rule: any worker thread. A second build of the process waits for the first
// in 100 ms steps; `native_mods::request_build_cancel` stops either at its next check.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "content/native_mods/build_progress.hpp"
#include "content/native_mods/left_out.hpp"
#include "content/native_projects/native_build.hpp"
#include "game/instances/instance.hpp"

namespace varneth::native_build {

using native_projects::NativeBuildError;

struct RunnerOptions {
    // Skip the plan pre-check (the folder road always does; --profile does).
    bool skip_plan_check = false;
    // The terminal's wording of a version that is not prepared, else the window's.
    bool command_line = true;
    // Back up the worlds that use mods the build leaves out instead of stopping.
    bool back_up_worlds = false;
    native_projects::RegistryConsent consent;
};

struct RunnerOutcome {
    std::string build_id;
    std::vector<native_mods::LeftOut> left_out;
    // Set when the instance was switched to another version while the build ran: the
    // build stays installed but is not selected over the player's newer choice.
    std::optional<std::string> switched_to;
};

// Builds the native mods installed and turned on in the instance on `version` and
// selects the build for it.
Result<RunnerOutcome, NativeBuildError> build_installed_native_mods(
    std::string const& version, instances::Instance const& instance, RunnerOptions const& options,
    native_mods::NativeBuildProgressSink const& progress);

// The window's build of the instance's installed native mods, for its build worker's
// thread: the window clears the cancel flag before it starts the thread, the plan is
// always checked first, a version that is not prepared is worded for the window, and
// an unexpected internal failure is logged and ends the build with "The build stopped
// on an internal error. The build log has the details." The worker sends the result.
Result<RunnerOutcome, NativeBuildError> native_build_worker(std::string const& version,
                                                             instances::Instance const& instance, bool back_up_worlds,
                                                             native_projects::RegistryConsent const& consent,
                                                             native_mods::NativeBuildProgressSink const& progress);

// Builds the mods of `folder` (a mod project, or a folder of them) for the instance.
Result<RunnerOutcome, NativeBuildError> build_native_mod_folder(
    std::string const& version, std::filesystem::path const& folder, instances::Instance const& instance,
    RunnerOptions const& options, native_mods::NativeBuildProgressSink const& progress);

// Builds the mods of `folder` into a dedicated-server engine and copies it to
// `export_folder`, which must not exist yet and must lie outside the launcher's
// versions and native folders (links resolved). The path of the engine program.
Result<std::string, NativeBuildError> export_server_build(std::string const& version,
                                                          std::filesystem::path const& folder,
                                                          std::filesystem::path const& export_folder,
                                                          bool skip_plan_check, bool allow_jar_downloads,
                                                          native_projects::RegistryConsent const& consent,
                                                          native_mods::NativeBuildProgressSink const& progress);

// The instance plays the new build, unless its version or channel changed while the
// build ran: then the player's newer choice stays, and the version it plays now is
// returned. `started` is the instance as the build began.
Result<std::optional<std::string>> select_native_build(instances::Instance const& started,
                                                       std::string const& build_id);

// The terminal's text of a failed build: the worlds refusal with its way out
// (--back-up-worlds), a text that begins "Made for other Varneth versions: " with the
// mod tool's pin command for `commit`, anything else as it is.
std::string native_build_error_text(std::string const& commit, NativeBuildError const& error);

// The driver loop on its own, for the runners and their tests: runs `drive` with the
// mods left out so far until it succeeds or stops for a reason a rerun can't change;
// a mod switched off after it failed to compile counts towards the limit of four.
using DriverRun =
    std::function<Result<native_projects::NativeBuildOutcome, NativeBuildError>(std::vector<native_mods::LeftOut> const&)>;
Result<native_projects::NativeBuildOutcome, NativeBuildError> run_driver_loop(
    DriverRun const& drive, std::vector<native_mods::LeftOut>& left_out,
    native_mods::NativeBuildProgressSink const& progress);

}  // namespace varneth::native_build
