#include "cli/settings_command.hpp"
#include "cli/values.hpp"
#include "game/launch/game_environment.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "services/data_location/paths.hpp"
#include "services/http/proxy_choice.hpp"
#include "base/text.hpp"
#include "services/themes/background_picture.hpp"
#include "cli/settings_output.hpp"
#include "services/i18n/i18n.hpp"
#include "game/launch/installed_version.hpp"
#include "game/instances/lookup.hpp"
#include "game/instances/versions.hpp"
#include "services/settings/settings_file.hpp"
#include "services/themes/accent.hpp"

namespace varneth::cli {

namespace {

using settings::Settings;

// Only Windows on ARM lets the game's architecture be chosen by hand; this build
// never runs there, so only the automatic choice is stored.
constexpr bool k_manual_game_architecture = false;

constexpr std::array<std::uint64_t, 5> k_cache_limits_gib{0, 10, 25, 50, 100};

// ASCII digits with an optional leading "+", nothing else, within 64 bits.
std::optional<std::uint64_t> whole_number(std::string_view text) {
    if (text.starts_with('+')) {
        text.remove_prefix(1);
    }
    if (text.empty() || text.front() < '0' || text.front() > '9') {
        return std::nullopt;
    }
    std::uint64_t number = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return number;
}


// A folder setting: the path exactly as typed, or "default" for none.
std::optional<std::filesystem::path> folder_setting(std::string_view value) {
    if (value == "default") {
        return std::nullopt;
    }
    return std::filesystem::path(std::string(value));
}

Result<void> set_game_architecture(Settings& settings, std::string_view value) {
    auto architecture = settings::parse_game_architecture(value);
    if (!architecture) {
        return fail(std::string(i18n::tr("Say auto, x64 or arm64 for the game architecture.")));
    }
    if (*architecture != settings::GameArchitecture::Auto && !k_manual_game_architecture) {
        return fail(std::string(i18n::tr("Manual game architectures are available on Windows ARM only.")));
    }
    settings.game_architecture = *architecture;
    return {};
}

Result<void> set_keep_versions(Settings& settings, std::string_view value) {
    if (value == "default") {
        settings.keep_versions.reset();
        return {};
    }
    auto number = whole_number(value);
    if (!number || *number < 1) {
        return fail("{}: say a number from 1, or default", value);
    }
    settings.keep_versions = *number;
    return {};
}

Result<void> set_proxy(Settings& settings, std::string_view value) {
    if (value.empty() || value == "default") {
        settings.proxy.reset();
        return {};
    }
    // The refusal masks the user part of the address, so a typed password is not echoed.
    TRY(http::validate_proxy_setting(value));
    auto trimmed = base::trim_white_space(value);
    settings.proxy = trimmed.empty() ? std::nullopt : std::optional<std::string>(trimmed);
    return {};
}

Result<void> set_while_playing(Settings& settings, std::string_view value) {
    auto choice = settings::while_playing_from_word(value);
    if (!choice) {
        return fail("{}: say stay, minimize or hide", value);
    }
    settings.while_playing = *choice;
    return {};
}

Result<void> set_language(Settings& settings, std::string_view value) {
    auto trimmed = base::trim_white_space(value);
    if (trimmed == "system" || trimmed == "default") {
        settings.language = i18n::follow_system;
        return {};
    }
    auto language = i18n::language_from_code(trimmed);
    if (language == i18n::follow_system) {
        return fail("{}: say system, en, fr, ru, de, zh, es, uk, pl or pt-br", value);
    }
    settings.language = language;
    return {};
}

Result<void> set_accent(Settings& settings, std::string_view value) {
    auto accent = themes::accent_color_from_name(value);
    if (!accent) {
        return fail("{}: say {}, a colour like #2563eb or a hue in degrees (0 to 360)", value,
                    fmt::join(themes::accent_preset_names(), ", "));
    }
    settings.accent = *accent;
    return {};
}

Result<void> set_background(Settings& settings, std::string_view value) {
    auto trimmed = base::trim_white_space(value);
    if (trimmed.empty() || trimmed == "default") {
        // The copied picture stays in the data folder; only the setting goes.
        settings.background.reset();
        return {};
    }
    settings.background = TRY(themes::import_background_picture(data_location::launcher_home(), std::string(trimmed)));
    return {};
}

Result<void> set_cache_limit(Settings& settings, std::string_view value) {
    if (value == "default") {
        settings.cache_limit_gib.reset();
        return {};
    }
    auto number = whole_number(value);
    bool offered = number && std::find(k_cache_limits_gib.begin(), k_cache_limits_gib.end(), *number) !=
                                 k_cache_limits_gib.end();
    if (!offered) {
        return fail(std::string(i18n::tr("Enter a cache limit in GiB; 0 disables automatic cleanup.")));
    }
    settings.cache_limit_gib = *number;
    return {};
}

// The installed version the selected instance plays, as a launch would choose it;
// nothing for a Minecraft: Java Edition instance or a version that is gone.
std::optional<std::string> selected_instance_version(Settings const& settings) {
    auto version = launch::installed_version_for_instance(instances::selected_instance(settings));
    return version ? std::optional<std::string>(std::move(*version)) : std::nullopt;
}

}  // namespace

Result<void> check_setting_value(Settings& settings, std::string_view key, std::string_view value) {
    if (key == "game-architecture") {
        return set_game_architecture(settings, value);
    }
    if (key == "minecraft-dir") {
        settings.minecraft_dir = folder_setting(value);
        return {};
    }
    if (key == "server-dir") {
        settings.server_dir = folder_setting(value);
        return {};
    }
    if (key == "install-new-versions") {
        settings.install_new_versions = TRY(parse_on_off(value));
        return {};
    }
    if (key == "prune-old-versions") {
        settings.prune_old_versions = TRY(parse_on_off(value));
        return {};
    }
    if (key == "keep-versions") {
        return set_keep_versions(settings, value);
    }
    if (key == "opening-animation") {
        settings.skip_opening = !TRY(parse_on_off(value));
        return {};
    }
    if (key == "proxy") {
        return set_proxy(settings, value);
    }
    if (key == "while-playing") {
        return set_while_playing(settings, value);
    }
    if (key == "language") {
        return set_language(settings, value);
    }
    if (key == "accent") {
        return set_accent(settings, value);
    }
    if (key == "background") {
        return set_background(settings, value);
    }
    if (key == "cache-limit-gib") {
        return set_cache_limit(settings, value);
    }
    return fail("No setting {}.", key);
}

RunResult run_settings(Command const& command, bool json) {
    auto settings = settings::load_settings();
    if (auto key = command.text("key")) {
        auto value = command.text("value");
        if (!value) {
            return fail("settings KEY VALUE: the value is missing");
        }
        if (*key == "selected-version") {
            // The version belongs to the instance, not to the settings file.
            TRY(instances::set_selected_instance_version(*value));
        } else {
            // The change starts from the file as it stands under the lock, so a
            // concurrent change of another key is kept.
            auto lock = TRY(settings::lock_settings());
            settings = settings::load_settings();
            TRY(check_setting_value(settings, *key, *value));
            TRY(settings::save_settings(settings));
            // The rest of this run follows the saved proxy, whichever key changed.
            http::apply_proxy_setting(settings.proxy);
        }
    }
    auto listing = TRY(settings_output(settings, selected_instance_version(settings)));
    if (json) {
        TRY(print_json(listing));
        return 0u;
    }
    auto text = settings_text(listing);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    return 0u;
}

RunResult run_game_args(Command const& command, bool json) {
    auto settings = TRY(settings::read_settings_file());
    if (auto args = command.text("args")) {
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
    std::fputs(settings.game_args.empty() ? "No extra game arguments.\n"
                                          : fmt::format("Game arguments: {}\n", settings.game_args).c_str(),
               stdout);
    return 0u;
}

}  // namespace varneth::cli
