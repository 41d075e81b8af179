// The launcher's one record of user choices, `Settings`, and its JSON form in
// `settings.json`: the version played and followed, the selected instance, folders,
// update policy, the window's look, language, proxy, what the window does while a game
// runs, and a few flags that remember what the user has seen.
//
// Reading is lenient where a damaged value is easy to lose on its own: ten look and
// language keys are dropped one by one when they do not read, so their defaults apply.
// Any other fault makes the whole read fail, and the caller decides (the launcher
// falls back to defaults, tools report the error). A key given twice keeps its last
// value; keys the record does not know are ignored and disappear at the next save.
// Writing gives the 34 keys in their fixed order (those left out when unset or empty
// are skipped), two-space indented, without a final newline.
//
// Thread rule: plain values; each reader holds its own copy. Saving is serialised by
// settings_file.hpp.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "services/i18n/languages.hpp"
#include "services/themes/accent.hpp"

namespace varneth::settings {

// Which build of the game runs; automatic follows the launcher's own architecture.
enum class GameArchitecture : std::uint8_t { Auto, X64, Arm64 };

// The stored appearance. After any read it is dark: a stored light first chooses the
// light theme; the window takes light or dark from the theme and the environment.
enum class Appearance : std::uint8_t { Dark, Light, System };

// What the window does while a game runs.
enum class WhilePlaying : std::uint8_t { Stay, Minimize, Hide };

// The three look effects; a key missing on reading is on.
struct Effects {
    bool glow = true;
    bool gradients = true;
    bool sheen = true;

    bool operator==(Effects const&) const = default;
};

// Fields in the order of the keys in `settings.json`.
struct Settings {
    std::optional<std::string> selected;
    std::optional<std::string> following;
    bool instance_versions_migrated = false;
    GameArchitecture game_architecture = GameArchitecture::Auto;
    std::optional<std::string> instance;
    std::optional<std::filesystem::path> minecraft_dir;
    std::optional<std::filesystem::path> server_dir;
    std::optional<bool> install_new_versions;
    std::optional<bool> prune_old_versions;
    std::optional<std::uint64_t> keep_versions;
    bool skip_opening = false;
    std::optional<bool> desktop_entry;
    std::string game_args;
    // May hold a password (http://user:password@host:port): never log or show it whole.
    std::optional<std::string> proxy;
    Appearance appearance = Appearance::Dark;
    bool ping_notice_seen = false;
    bool ping_off = false;
    Effects effects;
    bool welcomed = false;
    std::uint64_t partner_seen_secs = 0;
    bool partner_hidden = false;
    WhilePlaying while_playing = WhilePlaying::Stay;
    themes::Accent accent;
    std::optional<float> glass;
    std::optional<float> blur;
    std::optional<std::string> theme;
    std::optional<bool> performance;
    std::optional<std::string> background;
    // A language index, or `i18n::follow_system` to follow the computer's language.
    i18n::Language language = i18n::follow_system;
    std::optional<bool> mods_auto_update;
    std::optional<std::uint64_t> native_mods_allowed_at;
    std::optional<std::uint64_t> cache_limit_gib;
    // Theme id to the accent last used under it, kept sorted by id.
    std::map<std::string, themes::Accent> theme_accents;
    std::optional<bool> reduce_motion;
    // The first-run sign-in prompt was put off with "Not now": it doesn't stand over
    // every start. Written only when set, so a file without it reads the same.
    bool owner_notice_seen = false;

    bool operator==(Settings const&) const = default;
};

// Reads a settings file's bytes: an object (or an array of the fields in order),
// repaired key by key as above, then read strictly. The failure is the JSON reader's
// sentence for the first fault the repair does not mend; empty text is such a fault.
Result<Settings> parse_settings(std::string_view bytes);

// The file's text. Fails only for a path that is not valid UTF-8, with "path contains
// invalid UTF-8 characters".
Result<std::string> settings_json(Settings const& settings);

// The language set in the settings, else the computer's language.
i18n::Language effective_language(Settings const& settings);

// `VARNETH_LAUNCHER_APPEARANCE`: exactly "dark" or "light" gives that appearance,
// anything else the default passed in. Read on every call.
Appearance appearance_from_environment(Appearance fallback);

// A while-playing choice typed on the command line: trimmed, any ASCII case; "off",
// "keep", "open" and "stay" stay, "minimize" and "minimise" minimise, "hide" hides.
std::optional<WhilePlaying> while_playing_from_word(std::string_view word);

// A game architecture typed on the command line: trimmed, any ASCII case; "auto" and
// "default" follow the launcher, "x64", "amd64" and "x86_64" choose x64, "arm64" and
// "aarch64" choose arm64.
std::optional<GameArchitecture> parse_game_architecture(std::string_view word);

// The lower-case words of the enumerations, as the file writes them.
std::string_view game_architecture_word(GameArchitecture value);
std::string_view appearance_word(Appearance value);
std::string_view while_playing_word(WhilePlaying value);

}  // namespace varneth::settings
