// The `settings` command: prints the launcher's settings, or checks one value typed on
// the command line, stores it and saves `settings.json` whole before printing them.
// Thirteen keys are `Settings` fields, checked by the settings module's rules
// (`settings::check_setting_value`); `selected-version` changes the selected instance
// instead. Every refusal is one sentence and leaves the file as it was.
// Thread rule: the main thread of a command process.
#include "cli/args.hpp"
#include "cli/runners.hpp"
#include "base/result.hpp"
#include "cli/command.hpp"
#include "cli/output.hpp"
#include "runs/launch/game_environment.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "services/data_location/paths.hpp"
#include "services/http/proxy_choice.hpp"
#include "base/text.hpp"
#include "cli/settings_output.hpp"
#include "services/i18n/i18n.hpp"
#include "game/instances/installed_version.hpp"
#include "game/instances/lookup.hpp"
#include "game/instances/versions.hpp"
#include "game/versions/installed_versions.hpp"
#include "game/versions/version_tags.hpp"
#include "services/settings/setting_rules.hpp"
#include "services/settings/settings_file.hpp"

namespace varneth::cli {

namespace {

using settings::Settings;

// The installed version the selected instance plays, as a launch would choose it;
// nothing for a Minecraft: Java Edition instance or a version that is gone.
std::optional<std::string> selected_instance_version(Settings const& settings) {
    auto version = instances::installed_version_for_instance(instances::selected_instance(settings));
    return version ? std::optional<std::string>(std::move(*version)) : std::nullopt;
}

// `settings selected-version` is for the Varneth instance the launcher has selected. For a
// Java instance the store changes nothing and reports success; refused here instead, so
// that a user is told why nothing changed.
Result<void> check_selected_instance(Settings const& settings) {
    auto selected = instances::selected_instance(settings);
    if (selected.is_java()) {
        return fail("{} plays Minecraft: Java Edition: selected-version is for Varneth instances. Select one "
                    "first with `varneth-launcher instance select`.",
                    selected.name);
    }
    return {};
}

// The instance store refuses a tag it doesn't have as a version that went away; this
// line, said before that refusal, tells what the tag is: a version to install, or no
// version tag at all.
std::optional<std::string> not_installed_hint(std::string const& tag) {
    auto installed = versions::try_installed_versions();
    if (!installed || std::find(installed->begin(), installed->end(), tag) != installed->end()) {
        return std::nullopt;
    }
    if (versions::is_release_tag(tag) || versions::nightly_date(tag)) {
        return fmt::format("{} is not installed: `varneth-launcher install {}` installs it.", tag, tag);
    }
    return fmt::format("{} is not a version tag: `varneth-launcher versions --installed` lists the installed ones.",
                       tag);
}

}  // namespace

RunResult run_settings(Command const& command, bool json) {
    auto settings = settings::load_settings();
    if (auto key = command[settings_args::key]) {
        auto value = command[settings_args::value];
        if (!value) {
            return fail("settings KEY VALUE: the value is missing");
        }
        if (*key == "selected-version") {
            // The version belongs to the instance, not to the settings file.
            TRY(check_selected_instance(settings));
            auto hint = not_installed_hint(*value);
            if (auto chosen = instances::set_selected_instance_version(*value); !chosen) {
                if (hint) print_warning_line(*hint);
                return fail(std::move(chosen.error()));
            }
        } else {
            // The change starts from the file as it stands under the lock, so a
            // concurrent change of another key is kept.
            auto lock = TRY(settings::lock_settings());
            settings = settings::load_settings();
            TRY(settings::check_setting_value(settings, *key, *value));
            TRY(settings::save_settings(settings));
            // The rest of this run follows the saved proxy, whichever key changed.
            http::set_configured_proxy(settings.proxy);
        }
    }
    auto listing = TRY(settings_output(settings, selected_instance_version(settings)));
    if (json) {
        TRY(print_json(listing));
        return 0u;
    }
    print_text(settings_text(listing));
    return 0u;
}

RunResult run_game_args(Command const& command, bool json) {
    auto settings = TRY(settings::read_settings_file());
    if (auto args = command[settings_args::args]) {
        // Read again under the lock, so a change another process saves meanwhile stays.
        auto lock = TRY(settings::lock_settings());
        settings = TRY(settings::read_settings_file());
        settings.game_args = *args;
        TRY(settings::save_settings(settings));
    }
    if (json) {
        nlohmann::ordered_json object;
        object["game_args"] = settings.game_args;
        object["parsed"] = launch::split_command_words(settings.game_args);
        TRY(print_json(object));
        return 0u;
    }
    print_text(settings.game_args.empty() ? std::string("No extra game arguments.\n")
                                          : fmt::format("Game arguments: {}\n", settings.game_args));
    return 0u;
}

}  // namespace varneth::cli
