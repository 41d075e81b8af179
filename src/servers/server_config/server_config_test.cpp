// Reading `server.toml`: defaults, the refusals of the reader (each naming the key at
// fault, the one that sorts first of two), and the rules a read file must then pass.
#include "servers/server_config/server_config.hpp"

#include <functional>

#include <gtest/gtest.h>

#include "support/temp_root.hpp"

namespace varneth::server_config {
namespace {

// Folds both outcomes into one string, so a table row can state what it expects as text: the
// marker "<read>" when the text passes the reader and the rules after it, else the error. The
// marker is a plain string that rows compare with or search for, so changing it here means
// changing it in the tests below too.
std::string refusal(std::string_view text) {
    auto config = parse_server_config(text);
    return config ? std::string("<read>") : config.error();
}

// The loop checks the defaults through four spellings of a nearly empty file; the rest checks that
// a file giving some keys leaves the neighbours of those keys at their defaults.
TEST(ServerConfig, EmptyAndPartialFilesTakeDefaults) {
    // An empty text, a lone comment, a bare table header and inline tables must give the same
    // values. The last text sets `world.name` to "w", so the loop leaves that field unchecked.
    for (auto const* text : {"", "# only a comment\n", "[server]\n", "server = {}\nworld = { name = \"w\" }\n"}) {
        SCOPED_TRACE(text);
        auto config = parse_server_config(text);
        // A refusal has no config to look into, so this ends the test before the dereferences
        // below. It leaves the whole test function, not just this round, so later texts are not
        // tried after a failure.
        ASSERT_TRUE(config.has_value()) << config.error();
        EXPECT_EQ(config->server.port, 25565u);
        EXPECT_EQ(config->server.motd, "A Minecraft Server");
        EXPECT_EQ(config->panel.bind, "127.0.0.1:8130");
        EXPECT_FALSE(config->panel.allow_public);
        EXPECT_EQ(config->api.bind, "");
        EXPECT_EQ(config->api.token, "");
        EXPECT_EQ(config->engine.path, "");
        EXPECT_TRUE(config->engine.restart_on_crash);
        // Both flags default to false; the expectation fails if either one is on.
        EXPECT_FALSE(config->engine.low_memory || config->engine.parallel_tick);
        auto const& transfer = config->transfer;
        // The six limits are compared as one list, by position, in the order the struct declares
        // them. The extra parentheses are needed: without them the preprocessor would split the
        // macro's arguments at the commas inside the braces.
        EXPECT_EQ((std::vector<std::uint32_t>{transfer.expect_seconds, transfer.max_expect_seconds, transfer.max_expected,
                                              transfer.max_freeze_seconds, transfer.max_hold_seconds,
                                              transfer.stop_wait_seconds}),
                  (std::vector<std::uint32_t>{10, 60, 64, 30, 60, 10}));
        EXPECT_FALSE(transfer.enabled);
        EXPECT_EQ(config->backups.every, "6h");
        EXPECT_EQ(config->backups.keep, 12u);
        EXPECT_EQ(config->updates.keep, 1u);
        // `Check` itself defaults `kick` to 0; the 30 comes from the initializer that
        // `anticheat::Config` gives `ground`. Whole numbers this small are exact in a float, so
        // plain equality works here and below.
        EXPECT_EQ(config->anticheat.ground.kick, 30.0f);
        EXPECT_EQ(config->prune_chunks.keep_files.size(), 2u);
        EXPECT_EQ(config->discord.events, (std::vector<std::string>{"chat", "join", "leave", "death"}));
        EXPECT_TRUE(config->properties.empty());
    }
    // One text touches six tables. Beside the changed values, the checks below look at keys the
    // text leaves out, such as `max_players` in a `[server]` table that gives just the port.
    auto config = parse_server_config(
        "[server]\nport = 25566\n[world]\nseed = -42\n[engine]\nlow_memory = true\n[anticheat.ground]\nkick = 40\n"
        "[properties]\nspawn-protection = 0\nallow-flight = true\nnested = { a = [1, 2] }\n[prune_chunks]\nmode = "
        "\"dry-run\"\n");
    ASSERT_TRUE(config.has_value()) << config.error();
    EXPECT_EQ(config->server.port, 25566u);
    EXPECT_EQ(config->server.max_players, 20u);
    // The seed is written as an integer and comes back as text, sign included.
    EXPECT_EQ(config->world.seed, "-42");
    EXPECT_TRUE(config->engine.low_memory);
    EXPECT_EQ(config->anticheat.ground.kick, 40.0f);
    // With `kick` given as 40, `setback` must still be the 10 that belongs to `ground`. A reader
    // that started from a plain `Check` would leave 0 here.
    EXPECT_EQ(config->anticheat.ground.setback, 10.0f);
    EXPECT_EQ(config->anticheat.timer.tolerance_ms, 300.0);
    EXPECT_EQ(config->prune_chunks.mode, PruneMode::DryRun);
    // `nested` counts as one property whose value is a table; its inner key `a` is not lifted to
    // the top, so the map holds three entries.
    EXPECT_EQ(config->properties.size(), 3u);
    // A table may also be written as an array, whose elements fill the fields in declared order.
    // The single element lands in `path`, the first field of `Engine`, and the fields after it
    // keep their defaults.
    auto engine = parse_server_config("engine = [\"bin/game\"]\n");
    ASSERT_TRUE(engine.has_value()) << engine.error();
    EXPECT_EQ(engine->engine.path, "bin/game");
    EXPECT_TRUE(engine->engine.restart_on_crash);
}

// Rows the reader itself turns down, before the rules on values are reached. The wording is part
// of what is tested, down to the order of the expected names, so adding or reordering a key in a
// table means updating the matching rows.
TEST(ServerConfig, ReaderRefusals) {
    struct Case {
        std::string text;
        std::string message;
    };
    // In the first row both keys are unknown, and `alpha` is reported although `zeta` is written
    // first. The numeric rows sit just past a limit: 65536 is one more than a u16 holds, and the
    // seed 9223372036854775808 is 2^63, one more than a signed 64-bit integer holds, so it is
    // refused with the same words as 1.5. `60.0` is refused for a whole-number key even though
    // nothing follows the point.
    for (auto const& each : std::vector<Case>{
             {"zeta = 1\nalpha = 1\n", "unknown field `alpha`, expected one of `server`, `world`, `properties`, "
                                       "`engine`, `backups`, `updates`, `panel`, `api`, `transfer`, `discord`, "
                                       "`anticheat`, `chat_filter`, `missing_mods`, `prune_chunks`, `combat`, "
                                       "`biome_regions`, `entities`, `proxy`"},
             {"motd = \"x\"\n", "unknown field `motd`"},
             {"server = 5\n", "invalid type: integer `5`, expected struct Server"},
             {"[server]\nport = 65536\n", "invalid value: integer `65536`, expected u16"},
             {"[server]\nport = -1\n", "invalid value: integer `-1`, expected u16"},
             {"[server]\nport = \"25565\"\n", "invalid type: string \"25565\", expected u16"},
             {"[server]\nonline_mode = \"false\"\n", "expected a boolean"},
             {"[server]\nport = 1\nport = 2\n", "duplicate key"},
             {"[world]\nseed = 1.5\n", "data did not match any variant of untagged enum Seed"},
             {"[world]\nseed = 9223372036854775808\n", "data did not match any variant of untagged enum Seed"},
             {"[world]\nlevel-name = \"w\"\n",
              "expected one of `name`, `seed`, `game_mode`, `difficulty`, `hardcore`"},
             {"[engine]\nx = 1\n",
              "expected one of `path`, `resources`, `restart_on_crash`, `low_memory`, `parallel_tick`"},
             {"[anticheat]\ntimer = 5\n", "expected struct TimerConfig"},
             {"[anticheat]\nalert_level = 300\n", "expected u8"},
             {"[prune_chunks]\nmode = \"dry_run\"\n", "unknown variant `dry_run`, expected one of `off`, `dry-run`, `delete`"},
             {"[prune_chunks]\nring = -1\n", "expected u32"},
             {"[discord]\nevents = [1]\n", "invalid type: integer `1`"},
             {"[panel]\ntoken = \"x\"\n", "unknown field `token`, expected `bind` or `allow_public`"},
             {"[server]\nmax_players = -5\n", "invalid value: integer `-5`, expected u32"},
             {"[anticheat.ground]\nban_after = 2.5\n", "invalid type: floating point `2.5`, expected u32"},
             {"[anticheat.timer]\ntolerance = 1\n", "unknown field `tolerance`, expected one of `enabled`, `setback`, "
                                                   "`alert`, `kick`, `decay`, `ban_after`, `tolerance_ms`, `max_lag_ms`"},
             {"chat_filter = 5\n", "invalid type: integer `5`, expected struct Config"},
             {"[world]\nseed = true\n", "data did not match any variant of untagged enum Seed"},
             // A word must at least be a string; the server program's reader words this refusal so.
             {"[prune_chunks]\nmode = 1\n", "wanted string or table"},
             {"[proxy]\nhold_seconds = 60.0\n", "invalid type: floating point `60.0`, expected u32"},
         }) {
        // The rows share one assertion, so a failure would not tell which row it came from; the
        // trace adds the row's text to the failure.
        SCOPED_TRACE(each.text);
        auto message = refusal(each.text);
        // A row gives just the telling part of the report, so it is searched for rather than
        // compared. The complete report is printed when the search fails.
        EXPECT_NE(message.find(each.message), std::string::npos) << message;
    }
    // The report names the line and column of the key or value at fault.
    EXPECT_TRUE(refusal("[server]\nmotd = \"m\"\nport = 70000\n").starts_with("TOML parse error at line 3, column 8\n"))
        << refusal("[server]\nmotd = \"m\"\nport = 70000\n");
}

// These texts have the right keys and kinds, so the reader accepts them and the verdict comes from
// `check_server_config`. Rows in pairs mark where a rule starts to bite: `game_port` equal to the
// server's port is refused with the proxy enabled and passes with it off, while a zero
// `max_hold_seconds` is refused even with transfers disabled.
TEST(ServerConfig, RulesAfterReading) {
    struct Case {
        // The text is a whole file, not a fragment: keys it leaves out take part in the rules with
        // their defaults. The row setting `game_port` to 25565 relies on this, since the
        // `server.port` it collides with is the default.
        std::string text;
        std::string message;  // empty: the file passes; else the refusal holds it
    };
    // Worked limits: 18446744073709551615 still fits 64 bits, so with `m` it is a well-formed
    // interval, but times 60 seconds it overflows and is "too long"; twenty nines do not fit at
    // all and get the format sentence. 60 + 31 = 91 breaks the sum of 90. 2147483648 players fit a
    // u32 and so pass the reader, yet are one above what the rule allows. `..words.txt` and `a..b`
    // pass because the two dots are part of a name there, not a path step of their own.
    for (auto const& each : std::vector<Case>{
             {"[world]\ngame_mode = \"Creative\"\n",
              "world.game_mode is \"Creative\": use survival, creative, adventure, spectator"},
             {"[world]\ndifficulty = \"normal \"\n",
              "world.difficulty is \"normal \": use peaceful, easy, normal, hard"},
             {"[world]\nname = \"logs\"\n", "world.name \"logs\" must be a folder name, without slashes"},
             {"[world]\nname = \"my world\"\n", ""},
             {"[backups]\nevery = \" 90m \"\n", ""},
             {"[backups]\nevery = \"2 d\"\n", ""},
             {"[backups]\nevery = \"0h\"\nkeep = 1000\n", ""},
             {"[backups]\nevery = \"6H\"\n", "backups.every is \"6H\": use a number and m, h or d, like \"6h\""},
             {"[backups]\nevery = \"00\"\n", "like \"6h\""},
             {"[backups]\nevery = \"99999999999999999999d\"\n", "like \"6h\""},
             {"[backups]\nevery = \"18446744073709551615m\"\n",
              "backups.every is \"18446744073709551615m\": too long"},
             {"[panel]\nbind = \"0.0.0.0:8130\"\n",
              "panel.bind is \"0.0.0.0:8130\": the panel listens only on this computer (127.0.0.1) or a tailnet "
              "address (100.64.0.0/10, fd7a:115c:a1e0::/48); reach it from elsewhere over Tailscale or SSH"},
             {"[panel]\nbind = \"0.0.0.0:8130\"\nallow_public = true\n", ""},
             {"[panel]\nbind = \"[fd7a:115c:a1e0::5]:8130\"\n", ""},
             {"[api]\nbind = \"localhost:8131\"\n",
              "api.bind is \"localhost:8131\": use an address and a port, like 127.0.0.1:8131"},
             {"[api]\ntoken = \"123456789012345\"\n",
              "api.token must be 16 characters or more, without spaces (or \"\": a random one)"},
             {"[api]\ntoken = \"                \"\n", ""},
             {"[transfer]\nstop_wait_seconds = 60\nmax_freeze_seconds = 31\n", "add up to more than 90"},
             {"[transfer]\nmax_hold_seconds = 0\n", "transfer.max_hold_seconds must be above zero"},
             {"[discord]\nwebhook = \"http://discord.com/api/webhooks/1\"\n",
              "discord.webhook must be a Discord webhook URL (https://discord.com/api/webhooks/...)"},
             {"[discord]\nevents = [\"Join\"]\n", "discord.events has \"Join\": use chat, join, leave, death, kick, announce"},
             {"[anticheat.timer]\nsetback = -0.0\n", ""},
             {"[anticheat.combat]\ndecay = -0.1\n", "anticheat.combat: setback, alert, kick and decay are numbers from 0 up"},
             {"[anticheat.prediction]\ntolerance = 0\n", "anticheat.prediction: tolerance is a number of blocks above 0"},
             {"[chat_filter]\nmute_after = 0\nmute_minutes = 0\n", ""},
             {"[anticheat.timer]\ndecay = -1\n[anticheat.combat]\ndecay = -1\n", "anticheat.timer: setback"},
             {"[anticheat]\nenabled = false\n[anticheat.ground]\nkick = nan\n", "anticheat.ground: setback"},
             {"[chat_filter]\nwords_file = \"../words.txt\"\n",
              "chat_filter.words_file \"../words.txt\" must be a path inside the server folder"},
             {"[chat_filter]\nwords_file = \"C:words.txt\"\n", "must be a path inside the server folder"},
             {"[chat_filter]\nwords_file = \"..words.txt\"\n", ""},
             {"[prune_chunks]\nkeep_files = [\"a/../b\"]\n", "must be a path inside the world folder"},
             {"[prune_chunks]\nkeep_files = [\"a..b\"]\n", ""},
             {"transfer = [true]\n", ""},
             {"[world]\nseed = 0x10\n", ""},
             {"[prune_chunks]\nkeep_files = [\"a\\\\..\\\\b\"]\n",
              "prune_chunks.keep_files: \"a\\\\..\\\\b\" must be a path inside the world folder"},
             {"[prune_chunks]\nkeep_files = [\"c:/x\"]\n", ""},
             {"[chat_filter]\nlog = \"C:\\\\x\"\n", "chat_filter.log \"C:\\\\x\" must be a path inside the server folder"},
             {"[proxy]\nenabled = true\ngame_port = 25565\n", "proxy.game_port is server.port"},
             {"[proxy]\ngame_port = 25565\n", ""},
             {"[server]\nport = 0\n", "server.port must be a port number from 1 to 65535"},
             {"[backups]\nkeep = 0\n", "backups.keep is 0: use 1 to 1000"},
             {"[backups]\nevery = \"0\"\nkeep = 0\n", "backups.keep is 0: use 1 to 1000"},
             {"[updates]\nkeep = 0\n", ""},
             {"[panel]\nallow_public = true\n", ""},
             {"[transfer]\nenabled = false\nmax_hold_seconds = 0\n", "transfer.max_hold_seconds must be above zero"},
             {"[server]\nmax_players = 2147483648\n", "server.max_players is 2147483648: use at most 2147483647"},
             {"[properties]\nhardcore = true\nmotd = \"x\"\n", "[properties] sets motd: set server.motd instead"},
             {"[properties]\nserver-port = 1\n", "[properties] sets server-port: set server.port instead"},
             {"[properties]\nMotd = 1\nmax_players = 2\n", ""},
         }) {
        SCOPED_TRACE(each.text);
        auto message = refusal(each.text);
        // Passing rows need their own branch: searching for an empty string succeeds in whatever
        // string it is given, so a refused file would count as a match.
        if (each.message.empty()) {
            EXPECT_EQ(message, "<read>");
        } else {
            EXPECT_NE(message.find(each.message), std::string::npos) << message;
        }
    }
}

// A check table given in part changes the keys it gives and nothing else: the keys it
// leaves out keep what that check has when no table is given, each check its own.
TEST(ServerConfig, AnticheatAndChatFilterTables) {
    // The baseline comes from reading an empty text, not from a default-built struct. The rows
    // below are judged against what the parser gives when no table is present.
    auto none = parse_server_config("");
    ASSERT_TRUE(none.has_value()) << none.error();
    using Change = std::function<void(anticheat::Config&, chat_filter::Config&)>;
    // A row pairs a text with the edit that turns the defaults into the expected result, so the
    // row spells out the differences and nothing else.
    struct Partial {
        char const* text;
        // Held as a `std::function` because lambdas have distinct types; this lets named and
        // inline edits sit in one vector.
        Change change;
    };
    // For tables that are present but empty, in header, inline or array form: naming a table must
    // not reset its keys to something other than the defaults.
    Change const nothing = [](anticheat::Config&, chat_filter::Config&) {};
    // Shared by four spellings of one change: a header with an integer, a header with a float, a
    // dotted key and an inline table.
    Change const ground_kick = [](anticheat::Config& a, chat_filter::Config&) { a.ground.kick = 40; };
    // In the long array row, the elements go to `enabled`, `alerts`, `alert_level`, `log`,
    // `strikes`, then the four checks. `alerts` is given its default, true, so the edit does not
    // mention it. `[true, 5]` fills `enabled` and `setback` of `ground`, the empty array and table
    // leave `prediction` and `combat` alone, and the tenth element, past the last field, is
    // ignored.
    for (auto const& c : std::vector<Partial>{
             {"[anticheat]\n[chat_filter]\n", nothing},
             {"anticheat = {}\nchat_filter = []\n", nothing},
             {"[anticheat.timer]\n[anticheat.ground]\n[anticheat.prediction]\n[anticheat.combat]\n", nothing},
             {"[anticheat.ground]\nkick = 40\n", ground_kick},
             {"[anticheat.ground]\nkick = 40.0\n", ground_kick},
             {"anticheat.ground.kick = 40\n", ground_kick},
             {"[anticheat]\nground = { kick = 40 }\n", ground_kick},
             {"[anticheat.timer]\nkick = 7\nmax_lag_ms = 10\n",
              [](anticheat::Config& a, chat_filter::Config&) {
                  a.timer.kick = 7;
                  a.timer.max_lag_ms = 10;
              }},
             {"[anticheat.prediction]\nban_after = 3\ntolerance = 0.5\n",
              [](anticheat::Config& a, chat_filter::Config&) {
                  a.prediction.ban_after = 3;
                  a.prediction.tolerance = 0.5;
              }},
             {"[anticheat.combat]\nenabled = false\n",
              [](anticheat::Config& a, chat_filter::Config&) { a.combat.enabled = false; }},
             {"[chat_filter]\nmute_after = 5\n", [](anticheat::Config&, chat_filter::Config& f) { f.mute_after = 5; }},
             // The array form fills keys in declared order; a check inside it is a table or an array.
             {"[anticheat]\nground = [false, 4.0]\n",
              [](anticheat::Config& a, chat_filter::Config&) {
                  a.ground.enabled = false;
                  a.ground.setback = 4;
              }},
             {"anticheat = [false, true, 3, \"a.log\", \"s.json\", {kick = 1}, [true, 5], [], {}, \"ignored\"]\n",
              [](anticheat::Config& a, chat_filter::Config&) {
                  a.enabled = false;
                  a.alert_level = 3;
                  a.log = "a.log";
                  a.strikes = "s.json";
                  a.timer.kick = 1;
                  a.ground.setback = 5;
              }},
         }) {
        SCOPED_TRACE(c.text);
        auto read = parse_server_config(c.text);
        ASSERT_TRUE(read.has_value()) << read.error();
        // Copied afresh for each row, as the edit works in place; changing the baseline itself
        // would carry one row's edit into the next.
        auto anticheat = none->anticheat;
        auto filter = none->chat_filter;
        c.change(anticheat, filter);
        // The defaulted comparison covers the whole record, nested checks and their shared base
        // included, so a key that changed without being named by the row fails too.
        EXPECT_EQ(read->anticheat, anticheat);
        EXPECT_EQ(read->chat_filter, filter);
    }
    // The checks' defaults are their own: what one check leaves unset is not another's.
    EXPECT_NE(none->anticheat.ground, none->anticheat.combat);
    // The two types have no comparison with each other, so both are viewed as their common base
    // and compared on the six shared keys. They differ in `decay`: 0.02 for the timer, 2 for the
    // prediction.
    EXPECT_NE(static_cast<anticheat::Check const&>(none->anticheat.timer),
              static_cast<anticheat::Check const&>(none->anticheat.prediction));

    // An integer takes the nearest 32-bit float in one rounding: 2^54 + 2^30 + 1 through a
    // double first lands on the midpoint 2^54 + 2^30 and then on 2^54.
    auto wide = parse_server_config("[anticheat.ground]\nkick = 18014399583223809\n");
    ASSERT_TRUE(wide.has_value()) << wide.error();
    // At this size neighbouring floats lie 2^31 apart, so the candidates are 2^54 and 2^54 + 2^31,
    // which is 18014400656965632. The input is one above their midpoint and must go up; rounding
    // twice would give 18014398509481984.
    EXPECT_EQ(wide->anticheat.ground.kick, 18014400656965632.0f);

    struct Case {
        std::string text;
        std::string message;  // empty: the file passes
    };
    // Reader refusals come first, then rule refusals. 1e39 is too large for a 32-bit float, yet
    // the refusal is the rule's sentence and not a reader report; likewise 5 fits the u8 of
    // `alert_level` and fails the permission range. With both `log` and `strikes` outside the
    // folder, `log` is the one named, and its quote and line break appear escaped in the message.
    // A zero `tempban_hours` passes when `tempban_after` is zero as well.
    for (auto const& each : std::vector<Case>{
             {"[anticheat.ground]\nkick = \"x\"\n", "invalid type: string \"x\", expected f32"},
             {"[anticheat.timer]\nmax_lag_ms = \"x\"\n", "invalid type: string \"x\", expected f64"},
             {"[anticheat.ground]\nban_after = -1\n", "invalid value: integer `-1`, expected u32"},
             {"[anticheat.ground]\nkick = 1\nkick = 2\n", "duplicate key"},
             {"[anticheat.ground]\ntolerance = 1\n",
              "unknown field `tolerance`, expected one of `enabled`, `setback`, `alert`, `kick`, `decay`, `ban_after`"},
             {"[anticheat]\nx = 1\n", "unknown field `x`, expected one of `enabled`, `alerts`, `alert_level`, `log`, "
                                      "`strikes`, `timer`, `ground`, `prediction`, `combat`"},
             {"[chat_filter]\nx = 1\n", "unknown field `x`, expected one of `enabled`, `mute_after`, `tempban_after`, "
                                        "`window_minutes`, `mute_minutes`, `tempban_hours`, `words_file`, `log`"},
             {"anticheat = 5\n", "invalid type: integer `5`, expected struct Config"},
             {"[anticheat]\nground = \"x\"\n", "expected struct GroundConfig"},
             {"[anticheat]\nprediction = true\n", "expected struct PredictionConfig"},
             {"[anticheat]\ncombat = 1.5\n", "expected struct CombatConfig"},
             {"[anticheat]\nalert_level = 5\n", "anticheat: alert_level is a permission level from 0 to 4"},
             {"[anticheat]\nalert_level = 4\n", ""},
             {"[anticheat.timer]\nkick = inf\n", "anticheat.timer: setback, alert, kick and decay are numbers from 0 up"},
             {"[anticheat.prediction]\nkick = -inf\n", "anticheat.prediction: setback"},
             {"[anticheat.ground]\nkick = 1e39\n", "anticheat.ground: setback, alert, kick and decay"},
             {"[anticheat.combat]\nalert = nan\n", "anticheat.combat: setback"},
             {"[anticheat.timer]\ntolerance_ms = -1\n",
              "anticheat.timer: tolerance_ms and max_lag_ms are numbers of milliseconds from 0 up"},
             {"[anticheat.timer]\nmax_lag_ms = inf\n", "anticheat.timer: tolerance_ms and max_lag_ms"},
             {"[anticheat.timer]\nmax_lag_ms = 0\n", ""},
             {"[anticheat.prediction]\ntolerance = nan\n", "anticheat.prediction: tolerance is a number of blocks above 0"},
             {"[chat_filter]\nenabled = false\nwindow_minutes = 0\n", "chat_filter.window_minutes must be 1 or more"},
             {"[chat_filter]\nmute_after = 3\nmute_minutes = 0\n",
              "chat_filter.mute_minutes must be 1 or more when mute_after is"},
             {"[chat_filter]\ntempban_after = 1\ntempban_hours = 0\n",
              "chat_filter.tempban_hours must be 1 or more when tempban_after is"},
             {"[chat_filter]\ntempban_after = 0\ntempban_hours = 0\n", ""},
             {"[chat_filter]\nwords_file = \"lists/words.txt\"\n", ""},
             {"[chat_filter]\nwords_file = \"/etc/words.txt\"\n",
              "chat_filter.words_file \"/etc/words.txt\" must be a path inside the server folder"},
             {"[chat_filter]\nlog = \"..\"\n", "chat_filter.log \"..\" must be a path inside the server folder"},
             {"[anticheat]\nstrikes = \"a/..\"\n", "anticheat.strikes \"a/..\" must be a path inside the server folder"},
             {"[anticheat]\nlog = \"/x\\\"\\n\"\nstrikes = \"/s\"\n",
              "anticheat.log \"/x\\\"\\n\" must be a path inside the server folder"},
         }) {
        SCOPED_TRACE(each.text);
        auto message = refusal(each.text);
        if (each.message.empty()) {
            EXPECT_EQ(message, "<read>");
        } else {
            EXPECT_NE(message.find(each.message), std::string::npos) << message;
        }
    }
}

// The seven service tables: defaults, the whole-list replacement of `events`, the
// array form, and values of the right kind left to the rules after reading.
TEST(ServerConfig, ServiceTables) {
    // A lone empty header is enough to look at defaults across several tables. A `game_port` of 0
    // gets through the rules here, with the proxy off.
    auto config = parse_server_config("[proxy]\n");
    ASSERT_TRUE(config.has_value()) << config.error();
    EXPECT_TRUE(config->discord.enabled);
    EXPECT_EQ(config->discord.webhook, "");
    EXPECT_FALSE(config->proxy.enabled);
    EXPECT_EQ(config->proxy.game_port, 0u);
    EXPECT_EQ(config->proxy.hold_seconds, 60u);
    EXPECT_FALSE(config->api.allow_public);

    auto discord = parse_server_config("[discord]\nwebhook = \"https://discord.com/api/webhooks/1/a\"\n");
    ASSERT_TRUE(discord.has_value()) << discord.error();
    EXPECT_TRUE(discord->discord.enabled);
    EXPECT_EQ(discord->discord.events, (std::vector<std::string>{"chat", "join", "leave", "death"}));
    // An empty list stays empty: the given array replaces the four default events instead of
    // adding to them. The parsed result is a temporary that lives until the end of the statement,
    // long enough for the comparison.
    EXPECT_EQ(parse_server_config("[discord]\nevents = []\n")->discord.events, std::vector<std::string>{});
    // Repeated events are kept as written, neither merged nor refused.
    EXPECT_EQ(parse_server_config("[discord]\nevents = [\"kick\", \"kick\"]\n")->discord.events,
              (std::vector<std::string>{"kick", "kick"}));

    // Two elements for three fields: `enabled` and `game_port` are filled, `hold_seconds` keeps
    // its 60.
    auto proxy = parse_server_config("proxy = [true, 25566]\n");
    ASSERT_TRUE(proxy.has_value()) << proxy.error();
    EXPECT_TRUE(proxy->proxy.enabled);
    EXPECT_EQ(proxy->proxy.game_port, 25566u);
    EXPECT_EQ(proxy->proxy.hold_seconds, 60u);
    auto transfer = parse_server_config("transfer = [true]\n");
    ASSERT_TRUE(transfer.has_value()) << transfer.error();
    EXPECT_TRUE(transfer->transfer.enabled);
    EXPECT_EQ(transfer->transfer.max_expected, 64u);
    // The address passes the rules with its leading space and is stored with it, so code that uses
    // `bind` can't assume it is trimmed.
    EXPECT_EQ(parse_server_config("[api]\nbind = \" 127.0.0.1:8131\"\n")->api.bind, " 127.0.0.1:8131");

    struct Case {
        std::string text;
        std::string message;
    };
    // The pairs of limits work against defaults: 61 for `expect_seconds` exceeds the default
    // maximum of 60. A `stop_wait_seconds` of 61 with a freeze of 1 adds up to 62, well under 90,
    // so it must be the separate limit of 60 that answers; with a wait of 0, a freeze of 200
    // passes. The token with a space inside has 17 characters, so it is refused for the space and
    // not for its length, while spaces around a token are accepted.
    for (auto const& each : std::vector<Case>{
             {"[proxy]\ngame_port = 70000\n", "invalid value: integer `70000`, expected u16"},
             {"[backups]\nkeep = -1\n", "invalid value: integer `-1`, expected u32"},
             {"[backups]\nevery = 6\n", "invalid type: integer `6`, expected a string"},
             {"[proxy]\nhold_seconds = 0\n", "proxy.hold_seconds must be from 1 to 3600"},
             {"[proxy]\nhold_seconds = 3601\n", "proxy.hold_seconds must be from 1 to 3600"},
             {"[panel]\nport = 1\n", "unknown field `port`, expected `bind` or `allow_public`"},
             {"[panel]\nBind = \"127.0.0.1:1\"\n", "unknown field `Bind`"},
             {"proxy = 5\n", "invalid type: integer `5`, expected struct Proxy"},
             {"backups = \"6h\"\n", "expected struct Backups"},
             {"updates = true\n", "expected struct Updates"},
             {"api = 1\n", "expected struct Api"},
             {"discord = 1\n", "expected struct Discord"},
             {"transfer = 1\n", "expected struct Transfer"},
             {"[api]\nx = 1\n", "unknown field `x`, expected one of `bind`, `token`, `allow_public`"},
             {"[api]\ntoken = \"0123456789 abcdef\"\n", "api.token must be 16 characters or more, without spaces"},
             {"[api]\ntoken = \" 0123456789abcdef \"\n", "<read>"},
             {"[transfer]\nexpect_seconds = 61\n", "transfer.expect_seconds is above transfer.max_expect_seconds"},
             {"[transfer]\nstop_wait_seconds = 61\nmax_freeze_seconds = 1\n", "transfer.stop_wait_seconds is above 60"},
             {"[transfer]\nstop_wait_seconds = 0\nmax_freeze_seconds = 200\n", "<read>"},
             {"[discord]\nevents = [\"chat\", 1]\n", "invalid type: integer `1`, expected a string"},
         }) {
        SCOPED_TRACE(each.text);
        // Rows expecting "<read>" need no branch of their own, since `refusal` returns that marker
        // for a file that passes.
        EXPECT_NE(refusal(each.text).find(each.message), std::string::npos) << refusal(each.text);
    }

    // The API token is a secret: a report that shows its line stars it out.
    auto report = refusal("api = { token = \"s3cret-token-value\", bind = 5 }\n");
    EXPECT_EQ(report.find("s3cret"), std::string::npos) << report;
    // The 18 characters of the token become 18 stars. Keeping the length keeps the rest of the
    // line in place, so the `5` still stands at the reported column 46.
    EXPECT_NE(report.find("1 | api = { token = \"******************\", bind = 5 }\n"), std::string::npos) << report;
    EXPECT_NE(report.find("line 1, column 46\n"), std::string::npos) << report;
}

// Three failures in turn, compared as whole strings: no file, a file that is not text, and a file
// that breaks a rule. The hint to run `init` belongs to the first two and must be absent from the
// third.
TEST(ServerConfig, LoadingNamesTheFile) {
    testing::TempRoot root;
    auto folder = root.path() / "srv";
    // Nothing has been written under `srv` yet, so opening the file fails and the system's own
    // wording appears after the path.
    EXPECT_EQ(load_server_config(folder).error(),
              (folder / "server.toml").string() + ": No such file or directory (run `varneth-server init` first)");
    // The byte 0xFF occurs nowhere in valid UTF-8, so one byte is enough to make the file
    // unreadable as text.
    root.write("srv/server.toml", "\xff");
    EXPECT_EQ(load_server_config(folder).error(), (folder / "server.toml").string() +
                                                      ": stream did not contain valid UTF-8 (run `varneth-server init` first)");
    root.write("srv/server.toml", "[server]\nport = 0\n");
    // The file exists and reads, so the rule's sentence follows the path directly, without the
    // hint.
    EXPECT_EQ(load_server_config(folder).error(),
              (folder / "server.toml").string() + ": server.port must be a port number from 1 to 65535");
}


}  // namespace
}  // namespace varneth::server_config
