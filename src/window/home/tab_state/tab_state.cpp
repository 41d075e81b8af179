/*
 * Carries the lists and actions of the tabs for worlds, packs, mods, saved servers and the game's
 * log. The begin_ and apply_ functions change a tab's state; the run_ and read_ ones are given
 * folders and values, do the disk work and never see that state. A load is opened by its begin_
 * call and identified by its folder or a generation number, and an answer that no longer matches
 * is dropped. A world, pack or mod action sets `working` first, and its end clears `loaded`, so
 * the next begin_ call reads the list again.
 */
#include "window/home/tab_state/tab_state.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>

#include <fcntl.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "archives/zip_archive.hpp"
#include "base/digest.hpp"
#include "base/env.hpp"
#include "base/relative_path.hpp"
#include "base/files.hpp"
#include "base/text.hpp"
#include "base/unicode.hpp"
#include "content/mod_browser/github/github_bundles.hpp"
#include "content/mod_browser/github/native_records.hpp"
#include "content/mod_browser/installs/installs.hpp"
#include "content/native_mods/notices.hpp"
#include "game/instances/content_toggle.hpp"
#include "game/instances/removal.hpp"
#include "game/game_log/log_text.hpp"
#include "content/shader_api/game_shader_api.hpp"
#include "game/server_list/server_list.hpp"
#include "mod_package/files/install_lock.hpp"
#include "mod_package/files/package_layout.hpp"
#include "mod_package/files/package_picks.hpp"
#include "mod_package/files/package_roots.hpp"
#include "port_pack/jar_info.hpp"
#include "services/i18n/i18n.hpp"

namespace varneth::tab_state {

namespace {

// What a notice says of a switch that failed: turning `name` on, or off.
std::string switch_failed(std::string const& name, bool on) {
    return i18n::tr_with(on ? "Couldn't turn {name} on." : "Couldn't turn {name} off.", {{"name", name}});
}

std::string remove_failed(std::string const& name) { return i18n::tr_with("Couldn't remove {name}.", {{"name", name}}); }

// A world's change that failed: the world in use in a sentence of its own, which says
// what to do; any other failure as `sentence`, with what the service said under it.
Notice world_failure(worlds::World const& world, std::string sentence, std::string error) {
    // The service's error decides between the two notices, so it has to be passed on unchanged.
    if (worlds::is_world_in_use(world, error)) {
        return Notice::error(i18n::tr_with("The world {name} is in use: it is open in the game, or being backed up, copied or "
                                           "moved to the trash. Try again once that is done.",
                                           {{"name", world.name}}));
    }
    return Notice::error(std::move(sentence), std::move(error));
}

// A list's state belongs to one game folder: another folder starts it afresh, keeping
// the generation count so an answer read for the old folder can never pass as new. A
// load starts only when none runs and the list isn't read yet; it is known by the
// generation it returns.
template <class State, class Folder>
std::optional<std::uint64_t> begin_generation_load(State& state, Folder const& folder) {
    // Suppose folder A loads as generation 3 and the tab turns to folder B. The state is wiped but
    // the 3 is carried over, so B loads as 4 and A's late answer, still marked 3, matches nothing.
    // Starting again from 0 could let an old answer pass for a new one.
    if (state.instance != folder) {
        auto generation = state.generation;
        state = State{};
        state.instance = folder;
        state.generation = generation;
    }
    // Safe to call on each frame: without a new folder or a cleared `loaded` it returns nothing
    // and starts nothing.
    if (state.loaded || state.loading) return std::nullopt;
    state.loading = true;
    state.load_generation = ++state.generation;
    return state.load_generation;
}

}  // namespace

Notice Notice::done(std::string text, std::optional<fs::path> backup) {
    return {Kind::Done, std::move(text), std::move(backup)};
}
Notice Notice::error(std::string text, std::string details) {
    return {Kind::Error, std::move(text), std::nullopt, std::move(details)};
}

// ---- Worlds ----

bool begin_worlds_load(WorldsState& state, std::string const& folder) {
    // Worlds carry no generation number; the folder alone ties an answer to its load.
    if (state.instance != folder) {
        state = WorldsState{};
        state.instance = folder;
    }
    if (state.loaded || state.loading) return false;
    state.loading = true;
    return true;
}

void apply_loaded_worlds(WorldsState& state, std::string const& folder, std::vector<worlds::World> list) {
    // An answer for a folder the tab has left is dropped whole, without touching the load now
    // under way.
    if (state.instance != folder) return;
    state.worlds = std::move(list);
    ui::reset_list(state.list);
    state.loaded = true;
    state.loading = false;
}

bool begin_world_action(WorldsState& state, worlds::World const& world) {
    // One action at a time for the whole list. `working` holds the world's folder, which tells
    // which row is busy.
    if (!state.instance || state.working) return false;
    state.working = world.folder;
    state.confirm_trash.reset();
    // The last action's message goes as the new one starts, so it can't be read as the new
    // outcome.
    state.notice = {};
    return true;
}

Notice run_world_action(fs::path const& game_folder, worlds::World const& world, WorldAction action) {
    // A delete of the instance waits for the action, or the action for the delete and
    // then says the instance is gone.
    auto hold = instances::hold_instance_home(game_folder);
    // The hold lasts until the function returns. A failed hold is not reported here but inside
    // each case, so that the player reads the sentence of the action that was asked for.
    switch (action) {
        case WorldAction::Backup: {
            // Called on the spot, the lambda joins two failures, the hold's and the backup's, into
            // one result with a single check after it.
            auto zip = [&]() -> Result<fs::path> {
                if (!hold) return fail(hold.error());
                return worlds::backup_world(game_folder, world);
            }();
            if (!zip) return world_failure(world, i18n::tr_with("Couldn't back up {name}.", {{"name", world.name}}), zip.error());
            return Notice::done(i18n::tr_with("{name} backed up.", {{"name", world.name}}), *zip);
        }
        case WorldAction::Copy: {
            auto copy = [&]() -> Result<worlds::World> {
                if (!hold) return fail(hold.error());
                return worlds::copy_world(world);
            }();
            if (!copy) return world_failure(world, i18n::tr_with("Couldn't copy {name}.", {{"name", world.name}}), copy.error());
            // The name is the copy's own, as copy_world returned it, and not the source world's.
            return Notice::done(i18n::tr_with("Copied to {name}.", {{"name", copy->name}}));
        }
        case WorldAction::Trash: {
            auto trashed = [&]() -> Result<void> {
                if (!hold) return fail(hold.error());
                return worlds::trash_world(world);
            }();
            if (!trashed) {
                return world_failure(world, i18n::tr_with("Couldn't move {name} to the trash.", {{"name", world.name}}),
                                     trashed.error());
            }
            return Notice::done(i18n::tr_with("{name} moved to the trash.", {{"name", world.name}}));
        }
    }
    // Each of the cases above returns, so this is reached only by a value outside them and gives
    // an empty notice.
    return {};
}

void apply_world_action(WorldsState& state, Notice notice) {
    state.working.reset();
    state.job.leave();
    state.notice = std::move(notice);
    // The rows shown stay until the next load replaces them; only the mark that they are current
    // is taken away.
    state.loaded = false;
}

void toggle_world_datapacks(WorldsState& state, fs::path const& world) {
    state.confirm_datapack.reset();
    state.datapacks_notice = {};
    // Asking for the world that is already open closes its list. Another world's list replaces it
    // without a close in between.
    if (state.datapacks_world == world) {
        state.datapacks_world.reset();
        state.datapacks.clear();
        return;
    }
    state.datapacks_world = world;
    // Read here and now, not through a begin and apply pair, so the list is ready when the call
    // returns.
    auto listed = worlds::world_datapacks(world);
    state.datapacks = listed ? std::move(*listed) : std::vector<worlds::DataPack>{};
    if (!listed) state.datapacks_notice = Notice::error(std::string(i18n::tr("Couldn't read this world's data packs.")), listed.error());
}

void reload_world_datapacks(WorldsState& state) {
    if (!state.datapacks_world) return;
    auto listed = worlds::world_datapacks(*state.datapacks_world);
    // A list that can't be read is shown empty with the reason. A good read leaves the notice
    // alone, so the message of an action just done stays visible.
    state.datapacks = listed ? std::move(*listed) : std::vector<worlds::DataPack>{};
    if (!listed) state.datapacks_notice = Notice::error(std::string(i18n::tr("Couldn't read this world's data packs.")), listed.error());
}

Notice run_trash_datapack(fs::path const& world, worlds::DataPack const& pack) {
    // The hold is on the game folder, two levels above the world: "/g/saves/w" gives "/g".
    auto hold = instances::hold_instance_home(world.parent_path().parent_path());
    auto trashed = hold ? worlds::trash_datapack(world, pack) : fail(hold.error());
    if (!trashed) return Notice::error(i18n::tr_with("Couldn't move {name} to the trash.", {{"name", pack.file}}), trashed.error());
    return Notice::done(i18n::tr_with("{name} moved to the trash.", {{"name", pack.file}}));
}

void apply_datapack_action(WorldsState& state, fs::path const& world, Notice notice, std::vector<worlds::DataPack> packs) {
    // The action is over whichever world is open now, so the working mark and the job are released
    // before the world is compared. Returning first would leave the tab busy for good.
    state.working.reset();
    state.job.leave();
    state.confirm_datapack.reset();
    // The player may have opened another world's packs meanwhile; that list must not be replaced
    // by this one.
    if (state.datapacks_world != world) return;
    state.datapacks = std::move(packs);
    state.datapacks_notice = std::move(notice);
}

namespace {

void reread_worlds_and_packs(WorldsState& worlds, PacksState& packs) {
    worlds.loaded = false;
    if (worlds.datapacks_world) {
        // Unlike reload_world_datapacks, a failed read here keeps the old list and says nothing.
        if (auto listed = worlds::world_datapacks(*worlds.datapacks_world)) worlds.datapacks = std::move(*listed);
    }
    packs.loaded = false;
    // Clearing `loading` also disowns a read under way: apply_loaded_packs drops its answer, which
    // may have been gathered before the change.
    packs.loading = false;
}

}  // namespace

void reread_servers(ServersState& servers) {
    servers.loaded = false;
    servers.loading = false;
    // The rows may differ after the new read, so a question about removing one of them is closed.
    servers.confirm_remove.reset();
}

void reread_after_game(WorldsState& worlds, ServersState& servers, PacksState& packs) {
    reread_worlds_and_packs(worlds, packs);
    reread_servers(servers);
}

// Packs, mods and the world list are only marked for a new read; the open world's data packs are
// read at once.
void reread_content(WorldsState& worlds, PacksState& packs, InstanceModsState& mods) {
    reread_worlds_and_packs(worlds, packs);
    mods.loaded = false;
    mods.loading = false;
}

void apply_datapacks_added(WorldsState& state, fs::path const& world, Notice notice, std::vector<worlds::DataPack> packs) {
    // The world is opened first, or the comparison in apply_datapack_action would drop the list of
    // a world the player wasn't looking at.
    state.datapacks_world = world;
    apply_datapack_action(state, world, std::move(notice), std::move(packs));
}

// ---- Packs ----

std::optional<std::uint64_t> begin_packs_load(PacksState& state, fs::path const& folder) {
    return begin_generation_load(state, folder);
}

PackLists read_pack_lists(fs::path const& folder) {
    PackLists lists{packs::read_packs(folder, packs::PackKind::Resource), packs::read_packs(folder, packs::PackKind::Shader)};
    // The game's loader refuses a pack made for a shader API it doesn't serve. Only an
    // answer the folder's game gave counts: while it hasn't said, no pack is called unusable.
    auto game = game_shader_api::shader_api_of_version(folder);
    // Without an answer the lists go back with no pack marked by this check, and a later read can
    // mark them.
    if (!game_shader_api::shader_api_cached()) return lists;
    auto served = game_shader_api::served_shader_apis();
    for (auto& pack : lists.shader) {
        // A pack that states no shader API is left alone, as there is nothing to compare.
        if (!pack.api || std::find(served.begin(), served.end(), *pack.api) != served.end()) continue;
        std::string apis;
        // The served names are joined for the sentence: "a" and "b" become "a, b".
        for (auto const& api : served) apis += (apis.empty() ? "" : ", ") + api;
        pack.problem = i18n::tr_with("Made for shader API {api}: this Varneth serves {apis}.", {{"api", *pack.api}, {"apis", apis}});
    }
    return lists;
}

void apply_loaded_packs(PacksState& state, std::uint64_t generation, PackLists lists) {
    // Both tests are needed. The generation rules out an answer from an earlier load, and
    // `loading` rules out one whose load was called off by an action without a new one having
    // begun.
    if (!state.loading || state.load_generation != generation) return;
    state.loading = false;
    state.resource_packs = std::move(lists.resource);
    state.shader_packs = std::move(lists.shader);
    state.loaded = true;
    // Unlike `loaded`, this stays set when the list is marked for a new read, and goes back only
    // when another folder replaces the state.
    state.seen = true;
}

Notice run_add_packs(fs::path const& folder, std::vector<fs::path> const& files) {
    auto hold = instances::hold_instance_home(folder);
    // The sentence names the first file, and front() on an empty list is undefined, so the failure
    // is reported this way only when there is a file.
    if (!hold && !files.empty()) {
        return Notice::error(
            i18n::tr_with("Couldn't add {name}.", {{"name", base::utf8_lossy(files.front().filename().string())}}), hold.error());
    }
    // The lock is tried, not waited for: another operation on this folder gives the player a
    // message at once. Functions here that take both the hold and the lock take the hold first; a
    // new action should keep that order.
    auto guard = mod_package::files::try_acquire_install_lock(folder);
    if (!guard) return Notice::error(std::string(i18n::tr("Wait for the current operation to finish.")));
    std::string names;
    for (auto const& file : files) {
        auto added = packs::add_pack_file(folder, file);
        if (!added) {
            // The first failure ends the loop. Packs added before it stay in the folder and appear
            // with the next read.
            return Notice::error(i18n::tr_with("Couldn't add {name}.", {{"name", base::utf8_lossy(file.filename().string())}}),
                                 added.error());
        }
        if (!names.empty()) names += ", ";
        names += added->name;
    }
    return Notice::done(i18n::tr_with("Added {names}: turn it on below.", {{"names", names}}));
}

Notice run_switch_pack(fs::path const& folder, packs::InstancePack const& pack) {
    auto hold = instances::hold_instance_home(folder);
    if (!hold) return Notice::error(switch_failed(pack.name, !pack.enabled), hold.error());
    auto guard = mod_package::files::try_acquire_install_lock(folder);
    if (!guard) return Notice::error(std::string(i18n::tr("Wait for the current operation to finish.")));
    // The wanted state is the opposite of what the row showed when it was clicked, not of what the
    // disk says now.
    auto written = packs::write_pack_selection(folder, pack, !pack.enabled);
    if (!written) return Notice::error(switch_failed(pack.name, !pack.enabled), written.error());
    // `pack` still holds the state from before the switch, so an enabled one has just gone off.
    return Notice::done(i18n::tr_with(pack.enabled ? "{name} is off." : "{name} is on.", {{"name", pack.name}}));
}

Notice run_trash_pack(fs::path const& folder, packs::InstancePack const& pack) {
    auto hold = instances::hold_instance_home(folder);
    if (!hold) return Notice::error(i18n::tr_with("Couldn't move {name} to the trash.", {{"name", pack.name}}), hold.error());
    auto guard = mod_package::files::try_acquire_install_lock(folder);
    if (!guard) return Notice::error(std::string(i18n::tr("Wait for the current operation to finish.")));
    // Reached only with both the hold and the lock, which are given back when the function
    // returns.
    auto trashed = packs::trash_pack(folder, pack);
    if (!trashed) return Notice::error(i18n::tr_with("Couldn't move {name} to the trash.", {{"name", pack.name}}), trashed.error());
    return Notice::done(i18n::tr_with("{name} moved to the trash.", {{"name", pack.name}}));
}

bool begin_pack_action(PacksState& state) {
    // False means nothing was marked and the action must not be started, since apply_pack_action
    // clears the mark of whichever action set it.
    if (!state.instance || state.working) return false;
    state.working = true;
    return true;
}

void apply_pack_action(PacksState& state, Notice notice) {
    state.working = false;
    state.job.leave();
    state.notice = std::move(notice);
    state.confirm_trash.reset();
    state.loaded = false;
    // A read that ran beside the action may have seen the folder half changed, so its answer is
    // disowned and a new one can begin.
    state.loading = false;
}

// ---- Installed mods ----

std::optional<std::uint64_t> begin_mods_load(InstanceModsState& state, fs::path const& folder, bool content_busy,
                                             std::string keys) {
    // Looks for the moment an operation ends: `busy` is what the last call saw, `content_busy`
    // what holds now. True followed by false asks for a new read; false followed by true does not.
    if (state.instance == folder && state.busy && !content_busy) {
        state.loaded = false;
        // A reading that ran beside the operation may have missed its end: its answer
        // is dropped and a new one starts.
        state.loading = false;
    }
    // Another folder replaces the whole state below; in the same one, changed lists read again.
    if (state.instance == folder && keys != state.keys) state.loaded = false;
    // The checks above must come first, since they clear the marks this call goes by. What follows
    // must come after it, since a new folder wipes the state and would take `busy` and `keys`
    // along.
    auto generation = begin_generation_load(state, folder);
    state.busy = content_busy;
    state.keys = std::move(keys);
    if (generation) {
        state.reading_names.clear();
        // Remembers the lists as they stood when the read began. `keys` may move on during the
        // read, and accept_reading compares the two.
        state.reading_keys = state.keys;
    }
    return generation;
}

void apply_read_name(InstanceModsState& state, std::uint64_t generation, std::string name) {
    // Names arrive one by one as progress; those of a read that has been replaced are ignored.
    if (state.loading && state.load_generation == generation) state.reading_names.push_back(std::move(name));
}

std::string picture_bytes_key(std::optional<std::string> const& bytes) {
    // No picture and an empty one both give an empty key. Otherwise the key follows the content:
    // equal pictures share one, and a changed picture gets another.
    if (!bytes || bytes->empty()) return {};
    return "bytes:" + base::digest_hex(base::DigestKind::Sha1, *bytes);
}

std::optional<std::string> native_key(InstalledMod const& mod) {
    // An id alone is not enough: a Wasm or content mod gives no key here.
    if (mod.mod_id && mod.code_kind == CodeKind::Native) return mod.mod_id;
    return std::nullopt;
}

namespace {

CodeKind code_kind_of(mod_package::files::CodeKind kind) {
    switch (kind) {
        case mod_package::files::CodeKind::Native: return CodeKind::Native;
        case mod_package::files::CodeKind::Wasm: return CodeKind::Wasm;
        // Content leaves the switch and shares the return below with a value outside the enum.
        case mod_package::files::CodeKind::Content: break;
    }
    return CodeKind::Content;
}

// What the mod's package says of itself: id, code, internals and picture; a package
// that fails its check gives its failure as the notice instead. A file that is gone
// reads as nothing: the row says so itself.
void read_mod_package(fs::path const& file, InstalledMod& mod) {
    std::error_code error;
    // A failed look counts as absent too, because exists() returns false on an error.
    if (!fs::exists(file, error)) return;
    auto package = mod_package::files::check_package_layout(file);
    if (!package) {
        // Only the notice is set, so the id, internals and picture stay empty and the code kind
        // keeps the value it came with.
        mod.notice = package.error();
        return;
    }
    auto const& manifest = package->manifest;
    mod.mod_id = manifest.id;
    mod.code_kind = code_kind_of(mod_package::files::code_kind(manifest));
    for (auto const& internal : manifest.internals) mod.internals.push_back(internal.path);
    mod.icon = package->icon;
    mod.icon_key = picture_bytes_key(mod.icon);
}

}  // namespace

namespace {

// 2 MiB for the picture's bytes and 1 MiB for one metadata file.
constexpr std::size_t k_logo_limit = std::size_t{2} << 20;
constexpr std::size_t k_metadata_limit = std::size_t{1} << 20;

// Fabric's "icon": a path, or an object of sizes to paths, of which the largest size.
// A size is an unsigned 32-bit decimal number, a "+" allowed in front; other keys and
// values that are no text are passed over.
std::optional<std::string> icon_from_json_value(nlohmann::json const& icon) {
    if (icon.is_string()) return icon.get<std::string>();
    if (!icon.is_object()) return std::nullopt;
    std::optional<std::pair<std::uint32_t, std::string>> best;
    for (auto it = icon.begin(); it != icon.end(); ++it) {
        if (!it->is_string()) continue;
        std::string_view key = it.key();
        // One sign is taken off: "+64" reads as 64, while "++64" still starts with a sign and
        // fails below.
        if (key.starts_with('+')) key.remove_prefix(1);
        std::uint32_t size = 0;
        auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), size);
        // The whole key must be a number. "64px" stops at the "p" and is passed over, and so is a
        // number past 32 bits, which sets the error.
        if (key.empty() || error != std::errc() || end != key.data() + key.size()) continue;
        // From {"16": "a.png", "128": "b.png"} this picks "b.png", comparing numbers and not text.
        // When sizes are equal, as with "+64" and "64", the one met later wins.
        if (!best || size >= best->first) best = std::pair(size, it->get<std::string>());
    }
    if (!best) return std::nullopt;
    return best->second;
}

// `logoFile` of a mods.toml, its first line: a quoted value up to the same quote (or the
// line's end), else the text before any "#" comment.
std::optional<std::string> toml_logo(std::string_view text) {
    while (!text.empty()) {
        auto end = text.find('\n');
        auto line = text.substr(0, end);
        // The rest of the text is set before the line is looked at, so each `continue` below moves
        // on and the loop ends.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        auto trimmed = base::trim_white_space(line);
        if (!trimmed.starts_with("logoFile")) continue;
        auto rest = base::trim_white_space(trimmed.substr(std::string_view("logoFile").size()));
        // Refuses longer keys that only begin with the word, such as "logoFileX", where an "X"
        // stands in place of the "=".
        if (!rest.starts_with('=')) continue;
        rest = base::trim_white_space(rest.substr(1));
        if (!rest.empty() && (rest.front() == '"' || rest.front() == '\'')) {
            auto close = rest.find(rest.front(), 1);
            // In "logo.png" with its quotes the closing one stands at 9, so 8 characters are taken
            // from position 1.
            return std::string(rest.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
        }
        return std::string(base::trim_white_space(rest.substr(0, rest.find('#'))));
    }
    return std::nullopt;
}

}  // namespace

// Looks for the logo's name in the Fabric, Quilt and mods.toml metadata, in that order, and
// returns that entry's bytes. Whatever goes wrong on the way gives no logo and never an error, so
// a damaged jar still gets its row.
std::optional<std::string> jar_logo(fs::path const& jar) {
    auto archive = archives::ZipArchive::open(jar);
    if (!archive) return std::nullopt;
    auto const& zip = **archive;
    // A metadata file past its cap, unreadable or not UTF-8 counts as absent.
    auto entry_text = [&](std::string_view name) -> std::optional<std::string> {
        auto index = zip.find(name);
        if (!index) return std::nullopt;
        // One byte beyond the limit is asked for, so the next check can tell a file of exactly 1
        // MiB, which counts, from a larger one.
        auto text = zip.read(*index, k_metadata_limit + 1);
        if (!text || text->size() > k_metadata_limit || !base::is_valid_utf8(*text)) return std::nullopt;
        return std::move(*text);
    };
    std::optional<std::string> logo;
    if (auto fabric = entry_text("fabric.mod.json")) {
        // Parsing with exceptions off turns broken JSON into a discarded value, which is no object
        // and fails the next test.
        auto parsed = nlohmann::json::parse(*fabric, nullptr, false);
        if (parsed.is_object() && parsed.contains("icon")) logo = icon_from_json_value(parsed["icon"]);
    }
    if (!logo) {
        if (auto quilt = entry_text("quilt.mod.json")) {
            auto parsed = nlohmann::json::parse(*quilt, nullptr, false);
            auto const pointer = nlohmann::json::json_pointer("/quilt_loader/metadata/icon");
            // The pointer is checked first, as a level missing on the way would make the const
            // lookup below invalid.
            if (parsed.is_object() && parsed.contains(pointer)) logo = icon_from_json_value(parsed[pointer]);
        }
    }
    // NeoForge's file stands for the older mods.toml wherever a jar carries it, logo or none.
    if (!logo) {
        auto toml = entry_text("META-INF/neoforge.mods.toml");
        if (!toml) toml = entry_text("META-INF/mods.toml");
        if (toml) logo = toml_logo(*toml);
    }
    if (!logo || logo->empty()) return std::nullopt;
    // A name inside the archive, never a path on disk; a leading "/" is the archive's root.
    std::string_view name = *logo;
    while (name.starts_with('/')) name.remove_prefix(1);
    // Two dots anywhere refuse the name, even inside a harmless one such as "a..png".
    if (name.empty() || name.find("..") != std::string_view::npos) return std::nullopt;
    auto index = zip.find(name);
    // The declared size is checked before anything is unpacked, and the read has the same limit,
    // since a declared size is only what the archive says of itself.
    if (!index || zip.declared_size(*index) > k_logo_limit) return std::nullopt;
    auto bytes = zip.read(*index, k_logo_limit);
    if (!bytes || bytes->empty()) return std::nullopt;
    return std::move(*bytes);
}

// A Java folder gets its rows from the files in `mods`, with the installed entries adding titles
// and versions. Otherwise the entries give the rows, and packages that no entry covers are added
// after them. Both ways end in one sort by name. `on_read` may be empty, and is called with each
// name as it is read, before the sort.
std::vector<InstalledMod> read_installed_mods(fs::path const& folder, bool java,
                                              std::function<void(std::string const&)> const& on_read) {
    auto entries = mod_browser::read_installed(folder);
    std::vector<InstalledMod> out;
    if (java) {
        std::error_code error;
        fs::directory_iterator it(folder / "mods", error);
        // The error-code forms don't throw: a `mods` folder that is absent gives no rows, and a
        // failure midway ends the loop with the rows found so far.
        for (; !error && it != fs::directory_iterator(); it.increment(error)) {
            std::error_code type_error;
            if (!it->is_regular_file(type_error)) continue;
            auto file = base::utf8_lossy(it->path().filename().string());
            bool enabled = !file.ends_with(".disabled");
            // "Foo.jar.disabled" becomes "Foo.jar" and off. The suffix has to go before the ".jar"
            // test, or switched-off mods would vanish from the list.
            auto name = enabled ? file : file.substr(0, file.size() - std::string_view(".disabled").size());
            if (!name.ends_with(".jar")) continue;
            InstalledMod mod;
            // The path is that of the switched-on name even when the mod is off. Entries are
            // matched by it, and run_switch_mod and run_remove_mod build on it.
            mod.path = "mods/" + name;
            mod.enabled = enabled;
            auto entry = std::find_if(entries.begin(), entries.end(),
                                      [&](mod_browser::Entry const& e) { return e.file == mod.path; });
            if (entry != entries.end()) {
                mod.name = entry->title;
                mod.version = entry->number;
                mod.entry = *entry;
            } else if (auto info = port_pack::read_jar_info(it->path()); info && !info->name.empty()) {
                // The jar's own metadata names it better than its file does.
                mod.name = info->name;
                mod.version = info->version;
            } else {
                mod.name = name.substr(0, name.size() - std::string_view(".jar").size());
            }
            // Read from the file as it is on disk, with its ".disabled" if it has one.
            mod.icon = jar_logo(it->path());
            mod.icon_key = picture_bytes_key(mod.icon);
            if (on_read) on_read(mod.name);
            out.push_back(std::move(mod));
        }
    } else {
        for (auto const& entry : entries) {
            if (entry.kind != mod_browser::EntryKind::Mod || !mod_browser::is_content_folder(entry.file)) continue;
            // The game plays what `varneth-mods.txt` lists, so that list is the switch; a
            // file that gives no key can't be listed and reads as off.
            auto key = mod_browser::mod_key_from_install_path(entry);
            // Without a key the list is not asked at all.
            bool listed = key && mod_package::files::read_mods_list(folder, *key);
            InstalledMod mod{.path = entry.file,
                             .name = entry.title,
                             .version = entry.number,
                             .entry = entry,
                             .enabled = listed,
                             .missing = false};
            std::error_code gone;
            auto off = mod_browser::disabled_path(folder, entry);
            // A mod that is off may lie under its disabled path, so it counts as missing only when
            // neither file is there.
            mod.missing = !fs::exists(folder / entry.file, gone) && !(off && fs::exists(*off, gone));
            if (!mod.missing) read_mod_package(fs::exists(folder / entry.file, gone) ? folder / entry.file : *off, mod);
            if (on_read) on_read(mod.name);
            out.push_back(std::move(mod));
        }
        // Packages put into the mod folders by hand (or by a build) whose file is no entry's.
        // One whose id an entry also holds does not stand alone: the entry's row switches it.
        std::set<std::string> entry_keys;
        for (auto const& entry : entries) {
            if (auto key = mod_browser::mod_key_from_install_path(entry)) entry_keys.insert(std::move(*key));
        }
        for (auto const& record : mod_browser::github::native_mod_records(folder, entries)) {
            bool package_name = record.key.ends_with(".vmod") || record.key.ends_with(".vnmod");
            // A record counts when it was recognised as a mod package or at least has a package's
            // extension, so a damaged package still gets a row.
            if (!record.is_mod_package && !package_name) continue;
            InstalledMod mod;
            mod.path = record.key;
            mod.name = record.name.empty() ? fs::path(record.key).filename().string() : record.name;
            if (record.package) mod.version = record.package->version;
            // The row's id, switch, note and picture come from this one description, so they agree
            // with each other.
            auto row = mod_package::files::describe_installed_entry(
                folder, mod_browser::github::listed_package_entry(record), native_mods::installed_package_note);
            if (row.kind) mod.code_kind = code_kind_of(*row.kind);
            mod.mod_id = row.key;
            mod.enabled = row.enabled;
            mod.notice = row.note;
            mod.icon = row.icon;
            mod.icon_key = picture_bytes_key(mod.icon);
            mod.internals = record.internals;
            mod.origin = record.origin;
            // A package whose id is also an entry's key keeps its row but is marked as not
            // standing alone.
            mod.stands_alone = !entry_keys.contains(record.id);
            if (on_read) on_read(mod.name);
            out.push_back(std::move(mod));
        }
    }
    std::vector<std::string> keys;
    keys.reserve(out.size());
    // Lowered once per mod instead of at each comparison of the sort.
    for (auto const& mod : out) keys.push_back(base::unicode::lower(mod.name, base::unicode::LowerRules::Root));
    std::vector<std::size_t> order(out.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Positions are sorted, not the mods, which keeps `keys` and `out` in step: names "b" and "A"
    // give the order 1, 0. Being stable, it leaves mods of the same name in the order they were
    // read.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    std::vector<InstalledMod> sorted;
    sorted.reserve(out.size());
    // Each position occurs once in `order`, so no mod is moved from twice.
    for (auto index : order) sorted.push_back(std::move(out[index]));
    return sorted;
}

void accept_reading(InstanceModsState& state, std::uint64_t generation, std::vector<InstalledMod> mods) {
    // An answer is taken only while its own load is still wanted. An action that ended meanwhile
    // has cleared `loading`, and the rows read before it are dropped.
    if (!state.loading || state.load_generation != generation) return;
    state.loading = false;
    state.mods = std::move(mods);
    state.reading_names.clear();
    ui::reset_list(state.list);
    // Lists that changed while it read leave it not current: the next frame reads again.
    state.loaded = state.keys == state.reading_keys;
    state.seen = true;
}

Notice run_switch_mod(fs::path const& folder, bool java, InstalledMod const& mod) {
    // Every change of the instance's mods holds it against a delete, which it never
    // brings back once it is gone.
    auto hold = instances::hold_instance_home(folder);
    if (!hold) return Notice::error(switch_failed(mod.name, !mod.enabled), hold.error());
    // The target is the opposite of what the row showed, and the failure sentences below go by it
    // too.
    bool on = !mod.enabled;
    // A failure reads as the player's sentence, with the file's "{path}: {error}" under it.
    if (java) {
        auto file = fs::path(mod.path);
        // Only a plain file of `mods` is ever renamed.
        if (!mod_browser::is_content_folder(mod.path)) return Notice::error(switch_failed(mod.name, on), mod.path);
        // "mods/Foo.jar" is split into the folder "mods" and the file "Foo.jar". A value coming
        // back is the error; none means the file was switched.
        if (auto failed = instances::set_file_enabled(folder / file.parent_path(), file.filename().string(), on)) {
            return Notice::error(switch_failed(mod.name, on), *failed);
        }
    } else {
        // A Varneth instance's mod is on while its key is in `varneth-mods.txt`; the list
        // changes under the install lock, refused while another operation holds it.
        // A package no entry covers goes by its own id too, the way its on state is read,
        // rather than by a renamed file.
        auto key = mod.entry ? mod_browser::mod_key_from_install_path(*mod.entry) : mod.mod_id;
        // Without a key there is nothing to write into the list, so the file's path is given as
        // the detail.
        if (!key) return Notice::error(switch_failed(mod.name, on), mod.path);
        auto guard = mod_package::files::try_acquire_install_lock(folder);
        if (!guard) return Notice::error(std::string(i18n::tr("Wait for the current operation to finish.")));
        // The lock is taken again by the list's own change on this same thread.
        auto change = on ? mod_browser::ModsListChange::Add : mod_browser::ModsListChange::Remove;
        if (auto switched = mod_browser::update_mods_list(folder, {*key}, change); !switched) {
            return Notice::error(switch_failed(mod.name, on), switched.error());
        }
    }
    // Done, the message line is cleared: the row read again shows the switch's new place.
    return Notice{};
}

// Switches off whatever the row showed, so using it on a mod that is already off never turns it
// on.
Notice run_switch_off_native(fs::path const& folder, InstalledMod const& mod) {
    auto hold = instances::hold_instance_home(folder);
    if (!hold) return Notice::error(switch_failed(mod.name, false), hold.error());
    auto key = mod.entry ? mod_browser::mod_key_from_install_path(*mod.entry) : std::nullopt;
    // An entry's key comes first; the package's own id is used when there is no entry or it gives
    // no key, and then only for native code.
    if (!key) key = native_key(mod);
    if (!key) return Notice::error(switch_failed(mod.name, false), mod.path);
    auto guard = mod_package::files::try_acquire_install_lock(folder);
    if (!guard) return Notice::error(std::string(i18n::tr("Wait for the current operation to finish.")));
    // The lock is taken again by the list's own change on this same thread.
    auto removed = mod_browser::update_mods_list(folder, {*key}, mod_browser::ModsListChange::Remove);
    if (!removed) return Notice::error(switch_failed(mod.name, false), removed.error());
    return Notice::done(i18n::tr_with("{name} is off.", {{"name", mod.name}}));
}

// Goes down from the game folder one part at a time, each opened relative to the one before. For
// "mods/a/b.vmod" it opens "mods", then "a", then deletes "b.vmod" there. Swapping a folder on the
// way for a link therefore can't lead the delete elsewhere. A file that is already gone counts as
// deleted.
Result<void> delete_content_file(fs::path const& folder, std::string_view key) {
    auto relative = base::RelativePath::parse(key);
    if (!relative) return fail(relative.error());
    auto parts = fs::path(relative->text());
    base::UniqueFd dir(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!dir) return fail("{}: {}", folder.string(), std::strerror(errno));
    for (auto const& part : parts.parent_path()) {
        // O_NOFOLLOW makes a link among the folders fail the open instead of being followed. The
        // game folder itself is opened without it and may be a link.
        base::UniqueFd next(::openat(dir.get(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next) {
            // If a folder on the way is absent, the file can't be there either, and that is
            // success.
            if (errno == ENOENT) return {};
            return fail("{}: {}", (folder / parts).string(), std::strerror(errno));
        }
        dir = std::move(next);
    }
    // With no flags unlinkat removes a file, or a link itself and not its target, and refuses a
    // folder.
    if (::unlinkat(dir.get(), parts.filename().c_str(), 0) != 0 && errno != ENOENT) {
        return fail("{}: {}", (folder / parts).string(), std::strerror(errno));
    }
    return {};
}

Notice run_remove_mod(fs::path const& folder, bool java, InstalledMod const& mod) {
    auto hold = instances::hold_instance_home(folder);
    if (!hold) return Notice::error(remove_failed(mod.name), hold.error());
    auto guard = mod_package::files::try_acquire_install_lock(folder);
    if (!guard) return Notice::error(std::string(i18n::tr("Wait for the current operation to finish.")));
    // A mod with an entry is removed through the installer's functions, by its project; the others
    // have no entry to drop, so deleting the file is enough.
    if (mod.entry) {
        // The lock is taken again by the browser's removal on this same thread.
        auto removed = java ? mod_browser::installs::remove_java_content(folder, mod.entry->project)
                            : mod_browser::installs::remove_installed(folder, mod.entry->project);
        if (!removed) return Notice::error(remove_failed(mod.name), removed.error());
        // The title comes from the removed entry, which can differ from the name in the row.
        return Notice::done(i18n::tr_with("Removed {name}.", {{"name", removed->title}}));
    }
    if (auto deleted = delete_content_file(folder, mod.path); !deleted) return Notice::error(remove_failed(mod.name), deleted.error());
    if (!mod.enabled) {
        // A mod that is off may lie under either name, so both are deleted. The one that isn't
        // there counts as done.
        if (auto deleted = delete_content_file(folder, mod.path + ".disabled"); !deleted) {
            return Notice::error(remove_failed(mod.name), deleted.error());
        }
    }
    return Notice::done(i18n::tr_with("Removed {name}.", {{"name", mod.name}}));
}

MissingRemoval remove_missing_entries(fs::path const& folder, std::vector<InstalledMod> const& mods,
                                      std::optional<std::string> const& path) {
    MissingRemoval removal;
    for (auto const& mod : mods) {
        // With a `path` just that row is handled, without one each missing row. A row without an
        // entry has nothing to forget.
        if (!mod.missing || !mod.entry || (path && mod.path != *path)) continue;
        // Three outcomes: an error, true for an entry that was dropped, and false for one that was
        // kept.
        auto dropped = mod_browser::installs::forget_missing_entry(folder, *mod.entry);
        if (!dropped) {
            // Only the first error is kept for the notice, and the loop goes on, so one bad entry
            // doesn't hold up the others.
            if (!removal.first_error) removal.first_error = mod.name + ": " + dropped.error();
        } else if (*dropped) {
            ++removal.removed;
        } else {
            removal.kept.push_back(mod.name);
        }
    }
    return removal;
}

Notice run_remove_missing_mods(fs::path const& folder, std::vector<InstalledMod> const& mods,
                               std::optional<std::string> const& path) {
    auto hold = instances::hold_instance_home(folder);
    if (!hold) return Notice::error(std::string(i18n::tr("Couldn't remove the missing mods.")), hold.error());
    auto guard = mod_package::files::try_acquire_install_lock(folder);
    if (!guard) return Notice::error(std::string(i18n::tr("Wait for the current operation to finish.")));
    // The rows were read before the lock was taken, so forget_missing_entry may find that a file
    // has changed since and keep its entry.
    auto removal = remove_missing_entries(folder, mods, path);
    // The failure is said in the player's language; the row's title and the file's own account go under it.
    if (removal.first_error) return Notice::error(std::string(i18n::tr("Couldn't remove the missing mods.")), *removal.first_error);
    auto removed = i18n::tr_with("Missing mods removed: {count}", {{"count", std::to_string(removal.removed)}});
    // A plain success needs no error and nothing kept; an error above takes the place of both the
    // count and the kept names.
    if (removal.kept.empty()) return Notice::done(std::move(removed));
    std::string names;
    for (auto const& name : removal.kept) names += (names.empty() ? "" : ", ") + name;
    auto kept = i18n::tr_with("Kept, as its file changed since the list was read: {mods}", {{"mods", names}});
    // The ones that did go are still counted, on the details line, so the count is not lost behind the kept ones.
    return Notice::error(std::move(kept), removal.removed ? std::move(removed) : std::string());
}

bool begin_mod_action(InstanceModsState& state) {
    // Guards the list as a whole: while one mod is being changed, no other action may begin.
    if (!state.instance || state.working) return false;
    state.working = true;
    return true;
}

void apply_mod_action(InstanceModsState& state, Notice notice) {
    state.working = false;
    state.job.leave();
    state.notice = std::move(notice);
    state.loaded = false;
    // A reading under way may hold the row from before the change, so accept_reading must not take
    // it.
    state.loading = false;
}

// ---- Saved servers ----

std::optional<std::uint64_t> begin_servers_load(ServersState& state, std::string const& folder) {
    return begin_generation_load(state, folder);
}

std::vector<SavedServer> read_saved_servers(fs::path const& folder) {
    std::vector<SavedServer> rows;
    auto list = server_list::load_server_list(folder);
    // A server list that can't be loaded shows as no servers, without an error.
    if (!list) return rows;
    for (auto& server : server_list::visible_servers(*list)) {
        // The key is made before the icon is moved into the row, as a moved-from icon would give a
        // wrong one.
        auto key = picture_bytes_key(server.icon);
        rows.push_back({std::move(server.name), std::move(server.address), std::move(server.icon), std::move(key)});
    }
    return rows;
}

void apply_loaded_servers(ServersState& state, std::uint64_t generation, std::vector<SavedServer> rows) {
    if (!state.loading || state.load_generation != generation) return;
    state.loading = false;
    state.servers = std::move(rows);
    // Set even for an empty answer, so a folder without servers isn't read again on each call.
    state.loaded = true;
    state.seen = true;
}

// The row is looked up again by name and address, because the list may have changed since it was
// drawn. `index` only decides between equal rows: with 4 clicked and matches now at 1 and 3, the
// distances are 3 and 1, and 3 is removed.
Result<void> run_remove_server(fs::path const& folder, std::size_t index, SavedServer const& server) {
    return server_list::change_server_list(folder, [&](std::vector<core::NbtCompound>& list) -> Result<void> {
        auto shown = server_list::visible_servers(list);
        std::optional<std::size_t> nearest;
        for (std::size_t i = 0; i < shown.size(); ++i) {
            if (shown[i].name != server.name || shown[i].address != server.address) continue;
            // The larger is taken first because the positions are unsigned and a negative
            // difference would wrap round.
            auto distance = [&](std::size_t at) { return at > index ? at - index : index - at; };
            // On equal distances the strict comparison keeps the earlier match.
            if (!nearest || distance(i) < distance(*nearest)) nearest = i;
        }
        // The server is gone already, which is what was asked for, so the list stays as it is and
        // the call succeeds.
        if (!nearest) return {};
        TRY(server_list::remove_server_entry(list, *nearest));
        return {};
    });
}

Result<void> run_add_server(fs::path const& folder, std::string_view name, std::string_view address) {
    return server_list::change_server_list(folder, [&](std::vector<core::NbtCompound>& list) {
        return server_list::add_server_entry(list, name, address);
    });
}

void finish_servers_change(ServersState& state, std::optional<std::string> error) {
    // Success comes in as no error and so clears an older message as well.
    state.notice = std::move(error);
    state.loaded = false;
    state.loading = false;
    state.confirm_remove.reset();
}

// ---- The game's log ----

std::optional<std::uint64_t> begin_log_load(LogState& state, fs::path const& file, bool reread) {
    // The same rule as for the other lists: another file starts afresh but keeps counting, so the
    // old file's answer can't pass for the new one's.
    if (state.file != file) {
        auto generation = state.generation;
        state = LogState{};
        state.file = file;
        state.generation = generation;
    }
    // `reread` lets a log that was already read be read again, yet never beside a read that is
    // still running.
    if (state.loading || (state.loaded && !reread)) return std::nullopt;
    state.loading = true;
    return ++state.generation;
}

void apply_log_tail(LogState& state, std::uint64_t generation, Result<game_log::LogTail> tail) {
    if (!state.loading || state.generation != generation) return;
    state.loading = false;
    state.loaded = true;
    if (!tail) {
        // The failure takes the place of what was shown: old lines would pass for the
        // log as it is now.
        state.error = tail.error();
        state.lines.clear();
        state.stamp.reset();
        return;
    }
    state.error.reset();
    state.stamp = tail->stamp;
    // Lines replace what is shown and a missing log clears it. For a different kind of answer the
    // old lines stay, while the stamp above is taken over in each case.
    if (tail->kind == game_log::LogTail::Kind::Lines) state.lines = std::move(tail->lines);
    if (tail->kind == game_log::LogTail::Kind::NoLog) state.lines.clear();
}

Result<internet::LogPaste> upload_log(LogShareRequest const& request) {
    std::string text;
    if (request.output) {
        // Output handed over with the request is used as it is, and the file is then not read at
        // all.
        text = *request.output;
    } else {
        auto read = base::read_whole_file(request.file);
        if (!read) return fail(i18n::tr_with("Could not read the log: {error}", {{"error", read.error()}}));
        text = std::move(*read);
    }
    // Worked out from the game folders and passed on, with the home folder, to the step that
    // prepares the text.
    auto names = internet::log_names_to_hide(request.game_folders);
    // Bytes that are no valid UTF-8 are replaced first, then game_log_text does its work, and only
    // its result is uploaded. The raw text must not take a shorter way to the upload.
    return internet::upload_log_paste(game_log::game_log_text(base::utf8_lossy(text), base::home_folder(), names));
}

}  // namespace varneth::tab_state
