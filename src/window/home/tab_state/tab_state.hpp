// The state behind the selected instance's content tabs (worlds, resource and shader
// packs, saved servers, the game's log), parts of the tabs' state (`tabs_state.hpp`)
// shared by both looks, and the rules that change it. Each list is bound to one game folder: showing
// another instance's tab starts it afresh, and a read's late answer for a folder (or a
// generation) no longer current is dropped. A finished change never patches its list:
// it marks the list unread, so the next frame reads what is on disk.
// The blocking halves (`read_*`, `run_*`) do the file work of one read or one change
// and are called on a worker thread; the rest runs on the UI thread.
// Thread rule: the state belongs to the UI thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "content/mod_browser/installed_records.hpp"
#include "content/native_mods/mod_origin.hpp"
#include "game/game_log/game_logs.hpp"
#include "game/packs/packs.hpp"
#include "game/worlds/worlds.hpp"
#include "game/internet/log_paste.hpp"
#include "game/internet/server_ping.hpp"
#include "ui/virtual_list.hpp"
#include "window/jobs/long_jobs/long_jobs.hpp"

namespace varneth::tab_state {

namespace fs = std::filesystem;

// The outcome of the last change of a list: nothing yet, a finished sentence, or the
// sentence of what failed with, for its details line, what the service said of it. A
// backup carries the archive it wrote.
struct Notice {
    enum class Kind : std::uint8_t { None, Done, Error };
    Kind kind = Kind::None;
    std::string text;
    std::optional<fs::path> backup;
    std::string details{};

    static Notice done(std::string text, std::optional<fs::path> backup = std::nullopt);
    static Notice error(std::string text, std::string details = {});
    bool operator==(Notice const&) const = default;
};

// ---- Worlds ----

enum class WorldAction : std::uint8_t { Backup = 0, Copy = 1, Trash = 2 };

struct WorldsState {
    std::vector<worlds::World> worlds;
    // The game folder the list belongs to.
    std::optional<std::string> instance;
    // The world whose change runs; one at a time.
    std::optional<std::string> working;
    // The registry's ticket of the change under way: joined where it starts, left here.
    long_jobs::Ticket job;
    // The world whose row asks "Move it to the trash?".
    std::optional<std::string> confirm_trash;
    Notice notice;
    // The world whose data packs show under its row, its packs as last read, the pack
    // asking to go to the trash, and the outcome of the last change of them.
    std::optional<fs::path> datapacks_world;
    std::vector<worlds::DataPack> datapacks;
    std::optional<std::string> confirm_datapack;
    Notice datapacks_notice;
    bool loaded = false;
    bool loading = false;
    // The rows' measured heights in the tab's virtual list; every new list of worlds
    // starts it again.
    ui::ListState list;
};

// Binds the state to the folder (a fresh state for another one); true when a read must
// start now, which is then marked as running.
bool begin_worlds_load(WorldsState& state, std::string const& folder);
void apply_loaded_worlds(WorldsState& state, std::string const& folder, std::vector<worlds::World> list);
// False while nothing is bound or another change runs; else marks this world working.
bool begin_world_action(WorldsState& state, worlds::World const& world);
// "{name} backed up.", "Copied to {name}.", "{name} moved to the trash.", or the store's
// sentence; a world the game holds open is refused by the store with its lock's text.
Notice run_world_action(fs::path const& game_folder, worlds::World const& world, WorldAction action);
void apply_world_action(WorldsState& state, Notice notice);
// Shows the world's data packs under its row (read now), or hides them when shown.
void toggle_world_datapacks(WorldsState& state, fs::path const& world);
// The shown world's data packs read again (something else, such as the mods page, may
// have added to them); nothing while none are shown. The notice stays as it was.
void reload_world_datapacks(WorldsState& state);
// "{name} moved to the trash." or the store's sentence.
Notice run_trash_datapack(fs::path const& world, worlds::DataPack const& pack);
// The change's outcome and the world's packs read after it; dropped when another world's
// packs show by then.
void apply_datapack_action(WorldsState& state, fs::path const& world, Notice notice, std::vector<worlds::DataPack> packs);
// An add's outcome and the packs after it; the world's packs show under its row again
// even when they were hidden while the files were copied, so the player sees the outcome.
void apply_datapacks_added(WorldsState& state, fs::path const& world, Notice notice, std::vector<worlds::DataPack> packs);

// ---- Resource and shader packs ----

struct PacksState {
    std::vector<packs::InstancePack> resource_packs;
    std::vector<packs::InstancePack> shader_packs;
    std::optional<fs::path> instance;
    std::optional<std::pair<packs::PackKind, std::string>> confirm_trash;
    Notice notice;
    std::uint64_t generation = 0;
    std::uint64_t load_generation = 0;
    bool loading = false;
    bool loaded = false;
    // A read finished for this folder at least once: the counts mean something.
    bool seen = false;
    // A copy, switch or trash runs; the rows take no other change meanwhile.
    bool working = false;
    // The registry's ticket of that change: joined where it starts, left here.
    long_jobs::Ticket job;
};

struct PackLists {
    std::vector<packs::InstancePack> resource;
    std::vector<packs::InstancePack> shader;
};

// The generation of the read to start now, if one must.
std::optional<std::uint64_t> begin_packs_load(PacksState& state, fs::path const& folder);
PackLists read_pack_lists(fs::path const& folder);
void apply_loaded_packs(PacksState& state, std::uint64_t generation, PackLists lists);
// Copies each file in, stopping at the first refusal (those copied before it stay):
// "Added {names}: turn it on below." or the refusal.
Notice run_add_packs(fs::path const& folder, std::vector<fs::path> const& files);
// "{name} is off." or "{name} is on.", or the store's sentence.
Notice run_switch_pack(fs::path const& folder, packs::InstancePack const& pack);
// "{name} moved to the trash.", or the store's sentence.
Notice run_trash_pack(fs::path const& folder, packs::InstancePack const& pack);
// False while nothing is bound or another change runs; else marks one running.
bool begin_pack_action(PacksState& state);
void apply_pack_action(PacksState& state, Notice notice);

// ---- Installed mods ----

// What a mod package's code is: its own program code built here, code run in a
// sandbox, or only data and pictures.
enum class CodeKind : std::uint8_t { Native = 0, Wasm = 1, Content = 2 };

// One mod as its row shows it. `path` is relative to the game folder, without a
// trailing ".disabled"; `entry` is there when the mod came through the mod browser.
struct InstalledMod {
    std::string path;
    std::string name;
    std::string version;
    std::optional<mod_browser::Entry> entry{};
    bool enabled = true;
    // The entry's file is gone from the folder.
    bool missing = false;
    // From the mod's package, when it could be read: its id, what its code is, and the
    // game internals it uses.
    std::optional<std::string> mod_id{};
    CodeKind code_kind = CodeKind::Content;
    std::vector<std::string> internals{};
    // Why the package couldn't be used, shown in place of where the mod came from.
    std::optional<std::string> notice{};
    // For a package added from a code-host link, where it came from: the row shows its
    // pin and offers its update check.
    std::optional<native_mods::Origin> origin{};
    // Off for a package whose id an entry of `mod-browser.json` also holds: that entry's
    // row switches the id and shows its native route, so this row offers neither.
    bool stands_alone = true;
    // The package's own picture (its PNG bytes) and a key naming those bytes, so the
    // window decodes each picture once.
    std::optional<std::string> icon{};
    std::string icon_key{};
    bool operator==(InstalledMod const&) const = default;
};

// The mod's native key: its package id when its code is native; none otherwise.
std::optional<std::string> native_key(InstalledMod const& mod);

struct InstanceModsState {
    std::vector<InstalledMod> mods;
    std::optional<fs::path> instance;
    Notice notice;
    std::uint64_t generation = 0;
    std::uint64_t load_generation = 0;
    bool loading = false;
    bool loaded = false;
    bool seen = false;
    // A switch runs; the rows take no other change meanwhile.
    bool working = false;
    // The registry's ticket of that change: joined where it starts, left as it lands.
    long_jobs::Ticket job;
    // The mods page's install, update or removal was running when the state was last
    // brought up to date; once it ends the list is read again.
    bool busy = false;
    // The rows' measured heights in the tab's virtual list; every new list of mods
    // starts it again.
    ui::ListState list;
    // The names the running reading has come to, shown while it runs.
    std::vector<std::string> reading_names;
    // The number of mods the filter matched and the query it matched them with when the
    // list was last laid out; another pair lays it out anew.
    std::pair<std::size_t, std::string> filter_memo;
    // The instance's mod lists and package files as last looked at, and as they were
    // when the running reading began: a change outside the launcher reads them again.
    std::string keys;
    std::string reading_keys;
};

// `content_busy`: whether the mods page's content operation runs now; its end makes the
// list of an unchanged folder stale, so what it installed or removed shows. `keys`: the
// instance's mod lists and files as they are now (empty for a Minecraft: Java Edition
// instance); a change from the last call reads the list again.
std::optional<std::uint64_t> begin_mods_load(InstanceModsState& state, fs::path const& folder, bool content_busy = false,
                                             std::string keys = {});
// One more name the reading of `generation` has come to; nothing once it is not current.
void apply_read_name(InstanceModsState& state, std::uint64_t generation, std::string name);
// The picture a mod's jar names for itself: Fabric's or Quilt's "icon" (a path, or
// sizes to paths: the largest size's), else Forge's or NeoForge's "logoFile"; read
// from the archive itself, at most 2 MiB; a name holding ".." gives none. None when there is no such picture.
std::optional<std::string> jar_logo(fs::path const& jar);
// A Minecraft: Java Edition instance: the files of `mods` ending in ".jar" or
// ".jar.disabled", named by their mod-browser entry or else by the file. A Varneth
// instance: the mod entries of `mod-browser.json` whose file is a content path (any
// other is left out: nothing outside the content folders is ever touched). Sorted by
// lower-cased name, equal names in reading order. `on_read` hears each mod's name as
// it is read.
std::vector<InstalledMod> read_installed_mods(fs::path const& folder, bool java,
                                              std::function<void(std::string const&)> const& on_read = {});
void accept_reading(InstanceModsState& state, std::uint64_t generation, std::vector<InstalledMod> mods);
// Turns the mod off when it is on and on when it is off: a Java instance's file by its
// ".disabled" name, a Varneth mod by its key in `varneth-mods.txt` (an entry's, else the
// package's own id). No notice once done (the row shows the new state), else the failure.
Notice run_switch_mod(fs::path const& folder, bool java, InstalledMod const& mod);
// Leaves a native mod out of the game: its key (the browser entry's, else the native
// one) leaves the instance's `varneth-mods.txt`, under the folder's install lock (held
// elsewhere: "Wait for the current operation to finish.", nothing changed). The file
// stays. "{name} is off.", else the failure.
Notice run_switch_off_native(fs::path const& folder, InstalledMod const& mod);
// Deletes the file at `key` joined to the content folder. A key that is absolute, holds
// "..", a backslash or NUL is refused and deletes nothing; every folder on the way is
// opened without following a link, so the file deleted is always inside `folder` (a
// link at the end is deleted itself, never what it points to). A file already gone is
// no failure.
Result<void> delete_content_file(fs::path const& folder, std::string_view key);
// Takes the mod out of the instance, under the folder's install lock (held elsewhere:
// "Wait for the current operation to finish.", nothing removed): a mod-browser entry
// through the browser's removal, which also forgets an entry whose file is gone; any
// other mod by deleting its file (and, when it is off, its ".disabled" file).
// "Removed {name}.", else the failure.
Notice run_remove_mod(fs::path const& folder, bool java, InstalledMod const& mod);
// What forgetting the missing mods did: the names kept because their file changed since
// the list was read, the first failure ("{name}: {error}") and how many were forgotten.
struct MissingRemoval {
    std::vector<std::string> kept;
    std::optional<std::string> first_error;
    std::size_t removed = 0;
};
// Forgets the installed-content records of the mods marked missing (only `path`'s when
// given); mods that are not missing or have no record are skipped. The caller holds
// the folder's install lock.
MissingRemoval remove_missing_entries(fs::path const& folder, std::vector<InstalledMod> const& mods,
                                      std::optional<std::string> const& path = std::nullopt);
// Forgets the mod-browser entries of the mods whose file is gone (only `path`'s when
// given), under the folder's install lock (held elsewhere: "Wait for the current
// operation to finish.", nothing forgotten). An entry changed or a file back since the
// list was read is kept. "Missing mods removed: {count}"; any kept one turns it into
// "Kept, as its file changed since the list was read: {mods}" (after the count when some
// went), the first failure ("{name}: {error}") into that alone.
Notice run_remove_missing_mods(fs::path const& folder, std::vector<InstalledMod> const& mods,
                               std::optional<std::string> const& path = std::nullopt);
bool begin_mod_action(InstanceModsState& state);
void apply_mod_action(InstanceModsState& state, Notice notice);

// ---- Saved servers ----

struct SavedServer {
    std::string name;
    std::string address;
    // The picture the server sent the game (PNG bytes) and a key naming those bytes.
    std::optional<std::string> icon{};
    std::string icon_key{};
    bool operator==(SavedServer const&) const = default;
};

// A short key naming a picture's bytes ("bytes:" and their digest), for the window's
// picture store; empty for no bytes.
std::string picture_bytes_key(std::optional<std::string> const& bytes);

struct ServersState {
    std::vector<SavedServer> servers;
    std::optional<std::string> instance;
    // The row whose removal waits for its answer.
    std::optional<std::size_t> confirm_remove;
    // The sentence of the last change that failed.
    std::optional<std::string> notice;
    std::uint64_t generation = 0;
    std::uint64_t load_generation = 0;
    bool loading = false;
    bool loaded = false;
    bool seen = false;
    // The add form is open.
    bool adding = false;
    // Each address's last status answer (none: it didn't answer), and the addresses
    // asked now; both start afresh with another instance.
    std::map<std::string, std::optional<internet::PlayerCount>> pings;
    std::set<std::string> pinging;
};

std::optional<std::uint64_t> begin_servers_load(ServersState& state, std::string const& folder);
// The shown entries of the folder's `servers.dat`; none when it is missing or unreadable.
std::vector<SavedServer> read_saved_servers(fs::path const& folder);
void apply_loaded_servers(ServersState& state, std::uint64_t generation, std::vector<SavedServer> rows);
// Removes the shown entry with this name and address nearest to `index` and saves the
// list; nothing when none matches. An existing list that can't be read is refused with
// "Could not read the server list: {error}" and left as it is: writing over it would
// lose it at the next `servers.dat_old` rotation.
Result<void> run_remove_server(fs::path const& folder, std::size_t index, SavedServer const& server);
// Adds a server after the shown ones, refusing an unreadable list the same way.
Result<void> run_add_server(fs::path const& folder, std::string_view name, std::string_view address);
// The rows are read again; `error` becomes the notice.
void finish_servers_change(ServersState& state, std::optional<std::string> error);

// ---- The game's log ----

struct LogState {
    std::optional<fs::path> file;
    std::vector<std::string> lines;
    std::optional<game_log::LogStamp> stamp;
    std::optional<std::string> error;
    std::uint64_t generation = 0;
    // When the last read started: the log tab looks again every few seconds.
    std::optional<std::chrono::steady_clock::time_point> read_at;
    bool loading = false;
    bool loaded = false;
};

// Binds to the log file; the generation of a read to start when none runs and the file
// was not read yet or `reread` asks for another look.
std::optional<std::uint64_t> begin_log_load(LogState& state, fs::path const& file, bool reread);
void apply_log_tail(LogState& state, std::uint64_t generation, Result<game_log::LogTail> tail);

// Sharing the game's log through the paste service. A shared paste's id and token stay
// until its deletion succeeds, whichever instance shows meanwhile.
struct LogShare {
    bool confirm = false;
    bool sending = false;
    std::optional<internet::LogPaste> shared;
    std::optional<std::string> problem;
};

// The log to share: the game's live output when there is some, else the log file;
// the folders whose players' names are taken out beside the accounts'.
struct LogShareRequest {
    std::optional<std::string> output;
    fs::path file;
    std::vector<fs::path> game_folders;
};
// Reads, cleans (home folder, names, sessions and tokens) and uploads the log.
Result<internet::LogPaste> upload_log(LogShareRequest const& request);

// ---- After a game ----

// The game that just ended may have changed every list: each is read again on the next
// frame (a read under way is dropped where a generation tells it), and the data packs
// shown under a world are read again now, keeping their notice and question.
void reread_after_game(WorldsState& worlds, ServersState& servers, PacksState& packs);
// Another program changed the saved servers: the list is read again on the next frame
// (a read under way is dropped by its generation) and a removal's question closes, as
// its row may have moved.
void reread_servers(ServersState& servers);
// Another program changed the installed content (mods, packs, worlds): each of those
// lists is read again on the next frame, the data packs shown under a world now.
void reread_content(WorldsState& worlds, PacksState& packs, InstanceModsState& mods);

}  // namespace varneth::tab_state
