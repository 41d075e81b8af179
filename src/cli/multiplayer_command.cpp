// The `multiplayer` command: the servers of an instance's Multiplayer list
// (`servers.dat`): list, add, remove. The server-list services do the work; the runner
// finds the instance, calls them and prints. `add` and `remove` print their sentence
// with `--json` too.
// Thread rule: the main thread.
#include "cli/args.hpp"
#include "cli/runners.hpp"
#include "cli/command.hpp"
#include "cli/output.hpp"

#include <fmt/core.h>

#include <nlohmann/json.hpp>

#include "base/text.hpp"
#include "cli/records.hpp"
#include "game/server_list/server_list.hpp"

namespace varneth::cli {

namespace {

using nlohmann::ordered_json;

}  // namespace

RunResult run_multiplayer_list(Command const& command, bool json) {
    auto game_folder = TRY(instance_home_for(command[common_args::instance]));
    // A damaged list is not an empty one: saying "No servers" would be false.
    auto list = server_list::load_server_list(game_folder);
    if (!list) {
        return fail("Could not read the server list: {}", list.error());
    }
    auto rows = server_list::visible_servers(*list);
    if (json) {
        auto array = ordered_json::array();
        for (auto const& row : rows) {
            array.push_back(ordered_json{{"name", row.name}, {"address", row.address}, {"icon", row.icon.has_value()}});
        }
        TRY(print_json(array));
        return 0u;
    }
    if (rows.empty()) {
        print_text(fmt::format("No servers in {}\n", one_line_text((game_folder / "servers.dat").string())));
        return 0u;
    }
    std::string text;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        text += fmt::format("{}. {} ({})\n", i + 1, one_line_text(rows[i].name), one_line_text(rows[i].address));
    }
    print_text(text);
    return 0u;
}

RunResult run_multiplayer_add(Command const& command, bool) {
    auto game_folder = TRY(instance_home_for(command[common_args::instance]));
    auto const& address = command[multiplayer_args::address];
    TRY(server_list::change_server_list(game_folder, [&](std::vector<core::NbtCompound>& list) {
        return server_list::add_server_entry(list, command[multiplayer_args::name].value_or(""), address);
    }));
    print_text(fmt::format("Added {}.\n", one_line_text(base::trim_white_space(address))));
    return 0u;
}

RunResult run_multiplayer_remove(Command const& command, bool) {
    auto game_folder = TRY(instance_home_for(command[common_args::instance]));
    server_list::ServerInfo removed;
    TRY(server_list::change_server_list(game_folder, [&](std::vector<core::NbtCompound>& list) -> Result<void> {
        auto found = TRY(server_list::find_server_entry(list, command[multiplayer_args::server]));
        removed = TRY(server_list::remove_server_entry(list, found.position));
        return {};
    }));
    print_text(fmt::format("Removed {} ({}).\n", one_line_text(removed.name), one_line_text(removed.address)));
    return 0u;
}

}  // namespace varneth::cli
