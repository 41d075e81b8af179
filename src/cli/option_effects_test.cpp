// What each argument of each command does, one table per family of commands: every row
// runs the built program as a user runs it, on a fresh data folder holding what the
// family works on, with every outside service a loopback server that answers only what
// the family's table sets up, and names the arguments it shows at work and what must
// then stand. The tree tells whether an argument of the family has no row, so an option
// that is parsed and then reaches nothing has no row to stand in. A row that shows an
// argument accepted and not used says so beside it; the few arguments whose effect needs
// more than a run here (a Rust toolchain, signed releases) name the test that holds them.
// With VARNETH_TABLE_RECORD set, the output of each row is printed as it came, for
// writing a row afresh.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "base/digest.hpp"
#include "base/files.hpp"
#include "base/process.hpp"
#include "base/text.hpp"
#include "cli/grammar.hpp"
#include "game_files/nbt.hpp"
#include "mod_package/holder/holder_marker.hpp"
#include "servers/hosting/test_server_stand_in.hpp"
#include "support/canned_server.hpp"
#include "support/every_service.hpp"
#include "support/fake_modrinth.hpp"
#include "support/fake_services.hpp"
#include "support/tar_maker.hpp"
#include "support/test_game.hpp"
#include "support/temp_root.hpp"
#include "support/test_paths.hpp"
#include "support/zip_maker.hpp"

namespace varneth::cli {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// The tables fill this by position, so the order of the fields is part of how rows are written:
// ids, args, wanted, then, before. The last two default to empty and can be left off; a row that
// needs `before` but no `then` writes `{}` in the place of `then`.
struct Effect {
    // The arguments of the command (by id) this row shows at work.
    std::vector<std::string> ids;
    // The words after the program's name, as a user would type them. run_launcher fills in
    // "{root}" and "{server}" just before the run, and row_command reads the command's name from
    // the first words, so no id of the command is written in the row itself.
    std::vector<std::string> args;
    // What then stands, "{root}" being the data folders' root and "{server}" the loopback
    // server's address: a text the output holds (standard output and error, each line
    // break and the indent after it taken out, so a JSON record reads on one line); with
    // "!" before it, a text the output lacks; with "asked:", a text a request target the
    // server was asked for holds; with "file:", a path that exists, or with "|" and a
    // text after the path, a file that holds the text ("|!": that lacks it).
    std::string wanted;
    // When given, the command whose output `wanted` speaks of, run after the row's own.
    std::vector<std::string> then{};
    // Commands run before the row's own.
    std::vector<std::vector<std::string>> before{};
};

// Also filled by position. A table that gives `elsewhere` but keeps no server of its own has to
// write nullptr in between, as the modpack table does.
struct Family {
    // The first word of the commands the table covers. It is compared as the whole command or with
    // a space after it, so "server" does not take in "servers create", which has a table of its
    // own.
    std::string name;
    // Writes what the family's commands work on into a fresh root, and the answers the
    // loopback server gives.
    std::function<void(testing::TempRoot&, testing::CannedServer&)> setup;
    // Run in the order written, but with a new data folder for each, so a row can't lean on files
    // an earlier one left. What a row needs beforehand goes into its `before`.
    std::vector<Effect> rows;
    // A server kept for every row (a fake of a service with its projects set up once), in
    // place of a fresh one a row.
    testing::CannedServer* server = nullptr;
    // Arguments whose effect needs more than a command's run can show here (a build with
    // a Rust toolchain), with the test that holds them instead.
    std::map<std::string, std::string> elsewhere{};
};

// Works in both directions: it turns the placeholders of a row into real paths before a run, and
// the real paths in the output back into placeholders afterwards. The text is changed in place.
void replace_each(std::string& text, std::string const& from, std::string const& to) {
    text = base::replace_all(text, from, to);
}

// The output with each line break and the spaces after it taken out.
std::string on_one_line(std::string const& text) {
    std::string out;
    // Only spaces that follow a line break go; spaces inside a line and before its end stay. A
    // record printed as `{`, then `  "id": 1`, then `}` on three lines comes out as `{"id": 1}`,
    // and two plain lines "first line" and "last line" become "first linelast line", which is how
    // the rows have to spell them.
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '\n') {
            out += text[at];
            continue;
        }
        while (at + 1 < text.size() && text[at + 1] == ' ') ++at;
    }
    return out;
}

// Walks the command tree downwards and notes, for each command that can be run, the ids of its
// arguments under its full path, such as "instance create". expect_effects compares the rows with
// this map, so an argument newly added to the grammar asks for a row without anyone editing a list
// here.
void leaf_arguments(CommandSpec const& spec, std::string const& prefix, std::map<std::string, std::set<std::string>>& out) {
    for (auto const& sub : spec.subcommands) {
        std::string path = prefix.empty() ? sub.name : prefix + " " + sub.name;
        // A command with subcommands is only a step on the path: the walk goes into it and moves
        // on, so arguments declared on the family itself are not collected.
        if (sub.is_family()) {
            leaf_arguments(sub, path, out);
            continue;
        }
        for (auto const& arg : sub.args) {
            // These two ids are left out, so no table owes a row for them. A row may still pass
            // --json to get a record it can match exactly.
            if (arg.id != "help" && arg.id != "json") out[path].insert(arg.id);
        }
        // Gives a command without arguments an empty entry, so that row_command still knows it as
        // a command. Where the loop above has already made the entry, try_emplace leaves it as it
        // is.
        out.try_emplace(path);
    }
}

// The command a row runs: the longest leaf path its first words name.
std::string row_command(std::vector<std::string> const& args, std::map<std::string, std::set<std::string>> const& leaves) {
    // Grows the path word by word. For `--json instance java MC --home X` it tries "instance",
    // which is no leaf but begins some, then "instance java", which is one, then "instance java
    // MC", which is neither, and stops with "instance java". An empty answer means no command
    // matched, and the caller ends the table on it.
    std::string path;
    std::string found;
    for (auto const& word : args) {
        // The flag may stand before the command. Counted as a word it would make the first path
        // "--json", which begins no command, and the search would end with nothing found.
        if (word == "--json") continue;
        path = path.empty() ? word : path + " " + word;
        if (leaves.contains(path)) {
            found = path;
        } else if (std::none_of(leaves.begin(), leaves.end(),
                                [&](auto const& leaf) { return leaf.first.starts_with(path + " "); })) {
            // Reached when the path is no command and no command's path continues it, so the
            // remaining words are arguments. The space in the comparison keeps a word that is
            // merely the beginning of a longer name from counting as a step towards it.
            break;
        }
    }
    return found;
}

// Sets the environment the launcher runs inherit. It comes before a family's setup, which may then
// change or unset what is set here.
void point_at(testing::TempRoot& root, testing::CannedServer const& server) {
    testing::point_every_service_at(root.env(), server.base_url());
    // Inside the row's own root, so a row can look for a deleted thing at "{root}/trash/..." and
    // the trash of whoever runs the tests is left alone.
    root.env().set("VARNETH_LAUNCHER_TRASH", (root.path() / "trash").string());
    // The setups that sign an account in unset this again; they can because they run after this
    // function.
    root.env().set("VARNETH_NO_KEYCHAIN", "1");
}

// Takes the arguments by value because the placeholders are filled in on the copy. The row keeps
// its text as written, and the failure trace prints it that way on any machine.
base::CapturedRun run_launcher(std::vector<std::string> args, testing::TempRoot const& root, std::string const& server) {
    for (auto& arg : args) {
        replace_each(arg, "{root}", root.path().string());
        replace_each(arg, "{server}", server);
    }
    // Standard input is null, so a command that reads an answer gets the end of input at once and
    // can't wait for a person. The time limit keeps one hanging command from holding up the whole
    // test program.
    auto run = base::run_capture_within(
        {.program = testing::built_program("varneth-launcher"), .args = args, .stdin_ = base::Stdio::Null},
        std::chrono::minutes(2));
    EXPECT_TRUE(run && *run) << "did not end within two minutes";
    // The result has two layers, and both must hold a value before the run can be taken out. If
    // either is empty the failure is already recorded above, and a blank run goes back so that the
    // caller can carry on without reading a value that isn't there.
    return run && *run ? std::move(**run) : base::CapturedRun{};
}

// Runs one table and then checks it for gaps. Each row gets its data folder, its server, the
// setup, the `before` commands, its own command and perhaps the `then` command, and is judged by
// the form of `wanted`. The ids the rows claim gather in `shown`, which the loop at the end holds
// against the grammar.
void expect_effects(Family const& family) {
    std::map<std::string, std::set<std::string>> leaves;
    leaf_arguments(cli_command(), "", leaves);
    // Recording replaces only the judgement of `wanted`. The checks on the ids and on the exit
    // codes of the preparing commands still run, and the ids still count as shown.
    bool record = std::getenv("VARNETH_TABLE_RECORD") != nullptr;
    std::map<std::string, std::set<std::string>> shown;
    for (auto const& row : family.rows) {
        // Puts the row's arguments on each failure reported inside this pass of the loop. The
        // leading `::` picks GoogleTest's namespace; plain `testing::` in this code names the
        // project's own helpers.
        SCOPED_TRACE(::testing::PrintToString(row.args));
        auto command = row_command(row.args, leaves);
        // An ASSERT returns from this function, so a row whose command can't be found ends the
        // table there, and the later rows and the search for gaps don't run. The EXPECT checks
        // further down let the table go on.
        ASSERT_FALSE(command.empty()) << "no command of the tree";
        ASSERT_TRUE(command == family.name || command.starts_with(family.name + " ")) << command;
        for (auto const& id : row.ids) {
            // Catches a misspelt id, or one the grammar has dropped or moved to another command.
            // Without it the row would seem to cover something while the complaint at the end
            // named a different id.
            EXPECT_TRUE(leaves[command].contains(id)) << command << " declares no " << id;
            shown[command].insert(id);
        }
        testing::TempRoot root;
        std::optional<testing::CannedServer> own;
        // A server of the row's own is started only when the family keeps none. The optional holds
        // it, so it ends together with the pass of the loop that started it.
        if (!family.server) own.emplace();
        auto& server = family.server ? *family.server : *own;
        // A server shared by the family still remembers what earlier rows asked for, and an
        // "asked:" row could pass on another row's request. The memory is cleared before the setup
        // and the `before` commands, so the requests those make do count for this row.
        server.forget_seen();
        point_at(root, server);
        // After point_at on purpose: some setups point a service at a different fake or take back
        // a variable set there, and the later setting is the one that holds.
        family.setup(root, server);
        for (auto const& first : row.before) {
            auto ready = run_launcher(first, root, server.base_url());
            // A preparing command has to succeed, or the row would judge a state it did not mean.
            // The row still runs on after a failure here, and its own result may help to explain
            // it.
            EXPECT_EQ(ready.status.code, 0) << ready.stderr_text;
        }
        auto ran = run_launcher(row.args, root, server.base_url());
        // With a `then` command the row's own run has to end with 0, and from here on the output
        // and exit code are those of the second run. Rows without one may end in an error, since
        // many show an argument at work by the refusal it leads to.
        if (!row.then.empty()) {
            EXPECT_EQ(ran.status.code, 0) << ran.stderr_text;
            ran = run_launcher(row.then, root, server.base_url());
        }
        // Standard output comes first and standard error after it, whatever the order in which
        // they were written. A wanted text that runs over the join has to follow this order.
        auto output = on_one_line(ran.stdout_text + ran.stderr_text);
        // The root has a different path for each row and the server its own address, so both are
        // turned back into the placeholders the rows are written with.
        replace_each(output, root.path().string(), "{root}");
        replace_each(output, server.base_url(), "{server}");
        // This one exit code fails a row whatever it wanted, even where the wanted text was
        // printed. Other codes are left open, apart from the forms that ask for 0.
        EXPECT_NE(ran.status.code, 134) << output;
        if (record) {
            std::printf("%s\n  %d %s\n", ::testing::PrintToString(row.args).c_str(), ran.status.code, output.c_str());
            for (auto const& target : server.seen()) std::printf("  asked %s\n", target.c_str());
            continue;
        }
        // A copy, because the row is const and the root's real path has to be filled in for the
        // "file:" form. The forms that look at the output turn the path back into "{root}" to
        // match what was done to the output.
        auto wanted = row.wanted;
        replace_each(wanted, "{root}", root.path().string());
        if (wanted.starts_with("asked:")) {
            auto text = wanted.substr(6);
            replace_each(text, "{server}", server.base_url());
            // Kept in one variable so that begin and end below belong to the same list. A match
            // anywhere in one target is enough, and targets are compared as they were sent, which
            // is why the rows write `two%20words` for "two words".
            auto seen = server.seen();
            EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [&](auto const& target) {
                return target.find(text) != std::string::npos;
            })) << "no request for " << text << ": " << ::testing::PrintToString(seen) << "\n" << output;
        } else if (wanted.starts_with("file:")) {
            // Splits at the first bar, so the path can't hold one while the text after it may. For
            // "file:/r/a|b" the bar is at 9, and 9 - 5 = 4 characters from position 5 give "/r/a".
            // Without a bar the path runs to the end.
            auto bar = wanted.find('|');
            auto path = wanted.substr(5, bar == std::string::npos ? std::string::npos : bar - 5);
            // symlink_status looks at the entry itself and does not follow a link, so a link whose
            // target is gone still counts as there.
            EXPECT_TRUE(fs::exists(fs::symlink_status(path))) << wanted << "\n" << output;
            if (bar != std::string::npos) {
                auto text = wanted.substr(bar + 1);
                // With "|!mod.glowblocks:true" the search is for the text after the "!", and the
                // row holds when nothing is found: "not found" and `lacks` are both true. Without
                // the "!" both have to be false. The check that the path exists, just above, keeps
                // a missing file from passing as one that lacks the text.
                bool lacks = text.starts_with('!');
                auto bytes = base::read_whole_file(path).value_or("");
                EXPECT_EQ(bytes.find(lacks ? text.substr(1) : text) == std::string::npos, lacks) << wanted;
            }
        } else if (wanted.starts_with("!")) {
            // What a run lacks says something only of a run that went through.
            replace_each(wanted, root.path().string(), "{root}");
            EXPECT_EQ(ran.status.code, 0) << output;
            EXPECT_EQ(output.find(wanted.substr(1)), std::string::npos) << output;
        } else {
            // Undoes the replacement made before the forms were told apart, since the output has
            // "{root}" in the path's place. "{server}" was left alone in this form and matches the
            // output as it stands.
            replace_each(wanted, root.path().string(), "{root}");
            EXPECT_NE(output.find(wanted), std::string::npos) << "wanted: " << wanted << "\n" << output;
        }
    }
    // The other half of the check: after the rows have shown what they claim, each argument of the
    // family's commands must be among them. It is counted per command, so "instance" shown for
    // `instance rename` says nothing for `instance delete`, which is why that id comes back in so
    // many rows.
    for (auto const& [command, ids] : leaves) {
        if (command != family.name && !command.starts_with(family.name + " ")) continue;
        for (auto const& id : ids) {
            // The excuse goes by the id alone, so it covers each command of the family that
            // declares an argument of that name. A common id listed here would silence more than
            // one command.
            if (family.elsewhere.contains(id)) continue;
            EXPECT_TRUE(shown[command].contains(id)) << "no row shows " << command << " " << id << " at work";
        }
    }
}

// A world's level.dat as the game writes it, with the name the listings read.
void write_world(fs::path const& folder, std::string const& name) {
    // Builds the two levels of the file from the inside out: a "Data" compound with the name and
    // the time, held by a top compound, written with gzip. The data is moved into the top one and
    // is not to be used after that.
    core::NbtCompound data;
    data.insert_or_assign(core::nbt_string_from_text("LevelName"), core::nbt_string_from_text(name));
    data.insert_or_assign(core::nbt_string_from_text("LastPlayed"), core::NbtValue(std::int64_t{1000}));
    core::NbtCompound top;
    top.insert_or_assign(core::nbt_string_from_text("Data"), core::NbtValue(std::move(data)));
    fs::create_directories(folder);
    // The ASSERT leaves only this helper. The failure is recorded, but the setup that called it
    // goes on with its next line.
    ASSERT_TRUE(core::write_nbt_file(folder / "level.dat", {{}, core::NbtValue(std::move(top))},
                                     core::NbtCompression::Gzip, core::k_nbt_limits));
}

// The Varneth instance and a Java instance "MC" of Minecraft 1.21, each with a world, and
// Mojang's version list and Fabric's loaders for 1.21.
void instances_and_lists(testing::TempRoot& root, testing::CannedServer& server) {
    // MC starts with a Java home on purpose. The `--home` row shows it replaced and the `--auto`
    // row shows it gone, as its wanted record has nothing after the Minecraft version. The Varneth
    // instance needs no entry here; rows reach it by the name "varneth".
    root.write("launcher/instances.json",
               R"({"instances": {"mc": {"name": "MC", "java": {"minecraft": "1.21", "home": "/opt/old-jdk"}}}})");
    root.write("varneth/options.txt", "fov:70\n");
    // The file can be empty: writing it is what makes the instance's folder. The Varneth
    // instance's options.txt above is the one the `--copy` row looks for again in the new
    // instance.
    root.write("varneth/instances/mc/options.txt", "");
    root.write("jdk/release", "JAVA_VERSION=\"21.0.1\"\n");
    root.write("jdk/bin/java", "#!/bin/sh\n");
    // What `--replace` has to write over. The row looks for "modrinth.index.json" in the raw bytes
    // of the result, which works because a zip archive stores the names of its entries
    // uncompressed.
    root.write("old.mrpack", "the user's own file");
    root.write("build.tgz", "not a build");
    root.write("launcher/versions/v1.0.0/.installed", "");
    // A Prism Launcher folder with one instance, "Bare", whose files here name no Minecraft
    // version. That is why the copy-from row passes `--minecraft` and can show the version it gave
    // on the new instance.
    root.write("prism/prismlauncher.cfg", "");
    root.write("prism/instances/Bare/instance.cfg", "name=Bare\n");
    root.write("prism/instances/Bare/.minecraft/options.txt", "");
    testing::make_zip(root.path() / "look.zip", {{"pack.mcmeta", R"({"pack": {"pack_format": 34, "description": "Look"}})"}});
    testing::make_zip(root.path() / "pack.mrpack",
                      {{"modrinth.index.json", R"({"formatVersion": 1, "game": "minecraft", "versionId": "1", "name": "Pack", )"
                                               R"("files": [], "dependencies": {"minecraft": "1.21"}})"}});
    // The two worlds have different names, so a command that looked in the wrong instance would
    // not find the one its row names.
    write_world(root.varneth_home() / "saves/w", "w");
    write_world(root.varneth_home() / "instances/mc/saves/mw", "mw");
    // Makes one entry of the version list. The entries differ only in id and type and share a
    // release time, which is where the 2024-06-13 in the rows for `--snapshots` and `--old` comes
    // from.
    auto entry = [&](std::string const& id, std::string const& type) {
        return R"({"id": ")" + id + R"(", "type": ")" + type + R"(", "url": ")" + server.base_url() +
               R"(/none", "sha1": ")" + std::string(40, 'a') + R"(", "releaseTime": "2024-06-13T08:24:03+00:00"})";
    };
    // One version of each of three types: a release for the plain rows, a snapshot that
    // `--snapshots` brings in, and an old beta that `--old` brings in.
    server.reply("/mc/game/version_manifest_v2.json",
                 R"({"latest": {"release": "1.21", "snapshot": "24w14a"}, "versions": [)" + entry("24w14a", "snapshot") +
                     "," + entry("1.21", "release") + "," + entry("b1.7.3", "old_beta") + "]}");
    // The beta stands first and the stable loader second. Rows that name no version want 0.15.11,
    // which shows that the stable one is chosen over the first in the list, and rows that ask for
    // 0.16.0-beta.1 show that the argument changes the choice.
    server.reply("/versions/loader/1.21",
                 R"([{"loader":{"version":"0.16.0-beta.1","stable":false}},{"loader":{"version":"0.15.11","stable":true}}])");
}

// Most rows with `--json` match a piece of the record the command prints back. Their wanted texts
// have no space after the comma between two fields, because a line break stood there; arrays such
// as `[1280,720]` are matched in the same joined form. The `--format zip` row writes to a name
// ending in .mrpack, so the format is seen to win over the extension.
TEST(OptionEffects, Instance) {
    expect_effects({"instance", instances_and_lists, {
        {{"name"}, {"instance", "create", "Cave Dwellers"}, "Cave Dwellers (cave-dwellers)"},
        {{"copy"}, {"instance", "create", "Two", "--copy", "varneth"}, "file:{root}/varneth/instances/two/options.txt"},
        {{"minecraft"}, {"instance", "create", "J", "--minecraft", "1.21"}, "J (j)  Minecraft 1.21 (Java Edition)"},
        {{"loader"}, {"instance", "create", "F", "--minecraft", "1.21", "--loader", "fabric"}, "with Fabric 0.15.11"},
        {{"loader_version"}, {"instance", "create", "F", "--minecraft", "1.21", "--loader", "fabric", "--loader-version", "0.16.0-beta.1"}, "with Fabric 0.16.0-beta.1"},
        {{"snapshots"}, {"instance", "versions", "--snapshots"}, "24w14a  2024-06-13  Snapshot"},
        {{"old"}, {"instance", "versions", "--old"}, "b1.7.3  2024-06-13  OldBeta"},
        {{"instance", "home"}, {"--json", "instance", "java", "MC", "--home", "{root}/jdk"}, R"("id": "mc","name": "MC")"},
        // A Java home is kept as typed; the JVM arguments, the launch commands and the group are
        // trimmed, and an instance is looked up by its trimmed name in any letter case.
        {{"home"}, {"--json", "instance", "java", "MC", "--home", "{root}/jdk "}, R"("java": {"minecraft": "1.21","home": "{root}/jdk "})"},
        {{"auto"}, {"--json", "instance", "java", "MC", "--auto"}, R"("java": {"minecraft": "1.21"},)"},
        {{"memory"}, {"--json", "instance", "java", "MC", "--memory", "2048"}, R"("memory_mb": 2048)"},
        {{"args"}, {"--json", "instance", "java", "MC", "--args", " -Xss1M -Dx=1 "}, R"("jvm_args": "-Xss1M -Dx=1")"},
        {{"window"}, {"--json", "instance", "java", "MC", "--window", "1280x720"}, R"("window": [1280,720])"},
        {{"instance", "loader"}, {"instance", "loader", "MC", "fabric"}, "MC (mc)  Minecraft 1.21 (Java Edition) with Fabric 0.15.11"},
        {{"version"}, {"instance", "loader", "MC", "fabric", "--version", "0.16.0-beta.1"}, "with Fabric 0.16.0-beta.1"},
        {{"list"}, {"instance", "loader", "MC", "fabric", "--list"}, "0.16.0-beta.1  (beta)0.15.11"},
        {{"instance", "name"}, {"instance", "rename", "MC", "Mine"}, "Mine (mc)"},
        {{"instance"}, {"instance", "delete", "MC"}, "MC is in the Trash."},
        {{"instance", "icon"}, {"--json", "instance", "icon", "MC", "#3FA7D6"}, R"("id": "mc","name": "MC","kind": "own","home": "{root}/varneth/instances/mc","icon": {"colour": "#3fa7d6"})"},
        {{"instance", "group"}, {"--json", "instance", "group", " mc ", "  Friends  "}, R"("icon": null,"group": "Friends")"},
        {{"instance"}, {"--json", "instance", "select", "MC"}, R"("group": null,"selected": true)"},
        {{"instance", "version"}, {"--json", "instance", "version", "varneth", "v1.0.0"}, R"("selected": true,"version": "v1.0.0")"},
        {{"instance", "out"}, {"instance", "export", "MC", "--format", "zip", "--out", "{root}/mc.zip"}, "Exported MC to {root}/mc.zip"},
        {{"format"}, {"instance", "export", "varneth", "--format", "zip", "--out", "{root}/v.mrpack"}, "file:{root}/v.mrpack|!modrinth.index.json"},
        {{"world"}, {"instance", "export", "varneth", "--world", "w", "--out", "{root}/v.mrpack"}, ", worlds: w"},
        {{"replace"}, {"instance", "export", "varneth", "--out", "{root}/old.mrpack", "--replace"}, "file:{root}/old.mrpack|modrinth.index.json"},
        {{"instance", "pre_launch"}, {"--json", "instance", "launch", "MC", "--pre-launch", "echo before"}, R"("instance": "mc","pre_launch": "echo before")"},
        {{"wrapper"}, {"--json", "instance", "launch", "MC", "--wrapper", "  nice -n 5  "}, R"("wrapper": "nice -n 5")"},
        {{"post_exit"}, {"--json", "instance", "launch", "MC", "--post-exit", "echo after"}, R"("post_exit": "echo after")"},
        {{"env"}, {"--json", "instance", "launch", "MC", "--env", "A=B C=\"d e\""}, R"("env": {"A": "B","C": "d e"})"},
        {{"gamemode"}, {"--json", "instance", "launch", "MC", "--gamemode", "on"}, R"("gamemode": true)"},
        {{"mangohud"}, {"--json", "instance", "launch", "MC", "--mangohud", "on"}, R"("mangohud": true)"},
        {{"dedicated_gpu"}, {"--json", "instance", "launch", "MC", "--dedicated-gpu", "on"}, R"("dedicated_gpu": true)"},
        {{"instance"}, {"instance", "shortcut", "MC"}, "Made: {root}/home/Desktop/MC (Varneth).desktop"},
        {{"remove"}, {"instance", "shortcut", "MC", "--remove"}, "Moved to the trash: {root}/home/Desktop/MC (Varneth).desktop", {}, {{"instance", "shortcut", "MC"}}},
        {{"file", "instance"}, {"instance", "import", "{root}/look.zip", "--instance", "MC"}, "Added look.zip to MC"},
        {{"java"}, {"instance", "import", "{root}/pack.mrpack", "--java"}, "Made the Java instance Pack"},
        {{"name"}, {"instance", "import", "{root}/pack.mrpack", "--java", "--name", "Named"}, "Made the Java instance Named"},
        // Past the refusal of an unsigned build, to the reading of the file.
        {{"trust_unsigned"}, {"instance", "import", "{root}/build.tgz", "--trust-unsigned"}, "error: {root}/build.tgz: Unrecognized archive format"},
        {{"folder"}, {"instance", "others", "--folder", "{root}/prism"}, "Bare  (Prism Launcher"},
        {{"name", "folder", "new_name", "minecraft"}, {"instance", "copy-from", "Bare", "--folder", "{root}/prism", "--as", "Copy", "--minecraft", "1.21"}, "Copy (copy)  Minecraft 1.21 (Java Edition)"},
    }});
}

// What the game keeps in an instance's folder, in MC's: a world with a data pack, a
// resource and a shader pack, a screenshot; and files to add.
void game_folders(testing::TempRoot& root, testing::CannedServer& server) {
    // Comes first, since it makes MC and its world "mw"; the files below are added to them.
    instances_and_lists(root, server);
    auto mc = root.varneth_home() / "instances/mc";
    for (auto const* folder : {"saves/mw/datapacks", "resourcepacks", "shaderpacks"}) fs::create_directories(mc / folder);
    // Lies inside the world, for the list and remove rows; gems.zip below lies outside the
    // instance, for the add row. The resource pack is in its folder but named in no options file,
    // which is why the list is expected to call it "off".
    testing::make_zip(mc / "saves/mw/datapacks/ores.zip", {{"pack.mcmeta", R"({"pack": {"description": "More ores"}})"}});
    testing::make_zip(root.path() / "gems.zip", {{"pack.mcmeta", R"({"pack": {"description": "Gems"}})"}, {"data/gems/a.json", "{}"}});
    testing::make_zip(mc / "resourcepacks/look.zip", {{"pack.mcmeta", R"({"pack": {"pack_format": 34, "description": "Look"}})"}});
    testing::make_zip(mc / "shaderpacks/glow.zip", {{"shaders/final.fsh", "void main() {}"}});
    testing::make_zip(root.path() / "new.zip", {{"pack.mcmeta", R"({"pack": {"pack_format": 34, "description": "New"}})"}});
    // A full path is given here where other calls give one relative to the root. The escape ends
    // before the P, which is no hexadecimal digit. The rows speak only of the file's name and of
    // where it goes.
    root.write(mc / "screenshots/2024-06-13_08.24.03.png", "\x89PNG");
}

// Four families that share one setup, each in a call of its own because a table is held to a
// single first word. The packs rows for on and off read their effect from a second run that lists
// the packs, so what they show is the state that was kept and not merely what the command said.
TEST(OptionEffects, WorldsPacksScreenshotsAndServerList) {
    expect_effects({"worlds", game_folders, {
        {{"instance"}, {"worlds", "list", "--instance", "MC"}, "mw (mw)"},
        {{"world", "instance"}, {"worlds", "backup", "mw", "--instance", "MC"}, "{root}/varneth/instances/mc/backups/"},
        {{"world", "instance"}, {"worlds", "copy", "mw", "--instance", "MC"}, "Copied to mw (1)"},
        {{"world", "instance"}, {"worlds", "delete", "mw", "--instance", "MC"}, "file:{root}/trash/mw/level.dat"},
        {{"world", "instance"}, {"worlds", "datapack-list", "mw", "--instance", "MC"}, "on  ores.zip  More ores"},
        {{"world", "file", "instance"}, {"worlds", "datapack-add", "mw", "{root}/gems.zip", "--instance", "MC"}, "file:{root}/varneth/instances/mc/saves/mw/datapacks/gems.zip"},
        {{"world", "pack", "instance"}, {"worlds", "datapack-remove", "mw", "ores", "--instance", "MC"}, "file:{root}/trash/ores.zip"},
    }});
    expect_effects({"packs", game_folders, {
        {{"kind"}, {"packs", "list", "--kind", "shader", "--instance", "MC"}, "!resourcepacks:"},
        {{"instance"}, {"packs", "list", "--instance", "MC"}, "off look.zip"},
        {{"file", "instance"}, {"packs", "add", "{root}/new.zip", "--instance", "MC"}, "file:{root}/varneth/instances/mc/resourcepacks/new.zip"},
        {{"pack", "kind", "instance"}, {"packs", "on", "glow.zip", "--kind", "shader", "--instance", "MC"}, "on  glow.zip", {"packs", "list", "--instance", "MC"}},
        {{"pack", "kind", "instance"}, {"packs", "off", "glow.zip", "--kind", "shader", "--instance", "MC"}, "off glow.zip", {"packs", "list", "--instance", "MC"}, {{"packs", "on", "glow.zip", "--kind", "shader", "--instance", "MC"}}},
        {{"pack", "kind", "instance"}, {"packs", "remove", "glow.zip", "--kind", "shader", "--instance", "MC"}, "file:{root}/trash/glow.zip"},
    }});
    expect_effects({"screenshots", game_folders, {
        {{"instance"}, {"screenshots", "list", "--instance", "MC"}, "2024-06-13_08.24.03.png"},
        {{"screenshot", "instance"}, {"screenshots", "delete", "2024-06-13_08.24.03", "--instance", "MC"}, "file:{root}/trash/2024-06-13_08.24.03.png"},
    }});
    // One line for three uses: the first row runs it as its own command, the other two as
    // preparation. The name and address are what run_multiplayer_list prints after the number, and
    // what run_multiplayer_remove reports from the entry it took out.
    std::vector<std::string> const add_home{"multiplayer", "add", "192.0.2.7", "--name", "Home", "--instance", "MC"};
    expect_effects({"multiplayer", game_folders, {
        {{"address", "name", "instance"}, add_home, "1. Home (192.0.2.7)", {"multiplayer", "list", "--instance", "MC"}},
        {{"instance"}, {"multiplayer", "list", "--instance", "MC"}, "1. Home (192.0.2.7)", {}, {add_home}},
        {{"server", "instance"}, {"multiplayer", "remove", "Home", "--instance", "MC"}, "Removed Home (192.0.2.7).", {}, {add_home}},
    }});
}

// A native mod's package as a code host's release carries it.
std::string native_bundle(testing::TempRoot& root, std::string const& id) {
    // Writes the archive into the given root and hands back its bytes, since the caller needs the
    // same bytes twice: as the download and as the input of the digest that the release lists. The
    // id serves as file name, mod id and mod name.
    auto path = root.path() / (id + ".vmod");
    testing::make_zip(path, {{"varneth-mod.toml", "id = \"" + id + "\"\nname = \"" + id + "\"\nversion = \"1.0.0\"\napi = "
                                                  "\"0.2\"\ncapabilities = [\"registries\"]\n[native]\ngame = \"1.21\"\n"
                                                  "varneth = \"" + std::string(40, 'a') + "\"\nmixins = \"" +
                                                  std::string(40, 'b') + "\"\n"},
                             {"Cargo.toml", "[package]\n"},
                             {"src/lib.rs", "fn x() {}\n"}});
    return base::read_whole_file(path).value();
}

// The fake Modrinth is filled once and its server serves all rows, passed in at the end of the
// table. The projects differ in the game version they are made for, which is what decides whether
// a row installs, updates or is refused.
TEST(OptionEffects, Mods) {
    testing::FakeModrinth modrinth;
    // Makes a version with one game version, one loader and one file, which is as much as these
    // rows need. The strings are taken by value and moved on.
    auto version = [](std::string id, std::string number, std::string game, std::string loader, std::string file,
                      std::string bytes) {
        return testing::FakeVersion{.id = std::move(id), .number = std::move(number), .game_versions = {std::move(game)},
                                    .loaders = {std::move(loader)}, .files = {{.name = std::move(file), .bytes = std::move(bytes)}}};
    };
    modrinth.add_project({.id = "GLASS001", .slug = "clear-glass", .title = "Clear Glass", .type = "resourcepack",
                          .versions = {version("cg2", "2.1", "26.3", "minecraft", "Clear Glass.zip", "new pack")}});
    // Made for 1.21 only. The same install command is refused for the Varneth instance and goes
    // through for MC, so the pair of rows shows `--instance` at work.
    modrinth.add_project({.id = "JGLASS01", .slug = "java-glass", .title = "Java Glass", .type = "resourcepack",
                          .versions = {version("jg1", "1.0", "1.21", "minecraft", "Java Glass.zip", "pack")}});
    // Holds the archives while the projects are put together, apart from the roots of the rows,
    // which come and go with each row.
    testing::TempRoot jars;
    testing::make_zip(jars.path() / "ores.zip", {{"pack.mcmeta", R"({"pack": {"description": "Ores"}})"},
                                                  {"data/ores/function/hello.mcfunction", "say hello\n"}});
    modrinth.add_project({.id = "ORES0001", .slug = "ores", .title = "Ores", .type = "datapack",
                          .versions = {version("or1", "1.0", "26.3", "datapack", "ores.zip",
                                               base::read_whole_file(jars.path() / "ores.zip").value())}});
    // A mod for 1.21.1, outside what Varneth runs. The rows with `--everything` get as far as
    // finding it and reporting why it doesn't run.
    testing::make_zip(jars.path() / "journeymap.jar", {{"fabric.mod.json", R"({"id": "journeymap", "version": "6.0"})"},
                                                        {"data/journeymap/recipes/a.json", "{}"}});
    modrinth.add_project({.id = "MAPMOD01", .slug = "journey-map", .title = "Journey Map", .type = "mod",
                          .versions = {version("jm1", "6.0", "1.21.1", "fabric", "journeymap.jar",
                                               base::read_whole_file(jars.path() / "journeymap.jar").value())}});
    // Carries only models and recipes and is made for 26.3, so it installs into the Varneth
    // instance. The enable and disable rows then look for its id, glowblocks, in varneth-mods.txt.
    testing::make_zip(jars.path() / "glowblocks.jar", {{"fabric.mod.json", R"({"schemaVersion": 1, "id": "glowblocks", "version": "1.0"})"},
                                                        {"assets/glowblocks/models/block/lamp.json", R"({"parent": "block/cube_all"})"},
                                                        {"data/glowblocks/recipe/lamp.json", R"({"type": "minecraft:crafting_shaped"})"}});
    modrinth.add_project({.id = "GLOW0001", .slug = "glow-blocks", .title = "Glow Blocks", .type = "mod",
                          .versions = {version("gb1", "1.0", "26.3", "fabric", "glowblocks.jar",
                                               base::read_whole_file(jars.path() / "glowblocks.jar").value())}});
    auto& server = modrinth.server();
    // A release of a code host holding two native mods.
    auto web = server.base_url();
    std::string assets;
    for (std::string id : {"demo", "other"}) {
        // The digest in the release is worked out from the very bytes the server hands out, so a
        // change to the package needs no change here. The comma goes in before the second asset
        // only, as `assets` is empty the first time round.
        auto bytes = native_bundle(jars, id);
        server.reply("/o/r/releases/download/1.2/" + id + ".vmod", bytes);
        assets += std::string(assets.empty() ? "" : ",") + R"({"name": ")" + id + R"(.vmod", "browser_download_url": ")" +
                  web + "/o/r/releases/download/1.2/" + id + R"(.vmod", "digest": "sha256:)" +
                  base::digest_hex(base::DigestKind::Sha256, bytes) + "\"}";
    }
    server.reply("/repos/o/r/releases/latest", R"({"tag_name": "1.2", "assets": [)" + assets + "]}");
    server.reply("/repos/o/r/commits/1.2", R"({"sha": ")" + std::string(40, 'c') + "\"}");
    // A source tree holding two, at an old commit and at the head of its default branch.
    std::vector<testing::TarEntry> tree{{"t-main/", "", testing::TarEntry::Type::Folder}};
    for (std::string id : {"alpha", "beta"}) {
        tree.push_back({"t-main/" + id + "/varneth-mod.toml", "id = \"" + id + "\"\nname = \"" + id +
                                                                 "\"\nversion = \"1.0.0\"\napi = \"0.2\"\ncapabilities = "
                                                                 "[\"registries\"]\n[native]\ngame = \"1.21\"\nvarneth = \"" +
                                                                 std::string(40, 'a') + "\"\nmixins = \"" + std::string(40, 'b') + "\"\n"});
        tree.push_back({"t-main/" + id + "/Cargo.toml", "[package]\nname = \"" + id + "\"\n"});
        tree.push_back({"t-main/" + id + "/src/lib.rs", "fn x() {}\n"});
    }
    auto const old_commit = std::string(40, 'd');
    auto const head = std::string(40, 'e');
    // Both commits answer with the same archive, so an update can be told only by the commit. The
    // update row wants "eeeeeee", the first seven letters of the head, and the `--check` row wants
    // the old commit still named in alpha's origin file.
    for (auto const& commit : {old_commit, head}) server.reply("/o/t/tar.gz/" + commit, testing::make_tar(tree));
    server.reply("/repos/o/t/commits/" + old_commit, R"({"sha": ")" + old_commit + "\"}");
    server.reply("/repos/o/t/commits/main", R"({"sha": ")" + head + "\"}");
    server.reply("/repos/o/t", R"({"default_branch": "main"})");
    // Runs for each row, although the server is shared: the replies are set again on the same
    // server, while the files go into a new root.
    auto setup = [&](testing::TempRoot& root, testing::CannedServer& canned) {
        instances_and_lists(root, canned);
        modrinth.point_endpoints(root.env());
        // Written after instances_and_lists, because it replaces that function's file: here MC has
        // the Fabric loader and no Java home.
        root.write("launcher/instances.json", R"({"instances": {"mc": {"name": "MC", "java": {"minecraft": "1.21", )"
                                              R"("loader": {"kind": "fabric", "version": "0.15.11"}}}}})");
        // Clear Glass 2.0 as the browser installed it; Modrinth has 2.1 now.
        root.write("varneth/resourcepacks/Clear Glass.zip", "old pack");
        // The browser's own record of the installed pack, with the file's path relative to the
        // home. The record says 2.0 while 2.1 is on offer, so the update row finds "new pack" in
        // the file and the `--check` row still finds "old pack".
        root.write("varneth/mod-browser.json",
                   R"({"entries": [{"source": "modrinth", "project": "GLASS001", "slug": "clear-glass", "title": "Clear Glass", )"
                   R"("kind": "resource-pack", "version": "cg1", "number": "2.0", "file": "resourcepacks/Clear Glass.zip", )"
                   R"("checksum": "sha512:00", "page": "", "dependency": false}]})");
    };
    std::vector<std::string> const glow{"mods", "install", "glow-blocks"};
    std::vector<std::string> const java_glass{"mods", "install", "java-glass", "--instance", "MC"};
    // Installs alpha at the old commit, which leaves the update rows something newer to find on
    // the main branch. The address names a commit, so the install does not depend on where the
    // branch stands.
    std::vector<std::string> const alpha{"mods", "add-github", web + "/o/t/commit/" + old_commit, "--mod", "alpha",
                                         "--trust-native-code"};
    // Several rows match the request and not the answer: for a search, the query sent shows
    // whether the kind, the words or the instance's game version went into it. In those targets
    // brackets, quotes and colons are percent-encoded.
    expect_effects({"mods", setup, {
        {{"instance"}, {"mods", "list", "--instance", "MC"}, "Java Glass (off)  1.0  (Modrinth, java-glass)", {}, {java_glass}},
        {{"text", "kind"}, {"mods", "search", "map", "--kind", "mod"}, "asked:/search?facets=%5B%5B%22project_type%3Amod%22%5D%2C%5B%22versions%3A26.3%22"},
        {{"text"}, {"mods", "search", "two", "words"}, "asked:&query=two%20words"},
        {{"everything"}, {"mods", "search", "map", "--everything"}, "asked:/search?facets=%5B%5B%22project_type%3Aresourcepack%22%5D%2C%5B%22client_side"},
        {{"source"}, {"mods", "search", "map", "--source", "varneth"}, "error: The mod registry answered 404."},
        {{"instance"}, {"mods", "search", "map", "--instance", "MC"}, "asked:%5B%22versions%3A1.21%22%5D%5D&"},
        {{"project", "everything"}, {"mods", "check", "journey-map", "--everything"}, "Journey Map 6.0 (fabric journeymap): Doesn't run."},
        {{"source"}, {"mods", "check", "journey-map", "--source", "varneth"}, "error: The mod registry answered 404."},
        {{"project"}, {"mods", "install", "java-glass"}, "error: Java Glass has no version Varneth runs."},
        {{"world"}, {"mods", "install", "ores", "--world", "w"}, "file:{root}/varneth/saves/w/datapacks/ores.zip"},
        {{"instance"}, java_glass, "file:{root}/varneth/instances/mc/resourcepacks/Java Glass.zip"},
        {{"everything"}, {"mods", "install", "journey-map", "--everything"}, "error: Journey Map doesn't run in Varneth: Made for Minecraft 1.20 or older"},
        {{"source"}, {"mods", "install", "journey-map", "--source", "curseforge"}, "error: CurseForge support is coming soon."},
        {{"project"}, {"mods", "update", "clear-glass"}, "file:{root}/varneth/resourcepacks/Clear Glass.zip|new pack"},
        {{"check"}, {"mods", "update", "clear-glass", "--check"}, "file:{root}/varneth/resourcepacks/Clear Glass.zip|old pack"},
        {{"instance"}, {"mods", "update", "--instance", "MC"}, "Java Glass 1.0: up to date.", {}, {java_glass}},
        {{"url", "trust_native_code"}, {"mods", "add-github", web + "/o/r", "--trust-native-code"}, "Installed demo 1.0.0 from GitHub (o/r @ 1.2)"},
        {{"mod_id"}, {"mods", "add-github", web + "/o/t/tree/main", "--mod", "beta", "--trust-native-code"}, "file:{root}/varneth/varneth-native-mods/beta.vmod"},
        {{"all"}, {"mods", "add-github", web + "/o/t/tree/main", "--all", "--trust-native-code"}, "Installed alpha 1.0.0 from GitHub (o/t @ eeeeeee), sha256"},
        {{"instance"}, {"mods", "add-github", web + "/o/r", "--instance", "MC"}, "error: Native mods from GitHub are for Varneth instances."},
        {{"id", "check"}, {"mods", "update-github", "alpha", "--check"}, "file:{root}/varneth/varneth-native-mods/alpha.origin.json|" + old_commit, {}, {alpha}},
        {{"id", "trust_native_code"}, {"mods", "update-github", "alpha", "--trust-native-code"}, "Installed alpha 1.0.0 from GitHub (o/t @ eeeeeee)", {}, {alpha}},
        {{"instance"}, {"mods", "update-github", "--instance", "MC"}, "error: Native mods from GitHub are for Varneth instances."},
        {{"project", "instance"}, {"mods", "remove", "java-glass", "--instance", "MC"}, "Removed Java Glass (resourcepacks/Java Glass.zip).", {}, {java_glass}},
        {{"project", "instance"}, {"mods", "disable", "glow-blocks", "--instance", "varneth"}, "file:{root}/varneth/varneth-mods.txt|!mod.glowblocks:true", {}, {glow}},
        {{"project", "instance"}, {"mods", "enable", "glow-blocks", "--instance", "varneth"}, "file:{root}/varneth/varneth-mods.txt|mod.glowblocks:true", {}, {glow, {"mods", "disable", "glow-blocks"}}},
    }, &server});
}

TEST(OptionEffects, DataAndJava) {
    auto setup = [](testing::TempRoot& root, testing::CannedServer& server) {
        instances_and_lists(root, server);
        // The one log line that the `--log` row expects to find again inside the report, without
        // its line break.
        root.write("varneth/logs/latest.log", "[12:00:00] [Render thread/INFO]: Loaded the cave\n");
        root.write("bench.json", R"({"schema": 1})");
        // Offers one runtime, 21.0.3, whose manifest lies on the same server. The install row is
        // content when that manifest is asked for, so it shows that "21" led to this entry and
        // does not wait for a whole Java.
        server.reply("/v1/products/java-runtime/2ec0cc96c44e5a76b9c8b7c39df7210883d12871/all.json",
                     R"({"linux": {"java-runtime-delta": [{"manifest": {"url": ")" + server.base_url() +
                         R"(/delta-manifest.json", "sha1": ")" + std::string(40, 'a') + R"("}, "version": {"name": "21.0.3"}}]}})");
    };
    // Consent first: the bug and benchmark rows run this beforehand, and so show what happens to a
    // report once its kind is allowed. In the benchmark row the "Kept" right after the closing
    // braces is the next line of the output, joined on.
    std::vector<std::string> const allow{"data", "allow", "bugs", "benchmarks"};
    expect_effects({"data", setup, {
        {{"kinds"}, {"data", "allow", "crashes", "bugs"}, "Crash reports: on"},
        {{"kinds"}, {"data", "deny", "bugs"}, "Bug reports: off", {}, {{"data", "allow", "all"}}},
        {{"text"}, {"data", "bug", "The cave flickers"}, R"("text": "The cave flickers"})", {}, {allow}},
        {{"yes"}, {"data", "bug", "The cave flickers", "--yes"}, "Kept; it will be sent the next time the launcher starts.", {}, {allow}},
        {{"log"}, {"data", "bug", "The cave flickers", "--log"}, R"("log": "[12:00:00] [Render thread/INFO]: Loaded the cave"})", {}, {allow}},
        {{"file", "yes"}, {"data", "benchmark", "{root}/bench.json", "--yes"}, R"("data": {"schema": 1}}Kept)", {}, {allow}},
    }});
    expect_effects({"java", setup, {
        {{"java"}, {"java", "install", "21"}, "asked:/delta-manifest.json"},
    }});
}

TEST(OptionEffects, AccountsAndServers) {
    // Lives for the whole test, outside the rows. The two scripted players give the rows two
    // accounts to tell apart, so that naming Steve has to pick one of them.
    testing::FakeServices microsoft;
    microsoft.script([](testing::FakeScript& script) {
        script.players = {{"0123456789abcdef0123456789abcdef", "Alex"}, {"fedcba9876543210fedcba9876543210", "Steve"}};
    });
    // Starts from the ordinary instances, then sends the sign-in services to the fake and takes
    // back the keychain variable that point_at has set. In the other order point_at's settings
    // would win.
    auto signed_in = [&](testing::TempRoot& root, testing::CannedServer& server) {
        instances_and_lists(root, server);
        microsoft.point_environment_here(root.env());
        root.env().unset("VARNETH_NO_KEYCHAIN");
        root.env().set("VARNETH_MSA_CLIENT_ID", "test-client-id");
    };
    // Signs in twice so that both accounts are there before a row names one. The sign-out and
    // select rows then read the account list in a second run, where the missing name or the star
    // shows the change.
    std::vector<std::vector<std::string>> const two{{"account", "sign-in"}, {"account", "sign-in"}};
    expect_effects({"account", signed_in, {
        // The third device code is Alex's again.
        {{"target"}, {"account", "sign-in", "--for", "Steve"}, "error: You signed in as Alex, not Steve.", {}, two},
        // Found, else "That account isn't signed in."
        {{"who"}, {"account", "refresh", "Steve"}, "Ready for online play", {}, two},
        {{"who"}, {"--json", "account", "session", "Steve"}, R"({"session_file": "{root}/varneth/sessions/)", {}, two},
        {{"who"}, {"account", "sign-out", "Steve"}, "!Steve", {"account", "list"}, two},
        {{"who"}, {"account", "select", "Steve"}, "* Steve  fedcba9876543210fedcba9876543210", {"account", "list"}, two},
    }});
    // The ServerStandIn object ends when this function returns, before the launcher is run, so
    // what the rows rely on is what it has left in the root and the environment.
    auto programs = [](testing::TempRoot& root, testing::CannedServer&) {
        root.env().set("VARNETH_TEST_LOOPBACK", "1");
        testing::ServerStandIn program(root);
        // A world outside any instance, for the row that creates a server from a copy of it.
        write_world(root.path() / "my-world", "Mine");
    };
    std::vector<std::vector<std::string>> const set_up{{"servers", "set-up"}};
    std::vector<std::string> const create{"servers", "create", "--accept-eula", "--name", "Castle"};
    // The program's runs are numbered, and each run's arguments are kept in a file. For a new
    // server the rows look in run 1 for the seed, the players and the whitelist, and in run 2 for
    // the world and server settings; after that, `servers run` is run 3. The arguments there are
    // parted by null characters, so those rows use a string literal with the `s` suffix, which
    // keeps the text past the first null.
    expect_effects({"servers", programs, {
        {{"name", "accept_eula"}, create, "Created Castle in {root}/launcher/servers/castle", {}, set_up},
        {{"seed"}, {"servers", "create", "--accept-eula", "--seed", "42"}, "file:{root}/server-stand-in/.calls/varneth-server/1/args|--seed=42", {}, set_up},
        {{"copy_world"}, {"servers", "create", "--accept-eula", "--copy-world", "{root}/my-world"}, "Copying the world {root}/my-world", {}, set_up},
        {{"mode"}, {"servers", "create", "--accept-eula", "--mode", "creative"}, "file:{root}/server-stand-in/.calls/varneth-server/2/args|world.game_mode=creative", {}, set_up},
        {{"difficulty"}, {"servers", "create", "--accept-eula", "--difficulty", "hard"}, "file:{root}/server-stand-in/.calls/varneth-server/2/args|world.difficulty=hard", {}, set_up},
        {{"max_players"}, {"servers", "create", "--accept-eula", "--max-players", "4"}, "file:{root}/server-stand-in/.calls/varneth-server/2/args|server.max_players=4", {}, set_up},
        {{"open"}, {"servers", "create", "--accept-eula", "--open"}, "file:{root}/server-stand-in/.calls/varneth-server/1/args|--no-whitelist", {}, set_up},
        {{"offline"}, {"servers", "create", "--accept-eula", "--offline"}, "file:{root}/server-stand-in/.calls/varneth-server/1/args|--offline", {}, set_up},
        {{"players"}, {"servers", "create", "--accept-eula", "--player", "Alex", "--player", "Steve"}, "file:{root}/server-stand-in/.calls/varneth-server/1/args|--player=Alex\0--player=Steve\0--op=Alex"s, {}, set_up},
        {{"version"}, {"servers", "create", "--accept-eula", "--version", "v0.3.0"}, "Setting up the server programs from Varneth v0.3.0"},
        // Accepted and not used: a new server's accounts are always checked.
        {{"check_accounts"}, {"servers", "create", "--accept-eula", "--check-accounts"}, "file:{root}/server-stand-in/.calls/varneth-server/1/args|--whitelist", {}, set_up},
        {{"version"}, {"servers", "set-up", "--version", "v0.3.0"}, "Servers run Varneth v0.3.0"},
        {{"server", "args"}, {"servers", "run", "Castle", "--", "status"}, "file:{root}/server-stand-in/.calls/varneth-server/3/args|/launcher/servers/castle\0status"s, {}, {set_up[0], create}},
        {{"server"}, {"servers", "forget", "Castle"}, "Castle is off the list", {}, {set_up[0], create}},
    }});
}

// An installed, prepared v1.0.0 whose game records its arguments in out/args; a signed-in
// account; a mod in the Varneth instance whose original jar is not in the cache; and a
// second Varneth instance "Plain" without mods.
void game_and_account(testing::TempRoot& root, testing::FakeServices const& microsoft) {
    microsoft.point_environment_here(root.env());
    root.env().unset("VARNETH_NO_KEYCHAIN");
    root.env().set("VARNETH_MSA_CLIENT_ID", "test-client-id");
    root.env().set("VARNETH_TEST_OUT", (root.path() / "out").string());
    // Must be there before the game starts: the script's redirection creates the file but not its
    // folder.
    fs::create_directories(root.path() / "out");
    auto version = root.launcher_home() / "versions/v1.0.0";
    root.write(version / ".installed", "");
    root.write(version / ".local/varneth-client/26.3/varneth-resources.json", "{}");
    // The game is a shell script that writes its arguments one to a line. A row can therefore look
    // for an option and its value as two lines, and the closing line break shows that the value
    // ends there.
    auto client = root.write(version / "varneth-client", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$VARNETH_TEST_OUT/args\"\n");
    // The script is started as a program, so it needs the right to be executed, which a freshly
    // written file does not have.
    fs::permissions(client, fs::perms::owner_all);
    root.write("launcher/settings.json", R"({"selected": "v1.0.0", "following": "v1.0.0", "instance_versions_migrated": true})");
    root.write("launcher/instances.json",
               R"({"instances": {"varneth": {"version": "v1.0.0"}, "plain": {"name": "Plain", "version": "v1.0.0"}}})");
    root.write("varneth/instances/plain/options.txt", "");
    // The mod names the jar it was made from by this digest. No jar is put into the cache, so
    // playing the Varneth instance has to ask for it, which is where the row for
    // `--allow-jar-downloads` sees its difference.
    auto sha512 = base::digest_hex(base::DigestKind::Sha512, "lib jar");
    root.write("varneth/varneth-mods/on/varneth-mod.toml",
               "id = \"on\"\nname = \"N\"\nversion = \"1.0.0\"\napi = \"0.2\"\ncapabilities = [\"registries\"]\n"
               "[[jar]]\nid = \"lib\"\nversion = \"1.0\"\nsha512 = \"" + sha512 + "\"\n");
    // The mod's id is the word "on", so this line is that id and its state, not a switch for mods
    // in general.
    root.write("varneth/varneth-mods.txt", "mod.on:true\n");
}

TEST(OptionEffects, PlayAndServer) {
    testing::FakeServices microsoft;
    auto setup = [&](testing::TempRoot& root, testing::CannedServer&) {
        game_and_account(root, microsoft);
        write_world(root.varneth_home() / "instances/plain/saves/w", "w");
    };
    std::vector<std::vector<std::string>> const sign_in{{"account", "sign-in"}};
    // The rows that must reach the game play this instance: it has no mods, so nothing about a jar
    // can stop them before the program starts.
    std::vector<std::string> const plain{"play", "--instance", "Plain"};
    // Copies the base line and adds the row's own words, leaving `plain` as it is for the next
    // row.
    auto with = [&](std::vector<std::string> more) {
        auto line = plain;
        line.insert(line.end(), more.begin(), more.end());
        return line;
    };
    // The suffix makes this a std::string, so that a row can add the expected lines with `+`.
    // These rows read the file as it is, line breaks included, unlike the rows that match the
    // joined output.
    auto const args = "file:{root}/out/args|"s;
    expect_effects({"play", setup, {
        {{"instance"}, plain, args + "--resources", {}, sign_in},
        // Asked of Modrinth, where the refusal would list the jars to supply.
        {{"allow_jar_downloads"}, {"play", "--allow-jar-downloads"}, "error: Jar metadata lookup failed: Modrinth version files", {}, sign_in},
        {{"version"}, with({"--version", "v9.9.9"}), "error: v9.9.9 is not installed.", {}, sign_in},
        {{"world"}, with({"--world", "w"}), args + "--world\nw\n", {}, sign_in},
        {{"creative"}, with({"--world", "new", "--creative"}), args + "--creative", {}, sign_in},
        {{"join"}, with({"--join", "ABCD-EFGH"}), args + "--server\nfriend:ABCD-EFGH\n", {}, sign_in},
        {{"server"}, with({"--server", "192.0.2.7"}), args + "--server\n192.0.2.7\n", {}, sign_in},
        {{"arg"}, with({"--arg", "--demo", "--arg=--fullscreen"}), args + "--demo\n--fullscreen\n", {}, sign_in},
        {{"account"}, with({"--account", "Bob"}), "error: No signed-in account Bob.", {}, sign_in},
    }});
    // The same setup without a sign-in. The eula row looks at the file the command leaves in the
    // folder given with `--dir`; the other two are recognised by the refusal their argument leads
    // to.
    expect_effects({"server", setup, {
        {{"dir", "accept_eula"}, {"server", "--dir", "{root}/srv", "--accept-eula"}, "file:{root}/srv/eula.txt|eula=true"},
        {{"allow_jar_downloads"}, {"server", "--dir", "{root}/srv", "--accept-eula", "--allow-jar-downloads"}, "error: Jar metadata lookup failed: Modrinth version files"},
        {{"version"}, {"server", "--version", "v9.9.9"}, "error: v9.9.9 is not installed."},
    }});
}

// A program built for this computer that carries the game's identity mark, built once.
fs::path const& marked_game_program() {
    // A static local is set up at the first call only, so the compiler runs at most once in a test
    // program. The checks inside are EXPECTs because an ASSERT can't be used in a function that
    // returns a value.
    static fs::path const program = [] {
        auto folder = testing::make_temp_folder("marked-game");
        // The stream is a temporary and is closed at the end of this statement, so the source is
        // complete on disk before the compiler reads it. The mark is in the program because it
        // prints that text.
        std::ofstream(folder / "game.c") << "#include <stdio.h>\nint main(void) { puts(\"varneth-game-executable;\"); return 0; }\n";
        // Needs a C compiler called `cc` on the path. The quotes around both paths keep a
        // temporary folder with a space in its name in one piece.
        EXPECT_EQ(std::system(("cc -o '" + (folder / "varneth-client").string() + "' '" + (folder / "game.c").string() + "'").c_str()), 0);
        return folder / "varneth-client";
    }();
    return program;
}

// What the commands without subcommands work on: the instances and lists, logs and a
// crash report in MC's folder, a native mod's folder with its lock, a program and a
// checkout that are no game.
void everything_else(testing::TempRoot& root, testing::CannedServer& server) {
    instances_and_lists(root, server);
    root.env().set("VARNETH_LAUNCHER_BENCH_PHASES", "0.3,0.3,0.3");
    root.write("varneth/instances/mc/logs/latest.log", "first line\nlast line\n");
    root.write("varneth/instances/mc/crash-reports/crash-2024-06-13.txt", "---- Minecraft Crash Report ----\n");
    root.write("mod/varneth-mod.toml", "id = \"demo\"\nname = \"Demo\"\nversion = \"1.0.0\"\napi = \"0.2\"\n"
                                       "capabilities = [\"registries\"]\n[native]\ngame = \"1.21\"\nvarneth = \"" +
                                           std::string(40, 'a') + "\"\nmixins = \"" + std::string(40, 'b') + "\"\n");
    root.write("mod/Cargo.toml", "[package]\nname = \"demo\"\n[dependencies]\nvarneth-mod-api = { path = "
                                 "\".varneth/sdk/api/crates/varneth-mod-api\" }\n");
    // Its being there is the point: the plain native-lock row wants the refusal to replace it, and
    // the `--update-lock` row gets past that.
    root.write("mod/Cargo.lock", "version = 3\n");
    root.write("mod/src/lib.rs", "fn x() {}\n");
    root.write("varneth/logs/latest.log", "[12:00:00] [Render thread/INFO]: Loaded the cave\n");
    // Installed but not prepared, and newer than v1.0.0, which the next line gives its prepared
    // resources. The versions row wants the two states side by side, newest first.
    root.write("launcher/versions/v1.1.0/.installed", "");
    root.write("launcher/versions/v1.0.0/.local/varneth-client/26.3/varneth-resources.json", "{}");
    // The Varneth instance plays v1.0.0 although v1.1.0 is installed, which lets the native-build
    // rows tell the choices of native_build_base apart: v1.0.0 for a plain build, v1.1.0 with
    // `--update`, and v1.1.0 for a server export, which passes no instance.
    root.write("launcher/instances.json", R"({"instances": {"varneth": {"version": "v1.0.0"}, )"
                                          R"("mc": {"name": "MC", "java": {"minecraft": "1.21"}}}})");
    // A program of this computer's format that carries the game's mark, and one that doesn't.
    fs::create_directories(root.path() / "client");
    fs::copy_file(marked_game_program(), root.path() / "client/varneth-client");
    root.write("program", "not a game");
    // A cache no game build of these versions reads without leasing it.
    root.write("launcher/cache/github/a.bin", std::string(300'000, 'a'));
    for (auto const* version : {"v1.0.0", "v1.1.0"}) {
        root.write(root.launcher_home() / "versions" / version / "varneth-client",
                   "ELF" + std::string(mod_package::holder::k_holder_marker));
    }
    root.write("checkout/README", "not a checkout");
    // The only release on offer is v2.0.0, so the install and notes rows get a refusal that
    // repeats the tag they gave, which shows that the argument was looked up.
    server.reply("/repos/varneth-labs/varneth/releases?per_page=100",
                 R"([{"tag_name": "v2.0.0", "name": "v2.0.0", "prerelease": false, "draft": false, "published_at": "2026-12-01T00:00:00Z", "assets": []}])");
}

TEST(OptionEffects, TheCommandsWithoutSubcommands) {
    // These commands are leaves themselves, so the name given is the whole command. The helper
    // supplies the shared setup and the nullptr for the server, and leaves a table to give its
    // rows and its excuses.
    auto others = [](std::string name, std::vector<Effect> rows, std::map<std::string, std::string> elsewhere = {}) {
        expect_effects({std::move(name), everything_else, std::move(rows), nullptr, std::move(elsewhere)});
    };
    others("completions", {{{"shell"}, {"completions", "bash"}, "_varneth_launcher() {"}});
    others("versions", {{{"installed"}, {"versions", "--installed"}, "  v1.1.0  not prepared* v1.0.0  prepared, no sounds"}});
    others("install", {{{"tag"}, {"install", "v9.9.9"}, "error: No Varneth release is tagged v9.9.9."}});
    others("remove", {{{"tag"}, {"remove", "v1.1.0"}, "Removed v1.1.0."}});
    // run_import_build refuses without the flag before it reads the file, so a complaint about the
    // file itself shows the flag at work. The second row needs the compiled program: a file that
    // is no game would be refused before the base version came up.
    others("import-build", {
        {{"path", "trust_unsigned"}, {"import-build", "{root}/program", "--trust-unsigned"}, "error: program is not a Varneth game for this computer."},
        {{"version"}, {"import-build", "{root}/client/varneth-client", "--version", "v9.9.9", "--trust-unsigned"}, "error: v9.9.9 is not an installed base."},
    });
    // The first row gives a checkout that exists and a program that is no game; the second gives
    // the same program with a checkout that is missing. The different errors show which argument
    // each of them reached.
    others("developer-install", {
        {{"program", "trust_unsigned"}, {"developer-install", "{root}/checkout", "--program", "{root}/program", "--trust-unsigned"}, "error: Choose a real varneth-client executable built for this computer."},
        {{"checkout"}, {"developer-install", "{root}/nowhere", "--program", "{root}/program", "--trust-unsigned"}, "error: {root}/nowhere: No such file or directory"},
    });
    // 307,200 is more than the 300,000 bytes written to the cache file, so the figure is not
    // simply the length of that file. A change to the file's size in the setup has to be matched
    // by a new figure here.
    others("storage", {{{"clear"}, {"storage", "--clear", "other-caches"}, R"("category": "other-caches","bytes": 307200,"freed_bytes": 307200)"}});
    others("notes", {{{"tag"}, {"notes", "v9.9.9"}, "error: No Varneth release is tagged v9.9.9."}});
    others("native-lock", {
        {{"folder"}, {"native-lock", "{root}/mod"}, "error: Cargo.lock already exists; use --update-lock to replace its pins explicitly"},
        // Past the kept lock, to the toolchain that resolves new pins.
        {{"update_lock"}, {"native-lock", "{root}/mod", "--update-lock"}, "error: Rust 1.99.1 (rustc): "},
    });
    // Each row stops at a different point of run_native_build, and the error tells which way it
    // went. The trust flag is in each of them because the command checks it first; a row without
    // it would show that refusal and nothing about its own argument.
    others("native-build", {
        // Past the refusal of native code, to the version the build reuses.
        {{"trust_native_code"}, {"native-build", "{root}/mod", "--trust-native-code"}, "The mod tools for v1.0.0 aren't ready yet."},
        {{"folder"}, {"native-build", "{root}/nowhere", "--trust-native-code"}, "error: There are no mods to build: the folder has none"},
        // Both roads read the game's source first, where a build reads the mod.
        {{"sync_internals"}, {"native-build", "{root}/mod", "--sync-internals", "--trust-native-code"}, "error: E_INTERNAL_SOURCE_UNAVAILABLE"},
        {{"catalog"}, {"native-build", "{root}/mod", "--catalog", "--catalog-output", "{root}/catalog", "--trust-native-code"}, "error: E_INTERNAL_SOURCE_UNAVAILABLE"},
        // The export builds on the newest installed version, not on the instance's.
        {{"server_output"}, {"native-build", "{root}/mod", "--server-output", "{root}/engine", "--trust-native-code"}, "The mod tools for v1.1.0 aren't ready yet."},
        {{"instance"}, {"native-build", "--instance", "MC", "--trust-native-code"}, "error: No native mod is turned on in {root}/varneth/instances/mc/varneth-native-mods"},
        {{"version"}, {"native-build", "--version", "v9.9.9", "--trust-native-code"}, "error: v9.9.9 is not installed."},
        {{"update"}, {"native-build", "{root}/mod", "--update", "--trust-native-code"}, "error: v1.1.0 is not prepared yet."},
        // Kept even when the build fails: the choice is the player's.
        {{"profile"}, {"native-build", "--profile", "optimized", "--trust-native-code"}, "file:{root}/launcher/instances.json|optimized"},
    }, {{"mixins_from_source", "the mixins tool built from its source: src/content/native_projects/mixin_services_test.cpp"},
        {"back_up_worlds", "the worlds a build backs up: src/runs/native_build/runners_test.cpp"},
        {"catalog_output", "the catalogs copied out: needs the game's source"},
        {"allow_jar_downloads", "the jars of a server export: needs a built engine"}});
    others("settings", {{{"key", "value"}, {"settings", "keep-versions", "3"}, "keep_versions: 3"}});
    others("game-args", {{{"args"}, {"--json", "game-args", "--a 'b c'"}, R"("parsed": ["--a","b c"])"}});
    // MC's log is read and offered; the Varneth instance's would be another.
    others("share-log", {{{"instance"}, {"share-log", "--instance", "MC"}, "error: mclo.gs didn't take the log"}});
    others("unshare-log", {{{"shared"}, {"unshare-log", "abc:def"}, "error: mclo.gs didn't delete it"}, {{"shared"}, {"unshare-log", "abc"}, "error: Give the \"<id>:<token>\" share-log printed."}});
    // The second row is the negative form, so it also asks that the command ends with 0; an error
    // that happened not to contain "first line" does not pass.
    others("logs", {
        {{"instance"}, {"logs", "--instance", "MC"}, "first linelast line"},
        {{"lines"}, {"logs", "--instance", "MC", "--lines", "1"}, "!first line"},
        {{"crash"}, {"logs", "--instance", "MC", "--crash"}, "---- Minecraft Crash Report ----"},
    });
    // A table without rows still does its work: the loop over the grammar runs, finds `check`
    // excused, and would report any other argument the command came to declare.
    others("update", {}, {{"check", "a newer release reported and not installed: tests/e2e/update_test.cpp"}});
    others("desktop-entry", {{{"remove"}, {"desktop-entry", "--remove"}, "Removed Varneth from the applications menu."}});
    others("bug-report", {{{"text"}, {"bug-report", "The cave flickers"}, "Wrote {root}/varneth/bug-reports/bug-report-"}},
           {{"log", "the scrubbed log in the written report: tests/e2e/telemetry_test.cpp"}});
    others("agent-config", {{{"client"}, {"agent-config", "--client", "codex"}, "Or put this in ~/.codex/config.toml:"}, {{"test"}, {"agent-config", "--test"}, "The MCP server answered with"}});
    others("no-ai", {{{"state"}, {"no-ai", "on"}, "No AI is on: every AI feature is hidden and off."}});
    others("benchmark", {{{"repeats"}, {"benchmark", "--repeats", "2", "--json"}, "start 2: "}});
}

TEST(OptionEffects, Modpack) {
    testing::FakeServices microsoft;
    auto const jar = "a mod's jar"s;
    // Writes the index of a pack with one file. Hashes and size are worked out from the jar's
    // text, 11 bytes for "a mod's jar", so they agree with each other whatever the text is changed
    // to.
    auto pack = [&](std::string const& name, std::string const& base_url) {
        return R"({"formatVersion": 1, "game": "minecraft", "versionId": "1", "name": ")" + name + R"(", "files": [{"path": )"
               R"("mods/lib.jar", "hashes": {"sha1": ")" + base::digest_hex(base::DigestKind::Sha1, jar) + R"(", "sha512": ")" +
               base::digest_hex(base::DigestKind::Sha512, jar) + R"("}, "downloads": [")" + base_url + R"(/lib.jar"], )"
               R"("fileSize": )" + std::to_string(jar.size()) + R"(}], "dependencies": {"minecraft": "1.21.1", "fabric-loader": "0.16.9"}})";
    };
    // Cave Pack imported, with a carried mod, and a mod selected in its profile's home whose
    // original jar is not in the cache.
    auto setup = [&](testing::TempRoot& root, testing::CannedServer& server) {
        game_and_account(root, microsoft);
        testing::make_zip(root.path() / "cave.mrpack", {{"modrinth.index.json", pack("Cave Pack", server.base_url())}});
        testing::make_zip(root.path() / "other.mrpack", {{"modrinth.index.json", pack("Other Pack", server.base_url())}});
        // The pack is imported by the program itself, so the port's folder has the shape a real
        // import gives it. Both commands need the environment that point_at and game_and_account
        // have set by now.
        for (auto const& first : std::vector<std::vector<std::string>>{{"account", "sign-in"}, {"modpack", "import", "{root}/cave.mrpack"}}) {
            auto ran = run_launcher(first, root, server.base_url());
            // Leaves only this setup function when a command fails. The row is then run all the
            // same and probably fails too, so the first message is the one to read.
            ASSERT_EQ(ran.status.code, 0) << ran.stderr_text;
        }
        auto const manifest = "id = \"on\"\nname = \"N\"\nversion = \"1.0.0\"\napi = \"0.2\"\ncapabilities = [\"registries\"]\n"
                              "[[jar]]\nid = \"lib\"\nversion = \"1.0\"\nsha512 = \"" + std::string(128, 'a') + "\"\n";
        // Written after the import, into the folder the import made. The same manifest goes into
        // what the pack carries and into the home its profile plays from, and the line below turns
        // the mod on there, so that playing the pack comes upon the jar.
        root.write("varneth/ports/cave/mods/on/carry/varneth-mod.toml", manifest);
        root.write("varneth/ports/cave/home/varneth-mods/on/varneth-mod.toml", manifest);
        root.write("varneth/ports/cave/home/varneth-mods.txt", "mod.on:true\n");
    };
    expect_effects({"modpack", setup, {
        {{"path"}, {"modpack", "import", "{root}/other.mrpack"}, "Other Pack  (other)"},
        {{"pack"}, {"modpack", "port", "Cave Pack"}, "Cave Pack  (cave)Minecraft 1.21.1  ·  fabric 0.16.9  ·  1 files"},
        {{"version"}, {"modpack", "port", "Cave Pack", "--version", "v9.9.9"}, "v9.9.9 is not prepared: the port carries without the game's facts."},
        // Cave Pack's profile, whose mod names a jar that is not in the cache.
        {{"pack"}, {"modpack", "play", "Cave Pack"}, "error: Jar downloads were not allowed."},
        {{"version"}, {"modpack", "play", "Cave Pack", "--version", "v9.9.9"}, "error: v9.9.9 is not installed."},
        {{"allow_jar_downloads"}, {"modpack", "play", "Cave Pack", "--allow-jar-downloads"}, "error: Jar metadata lookup failed: Modrinth version files"},
        {{"pack"}, {"modpack", "remove", "Cave Pack"}, "No modpack imported yet", {"modpack", "list"}},
    }, nullptr, {{"from", "the player's own jars of what can be ported: src/content/port/runs/port_runs_test.cpp"}}});
}
// A port whose pack.json can't be read is an error for the commands that list or find
// imported packs, not a pack that isn't there.
TEST(OptionEffects, ADamagedPackRecordIsAnError) {
    testing::TempRoot root;
    testing::CannedServer server;
    point_at(root, server);
    // The closing brace is left out, so the file is there but is not JSON. The folder alone makes
    // the pack exist, and the commands have to say that its record can't be read.
    root.write("varneth/ports/tiny/pack.json", "{\"name\": \"tiny\"");
    // Two ways of listing and two of finding a pack by name, since each could take the failed read
    // for an empty answer.
    for (auto const& args : std::vector<std::vector<std::string>>{{"modpack", "list"}, {"--json", "modpack", "list"},
                                                                   {"modpack", "port", "tiny"}, {"modpack", "play", "tiny"}}) {
        SCOPED_TRACE(::testing::PrintToString(args));
        auto ran = run_launcher(args, root, server.base_url());
        EXPECT_EQ(ran.status.code, 1);
        // The message has to name the file, so the player can tell which record is damaged. The
        // check below it rules out the sentence that would send them off to import the pack again.
        EXPECT_NE(ran.stderr_text.find("ports/tiny/pack.json"), std::string::npos) << ran.stderr_text;
        EXPECT_EQ(ran.stderr_text.find("none is imported yet"), std::string::npos) << ran.stderr_text;
    }
}

TEST(OptionEffects, Prepare) {
    // A small game pinned by its version V, a stand-in Java and a preparation program that
    // only says it ran.
    auto setup = [](testing::TempRoot& root, testing::CannedServer& server) {
        auto game = prepare::test_game::make_test_game(root, server.base_url() + "/server.jar");
        auto folder = root.launcher_home() / "versions/V";
        // The versions folder has to exist before the rename, which does not create the folders
        // above its target. The game's folder becomes the version as a whole, and the files
        // written next are added to it.
        fs::create_directories(folder.parent_path());
        fs::rename(game.root, folder);
        root.write("launcher/versions/V/.installed", "");
        auto program = root.write("launcher/versions/V/varneth-prepare", "#!/bin/sh\necho \"prepared from $*\"\n");
        fs::permissions(program, fs::perms::owner_all);
        for (auto const* tool : {"java", "javac"}) {
            // One script answers for both tools. It prints java's version to standard error, where
            // the real `java -version` prints it, and javac's line to standard output, so either
            // caller finds its own where it looks.
            auto java = root.write(std::string("jdk/bin/") + tool, "#!/bin/sh\necho 'openjdk version \"17.0.9\" 2023-10-17' >&2\necho 'javac 17.0.9'\n");
            fs::permissions(java, fs::perms::owner_all);
        }
        root.env().set("JAVA_HOME", (root.path() / "jdk").string());
        // Taken away so that no folder is named in the environment. With the game moved to
        // "elsewhere" below, only the row that passes `--minecraft` can find it, and the other two
        // have to go on to Mojang.
        root.env().unset("VARNETH_MINECRAFT_DIR");
        // The player's game is in a folder of their own, where no launcher keeps it.
        fs::rename(game.minecraft, root.path() / "elsewhere");
    };
    // Each row is told by how the game was sought: not found after a search, found in the chosen
    // folder, or a download tried at once. All of them name V, so that its pins decide which
    // Minecraft is wanted.
    expect_effects({"prepare", setup, {
        // V's pins are read: its Minecraft is looked for, found nowhere, then asked of Mojang.
        {{"version"}, {"prepare", "--version", "V"}, "error: Minecraft 1.21 was not found."},
        {{"minecraft"}, {"prepare", "--minecraft", "{root}/elsewhere", "--version", "V"}, "Using Minecraft 1.21 from the chosen folder ({root}/elsewhere)"},
        // Asked of Mojang at once, without looking in any folder.
        {{"download"}, {"prepare", "--download", "--version", "V"}, "error: Minecraft 1.21 could not be downloaded from Mojang: Mojang's 1.21 version file"},
    }});
}

// Each command of the tree that takes an argument has its table in this file.
TEST(OptionEffects, EveryCommandWithArgumentsHasItsTable) {
    // Reads its own source, so a table counts only when its name is written out as a literal right
    // after one of the two calls. A name passed in through a variable would not be seen.
    auto source = base::read_whole_file(testing::source_folder() / "src/cli/option_effects_test.cpp").value();
    std::set<std::string> tabled;
    // The first group only joins the two ways a table begins; the second catches the name, made of
    // small letters and hyphens. The pattern does not match its own line, because there a
    // backslash stands before the bracket.
    std::regex const table(R"re((?:expect_effects\(\{|others\()"([a-z-]+)")re");
    // The iterator keeps pointers into the source text and to the pattern, so both have to be
    // named objects that outlive the loop. A default-made iterator marks the end.
    for (std::sregex_iterator it(source.begin(), source.end(), table), end; it != end; ++it) {
        tabled.insert((*it)[1]);
    }
    std::map<std::string, std::set<std::string>> leaves;
    leaf_arguments(cli_command(), "", leaves);
    for (auto const& [command, ids] : leaves) {
        // A command that takes nothing beyond --help and --json has an empty set here and needs no
        // table.
        if (!ids.empty()) {
            // Only the first word is looked up: "instance create" asks for a table named
            // "instance". For a one-word command find gives npos and substr returns the whole
            // name. Whether the table covers each argument is for expect_effects to say; this test
            // catches a family that has no table at all.
            EXPECT_TRUE(tabled.contains(command.substr(0, command.find(' ')))) << command << " has no table";
        }
    }
}

}  // namespace
}  // namespace varneth::cli
