// Opening the data location at start-up, and the data-folder actions of the window.
// Start-up resolves the data roots once and takes the shared migration lock for the
// life of the process; when either fails it keeps a problem text and carries on with
// the default folders, so the user keeps a working launcher and sees what is wrong.
// Texts are English and not translated.
//
// Thread rule: any thread. The problem text and the held lock each live behind their
// own mutex; start-up calls `open_data_location` once on the main thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "base/file_lock.hpp"
#include "base/result.hpp"

namespace varneth::data_location {

// The start-up step: resolves the roots and takes the shared lock. A failure is the
// problem text, one line per problem, which is also kept; the process goes on either way.
Result<void> open_data_location();

// The shared migration lock, or nothing when both data roots are set by the environment.
Result<std::optional<base::FileLock>> lock_data_location_shared();

void set_data_location_problem(std::optional<std::string> problem);

// While another process moves the data folders (the migration lock held by a
// "--relocate-data" process when start-up asked for it): "The data is being moved to
// {target}: try again when it finishes.", which is also the problem text. A command
// that changes data is refused with it; a read goes on.
std::optional<std::string> data_move_refusal();

// A copy of the stored problem text; reading it does not clear it.
std::optional<std::string> data_location_problem();

// "Retry": resolve afresh and take the shared lock again.
Result<void> retry_data_location();

// "Use the default folder": moves `location.json` aside to `location.json.old`.
Result<void> forget_data_location();

// The real folder behind the launcher root when that root is a symbolic link.
std::optional<std::filesystem::path> linked_launcher_folder();

// "Use real folder": records the real place of a launcher root that is a link. Takes
// effect from the next start.
Result<void> adopt_linked_launcher_folder();

}  // namespace varneth::data_location
