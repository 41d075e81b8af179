// Every command of the tree, with every option it declares at least once, run as a user
// runs it: the built program, on a fresh data folder, with every outside service a
// loopback server that knows nothing. Each row pins the exit status and the first line
// of standard output and of standard error; none may stop the process (134 is the
// status of a read the tree does not declare). The tree itself tells whether a command
// or an option has no row. With VARNETH_TABLE_RECORD set, the rows are printed as they
// ran instead of checked, for writing the table afresh after a deliberate change.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/process.hpp"
#include "cli/grammar.hpp"
#include "support/canned_server.hpp"
#include "support/every_service.hpp"
#include "support/temp_root.hpp"
#include "support/test_paths.hpp"

namespace varneth::cli {
namespace {

namespace fs = std::filesystem;

// Pins one run of the launcher by the words it is given and by what it must leave behind. The
// coverage test reads only args, and holds them against the command tree without starting
// anything. The run test puts real paths into args, starts the program, turns the paths it printed
// back into placeholders and compares the result with code, out and err.
struct Row {
    // The words after the program name. "{root}" is filled in wherever it stands inside a word, so
    // "{root}/mods" becomes a path below that row's own folder. "{server}" is not filled in here;
    // it has a meaning only in the expected lines.
    std::vector<std::string> args;
    // The exit status, compared exactly. In the table a refused combination of options ends with 2
    // (the native-build row that gives both --server-output and --back-up-worlds), and the other
    // failures end with 1.
    int code;
    // First lines, "{root}" standing for the data folders' root and "{server}" for the
    // loopback server's address.
    std::string out;
    // The first line of standard error. An empty string is a pin too: it demands that the first
    // line be empty, so a new warning on a quiet command fails its row. A run that ends with 0 may
    // still have text here, as the storage rows do.
    std::string err;
};

// A first line that ends in "*" is pinned up to there: what follows depends on the
// machine or on the build's pins.
// clang-format off
Row const k_rows[] = {
    {{"completions", "zsh"}, 0, "#compdef varneth-launcher", ""},
    {{"--json", "versions", "--installed"}, 0, "{", ""},
    {{"versions"}, 0, "", ""},
    {{"install", "v9.9.9"}, 1, "", "error: No Varneth release is tagged v9.9.9."},
    {{"developer-install", "{root}/checkout", "--program", "{root}/program", "--trust-unsigned"}, 1, "", "error: {root}/checkout: No such file or directory"},
    {{"remove", "v9.9.9"}, 1, "", "error: v9.9.9 is not installed."},
    {{"import-build", "{root}/build", "--version", "v1", "--trust-unsigned"}, 1, "", "error: {root}/build: No such file or directory"},
    {{"prepare", "--minecraft", "{root}/mc", "--version", "v1"}, 1, "", "error: v1 is not installed."},
    {{"prepare", "--download"}, 1, "", "error: No version is installed yet. Run `varneth-launcher install latest` to get one."},
    {{"play", "--instance", "Nope", "--version", "v1", "--world", "w", "--creative", "--allow-jar-downloads", "--account", "a"}, 1, "", "error: No instance Nope: varneth-launcher instance list shows them"},
    {{"play", "--join", "ABCD", "--arg", "--demo", "--arg=-x"}, 1, "", "error: No version is installed yet. Run `varneth-launcher install latest` to get one."},
    {{"play", "--server", "2"}, 1, "", "error: No version is installed yet. Run `varneth-launcher install latest` to get one."},
    // The account is looked up before a version is chosen or prepared.
    {{"play", "--account", "bob"}, 1, "", "error: No signed-in account bob. See `varneth-launcher account`."},
    {{"server", "--dir", "{root}/srv", "--version", "v1", "--accept-eula", "--allow-jar-downloads"}, 1, "", "error: v1 is not installed."},
    {{"storage"}, 0, "{", "Runtime lease registry entries: 0"},
    {{"storage", "--clear", "all"}, 0, "{", "Runtime lease registry entries: 0"},
    {{"--json", "storage"}, 0, "{", "Runtime lease registry entries: 0"},
    {{"native-lock", "{root}/mods", "--update-lock"}, 1, "", "error: {root}/mods holds no native mod (varneth-mod.toml and Cargo.toml)."},
    {{"native-build", "{root}/mods", "--sync-internals"}, 1, "", "error: Native mods run inside your game with your rights; mixins compile code into the game. Allow native mods in Settings, Storage, or pass --trust-native-code."},
    {{"native-build", "{root}/mods", "--catalog", "--catalog-output", "{root}/catalog"}, 1, "", "error: Native mods run inside your game with your rights; mixins compile code into the game. Allow native mods in Settings, Storage, or pass --trust-native-code."},
    {{"native-build", "{root}/mods", "--server-output", "{root}/out", "--allow-jar-downloads", "--back-up-worlds"}, 2, "", "error: the argument '--back-up-worlds' cannot be used with '--server-output <DIR>'; see 'varneth-launcher native-build --help'"},
    {{"native-build", "{root}/mods", "--instance", "Nope", "--version", "v1", "--trust-native-code", "--profile", "optimized", "--mixins-from-source", "--back-up-worlds"}, 1, "", "error: No instance Nope: varneth-launcher instance list shows them"},
    {{"native-build", "--update"}, 1, "", "error: Native mods run inside your game with your rights; mixins compile code into the game. Allow native mods in Settings, Storage, or pass --trust-native-code."},
    {{"notes"}, 1, "", "error: No release is published yet."},
    {{"notes", "v9.9.9"}, 1, "", "error: No Varneth release is tagged v9.9.9."},
    {{"links"}, 0, "Website  https://varneth.dev", ""},
    {{"--json", "links"}, 0, "{", ""},
    {{"account", "list"}, 0, "No Microsoft account is signed in. Sign in with `varneth-launcher account sign-in`.", ""},
    {{"account", "sign-in", "--for", "Steve"}, 1, "", "error: No signed-in account Steve. See `varneth-launcher account`."},
    {{"account", "refresh", "Steve"}, 1, "", "error: No signed-in account Steve. See `varneth-launcher account`."},
    {{"account", "session", "Steve"}, 1, "", "error: No signed-in account Steve. See `varneth-launcher account`."},
    {{"account", "sign-out", "Steve"}, 1, "", "error: No signed-in account Steve. See `varneth-launcher account`."},
    {{"account", "select", "Steve"}, 1, "", "error: No signed-in account Steve. See `varneth-launcher account`."},
    {{"settings"}, 0, "selected_version: null", ""},
    {{"settings", "keep-versions", "3"}, 0, "selected_version: null", ""},
    {{"--json", "settings", "language"}, 1, "", "error: settings KEY VALUE: the value is missing"},
    {{"game-args"}, 0, "No extra game arguments.", ""},
    {{"game-args", "--a"}, 0, "Game arguments: --a", ""},
    {{"share-log", "--instance", "Nope"}, 1, "", "error: No instance Nope: varneth-launcher instance list shows them"},
    {{"unshare-log", "abc:def"}, 1, "", "error: mclo.gs didn't delete it: The requested URL returned error: 404"},
    {{"logs"}, 1, "", "error: {root}/varneth/logs/latest.log: No such file or directory"},
    {{"logs", "--instance", "Nope", "--lines", "5", "--crash"}, 1, "", "error: No instance Nope: varneth-launcher instance list shows them"},
    {{"update", "--check"}, 1, "", "error: Could not check for updates: {server}/repos/varneth-labs/varneth/releases?per_page=100 answered 404"},
    {{"update"}, 1, "", "error: Could not check for updates: {server}/repos/varneth-labs/varneth/releases?per_page=100 answered 404"},
    {{"desktop-entry"}, 0, "Varneth is in the applications menu.", ""},
    {{"desktop-entry", "--remove"}, 0, "Removed Varneth from the applications menu.", ""},
    {{"bug-report", "words", "--log"}, 1, "", "error: {root}/varneth/logs/latest.log: No such file or directory"},
    {{"data", "status"}, 0, "Not answered yet: nothing is collected.", ""},
    {{"data", "allow", "crashes"}, 0, "Performance statistics: off", ""},
    {{"data", "deny", "crashes"}, 0, "Performance statistics: off", ""},
    {{"data", "show"}, 0, "{", "Nothing is waiting. One example of each kind, from this machine; the game fills in the GPU and screen it uses where these say example (a benchmark upload is the report itself, see docs/benchmark-report.md):"},
    {{"data", "delete"}, 0, "Nothing was ever sent from here. Nothing is waiting, and this install has a new ID.", ""},
    {{"data", "send"}, 0, "Nothing", ""},
    {{"data", "bug", "words", "--log", "--yes"}, 1, "", "error: Bug reports are off: turn them on in Settings → Data collection first."},
    {{"data", "benchmark", "{root}/bench.json", "--yes"}, 1, "", "error: Benchmark uploads are off: turn them on in Settings → Data collection first."},
    {{"instance", "list"}, 0, "* Varneth (varneth)", ""},
    {{"--json", "instance", "list"}, 0, "[", ""},
    {{"instance", "create", "One"}, 0, "  One (one)", ""},
    {{"instance", "create", "Two", "--copy", "varneth"}, 0, "  Two (two)", ""},
    {{"instance", "create", "Three", "--minecraft", "1.21.1", "--loader", "fabric", "--loader-version", "0.16.0"}, 1, "", "error: Mojang's version list could not be fetched: {server}/mc/game/version_manifest_v2.json answered 404 Not Found"},
    {{"instance", "versions", "--snapshots", "--old"}, 1, "", "error: Mojang's version list could not be fetched: {server}/mc/game/version_manifest_v2.json answered 404 Not Found"},
    {{"instance", "java", "Nope", "--home", "{root}/jdk", "--memory", "2048", "--args", "-Xss1M", "--window", "1280x720"}, 1, "", "error: No instance Nope: varneth-launcher instance list shows them"},
    {{"instance", "java", "Nope", "--auto"}, 1, "", "error: No instance Nope: varneth-launcher instance list shows them"},
    {{"instance", "loader", "Nope", "fabric", "--version", "0.16.0"}, 1, "", "error: No instance Nope: varneth-launcher instance list shows them"},
    {{"instance", "loader", "Nope", "fabric", "--list"}, 1, "", "error: No instance Nope: varneth-launcher instance list shows them"},
    {{"instance", "rename", "Nope", "New"}, 1, "", "error: No instance Nope: varneth-launcher instance list shows them"},
    {{"instance", "delete", "Nope"}, 1, "", "error: No instance Nope: varneth-launcher instance list shows them"},
    {{"instance", "icon", "Nope", "grass"}, 1, "", "error: No instance Nope: varneth-launcher instance list shows them"},
    {{"instance", "group", "Nope", "Group"}, 1, "", "error: No instance Nope: varneth-launcher instance list shows them"},
    {{"instance", "select", "Nope"}, 1, "", "error: No instance Nope: varneth-launcher instance list shows them"},
    {{"instance", "version", "Nope", "v1"}, 1, "", "error: No instance Nope: varneth-launcher instance list shows them"},
    {{"instance", "export", "varneth", "--format", "zip", "--world", "w", "--out", "{root}/out.zip", "--replace"}, 1, "", "error: Varneth has no world w."},
    {{"instance", "launch", "Nope", "--pre-launch", "true", "--wrapper", "env", "--post-exit", "true", "--env", "A=B", "--gamemode", "off", "--mangohud", "off", "--dedicated-gpu", "off"}, 1, "", "error: No instance Nope: varneth-launcher instance list shows them"},
    {{"instance", "shortcut", "varneth"}, 0, "Made: {root}/home/Desktop/Varneth (Varneth).desktop", ""},
    {{"instance", "shortcut", "varneth", "--remove"}, 0, "Varneth has no shortcut.", ""},
    {{"instance", "import", "{root}/pack.mrpack", "--instance", "Nope", "--java", "--trust-unsigned"}, 1, "", "error: pack.mrpack: No such file or directory"},
    {{"instance", "import", "{root}/pack.mrpack", "--name", "Mine"}, 1, "", "error: pack.mrpack: No such file or directory"},
    {{"instance", "others", "--folder", "{root}/other"}, 1, "", "error: {root}/other isn't a folder."},
    {{"instance", "copy-from", "Other", "--folder", "{root}/other", "--as", "Copy", "--minecraft", "1.21.1"}, 1, "", "error: {root}/other isn't a folder."},
    {{"worlds", "list", "--instance", "varneth"}, 0, "No worlds in {root}/varneth/saves", ""},
    {{"worlds", "backup", "w", "--instance", "varneth"}, 1, "", "error: No world w in {root}/varneth/saves"},
    {{"worlds", "copy", "w", "--instance", "varneth"}, 1, "", "error: No world w in {root}/varneth/saves"},
    {{"worlds", "delete", "w", "--instance", "varneth"}, 1, "", "error: No world w in {root}/varneth/saves"},
    {{"worlds", "datapack-list", "w", "--instance", "varneth"}, 1, "", "error: No world w in {root}/varneth/saves"},
    {{"worlds", "datapack-add", "w", "{root}/pack.zip", "--instance", "varneth"}, 1, "", "error: No world w in {root}/varneth/saves"},
    {{"worlds", "datapack-remove", "w", "pack", "--instance", "varneth"}, 1, "", "error: No world w in {root}/varneth/saves"},
    {{"packs", "list", "--kind", "shader", "--instance", "varneth"}, 0, "shaderpacks:", ""},
    {{"packs", "add", "{root}/pack.zip", "--instance", "varneth"}, 1, "", "error: pack.zip: i/o error: No such file or directory"},
    {{"packs", "on", "pack", "--kind", "resource", "--instance", "varneth"}, 1, "", "error: No pack pack in {root}/varneth/resourcepacks"},
    {{"packs", "off", "pack", "--kind", "resource", "--instance", "varneth"}, 1, "", "error: No pack pack in {root}/varneth/resourcepacks"},
    {{"packs", "remove", "pack", "--kind", "shader", "--instance", "varneth"}, 1, "", "error: No pack pack in {root}/varneth/shaderpacks"},
    // What the computer has installed differs from one machine to the next.
    {{"--json", "java", "list"}, 0, "[*", ""},
    {{"java", "install", "17"}, 1, "", "error: {server}/v1/products/java-runtime/2ec0cc96c44e5a76b9c8b7c39df7210883d12871/all.json answered 404 Not Found"},
    {{"screenshots", "list", "--instance", "varneth"}, 0, "No screenshots in {root}/varneth/screenshots", ""},
    {{"screenshots", "delete", "shot.png", "--instance", "varneth"}, 1, "", "error: No screenshot shot.png in {root}/varneth/screenshots"},
    {{"multiplayer", "list", "--instance", "varneth"}, 0, "No servers in {root}/varneth/servers.dat", ""},
    {{"multiplayer", "add", "192.0.2.7", "--name", "Home", "--instance", "varneth"}, 0, "Added 192.0.2.7.", ""},
    {{"multiplayer", "remove", "Home", "--instance", "varneth"}, 1, "", "error: No server Home in the list"},
    {{"modpack", "list"}, 0, "No modpack imported yet: varneth-launcher modpack import <pack>", ""},
    {{"modpack", "import", "{root}/pack.mrpack"}, 1, "", "error: {root}/pack.mrpack: No such file or directory"},
    {{"modpack", "port", "pack", "--from", "{root}/from", "--version", "v1"}, 1, "", "error: No imported pack is called pack, and none is imported yet: varneth-launcher modpack import <pack>"},
    {{"modpack", "play", "pack", "--allow-jar-downloads", "--version", "v1"}, 1, "", "error: No imported pack is called pack, and none is imported yet: varneth-launcher modpack import <pack>"},
    {{"modpack", "remove", "pack"}, 1, "", "error: No imported pack is called pack, and none is imported yet: varneth-launcher modpack import <pack>"},
    {{"mods", "list", "--instance", "varneth"}, 0, "Nothing installed from the browser yet: varneth-launcher mods search <text>", ""},
    {{"mods", "search", "sodium", "--kind", "mod", "--everything", "--source", "modrinth", "--instance", "varneth"}, 1, "", "error: Modrinth answered 404."},
    {{"mods", "check", "sodium", "--everything", "--source", "varneth"}, 1, "", "error: The mod registry answered 404."},
    {{"mods", "install", "sodium", "--world", "w", "--instance", "varneth", "--everything", "--source", "curseforge"}, 1, "", "error: CurseForge support is coming soon."},
    {{"mods", "install", "nope-project", "--instance", "varneth"}, 1, "", "error: Modrinth has no project nope-project."},
    {{"mods", "update", "sodium", "--check", "--instance", "varneth"}, 1, "", "error: sodium wasn't installed by the browser."},
    {{"mods", "add-github", "https://github.com/a/b", "--mod", "m", "--all", "--instance", "varneth", "--trust-native-code"}, 1, "", "error: https://github.com/a/b is not a GitHub link: use {server}/<owner>/<repo>, or .../releases/tag/<tag>, .../tree/<ref> or .../commit/<sha>."},
    {{"mods", "update-github", "m", "--check", "--instance", "varneth", "--trust-native-code"}, 1, "", "error: m wasn't installed from GitHub."},
    {{"mods", "remove", "sodium", "--instance", "varneth"}, 1, "", "error: sodium wasn't installed by the browser."},
    {{"mods", "enable", "sodium", "--instance", "varneth"}, 1, "", "error: sodium wasn't installed by the browser."},
    {{"mods", "disable", "sodium", "--instance", "varneth"}, 1, "", "error: sodium wasn't installed by the browser."},
    {{"rust", "status"}, 0, "Rust *", ""},
    {{"rust", "install"}, 1, "", "error: Rust *"},
    {{"rust", "remove"}, 0, "Removed the launcher's Rust toolchain and Cargo home.", ""},
    {{"servers", "list"}, 0, "No server yet: varneth-launcher servers create --accept-eula", ""},
    {{"servers", "create", "--name", "S", "--seed", "1", "--mode", "creative", "--difficulty", "hard", "--max-players", "4", "--open", "--offline", "--player", "Steve", "--version", "v1", "--accept-eula"}, 1, "", "error: Install a Varneth version first (Versions page), then prepare it."},
    {{"servers", "create", "--copy-world", "{root}/world", "--check-accounts"}, 1, "", "error: Running a server needs your agreement to the Minecraft EULA."},
    {{"servers", "create", "--player", "no", "--accept-eula"}, 1, "", "error: \"no\" isn't a Minecraft name. A Minecraft name has 3 to 16 letters, digits or underscores."},
    {{"servers", "set-up", "--version", "v1"}, 1, "", "error: v1 is not installed."},
    {{"servers", "run", "S", "--", "--nogui"}, 1, "", "error: No server called S: `varneth-launcher servers` lists them"},
    {{"servers", "forget", "S"}, 1, "", "error: No server called S: `varneth-launcher servers` lists them"},
    {{"mcp"}, 0, "", ""},
    {{"agent-config", "--client", "generic", "--test"}, 0, "The MCP server answered with *", ""},
    {{"no-ai", "on"}, 0, "No AI is on: every AI feature is hidden and off.", ""},
    {{"benchmark", "--repeats", "1", "--json"}, 0, "{", "start 1: *"},
};
// clang-format on

std::string row_first_line(std::string text) {
    // Without a line break find() gives npos, and substr() then takes the whole text. So "a\nb"
    // gives "a", "a" gives "a", and empty output gives an empty line.
    return text.substr(0, text.find('\n'));
}

// Works in place and from left to right, and is used in both directions: placeholder to path
// before a run, path to placeholder after it.
void replace_every(std::string& text, std::string const& from, std::string const& to) {
    // The search goes on behind the text just put in, so a replacement that itself contains the
    // searched text is not replaced again and the loop ends. With a six-letter path, "{root}/mods"
    // is changed at 0 and searched again from 6. An empty search text would match at every
    // position, so it leaves the text as it was.
    for (auto at = text.find(from); !from.empty() && at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// A row's text as it is written in the table (for recording the table afresh).
std::string as_literal(std::string const& text) {
    // A JSON string has the quotes and the escapes for quotes, backslashes and line breaks that a
    // C++ literal needs here. dump() leaves letters outside ASCII as they are, such as the arrow
    // in the data rows, and throws when the text is not valid UTF-8.
    return nlohmann::json(text).dump();
}

// The leaf commands ("instance create"), each with its options' long names.
void leaf_commands(CommandSpec const& spec, std::string const& prefix, std::map<std::string, std::set<std::string>>& out) {
    // The arguments of the starting command itself are not looked at, only those of the commands
    // below it. Hidden commands and hidden options are not left out, so they need rows like the
    // others.
    for (auto const& sub : spec.subcommands) {
        // The test starts with an empty prefix, so a top-level name gets no leading space. The
        // keys must look exactly like the paths row_path() builds: "instance", then "instance
        // create".
        std::string path = prefix.empty() ? sub.name : prefix + " " + sub.name;
        // A family gets no entry of its own: only its leaves have to be run, and options declared
        // on the family are not asked for.
        if (sub.is_family()) {
            leaf_commands(sub, path, out);
            continue;
        }
        // Creates the entry even if the command declares no option, so that such a command still
        // has to have a row.
        auto& options = out[path];
        for (auto const& arg : sub.args) {
            // Positionals have no "--name" to look for in a row, so the coverage test asks nothing
            // about them. Options are kept under their long names alone, so a row that gave only a
            // short form would not count.
            if (!arg.is_positional()) {
                options.insert("--" + arg.long_name);
            }
        }
    }
}

// The command path a row runs: its words up to the first option or value that is not
// a command name.
std::string row_path(Row const& row, std::map<std::string, std::set<std::string>> const& commands) {
    // path is the walk so far and may stop at a family; best is the last full command reached. For
    // "instance rename Nope New" the walk goes to "instance", then to "instance rename", which
    // sets best, and stops at "instance rename Nope".
    std::string path;
    std::string best;
    for (auto const& word : row.args) {
        // Rows put --json before the command name, where it would otherwise end the walk at the
        // first word. So "--json versions --installed" is still a row of "versions".
        if (word == "--json") {
            continue;
        }
        std::string next = path.empty() ? word : path + " " + word;
        // The word fits if it completes a command or leads to a deeper one. The space after next
        // makes the match end at a whole word: "server" is a command by itself and is not taken
        // for the start of "servers list".
        bool prefix = std::any_of(commands.begin(), commands.end(), [&](auto const& entry) {
            return entry.first == next || entry.first.starts_with(next + " ");
        });
        // The first word that does not fit ends the walk for good, so a later value that happens
        // to be spelled like a command is not followed.
        if (!prefix) {
            break;
        }
        path = next;
        // A family such as "instance" is not a key of the map, so passing through it leaves best
        // unchanged.
        if (commands.contains(path)) {
            best = path;
        }
    }
    // Empty if the words never reached a leaf. The caller files such a row under the empty path,
    // which is not a command's path, so it covers nothing.
    return best;
}

// Compares the table with the tree and starts no process. The options of one command may be spread
// over several rows, since the rows of a path are put together before anything is checked.
TEST(CommandTable, EveryCommandAndOptionHasARow) {
    std::map<std::string, std::set<std::string>> commands;
    leaf_commands(cli_command(), "", commands);
    // For each command path, the words its rows give. Values such as "v1" land in the set as well,
    // which does no harm because only option names are looked up.
    std::map<std::string, std::set<std::string>> covered;
    for (auto const& row : k_rows) {
        auto path = row_path(row, commands);
        auto& seen = covered[path];
        for (auto const& word : row.args) {
            // Cuts an option written with its value down to its name: "--arg=-x" counts as
            // "--arg". A word without "=" is kept whole, because find() then gives npos.
            seen.insert(word.substr(0, word.find('=')));
        }
    }
    for (auto const& [path, options] : commands) {
        SCOPED_TRACE(path);
        // A command without a row ends the test here, before covered[path] below could create an
        // empty entry for it. Missing options are only expected, not asserted, so one run names
        // them all for the commands it reaches.
        ASSERT_TRUE(covered.contains(path)) << "no row runs " << path;
        for (auto const& option : options) {
            EXPECT_TRUE(covered[path].contains(option)) << "no row of " << path << " gives " << option;
        }
    }
}

TEST(CommandTable, EveryRowEndsAsPinned) {
    // One server serves the whole table. Nothing is set up on it here, and its address is needed
    // twice for each row: to point the services at it, and to find it again in the output.
    testing::CannedServer server;
    // Only the presence of the variable counts. Set to "0" or to nothing, it still turns recording
    // on.
    bool record = std::getenv("VARNETH_TABLE_RECORD") != nullptr;
    // Gathered over the rows and printed in one piece after the loop. An ASSERT that fails on the
    // way leaves the test at once, and then nothing is printed.
    std::string recorded;
    for (auto const& row : k_rows) {
        SCOPED_TRACE(::testing::PrintToString(row.args));
        // A new folder for each turn of the loop, so rows do not see each other's leavings and
        // their order is free: the instance that "instance create One" makes is not there for a
        // later "instance list".
        testing::TempRoot root;
        // Has to come before the program is started: the run below is handed no environment of its
        // own, so what is set on root.env() must already be in place.
        testing::point_every_service_at(root.env(), server.base_url());
        // The benchmark row's window warms up, scrolls and idles for a moment each.
        root.env().set("VARNETH_LAUNCHER_BENCH_PHASES", "0.3,0.3,0.3");

        // A copy, because the table is constant and because recording writes row.args back with
        // the placeholders still in them.
        std::vector<std::string> args = row.args;
        for (auto& arg : args) {
            replace_every(arg, "{root}", root.path().string());
        }
        // With no standard input, a command that reads it meets the end at once instead of waiting
        // for a user. That is how the "mcp" row can end by itself, with status 0 and no output.
        auto run = base::run_capture_within(
            {.program = testing::built_program("varneth-launcher"), .args = args, .stdin_ = base::Stdio::Null},
            std::chrono::minutes(2));
        // The result has two layers. The outer one fails if the program could not be run and then
        // carries the error; the inner one is empty if the time ran out. Both must be passed
        // before the output may be read.
        ASSERT_TRUE(run) << run.error();
        ASSERT_TRUE(*run) << "still running after two minutes";
        auto out = row_first_line((*run)->stdout_text);
        auto err = row_first_line((*run)->stderr_text);
        // The way back: the folder and the server's address differ from run to run, so they are
        // turned into the placeholders before anything is compared or recorded. A printed path
        // below this row's folder comes out as "{root}/...", as the table has it.
        for (auto* text : {&out, &err}) {
            replace_every(*text, root.path().string(), "{root}");
            replace_every(*text, server.base_url(), "{server}");
        }
        int code = (*run)->status.code;
        // Stands before the recording branch, so a stopped process fails the test in a recording
        // run too, where nothing else about the row is compared. The full error output is shown,
        // since the first line alone may not tell where it stopped.
        EXPECT_NE(code, 134) << (*run)->stderr_text;
        // Writes the row in the table's own syntax. The lines are taken as they were printed, so a
        // row that ended in "*" comes out with its full text and must be shortened again by hand.
        // The comments between rows are not written either.
        if (record) {
            recorded += "    {{";
            // Uses row.args rather than args: the filled-in copy would put this run's folder into
            // the table.
            for (std::size_t i = 0; i < row.args.size(); ++i) {
                recorded += (i ? ", " : "") + as_literal(row.args[i]);
            }
            recorded += "}, " + std::to_string(code) + ", " + as_literal(out) + ", " + as_literal(err) + "},\n";
            // Skips the comparisons, which would fail for just those rows the recording is meant
            // to renew.
            continue;
        }
        // An expectation, not an assertion, so one run of the test shows every row whose status or
        // lines have changed.
        EXPECT_EQ(code, row.code) << (*run)->stderr_text;
        // Pairs of pointers, so standard output and standard error go through the same comparison
        // without copying the strings.
        for (auto [got, wanted] : {std::pair{&out, &row.out}, std::pair{&err, &row.err}}) {
            // The star counts only as the last character, and what stands before it must match
            // exactly, spaces included: "Rust *" asks for a line that starts with "Rust " and "[*"
            // for one that starts with "[". An empty pin does not end in a star, so it is compared
            // exactly.
            if (wanted->ends_with('*')) {
                EXPECT_TRUE(got->starts_with(wanted->substr(0, wanted->size() - 1))) << *got;
            } else {
                EXPECT_EQ(*got, *wanted);
            }
        }
    }
    if (record) {
        // Printed through "%s", so a percent sign in a recorded line is not read as a format.
        std::printf("%s", recorded.c_str());
    }
}

// The benchmark starts the window on the player's own data folders: it measures them
// and writes its report, and leaves the player's game as it was: the official server,
// which a window adds to the list it shows, stays out of it.
TEST(CommandTable, TheBenchmarkLeavesThePlayersServerListAlone) {
    testing::CannedServer server;
    testing::TempRoot root;
    testing::point_every_service_at(root.env(), server.base_url());
    // Shortens the window's phases, as in the table test. The variable has to be set before the
    // program starts.
    root.env().set("VARNETH_LAUNCHER_BENCH_PHASES", "0.3,0.3,0.3");
    auto run = base::run_capture_within({.program = testing::built_program("varneth-launcher"),
                                         .args = {"benchmark", "--repeats", "1"},
                                         .stdin_ = base::Stdio::Null},
                                        std::chrono::minutes(2));
    // Checks both layers at once: the program was run, and it ended in time. The lines below read
    // through both, so this has to be an assertion.
    ASSERT_TRUE(run && *run);
    EXPECT_EQ((*run)->status.code, 0) << (*run)->stderr_text;
    // The data folder starts out fresh, so the mere existence of the file would show that the run
    // wrote it.
    EXPECT_FALSE(fs::exists(root.varneth_home() / "servers.dat"));
    EXPECT_FALSE(fs::exists(root.varneth_home() / "varneth_official_server.txt"));
    // Shows that the benchmark did its work; otherwise a run that did nothing would pass the two
    // checks above. If the folder is missing, is_empty() throws, which fails the test as well.
    EXPECT_FALSE(fs::is_empty(root.launcher_home() / "benchmarks"));
}

}  // namespace
}  // namespace varneth::cli
