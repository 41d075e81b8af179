#include "cli/packs_command.hpp"

#include <fmt/core.h>

#include <nlohmann/json.hpp>

#include "cli/records.hpp"
#include "game/instances/removal.hpp"
#include "game/packs/packs.hpp"

namespace varneth::cli {

namespace {

using nlohmann::ordered_json;
namespace fs = std::filesystem;

packs::PackKind pack_kind(PackKind kind) {
    return kind == PackKind::Shader ? packs::PackKind::Shader : packs::PackKind::Resource;
}

ordered_json pack_json(packs::InstancePack const& pack) {
    return ordered_json{{"kind", pack.kind == packs::PackKind::Shader ? "shader" : "resource"},
                        {"file", pack.file_name},
                        {"title", pack.name},
                        {"description", pack.description},
                        {"enabled", pack.enabled},
                        {"path", pack.path.string()}};
}

RunResult run_list(fs::path const& game_folder, std::optional<PackKind> only, bool json) {
    std::vector<packs::PackKind> kinds{packs::PackKind::Resource, packs::PackKind::Shader};
    if (only) kinds = {pack_kind(*only)};
    std::string text;
    auto array = ordered_json::array();
    for (auto kind : kinds) {
        auto list = packs::read_packs(game_folder, kind);
        text += fmt::format("{}:\n", packs::pack_folder_name(kind));
        if (list.empty()) text += "    none\n";
        for (auto const& pack : list) {
            array.push_back(pack_json(pack));
            auto state = pack.enabled ? "on " : "off";
            text += pack.name == pack.file_name
                        ? fmt::format("  {} {}\n", state, one_line_text(pack.file_name))
                        : fmt::format("  {} {} ({})\n", state, one_line_text(pack.name), one_line_text(pack.file_name));
        }
    }
    if (json) {
        TRY(print_json(array));
    } else {
        print_text(text);
    }
    return 0u;
}

// The same sentence whether or not the pack already had the asked state.
Result<void> set_pack_enabled(fs::path const& game_folder, packs::PackKind kind, std::string const& text, bool on) {
    auto pack = TRY(packs::find_pack(game_folder, text, kind));
    TRY(packs::write_pack_selection(game_folder, pack, on));
    print_text(fmt::format("{} is {}.\n", one_line_text(pack.name), on ? "on" : "off"));
    return {};
}

}  // namespace

RunResult run_packs_command(Command const& command, bool json) {
    auto game_folder = TRY(instance_home_for(command.text("instance")));
    auto const& subcommand = command.path().back();
    if (subcommand == "add") {
        auto hold = TRY(instances::hold_instance_content(game_folder));
        auto pack = TRY(packs::add_pack_file(game_folder, *command.path("file")));
        if (json) {
            TRY(print_json(pack_json(pack)));
        } else {
            print_text(fmt::format("Added {} to {} (off).\n", one_line_text(pack.file_name), packs::pack_folder_name(pack.kind)));
        }
        return 0u;
    }
    if (subcommand == "list") {
        return run_list(game_folder, command.word<PackKind>("kind"), json);
    }
    // A change of the instance's packs waits for any other change of its content, in
    // this process or another, as installs and removals of mods do, and for a delete of
    // the instance, which it never writes into once it is gone.
    auto hold = TRY(instances::hold_instance_content(game_folder));
    auto kind = pack_kind(command.word<PackKind>("kind").value_or(PackKind::Resource));
    if (subcommand == "remove") {
        auto pack = TRY(packs::find_pack(game_folder, command.required_text("pack"), kind));
        TRY(packs::trash_pack(game_folder, pack));
        print_text(fmt::format("{} is in the trash.\n", one_line_text(pack.file_name)));
        return 0u;
    }
    TRY(set_pack_enabled(game_folder, kind, command.required_text("pack"), subcommand == "on"));
    return 0u;
}

}  // namespace varneth::cli
