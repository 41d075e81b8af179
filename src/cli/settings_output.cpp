/*
 * Builds the launcher's settings listing and turns a listing into text. settings_output reads the
 * given settings, the launcher's home and the No AI switch, fills one ordered object, and returns
 * early at the first path that can't be written as JSON. settings_text then walks such an object
 * in insertion order, so the order of the assignments is the order on screen. An unset optional
 * becomes JSON null unless a default is worked out for it.
 */
#include "cli/settings_output.hpp"

#include <nlohmann/json.hpp>

#include "services/data_location/paths.hpp"
#include "base/text.hpp"
#include "services/http/proxy/proxy_env.hpp"
#include "services/settings/setting_rules.hpp"
#include "services/themes/accent.hpp"
#include "services/themes/themes.hpp"

namespace varneth::cli {

namespace {

using Json = nlohmann::ordered_json;

Result<Json> path_json(std::filesystem::path const& path) {
    auto text = path.string();
    // JSON strings hold UTF-8, and nlohmann's default error handler throws when it serialises
    // other bytes, so such a path ends here as an ordinary error.
    if (!base::is_valid_utf8(text)) {
        return fail("path contains invalid UTF-8 characters");
    }
    return Json(std::move(text));
}

Result<Json> optional_path_json(std::optional<std::filesystem::path> const& path) {
    if (!path) {
        return Json(nullptr);
    }
    return path_json(*path);
}

template <class T>
Json optional_json(std::optional<T> const& value) {
    return value ? Json(*value) : Json(nullptr);
}

}  // namespace

Result<Json> settings_output(settings::Settings const& settings, std::optional<std::string> const& selected_version) {
    auto home = data_location::launcher_home();
    Json listing = Json::object();
    listing["selected_version"] = optional_json(selected_version);
    listing["game_architecture"] = settings::game_architecture_word(settings.game_architecture);
    listing["minecraft_dir"] = TRY(optional_path_json(settings.minecraft_dir));
    // An unset server folder is shown as `server` under the launcher's home, while an unset
    // minecraft_dir stays null.
    listing["server_dir"] = TRY(path_json(settings.server_dir.value_or(home / "server")));
    listing["install_new_versions"] = settings::installs_new_versions(settings);
    listing["prune_old_versions"] = settings::prunes_old_versions(settings);
    listing["keep_versions"] = settings::kept_versions(settings);
    listing["opening_animation"] = !settings.skip_opening;
    listing["game_args"] = settings.game_args;
    // The proxy may carry a password; the listing is shown and pasted, so it never does.
    listing["proxy"] = settings.proxy ? Json(http::redact_proxy(*settings.proxy)) : Json(nullptr);
    listing["desktop_entry"] = settings::makes_desktop_entry(settings);
    listing["while_playing"] = settings::while_playing_word(settings.while_playing);
    listing["language"] = settings.language == i18n::follow_system ? std::string_view("system")
                                                                   : i18n::language_locale_code(settings.language);
    listing["accent"] = themes::accent_setting_text(settings.accent);
    listing["background"] = TRY(optional_path_json(themes::background_picture_name(home, settings.background)));
    listing["cache_limit_gib"] = settings::cache_limit_gib(settings);
    listing["no_ai"] = data_location::no_ai_switch();
    return listing;
}

std::string settings_text(Json const& listing) {
    std::string text;
    for (auto const& [key, value] : listing.items()) {
        text += key;
        text += ": ";
        // Indent -1 keeps a value on one line. The replace handler writes U+FFFD for invalid UTF-8
        // in strings not checked as paths, such as game_args, instead of throwing.
        text += value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
        text += '\n';
    }
    return text;
}

}  // namespace varneth::cli
