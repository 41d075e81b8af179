#include "cli/modpack_command.hpp"

#include <fcntl.h>

#include <fmt/core.h>

#include <nlohmann/json.hpp>

#include "base/files.hpp"
#include "base/json_record.hpp"
#include "base/tree_removal.hpp"
#include "cli/play_command.hpp"
#include "content/mod_browser/installs/installs.hpp"
#include "game/instances/installed_pack.hpp"
#include "game/instances/store.hpp"
#include "services/data_location/paths.hpp"

namespace varneth::cli {

namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

RunResult modpack_list(bool json) {
    auto root = data_location::varneth_home();
    auto ports = TRY(instances::list_ports(root));
    auto packs = TRY(instances::list_installed_packs(root));
    if (ports.empty() && packs.empty()) {
        if (!json) print_text("No modpack imported yet: varneth-launcher modpack import <pack>\n");
        return 0u;
    }
    std::string text;
    for (auto const& port : ports) {
        // FIXME: the coverage lines of an imported pack come with pack porting's reports.
        if (json) {
            TRY(print_json(ordered_json{{"pack", port.name}, {"name", port.display_name}}));
        } else {
            text += fmt::format("{}  ({})\n", port.display_name, port.name);
        }
    }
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
            text += fmt::format("{} {}  ({}, from Varneth's registry)\n  {}\n", pack.name, pack.version, folder.name, mods);
        }
    }
    print_text(text);
    return 0u;
}

// The folder of the pack's name in `varneth-packs` when there is one, else in `ports`.
Result<fs::path> profile_folder(std::string const& name) {
    auto root = data_location::varneth_home();
    auto registry = root / "varneth-packs" / name;
    std::error_code error;
    auto status = fs::status(registry, error);
    if (!error && fs::exists(status)) {
        return registry;
    }
    if (error && error != std::errc::no_such_file_or_directory) {
        return fail("{}: {}", registry.string(), error.message());
    }
    return root / "ports" / name;
}

RunResult modpack_play(Command const& command) {
    auto const& name = command.required_text("pack");
    auto folder = TRY(profile_folder(name));
    auto pack = TRY(instances::read_pack_folder(folder));
    bool registry = folder.parent_path().filename() == "varneth-packs";
    return play_in_foreground({.instance = fmt::format("{}:{}", registry ? "pack" : "port", pack.name),
                               .version = command.text("version")});
}

RunResult modpack_remove(Command const& command) {
    auto const& name = command.required_text("pack");
    auto folder = TRY(profile_folder(name));
    if (folder.parent_path().filename() != "ports") {
        return fail("{} is not an imported pack", folder.string());
    }
    TRY(instances::read_pack_folder(folder));
    TRY(base::remove_tree_at(AT_FDCWD, folder.string(), folder));
    return 0u;
}

}  // namespace

RunResult run_modpack_command(Command const& command, bool json) {
    auto sub = command.path().size() > 1 ? command.path()[1] : std::string("list");
    if (sub == "play") return modpack_play(command);
    if (sub == "remove") return modpack_remove(command);
    if (sub == "import") return fail("{}", mod_browser::installs::k_import_missing);
    if (sub == "port") return fail("{}", mod_browser::installs::k_carry_missing);
    return modpack_list(json);
}

}  // namespace varneth::cli
