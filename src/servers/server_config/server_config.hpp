// A hosted server's `server.toml`, read into `Config`: eighteen tables, every key with
// a default, so an empty file is a whole default configuration. Reading is strict (an
// undeclared key, a value of the wrong kind or out of its range refuses the whole file
// with a caret report naming line and column), keys are walked in byte order so of two
// faults the one whose key sorts first is reported, and a file that reads is then held
// to the rules the server program itself enforces, first broken rule reported. A report
// that prints the line of `api.token` shows the token starred out. The launcher only
// reads the file; the server program writes it.
// Thread rule: pure functions, apart from `load_server_config` reading the file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "base/toml.hpp"

namespace varneth::server_config {

struct Server {
    std::string motd = "A Minecraft Server";
    std::uint16_t port = 25565;
    std::string bind;
    std::uint32_t max_players = 20;
    bool online_mode = true;
    bool whitelist = true;
    bool enforce_whitelist = false;
    std::uint32_t view_distance = 10;
    std::uint32_t simulation_distance = 10;
    std::uint32_t max_view_distance = 0;
    std::uint32_t max_viewed_loaded_chunks = 2048;
    std::uint32_t max_viewed_ticking_chunks = 441;
    std::uint32_t max_viewed_loaded_chunks_per_level = 16384;
    std::uint32_t max_viewed_ticking_chunks_per_level = 3528;
    bool admin_feedback_to_ops = true;
    bool accept_older_clients = false;
};

struct World {
    std::string name = "world";
    // Written as a string or an integer; kept as text.
    std::string seed;
    std::string game_mode = "survival";
    std::string difficulty = "easy";
    bool hardcore = false;
};

struct Engine {
    std::string path;
    std::string resources;
    bool restart_on_crash = true;
    bool low_memory = false;
    bool parallel_tick = false;
};

struct Backups {
    std::string every = "6h";
    std::uint32_t keep = 12;
};

struct Updates {
    std::uint32_t keep = 1;
};

struct Panel {
    std::string bind = "127.0.0.1:8130";
    bool allow_public = false;
};

struct Api {
    std::string bind;
    // A secret: never shown in a message.
    std::string token;
    bool allow_public = false;
};

struct Transfer {
    bool enabled = false;
    std::uint32_t expect_seconds = 10;
    std::uint32_t max_expect_seconds = 60;
    std::uint32_t max_expected = 64;
    std::uint32_t max_freeze_seconds = 30;
    std::uint32_t max_hold_seconds = 60;
    std::uint32_t stop_wait_seconds = 10;
};

struct Discord {
    bool enabled = true;
    std::string webhook;
    std::vector<std::string> events{"chat", "join", "leave", "death"};
};

// The anticheat's table and its four checks. Every check has the same six keys (on or
// off, its setback, alert and kick levels, its decay, the count after which it bans);
// the timer and the prediction check add their own. Each check has defaults of its own,
// given where `Config` holds it, also for a check table that is given with some keys only.
namespace anticheat {

struct Check {
    bool enabled = true;
    float setback = 0;
    float alert = 0;
    float kick = 0;
    float decay = 0;
    std::uint32_t ban_after = 0;

    bool operator==(Check const&) const = default;
};

struct TimerCheck : Check {
    // Milliseconds.
    double tolerance_ms = 300;
    double max_lag_ms = 1000;

    bool operator==(TimerCheck const&) const = default;
};

struct PredictionCheck : Check {
    // Blocks.
    double tolerance = 0.03;

    bool operator==(PredictionCheck const&) const = default;
};

struct Config {
    bool enabled = true;
    bool alerts = true;
    // A permission level; the check passes 0 to 4.
    std::uint8_t alert_level = 2;
    // Paths relative to the server folder.
    std::string log = "logs/anticheat.log";
    std::string strikes = "anticheat-strikes.json";
    TimerCheck timer{{.decay = 0.02f}};
    Check ground{.setback = 10, .alert = 15, .kick = 30, .decay = 2, .ban_after = 2};
    PredictionCheck prediction{{.decay = 2}};
    Check combat{.setback = 2, .alert = 5, .kick = 20, .decay = 0.5f, .ban_after = 2};

    bool operator==(Config const&) const = default;
};

}  // namespace anticheat

namespace chat_filter {

struct Config {
    bool enabled = true;
    std::uint32_t mute_after = 2;
    std::uint32_t tempban_after = 3;
    std::uint32_t window_minutes = 10;
    std::uint32_t mute_minutes = 10;
    std::uint32_t tempban_hours = 24;
    // Paths relative to the server folder; an empty `words_file` names none.
    std::string words_file;
    std::string log = "logs/chat-filter.log";

    bool operator==(Config const&) const = default;
};

}  // namespace chat_filter

struct MissingMods {
    bool allow = false;
};

enum class PruneMode { Off, DryRun, Delete };

struct PruneChunks {
    PruneMode mode = PruneMode::Off;
    std::int64_t min_inhabited_ticks = 1200;
    std::uint32_t spawn_radius = 32;
    std::uint32_t ring = 1;
    std::vector<std::string> keep_files{"varneth-smp/claims.json", "varneth-smp/places.json"};
};

struct Combat {
    bool legacy = false;
};

enum class MissingRegions { Refuse, Vanilla };

struct BiomeRegions {
    MissingRegions missing = MissingRegions::Refuse;
    bool adopt_installed = false;
};

struct Entities {
    bool villager_lobotomize = false;
    std::uint32_t villager_lobotomize_check_interval = 100;
    bool dab = false;
    std::uint32_t dab_start_distance = 12;
    std::uint32_t dab_max_tick_freq = 20;
    std::uint32_t dab_activation_dist_mod = 8;
    std::uint32_t max_collisions = 0;
};

struct Proxy {
    bool enabled = false;
    std::uint16_t game_port = 0;
    std::uint32_t hold_seconds = 60;
};

struct Config {
    Server server;
    World world;
    // Further server properties under their own names, by key, values as read.
    std::map<std::string, base::toml::Value> properties;
    Engine engine;
    Backups backups;
    Updates updates;
    Panel panel;
    Api api;
    Transfer transfer;
    Discord discord;
    // Named from the namespace: the members take the tables' own names.
    server_config::anticheat::Config anticheat;
    server_config::chat_filter::Config chat_filter;
    MissingMods missing_mods;
    PruneChunks prune_chunks;
    Combat combat;
    BiomeRegions biome_regions;
    Entities entities;
    Proxy proxy;
};

// The server property each key of the `server` and `world` tables stands for.
struct PropertyKey {
    std::string_view table;
    std::string_view key;
    std::string_view property;
};
extern std::vector<PropertyKey> const k_property_keys;

// The text read and checked; a failure is the caret report, or a rule's sentence.
Result<Config> parse_server_config(std::string_view text);

// `server.toml` of the folder: "{path}: {report}", or "{path}: {error} (run
// `varneth-server init` first)" when the file can't be read as UTF-8 text.
Result<Config> load_server_config(std::filesystem::path const& folder);

// The first rule the record breaks, as the user reads it; nothing when all hold.
std::optional<std::string> check_server_config(Config const& config);

// `backups.every`: nothing for off, else the interval in seconds.
Result<std::optional<std::uint64_t>> parse_backup_interval(std::string_view every);

// A listening address of the panel or the API: nothing for an empty `bind`.
Result<std::optional<std::string>> check_bind(std::string_view table, std::string_view bind, bool allow_public,
                                              std::uint16_t example_port);

}  // namespace varneth::server_config
