// The storage section of the glass settings page, in three glass panels: the launcher's
// caches (their total, the limit, what holds clearing back and the question before a
// clean-up), each cache category by itself, and the permission for native mods. The
// count and the clean-up run on a worker thread under the storage lock (the same
// operation as `varneth-launcher storage`, run by the launcher's storage jobs); the
// answer comes back as a launcher message, so the page never waits on disk. Taking the
// permission for native mods back switches every native mod off.
// Thread rule: the UI thread; the worker only holds the window's sender.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "ui/element.hpp"
#include "window/launcher/launcher.hpp"
#include "window/launcher/storage_jobs.hpp"
#include "window/settings_page/state/settings_state.hpp"

namespace varneth::settings_page::glass_storage {

using launcher::Launcher;
using LauncherHandle = ui::WeakEntity<Launcher>;

inline constexpr std::uint8_t k_all = 255;
inline constexpr std::uint8_t k_no_question = 254;

// Starts a count (`category` 255, `all` false), or a clean-up of one category (0-4) or
// of all (255 with `all`). Nothing while a job runs; a refused thread becomes the notice.
// A count while a prune is owed prunes to the cache limit first; once it ends, a prune
// still owed starts the next job, unless this prune failed. The launcher runs the job,
// as its message handling starts the next one.
using launcher::start_storage_job;
// The cache limit's chooser: the choice is saved (a failed write keeps the old one and
// shows why); a lower limit, or one after "No limit", owes a prune, which the next
// count runs; "No limit" owes none.
void set_cache_limit(Launcher& launcher, std::uint64_t gib);
// The first count when the page shows and nothing is counted or under way, and again
// after a failed job once the page has been left and opened again.
void count_when_needed(Launcher& launcher);
// "Clear" in the question: the question closes and the clean-up it asked about starts.
void confirm_clearing(Launcher& launcher);

// The native mods row. "Turn off" counts the switched-on native mods of every instance
// on a worker; the count opens the question unless the page changed meanwhile.
void start_native_turn_off(Launcher& launcher);
// "Turn off" in the question: the permission leaves the settings (a failed write keeps
// it and shows why), and a worker switches every native mod off in each instance.
void confirm_native_turn_off(Launcher& launcher);
// The question for `mods` switched-on native mods in `instances` instances, and the
// label of the button that keeps the permission.
std::string native_turn_off_question(std::size_t mods, std::size_t instances);
char const* native_keep_label(std::size_t mods);
// A home's switched-on native mods: the ids of its `varneth-native-mods` packages that
// its `varneth-mods.txt` turns on (a package that can't be read, by its file name).
std::vector<std::string> switched_on_native_mods(std::filesystem::path const& home);
// The notice for a native mod the withdrawal couldn't switch off; what the mods list
// said goes under it, on the notice's details line.
std::string native_switch_off_notice(std::string_view mod, std::string_view instance);

// A category's or the total's size label: the size, "Calculating…" during the first
// count, else "Not counted".
std::string size_label(StorageState const& storage, std::optional<std::uint64_t> bytes);

// The section: a column of its three glass panels.
ui::Element render(StorageState const& storage, Launcher const& launcher, LauncherHandle const& handle);

}  // namespace varneth::settings_page::glass_storage
