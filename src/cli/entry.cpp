#include "cli/entry.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "services/account/operations.hpp"
#include "services/data_location/data_location.hpp"
#include "game/preparation/preparation.hpp"
#include "game/versions/prepared_data.hpp"
#include "cli/account_command.hpp"
#include "cli/benchmark_command.hpp"
#include "cli/completions.hpp"
#include "cli/data_command.hpp"
#include "cli/desktop_entry_command.hpp"
#include "cli/instance_command.hpp"
#include "cli/java_command.hpp"
#include "cli/links_command.hpp"
#include "cli/mcp/agents.hpp"
#include "cli/modpack_command.hpp"
#include "cli/mods_command.hpp"
#include "cli/notes_command.hpp"
#include "cli/packs_command.hpp"
#include "cli/play_command.hpp"
#include "cli/prepare_command.hpp"
#include "cli/release_command.hpp"
#include "cli/remove_command.hpp"
#include "cli/native_commands.hpp"
#include "cli/rust_command.hpp"
#include "game/instances/versions.hpp"
#include "services/settings/settings_file.hpp"
#include "cli/servers_command.hpp"
#include "cli/settings_command.hpp"
#include "cli/share_log_command.hpp"
#include "cli/storage_command.hpp"
#include "cli/update_command.hpp"
#include "cli/multiplayer_command.hpp"
#include "cli/screenshots_command.hpp"
#include "cli/worlds_command.hpp"

namespace varneth::cli {

namespace {

using Runner = RunResult (*)(Command const& command, bool json);

// What a command does to the launcher's data folders. While another process moves
// them, a command that changes them is refused: its changes would land in the folders
// the launcher stops reading once the move ends. A read goes on, on the old folders,
// which stay whole until then.
enum class DataUse : std::uint8_t {
    Reads,
    Changes,
    // Shows with no argument of its own and sets with one (`settings`, `game-args`, `storage --clear`).
    ReadsBare,
};

struct RunnerEntry {
    std::string_view path;
    Runner run;
    DataUse data;
};

RunResult run_completions(Command const& command, bool) {
    // Built anew, without the No AI hiding: the script always knows every command.
    auto shell = command.word<Shell>("shell");
    auto script = completion_script(cli_command(), shell.value_or(Shell::Bash));
    std::fwrite(script.data(), 1, script.size(), stdout);
    std::fflush(stdout);
    return 0u;
}

// Every runner that exists, by command path, and what it does to the data. A command
// missing here is not built yet. `mcp` counts as a change: its own tools play, host a
// server and sign in inside the server's own process.
constexpr auto k_runners = std::to_array<RunnerEntry>({
    {"completions", run_completions, DataUse::Reads},
    {"versions", run_versions, DataUse::Reads},
    {"install", run_install, DataUse::Changes},
    {"remove", run_remove, DataUse::Changes},
    {"play", run_play, DataUse::Changes},
    {"prepare", run_prepare, DataUse::Changes},
    {"server", run_server, DataUse::Changes},
    {"logs", run_logs, DataUse::Reads},
    {"notes", run_notes, DataUse::Reads},
    {"links", run_links, DataUse::Reads},
    {"desktop-entry", run_desktop_entry, DataUse::Changes},
    {"no-ai", run_no_ai, DataUse::Changes},
    {"storage", run_storage, DataUse::ReadsBare},
    {"update", run_update, DataUse::Changes},
    {"benchmark", run_benchmark_command, DataUse::Changes},
    {"bug-report", run_bug_report, DataUse::Changes},
    {"share-log", run_share_log, DataUse::Changes},
    {"unshare-log", run_unshare_log, DataUse::Changes},
    {"data status", run_data_command, DataUse::Reads},
    {"data allow", run_data_command, DataUse::Changes},
    {"data deny", run_data_command, DataUse::Changes},
    {"data show", run_data_command, DataUse::Reads},
    {"data delete", run_data_command, DataUse::Changes},
    {"data send", run_data_command, DataUse::Changes},
    {"data bug", run_data_command, DataUse::Changes},
    {"data benchmark", run_data_command, DataUse::Changes},
    {"account list", run_account_command, DataUse::Reads},
    {"account sign-in", run_account_command, DataUse::Changes},
    {"account refresh", run_account_command, DataUse::Changes},
    {"account session", run_account_command, DataUse::Changes},
    {"account sign-out", run_account_command, DataUse::Changes},
    {"account select", run_account_command, DataUse::Changes},
    {"settings", run_settings, DataUse::ReadsBare},
    {"game-args", run_game_args, DataUse::ReadsBare},
    {"instance list", run_instance_command, DataUse::Reads},
    {"instance create", run_instance_command, DataUse::Changes},
    {"instance rename", run_instance_command, DataUse::Changes},
    {"instance delete", run_instance_command, DataUse::Changes},
    {"instance icon", run_instance_command, DataUse::Changes},
    {"instance group", run_instance_command, DataUse::Changes},
    {"instance select", run_instance_command, DataUse::Changes},
    {"instance version", run_instance_command, DataUse::Changes},
    {"instance export", run_instance_command, DataUse::Reads},
    {"instance others", run_instance_command, DataUse::Reads},
    {"instance copy-from", run_instance_command, DataUse::Changes},
    {"instance import", run_instance_command, DataUse::Changes},
    {"instance shortcut", run_instance_command, DataUse::Changes},
    {"instance java", run_instance_command, DataUse::Changes},
    {"instance loader", run_instance_command, DataUse::Changes},
    {"instance versions", run_instance_command, DataUse::Reads},
    {"instance launch", run_instance_command, DataUse::Changes},
    {"worlds list", run_worlds_command, DataUse::Reads},
    {"worlds backup", run_worlds_command, DataUse::Changes},
    {"worlds copy", run_worlds_command, DataUse::Changes},
    {"worlds delete", run_worlds_command, DataUse::Changes},
    {"worlds datapack-list", run_worlds_command, DataUse::Reads},
    {"worlds datapack-add", run_worlds_command, DataUse::Changes},
    {"worlds datapack-remove", run_worlds_command, DataUse::Changes},
    {"multiplayer list", run_multiplayer_command, DataUse::Reads},
    {"multiplayer add", run_multiplayer_command, DataUse::Changes},
    {"multiplayer remove", run_multiplayer_command, DataUse::Changes},
    {"packs list", run_packs_command, DataUse::Reads},
    {"packs add", run_packs_command, DataUse::Changes},
    {"packs on", run_packs_command, DataUse::Changes},
    {"packs off", run_packs_command, DataUse::Changes},
    {"packs remove", run_packs_command, DataUse::Changes},
    {"screenshots list", run_screenshots_command, DataUse::Reads},
    {"screenshots delete", run_screenshots_command, DataUse::Changes},
    {"java list", run_java_command, DataUse::Reads},
    {"java install", run_java_command, DataUse::Changes},
    {"servers list", run_servers, DataUse::Reads},
    {"servers create", run_servers, DataUse::Changes},
    {"servers set-up", run_servers, DataUse::Changes},
    {"servers run", run_servers, DataUse::Changes},
    {"servers forget", run_servers, DataUse::Changes},
    {"mcp", run_mcp, DataUse::Changes},
    {"agent-config", run_agent_config, DataUse::Reads},
    {"modpack list", run_modpack_command, DataUse::Reads},
    {"modpack import", run_modpack_command, DataUse::Changes},
    {"modpack port", run_modpack_command, DataUse::Changes},
    {"modpack play", run_modpack_command, DataUse::Changes},
    {"modpack remove", run_modpack_command, DataUse::Changes},
    {"mods list", run_mods_command, DataUse::Reads},
    {"mods search", run_mods_command, DataUse::Reads},
    {"mods check", run_mods_command, DataUse::Changes},
    {"mods install", run_mods_command, DataUse::Changes},
    {"mods update", run_mods_command, DataUse::Changes},
    {"mods add-github", run_mods_command, DataUse::Changes},
    {"mods update-github", run_mods_command, DataUse::Changes},
    {"mods remove", run_mods_command, DataUse::Changes},
    {"mods enable", run_mods_command, DataUse::Changes},
    {"mods disable", run_mods_command, DataUse::Changes},
    {"import-build", run_import_build, DataUse::Changes},
    {"native-lock", run_native_lock, DataUse::Changes},
    {"native-build", run_native_build, DataUse::Changes},
    {"developer-install", run_developer_install, DataUse::Changes},
    {"rust status", run_rust_command, DataUse::Reads},
    {"rust install", run_rust_command, DataUse::Changes},
    {"rust remove", run_rust_command, DataUse::Changes},
});

// What a family command given alone does: one of its subcommands, with nothing given.
struct FamilyDefault {
    std::string_view family;
    std::string_view subcommand;
};

constexpr std::array<FamilyDefault, 12> k_family_defaults{{
    {"account", "list"},
    {"data", "status"},
    {"instance", "list"},
    {"worlds", "list"},
    {"packs", "list"},
    {"java", "list"},
    {"screenshots", "list"},
    {"multiplayer", "list"},
    {"modpack", "list"},
    {"mods", "list"},
    {"rust", "status"},
    {"servers", "list"},
}};

constexpr std::string_view k_ai_refusal = "AI features are off: turn off No AI in the launcher's settings";

// The default subcommand's record, as if its two words alone had been typed.
Result<Command> default_subcommand(Command const& family) {
    if (family.path().size() != 1) {
        return family;
    }
    for (auto const& entry : k_family_defaults) {
        if (entry.family == family.path().front()) {
            std::array<std::string, 2> words{std::string(entry.family), std::string(entry.subcommand)};
            auto root = cli_command();
            auto outcome = parse_command_line(root, words);
            if (outcome.kind != ParseKind::Parsed) {
                return fail("{}", outcome.text);
            }
            return Command::from_matches(root, outcome.matches);
        }
    }
    return family;
}

// Before any command: `settings.json` must read (a broken file fails every command
// rather than being replaced by defaults), and a data folder from before versions were
// recorded per instance is moved over to that, once.
Result<void> load_launcher_state() {
    TRY(settings::read_settings_file());
    return instances::migrate_instance_versions();
}

// Before the version list and the update, versions that can take a sibling's prepared
// data get it. The lines saying so are notices, left out with `--json` so that standard
// output stays one document.
void share_prepared_resources_noting(bool json) {
    for (auto const& shared : preparation::refresh_prepared_versions()) {
        if (!json) {
            fmt::print(stderr, "Prepared {} with the resources of {}.\n", shared.version, shared.source);
        }
    }
}

// Whether the command, as given, changes the data; a family given alone runs its
// default subcommand, which only reads.
bool changes_data(Command const& command) {
    auto name = command.name();
    for (auto const& entry : k_runners) {
        if (entry.path != name) continue;
        if (entry.data != DataUse::ReadsBare) return entry.data == DataUse::Changes;
        return std::any_of(command.fields().begin(), command.fields().end(), [](Command::Field const& field) {
            return field.is_present && field.id != "json" && field.id != "help";
        });
    }
    return command.path().size() != 1;
}

}  // namespace

RunResult run_command(Command const& given, bool json) {
    auto command = TRY(default_subcommand(given));
    auto name = command.name();
    // The versions list reads; sharing prepared data writes, so it waits for a data move.
    bool const moving = data_location::data_move_refusal().has_value();
    if ((name == "versions" || name == "update") && !moving) {
        share_prepared_resources_noting(json);
    }
    for (auto const& entry : k_runners) {
        if (entry.path == name) {
            return entry.run(command, json);
        }
    }
    return fail("`varneth-launcher {}` is not built yet", name);
}

std::optional<int> run_cli(std::span<std::string const> words, CliServices const& services) {
    bool no_ai = services.no_ai_switch && services.no_ai_switch();
    auto root = cli_command(services.translate);
    if (no_ai) {
        hide_ai_commands(root);
    }
    auto outcome = parse_command_line(root, words);
    switch (outcome.kind) {
        case ParseKind::Help:
        case ParseKind::Version:
            std::fwrite(outcome.text.data(), 1, outcome.text.size(), stdout);
            std::fflush(stdout);
            return 0;
        case ParseKind::UsageError:
            std::fwrite(outcome.text.data(), 1, outcome.text.size(), stderr);
            return 2;
        case ParseKind::Parsed:
            break;
    }
    auto cli = Cli::from_matches(root, outcome.matches);
    if (!cli) {
        print_error_line(with_long_words_shortened(cli.error(), words));
        return 2;
    }
    if (!cli->command) {
        return std::nullopt;
    }
    auto const& command = *cli->command;
    if (auto moving = data_location::data_move_refusal(); moving && changes_data(command)) {
        print_error_line(*moving);
        return 1;
    }
    if (auto loaded = load_launcher_state(); !loaded) {
        print_error_line(loaded.error());
        return 1;
    }
    auto const& top = command.path().front();
    if (top == "mcp" || top == "agent-config") {
        if (no_ai) {
            print_error_line(k_ai_refusal);
            return 1;
        }
    }
    auto result = run_command(command, cli->json);
    if (!result) {
        result = fail(with_long_words_shortened(std::move(result.error()), words));
    }
    // Session files written for launches of this command go with it.
    (void)account::remove_launch_sessions();
    return exit_status_of(result);
}

}  // namespace varneth::cli
