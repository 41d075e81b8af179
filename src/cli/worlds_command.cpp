// The `worlds` command: an instance's single-player worlds (list, backup, copy, delete)
// and one world's data packs (list, add, remove). The world services do the work; the
// runner finds the instance and the world, calls them and prints. `delete` and the
// data-pack changes print their sentence with `--json` too.
// Thread rule: the main thread.
#include "cli/args.hpp"
#include "cli/runners.hpp"
#include "cli/command.hpp"
#include "cli/output.hpp"

#include <fmt/core.h>

#include <nlohmann/json.hpp>

#include "cli/records.hpp"
#include "game/instances/removal.hpp"
#include "game/worlds/worlds.hpp"

namespace varneth::cli {

namespace {

using nlohmann::ordered_json;
namespace fs = std::filesystem;

ordered_json datapack_json(worlds::DataPack const& pack) {
    return ordered_json{
        {"file", pack.file}, {"description", pack.description}, {"enabled", pack.enabled}, {"path", pack.path.string()}};
}

// The world a subcommand names, in the instance's folder. A subcommand that writes into
// the folder holds it, so a delete of the instance waits for it, or it for the delete
// and then refuses.
struct NamedWorld {
    fs::path game_folder;
    std::optional<instances::InstanceHold> hold;
    worlds::World world;
};

Result<NamedWorld> named_world(Command const& command, bool writes) {
    NamedWorld named;
    named.game_folder = TRY(instance_home_for(command[common_args::instance]));
    if (writes) {
        named.hold = TRY(instances::hold_instance_home(named.game_folder));
    }
    named.world = TRY(worlds::find_world(named.game_folder, command[worlds_args::world]));
    return named;
}

}  // namespace

RunResult run_worlds_list(Command const& command, bool json) {
    auto game_folder = TRY(instance_home_for(command[common_args::instance]));
    auto list = worlds::list_worlds(game_folder);
    if (json) {
        auto array = ordered_json::array();
        for (auto const& world : list) array.push_back(world_json(world));
        TRY(print_json(array));
        return 0u;
    }
    if (list.empty()) {
        print_text(fmt::format("No worlds in {}\n", one_line_text((game_folder / "saves").string())));
        return 0u;
    }
    std::string text;
    for (auto const& world : list) {
        text += fmt::format("{} ({})\n    {}, {}, {:.1f} MB\n", one_line_text(world.name), one_line_text(world.folder),
                            one_line_text(world.mode), one_line_text(world.version.value_or("unknown version")),
                            static_cast<double>(world.size) / 1'000'000.0);
    }
    print_text(text);
    return 0u;
}

// One world's data packs: the command names one world, so no walk over several is offered.
RunResult run_worlds_datapack_list(Command const& command, bool json) {
    auto named = TRY(named_world(command, false));
    auto const& world = named.world;
    auto packs = TRY(worlds::world_datapacks(world.path));
    if (json) {
        auto array = ordered_json::array();
        for (auto const& pack : packs) array.push_back(datapack_json(pack));
        TRY(print_json(array));
        return 0u;
    }
    if (packs.empty()) {
        print_text(fmt::format("No data packs in {}\n", one_line_text(world.name)));
        return 0u;
    }
    std::string text;
    for (auto const& pack : packs) {
        text += fmt::format("  {} {}  {}\n", pack.enabled ? "on " : "off", one_line_text(pack.file),
                            one_line_text(pack.description));
    }
    print_text(text);
    return 0u;
}

RunResult run_worlds_backup(Command const& command, bool json) {
    auto named = TRY(named_world(command, true));
    auto zip = TRY(worlds::backup_world(named.game_folder, named.world, print_left_out_line));
    if (json) {
        TRY(print_json(ordered_json{{"backup", zip.string()}}));
    } else {
        print_text(one_line_text(zip.string()) + "\n");
    }
    return 0u;
}

RunResult run_worlds_copy(Command const& command, bool json) {
    auto named = TRY(named_world(command, true));
    auto copy = TRY(worlds::copy_world(named.world));
    if (json) {
        TRY(print_json(world_json(copy)));
    } else {
        print_text(fmt::format("Copied to {} ({})\n", one_line_text(copy.name), one_line_text(copy.folder)));
    }
    return 0u;
}

RunResult run_worlds_delete(Command const& command, bool) {
    auto named = TRY(named_world(command, true));
    TRY(worlds::trash_world(named.world));
    print_text(fmt::format("{} is in the trash.\n", one_line_text(named.world.name)));
    return 0u;
}

RunResult run_worlds_datapack_add(Command const& command, bool) {
    auto named = TRY(named_world(command, true));
    auto pack = TRY(worlds::add_datapack(named.world.path, *command[worlds_args::file]));
    print_text(fmt::format("Added {} to {}: the game turns it on when the world opens.\n", one_line_text(pack.file),
                           one_line_text(named.world.name)));
    return 0u;
}

RunResult run_worlds_datapack_remove(Command const& command, bool) {
    auto named = TRY(named_world(command, true));
    auto pack = TRY(worlds::find_datapack(named.world.path, command[worlds_args::pack]));
    TRY(worlds::trash_datapack(named.world.path, pack));
    print_text(fmt::format("{} is in the trash.\n", one_line_text(pack.file)));
    return 0u;
}

}  // namespace varneth::cli
