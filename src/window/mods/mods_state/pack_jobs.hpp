// The modpacks view's operations over the mods page's state: its lists (the ported packs
// under `ports`, and the instances of other launchers on this computer, looked for once
// in the window's life), the opened pack and its class filter, the import of a Java
// modpack file or an instance folder as a ported pack, the port of a listed pack and the
// two-step removal of a pack. Each long step runs on a worker started through the
// window's `ModsWindow` and answers with a message of `mods_messages.hpp`, which `apply`
// (`mods_jobs.hpp`) lands. A pack job joins the window's long jobs as touching the data
// folder from its start until its answer lands; one runs at a time.
// Thread rule: the window's thread owns `ModsPageState`; workers hold only copies of the
// `ModsWindow`'s functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "services/i18n/i18n.hpp"
#include "window/mods/mods_state/mods_jobs.hpp"
#include "window/mods/mods_state/mods_state.hpp"

namespace varneth::mods_state {

// Runs a pack operation's body so that a crash inside the operation (an exception it let
// escape, not a failure it returned) hands "Something went wrong." to `on_crash` instead
// of ending the program; whatever the body carried is dropped.
template <class Body, class OnCrash>
void guard_operation(Body&& body, OnCrash&& on_crash) {
    try {
        body();
    } catch (...) {
        on_crash(fail("{}", i18n::tr("Something went wrong.")));
    }
}

// The modpacks view's lists: the ported packs, read on a worker while no list is at hand
// or asked for, and once in the window's life the instances of other launchers.
void refresh_pack_lists(ModsPageState& mods, ModsWindow const& window);
// "Open" on a ported pack or on a found instance already imported: the pack's mods list
// starts from its top.
void open_ported_pack(ModsPageState& mods, std::string const& name);
// The opened pack's class filter: the list shows that class (255 all) from its top.
void choose_pack_filter(ModsPageState& mods, std::uint8_t filter);
// Imports a Java modpack file or instance folder as a ported pack on a worker, its
// progress lines into the pack log and its result or failure as the page message.
// Nothing while another pack job runs.
void import_pack_source(ModsPageState& mods, ModsWindow const& window, std::filesystem::path const& path);
// "Import" on a found instance: its folder goes through `import_pack_source`.
void import_found_instance(ModsPageState& mods, ModsWindow const& window, std::size_t index);

// What a port's checks read of the rest of the window at the press: the pack Play is
// starting, and the version the selected instance plays.
struct PortReads {
    std::optional<std::string> starting;
    std::optional<std::string> selected_version;
};
// Port on the opened ported pack: its name once its checks have passed, else none (a
// pack that is starting or being ported says so as the page message; nothing while a
// pack job runs).
std::optional<std::string> pack_to_port(ModsPageState& mods, std::optional<std::string> const& starting);
// The port of the listed pack `name` on a worker, with the user's jars in `own_jars`
// when given, its lines into the pack log and its result as the page message; checked
// again, since a chooser may have stood open meanwhile. The port reads the game's tables
// from the version the selected instance plays when that version is prepared, as the
// terminal's port does; without one it carries without them.
void start_port(ModsPageState& mods, ModsWindow const& window, std::string const& name,
                std::optional<std::filesystem::path> const& own_jars, PortReads const& reads);

// The two-step Remove of a ported pack: the first press arms it, a second on the same
// pack deletes its folder on a worker (only a listed pack, only a folder of `ports`).
void remove_ported_pack_press(ModsPageState& mods, ModsWindow const& window, std::string const& name);
// The same two steps for a modpack installed from Varneth's registry, by its folder name
// (armed as "varneth:{name}"): the second press removes its folder on a worker, and its
// answer asks for the side lists to be read again.
void remove_installed_pack_press(ModsPageState& mods, ModsWindow const& window, std::string const& name,
                                 std::filesystem::path const& folder);

}  // namespace varneth::mods_state
