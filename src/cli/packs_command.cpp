// The `packs` command: an instance's resource and shader packs (list, add, on, off,
// remove). The pack services do the work; the runner finds the instance and the pack,
// calls them and prints. `on`, `off` and `remove` print their sentence with `--json` too.
// Thread rule: the main thread.
#include "cli/args.hpp"
#include "cli/runners.hpp"
#include "cli/command.hpp"
#include "cli/output.hpp"

#include <fmt/core.h>

#include <nlohmann/json.hpp>

#include "cli/records.hpp"
#include "content/mod_browser/installed_records.hpp"
#include "content/mod_browser/installs/installs.hpp"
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

}  // namespace

RunResult run_packs_list(Command const& command, bool json) {
    auto game_folder = TRY(instance_home_for(command[common_args::instance]));
    auto only = command[packs_args::kind];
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

namespace {

// The pack the text names. Without `--kind` both folders are asked: the pack is found
// in the one that holds it, and a name both hold is refused with the choice to make.
Result<packs::InstancePack> pack_named(Command const& command, fs::path const& game_folder) {
    auto const& text = command[packs_args::pack];
    if (command.given(packs_args::kind)) {
        return packs::find_pack(game_folder, text, pack_kind(*command[packs_args::kind]));
    }
    auto resource = packs::find_pack(game_folder, text, packs::PackKind::Resource);
    auto shader = packs::find_pack(game_folder, text, packs::PackKind::Shader);
    auto resources = (game_folder / packs::pack_folder_name(packs::PackKind::Resource)).string();
    auto shaders = (game_folder / packs::pack_folder_name(packs::PackKind::Shader)).string();
    if (resource && shader) {
        return fail("Both {} and {} hold a pack {}: say which with --kind resource or --kind shader.", resources, shaders,
                    text);
    }
    if (shader) return shader;
    if (resource) return resource;
    return fail("No pack {} in {} or {}", text, resources, shaders);
}

// A pack the mod browser installed is no longer there once it is in the trash: its
// record goes too, so that an install brings it back instead of naming the old file.
Result<void> forget_browser_record(fs::path const& game_folder, packs::InstancePack const& pack) {
    auto file = fmt::format("{}/{}", packs::pack_folder_name(pack.kind), pack.file_name);
    for (auto const& entry : mod_browser::read_installed(game_folder)) {
        if (entry.file == file) TRY(mod_browser::installs::forget_missing_entry(game_folder, entry));
    }
    return {};
}

// The same sentence whether or not the pack already had the asked state.
Result<void> set_pack_enabled(Command const& command, fs::path const& game_folder, bool on) {
    auto pack = TRY(pack_named(command, game_folder));
    TRY(packs::write_pack_selection(game_folder, pack, on));
    print_text(fmt::format("{} is {}.\n", one_line_text(pack.name), on ? "on" : "off"));
    return {};
}

}  // namespace

RunResult run_packs_add(Command const& command, bool json) {
    auto game_folder = TRY(instance_home_for(command[common_args::instance]));
    auto hold = TRY(instances::hold_instance_content(game_folder));
    auto pack = TRY(packs::add_pack_file(game_folder, *command[packs_args::file]));
    if (json) {
        TRY(print_json(pack_json(pack)));
    } else {
        print_text(fmt::format("Added {} to {} (off).\n", one_line_text(pack.file_name), packs::pack_folder_name(pack.kind)));
    }
    return 0u;
}

// A change of the instance's packs waits for any other change of its content, in this
// process or another, as installs and removals of mods do, and for a delete of the
// instance, which it never writes into once it is gone.
RunResult run_packs_remove(Command const& command, bool) {
    auto game_folder = TRY(instance_home_for(command[common_args::instance]));
    auto hold = TRY(instances::hold_instance_content(game_folder));
    auto pack = TRY(pack_named(command, game_folder));
    TRY(packs::trash_pack(game_folder, pack));
    TRY(forget_browser_record(game_folder, pack));
    print_text(fmt::format("{} is in the trash.\n", one_line_text(pack.file_name)));
    return 0u;
}

RunResult run_packs_on(Command const& command, bool) {
    auto game_folder = TRY(instance_home_for(command[common_args::instance]));
    auto hold = TRY(instances::hold_instance_content(game_folder));
    TRY(set_pack_enabled(command, game_folder, true));
    return 0u;
}

RunResult run_packs_off(Command const& command, bool) {
    auto game_folder = TRY(instance_home_for(command[common_args::instance]));
    auto hold = TRY(instances::hold_instance_content(game_folder));
    TRY(set_pack_enabled(command, game_folder, false));
    return 0u;
}

}  // namespace varneth::cli
