// The mods page's operations over its own state: searches, the target's installed list,
// installs and the two-step removal, the switches, the filter choices, the project page
// and the pictures (the modpacks view's are in `pack_jobs.hpp`). Each long step is a job on a worker of its own, started through the
// window's `ModsWindow`, that answers with a `ModsMessage`; `apply` lands the answers in
// the page's state on the window's thread, in arrival order. What the window must do for
// another page after an answer (the worlds tab's data packs, the side lists) comes back
// from `apply` as `ModsApplied`; what only the window can ask (the native-code
// permission) comes back from the operation as `Asked`.
// An install or a removal first tries the home's install lock without waiting: while
// another process or thread holds it, the page says "Wait for the current operation to
// finish." instead of queueing behind it.
// Thread rule: the window's thread owns `ModsPageState`; workers hold only copies of the
// `ModsWindow`'s functions.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "content/mod_browser/installed_records.hpp"
#include "content/mod_browser/sources/sources.hpp"
#include "game/instances/instance.hpp"
#include "game/instances/instance_records.hpp"
#include "ui/display_list.hpp"
#include "window/mods/mods_state/mods_messages.hpp"
#include "window/mods/mods_state/mods_state.hpp"

namespace varneth::mods_state {

// What the window lends the page's jobs: where their answers go, how a worker starts,
// and how a job asks the player halfway.
struct ModsWindow {
    // Sends an answer to the window; false once it has gone, and the worker ends.
    std::function<bool(ModsMessage)> send;
    // Starts `body` on a detached thread of its own; the sentence to show when no
    // thread can start.
    std::function<Result<void>(std::function<void()>)> start;
    // The installer's question before a pack that may leave features out: "Install
    // {pack} {version} in {instance}?" with `detail`. Blocks the worker until the answer.
    std::function<bool(std::string const& pack, std::string const& version, std::string const& instance,
                       std::string detail)>
        confirm_install;
    // The updater's question of one update job, for the pack and instance it names; the
    // answer asks (version, detail) and blocks the worker until the answer.
    std::function<std::function<bool(std::string const& version, std::string const& detail)>(std::string pack,
                                                                                           std::string instance)>
        confirm_pack_update;
};

// The instance the page follows, as the window lists it: its id, its display name, the
// home installs go into and whether it is a Java instance's game folder.
struct TargetHome {
    std::string id;
    std::string name;
    std::filesystem::path home;
    std::optional<instances::JavaGame> java;
};

// What every operation of the page is given besides its state.
struct ModsContext {
    ModsWindow window;
    TargetHome target;
};

// What an operation leaves for the window to ask: nothing, or the native-code
// permission before the operation can go on.
enum class Asked : std::uint8_t { Nothing, Permission };

// What an answer asks of the window beyond the page: the worlds tab's data packs read
// again (an install may have put one into a world), the side lists read again (an
// install made an instance of its own, or a modpack installed from Varneth's registry
// was removed).
struct ModsApplied {
    bool world_datapacks = false;
    bool side_lists = false;
};

// Whether an installed mod is switched on in a home: a Minecraft: Java Edition
// instance's file enabled, a registry mod's key on the selected list; nothing for an
// entry that has no switch. Read from disk at each call.
std::optional<bool> mod_switch_state(std::filesystem::path const& home, bool java, mod_browser::Entry const& entry);
// The page's message for a failure: `sentence`, the window's own in the reader's words,
// and the service's `text` for the details line beneath it.
void mods_failure(ModsPageState& mods, std::string sentence, std::string text);

// The game a Minecraft: Java Edition instance plays, as the page targets it; none for a
// Varneth home.
std::optional<ModsTarget> mods_target_of(std::optional<instances::JavaGame> const& java);
// The check of the target instance's updates (its installed list read, then its sources
// asked), started unless one was asked for it in its present home and game: once per
// instance until its content changes. It leaves the page's followed instance, search
// and installed list alone.
void check_known_updates(ModsPageState& mods, ModsContext const& context);

// A new search from the page's state (no offset; `keep` leaves the shown rows until
// the answer), or the last query again at `offset`, appended. Nothing without a query.
enum class KeepRows : std::uint8_t { No, Yes };
void refresh_mods_results(ModsPageState& mods, ModsContext const& context, std::optional<std::uint64_t> offset,
                          KeepRows keep);
// A kind tab: its source, a reset and a new search.
void select_mods_kind(ModsPageState& mods, ModsContext const& context, ProjectKind kind);
// The page on its modpacks view; a page already on that view starts no search.
void show_modpacks(ModsPageState& mods, ModsContext const& context);
// Follows the selected instance: its target (a Java instance's game version and
// loader) and home; a new target resets the page and reads its installed list.
void sync_mods_target(ModsPageState& mods, ModsContext const& context);
// Installs a copy of a result into the target; refused while another install runs and
// when the result can't go into the target. A native project of Varneth's registry
// asks for the permission first while `native_allowed` is off.
Asked install_item(ModsPageState& mods, ModsContext const& context, SourceProject const& result, bool native_allowed);
// Updates every entry with an update, one after the other, in one job.
void update_installed(ModsPageState& mods, ModsContext const& context, std::vector<InstalledEntry> entries);
// A sources choice of the page: 0 Modrinth, 2 the own registry; a new search.
void select_mods_source(ModsPageState& mods, ModsContext const& context, SourceNumber source);
// Opens or closes the filter panel; opening asks again for choices whose fetch failed.
void toggle_mods_filters(ModsPageState& mods);
// While the panel is open, fetches the choices of its (source, kind) pair once.
void request_filter_options(ModsPageState& mods, ModsWindow const& window);
// Opens a result's project page in place of the list and loads its details, and its
// versions where its verdict plans with them (a Modrinth resource pack without a Java
// Edition target); a page opened again starts a new load and drops the old one's answer.
void load_project_page(ModsPageState& mods, ModsContext const& context, SourceProject const& project);
// Shows the open page's tab; the Versions tab loads the versions a page opened without them.
void choose_project_tab(ModsPageState& mods, ModsContext const& context, std::uint8_t tab);
// The two-step removal: the first press arms the key, a second on the same key removes.
void confirm_remove(ModsPageState& mods, ModsContext const& context, std::string const& key);
// The removal a second press asks for: the installed item of that key leaves the target
// on a worker under the home's install lock; a lock held elsewhere says "Wait for the
// current operation to finish." and leaves the key armed for another press.
void remove_content(ModsPageState& mods, ModsContext const& context, std::string const& key);
// The same two steps for a native record of the installed list, by its key: the file is
// deleted inside its mod folder (with its origin when it came from a code host) and its
// line leaves the selected list, under the home's install lock.
void confirm_remove_native(ModsPageState& mods, ModsContext const& context, std::string const& key);
// An installed mod's switch: a Java instance's file is renamed to or from ".disabled",
// a registry mod's key goes on or off the selected list, under the home's install lock
// (refused while it is held). A native package switched on while `native_allowed` is
// off asks for the permission instead.
Asked toggle_content(ModsPageState& mods, ModsContext const& context, InstalledEntry const& entry, bool native_allowed);
// Reads the followed home's installed list and switches again on a worker, after a
// change made outside the page's own jobs (the permission dialog's Allow or Cancel).
void reload_installed(ModsPageState& mods, ModsContext const& context);
// For the mods of a Varneth home, once its list is read: when the home's mod lists and
// package files are no longer those the native records were made from, makes the
// records and the native-code answer again from the home and measures the installed
// rows anew, so a change made outside the window shows on the next frame.
void follow_native_records(ModsPageState& mods);
// When the game's shader API answer has changed since the page's checks were made,
// the finished checks are made again; true when it changed.
bool reset_check_marks(ModsPageState& mods, ModsContext const& context);
// The automatic mod updates of every instance, on a worker; what they did is said on
// the page as `ModsAutoUpdated`.
void start_mod_auto_updates(std::vector<instances::Instance> instances, bool enabled, ModsWindow const& window);
// The picture a view of the page draws, read without changing the record: the page's
// picture of an address at a size class, or null while there is none; one not at hand is
// asked for with `ModsPictureWanted` through `window`, which `cached_picture` takes up
// when the answer is applied.
std::shared_ptr<ui::ImageData const> view_picture(ModsPageState const& mods, ModsWindow const& window, std::string const& url,
                                                  std::uint32_t size);
// The page's picture of an address at a size class (128 icons, 960 gallery), or null
// while there is none. The first ask queues it for the page's four picture workers,
// which fetch it through the image cache and decode it off this thread; an address the
// image cache doesn't allow is never asked for.
std::shared_ptr<ui::ImageData const> cached_picture(ModsPageState& mods, ModsWindow const& window, std::string const& url,
                                                    std::uint32_t size);
// What automatic mod updates (at window start, or before a game started) or the index's
// withdrawals did, said on the page, whose installed list is read again; nothing for an
// empty list.
void show_mod_auto_updates(ModsPageState& mods, std::vector<std::string> const& sentences);
// Applies one of the page's messages (the pack jobs' among them), at `now`.
ModsApplied apply(ModsPageState& mods, ModsContext const& context, ModsMessage message,
                  std::chrono::steady_clock::time_point now);

}  // namespace varneth::mods_state
