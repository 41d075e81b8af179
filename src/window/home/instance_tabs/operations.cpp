// The tabs' reads and changes: each starts on the UI thread, runs its file work on a
// worker thread of its own and comes back as a window task that checks it is current.
#include <algorithm>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "game/instances/removal.hpp"
#include "game/instances/screenshots.hpp"
#include "game/releases/launcher_links.hpp"
#include "base/files.hpp"
#include "content/mod_browser/github/native_records.hpp"
#include "content/mod_browser/sources/sources.hpp"
#include "game/server_list/server_list.hpp"
#include "services/data_location/paths.hpp"
#include "window/home/home/home.hpp"
#include "window/kit/instance_pictures/instance_pictures.hpp"
#include "window/home/instance_tabs/instance_tabs.hpp"
#include "services/i18n/i18n.hpp"
#include "window/root/launcher/gpu_probe.hpp"
#include "window/root/launcher/text_fields.hpp"
#include "window/root/launcher/threads.hpp"

namespace varneth::instance_tabs {

namespace {

// Posts `apply` back to the window once `work` has run; a system out of threads runs
// the answer with the refusal instead, in the player's words (the system's own account
// goes to standard error).
template <class Work, class Apply, class Refused>
void in_background(TabsState& tabs, Answers const& answers, Work work, Apply apply, Refused refused) {
    // The worker owns copies of all it uses, since the caller's frame can be gone before it runs.
    // `tabs` isn't captured: the thread never touches it, and `apply` is handed the state again
    // when the window runs the task.
    auto started = launcher::spawn_detached([sender = answers, work = std::move(work), apply]() mutable {
        auto result = work();
        // The result is moved into the task and from there into `apply`, so the task's closure is
        // mutable and good for a single run.
        sender.send(launcher::TabsTask{[result = std::move(result), apply](TabsState& tabs) mutable { apply(tabs, std::move(result)); }});
    });
    // A refusal is answered before in_background returns, on the caller's own thread. Callers
    // therefore set their busy marks before the call; a mark set after it would stay on with no
    // worker left to clear it.
    if (!started) {
        std::fprintf(stderr, "Varneth: %s\n", started.error().c_str());
        refused(tabs, std::string(i18n::tr("Varneth couldn't start the work: the computer has no thread to spare. Try again.")));
    }
}

// The least time between the starts of two timed reads of the same log; ensure_log_loaded measures
// it against `read_at`.
constexpr auto k_log_recheck = std::chrono::seconds(2);

}  // namespace

// The folder's text travels with the answer, so apply_loaded_worlds gets the list together with
// the folder it was read from. When no thread starts, the same folder is answered with an empty
// list.
void ensure_worlds_loaded(TabsState& tabs, Answers const& answers, fs::path const& game_folder) {
    auto folder = game_folder.string();
    if (!tab_state::begin_worlds_load(tabs.worlds, folder)) return;
    in_background(
        tabs, answers, [game_folder] { return worlds::list_worlds(game_folder); },
        [folder](TabsState& l, std::vector<worlds::World> list) { tab_state::apply_loaded_worlds(l.worlds, folder, std::move(list)); },
        [folder](TabsState& l, std::string const&) { tab_state::apply_loaded_worlds(l.worlds, folder, {}); });
}

void start_world_action(TabsState& tabs, Answers const& answers, tab_state::WorldAction action, worlds::World world) {
    // The instance is tested first because it is dereferenced below; begin_world_action then
    // decides whether this world may be worked on now.
    if (!tabs.worlds.instance || !tab_state::begin_world_action(tabs.worlds, world)) return;
    // Joined only after the action has begun, so a click that is turned away takes no job.
    tabs.worlds.job = tabs.jobs.join(long_jobs::Touches::DataFolder);
    // Copied out of the state: the tab may show another instance while the worker is still busy
    // with this one.
    fs::path game_folder = *tabs.worlds.instance;
    in_background(
        tabs, answers, [game_folder, world, action] { return tab_state::run_world_action(game_folder, world, action); },
        [](TabsState& l, tab_state::Notice notice) { tab_state::apply_world_action(l.worlds, std::move(notice)); },
        [](TabsState& l, std::string const& error) { tab_state::apply_world_action(l.worlds, tab_state::Notice::error(error)); });
}

namespace {

// Picks which answer datapack_action gives once its work has run: Yes ends in
// apply_datapacks_added, No in apply_datapack_action. A refused thread ends in
// apply_datapack_action for both.
enum class Reopen : std::uint8_t { No, Yes };

// A data pack's copy or trash runs off the window's thread, as the world's own changes
// do; the world's buttons rest until it answers.
template <class Work>
void datapack_action(TabsState& tabs, Answers const& answers, fs::path world, Reopen reopen, Work work) {
    auto& state = tabs.worlds;
    // One change at a time over the whole tab: a set `working` turns away an action on another
    // world as well as on this one.
    if (!state.instance || state.working) return;
    // Holds the world's folder name, not just a flag: for a world at "saves/Castle" it is
    // "Castle".
    state.working = world.filename().string();
    state.job = tabs.jobs.join(long_jobs::Touches::DataFolder);
    // The change is starting, so a question still open about a data pack is dropped.
    state.confirm_datapack.reset();
    using Outcome = std::pair<tab_state::Notice, std::vector<worlds::DataPack>>;
    // `work` yields just a Notice; the list that goes with it is read here, so that both actions
    // answer with the same pair.
    in_background(
        tabs, answers,
        [world, work = std::move(work)]() -> Outcome {
            auto notice = work();
            // Read after the work and on the same thread, so the list already has the pack that
            // was added or lacks the one that was trashed. It is read after a failed work too.
            auto listed = worlds::world_datapacks(world);
            // A list that can't be read becomes an empty one; the notice of the work itself still
            // reaches the player.
            return {std::move(notice), listed ? std::move(*listed) : std::vector<worlds::DataPack>{}};
        },
        [world, reopen](TabsState& l, Outcome outcome) {
            if (reopen == Reopen::Yes) {
                tab_state::apply_datapacks_added(l.worlds, world, std::move(outcome.first), std::move(outcome.second));
            } else {
                tab_state::apply_datapack_action(l.worlds, world, std::move(outcome.first), std::move(outcome.second));
            }
        },
        [world](TabsState& l, std::string const& error) {
            // Nothing ran, so the data packs shown now are passed back unchanged beside the error.
            tab_state::apply_datapack_action(l.worlds, world, tab_state::Notice::error(error), l.worlds.datapacks);
        });
}

}  // namespace

void add_world_datapacks(TabsState& tabs, Answers const& answers, fs::path world, std::vector<fs::path> files) {
    // The world's packs show under it, so the player sees what arrived.
    if (tabs.worlds.datapacks_world != world) tab_state::toggle_world_datapacks(tabs.worlds, world);
    datapack_action(tabs, answers, world, Reopen::Yes, [world, files] {
        // A delete of the instance waits for the copies, or they for the delete and then
        // say the instance is gone.
        auto hold = instances::hold_instance_home(world.parent_path().parent_path());
        // The second test guards `files.front()` in the message, which needs at least one file.
        if (!hold && !files.empty()) {
            return tab_state::Notice::error(i18n::tr_with("Couldn't add {name} to the world's data packs.",
                                                          {{"name", files.front().filename().string()}}),
                                            hold.error());
        }
        std::string names;
        // Files are taken in order and the first that fails ends the loop. Those copied before it
        // stay in the world, and the reading in datapack_action that follows lists them.
        for (auto const& file : files) {
            // A file that is no data pack is told as such, a copy that failed as that, in the
            // player's language; the world store's own sentence (what the file lacks, why the
            // copy failed) stands under it.
            auto name = file.filename().string();
            if (auto checked = worlds::check_datapack(file); !checked) {
                return tab_state::Notice::error(i18n::tr_with(
                    "{name} is not a data pack the game reads: it needs a pack.mcmeta and a data folder.", {{"name", name}}),
                    checked.error());
            }
            // Copied only after the check passed, so a file that is no data pack leaves nothing in
            // the world.
            auto added = worlds::add_datapack(world, file);
            if (!added) {
                return tab_state::Notice::error(i18n::tr_with("Couldn't add {name} to the world's data packs.", {{"name", name}}),
                                                added.error());
            }
            // The name comes from the store's answer, not from the source path, and can differ
            // from `name`. Two packs read as "a.zip, b.zip".
            names += (names.empty() ? "" : ", ") + added->file;
        }
        return tab_state::Notice::done(
            i18n::tr_with("Added {names}: the game turns it on when the world opens.", {{"names", names}}));
    });
}

void start_datapack_trash(TabsState& tabs, Answers const& answers, fs::path world, worlds::DataPack pack) {
    // World and pack are copied into the work, as the list they came from may be replaced before
    // the thread gets to them.
    datapack_action(tabs, answers, world, Reopen::No, [world, pack] { return tab_state::run_trash_datapack(world, pack); });
}

void start_status_checks(TabsState& tabs, Answers const& answers) {
    auto& state = tabs.saved_servers;
    // Without an instance there is no folder to tie the answers to, so nothing is asked.
    if (!state.instance) return;
    for (auto const& server : state.servers) {
        auto const& address = server.address;
        // Makes repeated calls cheap: an address that was answered or is still being asked is
        // passed over. Two rows with the same address share one question, because the first row
        // marks it before the second is looked at.
        if (state.pings.contains(address) || state.pinging.contains(address)) continue;
        state.pinging.insert(address);
        auto folder = *state.instance;
        // Each address gets a thread of its own, so a slow server doesn't hold back the others'
        // answers.
        in_background(
            tabs, answers, [address] { return internet::server_player_count(address); },
            [folder, address](TabsState& l, std::optional<internet::PlayerCount> count) {
                auto& now = l.saved_servers;
                // Dropped once the tab shows another folder: that list asks its own addresses.
                if (now.instance != folder) return;
                now.pinging.erase(address);
                // A server that gave no count is stored too, as an empty value. The address is
                // then contained in `pings`, and later calls don't ask it again while that entry
                // stands.
                now.pings[address] = count;
            },
            [folder, address](TabsState& l, std::string const&) {
                if (l.saved_servers.instance == folder) l.saved_servers.pings[address] = std::nullopt;
            });
    }
}

void ensure_packs_loaded(TabsState& tabs, Answers const& answers, fs::path const& game_folder) {
    // The generation numbers this one reading and goes back with its answer, which lets
    // apply_loaded_packs tell it from a reading started later. No generation means there is
    // nothing to start.
    auto generation = tab_state::begin_packs_load(tabs.packs, game_folder);
    if (!generation) return;
    in_background(
        tabs, answers, [game_folder] { return tab_state::read_pack_lists(game_folder); },
        [generation = *generation](TabsState& l, tab_state::PackLists lists) {
            tab_state::apply_loaded_packs(l.packs, generation, std::move(lists));
        },
        [generation = *generation](TabsState& l, std::string const&) { tab_state::apply_loaded_packs(l.packs, generation, {}); });
}

void ensure_mods_loaded(TabsState& tabs, Answers const& answers, fs::path const& game_folder, bool java, bool content_busy) {
    // Looked at every frame, so a mod added or removed outside the launcher shows.
    auto keys = java ? std::string() : mod_browser::github::collect_instance_mods(game_folder);
    // The keys are how a change on disk reaches begin_mods_load. A Java instance hands in an empty
    // text, so for it they never differ from one call to the next.
    auto generation = tab_state::begin_mods_load(tabs.instance_mods, game_folder, content_busy, std::move(keys));
    if (!generation) return;
    // Each name read goes to the tab at once, so a long reading shows how far it came.
    auto reading = [sender = answers, generation = *generation](std::string const& name) mutable {
        sender.send(launcher::TabsTask{[generation, name](TabsState& tabs) { tab_state::apply_read_name(tabs.instance_mods, generation, name); }});
    };
    in_background(
        tabs, answers, [game_folder, java, reading]() mutable { return tab_state::read_installed_mods(game_folder, java, reading); },
        [generation = *generation, answers](TabsState& l, std::vector<tab_state::InstalledMod> mods) {
            // The list goes in first; the icons below are asked for from the rows the tab then
            // holds, not from the answer itself.
            tab_state::accept_reading(l.instance_mods, generation, std::move(mods));
            // If a newer reading has begun, the rows in the tab aren't this one's, and that
            // reading will ask for its own icons.
            if (l.instance_mods.load_generation != generation) return;
            std::vector<std::string> ids;
            for (auto const& mod : l.instance_mods.mods) {
                // Only a row with an entry from Modrinth has a project id that service knows. A
                // project listed twice is harmless, as request_project_icons asks for an id once.
                if (mod.entry && mod.entry->source == mod_browser::SourceId::Modrinth) ids.push_back(mod.entry->project);
            }
            request_project_icons(l, answers, ids);
        },
        [generation = *generation](TabsState& l, std::string const&) {
            tab_state::accept_reading(l.instance_mods, generation, {});
        });
}

ModsTarget mods_target(shared_state::Shared const& shared) {
    auto const* entry = home::selected_entry(shared);
    // With no selected entry the first two values are false and `entry` isn't dereferenced. The
    // last is true as soon as the settings hold a time of permission, whatever that time is.
    return {entry != nullptr, entry && entry->java.has_value(), shared.settings.native_mods_allowed_at.has_value()};
}

// Returns a value only when the player must be asked first; in that case nothing has been changed.
// An empty return means the switch was started or turned away.
std::optional<launcher::permission::EnableMod> switch_installed_mod(TabsState& tabs, Answers const& answers, ModsTarget const& target,
                                                                    tab_state::InstalledMod mod) {
    if (!target.selected || !tab_state::begin_mod_action(tabs.instance_mods)) return std::nullopt;
    tabs.instance_mods.job = tabs.jobs.join(long_jobs::Touches::DataFolder);
    // Dereferenced without a test here, so begin_mod_action must return true only while an
    // instance is set. The other mod actions below rely on the same.
    auto folder = *tabs.instance_mods.instance;
    bool java = target.java;
    // Native code switched on for the first time waits for the player's permission;
    // the dialog's answer changes the list and the rows are read again.
    auto key = mod.entry ? mod_browser::mod_key_from_install_path(*mod.entry) : std::nullopt;
    // Only switching on is asked about: a mod that is enabled now goes straight to the worker, and
    // so does one in a Java instance. The question also needs an entry with a key, because the key
    // is what the dialog's answer is about.
    if (!java && mod.entry && key && !mod.enabled && tab_state::native_key(mod) && !target.native_allowed) {
        // Takes back begin_mod_action and the join above. No worker starts on this path, so no
        // answer would come to free the rows or release the job, and the player may leave the
        // dialog open for long.
        tabs.instance_mods.working = false;
        tabs.instance_mods.job.leave();
        return launcher::permission::EnableMod{*key, folder};
    }
    in_background(
        tabs, answers, [folder, java, mod] { return tab_state::run_switch_mod(folder, java, mod); },
        [](TabsState& l, tab_state::Notice notice) { tab_state::apply_mod_action(l.instance_mods, std::move(notice)); },
        [](TabsState& l, std::string const& error) {
            tab_state::apply_mod_action(l.instance_mods, tab_state::Notice::error(error));
        });
    // The outcome arrives later as a notice; the caller has no question to show.
    return std::nullopt;
}

void start_mod_removal(TabsState& tabs, Answers const& answers, ModsTarget const& target, tab_state::InstalledMod mod) {
    // The selection is tested before begin_mod_action, so a call with nothing selected doesn't
    // mark the rows as busy.
    if (!target.selected || !tab_state::begin_mod_action(tabs.instance_mods)) return;
    tabs.instance_mods.job = tabs.jobs.join(long_jobs::Touches::DataFolder);
    auto folder = *tabs.instance_mods.instance;
    bool java = target.java;
    in_background(
        tabs, answers, [folder, java, mod] { return tab_state::run_remove_mod(folder, java, mod); },
        [](TabsState& l, tab_state::Notice notice) { tab_state::apply_mod_action(l.instance_mods, std::move(notice)); },
        [](TabsState& l, std::string const& error) {
            tab_state::apply_mod_action(l.instance_mods, tab_state::Notice::error(error));
        });
}

// Unlike the switch above, this one only turns off, so it needs neither the Java flag nor the
// permission.
void switch_off_left_out(TabsState& tabs, Answers const& answers, ModsTarget const& target, tab_state::InstalledMod mod) {
    if (!target.selected || !tab_state::begin_mod_action(tabs.instance_mods)) return;
    tabs.instance_mods.job = tabs.jobs.join(long_jobs::Touches::DataFolder);
    auto folder = *tabs.instance_mods.instance;
    in_background(
        tabs, answers, [folder, mod] { return tab_state::run_switch_off_native(folder, mod); },
        [](TabsState& l, tab_state::Notice notice) { tab_state::apply_mod_action(l.instance_mods, std::move(notice)); },
        [](TabsState& l, std::string const& error) {
            tab_state::apply_mod_action(l.instance_mods, tab_state::Notice::error(error));
        });
}

fs::path shown_mod_file(fs::path const& base, tab_state::InstalledMod const& mod) {
    auto file = base / mod.path;
    // An enabled mod carries its plain name, and a missing one has no file to look for, so neither
    // touches the disk.
    if (mod.enabled || mod.missing) return file;
    auto off = file;
    // `+=` appends to the file name itself, where `/=` would add a folder level: "mods/a.jar"
    // becomes "mods/a.jar.disabled".
    off += ".disabled";
    std::error_code error;
    // The plain name wins if both files exist, and is also the answer if neither does. The calls
    // with an error code don't throw; a file that can't be looked at counts as absent.
    return !fs::exists(file, error) && fs::exists(off, error) ? off : file;
}

void remove_missing_mods(TabsState& tabs, Answers const& answers) {
    if (!tab_state::begin_mod_action(tabs.instance_mods)) return;
    tabs.instance_mods.job = tabs.jobs.join(long_jobs::Touches::DataFolder);
    auto folder = *tabs.instance_mods.instance;
    // The rows are copied for the worker, so it goes by the list as it stood at the call even if
    // the tab reads a new one meanwhile.
    in_background(
        tabs, answers, [folder, mods = tabs.instance_mods.mods] { return tab_state::run_remove_missing_mods(folder, mods); },
        [](TabsState& l, tab_state::Notice notice) { tab_state::apply_mod_action(l.instance_mods, std::move(notice)); },
        [](TabsState& l, std::string const& error) {
            tab_state::apply_mod_action(l.instance_mods, tab_state::Notice::error(error));
        });
}

namespace {

// A pack's change runs off the window's thread (a trash or a copy can be slow); its
// controls rest until it answers.
template <class Work>
void pack_action(TabsState& tabs, Answers const& answers, Work work) {
    if (!tab_state::begin_pack_action(tabs.packs)) return;
    tabs.packs.job = tabs.jobs.join(long_jobs::Touches::DataFolder);
    // The folder is fixed here and passed to `work`, so the callers below need not know which
    // instance is shown.
    auto folder = *tabs.packs.instance;
    // The closure isn't mutable, so `work` is called as const; a callable that changes its own
    // captures wouldn't compile here.
    in_background(
        tabs, answers, [folder, work = std::move(work)] { return work(folder); },
        [](TabsState& l, tab_state::Notice notice) { tab_state::apply_pack_action(l.packs, std::move(notice)); },
        [](TabsState& l, std::string const& error) { tab_state::apply_pack_action(l.packs, tab_state::Notice::error(error)); });
}

}  // namespace

void toggle_pack(TabsState& tabs, Answers const& answers, packs::InstancePack pack) {
    pack_action(tabs, answers, [pack](fs::path const& folder) { return tab_state::run_switch_pack(folder, pack); });
}

void start_pack_trash(TabsState& tabs, Answers const& answers, packs::InstancePack pack) {
    pack_action(tabs, answers, [pack](fs::path const& folder) { return tab_state::run_trash_pack(folder, pack); });
}

void add_pack_files(TabsState& tabs, Answers const& answers, std::vector<fs::path> files) {
    pack_action(tabs, answers, [files](fs::path const& folder) { return tab_state::run_add_packs(folder, files); });
}

// The links are taken by value and the two needed fields are copied into the work, which outlives
// this call.
void ensure_servers_loaded(TabsState& tabs, Answers const& answers, fs::path const& game_folder, releases::Links links) {
    auto generation = tab_state::begin_servers_load(tabs.saved_servers, game_folder.string());
    if (!generation) return;
    // The official server joins the list once, before the read; an unreadable list is
    // left as it is and its row simply isn't there.
    in_background(
        tabs, answers,
        [game_folder, address = links.official_server, previous = links.official_server_previous] {
            best_effort(server_list::ensure_official_server_entry(game_folder, address, previous));
            return tab_state::read_saved_servers(game_folder);
        },
        [generation = *generation](TabsState& l, std::vector<tab_state::SavedServer> rows) {
            tab_state::apply_loaded_servers(l.saved_servers, generation, std::move(rows));
        },
        [generation = *generation](TabsState& l, std::string const&) {
            tab_state::apply_loaded_servers(l.saved_servers, generation, {});
        });
}

void remove_saved_server(TabsState& tabs, std::size_t index, tab_state::SavedServer server) {
    auto& state = tabs.saved_servers;
    if (!state.instance) return;
    // Runs on the calling thread, with no worker. Both the row's index and its server are passed,
    // so the row can be matched by more than its place in the list.
    auto removed = tab_state::run_remove_server(*state.instance, index, server);
    // An empty optional stands for success; otherwise it carries the text of the failure.
    // save_server_entry reports the same way.
    tab_state::finish_servers_change(state, removed ? std::nullopt : std::optional<std::string>(removed.error()));
}

void toggle_add_server_form(tab_state::ServersState& servers, line_edit::TextFields& fields) {
    servers.notice.reset();
    // std::exchange flips the flag and hands back the old value. A form that was open is now
    // closed and the function is done; one that was closed is now open and goes on to ask for the
    // address field's focus.
    if (std::exchange(servers.adding, !servers.adding)) return;
    (void)fields.field_focus_handle(line_edit::Field::SavedServerAddress);
    fields.pending_focus = line_edit::Field::SavedServerAddress;
}

bool save_server_entry(tab_state::ServersState& servers, line_edit::TextFields& fields) {
    if (!servers.instance) return false;
    // An existing list that can't be read is refused, not written over.
    auto saved = tab_state::run_add_server(*servers.instance, fields.text(line_edit::Field::SavedServerName),
                                           fields.text(line_edit::Field::SavedServerAddress));
    tab_state::finish_servers_change(servers, saved ? std::nullopt : std::optional<std::string>(saved.error()));
    // On a failure the form stays open with what the player typed, so it can be corrected and
    // tried again.
    if (!saved) return false;
    servers.adding = false;
    // Emptied only after a successful save, so the next opening starts with blank fields.
    fields.by_id(line_edit::Field::SavedServerName).set_text("");
    fields.by_id(line_edit::Field::SavedServerAddress).set_text("");
    return true;
}

void ensure_screenshots_loaded(TabsState& tabs, Answers const& answers, fs::path const& game_folder) {
    auto& state = tabs.screenshots;
    auto folder = instances::screenshots_dir(game_folder);
    // A change of folder drops the old shots and the open viewer at once. `screenshots_loading`
    // lies outside this state and survives, so a reading still under way remains known.
    if (state.folder != folder) {
        state = screenshot_viewer::ScreenshotsState{};
        state.folder = folder;
    }
    // One reading at a time. If the folder changes from A to B during A's reading, B waits; A's
    // answer clears the flag and is dropped, and the next call starts B's.
    if (state.screenshots_loaded || tabs.screenshots_loading) return;
    tabs.screenshots_loading = true;
    auto convert = [game_folder] {
        std::vector<screenshot_viewer::Screenshot> shots;
        for (auto const& shot : instances::list_screenshots(game_folder)) {
            // The file's time comes in two parts: 100 seconds and 500000000 nanoseconds make 100.5
            // seconds after the epoch. The cast is needed where the system clock ticks more
            // coarsely than a nanosecond, as chrono won't shorten a duration by itself.
            auto when = std::chrono::system_clock::time_point(std::chrono::seconds(shot.modified_seconds)) +
                        std::chrono::duration_cast<std::chrono::system_clock::duration>(
                            std::chrono::nanoseconds(shot.modified_nanoseconds));
            shots.push_back({shot.path, shot.name, when});
        }
        return shots;
    };
    // When no thread starts, only the loading flag is cleared; the shots still count as not
    // loaded, so a later call tries again.
    in_background(
        tabs, answers, convert,
        [folder](TabsState& l, std::vector<screenshot_viewer::Screenshot> shots) {
            // Cleared before the folder is compared, or a dropped answer would block every later
            // reading.
            l.screenshots_loading = false;
            if (l.screenshots.folder != folder) return;
            l.screenshots.screenshots = std::move(shots);
            l.screenshots.screenshots_loaded = true;
            // Shots gone meanwhile: the open viewer moves to the new last one, and closes
            // only when none is left.
            auto& index = l.screenshots.index;
            auto count = l.screenshots.screenshots.size();
            // Must come before the next line: with no shots, `count - 1` would wrap to a huge
            // unsigned number. With 3 shots left, an index of 4 becomes 2.
            if (index && count == 0) index.reset();
            if (index) index = std::min(*index, count - 1);
        },
        [](TabsState& l, std::string const&) { l.screenshots_loading = false; });
}

namespace {

// An upload's answer: the paste's link, or why it failed.
void apply_log_share(TabsState& tabs, Result<internet::LogPaste> paste) {
    // Handles both the worker's answer and a refused thread, which share_log wraps as a failure,
    // so `sending` is cleared on each path.
    auto& share = tabs.console.share;
    share.sending = false;
    if (!paste) {
        // Only the problem is set; a paste shared earlier keeps its link.
        share.problem = paste.error();
        return;
    }
    share.problem.reset();
    share.shared = std::move(*paste);
}

// A deletion's answer. The id and token stay until the service has let the paste go.
void apply_log_unshare(TabsState& tabs, Result<void> deleted) {
    auto& share = tabs.console.share;
    share.sending = false;
    if (!deleted) {
        share.problem = deleted.error();
        return;
    }
    share.shared.reset();
}

}  // namespace

void share_log(TabsState& tabs, Answers const& answers, fs::path const& game_folder, std::deque<std::string> const& launch_log) {
    auto& share = tabs.console.share;
    // The question is closed even if an upload is already running and this call does nothing more.
    share.confirm = false;
    if (share.sending) return;
    tab_state::LogShareRequest request;
    // With no launch output the field is left unset, which is not the same as an empty text.
    if (!launch_log.empty()) {
        std::string output;
        // Every line gets its own line end, the last one too: "a" and "b" become "a\nb\n".
        for (auto const& line : launch_log) output += line + "\n";
        request.output = std::move(output);
    }
    request.file = game_folder / "logs" / "latest.log";
    request.game_folders = {game_folder, data_location::varneth_home()};
    // Set before the worker is started: a refused thread calls apply_log_share inside
    // in_background, and setting the flag afterwards would leave it on.
    share.sending = true;
    share.problem.reset();
    in_background(
        tabs, answers, [request = std::move(request)] { return tab_state::upload_log(request); }, apply_log_share,
        [](TabsState& l, std::string const& error) { apply_log_share(l, fail(error)); });
}

void unshare_log(TabsState& tabs, Answers const& answers) {
    auto& share = tabs.console.share;
    // Needs a paste to delete and no upload or deletion under way, since both use the same
    // `sending` flag.
    if (share.sending || !share.shared) return;
    share.sending = true;
    share.problem.reset();
    // The paste is copied for the worker while `shared` keeps the original, so a failed deletion
    // can be tried again.
    in_background(
        tabs, answers, [paste = *share.shared] { return internet::delete_log_paste(paste); }, apply_log_unshare,
        [](TabsState& l, std::string const& error) { apply_log_unshare(l, fail(error)); });
}

fs::path console_folder(play_flow::Play const& playing, fs::path const& selected_folder) {
    // The folder of the game last played goes before the selected one, so the console stays with
    // that game when the player selects another instance.
    return playing.last_game_folder().value_or(selected_folder);
}

void ensure_log_loaded(TabsState& tabs, Answers const& answers, fs::path const& game_folder, ui::TimePoint now) {
    auto& state = tabs.console.log;
    auto file = game_folder / "logs" / "latest.log";
    // True once two seconds have passed: after a read at 10.0, a call at 11.5 gives false and one
    // at 12.0 gives true. Before the first read it is false, and begin_log_load has only the file
    // to go by.
    bool reread = state.read_at && now - *state.read_at >= k_log_recheck;
    auto generation = tab_state::begin_log_load(state, file, reread);
    if (!generation) return;
    // Counts from the start of the read, not from its answer.
    state.read_at = now;
    // Copied on this thread, because `state` belongs to the window; the worker hands the copy to
    // read_log_tail.
    auto stamp = state.stamp;
    in_background(
        tabs, answers, [file, stamp] { return game_log::read_log_tail(file, stamp); },
        [generation = *generation](TabsState& l, Result<game_log::LogTail> tail) {
            tab_state::apply_log_tail(l.console.log, generation, std::move(tail));
        },
        [generation = *generation](TabsState& l, std::string const& error) {
            tab_state::apply_log_tail(l.console.log, generation, fail(error));
        });
}

void track_row_hover(TabsState& tabs, std::string const& row_id, bool hovered) {
    if (hovered) {
        // Only one row is held as hovered, so entering a row replaces the one before it.
        tabs.hovered_row = row_id;
    } else if (tabs.hovered_row == row_id) {
        // Cleared only by the row that is still recorded. If the pointer goes from A to B and B's
        // entry arrives before A's leaving, A no longer matches and B stays hovered.
        tabs.hovered_row.reset();
    }
}

std::vector<glass_ui::HomeTabItem> home_tab_entries(shared_state::Shared const& shared, play_flow::Play const& playing,
                                                    TabsState const& tabs) {
    std::vector<glass_ui::HomeTabItem> items{{HomeTab::Overview, false, 0}};
    auto const* entry = home::selected_entry(shared);
    // With nothing selected the Overview stands alone.
    if (!entry) return items;
    // A Java instance without a loader gets no Mods tab; one with a loader does, and so does an
    // entry that isn't Java.
    if (!entry->java || entry->java->loader) {
        items.push_back({HomeTab::Mods, tabs.instance_mods.seen, tabs.instance_mods.mods.size()});
    }
    // From here on the second value says whether the list has been read and the third how long it
    // is, so a count of 0 can be told from one not yet known.
    items.push_back({HomeTab::Worlds, tabs.worlds.loaded, tabs.worlds.worlds.size()});
    items.push_back({HomeTab::Multiplayer, tabs.saved_servers.seen, tabs.saved_servers.servers.size()});
    items.push_back({HomeTab::Packs, tabs.packs.seen, tabs.packs.resource_packs.size()});
    // Both pack tabs use the same flag, since read_pack_lists answers for both lists in one go.
    items.push_back({HomeTab::Shaders, tabs.packs.seen, tabs.packs.shader_packs.size()});
    auto shots = tabs.screenshots.screenshots.size();
    // The glass palette shows this tab even with no shots; the others wait until there is one.
    if (shared.palette.glass || shots != 0) {
        items.push_back({HomeTab::Screenshots, tabs.screenshots.screenshots_loaded, shots});
    }
    // The game folder's last log counts too: the console shows it when this run started no game.
    if (!playing.launch_log().empty() || playing.running_game() || !tabs.console.log.lines.empty()) {
        items.push_back({HomeTab::Console, false, 0});
    }
    return items;
}

}  // namespace varneth::instance_tabs

namespace varneth::instance_tabs {

fs::path project_icons_file(fs::path const& launcher_home) {
    return launcher_home / "mod-browser" / "project-icons.json";
}

std::map<std::string, std::string> read_project_icons(std::string_view text) {
    std::map<std::string, std::string> out;
    // With exceptions switched off, broken text gives a discarded value, which isn't an object and
    // so ends as an empty map.
    auto parsed = nlohmann::json::parse(text, nullptr, false);
    if (!parsed.is_object()) return out;
    for (auto it = parsed.begin(); it != parsed.end(); ++it) {
        // One value that isn't text discards the whole file, entries already read included: {"a":
        // "x", "b": 3} gives an empty map, not just "a".
        if (!it->is_string()) return {};
        out.emplace(it.key(), it->get<std::string>());
    }
    return out;
}

std::string project_icons_path(std::vector<std::string> const& ids) {
    auto list = nlohmann::json::array();
    // Ids past the limit are left out of the address without notice. For A and B the list is
    // dumped as ["A","B"] before it is encoded.
    for (std::size_t i = 0; i < ids.size() && i < k_icons_per_request; ++i) list.push_back(ids[i]);
    return "/projects?ids=" + mod_browser::sources::percent_encode_unreserved(list.dump());
}

std::map<std::string, std::string> project_icons_of(nlohmann::json const& answer) {
    std::map<std::string, std::string> out;
    if (!answer.is_array()) return out;
    for (auto const& project : answer) {
        if (!project.is_object()) continue;
        auto id = project.find("id");
        auto url = project.find("icon_url");
        // A project without a picture may have a null `icon_url`; that isn't a string, so it is
        // skipped. The type tests must come before get_ref, which throws on another type.
        if (id == project.end() || url == project.end() || !id->is_string() || !url->is_string()) continue;
        if (id->get_ref<std::string const&>().empty() || url->get_ref<std::string const&>().empty()) continue;
        // If an id comes twice, the later picture wins.
        out[id->get<std::string>()] = url->get<std::string>();
    }
    return out;
}

std::map<std::string, std::string> fetch_modrinth_icons(std::vector<std::string> const& ids) {
    auto answer = mod_browser::sources::modrinth_get(project_icons_path(ids));
    // A failed request looks the same as an answer without pictures: an empty map. It waits for
    // the network, so it is run on a worker.
    if (!answer) return {};
    return project_icons_of(*answer);
}

void request_project_icons(TabsState& tabs, Answers const& answers, std::vector<std::string> const& ids) {
    auto home = data_location::launcher_home();
    if (!tabs.project_icons_loaded) {
        // Set before the read, so a missing or unreadable file is tried once and not at every
        // request.
        tabs.project_icons_loaded = true;
        // The limit passed is 16 << 20, or 16777216 bytes. This has to come before the loop below,
        // which skips the ids the file already knows.
        auto text = base::read_whole_file(project_icons_file(home), std::size_t{16} << 20);
        if (text) tabs.project_icons = read_project_icons(*text);
    }
    std::vector<std::string> wanted;
    for (auto const& id : ids) {
        // `insert` reports false for an id asked for earlier, which also catches one that appears
        // twice in `ids`. An id with a known picture is skipped before it is marked as asked for.
        if (tabs.project_icons.contains(id) || !tabs.project_icons_requested.insert(id).second) continue;
        wanted.push_back(id);
    }
    // Beyond the first hundred, the ids stay asked for: their rows keep their own pictures.
    if (wanted.empty()) return;
    in_background(
        tabs, answers,
        [wanted] { return fetch_modrinth_icons(wanted); },
        [home](TabsState& l, std::map<std::string, std::string> found) {
            // Nothing new, so the file isn't written again.
            if (found.empty()) return;
            // Added to the pictures already known; the file written below then holds them all, not
            // just this answer's.
            for (auto& [id, url] : found) l.project_icons[id] = std::move(url);
            auto file = project_icons_file(home);
            std::error_code ignored;
            // The folder must exist before the write. A failure here or in the write only means
            // the pictures aren't kept on disk; the tab has them already.
            fs::create_directories(file.parent_path(), ignored);
            best_effort(base::write_file_atomic(file, nlohmann::json(l.project_icons).dump()));
        },
        [](TabsState&, std::string const&) {});
}

namespace {

// The store's picture for `key`, or null while it is decoded and for one that can't be
// read; either way the frame asks for it, so the page's update starts the decoding.
picture_store::Picture ask_picture(TabsState const& tabs, PictureAsks& asks, picture_store::PictureKey key,
                                   std::function<picture_store::Picture()> decode) {
    // Only looks: the tabs are const while a frame is drawn. That the picture was used is noted
    // later, by `find` in start_asked_pictures.
    auto found = tabs.tab_pictures.peek(key);
    // Asked for even when it was found, so a picture on screen keeps being marked as used. The key
    // is moved here, hence after the peek.
    asks.asks.push_back({std::move(key), std::move(decode)});
    // A found picture can itself be null, which is how a failed decoding is remembered.
    return found ? *found : nullptr;
}

}  // namespace

void start_asked_pictures(TabsState& tabs, Answers const& answers, PictureAsks asks) {
    auto& store = tabs.tab_pictures;
    for (auto& ask : asks.asks) {
        // Decoded already: now used. Else its answer goes in on the UI thread and the
        // frame after draws it.
        if (store.find(ask.key, picture_store::Clock::now())) continue;
        // A key that `begin` turns down gets no second worker, which matters because the same
        // picture is asked for again in each frame until its answer is in.
        if (!store.begin(ask.key)) continue;
        // Either end puts something under the key: the decoded picture, or null when no thread
        // could be started.
        in_background(
            tabs, answers, [decode = std::move(ask.decode)] { return decode(); },
            [key = ask.key](TabsState& l, picture_store::Picture picture) {
                l.tab_pictures.put(key, std::move(picture), picture_store::Clock::now());
            },
            [key = ask.key](TabsState& l, std::string const&) { l.tab_pictures.put(key, nullptr, picture_store::Clock::now()); });
    }
}

picture_store::Picture file_picture(TabsState const& tabs, PictureAsks& asks, fs::path const& file, std::uint32_t side) {
    // The side is part of the key, so the same file at 64 and at 128 is kept as two pictures. A
    // side of 0 is decoded as 1.
    return ask_picture(tabs, asks, {file.string(), side}, [file, side] {
        return instance_pictures::prepare_instance_picture(file, instance_pictures::PictureKind::Plain,
                                                           std::max<std::uint32_t>(side, 1), launcher::max_picture_side());
    });
}

picture_store::Picture file_backdrop_picture(TabsState const& tabs, PictureAsks& asks, fs::path const& file) {
    // A backdrop has one size, so the key's side is 0 and a thumbnail never stands in.
    return ask_picture(tabs, asks, {file.string() + "#backdrop", 0}, [file] {
        return instance_pictures::prepare_instance_picture(file, instance_pictures::PictureKind::Backdrop, 0, 0);
    });
}

picture_store::Picture file_cover_picture(TabsState const& tabs, PictureAsks& asks, fs::path const& file, std::uint32_t width,
                                          std::uint32_t height) {
    // The key names the shape too: the same side of another shape is another picture.
    auto key = file.string() + "#cover:" + std::to_string(height);
    // At 320 by 180, "a.png" gets the key "a.png#cover:180" with side 320. The width sits in the
    // side and the height in the text, so both have to match.
    return ask_picture(tabs, asks, {key, width}, [file, width, height] { return picture_store::decode_file_cover(file, width, height); });
}

picture_store::Picture bytes_picture(TabsState const& tabs, PictureAsks& asks, std::string const& key, std::string const& bytes,
                                     std::uint32_t side) {
    // Without a key there is nothing to store the picture under, so it isn't asked for at all.
    if (key.empty()) return nullptr;
    // The bytes are copied for the worker, but the store goes by the key alone: other bytes under
    // the same key and side would still show the picture decoded first.
    return ask_picture(tabs, asks, {key, side}, [bytes, side] { return picture_store::decode_bytes(bytes, side); });
}

}  // namespace varneth::instance_tabs
