// The state every native build shares beside the cancel flag: the `native` folder of
// the launcher's data folder, the build log `native/build.log` in it, and the wait for
// the build lock. The log has no header and no limit: every build empties it once it
// holds the lock, and then appends message lines, tab-indented "warning: " lines and
// the output of its tools.
// Thread rule: any thread; the log is written by the holder of the build lock (the
// window's clear action takes the lock first).
#pragma once

#include <filesystem>
#include <string_view>

#include "base/result.hpp"
#include "content/native_mods/build_lock.hpp"
#include "content/native_mods/build_progress.hpp"

namespace varneth::native_mods {

// The launcher's data folder, created when missing and taken in canonical form (as it
// stands when it can't be).
std::filesystem::path launcher_home_canonical();

// `native` in the canonical data folder; not created here.
std::filesystem::path native_folder();

// `native/build.log`.
std::filesystem::path native_build_log_path();

// Appends the message and a line feed in one write, creating the folder and the log.
// "{path}: {error}" when the folder or the log can't be made.
Result<void> append_native_build_log(std::string_view message);

// Appends a tab, "warning: {text}" and a line feed when the log can be opened; any
// failure is dropped, and the folder is not created for it.
void log_build_warning(std::string_view text);

// Creates the folder and empties the log.
Result<void> reset_native_build_log();

// Empties the log under the build lock: false (and nothing touched) while a build or a
// clean-up holds it; the lock's own failure, and nothing touched, when it can't be taken.
Result<bool> clear_native_build_log_if_idle();

// Takes the build lock, waiting as long as another build or a clean-up holds it: one
// `WaitingForLock` event when it has to wait, then a try every 100 ms until it is free
// or the build is cancelled ("Build cancelled"; a lock taken after the stop is let go).
Result<NativeBuildLock> wait_for_native_build_lock(NativeBuildProgressSink const& progress);

// The cancel flag as the long steps check it: "Build cancelled" once it is set.
Result<void> check_build_cancelled();

}  // namespace varneth::native_mods
