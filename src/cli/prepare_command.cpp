#include "cli/prepare_command.hpp"

#include <fmt/core.h>

#include <cstdio>

#include "game/preparation/preparation.hpp"
#include "game/version_store/version_store.hpp"
#include "game/versions/installed_versions.hpp"
#include "cli/play_command.hpp"
#include "game/instances/lookup.hpp"
#include "game/instances/installed_version.hpp"
#include "services/settings/settings_file.hpp"

namespace varneth::cli {

namespace {

Result<std::string> chosen_version(Command const& command) {
    auto instance = instances::current_instance();
    auto given = command.text("version");
    if (!instance.java) {
        return instances::installed_version_for_instance(instance, given ? std::optional<std::string_view>(*given)
                                                                      : std::nullopt);
    }
    return version_store::installed_version_or_hint(given ? std::optional<std::string_view>(*given)
                                                                   : std::nullopt);
}

// The version's own preparation program in the foreground; any end but status 0 is
// the preparation's failure.
Result<void> run_program_in_foreground(leases::GameCommand const& program) {
    auto status = TRY(run_game_and_wait(program));
    if (status != 0) {
        return fail("{} exited with status {}", program.program.string(), status);
    }
    return {};
}

}  // namespace

RunResult run_prepare(Command const& command, bool) {
    auto version = TRY(chosen_version(command));
    std::optional<std::filesystem::path> minecraft = command.path("minecraft");
    if (!minecraft) {
        minecraft = settings::load_settings().minecraft_dir;
    }
    auto name = versions::resolve_version_name(version);

    TRY(preparation::prepare_installed_version(name, minecraft, command.flag("download"),
                                               {.progress = stderr_line_sink, .notes = stdout_line_sink},
                                               run_program_in_foreground));
    fmt::print("{} is prepared.\n", name);
    std::fflush(stdout);
    return 0u;
}

}  // namespace varneth::cli
