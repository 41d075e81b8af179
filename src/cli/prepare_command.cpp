// `prepare`: readies one installed version's prepared resources from the player's own
// Minecraft files (or Mojang's download), copies the game's sounds into it and checks
// that the version is prepared at the end. Progress of the preparation goes to
// standard error, the sound copy's lines to standard output; a version's own program
// runs in the foreground of the terminal.
// Thread rule: the main thread.
#include "cli/args.hpp"
#include "cli/runners.hpp"
#include "cli/command.hpp"
#include "cli/output.hpp"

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
    auto given = command[prepare_args::version];
    if (!instance.java) {
        return instances::installed_version_for_instance(instance, given ? std::optional<std::string_view>(*given)
                                                                      : std::nullopt);
    }
    return version_store::installed_version_or_hint(given ? std::optional<std::string_view>(*given)
                                                                   : std::nullopt);
}

}  // namespace

RunResult run_prepare(Command const& command, bool) {
    auto version = TRY(chosen_version(command));
    std::optional<std::filesystem::path> minecraft = command[prepare_args::minecraft];
    if (!minecraft) {
        minecraft = settings::load_settings().minecraft_dir;
    }
    auto name = versions::resolve_version_name(version);

    // The version's own preparation program runs in the foreground; any end but status
    // 0 ends the preparation, and the command ends with that status and no line of its
    // own, as the program has already said what went wrong.
    std::uint32_t program_status = 0;
    auto in_foreground = [&](leases::GameCommand const& program) -> Result<void> {
        program_status = TRY(run_game_and_wait(program));
        if (program_status != 0) {
            return fail("{} exited with status {}", program.program.string(), program_status);
        }
        return {};
    };
    auto prepared = preparation::prepare_installed_version(
        name, minecraft, command[prepare_args::download], {.progress = stderr_line_sink, .notes = stdout_line_sink},
        in_foreground);
    if (!prepared) {
        if (program_status != 0) return program_status;
        return tl::unexpected(prepared.error());
    }
    fmt::print("{} is prepared.\n", name);
    std::fflush(stdout);
    return 0u;
}

}  // namespace varneth::cli
