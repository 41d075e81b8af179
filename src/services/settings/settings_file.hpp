// `settings.json` in the launcher's data folder: a forgiving loader for the launcher
// itself (it never fails), a strict reader for tools that must report a broken file,
// and a writer that replaces the file whole.
//
// Guarantees:
// - A reader sees either the old or the new file, never a mix: saves write a temporary
//   sibling "settings.<pid>.tmp" and rename it over the file.
// - The file is private to the user (mode 0600): it may hold a proxy with a password.
// - A file that cannot be read as settings (and so loads as defaults) is kept as
//   `settings.json.bad` before the first save replaces it, so one damaged value never
//   silently costs the user all their other settings.
// - A failed save leaves the previous file untouched and no temporary file behind.
// Error texts are the path of `settings.json`, ": " and the reason.
//
// - A change (read, change, save) holds `settings.lock` beside the file through
//   `lock_settings`, so two processes changing different keys at once both keep theirs.
//
// Thread rule: any thread. Saves within the process are serialised by one lock; loads
// take no lock. Saves from two processes use different temporary names; the last
// rename wins, which is why every change holds the settings lock around its read.
#pragma once

#include <filesystem>
#include <optional>
#include <utility>
#include <span>
#include <string>

#include "base/file_lock.hpp"
#include "base/result.hpp"
#include "services/settings/settings.hpp"

namespace varneth::settings {

// `launcher_home`/settings.json.
std::filesystem::path settings_path();

// The launcher's loader: defaults for a missing, unreadable, empty or broken file (with
// `instance_versions_migrated` set when there was nothing to read), and `following`
// migrated for a file written before that key existed.
Settings load_settings();

// The strict reader: defaults for a missing file (not for a dangling link), an error
// text for every other problem, no migration.
Result<Settings> read_settings_file();

// `load_settings`, with the following migration looking at `tags` (the versions
// installed before the install that has just finished) instead of the installed list.
Settings reload_settings_following(std::span<std::string const> tags);

// The step that gives a file from before `following` existed its `following`, from
// the installed versions (`installed` unset: the versions folder's list). It knows
// version tags and the versions folder, which sit above the settings, so the versions
// hand it in (`versions::migrate_loaded_following`) as the process starts; until then
// such a file loads as it is.
using FollowingMigration = void (*)(Settings& settings, std::optional<std::span<std::string const>> installed);
void set_following_migration(FollowingMigration migration);

// Writes the whole record, creating the data folder when missing.
Result<void> save_settings(Settings const& settings);

// Held for one change of the settings: the process's own change mutex and an exclusive
// lock on `settings.lock`, waiting for other holders. Take it before reading the
// settings that will be saved and keep it until the save is done; never take it twice
// on one thread. A change that also holds `instances.lock` takes that one first.
class SettingsLock {
public:
    SettingsLock(SettingsLock&& other) noexcept : m_lock(std::exchange(other.m_lock, std::nullopt)) {}
    SettingsLock& operator=(SettingsLock&&) = delete;
    ~SettingsLock();

private:
    friend Result<SettingsLock> lock_settings();
    explicit SettingsLock(base::FileLock lock);
    std::optional<base::FileLock> m_lock;
};

// "Could not lock {path}: {why}" when the lock file can't be opened or locked.
Result<SettingsLock> lock_settings();

namespace detail {
// "settings.{pid}.tmp", the saves' temporary sibling, with its process number.
base::TemporaryName settings_temporary(std::string_view name);
}  // namespace detail

// Saves what a long-lived holder of the settings (the window) changed since `base`, the
// record it last read or saved: under the settings lock the file is read again, each
// top-level key whose value in `mine` differs from `base` takes `mine`'s value, every
// other key keeps the file's, and the result is written and returned. So a change made
// elsewhere meanwhile (a terminal's `settings KEY VALUE`) is not written over.
Result<Settings> save_changed_settings(Settings const& base, Settings const& mine);
// The merge that save writes, without writing: `file` with each top-level key whose
// value in `mine` differs from `base` taking `mine`'s. The window reads the file again
// through it, so a change it has not saved yet stays in its copy.
Settings merge_changed_settings(Settings const& base, Settings const& mine, Settings const& file);

// Stamps `native_mods_allowed_at` with the current time and saves. The caller's record
// keeps the stamp even when the save fails.
Result<void> allow_native_mods_now(Settings& settings);

}  // namespace varneth::settings
