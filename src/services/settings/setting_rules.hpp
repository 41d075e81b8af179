// The rules of the settings a user changes by name (`varneth-launcher settings KEY VALUE`,
// and the window's settings page): for each key, the words its value may take, the
// check that refuses any other with the user's sentence, and the default that an unset
// key means. The defaults are written here once; everything that reads a setting with
// a default (the listing, version pruning, the cache clean-up, the menu entry) asks
// these functions.
// Thread rule: any thread; `check_setting_value` of "background" writes into the data
// folder (see themes/background_picture.hpp).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "base/result.hpp"
#include "services/settings/settings.hpp"

namespace varneth::settings {

// The cache limits the launcher offers, in GiB; 0 turns the automatic clean-up off.
inline constexpr std::array<std::uint64_t, 5> k_cache_limits_gib{0, 10, 25, 50, 100};
inline constexpr std::uint64_t k_default_cache_limit_gib = 25;
inline constexpr std::uint64_t k_default_keep_versions = 2;

// The values the launcher goes by: the setting, else its default.
bool installs_new_versions(Settings const& settings);   // on
bool prunes_old_versions(Settings const& settings);     // on
std::uint64_t kept_versions(Settings const& settings);  // 2; never below 1
std::uint64_t cache_limit_gib(Settings const& settings);  // 25
bool makes_desktop_entry(Settings const& settings);     // on

// Whether the game's architecture may be chosen by hand (Windows on ARM only): never
// in this build, where only the automatic choice is stored.
bool manual_game_architecture();

// The exact on/off words ("on", "true", "off", "false"; case matters):
// "{value}: say on or off".
Result<bool> parse_on_off(std::string_view value);

// Succeeds when the text may be stored as the proxy setting (blank is none), else
// fails with "{masked text} isn't a proxy address. Write it as http://host:port or
// socks5://host:port.": the user part is masked, so a typed password is not echoed.
Result<void> check_proxy_setting(std::string_view text);

// Checks a value typed for a key and stores it in `settings` (not saved): the keys
// game-architecture, minecraft-dir, server-dir, install-new-versions,
// prune-old-versions, keep-versions, opening-animation, proxy, while-playing, language,
// accent, background and cache-limit-gib; "default" (and for some an empty value)
// clears a key. "No setting {key}." for any other key; each key's refusal is its own
// sentence.
Result<void> check_setting_value(Settings& settings, std::string_view key, std::string_view value);

}  // namespace varneth::settings
