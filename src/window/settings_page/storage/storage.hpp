// The storage section of the glass settings page, in three glass panels: the launcher's
// caches (their total, the limit, what holds clearing back and the question before a
// clean-up), each cache category by itself, and the permission for native mods. The
// count and the clean-up run on a worker thread under the storage lock (the same
// operation as `varneth-launcher storage`, run by the launcher's storage jobs); the
// answer comes back as a launcher message, so the page never waits on disk. Taking the
// permission for native mods back switches every native mod off.
// What a click does beyond the section (a job, a setting saved, the permission taken
// back) it asks of the window through `StorageWindow`, which the render root binds.
// Thread rule: the UI thread; the worker only holds the window's sender.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "ui/element.hpp"
#include "ui/entity.hpp"
#include "window/root/launcher/navigation.hpp"
#include "window/root/launcher/page_context.hpp"
#include "window/jobs/play_flow/play_flow.hpp"
#include "window/settings_page/state/settings_state.hpp"
#include "window/root/shared_state/shared_state.hpp"

namespace varneth::settings_page::glass_storage {

// What the section asks of the window: each is called from a click, outside any update.
struct StorageWindow {
    // Starts a count (a request that clears nothing), or a clean-up of one category or
    // of all. Nothing while a job runs; a refused thread becomes the
    // notice. A count while a prune is owed prunes to the cache limit first; once it
    // ends, a prune still owed starts the next job, unless this prune failed. The
    // launcher runs the job, as its message handling starts the next one.
    std::function<void(storage::CleanupRequest request)> start_job;
    // The cache limit's choice saved, then `limit_chosen`, and the prune it owes started.
    std::function<void(std::uint64_t gib)> set_cache_limit;
    // The permission for native mods leaves the settings (a failed write keeps it and
    // shows why); what the build panels and the mods lists showed under it is forgotten,
    // and a worker switches every native mod off in each instance (`switch_off_native_mods`).
    std::function<void()> withdraw_native_permission;
};

// The cache limit `gib` chosen in place of `before`, once the window tried to save it:
// a failed write (`saved` false) is the section's notice; a lower limit, or one after
// "No limit", owes a prune, which the next count runs; "No limit" owes none. True when a
// prune is owed.
bool limit_chosen(StorageState& storage, bool saved, std::optional<std::uint64_t> before, std::uint64_t gib);
// Whether the page's first count is due: the page shows (`visit` its `page_requests`) and
// nothing is counted or under way, or a job failed on an earlier visit of the page.
// Never without workers.
bool count_needed(StorageState const& storage, std::uint32_t visit, bool start_workers);
// "Clear" in the question: the question closes and the clean-up it asked about starts.
void confirm_clearing(ui::WeakEntity<SettingsState> const& page, launcher::PageContext const& context, StorageWindow const& window);

// The native mods row. "Turn off" counts the switched-on native mods of every instance
// on a worker; the count opens the question unless the page changed meanwhile (`visit`
// the page's `page_requests` when asked). Nothing while counting or once not allowed.
void start_native_turn_off(ui::WeakEntity<SettingsState> const& page, launcher::PageContext const& context, std::uint32_t visit,
                           bool allowed);
// "Turn off" in the question: the question closes and the window takes the permission back.
void confirm_native_turn_off(ui::WeakEntity<SettingsState> const& page, StorageWindow const& window);
// The first native mod the withdrawal couldn't switch off: (mod, instance, error).
using SwitchOffFailure = std::tuple<std::string, std::string, std::string>;
// Switches off every switched-on native mod of each instance's home; the first failure.
std::optional<SwitchOffFailure> switch_off_native_mods();
// The withdrawal's end in the row: the notice of the mod it couldn't switch off, else none.
void show_switch_off(StorageState& storage, std::optional<SwitchOffFailure> const& failed);
// The row's notice when the withdrawal could not be saved.
void show_permission_not_saved(StorageState& storage);
// The question for `mods` switched-on native mods in `instances` instances, and the
// label of the button that keeps the permission.
std::string native_turn_off_question(std::size_t mods, std::size_t instances);
char const* native_keep_label(std::size_t mods);
// A home's switched-on native mods: the ids of its `varneth-native-mods` packages that
// its `varneth-mods.txt` turns on (a package that can't be read, by its file name).
std::vector<std::string> switched_on_native_mods(std::filesystem::path const& home);
// The notice for a native mod the withdrawal couldn't switch off, with what the mods
// list said of it.
std::string native_switch_off_notice(std::string_view mod, std::string_view instance, std::string_view error);

// A category's or the total's size label: the size, "Calculating…" during the first
// count, else "Not counted".
std::string size_label(StorageState const& storage, std::optional<std::uint64_t> bytes);

// The section: a column of its three glass panels, over the section's state, the shared
// records, whether a game runs (`playing`) and the page's visit (`nav`); its clicks
// change the state through `page` and ask the window through `window`.
ui::Element render(StorageState const& storage, shared_state::Shared const& shared, play_flow::Play const& playing,
                   launcher::Navigation const& nav, ui::WeakEntity<SettingsState> const& page, launcher::PageContext const& context,
                   StorageWindow const& window);

}  // namespace varneth::settings_page::glass_storage
