/*
 * Checks a server configuration that has already been read for values that have the right type but
 * can't be used, and answers with a message for the user. check_server_config runs the checks one
 * after another and returns the first problem, so their order decides which message is shown;
 * std::nullopt means none was found. The checks for single tables work the same way and share no
 * state. parse_backup_interval and check_bind also hand back the value they understood.
 */
#include <arpa/inet.h>
#include <fmt/core.h>

#include <array>
#include <cmath>
#include <cstring>

#include "base/text.hpp"
#include "base/toml_record.hpp"
#include "servers/server_config/server_config.hpp"

namespace varneth::server_config {

namespace {

std::string in_quotes(std::string_view text) {
    // The reader's quoted string without its "string " word.
    return base::toml::quoted_string(text).substr(std::string_view("string ").size());
}

std::string words_list(std::initializer_list<std::string_view> words) {
    std::string joined;
    for (auto word : words) {
        if (!joined.empty()) joined += ", ";
        joined += word;
    }
    return joined;
}

bool one_of(std::string_view value, std::initializer_list<std::string_view> words) {
    return std::find(words.begin(), words.end(), value) != words.end();
}

// The parts of a path between "/" and "\" separators.
std::vector<std::string_view> path_parts(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // The loop goes one step past the last character so that the final part, which has no
    // separator after it, is added too; the size is tested first to keep path[i] in range. "a//b"
    // gives "a", an empty part and "b".
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/' || path[i] == '\\') {
            parts.push_back(path.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

// Judges the text alone, not the disk. A part must be exactly ".." to count, so "a/../b" is
// refused even though it ends up inside, while "..notes/x" passes.
bool climbs_out(std::string_view path) {
    auto parts = path_parts(path);
    return path.starts_with('/') || std::find(parts.begin(), parts.end(), "..") != parts.end();
}

// Takes plain digits from 0 to 65535 and leaves `port` untouched when it refuses. Five digits keep
// the sum at 99999 or below, so it can't overflow before the range test: "65536" is refused there,
// "00080" gives 80.
bool is_port(std::string_view digits, std::uint16_t& port) {
    if (digits.empty() || digits.size() > 5) return false;
    std::uint32_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
    }
    if (value > 65535) return false;
    port = static_cast<std::uint16_t>(value);
    return true;
}

// Compares bit by bit from the highest, so a prefix may end inside a byte; the caller must give
// enough bytes to cover `bits`. {100, 64} with 10 bits needs a first byte of 100 and a second one
// starting with the bits 01: 100.64.x.x to 100.127.x.x.
bool in_prefix(unsigned char const* address, std::initializer_list<unsigned char> prefix, int bits) {
    auto const* wanted = prefix.begin();
    for (int bit = 0; bit < bits; ++bit) {
        int mask = 0x80 >> (bit % 8);
        if ((address[bit / 8] & mask) != (wanted[bit / 8] & mask)) return false;
    }
    return true;
}

std::optional<std::string> check_transfer(Transfer const& transfer) {
    std::pair<std::string_view, std::uint32_t> const counts[] = {
        {"expect_seconds", transfer.expect_seconds},         {"max_expect_seconds", transfer.max_expect_seconds},
        {"max_expected", transfer.max_expected},             {"max_freeze_seconds", transfer.max_freeze_seconds},
        {"max_hold_seconds", transfer.max_hold_seconds}};
    for (auto const& [key, value] : counts) {
        if (value == 0) return fmt::format("transfer.{} must be above zero", key);
    }
    if (transfer.expect_seconds > transfer.max_expect_seconds) {
        return "transfer.expect_seconds is above transfer.max_expect_seconds";
    }
    if (transfer.stop_wait_seconds > 60) return "transfer.stop_wait_seconds is above 60";
    // The sum is made in 64 bits because max_freeze_seconds has no upper limit of its own and
    // could wrap a 32-bit sum. 60 and 30 pass, 60 and 31 are refused, and a stop_wait_seconds of 0
    // skips the rule.
    if (transfer.stop_wait_seconds != 0 &&
        std::uint64_t(transfer.stop_wait_seconds) + transfer.max_freeze_seconds > 90) {
        return "transfer.stop_wait_seconds and transfer.max_freeze_seconds add up to more than 90: no hand-over "
               "could start during a stop (lower one, or set stop_wait_seconds = 0)";
    }
    return std::nullopt;
}

std::optional<std::string> check_discord(Discord const& discord) {
    auto webhook = base::trim_white_space(discord.webhook);
    if (!webhook.empty()) {
        bool known = false;
        for (auto host : {"discord.com", "discordapp.com", "ptb.discord.com", "canary.discord.com"}) {
            // The prefix runs through the whole host and the slash after "webhooks", so a longer
            // host name that only begins like one of these doesn't match.
            known = known || webhook.starts_with(fmt::format("https://{}/api/webhooks/", host));
        }
        if (!known) return "discord.webhook must be a Discord webhook URL (https://discord.com/api/webhooks/...)";
    }
    for (auto const& event : discord.events) {
        if (!one_of(event, {"chat", "join", "leave", "death", "kick", "announce"})) {
            return fmt::format("discord.events has {}: use {}", in_quotes(event),
                               words_list({"chat", "join", "leave", "death", "kick", "announce"}));
        }
    }
    return std::nullopt;
}

// Setback, alert, kick and decay of one check: finite and not below 0 (-0 passes).
bool levels_from_zero(anticheat::Check const& check) {
    // Comparing NaN with 0 is false, so the second test alone would let it through; isfinite
    // refuses both NaN and infinity.
    auto from_zero = [](double value) { return std::isfinite(value) && !(value < 0); };
    return from_zero(check.setback) && from_zero(check.alert) && from_zero(check.kick) && from_zero(check.decay);
}

std::optional<std::string> check_anticheat(anticheat::Config const& anticheat) {
    if (anticheat.alert_level > 4) return "anticheat: alert_level is a permission level from 0 to 4";
    std::pair<std::string_view, bool> const checks[] = {{"timer", levels_from_zero(anticheat.timer)},
                                                        {"ground", levels_from_zero(anticheat.ground)},
                                                        {"prediction", levels_from_zero(anticheat.prediction)},
                                                        {"combat", levels_from_zero(anticheat.combat)}};
    for (auto const& [name, holds] : checks) {
        if (!holds) return fmt::format("anticheat.{}: setback, alert, kick and decay are numbers from 0 up", name);
    }
    auto from_zero = [](double value) { return std::isfinite(value) && !(value < 0); };
    if (!from_zero(anticheat.timer.tolerance_ms) || !from_zero(anticheat.timer.max_lag_ms)) {
        return "anticheat.timer: tolerance_ms and max_lag_ms are numbers of milliseconds from 0 up";
    }
    // Zero is refused here, unlike for the levels and the timer's milliseconds.
    if (!std::isfinite(anticheat.prediction.tolerance) || !(anticheat.prediction.tolerance > 0)) {
        return "anticheat.prediction: tolerance is a number of blocks above 0";
    }
    return std::nullopt;
}

std::optional<std::string> check_chat_filter(chat_filter::Config const& filter) {
    if (filter.window_minutes < 1) return "chat_filter.window_minutes must be 1 or more";
    // The length of a mute matters only once mute_after is set: 0 with 0 minutes passes, 3 with 0
    // minutes is refused. The temporary ban below follows the same rule.
    if (filter.mute_after != 0 && filter.mute_minutes < 1) {
        return "chat_filter.mute_minutes must be 1 or more when mute_after is";
    }
    if (filter.tempban_after != 0 && filter.tempban_hours < 1) {
        return "chat_filter.tempban_hours must be 1 or more when tempban_after is";
    }
    return std::nullopt;
}

std::optional<std::string> check_prune_chunks(PruneChunks const& prune) {
    if (prune.min_inhabited_ticks < 0 || prune.ring > 8) {
        return "prune_chunks: min_inhabited_ticks must be 0 or more, ring 0 to 8";
    }
    for (auto const& file : prune.keep_files) {
        if (climbs_out(file)) {
            return fmt::format("prune_chunks.keep_files: {} must be a path inside the world folder", in_quotes(file));
        }
    }
    return std::nullopt;
}

std::optional<std::string> check_inside_paths(Config const& config) {
    std::pair<std::string_view, std::string const*> const paths[] = {
        {"chat_filter.log", &config.chat_filter.log},
        {"chat_filter.words_file", &config.chat_filter.words_file},
        {"anticheat.log", &config.anticheat.log},
        {"anticheat.strikes", &config.anticheat.strikes}};
    for (auto const& [key, path] : paths) {
        // An empty path is passed over. The colon test catches drive forms such as "C:x", which
        // climbs_out lets through.
        if (!path->empty() && (climbs_out(*path) || path->find(':') != std::string::npos)) {
            return fmt::format("{} {} must be a path inside the server folder", key, in_quotes(*path));
        }
    }
    return std::nullopt;
}

}  // namespace

// Each row joins a table and key of server.toml to the [properties] name of the same setting.
// check_server_config refuses a [properties] entry whose name stands in the third column, so
// adding a row also closes that name there.
std::vector<PropertyKey> const k_property_keys{
    {"server", "motd", "motd"},
    {"server", "port", "server-port"},
    {"server", "bind", "server-ip"},
    {"server", "max_players", "max-players"},
    {"server", "online_mode", "online-mode"},
    {"server", "whitelist", "white-list"},
    {"server", "enforce_whitelist", "enforce-whitelist"},
    {"server", "view_distance", "view-distance"},
    {"server", "simulation_distance", "simulation-distance"},
    {"server", "max_view_distance", "varneth-max-view-distance"},
    {"server", "max_viewed_loaded_chunks", "varneth-max-viewed-loaded-chunks"},
    {"server", "max_viewed_ticking_chunks", "varneth-max-viewed-ticking-chunks"},
    {"server", "max_viewed_loaded_chunks_per_level", "varneth-max-viewed-loaded-chunks-per-level"},
    {"server", "max_viewed_ticking_chunks_per_level", "varneth-max-viewed-ticking-chunks-per-level"},
    {"server", "admin_feedback_to_ops", "varneth-admin-feedback-to-ops"},
    {"server", "accept_older_clients", "varneth-accept-older-clients"},
    {"world", "name", "level-name"},
    {"world", "seed", "level-seed"},
    {"world", "game_mode", "gamemode"},
    {"world", "difficulty", "difficulty"},
    {"world", "hardcore", "hardcore"},
};

// Gives seconds, or std::nullopt inside a successful result when no interval is set, so callers
// must tell that apart from an error. "6h" is 6 * 3600 = 21600, "90 m" is 5400, and "0h" counts as
// none, like "0" and an empty text. "6" without a unit is refused.
Result<std::optional<std::uint64_t>> parse_backup_interval(std::string_view every) {
    auto text = base::trim_white_space(every);
    if (text.empty() || text == "0") return std::nullopt;
    auto refusal = [&] {
        return fail("backups.every is {}: use a number and m, h or d, like \"6h\"", in_quotes(text));
    };
    std::uint64_t unit = 0;
    switch (text.back()) {
        case 'm': unit = 60; break;
        case 'h': unit = 3600; break;
        case 'd': unit = 86400; break;
        default: return refusal();
    }
    auto amount_text = base::trim_white_space(text.substr(0, text.size() - 1));
    // One plus sign is dropped; a second one, or a minus, is left for the digit loop to refuse.
    if (amount_text.starts_with('+')) amount_text.remove_prefix(1);
    if (amount_text.empty()) return refusal();
    std::uint64_t amount = 0;
    for (char c : amount_text) {
        if (c < '0' || c > '9') return refusal();
        auto digit = static_cast<std::uint64_t>(c - '0');
        // Tested before the step because unsigned arithmetic wraps silently: amount * 10 + digit
        // fits exactly when amount is at most (UINT64_MAX - digit) / 10, rounded down.
        if (amount > (UINT64_MAX - digit) / 10) return refusal();
        amount = amount * 10 + digit;
    }
    // Dividing the limit tests the multiplication below without doing it; `unit` can't be zero, as
    // the switch has set it or returned.
    if (amount > UINT64_MAX / unit) return fail("backups.every is {}: too long", in_quotes(text));
    if (amount == 0) return std::nullopt;
    return amount * unit;
}

// Returns the trimmed bind, std::nullopt for an empty one, or an error that names `table`. The
// host must be a numeric address: "localhost:8130" is refused, because inet_pton looks up no
// names. `example_port` is used only in the message.
Result<std::optional<std::string>> check_bind(std::string_view table, std::string_view bind, bool allow_public,
                                              std::uint16_t example_port) {
    auto text = base::trim_white_space(bind);
    if (text.empty()) return std::nullopt;
    auto not_an_address = [&] {
        return fail("{}.bind is {}: use an address and a port, like 127.0.0.1:{}", table, in_quotes(bind), example_port);
    };
    // The last colon starts the port, since an IPv6 address has colons of its own: "[::1]:8130"
    // splits into "[::1]" and 8130.
    auto colon = text.rfind(':');
    if (colon == std::string_view::npos) return not_an_address();
    std::uint16_t port = 0;
    if (!is_port(text.substr(colon + 1), port)) return not_an_address();
    auto host = std::string(text.substr(0, colon));
    bool local = false;
    // IPv6 needs its square brackets. Without them "::1:8130" reaches the IPv4 branch with the
    // host "::1" and is refused there, as "[]" is.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        std::array<unsigned char, 16> address{};
        if (::inet_pton(AF_INET6, host.substr(1, host.size() - 2).c_str(), address.data()) != 1) {
            return not_an_address();
        }
        // Local means ::1, matched over all 128 bits, or the 48-bit tailnet prefix that the
        // message below names.
        local = in_prefix(address.data(), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 128) ||
                in_prefix(address.data(), {0xfd, 0x7a, 0x11, 0x5c, 0xa1, 0xe0}, 48);
    } else {
        std::array<unsigned char, 4> address{};
        if (::inet_pton(AF_INET, host.c_str(), address.data()) != 1) return not_an_address();
        local = address[0] == 127 || in_prefix(address.data(), {100, 64}, 10);
    }
    if (!local && !allow_public) {
        return fail(
            "{}.bind is {}: the {} listens only on this computer (127.0.0.1) or a tailnet address (100.64.0.0/10, "
            "fd7a:115c:a1e0::/48); reach it from elsewhere over Tailscale or SSH",
            table, in_quotes(bind), table);
    }
    return std::string(text);
}

std::optional<std::string> check_server_config(Config const& config) {
    auto const& world = config.world;
    if (!one_of(world.game_mode, {"survival", "creative", "adventure", "spectator"})) {
        return fmt::format("world.game_mode is {}: use {}", in_quotes(world.game_mode),
                           words_list({"survival", "creative", "adventure", "spectator"}));
    }
    if (!one_of(world.difficulty, {"peaceful", "easy", "normal", "hard"})) {
        return fmt::format("world.difficulty is {}: use {}", in_quotes(world.difficulty),
                           words_list({"peaceful", "easy", "normal", "hard"}));
    }
    // The name has to be a single folder name: a slash would make it a path, "." and ".." would
    // mean the server folder or its parent, and "logs" is where the supervisor log is kept.
    if (world.name.empty() || world.name.find_first_of("/\\") != std::string::npos ||
        one_of(world.name, {".", "..", "logs", "backups", ".varneth"})) {
        return fmt::format("world.name {} must be a folder name, without slashes", in_quotes(world.name));
    }
    if (auto every = parse_backup_interval(config.backups.every); !every) return every.error();
    if (auto panel = check_bind("panel", config.panel.bind, config.panel.allow_public, 8130); !panel) {
        return panel.error();
    }
    if (auto api = check_bind("api", config.api.bind, config.api.allow_public, 8131); !api) return api.error();
    auto token = base::trim_white_space(config.api.token);
    // Judged after trimming. 33 to 126 are the printable ASCII characters without the space; the
    // cast makes bytes of other text compare as 128 and above even where char is signed.
    if (!token.empty() && (token.size() < 16 || std::any_of(token.begin(), token.end(), [](char c) {
                               return static_cast<unsigned char>(c) < 33 || static_cast<unsigned char>(c) > 126;
                           }))) {
        return "api.token must be 16 characters or more, without spaces (or \"\": a random one)";
    }
    if (auto broken = check_transfer(config.transfer)) return broken;
    if (config.entities.villager_lobotomize_check_interval == 0) {
        return "entities.villager_lobotomize_check_interval must be above zero";
    }
    if (auto broken = check_discord(config.discord)) return broken;
    if (auto broken = check_anticheat(config.anticheat)) return broken;
    if (auto broken = check_chat_filter(config.chat_filter)) return broken;
    if (auto broken = check_prune_chunks(config.prune_chunks)) return broken;
    if (config.entities.dab_max_tick_freq < 1) return "entities.dab_max_tick_freq must be at least 1";
    if (config.entities.dab_activation_dist_mod > 30) return "entities.dab_activation_dist_mod must be 30 or less";
    if (config.proxy.hold_seconds < 1 || config.proxy.hold_seconds > 3600) {
        return "proxy.hold_seconds must be from 1 to 3600";
    }
    // Compared only while the proxy is enabled, so a switched-off proxy may keep the same port
    // number.
    if (config.proxy.enabled && config.proxy.game_port == config.server.port) {
        return "proxy.game_port is server.port: the game listens behind the proxy, on its own port";
    }
    if (auto broken = check_inside_paths(config)) return broken;
    if (config.server.port == 0) return "server.port must be a port number from 1 to 65535";
    if (config.backups.keep < 1 || config.backups.keep > 1000) {
        return fmt::format(
            "backups.keep is {}: use 1 to 1000 (to stop automatic backups, set backups.every = \"0\")",
            config.backups.keep);
    }
    // The fields are unsigned and can hold up to 4294967295, so values above the signed 32-bit
    // maximum get this far and are refused here.
    constexpr std::uint32_t k_limit = 2147483647;
    std::pair<std::string_view, std::uint32_t> const counts[] = {
        {"max_players", config.server.max_players},
        {"view_distance", config.server.view_distance},
        {"simulation_distance", config.server.simulation_distance},
        {"max_view_distance", config.server.max_view_distance}};
    for (auto const& [key, value] : counts) {
        if (value > k_limit) return fmt::format("server.{} is {}: use at most {}", key, value, k_limit);
    }
    // Keeps a setting from being given in two places with different values: "server-port" in
    // [properties] is refused with a pointer to server.port.
    for (auto const& row : k_property_keys) {
        if (config.properties.contains(std::string(row.property))) {
            return fmt::format("[properties] sets {}: set {}.{} instead", row.property, row.table, row.key);
        }
    }
    return std::nullopt;
}

}  // namespace varneth::server_config
