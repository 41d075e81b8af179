/*
 * Turns the text of server.toml into a checked Config. load_server_config reads the file and hands
 * its text to parse_server_config, which parses it as TOML, reads the tables into records and last
 * runs check_server_config on the result. A table is described by a list of members, each a key
 * with a function that reads its value into the record, and read_table works through that list; a
 * key left out keeps the record's default. A reading error travels up through the TRY calls until
 * parse_server_config makes it a message.
 */
#include "servers/server_config/server_config.hpp"

#include <concepts>
#include <functional>
#include <type_traits>

#include "base/files.hpp"
#include "base/text.hpp"
#include "base/toml_record.hpp"

namespace varneth::server_config {

namespace toml = base::toml;
using toml::Presence;
using toml::ReadError;
using toml::ReadResult;
using toml::Road;
using toml::Value;

namespace {

// ---- Values by the kind of the field they go to ----

template <class T>
struct ValueReader;

// The general ValueReader is only declared, so a field whose type has no specialization here fails
// to compile.
template <>
struct ValueReader<std::string> {
    static ReadResult<std::string> read(Value const& value, Road road) { return toml::read_string(value, road); }
};

template <>
struct ValueReader<bool> {
    static ReadResult<bool> read(Value const& value, Road road) { return toml::read_boolean(value, road); }
};

// bool is an integral type too, so the constraint leaves it out and it is read as a boolean above.
// T is passed on so that the reader knows the width and sign of the field.
template <std::integral T>
    requires(!std::same_as<T, bool>)
struct ValueReader<T> {
    static ReadResult<T> read(Value const& value, Road road) { return toml::read_integer<T>(value, road); }
};

template <>
struct ValueReader<double> {
    static ReadResult<double> read(Value const& value, Road road) { return toml::read_f64(value, road); }
};

template <>
struct ValueReader<float> {
    static ReadResult<float> read(Value const& value, Road road) { return toml::read_f32(value, road); }
};

template <>
struct ValueReader<std::vector<std::string>> {
    static ReadResult<std::vector<std::string>> read(Value const& value, Road road) {
        return toml::read_list<std::string>(value, road,
                                            [&](Value const& element) { return toml::read_string(element, road); });
    }
};

// ---- Records described as data: a key and how its value lands in the record ----

template <class R>
struct Member {
    // Not a copy: the text must outlive the member, as the string literals used here do.
    std::string_view key;
    std::function<ReadResult<void>(R& record, Value const& value, Road road)> read;
};

// `R` is the record the field belongs to, unless it is named: a record that extends
// another reads the fields it inherits as its own.
template <class Named = void, class T, class Of, class R = std::conditional_t<std::is_void_v<Named>, Of, Named>>
    requires std::derived_from<R, Of>
Member<R> member(std::string_view key, T Of::*field) {
    // T comes from the field pointer and picks the ValueReader, so changing a field's type changes
    // how its key is read without an edit here. The value is read before it is assigned, so a
    // failed read leaves the field as it was.
    return {key, [field](R& record, Value const& value, Road road) -> ReadResult<void> {
                record.*field = TRY(ValueReader<T>::read(value, road));
                return {};
            }};
}

// `record` holds both the starting values and the result: the rules are all Defaulted, so a
// missing key is no error and its field stays as passed in. It is taken by value, so a read that
// fails half-way leaves the caller's record untouched.
template <class R>
ReadResult<R> read_table(Value const& value, Road road, std::string_view name, std::vector<Member<R>> const& members,
                         R record = {}) {
    std::vector<toml::FieldRule> rules;
    // The rules must keep the order of `members`, because the callback below gets the number of a
    // rule and uses it as an index into `members`.
    for (auto const& each : members) rules.push_back({each.key, Presence::Defaulted});
    toml::RecordShape shape{name, rules};
    TRY(toml::read_record(value, shape, road, [&](std::size_t field, Value const& item) -> ReadResult<void> {
        return members[field].read(record, item, road);
    }));
    return record;
}

// For a field whose value needs a function of its own: a table inside the record, or the seed.
// `read` may be any callable that takes the value and the road and returns a ReadResult that fits
// the field.
template <class R, class Read>
Member<R> nested(std::string_view key, auto R::*field, Read read) {
    return {key, [field, read](R& record, Value const& value, Road road) -> ReadResult<void> {
                record.*field = TRY(read(value, road));
                return {};
            }};
}

template <class R, class E>
Member<R> word(std::string_view key, E R::*field, std::span<std::string_view const> words) {
    return {key, [field, words](R& record, Value const& value, Road road) -> ReadResult<void> {
                // The position of the matched word is cast straight to the enum, so the words must
                // stand in the order of the enumerators' values, from 0: "dry-run", second in
                // k_prune_modes, becomes value 1. The array behind `words` must outlive the
                // member, since only a span of it is captured.
                record.*field = static_cast<E>(TRY(toml::read_variant(value, words, road)));
                return {};
            }};
}

// A seed may be text or a whole number and ends as text either way: "abc" stays as it is, 42
// becomes "42". Other kinds, such as true or 1.5, are refused, and so is an integer outside the
// signed 64-bit range.
ReadResult<std::string> read_seed(Value const& value, Road road) {
    if (auto const* text = value.as_string()) return *text;
    if (auto const* integer = value.as_integer()) {
        // Integers of these widths go to check_whole_value first, so that an error it has to
        // report comes before the general message below.
        if (integer->width() == toml::Integer::Width::Overflowed || integer->width() == toml::Integer::Width::U128 ||
            integer->width() == toml::Integer::Width::I128) {
            TRY(toml::check_whole_value(value, road));
        }
        if (auto number = integer->to_i64()) return std::to_string(*number);
    }
    return toml::read_failure("data did not match any variant of untagged enum Seed");
}

// Keys that k_property_keys lists for "server" must be spelled the same in both places, since its
// refusal tells the user to set the key named there.
ReadResult<Server> read_server(Value const& value, Road road) {
    return read_table<Server>(value, road, "Server",
                              {member("motd", &Server::motd), member("port", &Server::port),
                               member("bind", &Server::bind), member("max_players", &Server::max_players),
                               member("online_mode", &Server::online_mode), member("whitelist", &Server::whitelist),
                               member("enforce_whitelist", &Server::enforce_whitelist),
                               member("view_distance", &Server::view_distance),
                               member("simulation_distance", &Server::simulation_distance),
                               member("max_view_distance", &Server::max_view_distance),
                               member("max_viewed_loaded_chunks", &Server::max_viewed_loaded_chunks),
                               member("max_viewed_ticking_chunks", &Server::max_viewed_ticking_chunks),
                               member("max_viewed_loaded_chunks_per_level", &Server::max_viewed_loaded_chunks_per_level),
                               member("max_viewed_ticking_chunks_per_level",
                                      &Server::max_viewed_ticking_chunks_per_level),
                               member("admin_feedback_to_ops", &Server::admin_feedback_to_ops),
                               member("accept_older_clients", &Server::accept_older_clients)});
}

// game_mode and difficulty are read as free text, and check_server_config tests their words
// afterwards. The seed has its own reader because it may be written as a number too.
ReadResult<World> read_world(Value const& value, Road road) {
    return read_table<World>(value, road, "World",
                             {member("name", &World::name), nested("seed", &World::seed, read_seed),
                              member("game_mode", &World::game_mode), member("difficulty", &World::difficulty),
                              member("hardcore", &World::hardcore)});
}

ReadResult<Engine> read_engine(Value const& value, Road road) {
    return read_table<Engine>(value, road, "Engine",
                              {member("path", &Engine::path), member("resources", &Engine::resources),
                               member("restart_on_crash", &Engine::restart_on_crash),
                               member("low_memory", &Engine::low_memory),
                               member("parallel_tick", &Engine::parallel_tick)});
}

// `every` keeps the text as written, "6h" for example; parse_backup_interval turns it into
// seconds.
ReadResult<Backups> read_backups(Value const& value, Road road) {
    return read_table<Backups>(value, road, "Backups", {member("every", &Backups::every), member("keep", &Backups::keep)});
}

ReadResult<Updates> read_updates(Value const& value, Road road) {
    return read_table<Updates>(value, road, "Updates", {member("keep", &Updates::keep)});
}

ReadResult<Panel> read_panel(Value const& value, Road road) {
    return read_table<Panel>(value, road, "Panel",
                             {member("bind", &Panel::bind), member("allow_public", &Panel::allow_public)});
}

// `bind` and `token` are stored as written; the checks trim only their own view of them, so spaces
// around a value are still in the record.
ReadResult<Api> read_api(Value const& value, Road road) {
    return read_table<Api>(value, road, "Api",
                           {member("bind", &Api::bind), member("token", &Api::token),
                            member("allow_public", &Api::allow_public)});
}

// Limits that join two fields, such as expect_seconds against max_expect_seconds, can't be tested
// here, because a member sees one value at a time; check_transfer does it once the table is
// complete.
ReadResult<Transfer> read_transfer(Value const& value, Road road) {
    return read_table<Transfer>(value, road, "Transfer",
                                {member("enabled", &Transfer::enabled),
                                 member("expect_seconds", &Transfer::expect_seconds),
                                 member("max_expect_seconds", &Transfer::max_expect_seconds),
                                 member("max_expected", &Transfer::max_expected),
                                 member("max_freeze_seconds", &Transfer::max_freeze_seconds),
                                 member("max_hold_seconds", &Transfer::max_hold_seconds),
                                 member("stop_wait_seconds", &Transfer::stop_wait_seconds)});
}

ReadResult<Discord> read_discord(Value const& value, Road road) {
    return read_table<Discord>(value, road, "Discord",
                               {member("enabled", &Discord::enabled), member("webhook", &Discord::webhook),
                                member("events", &Discord::events)});
}

// A check's table, read over the defaults that check has in `anticheat::Config`, so the
// keys a table leaves out keep them: the six keys every check has, then its own.
template <class R>
Member<anticheat::Config> check_table(std::string_view key, R anticheat::Config::*field, std::string_view name,
                                      std::vector<Member<R>> const& own = {}) {
    using anticheat::Check;
    // R is named because these fields belong to Check: from &Check::setback alone, `member` would
    // make a Member<Check>, which doesn't fit this list.
    std::vector<Member<R>> members{member<R>("enabled", &Check::enabled), member<R>("setback", &Check::setback),
                                   member<R>("alert", &Check::alert),     member<R>("kick", &Check::kick),
                                   member<R>("decay", &Check::decay),     member<R>("ban_after", &Check::ban_after)};
    members.insert(members.end(), own.begin(), own.end());
    // `members` is captured by value because the function runs after check_table has returned.
    return {key, [field, name, members](anticheat::Config& record, Value const& value, Road road) -> ReadResult<void> {
                // The check's current values go in as the starting record. With only "kick"
                // written in the timer table, setback, alert and the rest keep what
                // `Config::timer` held, not the values of a fresh R.
                record.*field = TRY(read_table<R>(value, road, name, members, record.*field));
                return {};
            }};
}

ReadResult<anticheat::Config> read_anticheat(Value const& value, Road road) {
    using anticheat::Config;
    using anticheat::PredictionCheck;
    using anticheat::TimerCheck;
    return read_table<Config>(
        value, road, "Config",
        {member("enabled", &Config::enabled), member("alerts", &Config::alerts),
         member("alert_level", &Config::alert_level), member("log", &Config::log), member("strikes", &Config::strikes),
         check_table("timer", &Config::timer, "TimerConfig",
                     {member("tolerance_ms", &TimerCheck::tolerance_ms), member("max_lag_ms", &TimerCheck::max_lag_ms)}),
         check_table("ground", &Config::ground, "GroundConfig"),
         check_table("prediction", &Config::prediction, "PredictionConfig",
                     {member("tolerance", &PredictionCheck::tolerance)}),
         check_table("combat", &Config::combat, "CombatConfig")});
}

// The lengths depend on their thresholds, so they are tested in check_chat_filter, when the whole
// table is known.
ReadResult<chat_filter::Config> read_chat_filter(Value const& value, Road road) {
    using chat_filter::Config;
    return read_table<Config>(value, road, "Config",
                              {member("enabled", &Config::enabled), member("mute_after", &Config::mute_after),
                               member("tempban_after", &Config::tempban_after),
                               member("window_minutes", &Config::window_minutes),
                               member("mute_minutes", &Config::mute_minutes),
                               member("tempban_hours", &Config::tempban_hours),
                               member("words_file", &Config::words_file), member("log", &Config::log)});
}

// Keep these in the order of the enumerators of PruneChunks::mode; swapping two words would swap
// their meaning without any error.
constexpr std::string_view k_prune_modes[] = {"off", "dry-run", "delete"};
// The same rule of order holds here, for BiomeRegions::missing.
constexpr std::string_view k_missing_regions[] = {"refuse", "vanilla"};

ReadResult<PruneChunks> read_prune_chunks(Value const& value, Road road) {
    return read_table<PruneChunks>(value, road, "Settings",
                                   {word("mode", &PruneChunks::mode, k_prune_modes),
                                    member("min_inhabited_ticks", &PruneChunks::min_inhabited_ticks),
                                    member("spawn_radius", &PruneChunks::spawn_radius),
                                    member("ring", &PruneChunks::ring), member("keep_files", &PruneChunks::keep_files)});
}

ReadResult<BiomeRegions> read_biome_regions(Value const& value, Road road) {
    return read_table<BiomeRegions>(value, road, "BiomeRegions",
                                    {word("missing", &BiomeRegions::missing, k_missing_regions),
                                     member("adopt_installed", &BiomeRegions::adopt_installed)});
}

// Zero for villager_lobotomize_check_interval or dab_max_tick_freq is not refused here but in
// check_server_config.
ReadResult<Entities> read_entities(Value const& value, Road road) {
    return read_table<Entities>(
        value, road, "Entities",
        {member("villager_lobotomize", &Entities::villager_lobotomize),
         member("villager_lobotomize_check_interval", &Entities::villager_lobotomize_check_interval),
         member("dab", &Entities::dab), member("dab_start_distance", &Entities::dab_start_distance),
         member("dab_max_tick_freq", &Entities::dab_max_tick_freq),
         member("dab_activation_dist_mod", &Entities::dab_activation_dist_mod),
         member("max_collisions", &Entities::max_collisions)});
}

// game_port is compared with server.port in check_server_config, since this reader sees the proxy
// table alone.
ReadResult<Proxy> read_proxy(Value const& value, Road road) {
    return read_table<Proxy>(value, road, "Proxy",
                             {member("enabled", &Proxy::enabled), member("game_port", &Proxy::game_port),
                              member("hold_seconds", &Proxy::hold_seconds)});
}

// The keys are free, so an unknown name is no error here; names that have a key of their own
// elsewhere in server.toml are refused later through k_property_keys.
ReadResult<std::map<std::string, Value>> read_properties(Value const& value, Road road) {
    auto entries = TRY(toml::read_map<Value>(value, road, [&](Value const& item) -> ReadResult<Value> {
        // Free values of any kind, but numbers the reader could not hold are refused.
        TRY(toml::check_whole_value(item, road));
        return item;
    }));
    return std::map<std::string, Value>(std::make_move_iterator(entries.begin()),
                                        std::make_move_iterator(entries.end()));
}

// Starts from a default Config, so an absent table leaves that part at its defaults. The same road
// is passed down to the nested readers.
ReadResult<Config> read_config(Value const& root) {
    auto const road = Road::Text;
    return read_table<Config>(
        root, road, "Config",
        {nested("server", &Config::server, read_server), nested("world", &Config::world, read_world),
         nested("properties", &Config::properties, read_properties), nested("engine", &Config::engine, read_engine),
         nested("backups", &Config::backups, read_backups), nested("updates", &Config::updates, read_updates),
         nested("panel", &Config::panel, read_panel), nested("api", &Config::api, read_api),
         nested("transfer", &Config::transfer, read_transfer), nested("discord", &Config::discord, read_discord),
         nested("anticheat", &Config::anticheat, read_anticheat),
         nested("chat_filter", &Config::chat_filter, read_chat_filter),
         nested("missing_mods", &Config::missing_mods,
                [](Value const& value, Road inner) {
                    return read_table<MissingMods>(value, inner, "MissingMods", {member("allow", &MissingMods::allow)});
                }),
         nested("prune_chunks", &Config::prune_chunks, read_prune_chunks),
         nested("combat", &Config::combat,
                [](Value const& value, Road inner) {
                    return read_table<Combat>(value, inner, "Combat", {member("legacy", &Combat::legacy)});
                }),
         nested("biome_regions", &Config::biome_regions, read_biome_regions),
         nested("entities", &Config::entities, read_entities), nested("proxy", &Config::proxy, read_proxy)});
}

// The text with the API token's string (when it is one) starred out, byte for byte so
// that every position in it still holds: a report may print the token's line, and the
// token is a secret.
std::string without_api_token(std::string_view text, Value const& root) {
    // `text` must be the one `root` was parsed from, since the token is found by its position in
    // it.
    std::string masked(text);
    auto const* table = root.as_table();
    auto const* api = table ? table->find("api") : nullptr;
    auto const* api_table = api ? api->value.as_table() : nullptr;
    auto const* token = api_table ? api_table->find("token") : nullptr;
    if (token == nullptr || token->value.as_string() == nullptr) {
        return masked;
    }
    auto span = token->value.span();
    // The quotes stay, so the line still reads as a string.
    for (auto at = span.begin + 1; at + 1 < span.end && at < masked.size(); ++at) {
        // Line breaks in a multi-line token stay, so the line numbers of a report still agree.
        if (masked[at] != '\n') masked[at] = '*';
    }
    return masked;
}

}  // namespace

// An empty text is valid TOML and gives the defaults, which are then checked like any other
// values.
Result<Config> parse_server_config(std::string_view text) {
    auto table = toml::parse(text);
    if (!table) {
        return fail(toml::render_report(text, table.error().span, table.error().message));
    }
    // The parsed table is wrapped as a value so that read_table handles the whole document like
    // any inner table.
    Value root(std::move(*table), toml::Span{0, 0});
    auto config = read_config(root);
    if (!config) {
        auto error = std::move(config).error();
        // Set before printed() makes the message from it. The masked copy is as long as the text,
        // so the error's position still points at the right place.
        error.source = without_api_token(text, root);
        return fail(error.printed());
    }
    // Runs last, because some rules compare fields of different tables and need the defaults
    // filled in, such as proxy.game_port against server.port.
    if (auto broken = check_server_config(*config)) {
        return fail(*broken);
    }
    return std::move(*config);
}

// A file that can't be read fails with a hint to run init, while a file with a wrong setting gets
// only its path in front of the message.
Result<Config> load_server_config(std::filesystem::path const& folder) {
    auto path = folder / "server.toml";
    auto text = base::read_whole_file(path);
    if (!text) {
        return fail("{} (run `varneth-server init` first)", text.error());
    }
    // Tested before parsing, so the parser and the reports made from the text work on valid UTF-8.
    if (!base::is_valid_utf8(*text)) {
        return fail("{}: stream did not contain valid UTF-8 (run `varneth-server init` first)", path.string());
    }
    auto config = parse_server_config(*text);
    if (!config) {
        return fail("{}: {}", path.string(), config.error());
    }
    return config;
}

}  // namespace varneth::server_config
