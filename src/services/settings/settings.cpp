#include "services/settings/settings.hpp"

#include <fmt/core.h>

#include <array>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "base/env.hpp"
#include "base/json_record.hpp"
#include "base/text.hpp"
#include "services/themes/themes.hpp"

namespace varneth::settings {

namespace {

using Json = nlohmann::ordered_json;

// A word as typed, trimmed and with ASCII letters in lower case.
std::string trimmed_ascii_lower(std::string_view word) {
    return base::ascii_lower(base::trim_white_space(word));
}

constexpr std::array<std::string_view, 3> s_architecture_words = {"auto", "x64", "arm64"};
constexpr std::array<std::string_view, 3> s_appearance_words = {"dark", "light", "system"};
constexpr std::array<std::string_view, 3> s_while_playing_words = {"stay", "minimize", "hide"};

// "invalid type: <what the value is>, expected <expected>", in the record reader's words.
std::string type_refusal(Json const& value, std::string_view expected) {
    // A reader that cannot take the value, so that its refusal names the value's kind.
    auto refusal = value.is_string() ? base::read_value<bool>(value).error()
                                     : base::read_value<std::string>(value).error();
    return refusal.substr(0, refusal.rfind("expected ")) + "expected " + std::string(expected);
}

// An enumeration: its word exactly, or an object whose only key is the word (with a
// null value). The result is the word's index.
Result<std::uint8_t> read_word(Json const& value, std::span<std::string_view const> words) {
    std::string word;
    if (value.is_string()) {
        word = value.get<std::string>();
    } else if (value.is_object()) {
        auto const& entries = value.get_ref<Json::object_t const&>();
        if (entries.size() != 1) {
            return fail("invalid length {}, expected map with a single key", entries.size());
        }
        if (!entries.begin()->second.is_null()) {
            return fail(type_refusal(entries.begin()->second, "unit"));
        }
        word = entries.begin()->first;
    } else {
        return fail(type_refusal(value, "string or map"));
    }
    for (std::size_t index = 0; index < words.size(); ++index) {
        if (words[index] == word) {
            return static_cast<std::uint8_t>(index);
        }
    }
    std::string expected;
    for (auto candidate : words) {
        expected += fmt::format("{}`{}`", expected.empty() ? "" : ", ", candidate);
    }
    return fail("unknown variant `{}`, expected one of {}", word, expected);
}

template <class Enum>
Result<Enum> read_enum(Json const& value, std::span<std::string_view const> words) {
    return static_cast<Enum>(TRY(read_word(value, words)));
}

Result<themes::Accent> read_accent(Json const& value) {
    if (!value.is_string()) {
        return fail(type_refusal(value, "a string"));
    }
    return themes::accent_color_from_name(value.get_ref<std::string const&>());
}

bool is_accent_text(Json const& value) {
    return value.is_string() &&
           themes::accent_color_from_name(value.get_ref<std::string const&>()).has_value();
}

// Step 2 of reading: the ten keys whose damage loses only that key.
void repair(Json& object) {
    auto remove_unless = [&](char const* key, auto keeps) {
        if (auto at = object.find(key); at != object.end() && !keeps(*at)) {
            object.erase(at);
        }
    };
    remove_unless("appearance",
                  [](Json const& v) { return read_word(v, s_appearance_words).has_value(); });
    remove_unless("while_playing",
                  [](Json const& v) { return read_word(v, s_while_playing_words).has_value(); });
    remove_unless("game_architecture",
                  [](Json const& v) { return read_word(v, s_architecture_words).has_value(); });
    remove_unless("accent", is_accent_text);
    remove_unless("glass", [](Json const& v) { return v.is_number(); });
    remove_unless("blur", [](Json const& v) { return v.is_number(); });
    remove_unless("theme_accents", [](Json const& v) { return v.is_object(); });
    if (auto at = object.find("theme_accents"); at != object.end()) {
        Json kept = Json::object();
        for (auto const& [theme, accent] : at->items()) {
            if (is_accent_text(accent)) {
                kept[theme] = accent;
            }
        }
        *at = std::move(kept);
    }
    remove_unless("effects", [](Json const& v) { return v.is_object(); });
    if (auto at = object.find("effects"); at != object.end()) {
        Json kept = Json::object();
        for (auto const& [name, on] : at->items()) {
            if (on.is_boolean()) {
                kept[name] = on;
            }
        }
        *at = std::move(kept);
    }
    remove_unless("reduce_motion", [](Json const& v) { return v.is_null() || v.is_boolean(); });
    remove_unless("language",
                  [](Json const& v) { return v.is_null() || i18n::read_language(v).has_value(); });
}

// A field that is not optional: its default when absent, and null is a type fault.
template <base::JsonScalar T>
Result<T> read_plain(base::RecordReader const& record, std::string_view name, T fallback) {
    auto const* value = record.raw(name);
    if (!value) {
        return fallback;
    }
    return base::read_value<T>(*value);
}

// A number as a 32-bit float; a value beyond the float range becomes an infinity.
Result<std::optional<float>> read_float(base::RecordReader const& record, std::string_view name) {
    auto number = TRY(record.optional<double>(name));
    if (!number) {
        return std::optional<float>();
    }
    constexpr double largest = std::numeric_limits<float>::max();
    if (std::isfinite(*number) && std::fabs(*number) > largest) {
        return std::optional<float>(std::copysign(std::numeric_limits<float>::infinity(), *number));
    }
    return std::optional<float>(static_cast<float>(*number));
}

Result<std::optional<std::filesystem::path>> read_path(base::RecordReader const& record,
                                                       std::string_view name) {
    auto text = TRY(record.optional<std::string>(name));
    return text ? std::optional<std::filesystem::path>(*text) : std::nullopt;
}

Result<Effects> read_effects(Json const& value) {
    auto record = TRY(base::RecordReader::open(value, {"glow", "gradients", "sheen"},
                                               {.positional = base::Positional::Allowed,
                                                .duplicates = base::DuplicateKeys::LastWins,
                                                .description = "struct Effects"}));
    Effects effects;
    effects.glow = TRY(read_plain<bool>(record, "glow", true));
    effects.gradients = TRY(read_plain<bool>(record, "gradients", true));
    effects.sheen = TRY(read_plain<bool>(record, "sheen", true));
    return effects;
}

Result<std::map<std::string, themes::Accent>> read_theme_accents(Json const& value) {
    std::map<std::string, themes::Accent> accents;
    for (auto const& [theme, accent] : TRY(base::read_map(value))) {
        accents[theme] = TRY(read_accent(*accent));
    }
    return accents;
}

// Step 3 of reading: every present key must have its type.
Result<Settings> read_strictly(Json const& value) {
    auto record = TRY(base::RecordReader::open(value,
                                               {"selected",
                                                "following",
                                                "instance_versions_migrated",
                                                "game_architecture",
                                                "instance",
                                                "minecraft_dir",
                                                "server_dir",
                                                "install_new_versions",
                                                "prune_old_versions",
                                                "keep_versions",
                                                "skip_opening",
                                                "desktop_entry",
                                                "game_args",
                                                "proxy",
                                                "appearance",
                                                "ping_notice_seen",
                                                "ping_off",
                                                "effects",
                                                "welcomed",
                                                "partner_seen_secs",
                                                "partner_hidden",
                                                "while_playing",
                                                "accent",
                                                "glass",
                                                "blur",
                                                "theme",
                                                "performance",
                                                "background",
                                                "language",
                                                "mods_auto_update",
                                                "native_mods_allowed_at",
                                                "cache_limit_gib",
                                                "theme_accents",
                                                "reduce_motion"},
                                               {.positional = base::Positional::Allowed,
                                                .duplicates = base::DuplicateKeys::LastWins,
                                                .description = "struct Settings"}));
    Settings s;
    s.selected = TRY(record.optional<std::string>("selected"));
    s.following = TRY(record.optional<std::string>("following"));
    s.instance_versions_migrated =
        TRY(read_plain<bool>(record, "instance_versions_migrated", false));
    if (auto const* v = record.raw("game_architecture")) {
        s.game_architecture = TRY(read_enum<GameArchitecture>(*v, s_architecture_words));
    }
    s.instance = TRY(record.optional<std::string>("instance"));
    s.minecraft_dir = TRY(read_path(record, "minecraft_dir"));
    s.server_dir = TRY(read_path(record, "server_dir"));
    s.install_new_versions = TRY(record.optional<bool>("install_new_versions"));
    s.prune_old_versions = TRY(record.optional<bool>("prune_old_versions"));
    s.keep_versions = TRY(record.optional<std::uint64_t>("keep_versions"));
    s.skip_opening = TRY(read_plain<bool>(record, "skip_opening", false));
    s.desktop_entry = TRY(record.optional<bool>("desktop_entry"));
    s.game_args = TRY(read_plain<std::string>(record, "game_args", {}));
    s.proxy = TRY(record.optional<std::string>("proxy"));
    if (auto const* v = record.raw("appearance")) {
        s.appearance = TRY(read_enum<Appearance>(*v, s_appearance_words));
    }
    s.ping_notice_seen = TRY(read_plain<bool>(record, "ping_notice_seen", false));
    s.ping_off = TRY(read_plain<bool>(record, "ping_off", false));
    if (auto const* v = record.raw("effects")) {
        s.effects = TRY(read_effects(*v));
    }
    s.welcomed = TRY(read_plain<bool>(record, "welcomed", false));
    s.partner_seen_secs = TRY(read_plain<std::uint64_t>(record, "partner_seen_secs", 0));
    s.partner_hidden = TRY(read_plain<bool>(record, "partner_hidden", false));
    if (auto const* v = record.raw("while_playing")) {
        s.while_playing = TRY(read_enum<WhilePlaying>(*v, s_while_playing_words));
    }
    if (auto const* v = record.raw("accent")) {
        s.accent = TRY(read_accent(*v));
    }
    s.glass = TRY(read_float(record, "glass"));
    s.blur = TRY(read_float(record, "blur"));
    s.theme = TRY(record.optional<std::string>("theme"));
    s.performance = TRY(record.optional<bool>("performance"));
    s.background = TRY(record.optional<std::string>("background"));
    if (auto const* v = record.raw("language"); v && !v->is_null()) {
        s.language = TRY(i18n::read_language(*v));
    }
    s.mods_auto_update = TRY(record.optional<bool>("mods_auto_update"));
    s.native_mods_allowed_at = TRY(record.optional<std::uint64_t>("native_mods_allowed_at"));
    s.cache_limit_gib = TRY(record.optional<std::uint64_t>("cache_limit_gib"));
    if (auto const* v = record.raw("theme_accents")) {
        s.theme_accents = TRY(read_theme_accents(*v));
    }
    s.reduce_motion = TRY(record.optional<bool>("reduce_motion"));
    return s;
}

// Collects the written entries and lays them out two-space indented.
class Writer {
public:
    void raw(std::string_view key, std::string value) {
        m_entries.emplace_back(quote(key), std::move(value));
    }
    void text(std::string_view key, std::string_view value) { raw(key, quote(value)); }
    void flag(std::string_view key, bool value) { raw(key, value ? "true" : "false"); }
    void number(std::string_view key, std::uint64_t value) { raw(key, std::to_string(value)); }

    template <class T, class Write>
    void optional(std::string_view key, std::optional<T> const& value, Write write) {
        if (value) {
            write(key, *value);
        } else {
            raw(key, "null");
        }
    }

    // The object's text at the given depth: "{", one entry per line, "}".
    std::string finish(int depth) const {
        if (m_entries.empty()) {
            return "{}";
        }
        std::string indent(static_cast<std::size_t>(2 * (depth + 1)), ' ');
        std::string text = "{\n";
        for (std::size_t index = 0; index < m_entries.size(); ++index) {
            text += indent + m_entries[index].first + ": " + m_entries[index].second;
            text += index + 1 < m_entries.size() ? ",\n" : "\n";
        }
        return text + std::string(indent.size() - 2, ' ') + "}";
    }

    static std::string quote(std::string_view text) {
        return Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
    }

private:
    std::vector<std::pair<std::string, std::string>> m_entries;
};

// The shortest text that reads back to the same float; a whole number keeps ".0".
std::string float_text(float value) {
    if (!std::isfinite(value)) {
        return "null";
    }
    auto text = fmt::format("{}", value);
    if (auto e = text.find('e'); e != std::string::npos) {
        // "1e+20" and "1e-07" as "1e20" and "1e-7".
        auto mantissa = text.substr(0, e);
        auto exponent = text.substr(e + 1);
        bool negative = exponent.starts_with('-');
        exponent.erase(0, exponent.find_first_not_of("+-0"));
        return mantissa + "e" + (negative ? "-" : "") + (exponent.empty() ? "0" : exponent);
    }
    if (text.find('.') == std::string::npos) {
        text += ".0";
    }
    return text;
}

}  // namespace

std::optional<GameArchitecture> parse_game_architecture(std::string_view word) {
    auto lowered = trimmed_ascii_lower(word);
    if (lowered == "auto" || lowered == "default") {
        return GameArchitecture::Auto;
    }
    if (lowered == "x64" || lowered == "amd64" || lowered == "x86_64") {
        return GameArchitecture::X64;
    }
    if (lowered == "arm64" || lowered == "aarch64") {
        return GameArchitecture::Arm64;
    }
    return std::nullopt;
}

std::string_view game_architecture_word(GameArchitecture value) {
    return s_architecture_words[static_cast<std::size_t>(value)];
}

std::string_view appearance_word(Appearance value) {
    return s_appearance_words[static_cast<std::size_t>(value)];
}

std::string_view while_playing_word(WhilePlaying value) {
    return s_while_playing_words[static_cast<std::size_t>(value)];
}

Result<Settings> parse_settings(std::string_view bytes) {
    auto value = TRY(base::parse_json(bytes, {.duplicate_keys = base::DuplicateKeys::LastWins}));
    if (value.is_object()) {
        repair(value);
    }
    auto settings = TRY(read_strictly(value));
    // Outside the record's fixed keys and its positional form; a value other than true
    // or false counts as not seen.
    if (value.is_object()) {
        auto seen = value.find("owner_notice_seen");
        settings.owner_notice_seen = seen != value.end() && seen->is_boolean() && seen->get<bool>();
    }
    if (settings.appearance == Appearance::Light) {
        settings.theme = "taiga";
        settings.accent = themes::theme_accent("taiga", settings.theme_accents);
    }
    settings.appearance = Appearance::Dark;
    return settings;
}

Result<std::string> settings_json(Settings const& s) {
    for (auto const* path : {&s.minecraft_dir, &s.server_dir}) {
        if (*path && !base::is_valid_utf8(path->value().native())) {
            return fail("path contains invalid UTF-8 characters");
        }
    }
    auto text = [](Writer& w, std::string_view key, std::string const& value) {
        w.text(key, value);
    };
    auto flag = [](Writer& w, std::string_view key, bool value) { w.flag(key, value); };
    auto number = [](Writer& w, std::string_view key, std::uint64_t value) {
        w.number(key, value);
    };
    Writer w;
    auto always = [&](std::string_view key, auto const& value, auto write) {
        w.optional(key, value, [&](std::string_view k, auto const& v) { write(w, k, v); });
    };
    auto when_set = [&](std::string_view key, auto const& value, auto write) {
        if (value) {
            write(w, key, *value);
        }
    };
    auto path_text = [](Writer& w, std::string_view key, std::filesystem::path const& value) {
        w.text(key, value.native());
    };

    always("selected", s.selected, text);
    always("following", s.following, text);
    w.flag("instance_versions_migrated", s.instance_versions_migrated);
    w.text("game_architecture", game_architecture_word(s.game_architecture));
    when_set("instance", s.instance, text);
    always("minecraft_dir", s.minecraft_dir, path_text);
    always("server_dir", s.server_dir, path_text);
    always("install_new_versions", s.install_new_versions, flag);
    when_set("prune_old_versions", s.prune_old_versions, flag);
    when_set("keep_versions", s.keep_versions, number);
    w.flag("skip_opening", s.skip_opening);
    when_set("desktop_entry", s.desktop_entry, flag);
    if (!s.game_args.empty()) {
        w.text("game_args", s.game_args);
    }
    when_set("proxy", s.proxy, text);
    w.text("appearance", appearance_word(s.appearance));
    w.flag("ping_notice_seen", s.ping_notice_seen);
    w.flag("ping_off", s.ping_off);
    Writer effects;
    effects.flag("glow", s.effects.glow);
    effects.flag("gradients", s.effects.gradients);
    effects.flag("sheen", s.effects.sheen);
    w.raw("effects", effects.finish(1));
    w.flag("welcomed", s.welcomed);
    w.number("partner_seen_secs", s.partner_seen_secs);
    w.flag("partner_hidden", s.partner_hidden);
    w.text("while_playing", while_playing_word(s.while_playing));
    w.text("accent", themes::accent_setting_text(s.accent));
    auto real = [](Writer& w, std::string_view key, float value) { w.raw(key, float_text(value)); };
    when_set("glass", s.glass, real);
    when_set("blur", s.blur, real);
    when_set("theme", s.theme, text);
    when_set("performance", s.performance, flag);
    when_set("background", s.background, text);
    if (s.language < i18n::language_count) {
        w.text("language", i18n::language_locale_code(s.language));
    }
    when_set("mods_auto_update", s.mods_auto_update, flag);
    when_set("native_mods_allowed_at", s.native_mods_allowed_at, number);
    when_set("cache_limit_gib", s.cache_limit_gib, number);
    if (!s.theme_accents.empty()) {
        Writer accents;
        for (auto const& [theme, accent] : s.theme_accents) {
            accents.text(theme, themes::accent_setting_text(accent));
        }
        w.raw("theme_accents", accents.finish(1));
    }
    when_set("reduce_motion", s.reduce_motion, flag);
    if (s.owner_notice_seen) w.flag("owner_notice_seen", true);
    return w.finish(0);
}

i18n::Language effective_language(Settings const& settings) {
    return settings.language < i18n::language_count ? settings.language : i18n::system_language();
}

Appearance appearance_from_environment(Appearance fallback) {
    auto value = base::env_raw("VARNETH_LAUNCHER_APPEARANCE");
    if (value == "dark") {
        return Appearance::Dark;
    }
    if (value == "light") {
        return Appearance::Light;
    }
    return fallback;
}

std::optional<WhilePlaying> while_playing_from_word(std::string_view word) {
    auto lowered = trimmed_ascii_lower(word);
    if (lowered == "off" || lowered == "keep" || lowered == "open" || lowered == "stay") {
        return WhilePlaying::Stay;
    }
    if (lowered == "minimize" || lowered == "minimise") {
        return WhilePlaying::Minimize;
    }
    if (lowered == "hide") {
        return WhilePlaying::Hide;
    }
    return std::nullopt;
}

}  // namespace varneth::settings
