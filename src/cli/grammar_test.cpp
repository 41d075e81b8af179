// The grammar as a user meets it: which lines become which records, and which are
// refused with what. Each record is written out as "path | id=value ..." so that one
// string states every field, absent ones included ("-").
#include <gtest/gtest.h>

#include "cli/command.hpp"
#include "cli/grammar.hpp"

namespace varneth::cli {
namespace {

std::string describe(Command const& command) {
    std::string text = command.name() + " |";
    for (auto const& field : command.fields()) {
        text += " " + field.id + "=";
        if (field.action == Action::Flag) {
            text += command[FlagArg{field.id}] ? "true" : "false";
        } else if (field.action == Action::Append) {
            std::string list;
            for (auto const& value : command[TextsArg{field.id}]) {
                list += (list.empty() ? "" : ",") + value;
            }
            text += "[" + list + "]";
        } else if (!field.is_present) {
            text += "-";
        } else if (field.type == ValueType::U32 || field.type == ValueType::U64) {
            text += std::to_string(*command[NumberArg{field.id}]);
        } else {
            text += field.values.front();
        }
    }
    return text;
}

struct Parsed {
    ParseOutcome outcome;
    std::optional<Cli> cli;
};

Parsed parse(std::vector<std::string> const& words, CommandSpec const& root = cli_command()) {
    Parsed parsed{parse_command_line(root, words), std::nullopt};
    if (parsed.outcome.kind == ParseKind::Parsed) {
        auto cli = Cli::from_matches(root, parsed.outcome.matches);
        EXPECT_TRUE(cli) << cli.error();
        if (cli) {
            parsed.cli = std::move(*cli);
        }
    }
    return parsed;
}

TEST(Grammar, LinesBecomeRecords) {
    struct Case {
        std::vector<std::string> words;
        std::string record;
    } const cases[] = {
        // The root and the families given alone.
        {{"mods"}, "mods |"},
        {{"links"}, "links |"},
        {{"mcp"}, "mcp |"},
        {{"account"}, "account |"},
        {{"instance"}, "instance |"},
        {{"servers"}, "servers |"},
        {{"data"}, "data |"},
        {{"rust"}, "rust |"},
        // The toolchain, the agents and the benchmark.
        {{"rust", "status"}, "rust status |"},
        {{"agent-config"}, "agent-config | client=- test=false"},
        {{"agent-config", "--client", "codex", "--test"}, "agent-config | client=codex test=true"},
        {{"no-ai"}, "no-ai | state=-"},
        {{"no-ai", "off"}, "no-ai | state=off"},
        {{"benchmark"}, "benchmark | repeats=5"},
        {{"benchmark", "--repeats", "3"}, "benchmark | repeats=3"},
        {{"benchmark", "--repeats=+3"}, "benchmark | repeats=3"},
        {{"benchmark", "--repeats", "0"}, "benchmark | repeats=0"},
        // Versions, game programs and the shell.
        {{"completions", "zsh"}, "completions | shell=zsh"},
        {{"versions"}, "versions | installed=false"},
        {{"versions", "--installed"}, "versions | installed=true"},
        {{"install", "latest"}, "install | tag=latest"},
        {{"install", "v2026.10.13"}, "install | tag=v2026.10.13"},
        {{"remove", "v1999.1.1"}, "remove | tag=v1999.1.1"},
        {{"import-build", "./client"}, "import-build | path=./client version=- trust_unsigned=false"},
        {{"import-build", "--trust-unsigned", "--version", "base", "./client"},
         "import-build | path=./client version=base trust_unsigned=true"},
        {{"prepare"}, "prepare | minecraft=- download=false version=-"},
        {{"prepare", "--version", "0.2.108"}, "prepare | minecraft=- download=false version=0.2.108"},
        {{"developer-install", "co", "--program", "co/target/debug/varneth-client", "--trust-unsigned"},
         "developer-install | checkout=co program=co/target/debug/varneth-client trust_unsigned=true"},
        {{"developer-install", "--trust-unsigned", "--program=p", "co"},
         "developer-install | checkout=co program=p trust_unsigned=true"},
        // Play, server, storage, notes.
        {{"play"},
         "play | allow_jar_downloads=false version=- instance=- world=- creative=false join=- server=- arg=[] "
         "account=-"},
        {{"play", "--arg", "--server-thread", "--arg", "-q", "--world", "W", "--join", "J", "--creative"},
         "play | allow_jar_downloads=false version=- instance=- world=W creative=true join=J server=- "
         "arg=[--server-thread,-q] account=-"},
        {{"play", "--version", "0.2.108", "--account", "Steve"},
         "play | allow_jar_downloads=false version=0.2.108 instance=- world=- creative=false join=- server=- "
         "arg=[] account=Steve"},
        {{"server", "--accept-eula"}, "server | allow_jar_downloads=false dir=- version=- accept_eula=true"},
        {{"storage"}, "storage | clear=-"},
        {{"storage", "--clear", "all"}, "storage | clear=all"},
        {{"storage", "--clear", "rust-compiler"}, "storage | clear=rust-compiler"},
        {{"notes", "v1"}, "notes | tag=v1"},
        // Dedicated servers.
        {{"servers", "create"},
         "servers create | name=My server seed=- copy_world=- mode=survival difficulty=normal max_players=10 "
         "open=false offline=false check_accounts=false players=[] version=- accept_eula=false"},
        {{"servers", "create", "--check-accounts", "--player", "Alex", "--player", "Sam", "--mode", "spectator",
          "--difficulty", "peaceful", "--max-players", "0"},
         "servers create | name=My server seed=- copy_world=- mode=spectator difficulty=peaceful max_players=0 "
         "open=false offline=false check_accounts=true players=[Alex,Sam] version=- accept_eula=false"},
        {{"servers", "run", "My server", "--", "say", "--loud", "hello"},
         "servers run | server=My server args=[say,--loud,hello]"},
        {{"servers", "set-up"}, "servers set-up | version=-"},
        {{"servers", "forget", "My server"}, "servers forget | server=My server"},
        {{"servers", "create", "--seed", "42"},
         "servers create | name=My server seed=42 copy_world=- mode=survival difficulty=normal max_players=10 "
         "open=false offline=false check_accounts=false players=[] version=- accept_eula=false"},
        {{"servers", "create", "--copy-world", "saves/W"},
         "servers create | name=My server seed=- copy_world=saves/W mode=survival difficulty=normal max_players=10 "
         "open=false offline=false check_accounts=false players=[] version=- accept_eula=false"},
        // Native builds.
        {{"native-build"},
         "native-build | sync_internals=false catalog=false catalog_output=- folder=- server_output=- "
         "allow_jar_downloads=false instance=- version=- update=false trust_native_code=false profile=- "
         "mixins_from_source=false back_up_worlds=false"},
        {{"native-build", "F", "--server-output", "D", "--allow-jar-downloads", "--version", "V", "--profile",
          "optimized", "--mixins-from-source"},
         "native-build | sync_internals=false catalog=false catalog_output=- folder=F server_output=D "
         "allow_jar_downloads=true instance=- version=V update=false trust_native_code=false profile=optimized "
         "mixins_from_source=true back_up_worlds=false"},
        {{"native-build", "F", "--catalog", "--catalog-output", "O"},
         "native-build | sync_internals=false catalog=true catalog_output=O folder=F server_output=- "
         "allow_jar_downloads=false instance=- version=- update=false trust_native_code=false profile=- "
         "mixins_from_source=false back_up_worlds=false"},
        {{"native-lock", "F", "--update-lock"}, "native-lock | folder=F update_lock=true"},
        {{"native-build", "F", "--sync-internals"},
         "native-build | sync_internals=true catalog=false catalog_output=- folder=F server_output=- "
         "allow_jar_downloads=false instance=- version=- update=false trust_native_code=false profile=- "
         "mixins_from_source=false back_up_worlds=false"},
        {{"native-build", "--update", "--back-up-worlds", "--instance", "I"},
         "native-build | sync_internals=false catalog=false catalog_output=- folder=- server_output=- "
         "allow_jar_downloads=false instance=I version=- update=true trust_native_code=false profile=- "
         "mixins_from_source=false back_up_worlds=true"},
        // Accounts.
        {{"account", "sign-in", "--for=Steve"}, "account sign-in | target=Steve"},
        {{"account", "select", "069a79f444e94726a5befca90e38aaf5"}, "account select | who=069a79f444e94726a5befca90e38aaf5"},
        {{"account", "select", "069a79f4-44e9-4726-a5be-fca90e38aaf5"},
         "account select | who=069a79f4-44e9-4726-a5be-fca90e38aaf5"},
        {{"account", "sign-in"}, "account sign-in | target=-"},
        {{"account", "sign-in", "--for", "Steve"}, "account sign-in | target=Steve"},
        {{"account", "list", "--json"}, "account list |"},
        // Settings, logs and reports.
        {{"settings"}, "settings | key=- value=-"},
        {{"settings", "keep-versions", "3"}, "settings | key=keep-versions value=3"},
        {{"settings", "keep-versions"}, "settings | key=keep-versions value=-"},
        {{"game-args", "--server-thread"}, "game-args | args=--server-thread"},
        {{"game-args", "--server-thread --quiet"}, "game-args | args=--server-thread --quiet"},
        {{"logs"}, "logs | instance=- lines=100 crash=false"},
        {{"logs", "--lines", "+20", "--crash"}, "logs | instance=- lines=20 crash=true"},
        {{"logs", "--lines", "18446744073709551615"}, "logs | instance=- lines=18446744073709551615 crash=false"},
        {{"bug-report", "--log", "It broke"}, "bug-report | text=It broke log=true"},
        {{"bug-report", "It broke", "--log"}, "bug-report | text=It broke log=true"},
        {{"settings", "proxy", "default"}, "settings | key=proxy value=default"},
        {{"game-args"}, "game-args | args=-"},
        {{"share-log"}, "share-log | instance=-"},
        {{"share-log", "--instance", "Main"}, "share-log | instance=Main"},
        {{"unshare-log", "not a token"}, "unshare-log | shared=not a token"},
        {{"logs", "--crash", "--lines", "0"}, "logs | instance=- lines=0 crash=true"},
        {{"update"}, "update | check=false"},
        {{"update", "--check"}, "update | check=true"},
        {{"desktop-entry"}, "desktop-entry | remove=false"},
        {{"desktop-entry", "--remove"}, "desktop-entry | remove=true"},
        // Data collection.
        {{"data", "allow", "bugs", "bugs"}, "data allow | kinds=[bugs,bugs]"},
        {{"data", "allow", "performance", "crashes"}, "data allow | kinds=[performance,crashes]"},
        {{"data", "deny", "all"}, "data deny | kinds=[all]"},
        {{"data", "bug", "T"}, "data bug | text=T log=false yes=false"},
        {{"data", "benchmark", "report.json"}, "data benchmark | file=report.json yes=false"},
        {{"data", "allow", "performance,crashes"}, "data allow | kinds=[performance,crashes]"},
        {{"data", "bug", "--yes", "--log", "T"}, "data bug | text=T log=true yes=true"},
        {{"data", "benchmark", "--yes", "report.json"}, "data benchmark | file=report.json yes=true"},
        // Worlds and packs.
        {{"worlds", "list", "--instance=Main"}, "worlds list | instance=Main"},
        {{"worlds", "copy", "New World"}, "worlds copy | world=New World instance=-"},
        {{"worlds", "datapack-add", "--instance", "I", "W", "packs/f.zip"},
         "worlds datapack-add | world=W file=packs/f.zip instance=I"},
        {{"worlds", "delete", "--", "-old"}, "worlds delete | world=-old instance=-"},
        {{"packs", "list", "--kind", "shader"}, "packs list | kind=shader instance=-"},
        {{"packs", "on", "Faithful 32x"}, "packs on | pack=Faithful 32x kind=resource instance=-"},
        {{"packs", "on", "P", "--kind=shader"}, "packs on | pack=P kind=shader instance=-"},
        {{"packs", "remove", "--", "-old"}, "packs remove | pack=-old kind=resource instance=-"},
        // Java, screenshots, multiplayer, modpacks.
        {{"java", "install", "java-runtime-delta"}, "java install | java=java-runtime-delta"},
        {{"multiplayer", "remove", "--", "-1"}, "multiplayer remove | server=-1 instance=-"},
        {{"modpack", "play", "P", "--allow-jar-downloads"}, "modpack play | pack=P allow_jar_downloads=true version=-"},
        // The mod browser.
        {{"mods", "search"}, "mods search | text=[] kind=resource everything=false source=modrinth instance=-"},
        {{"mods", "search", "--kind", "mod", "iris"}, "mods search | text=[iris] kind=mod everything=false source=modrinth instance=-"},
        {{"mods", "search", "fabric", "--source", "curseforge", "api"},
         "mods search | text=[fabric,api] kind=resource everything=false source=curseforge instance=-"},
        {{"mods", "add-github", "https://github.com/o/r", "--mod", "m", "--all"},
         "mods add-github | url=https://github.com/o/r mod_id=m all=true instance=- trust_native_code=false"},
        {{"mods", "list", "--json"}, "mods list | instance=-"},
        // Instances.
        {{"instance", "create", "My World"}, "instance create | name=My World copy=- minecraft=- loader=- loader_version=-"},
        {{"instance", "create", "N", "--minecraft", "1.21.4", "--loader", "Fabric", "--loader-version", "0.16.9"},
         "instance create | name=N copy=- minecraft=1.21.4 loader=Fabric loader_version=0.16.9"},
        {{"instance", "rename", "Main", "Main 2"}, "instance rename | instance=Main name=Main 2"},
        {{"instance", "copy-from", "Pack", "--as", "New"}, "instance copy-from | name=Pack folder=- new_name=New minecraft=-"},
        {{"instance", "java", "Main"}, "instance java | instance=Main home=- auto=false memory=- args=- window=-"},
        {{"instance", "java", "Main", "--memory", "0"}, "instance java | instance=Main home=- auto=false memory=0 args=- window=-"},
        {{"instance", "java", "Main", "--memory", "4294967295"},
         "instance java | instance=Main home=- auto=false memory=4294967295 args=- window=-"},
        {{"instance", "java", "Main", "--args", "-Xss4m"}, "instance java | instance=Main home=- auto=false memory=- args=-Xss4m window=-"},
        {{"instance", "java", "Main", "--args", ""}, "instance java | instance=Main home=- auto=false memory=- args= window=-"},
        {{"instance", "loader", "Main", "fabric", "--list"}, "instance loader | instance=Main loader=fabric version=- list=true"},
        {{"instance", "icon", "Main", "#3fa7d6"}, "instance icon | instance=Main icon=#3fa7d6"},
        {{"instance", "group", "Main"}, "instance group | instance=Main group=-"},
        {{"instance", "launch", "Main", "--wrapper=-v", "--env", "", "--gamemode", "yes"},
         "instance launch | instance=Main pre_launch=- wrapper=-v post_exit=- env= gamemode=yes mangohud=- dedicated_gpu=-"},
        {{"instance", "launch", "Main", "--wrapper", "nice -n 5"},
         "instance launch | instance=Main pre_launch=- wrapper=nice -n 5 post_exit=- env=- gamemode=- mangohud=- dedicated_gpu=-"},
        {{"instance", "shortcut"}, "instance shortcut | instance=- remove=false"},
        {{"instance", "export"}, "instance export | instance=- format=mrpack world=[] out=- replace=false"},
        {{"instance", "export", "Main", "--format", "zip", "--world", "Survival", "--world", "Creative Test",
          "--world", "Survival", "--out", "out/x.zip", "--replace"},
         "instance export | instance=Main format=zip world=[Survival,Creative Test,Survival] out=out/x.zip replace=true"},
        {{"instance", "import", "pack.mrpack", "--java", "--instance", "Main"},
         "instance import | file=pack.mrpack instance=Main name=- java=true trust_unsigned=false"},
        // The global flag anywhere before "--".
        {{"--json", "instance", "list"}, "instance list |"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.words));
        auto parsed = parse(c.words);
        ASSERT_EQ(parsed.outcome.kind, ParseKind::Parsed) << parsed.outcome.text;
        ASSERT_TRUE(parsed.cli && parsed.cli->command);
        EXPECT_EQ(describe(*parsed.cli->command), c.record);
    }
}

TEST(Grammar, JsonAndNoCommand) {
    struct Case {
        std::vector<std::string> words;
        bool json;
        bool has_command;
    } const cases[] = {
        {{}, false, false},
        {{"--json"}, true, false},
        {{"versions", "--json"}, true, true},
        {{"--json", "versions"}, true, true},
        {{"mcp", "--json"}, true, true},
        {{"instance", "export", "--json", "Main"}, true, true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.words));
        auto parsed = parse(c.words);
        ASSERT_TRUE(parsed.cli);
        EXPECT_EQ(parsed.cli->json, c.json);
        EXPECT_EQ(parsed.cli->command.has_value(), c.has_command);
    }
}

TEST(Grammar, RefusedLines) {
    struct Case {
        std::vector<std::string> words;
        std::string needle;  // part of the one refusal line
    } const cases[] = {
        {{"bogus"}, "unrecognized subcommand 'bogus'"},
        {{"versions", "--version"}, "unexpected argument '--version'"},
        {{"links", "x"}, "unexpected argument 'x'"},
        {{"prepare", "--version"}, "a value is required for '--version <VERSION>'"},
        {{"agent-config", "--client", "Codex"}, "(possible values: claude-code, codex, cursor, generic)"},
        {{"no-ai", "OFF"}, "(possible values: on, off)"},
        {{"no-ai", "--state", "on"}, "unexpected argument '--state'"},
        {{"benchmark", "--repeats=-1"}, "invalid value '-1' for '--repeats <REPEATS>'"},
        {{"benchmark", "--repeats", "-1"}, "a value is required for '--repeats <REPEATS>'"},
        {{"benchmark", "--repeats", "2.5"}, "invalid value '2.5'"},
        {{"benchmark", "--repeats", "0x10"}, "invalid value '0x10'"},
        {{"benchmark", "--repeats", "3", "--repeats", "4"}, "cannot be used multiple times"},
        {{"completions", "Zsh"}, "(possible values: bash, elvish, fish, powershell, zsh)"},
        {{"completions", "sh"}, "(possible values: bash, elvish, fish, powershell, zsh)"},
        {{"versions", "--installed=yes"}, "unexpected value 'yes' for '--installed'"},
        {{"install"}, "not provided: <TAG>"},
        {{"prepare", "--download", "--minecraft", "F"}, "'--minecraft <MINECRAFT>' cannot be used with '--download'"},
        {{"prepare", "--minecraft", "F", "--download"}, "cannot be used with"},
        {{"developer-install", "co", "--program", "p"}, "not provided: --trust-unsigned"},
        {{"developer-install", "co", "--trust-unsigned"}, "not provided: --program <PROGRAM>"},
        {{"developer-install", "co", "--program", "p", "--trust-unsigned=yes"}, "unexpected value 'yes'"},
        {{"developer-install", "", "--program", "p", "--trust-unsigned"}, "a value is required for '<CHECKOUT>'"},
        {{"play", "--world", "W", "--server", "S"}, "cannot be used with '--world <WORLD>'"},
        {{"play", "--join", "J", "--server", "S"}, "cannot be used with '--join <JOIN>'"},
        {{"play", "--world", "A", "--world", "B"}, "'--world <WORLD>' cannot be used multiple times"},
        {{"storage", "--clear", "All"}, "invalid value 'All' for '--clear <CLEAR>': Unknown"},
        {{"storage", "--clear", "caches"}, "': Unknown"},
        {{"notes", "a", "b"}, "unexpected argument 'b'"},
        {{"server", "--dir", ""}, "a value is required for '--dir <DIR>'"},
        {{"servers", "create", "--seed", "1", "--copy-world", "w"}, "cannot be used with"},
        {{"servers", "create", "--offline", "--check-accounts"}, "cannot be used with"},
        {{"servers", "create", "--players", "x"}, "unexpected argument '--players'"},
        {{"servers", "create", "--mode", "Creative"}, "(possible values: survival, creative, adventure, spectator)"},
        {{"servers", "create", "--difficulty", "hardcore"}, "(possible values: peaceful, easy, normal, hard)"},
        {{"servers", "create", "--max-players", "4294967296"}, "above 4294967295"},
        {{"servers", "create", "--max-players=-1"}, "invalid value '-1'"},
        {{"servers", "create", "--max-players", "ten"}, "invalid value 'ten'"},
        {{"servers", "run", "S", "status"}, "unexpected argument 'status'"},
        {{"servers", "run", "S"}, "not provided: <ARGS>..."},
        {{"servers", "forget"}, "not provided: <SERVER>"},
        {{"native-build", "--sync-internals"}, "not provided: <FOLDER>"},
        {{"native-build", "F", "--sync-internals", "--instance", "I"}, "cannot be used with"},
        {{"native-build", "F", "--sync-internals", "--catalog"}, "cannot be used with"},
        {{"native-build", "F", "--catalog-output", "O"}, "not provided: --catalog"},
        {{"native-build", "F", "--server-output", "D", "--instance", "I"}, "cannot be used with"},
        {{"native-build", "F", "--server-output", "D", "--back-up-worlds"}, "cannot be used with"},
        {{"native-build", "--allow-jar-downloads"}, "not provided: --server-output <DIR>"},
        {{"native-build", "--update", "--version", "V"}, "cannot be used with"},
        {{"native-build", "--profile", "release"}, "(possible values: optimized)"},
        {{"native-lock"}, "not provided: <FOLDER>"},
        {{"account", "sign-in", "Steve"}, "unexpected argument 'Steve'"},
        {{"account", "--for", "T", "sign-in"}, "unexpected argument '--for'"},
        {{"account", "sign-out", "-x"}, "unexpected argument '-x'"},
        {{"settings", "KEEP-VERSIONS", "3"},
         "(possible values: selected-version, minecraft-dir, server-dir, install-new-versions, prune-old-versions, "
         "keep-versions, opening-animation, game-architecture, proxy, while-playing, language, accent, background, "
         "cache-limit-gib)"},
        {{"settings", "a", "b", "c"}, "invalid value 'a'"},
        {{"unshare-log"}, "not provided: <SHARED>"},
        {{"logs", "--lines=-5"}, "invalid value '-5'"},
        {{"logs", "--lines", "abc"}, "invalid value 'abc'"},
        {{"logs", "--lines", "18446744073709551616"}, "above 18446744073709551615"},
        {{"logs", "--crash=yes"}, "unexpected value 'yes'"},
        {{"bug-report"}, "not provided: <TEXT>"},
        {{"data", "allow"}, "not provided: <KINDS>..."},
        {{"data", "bug", "--log"}, "not provided: <TEXT>"},
        {{"data", "benchmark", ""}, "a value is required for '<FILE>'"},
        {{"data", "show", "extra"}, "unexpected argument 'extra'"},
        {{"data", "allow", "-x"}, "unexpected argument '-x'"},
        {{"worlds", "--instance", "Main", "list"}, "unexpected argument '--instance'"},
        {{"worlds", "list", "World"}, "unexpected argument 'World'"},
        {{"worlds", "backup"}, "not provided: <WORLD>"},
        {{"worlds", "datapack-add", "W", ""}, "a value is required for '<FILE>'"},
        {{"worlds", "delete", "-old"}, "unexpected argument '-old'"},
        {{"packs", "list", "--kind", "Shader"}, "(possible values: resource, shader)"},
        {{"packs", "list", "--kind", "shaders"}, "(possible values: resource, shader)"},
        {{"packs", "add", "f.zip", "--kind", "shader"}, "unexpected argument '--kind'"},
        {{"packs", "on", "P", "--kind", "shader", "--kind", "shader"}, "cannot be used multiple times"},
        {{"screenshots", "--instance", "Main", "list"}, "unexpected argument '--instance'"},
        {{"multiplayer", "add", "a", "--name", "x", "--name", "y"}, "cannot be used multiple times"},
        {{"multiplayer", "remove", "-1"}, "unexpected argument '-1'"},
        {{"modpack", "play", "P", "--allow-jar-downloads=yes"}, "unexpected value 'yes'"},
        {{"modpack", "port", "P", "--from", ""}, "a value is required for '--from <FROM>'"},
        {{"modpack", "list", "x"}, "unexpected argument 'x'"},
        {{"mods", "search", "--kind", "Mod"}, "(possible values: mod, resource, modpack, shader, datapack)"},
        {{"mods", "search", "--kind", "res"}, "invalid value 'res'"},
        {{"mods", "search", "--source", "Modrinth"}, "(possible values: modrinth, curseforge, varneth)"},
        {{"mods", "install"}, "not provided: <PROJECT>"},
        {{"mods", "remove", "-x"}, "unexpected argument '-x'"},
        {{"mods", "check", "p", "--instance", "I"}, "unexpected argument '--instance'"},
        {{"instance", "list", "x"}, "unexpected argument 'x'"},
        {{"instance", "create", "N", "--minecraft", "1.21", "--copy", "M"}, "cannot be used with"},
        {{"instance", "create", "N", "--loader", "fabric"}, "not provided: --minecraft <MINECRAFT>"},
        {{"instance", "create", "N", "--minecraft", "1.21", "--loader-version", "1"}, "not provided: --loader <LOADER>"},
        {{"instance", "versions", "--old", "--old"}, "'--old' cannot be used multiple times"},
        {{"instance", "rename", "Main"}, "not provided: <NAME>"},
        {{"instance", "others", "--folder", ""}, "a value is required for '--folder <FOLDER>'"},
        {{"instance", "copy-from", "N", "--new-name", "X"}, "unexpected argument '--new-name'"},
        {{"instance", "delete", "-x"}, "unexpected argument '-x'"},
        {{"instance", "java", "Main", "--home", "H", "--auto"}, "cannot be used with"},
        {{"instance", "java", "Main", "--home", ""}, "a value is required for '--home <HOME>'"},
        {{"instance", "java", "Main", "--memory", "4294967296"}, "invalid value '4294967296' for '--memory <MEMORY>'"},
        {{"instance", "java", "Main", "--memory", "4096M"}, "invalid value '4096M' for '--memory <MEMORY>'"},
        {{"instance", "java", "Main", "--memory", "-1"}, "a value is required for '--memory <MEMORY>'"},
        {{"instance", "java", "Main", "--memory=-1"}, "invalid value '-1'"},
        {{"instance", "loader", "Main", "fabric", "--list", "--version", "0.16.9"}, "cannot be used with"},
        {{"instance", "loader", "Main"}, "not provided: <LOADER>"},
        {{"instance", "--list", "loader", "Main", "fabric"}, "unexpected argument '--list'"},
        {{"instance", "launch", "Main", "--wrapper", "-v"}, "a value is required for '--wrapper <WRAPPER>'"},
        {{"instance", "group", "Main", "a", "b"}, "unexpected argument 'b'"},
        {{"instance", "export", "--format", "ZIP"}, "invalid value 'ZIP' for '--format <FORMAT>' (possible values: mrpack, zip)"},
        {{"instance", "export", "--format", "Zip"}, "(possible values: mrpack, zip)"},
        {{"instance", "export", "--format", "zip", "--format", "zip"}, "cannot be used multiple times"},
        {{"instance", "export", "a", "b"}, "unexpected argument 'b'"},
        {{"instance", "export", "--out", ""}, "a value is required for '--out <OUT>'"},
        {{"instance", "import"}, "not provided: <FILE>"},
        {{"help", "bogus"}, "unrecognized subcommand 'bogus'"},
        // Words and values the commands without a place for them refuse.
        {{"rust", "bogus"}, "unrecognized subcommand 'bogus'"},
        {{"rust", "status", "x"}, "unexpected argument 'x'"},
        {{"mcp", "x"}, "unexpected argument 'x'"},
        {{"no-ai", "on", "off"}, "unexpected argument 'off'"},
        {{"agent-config", "--client"}, "a value is required for '--client <CLIENT>'"},
        {{"completions"}, "not provided: <SHELL>"},
        {{"remove"}, "not provided: <TAG>"},
        {{"import-build"}, "not provided: <PATH>"},
        {{"import-build", ""}, "a value is required for '<PATH>'"},
        {{"prepare", "--minecraft", ""}, "a value is required for '--minecraft <MINECRAFT>'"},
        {{"servers", "bogus"}, "unrecognized subcommand 'bogus'"},
        {{"servers", "create", "--copy-world", ""}, "a value is required for '--copy-world <COPY_WORLD>'"},
        {{"servers", "create", "--name", "a", "--name", "b"}, "cannot be used multiple times"},
        {{"servers", "create", "--open=yes"}, "unexpected value 'yes'"},
        {{"servers", "run", "S", "--"}, "not provided: <ARGS>..."},
        {{"native-lock", ""}, "a value is required for '<FOLDER>'"},
        {{"native-build", "A", "B"}, "unexpected argument 'B'"},
        {{"native-build", "--server-output", "D"}, "not provided: <FOLDER>"},
        {{"native-build", "F", "--catalog", "--server-output", "D"}, "cannot be used with"},
        {{"native-build", "F", "--server-output", ""}, "a value is required for '--server-output <DIR>'"},
        {{"account", "refresh"}, "not provided: <WHO>"},
        {{"account", "sign-in", "--for"}, "a value is required for '--for <TARGET>'"},
        {{"account", "list", "x"}, "unexpected argument 'x'"},
        {{"share-log", "Main"}, "unexpected argument 'Main'"},
        {{"logs", "x"}, "unexpected argument 'x'"},
        {{"update", "x"}, "unexpected argument 'x'"},
        {{"desktop-entry", "x"}, "unexpected argument 'x'"},
        {{"game-args", "a", "b"}, "unexpected argument 'b'"},
        {{"unshare-log", "a", "b"}, "unexpected argument 'b'"},
        {{"bug-report", "a", "b"}, "unexpected argument 'b'"},
        {{"data", "deny"}, "not provided: <KINDS>..."},
        {{"data", "bug", "T", "--yes=true"}, "unexpected value 'true'"},
        {{"data", "bug", "-x"}, "unexpected argument '-x'"},
        {{"data", "benchmark", "a", "b"}, "unexpected argument 'b'"},
        // A user's word with control characters stays on the one line, escaped.
        {{"instance", "export", "--format", "zip\nx"}, "invalid value 'zip\\nx' for '--format <FORMAT>'"},
        {{"bogus\x1b[2J"}, "unrecognized subcommand 'bogus\\x1b[2J'"},
        {{"links", "a\tb\r"}, "unexpected argument 'a\\tb\\r'"},
        // A word of 100 kB is quoted by its first 200 characters.
        {{"links", std::string(199, 'x') + "\xc3\xa9" + std::string(100'000, 'y')},
         "unexpected argument '" + std::string(199, 'x') + "\xc3\xa9…' found"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.words));
        auto outcome = parse_command_line(cli_command(), c.words);
        ASSERT_EQ(outcome.kind, ParseKind::UsageError);
        EXPECT_EQ(outcome.exit_status(), 2);
        EXPECT_NE(outcome.text.find(c.needle), std::string::npos) << outcome.text;
        EXPECT_TRUE(outcome.text.starts_with("error: "));
        EXPECT_EQ(outcome.text.find('\n'), outcome.text.size() - 1) << "one line";
    }
}

TEST(Grammar, RefusalNamesTheHelpOfTheCommandReached) {
    auto outcome = parse_command_line(cli_command(), std::vector<std::string>{"instance", "export", "--format", "ZIP"});
    EXPECT_EQ(outcome.text,
              "error: invalid value 'ZIP' for '--format <FORMAT>' (possible values: mrpack, zip); see "
              "'varneth-launcher instance export --help'\n");
}

TEST(Grammar, InvalidUtf8IsRefused) {
    auto outcome = parse_command_line(cli_command(), std::vector<std::string>{"install", "v\xff"});
    ASSERT_EQ(outcome.kind, ParseKind::UsageError);
    EXPECT_NE(outcome.text.find("invalid UTF-8"), std::string::npos);
    // A path may hold any bytes.
    auto path = parse_command_line(cli_command(), std::vector<std::string>{"modpack", "import", "pack\xff.zip"});
    EXPECT_EQ(path.kind, ParseKind::Parsed) << path.text;
    // A broken word of a closed list is refused like any other word that is none of them.
    struct Case {
        std::vector<std::string> words;
        std::string needle;
    } const cases[] = {
        {{"packs", "list", "--kind", "sh\xff" "der"},
         "invalid value 'sh\xef\xbf\xbd" "der' for '--kind <KIND>' (possible values: resource, shader)"},
        {{"mods", "search", "--source", "\xc3"},
         "invalid value '\xef\xbf\xbd' for '--source <SOURCE>' (possible values: modrinth, curseforge, varneth)"},
        {{"storage", "--clear", "all\xff"}, "invalid UTF-8 in the value for '--clear <CLEAR>'"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.needle);
        auto refused = parse_command_line(cli_command(), c.words);
        ASSERT_EQ(refused.kind, ParseKind::UsageError);
        EXPECT_NE(refused.text.find(c.needle), std::string::npos) << refused.text;
    }
}

TEST(Grammar, TypedReads) {
    auto read = [](std::vector<std::string> words) {
        auto root = cli_command();
        auto outcome = parse_command_line(root, words);
        return Cli::from_matches(root, outcome.matches).value().command.value();
    };
    EXPECT_EQ(read({"instance", "export"})[instance_args::format], ExportFormat::Mrpack);
    EXPECT_EQ(read({"packs", "off", "P"})[packs_args::kind], PackKind::Resource);
    EXPECT_EQ(read({"mods", "search", "--kind", "datapack"})[mods_args::kind], ContentKind::Datapack);
    EXPECT_EQ(read({"mods", "check", "p", "--source", "varneth"})[mods_args::source], ModSource::Varneth);
    EXPECT_EQ(read({"completions", "fish"})[completions_args::shell], Shell::Fish);
    EXPECT_EQ(read({"storage", "--clear", "all"})[storage_args::clear], StorageClear{});
    EXPECT_EQ(read({"storage", "--clear", "other-caches"})[storage_args::clear],
              StorageClear{StorageCategory::OtherCaches});
    EXPECT_EQ(read({"modpack", "port", "P", "--from", "dl"})[modpack_args::from], std::filesystem::path("dl"));
    EXPECT_EQ(read({"instance", "java", "M", "--memory", "+4096"})[instance_args::memory], 4096u);
}

TEST(GrammarDeathTest, ReadUnderAnotherTypeStops) {
    auto root = cli_command();
    std::vector<std::string> words{"install", "latest"};
    auto outcome = parse_command_line(root, words);
    auto command = Command::from_matches(root, outcome.matches).value();
    EXPECT_DEATH((void)command[FlagArg{"tag"}], "Mismatch between definition and access of `tag`");
    EXPECT_DEATH((void)command[TextArg{"nothing"}], "Mismatch between definition and access of `nothing`");
}

TEST(Grammar, ConversionErrors) {
    auto root = cli_command();
    ArgMatches none;
    EXPECT_EQ(Command::from_matches(root, none).error(), "a subcommand is required but one was not provided");

    ArgMatches unknown;
    unknown.subcommand_name = "bogus";
    unknown.subcommand = std::make_unique<ArgMatches>();
    EXPECT_EQ(Command::from_matches(root, unknown).error(), "the subcommand 'bogus' wasn't recognized");

    // A flag the parser did not record.
    ArgMatches bare;
    bare.subcommand_name = "versions";
    bare.subcommand = std::make_unique<ArgMatches>();
    EXPECT_EQ(Command::from_matches(root, bare).error(), "the following required argument was not provided: installed");

    EXPECT_EQ(Cli::from_matches(root, ArgMatches{}).error(), "the following required argument was not provided: json");
}

TEST(Grammar, NameTests) {
    EXPECT_TRUE(Command::has_subcommand("agent-config"));
    EXPECT_FALSE(Command::has_subcommand("Agent-config"));
    EXPECT_FALSE(Command::has_subcommand("help"));
}

// ---- Help -------------------------------------------------------------------------

std::string help_of(std::vector<std::string> words, CommandSpec const& root = cli_command()) {
    auto outcome = parse_command_line(root, words);
    EXPECT_EQ(outcome.kind, ParseKind::Help) << outcome.text;
    return outcome.text;
}

// The names in the "Commands:" section, in order.
std::vector<std::string> listed_commands(std::string const& help) {
    std::vector<std::string> names;
    auto start = help.find("\nCommands:\n");
    if (start == std::string::npos) {
        return names;
    }
    std::size_t line = start + 11;
    while (line < help.size() && help.compare(line, 2, "  ") == 0) {
        auto end = help.find('\n', line);
        auto text = help.substr(line + 2, end - line - 2);
        names.push_back(text.substr(0, text.find(' ')));
        line = end + 1;
    }
    return names;
}

TEST(Help, RootListsTheCommandsInOrder) {
    std::vector<std::string> expected{
        "completions", "versions", "install", "developer-install", "remove", "import-build", "prepare", "play",
        "server", "storage", "native-lock", "native-build", "notes", "links", "account", "settings", "game-args",
        "share-log", "unshare-log", "logs", "update", "desktop-entry", "bug-report", "data", "instance", "worlds",
        "packs", "java", "screenshots", "multiplayer", "modpack", "mods", "rust", "servers", "mcp", "agent-config",
        "no-ai", "benchmark", "help"};
    auto help = help_of({"-h"});
    EXPECT_TRUE(help.starts_with(
        "Installs, prepares and starts Varneth. Without a subcommand, opens the window.\n\n"
        "Usage: varneth-launcher [OPTIONS] [COMMAND]\n"));
    EXPECT_EQ(listed_commands(help), expected);
    EXPECT_NE(help.find("      --json     Print JSON instead of text, where a command has something to report\n"),
              std::string::npos)
        << help;
    EXPECT_NE(help.find("  -V, --version  Print version\n"), std::string::npos);
    EXPECT_EQ(help_of({"help"}), help_of({"--help"}));
}

TEST(Help, NoAiHidesTheAgentCommandsButTheyParse) {
    auto root = cli_command();
    hide_ai_commands(root);
    auto names = listed_commands(help_of({"--help"}, root));
    EXPECT_EQ(std::count(names.begin(), names.end(), "mcp"), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), "agent-config"), 0);
    EXPECT_EQ(names.back(), "help");
    std::vector<std::string> words{"agent-config", "--test"};
    EXPECT_EQ(parse_command_line(root, words).kind, ParseKind::Parsed);
}

TEST(Help, FamilyAndSubcommandHelp) {
    auto help = help_of({"instance", "--help"});
    EXPECT_TRUE(help.starts_with("Instances: separate game folders, each with its own worlds, options and packs\n\n"
                                 "Usage: varneth-launcher instance [OPTIONS] [COMMAND]\n"));
    EXPECT_EQ(listed_commands(help),
              (std::vector<std::string>{"list", "create", "versions", "java", "loader", "rename", "delete", "icon",
                                        "group", "select", "version", "export", "launch", "shortcut", "import",
                                        "others", "copy-from", "help"}));
    EXPECT_EQ(help_of({"help", "instance"}), help);
    EXPECT_EQ(help_of({"instance", "help", "export"}), help_of({"instance", "export", "--help"}));

    auto export_help = help_of({"instance", "export", "-h"});
    EXPECT_NE(export_help.find("Usage: varneth-launcher instance export [OPTIONS] [INSTANCE]\n"), std::string::npos);
    EXPECT_NE(export_help.find("--format <FORMAT>  [default: mrpack] [possible values: mrpack, zip]"), std::string::npos)
        << export_help;
    EXPECT_NE(export_help.find("Where to write it (default: \"<name>.mrpack\" in the current folder)"),
              std::string::npos);
}

TEST(Help, LongHelpListsValuesWithTheirHelp) {
    auto help = help_of({"mods", "search", "--help"});
    EXPECT_NE(help.find("[default: resource]\n          Possible values:\n          - mod\n          - resource\n"
                        "          - modpack\n          - shader: Varneth's own shader packs (Varneth's registry only)\n"
                        "          - datapack: Data packs (Modrinth): install one into a world with `mods install "
                        "<pack> --world <name>`\n"),
              std::string::npos)
        << help;
    EXPECT_NE(help.find("[default: modrinth]\n          Possible values:\n          - modrinth\n"
                        "          - curseforge: CurseForge support is coming soon\n"),
              std::string::npos);
    auto short_help = help_of({"mods", "search", "-h"});
    EXPECT_NE(short_help.find("[default: resource] [possible values: mod, resource, modpack, shader, datapack]"),
              std::string::npos);
}

TEST(Help, LongAboutAfterHelpAndHiddenArguments) {
    auto storage = help_of({"storage", "--help"});
    EXPECT_TRUE(storage.starts_with("Show disposable storage by category as JSON. Builds must be idle\n\n"
                                    "Rust/Cargo/temp build-tool caches remain clearable."));
    EXPECT_TRUE(help_of({"storage", "-h"}).starts_with("Show disposable storage by category as JSON. Builds must be idle\n\nUsage"));
    EXPECT_EQ(storage.find("possible values"), std::string::npos);

    auto import = help_of({"import-build", "-h"});
    EXPECT_TRUE(import.ends_with("\nand is not a signature of authenticity. Unmarked programs are refused.\n"));

    EXPECT_EQ(help_of({"native-build", "--help"}).find("--mixins-from-source"), std::string::npos);
    EXPECT_EQ(help_of({"servers", "create", "--help"}).find("--check-accounts"), std::string::npos);
    EXPECT_NE(help_of({"servers", "create", "--help"}).find("--player <PLAYERS>"), std::string::npos);
    EXPECT_NE(help_of({"play", "-h"}).find("--account <WHO>"), std::string::npos);
    EXPECT_NE(help_of({"servers", "run", "-h"}).find("Usage: varneth-launcher servers run [OPTIONS] <SERVER> -- <ARGS>..."),
              std::string::npos);
}

// The short help of settings and of game-args shows each about text whole, in one line,
// before the usage: settings names the interface's translated languages, not all of them.
TEST(Help, SettingsAndGameArgsAboutTexts) {
    std::string const settings =
        "Show the launcher's settings, or set one (the Settings page): selected-version TAG (use this version for "
        "the selected Varneth instance), game-architecture auto|x64|arm64, minecraft-dir PATH, server-dir PATH "
        "(\"default\" resets a folder), install-new-versions on|off, prune-old-versions on|off (delete old versions "
        "after an install, keeping the ones instances use and the newest few), keep-versions N (how many of the "
        "newest to keep; \"default\" is 2), opening-animation on|off, proxy http://host:port|socks5://host:port "
        "(\"default\" removes it), while-playing stay|minimize|hide (what the window does while the game runs), "
        "language system|en|fr|ru|de|zh|es|uk|pl (the window's language; system follows the computer's), accent "
        "violet|blue|teal|green|amber|red|pink|#rrggbb|DEGREES (a named accent, any colour, or any hue), background "
        "PATH (a picture behind Home; \"default\" shows Varneth's landscape), cache-limit-gib N (managed cache limit "
        "in GiB: 10, 25 (default), 50, 100; 0 disables automatic cleanup)";
    EXPECT_EQ(settings.size(), 997u);
    EXPECT_TRUE(help_of({"settings", "-h"}).starts_with(settings + "\n\nUsage")) << help_of({"settings", "-h"});
    EXPECT_TRUE(help_of({"game-args", "-h"})
                    .starts_with("Show or set the extra arguments the game starts with (for example --server-thread); "
                                 "quotes group a word with spaces in it\n\nUsage"));
}

std::string shout(std::string_view text) {
    return "T(" + std::string(text) + ")";
}

TEST(Help, DeveloperInstallTextsFollowTheLanguage) {
    auto root = cli_command(shout);
    auto long_help = help_of({"developer-install", "--help"}, root);
    EXPECT_TRUE(long_help.starts_with("T(Install a local unsigned developer build. This runs"));
    EXPECT_NE(long_help.find("--program <PROGRAM>"), std::string::npos);
    EXPECT_NE(long_help.find("T(The trusted clean Varneth checkout to package)"), std::string::npos);
    EXPECT_NE(long_help.find("\nT(Example: varneth-launcher developer-install CHECKOUT --program"), std::string::npos);
    EXPECT_TRUE(help_of({"developer-install", "-h"}, root)
                    .starts_with("T(Install a local unsigned developer build from a trusted checkout)\n"));
    // Other commands keep their English.
    EXPECT_TRUE(help_of({"remove", "-h"}, root).starts_with("Remove an installed version\n"));
    std::vector<std::string> words{"storage", "--clear", "x"};
    EXPECT_NE(parse_command_line(root, words).text.find(": T(Unknown)"), std::string::npos);
}

TEST(Help, VersionOnlyAtTheRoot) {
    for (auto const& flag : {"-V", "--version"}) {
        auto outcome = parse_command_line(cli_command(), std::vector<std::string>{flag});
        EXPECT_EQ(outcome.kind, ParseKind::Version);
        EXPECT_EQ(outcome.text, "varneth-launcher 0.2.108\n");
    }
    auto after = parse_command_line(cli_command(), std::vector<std::string>{"links", "-V"});
    EXPECT_EQ(after.kind, ParseKind::UsageError);
}

}  // namespace
}  // namespace varneth::cli
