#include "cli/modpack_command.hpp"
#include "cli/args.hpp"
#include "cli/runners.hpp"

#include <sys/stat.h>

#include <fmt/core.h>

#include <cerrno>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "base/files.hpp"
#include "base/json_record.hpp"
#include "base/text.hpp"
#include "cli/play_command.hpp"
#include "cli/records.hpp"
#include "content/mod_browser/install_texts.hpp"
#include "content/mod_browser/installs/installs.hpp"
#include "content/port/runs/port_runs.hpp"
#include "game/instances/installed_pack.hpp"
#include "game/instances/lookup.hpp"
#include "game/instances/store.hpp"
#include "game/instances/installed_version.hpp"
#include "game/versions/prepared_data.hpp"
#include "services/data_location/paths.hpp"
#include "services/i18n/i18n.hpp"

namespace varneth::cli {

namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

}  // namespace

Result<void> print_port_summary(bool json, port::runs::PortSummary const& summary) {
    auto report = (summary.folder / "coverage.md").string();
    auto jars = mod_browser::modpack_jar_summary(summary.jars);
    if (json) {
        return print_json(ordered_json{{"pack", summary.id},
                                       {"name", summary.title()},
                                       {"summary", port::runs::count_files_line(summary)},
                                       {"counts",
                                        {{"not needed", summary.not_needed},
                                         {"not yet", summary.not_yet},
                                         {"partial", summary.partial},
                                         {"ported", summary.ported}}},
                                       {"portable", summary.portable},
                                       {"ported_mods", summary.carried},
                                       {"jars", jars ? ordered_json(*jars) : ordered_json(nullptr)},
                                       {"report", report}});
    }
    auto text = fmt::format("{}  ({})\n  {}\n  {} ported, {} partial, {} not yet, {} not needed\n"
                            "  {} portable, {} carried over, {} data packs for new worlds\n",
                            one_line_text(summary.title()), one_line_text(summary.id),
                            one_line_text(port::runs::count_files_line(summary)), summary.ported,
                            summary.partial, summary.not_yet, summary.not_needed, summary.portable, summary.carried,
                            summary.data_packs);
    if (jars) text += fmt::format("  {}\n", *jars);
    text += fmt::format("  {}\n", report);
    print_text(text);
    return {};
}

RunResult run_modpack_list(Command const&, bool json) {
    auto packs = TRY(instances::list_installed_packs(data_location::varneth_home()));
    auto summaries = TRY(port::runs::list_ports());
    if (summaries.empty() && packs.empty()) {
        if (!json) print_text("No modpack imported yet: varneth-launcher modpack import <pack>\n");
        return 0u;
    }
    for (auto const& summary : summaries) {
        TRY(print_port_summary(json, summary));
    }
    std::string text;
    for (auto const& folder : packs) {
        auto pack = TRY(instances::load_installed_pack(folder.folder));
        if (json) {
            TRY(print_json(ordered_json{{"pack", folder.name},
                                        {"name", pack.name},
                                        {"version", pack.version},
                                        {"source", "varneth"},
                                        {"mods", pack.mods}}));
        } else {
            std::string mods;
            for (auto const& mod : pack.mods) mods += (mods.empty() ? "" : ", ") + mod;
            text += fmt::format("{} {}  ({}, from Varneth's registry)\n  {}\n", one_line_text(pack.name),
                               one_line_text(pack.version), one_line_text(folder.name), one_line_text(mods));
        }
    }
    print_text(text);
    return 0u;
}

RunResult run_modpack_import(Command const& command, bool json) {
    auto input = *command[modpack_args::path];
    // Looked at before the import is announced: a file that isn't there, or a FIFO or a
    // device (which a read would wait on), is named as such, not left to end as the
    // archive reader's "i/o error". A folder is a pack unpacked by hand.
    struct stat info {};
    if (::stat(input.c_str(), &info) != 0) {
        return fail(base::path_error(input, errno));
    }
    if (!S_ISDIR(info.st_mode) && !S_ISREG(info.st_mode)) {
        return fail("{}: not a regular file", input.string());
    }
    auto summary = TRY(port::runs::import_ported_packs(input, stderr_line_sink_shortening({input.string()})));
    TRY(print_port_summary(json, summary));
    return 0u;
}

namespace {

// A pack is a folder's own name: a path in it would reach outside both folders.
Result<void> check_pack_name(std::string const& name) {
    if (name.empty() || name == "." || name.find_first_of("/\\") != std::string::npos ||
        name.find("..") != std::string::npos) {
        return fail("{} is no pack's name: give it as varneth-launcher modpack list shows it.", name);
    }
    return {};
}

// A folder under `varneth-packs` holds an installed modpack when its record reads: a
// folder a failed install left behind does not hide an imported pack of the same name.
bool is_installed_modpack(fs::path const& folder) {
    return instances::load_installed_pack(folder).has_value();
}

Result<fs::path> imported_pack_folder(std::string const& name);

// The folder of the pack a command names: the modpack installed from Varneth's registry
// under that name, else the imported pack in `ports`.
Result<fs::path> ported_pack_folder(std::string const& name) {
    TRY(check_pack_name(name));
    auto registry = data_location::varneth_home() / "varneth-packs" / name;
    if (is_installed_modpack(registry)) {
        return registry;
    }
    return imported_pack_folder(name);
}

bool is_registry_pack(fs::path const& folder) {
    return folder.parent_path().filename() == "varneth-packs";
}

}  // namespace

RunResult run_modpack_play(Command const& command, bool) {
    auto folder = TRY(ported_pack_folder(command[modpack_args::pack]));
    auto pack = TRY(instances::read_pack_folder(folder));
    // The pack plays as the instance the lists show for it, so its launch options and play time count as from Play.
    return play_in_foreground({.instance = fmt::format("{}:{}", is_registry_pack(folder) ? "pack" : "port", pack.name),
                               .version = command[modpack_args::version],
                               .allow_jar_downloads = command[modpack_args::allow_jar_downloads]});
}

namespace {

// The game's own facts folder of the version the ports are for: the one named, else the
// version the selected instance plays. Only a prepared version has one; without it the
// port carries without the game's tables, and says so when a version was named.
std::optional<fs::path> port_game_facts(Command const& command) {
    auto named = command[modpack_args::version];
    std::optional<std::string> version = named;
    if (!version) {
        auto chosen = instances::installed_version_for_instance(instances::current_instance());
        if (chosen) version = std::move(*chosen);
    }
    if (!version) return std::nullopt;
    if (!versions::refresh_prepared_status(*version)) {
        // A version the player named and the port can't use is said, not passed over in silence.
        if (named) {
            stderr_line_sink(i18n::tr_with("{version} is not prepared: the port carries without the game's facts.",
                                           {{"version", *version}}));
        }
        return std::nullopt;
    }
    return versions::version_client_dir(*version);
}

// The imported pack a name stands for: its folder's name, or its name as `list` and
// `import` show it when one pack alone bears it.
Result<fs::path> imported_pack_folder(std::string const& name) {
    auto ports = TRY(port::runs::list_ports());
    for (auto const& port : ports) {
        if (port.id == name) return port.folder;
    }
    std::vector<port::runs::PortSummary const*> named;
    for (auto const& port : ports) {
        if (port.title() == name) named.push_back(&port);
    }
    if (named.size() == 1) return named.front()->folder;
    if (named.size() > 1) {
        std::string folders;
        for (auto const* port : named) folders += (folders.empty() ? "" : ", ") + port->id;
        return fail("{} is the name of {} imported packs: give the folder name of one ({}).", one_line_text(name), named.size(),
                    folders);
    }
    if (ports.empty()) {
        return fail("No imported pack is called {}, and none is imported yet: varneth-launcher modpack import <pack>",
                    one_line_text(name));
    }
    std::string known;
    for (auto const& port : ports) known += fmt::format("{}{} ({})", known.empty() ? "" : ", ", one_line_text(port.title()), port.id);
    return fail("No imported pack is called {}. The imported packs: {}.", one_line_text(name), known);
}

// The imported pack a command that changes one names: a modpack installed from the
// registry under that name is refused, it is none.
Result<fs::path> only_imported_pack(std::string const& name) {
    auto folder = TRY(ported_pack_folder(name));
    if (is_registry_pack(folder)) {
        return fail("{} is not an imported pack", folder.string());
    }
    return folder;
}

}  // namespace

RunResult run_modpack_port(Command const& command, bool json) {
    auto folder = TRY(only_imported_pack(command[modpack_args::pack]));
    auto summary = TRY(port::runs::run_port(
        folder, {.own_jars = command[modpack_args::from], .facts = port_game_facts(command)}, stderr_line_sink));
    TRY(print_port_summary(json, summary));
    return 0u;
}

RunResult run_modpack_remove(Command const& command, bool) {
    // A name no pack has is told as `port` tells it, with the packs there are.
    auto folder = TRY(only_imported_pack(command[modpack_args::pack]));
    // Only a folder that reads as a pack: `ports` also keeps the downloaded pack files.
    TRY(instances::read_pack_folder(folder));
    TRY(port::runs::remove_imported_pack(folder));
    return 0u;
}

}  // namespace varneth::cli
