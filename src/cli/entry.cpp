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
#include "cli/runners.hpp"
#include "game/instances/versions.hpp"
#include "services/settings/settings_file.hpp"

namespace varneth::cli {

namespace {

constexpr std::string_view k_ai_refusal = "AI features are off: turn off No AI in the launcher's settings";

// The default subcommand's record, as if its two words alone had been typed.
Result<Command> default_subcommand(CommandSpec const& root, Command const& family) {
    if (family.path().size() != 1) {
        return family;
    }
    auto const* spec = root.find_command(family.path());
    if (!spec || !spec->is_family()) {
        return family;
    }
    std::array<std::string, 2> words{spec->name, spec->subcommands.front().name};
    auto outcome = parse_command_line(root, words);
    if (outcome.kind != ParseKind::Parsed) {
        return fail("{}", outcome.text);
    }
    return Command::from_matches(root, outcome.matches);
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
bool changes_data(CommandSpec const& root, Command const& command) {
    auto const* spec = root.find_command(command.path());
    if (!spec || spec->is_family()) {
        return false;
    }
    if (spec->effects.data != DataUse::ReadsBare) {
        return spec->effects.data == DataUse::Changes;
    }
    return std::any_of(command.fields().begin(), command.fields().end(), [](Command::Field const& field) {
        return field.is_present && field.id != "json" && field.id != "help";
    });
}

}  // namespace

RunResult run_command(CommandSpec const& root, Command const& given, bool json) {
    auto command = TRY(default_subcommand(root, given));
    auto name = command.name();
    // The versions list reads; sharing prepared data writes, so it waits for a data move.
    bool const moving = data_location::data_move_refusal().has_value();
    if ((name == "versions" || name == "update") && !moving) {
        share_prepared_resources_noting(json);
    }
    auto const* spec = root.find_command(command.path());
    if (!spec || !spec->run) {
        return fail("`varneth-launcher {}` is not built yet", name);
    }
    return spec->run(command, json);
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
    if (auto moving = data_location::data_move_refusal(); moving && changes_data(root, command)) {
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
    auto result = run_command(root, command, cli->json);
    if (!result) {
        result = fail(with_long_words_shortened(std::move(result.error()), words));
    }
    // Session files written for launches of this command go with it.
    (void)account::remove_launch_sessions();
    return exit_status_of(result);
}

}  // namespace varneth::cli
