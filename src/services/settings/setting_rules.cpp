#include "services/settings/setting_rules.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/env.hpp"
#include "base/files.hpp"
#include "base/text.hpp"
#include "services/http/proxy/proxy_env.hpp"
#include "services/data_location/path_rules.hpp"
#include "services/data_location/paths.hpp"
#include "services/i18n/i18n.hpp"
#include "services/themes/accent.hpp"
#include "services/themes/background_picture.hpp"

namespace varneth::settings {

// Only Windows on ARM lets the game's architecture be chosen by hand; this build
// never runs there, so only the automatic choice is stored.
bool manual_game_architecture() { return false; }

namespace {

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
// A folder as typed, or none for "default". An empty one names no folder, and a
// relative one would name another folder from each working directory.
Result<std::optional<std::filesystem::path>> folder_setting(std::string_view value) {
    if (value == "default") {
        return std::optional<std::filesystem::path>();
    }
    if (base::trim_white_space(value).empty()) {
        return fail(std::string(i18n::tr("Enter a folder, or default to go back to the usual one.")));
    }
    std::filesystem::path folder{std::string(value)};
    if (!folder.is_absolute()) {
        return fail(std::string(i18n::tr("Enter the folder as a full path, starting with /: a relative folder would mean another folder for each working directory.")));
    }
    // A folder no system call can open would be stored only to fail at every use.
    TRY(base::check_path_length(folder));
    return std::optional(std::move(folder));
}

// The folders the system keeps its own files in, refused with all below them as a
// folder the launcher writes into: the root itself and these. /var holds the system's
// logs, caches and package records (/var/log, /var/lib/dpkg). /opt and /srv are left
// to the user: an administrator makes a service's own folder there (/srv is for the
// data a machine serves), and a server's folder is one.
constexpr std::string_view k_system_folders[] = {"/bin",  "/boot", "/dev", "/etc", "/lib", "/lib32", "/lib64",
                                                 "/libx32", "/proc", "/run", "/sbin", "/sys", "/usr", "/var"};

bool is_system_top(std::filesystem::path const& path) {
    return std::any_of(std::begin(k_system_folders), std::end(k_system_folders),
                       [&](std::string_view top) { return path == std::filesystem::path(top); });
}

// A folder the server's game writes its world, logs and settings into: one of the user's,
// never one of the system's, however it is written ("/etc/", "/tmp/../etc", a link to it).
// The user's home is theirs wherever it is, under /var on some systems, unless it is
// the root or a system folder itself, which would make the whole of one the user's.
Result<std::optional<std::filesystem::path>> server_folder_setting(std::string_view value) {
    auto folder = TRY(folder_setting(value));
    if (!folder) {
        return folder;
    }
    auto resolved_place = [](std::filesystem::path const& path) {
        std::error_code error;
        auto resolved = std::filesystem::weakly_canonical(path, error);
        return error ? path.lexically_normal() : resolved;
    };
    std::vector<std::filesystem::path> homes;
    if (auto home = base::home_folder(); home && home->is_absolute()) {
        for (auto const& place : {home->lexically_normal(), resolved_place(*home)}) {
            if (!place.relative_path().empty() && !is_system_top(place)) homes.push_back(place);
        }
    }
    auto system_folder = [&](std::filesystem::path const& path) {
        if (std::any_of(homes.begin(), homes.end(),
                        [&](auto const& home) { return data_location::path_starts_with(path, home); })) {
            return false;
        }
        if (path.relative_path().empty()) return true;
        return std::any_of(std::begin(k_system_folders), std::end(k_system_folders), [&](std::string_view top) {
            return data_location::path_starts_with(path, std::filesystem::path(top));
        });
    };
    if (system_folder(resolved_place(*folder)) || system_folder(folder->lexically_normal())) {
        return fail(i18n::tr_with("{path} is one of the system's folders: choose a folder of your own for the server.",
                                  {{"path", base::quoted_text(folder->string())}}));
    }
    return folder;
}

Result<void> set_game_architecture(Settings& settings, std::string_view value) {
    auto architecture = parse_game_architecture(value);
    if (!architecture) {
        return fail(std::string(i18n::tr("Say auto, x64 or arm64 for the game architecture.")));
    }
    if (*architecture != GameArchitecture::Auto && !manual_game_architecture()) {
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
    TRY(check_proxy_setting(value));
    auto trimmed = base::trim_white_space(value);
    settings.proxy = trimmed.empty() ? std::nullopt : std::optional<std::string>(trimmed);
    return {};
}

Result<void> set_while_playing(Settings& settings, std::string_view value) {
    auto choice = while_playing_from_word(value);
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
    auto imported = themes::import_background_picture(data_location::launcher_home(), std::string(trimmed));
    if (!imported) return fail(std::move(imported.error().text));
    settings.background = std::move(*imported);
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

}  // namespace

bool installs_new_versions(Settings const& settings) {
    return settings.install_new_versions.value_or(true);
}

bool prunes_old_versions(Settings const& settings) {
    return settings.prune_old_versions.value_or(true);
}

std::uint64_t kept_versions(Settings const& settings) {
    return std::max<std::uint64_t>(settings.keep_versions.value_or(k_default_keep_versions), 1);
}

std::uint64_t cache_limit_gib(Settings const& settings) {
    return settings.cache_limit_gib.value_or(k_default_cache_limit_gib);
}

bool makes_desktop_entry(Settings const& settings) {
    return settings.desktop_entry.value_or(true);
}

Result<bool> parse_on_off(std::string_view value) {
    if (value == "on" || value == "true") {
        return true;
    }
    if (value == "off" || value == "false") {
        return false;
    }
    return fail("{}: say on or off", value);
}

Result<void> check_proxy_setting(std::string_view text) {
    std::string_view trimmed = base::trim_white_space(text);
    if (trimmed.empty()) {
        return {};
    }
    // Checked with the parser alone: the download client's own reading announces an
    // unusable proxy on standard error ("downloads go without one"), which is not true
    // of a value that is refused before it is stored, and would show the user a second
    // message beside the refusal.
    std::string client_text(trimmed);
    if (client_text.starts_with("socks5h://")) {
        client_text = "socks5://" + client_text.substr(10);
    }
    // An address without a port is accepted, as the client takes it: with the scheme's own port (80, or 1080 for SOCKS).
    if (http::check_proxy_address(client_text) && !http::host_of_url(trimmed).empty()) {
        return {};
    }
    return fail("{} isn't a proxy address. Write it as http://host:port or socks5://host:port.",
                http::redact_proxy(trimmed));
}

Result<void> check_setting_value(Settings& settings, std::string_view key, std::string_view value) {
    if (key == "game-architecture") {
        return set_game_architecture(settings, value);
    }
    if (key == "minecraft-dir") {
        settings.minecraft_dir = TRY(folder_setting(value));
        return {};
    }
    if (key == "server-dir") {
        settings.server_dir = TRY(server_folder_setting(value));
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

}  // namespace varneth::settings
