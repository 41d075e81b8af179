// The data location file `location.json`: where it lives, its format, how it is read
// and written, the `migration.lock` beside it, and `data_roots`, the process-wide
// resolver that every lookup of a data folder goes through.
//
// The file is always either its old or its new content (written through a sibling and
// a rename, mode 0600). Every running launcher holds `migration.lock` shared; a data
// move and the adoption of a linked folder take it exclusively, so a move cannot start
// while another launcher runs. Texts are English and not translated.
//
// Thread rule: any thread. The outcome of `data_roots` is computed once per process
// behind its own mutex; the bypass flag is an atomic read before that mutex.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>

#include "base/file_lock.hpp"
#include "base/result.hpp"
#include "services/data_location/roots.hpp"

namespace varneth::data_location {

namespace fs = std::filesystem;

// `VARNETH_LAUNCHER_LOCATION_FILE` when set (absolute, without `..`), else
// `varneth-launcher-location/location.json` in the user's configuration folder.
Result<fs::path> location_file_path();

// The roots recorded in the file, resolved and checked; nothing when there is no file.
Result<std::optional<Roots>> read_location_file(fs::path const& path);

// The roots exactly as stored, after the version check only.
Result<std::optional<Roots>> read_location_file_raw(fs::path const& path);

// Writes version 1 with these roots. The folder must exist. `before_rename` runs once the
// new file is whole and flushed, before it replaces the old one; tests stop a data move
// there, production code leaves it empty.
Result<void> write_location_file(fs::path const& path, Roots const& roots,
                                 std::function<void()> before_rename = {});

// Opens `migration.lock` beside the location file and locks it without waiting.
Result<base::FileLock> open_migration_lock(fs::path const& location_file, base::LockMode mode);

// The data location of this process: the roots from the location file, nothing (the
// default folders apply), or the reason the file could not be used. Computed once.
Result<std::optional<Roots>> data_roots();

// The failure of `data_roots`, if any. Data moves check this before anything else.
Result<void> check_data_roots();

// True when `VARNETH_LAUNCHER_HOME` or `VARNETH_HOME` is set.
bool data_roots_overridden();

// While set, `data_roots` answers nothing without looking at its cache, so the launcher
// runs on the default folders while a location problem is shown.
void set_data_roots_bypass(bool bypass);

// Puts the cached outcome back to "not resolved yet" (a retry).
void reset_data_roots_cache();

// Makes the cached outcome "no location" (the user chose the default folders).
void set_data_roots_no_location();

}  // namespace varneth::data_location
