// The `screenshots` command: the pictures the game took in an instance, listed newest
// first, and one moved to the trash. The screenshot services do the work; `delete`
// prints its sentence with `--json` too.
// Thread rule: the main thread.
#include "cli/args.hpp"
#include "cli/runners.hpp"
#include "cli/command.hpp"
#include "cli/output.hpp"

#include <fmt/core.h>

#include <nlohmann/json.hpp>

#include "base/text.hpp"
#include "cli/records.hpp"
#include "game/instances/screenshots.hpp"

namespace varneth::cli {

namespace {

using nlohmann::ordered_json;

ordered_json screenshot_json(instances::Screenshot const& shot) {
    auto taken_ms = shot.modified_seconds * 1000 + shot.modified_nanoseconds / 1'000'000;
    // JSON holds only UTF-8: a path of other bytes is shown with them replaced.
    return ordered_json{
        {"name", shot.name}, {"path", base::utf8_lossy(shot.path.string())}, {"taken_ms", taken_ms}, {"size", shot.size}};
}

}  // namespace

RunResult run_screenshots_list(Command const& command, bool json) {
    auto game_folder = TRY(instance_home_for(command[common_args::instance]));
    auto shots = instances::list_screenshots(game_folder);
    if (json) {
        auto array = ordered_json::array();
        for (auto const& shot : shots) array.push_back(screenshot_json(shot));
        TRY(print_json(array));
        return 0u;
    }
    if (shots.empty()) {
        print_text(fmt::format("No screenshots in {}\n", instances::screenshots_dir(game_folder).string()));
        return 0u;
    }
    std::string text;
    for (auto const& shot : shots) text += one_line_text(shot.path.string()) + "\n";
    print_text(text);
    return 0u;
}

RunResult run_screenshots_delete(Command const& command, bool) {
    auto game_folder = TRY(instance_home_for(command[common_args::instance]));
    auto shot = TRY(instances::find_screenshot(game_folder, command[screenshots_args::screenshot]));
    TRY(instances::trash_path_with_message(shot));
    print_text(fmt::format("{} is in the trash.\n", one_line_text(shot.name)));
    return 0u;
}

}  // namespace varneth::cli
