/*
 * Keeps the shared native build log and waits for the build lock. The paths derive from the
 * canonical data folder, so writers and lock takers meet in the same `native` folder. Appending
 * and resetting do not take the lock themselves: a build first gets it from the wait, while the
 * clear action takes it on its own. Cancelling is polled through the probe, which turns a pending
 * stop into an ordinary failure.
 */
#include "content/native_mods/build_log.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "base/files.hpp"
#include "content/native_mods/build_state.hpp"
#include "game/leases/storage_error.hpp"
#include "services/data_location/paths.hpp"

namespace varneth::native_mods {

namespace fs = std::filesystem;

namespace {

Result<base::UniqueFd> open_log_for_append(fs::path const& log) {
    // O_APPEND puts each write at the current end, so a writer that still has the log open carries
    // on correctly after another handle has emptied it.
    base::UniqueFd file(::open(log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
    if (!file) {
        return fail(base::path_error(log, errno));
    }
    return file;
}

}  // namespace

fs::path launcher_home_canonical() {
    // The folder is created first because a missing path may have no canonical form; if either
    // step fails, the plain path is used.
    fs::path home = data_location::launcher_home();
    (void)base::create_folders(home);
    auto canonical = base::canonical_path(home);
    return canonical ? *canonical : home;
}

fs::path native_folder() {
    return launcher_home_canonical() / "native";
}

fs::path native_build_log_path() {
    return native_folder() / "build.log";
}

Result<void> append_native_build_log(std::string_view message) {
    fs::path folder = native_folder();
    if (auto made = base::create_folders(folder, FailureText::ReasonOnly); !made) {
        return fail("{}: {}", folder.string(), made.error());
    }
    auto log = TRY(open_log_for_append(folder / "build.log"));
    // The line feed is added even when the message ends with one, so "first\n" leaves a blank line
    // behind it.
    return base::write_all(log.get(), std::string(message) + "\n");
}

void log_build_warning(std::string_view text) {
    if (auto log = open_log_for_append(native_build_log_path())) {
        (void)base::write_all(log->get(), "warning: " + std::string(text) + "\n");
    }
}

Result<void> reset_native_build_log() {
    fs::path folder = native_folder();
    TRY(base::create_folders(folder, FailureText::ReasonOnly));
    fs::path log = folder / "build.log";
    // O_TRUNC empties the file in place instead of replacing it, so handles already open still
    // point to the log.
    base::UniqueFd file(::open(log.c_str(), O_WRONLY | O_TRUNC | O_CREAT | O_CLOEXEC, 0666));
    if (!file) {
        return fail(base::path_error(log, errno));
    }
    return {};
}

Result<bool> clear_native_build_log_if_idle() {
    // The lock stays in this variable until the function returns, so no build can take it between
    // the check and the emptying.
    auto lock = lock_native_build(launcher_home_canonical());
    if (!lock && lock.error().kind == leases::NativeCacheError::Kind::Busy) {
        return false;
    }
    // Only under the lock: a log that can't be locked may belong to a build running
    // where the lock can't be seen, and is left as it is.
    if (!lock) {
        return fail(leases::native_cache_error_text(lock.error()));
    }
    TRY(reset_native_build_log());
    return true;
}

Result<NativeBuildLock> wait_for_native_build_lock(NativeBuildProgressSink const& progress) {
    // Resolved once, so each try aims at the same lock file even if the data folder setting
    // changes during the wait.
    fs::path home = launcher_home_canonical();
    bool told = false;
    while (true) {
        auto lock = lock_native_build(home);
        if (lock) {
            // A stop pressed while the lock came free still wins: the lock goes back.
            TRY(check_build_cancelled());
            return std::move(*lock);
        }
        // Only `Busy` can pass with time; any other failure, such as an unsupported file system,
        // ends the wait at once.
        if (lock.error().kind != leases::NativeCacheError::Kind::Busy) {
            return fail(leases::native_cache_error_text(lock.error()));
        }
        if (!told) {
            told = true;
            if (progress) {
                progress(NativeBuildProgress{.kind = NativeBuildProgress::Kind::WaitingForLock});
            }
        }
        // Checked on both sides of the pause: before it to spare a cancelled build the 100 ms,
        // after it to avoid another try at the lock.
        TRY(check_build_cancelled());
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        TRY(check_build_cancelled());
    }
}

Result<void> check_build_cancelled() {
    if (auto cancelled = build_cancel_probe()) {
        return fail(*cancelled);
    }
    return {};
}

}  // namespace varneth::native_mods
