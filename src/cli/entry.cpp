#include "cli/entry.hpp"

#include <fmt/core.h>

#include <array>
#include <cstdio>
#include <string_view>

#include "services/account/operations.hpp"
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

struct RunnerEntry {
    std::string_view path;
    Runner run;
};

RunResult run_completions(Command const& command, bool) {
    // Built anew, without the No AI hiding: the script always knows every command.
    auto shell = command.word<Shell>("shell");
    auto script = completion_script(cli_command(), shell.value_or(Shell::Bash));
    std::fwrite(script.data(), 1, script.size(), stdout);
    std::fflush(stdout);
    return 0u;
}

// Every runner that exists, by command path. A command missing here is not built yet.
constexpr auto k_runners = std::to_array<RunnerEntry>({
    {"completions", run_completions},
    {"versions", run_versions},
    {"install", run_install},
    {"remove", run_remove},
    {"play", run_play},
    {"prepare", run_prepare},
    {"server", run_server},
    {"logs", run_logs},
    {"notes", run_notes},
    {"links", run_links},
    {"desktop-entry", run_desktop_entry},
    {"no-ai", run_no_ai},
    {"storage", run_storage},
    {"update", run_update},
    {"benchmark", run_benchmark_command},
    {"bug-report", run_bug_report},
    {"share-log", run_share_log},
    {"unshare-log", run_unshare_log},
    {"data status", run_data_command},
    {"data allow", run_data_command},
    {"data deny", run_data_command},
    {"data show", run_data_command},
    {"data delete", run_data_command},
    {"data send", run_data_command},
    {"data bug", run_data_command},
    {"data benchmark", run_data_command},
    {"account list", run_account_command},
    {"account sign-in", run_account_command},
    {"account refresh", run_account_command},
    {"account session", run_account_command},
    {"account sign-out", run_account_command},
    {"account select", run_account_command},
    {"settings", run_settings},
    {"game-args", run_game_args},
    {"instance list", run_instance_command},
    {"instance create", run_instance_command},
    {"instance rename", run_instance_command},
    {"instance delete", run_instance_command},
    {"instance icon", run_instance_command},
    {"instance group", run_instance_command},
    {"instance select", run_instance_command},
    {"instance version", run_instance_command},
    {"instance export", run_instance_command},
    {"instance others", run_instance_command},
    {"instance copy-from", run_instance_command},
    {"instance import", run_instance_command},
    {"instance shortcut", run_instance_command},
    {"instance java", run_instance_command},
    {"instance loader", run_instance_command},
    {"instance versions", run_instance_command},
    {"instance launch", run_instance_command},
    {"worlds list", run_worlds_command},
    {"worlds backup", run_worlds_command},
    {"worlds copy", run_worlds_command},
    {"worlds delete", run_worlds_command},
    {"worlds datapack-list", run_worlds_command},
    {"worlds datapack-add", run_worlds_command},
    {"worlds datapack-remove", run_worlds_command},
    {"multiplayer list", run_multiplayer_command},
    {"multiplayer add", run_multiplayer_command},
    {"multiplayer remove", run_multiplayer_command},
    {"packs list", run_packs_command},
    {"packs add", run_packs_command},
    {"packs on", run_packs_command},
    {"packs off", run_packs_command},
    {"packs remove", run_packs_command},
    {"screenshots list", run_screenshots_command},
    {"screenshots delete", run_screenshots_command},
    {"java list", run_java_command},
    {"java install", run_java_command},
    {"servers list", run_servers},
    {"servers create", run_servers},
    {"servers set-up", run_servers},
    {"servers run", run_servers},
    {"servers forget", run_servers},
    {"mcp", run_mcp},
    {"agent-config", run_agent_config},
    {"modpack list", run_modpack_command},
    {"modpack import", run_modpack_command},
    {"modpack port", run_modpack_command},
    {"modpack play", run_modpack_command},
    {"modpack remove", run_modpack_command},
    {"mods list", run_mods_command},
    {"mods search", run_mods_command},
    {"mods check", run_mods_command},
    {"mods install", run_mods_command},
    {"mods update", run_mods_command},
    {"mods add-github", run_mods_command},
    {"mods update-github", run_mods_command},
    {"mods remove", run_mods_command},
    {"mods enable", run_mods_command},
    {"mods disable", run_mods_command},
    {"import-build", run_import_build},
    {"native-lock", run_native_lock},
    {"native-build", run_native_build},
    {"developer-install", run_developer_install},
    {"rust status", run_rust_command},
    {"rust install", run_rust_command},
    {"rust remove", run_rust_command},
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

}  // namespace

RunResult run_command(Command const& given, bool json) {
    auto command = TRY(default_subcommand(given));
    auto name = command.name();
    if (name == "versions" || name == "update") {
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
    if (auto loaded = load_launcher_state(); !loaded) {
        print_error_line(loaded.error());
        return 1;
    }
    auto const& command = *cli->command;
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
