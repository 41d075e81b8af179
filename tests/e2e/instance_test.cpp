// The `instance` command as a user types it: making, listing, renaming, selecting,
// exporting (a Java instance's export imported back as the same game; a signal or a
// FIFO during one) and deleting instances, two processes making instances at once, another
// launcher's instance copied into a new Java instance (its links left behind, its
// folder untouched), and files imported by what they are.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <zip.h>

#include <csignal>
#include <thread>

#include <algorithm>
#include <climits>
#include <map>
#include <nlohmann/json.hpp>

#include "base/digest.hpp"
#include "base/file_lock.hpp"
#include "base/files.hpp"
#include "base/process.hpp"
#include "support/canned_server.hpp"
#include "support/cut_writes.hpp"
#include "support/fake_modrinth.hpp"
#include "support/lock_waiters.hpp"
#include "support/stand_in.hpp"
#include "support/temp_root.hpp"
#include "support/test_paths.hpp"
#include "support/zip_maker.hpp"
#include "launcher_run.hpp"

namespace varneth {
namespace {

namespace fs = std::filesystem;
using testing::TempRoot;

TEST(InstanceCommand, MakeListRenameSelectExportDelete) {
    TempRoot root;
    root.env().set("VARNETH_LAUNCHER_TRASH", (root.path() / "trash").string());
    auto home = root.varneth_home() / "instances" / "my-world";

    auto made = launcher({"instance", "create", " My World "});
    EXPECT_EQ(made.status.code, 0) << made.stderr_text;
    EXPECT_EQ(made.stdout_text, "  My World (my-world)\n    " + home.string() + "\n");

    auto taken = launcher({"instance", "create", "my world"});
    EXPECT_EQ(taken.status.code, 1);
    EXPECT_EQ(taken.stderr_text, "error: There is already an instance called my world. Choose another name.\n");

    auto renamed = launcher({"instance", "rename", "my-world", "Survival"});
    EXPECT_EQ(renamed.stdout_text, "  Survival (my-world)\n    " + home.string() + "\n");

    auto selected = launcher({"--json", "instance", "select", "survival"});
    EXPECT_EQ(selected.stdout_text, R"({
  "id": "my-world",
  "name": "Survival",
  "kind": "own",
  "home": ")" + home.string() + R"(",
  "icon": null,
  "group": null,
  "selected": true,
  "version": null,
  "version_label": null,
  "java": null,
  "played_secs": 0,
  "last_played_ms": null
}
)");
    auto list = launcher({"instance", "list"});
    EXPECT_EQ(list.stdout_text, "  Varneth (varneth)\n    " + root.varneth_home().string() + "\n* Survival (my-world)\n    " +
                                    home.string() + "\n");
    auto json = nlohmann::json::parse(launcher({"instance", "list", "--json"}).stdout_text);
    ASSERT_EQ(json.size(), 2u);
    EXPECT_EQ(json[0]["kind"], "default");
    EXPECT_EQ(json[1]["selected"], true);

    auto empty = launcher({"instance", "export", "Survival", "--format", "zip", "--out",
                           (root.path() / "s.zip").string()});
    EXPECT_EQ(empty.stderr_text, "error: Survival has nothing to share yet: no settings, packs, mods or worlds.\n");
    root.write("varneth/instances/my-world/options.txt", "fov:70\n");
    auto exported = launcher({"instance", "export", "Survival", "--format", "zip", "--out",
                              (root.path() / "s.zip").string()});
    EXPECT_EQ(exported.stdout_text, "Exported Survival to " + (root.path() / "s.zip").string() +
                                        ": 1 files, 0 listed by their Modrinth download.\n");
    // A world the export names that isn't there ends it before anything is written.
    auto missing = launcher({"instance", "export", "Survival", "--format", "zip", "--world", "Nowhere", "--out",
                             (root.path() / "w.zip").string()});
    EXPECT_EQ(missing.status.code, 1);
    EXPECT_EQ(missing.stderr_text, "error: Survival has no world Nowhere.\n");
    EXPECT_FALSE(std::filesystem::exists(root.path() / "w.zip"));

    auto deleted = launcher({"instance", "delete", "Survival"});
    EXPECT_EQ(deleted.stdout_text, "Survival is in the Trash.\n");
    EXPECT_TRUE(std::filesystem::exists(root.path() / "trash" / "my-world" / "options.txt"));
    EXPECT_EQ(launcher({"instance", "list"}).stdout_text, "* Varneth (varneth)\n    " + root.varneth_home().string() + "\n");
    auto main = launcher({"instance", "delete", "varneth"});
    EXPECT_EQ(main.stderr_text, "error: Varneth is the game's own folder: it can't be deleted.\n");
}

// An export writes its own file and nothing else: it refuses what already stands at its
// path unless told to replace it, never goes into the instance or the launcher's data
// folders however the path leads there, and leaves every other file beside it alone.
TEST(InstanceCommand, ExportTouchesNoFileButItsOwn) {
    TempRoot root;
    auto home = root.varneth_home();
    root.write("varneth/options.txt", "fov:70\n");
    auto level = root.write("varneth/saves/w/level.dat", "level bytes");
    auto notes = root.write("notes.txt", "my notes\n");
    std::filesystem::create_symlink(level, root.path() / "to-level.dat");
    auto export_to = [](fs::path const& out, bool replace) {
        std::vector<std::string> args{"instance", "export", "varneth", "--format", "zip", "--out", out.string()};
        if (replace) args.push_back("--replace");
        return launcher(args);
    };
    auto inside_instance = [](fs::path const& path) {
        return "error: " + path.string() + " is inside the folder of Varneth: export to a folder of your own.\n";
    };
    struct Case {
        std::string what;
        fs::path out;
        bool replace;
        std::string err;
    };
    Case const refused[] = {
        {"a file of the user's", notes, false,
         "error: " + notes.string() + " already exists: choose another name, or pass --replace to replace it.\n"},
        {"the instance's options", home / "options.txt", true, inside_instance(home / "options.txt")},
        {"a world's level data", level, true, inside_instance(level)},
        {"a link to the level data", root.path() / "to-level.dat", true, inside_instance(root.path() / "to-level.dat")},
        {"the launcher's data folder", root.launcher_home() / "x.zip", true,
         "error: " + (root.launcher_home() / "x.zip").string() +
             " is inside the launcher's data folder: export to a folder of your own.\n"},
        {"a folder", root.path(), true,
         "error: " + root.path().string() + " names a folder: give the export a file name.\n"},
    };
    for (auto const& c : refused) {
        SCOPED_TRACE(c.what);
        auto run = export_to(c.out, c.replace);
        EXPECT_EQ(run.status.code, 1);
        EXPECT_EQ(run.stderr_text, c.err);
    }
    EXPECT_EQ(base::read_whole_file(notes).value(), "my notes\n");
    EXPECT_EQ(base::read_whole_file(home / "options.txt").value(), "fov:70\n");
    EXPECT_EQ(base::read_whole_file(level).value(), "level bytes");
    EXPECT_TRUE(fs::is_symlink(root.path() / "to-level.dat"));
    EXPECT_FALSE(fs::exists(root.launcher_home() / "x.zip"));

    // Told to, it replaces the user's file with the archive.
    auto replaced = export_to(notes, true);
    EXPECT_EQ(replaced.status.code, 0) << replaced.stderr_text;
    EXPECT_TRUE(base::read_whole_file(notes).value().starts_with("PK"));
    // A file named as the old temporary was, beside the archive, stays as it was, and
    // no temporary is left.
    root.write("share/s.part", "unrelated");
    auto shared = export_to(root.path() / "share" / "s.zip", false);
    EXPECT_EQ(shared.status.code, 0) << shared.stderr_text;
    EXPECT_EQ(base::read_whole_file(root.path() / "share" / "s.part").value(), "unrelated");
    std::vector<std::string> names;
    for (auto const& entry : fs::directory_iterator(root.path() / "share")) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"s.part", "s.zip"}));
    // The exports folder is the one place in the data folders an export goes.
    auto kept = export_to(root.launcher_home() / "exports" / "e.zip", false);
    EXPECT_EQ(kept.status.code, 0) << kept.stderr_text;
}

// Deleting an instance starts the storage clean-up; its failure is one line on
// standard error, after the deletion was done.
TEST(InstanceCommand, DeleteRunsTheCleanUp) {
    TempRoot root;
    root.env().set("VARNETH_LAUNCHER_TRASH", (root.path() / "trash").string());
    ASSERT_EQ(launcher({"instance", "create", "Doomed"}).status.code, 0);
    auto lock_file = root.write("launcher/native/.build.lock", "");
    auto build = base::FileLock::open_locked(lock_file, base::LockMode::Exclusive);
    ASSERT_TRUE(build);
    auto deleted = launcher({"instance", "delete", "Doomed"});
    EXPECT_EQ(deleted.status.code, 0);
    EXPECT_EQ(deleted.stdout_text, "Doomed is in the Trash.\n");
    EXPECT_EQ(deleted.stderr_text, "A native build or cache cleanup is running. Try again when it finishes.\n");
}

// A command held up by another launcher's lock says whose, once it has waited a
// second, and goes on when that launcher lets go.
TEST(InstanceCommand, AWaitForAnotherLauncherIsTold) {
    TempRoot root;
    ASSERT_EQ(launcher({"instance", "create", "Vm"}).status.code, 0);
    auto held = base::FileLock::open_locked(root.launcher_home() / "instances.lock", base::LockMode::Exclusive).value();
    auto told = base::create_new_file(root.path() / "told.txt").value();
    auto renaming = base::spawn({.program = testing::built_program("varneth-launcher"),
                                 .args = {"instance", "rename", "Vm", "VmCli"},
                                 .stdout_ = base::Stdio::Null,
                                 .stderr_ = base::Stdio::File,
                                 .stderr_file = told.get()})
                        .value();
    ASSERT_TRUE(testing::child_waits_for(held.path(), renaming));
    // Let go only once the wait has lasted long enough to be told.
    while (base::read_whole_file(root.path() / "told.txt").value().empty()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    held.unlock();
    EXPECT_TRUE(renaming.wait().value().succeeded());
    EXPECT_EQ(base::read_whole_file(root.path() / "told.txt").value(),
              fmt::format("Waiting for another launcher (process {}) to finish …\n", ::getpid()));
    EXPECT_NE(launcher({"instance", "list"}).stdout_text.find("VmCli (vm)"), std::string::npos);
}

// A copy that takes long, here one stopped part-way (SIGSTOP), holds no other change of
// the instances up: it copies outside the instances' lock and takes it only to write
// its record. The copy is stopped, and let go again, until it is caught between the two.
TEST(InstanceCommand, AStoppedCopyHoldsUpNoOtherChange) {
    TempRoot root;
    ASSERT_EQ(launcher({"instance", "create", "Big"}).status.code, 0);
    ASSERT_EQ(launcher({"instance", "create", "Other"}).status.code, 0);
    auto const instances = root.varneth_home() / "instances";
    for (int file = 0; file < 3000; ++file) {
        root.write(instances / "big/saves/World" / fmt::format("region/r.{}.mca", file), std::string(4096, 'r'));
    }
    auto copying = base::spawn({.program = testing::built_program("varneth-launcher"),
                                .args = {"instance", "create", "Copy", "--copy", "Big"},
                                .stdout_ = base::Stdio::Null})
                       .value();
    auto const lock = base::FileLock::open(root.launcher_home() / "instances.lock").value();
    auto staged = [&] {
        for (auto const& entry : fs::directory_iterator(instances)) {
            if (entry.path().filename().string().starts_with(".varneth-staging.")) return true;
        }
        return false;
    };
    ASSERT_TRUE(testing::stop_when(copying, [&] {
        auto holders = lock.other_holders().value();
        return staged() && std::find(holders.begin(), holders.end(), copying.pid()) == holders.end();
    })) << "the copy ended before it was caught copying";
    auto renamed = launcher({"instance", "rename", "Other", "Renamed"});
    EXPECT_EQ(renamed.status.code, 0) << renamed.stderr_text;
    EXPECT_EQ(renamed.stderr_text, "");
    ASSERT_EQ(::kill(copying.pid(), SIGCONT), 0);
    EXPECT_TRUE(copying.wait().value().succeeded());
    auto listed = launcher({"instance", "list"}).stdout_text;
    EXPECT_NE(listed.find("Renamed (other)"), std::string::npos) << listed;
    EXPECT_NE(listed.find("Copy (copy)"), std::string::npos) << listed;
    EXPECT_EQ(base::read_whole_file(instances / "copy/saves/World/region/r.2999.mca").value(), std::string(4096, 'r'));
    EXPECT_FALSE(staged());
}

// A store that does not read: its instances are listed all the same, with a word on
// every run, and the file is left as it is: no change of an instance writes over it.
// An unknown loader kind is such a store; an unknown channel word is not (below).
TEST(InstanceCommand, BrokenStoreStillListsFolders) {
    struct Case {
        std::string text;
        std::string why;
    };
    Case const cases[] = {
        {"[]", "expected a JSON object"},
        {R"({"instances": {"a": {"java": {"minecraft": "1.21", "loader": {"kind": "Fabric", "version": "1"}}}}})",
         "unknown variant `Fabric`, expected one of `fabric`, `quilt`, `forge`, `neoforge` at line 1 column 71"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        TempRoot root;
        auto store = root.write("launcher/instances.json", c.text);
        root.write("varneth/instances/a/options.txt", "");
        auto why = store.string() + ": " + c.why;
        for (int run = 0; run < 2; ++run) {
            auto list = launcher({"instance", "list"});
            EXPECT_EQ(list.status.code, 0);
            EXPECT_NE(list.stdout_text.find("  a (a)\n"), std::string::npos) << list.stdout_text;
            EXPECT_EQ(list.stderr_text, "warning: Could not read instance settings: " + why +
                                            "; the instances are listed without their settings.\n");
        }
        for (std::vector<std::string> const& change :
             {std::vector<std::string>{"instance", "rename", "a", "b"}, {"instance", "create", "New"}}) {
            auto refused = launcher(change);
            EXPECT_EQ(refused.status.code, 1) << change[1];
            EXPECT_TRUE(refused.stderr_text.ends_with("error: " + why + "\n")) << refused.stderr_text;
        }
        EXPECT_EQ(base::read_whole_file(store).value(), c.text);
        EXPECT_TRUE(testing::set_aside_copies(store).empty());
        EXPECT_EQ(fs::exists(root.varneth_home() / "instances/new"), false);
    }
    // A hand-edited channel word the launcher does not know reads as no channel: the
    // list stays, nothing is set aside, and the instance's other fields survive a save.
    TempRoot root;
    auto store = root.write("launcher/instances.json",
                            R"({"instances": {"a": {"channel": "Nightly", "group": "Mine", "played_secs": 60}}})");
    root.write("varneth/instances/a/options.txt", "");
    auto rename = launcher({"instance", "rename", "a", "b"});
    EXPECT_EQ(rename.status.code, 0) << rename.stderr_text;
    EXPECT_EQ(rename.stderr_text, "");
    EXPECT_TRUE(testing::set_aside_copies(store).empty());
    auto saved = base::read_whole_file(store).value();
    for (auto const* kept : {"\"name\": \"b\"", "\"group\": \"Mine\"", "\"played_secs\": 60"}) {
        EXPECT_NE(saved.find(kept), std::string::npos) << kept << " in " << saved;
    }
}

TEST(InstanceCommand, MinecraftVersionsAndJavaInstances) {
    TempRoot root;
    testing::CannedServer mojang;
    root.env().set("VARNETH_ENDPOINT_MOJANG_METADATA", mojang.base_url());
    auto offline = launcher({"instance", "create", "J", "--minecraft", "1.21.4"});
    EXPECT_EQ(offline.status.code, 1);
    EXPECT_TRUE(offline.stderr_text.starts_with("error: Mojang's version list could not be fetched: ")) << offline.stderr_text;

    mojang.reply("/mc/game/version_manifest_v2.json", R"({"latest":{"release":"1.8.9","snapshot":"15w14a"},"versions":[
        {"id":"15w14a","type":"snapshot","url":"u1","sha1":"s1","releaseTime":"2015-04-01T09:00:00+00:00"},
        {"id":"1.8.9","type":"release","url":"u2","sha1":"s2","releaseTime":"2015-12-03T09:24:39+00:00"},
        {"id":"b1.7.3","type":"old_beta","url":"u3","sha1":"s3","releaseTime":"short"}]})");
    auto releases = launcher({"instance", "versions"});
    EXPECT_EQ(releases.stdout_text, "1.8.9  2015-12-03  Release\n") << releases.stderr_text;
    EXPECT_EQ(launcher({"instance", "versions", "--snapshots", "--old"}).stdout_text,
              "15w14a  2015-04-01  Snapshot\n1.8.9  2015-12-03  Release\nb1.7.3    OldBeta\n");
    auto made = launcher({"instance", "create", "Old Days", "--minecraft", "1.8.9"});
    EXPECT_EQ(made.status.code, 0) << made.stderr_text;
    auto refused = launcher({"play", "--instance", "Old Days", "--world", "w"});
    EXPECT_EQ(refused.stderr_text, "error: Old Days plays Minecraft: Java Edition: --version, --world, --creative, --join "
                                   "and --account are for Varneth instances.\n");
}

// `instance java` says under the instance's row what it now runs with, the values just
// set and the ones kept from before.
TEST(InstanceCommand, JavaSettingsShowWhatTheyNowAre) {
    TempRoot root;
    root.write("launcher/instances.json", R"({"instances": {"mc": {"name": "MC", "java": {"minecraft": "1.21"}}}})");
    root.write("varneth/instances/mc/options.txt", "");
    root.write("jdk/release", "JAVA_VERSION=\"21.0.1\"\n");
    root.write("jdk/bin/java", "#!/bin/sh\n");
    auto jdk = (root.path() / "jdk").string();
    struct Case {
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        {{"--memory", "2048"},
         "    Java: the one its version needs; memory: 2048 MiB; JVM arguments: none; window: the game's own\n"},
        {{"--home", jdk, "--args", " -Xss1M -Dx=1 "},
         "    Java: " + jdk + "; memory: 2048 MiB; JVM arguments: -Xss1M -Dx=1; window: the game's own\n"},
        {{"--window", "1280x720", "--args", ""},
         "    Java: " + jdk + "; memory: 2048 MiB; JVM arguments: none; window: 1280x720\n"},
        {{"--auto", "--window", "default"},
         "    Java: the one its version needs; memory: 2048 MiB; JVM arguments: none; window: the game's own\n"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        std::vector<std::string> args{"instance", "java", "MC"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto run = launcher(args);
        EXPECT_EQ(run.status.code, 0) << run.stderr_text;
        EXPECT_EQ(run.stdout_text, "  MC (mc)  Minecraft 1.21 (Java Edition)\n    " +
                                       (root.varneth_home() / "instances/mc").string() + "\n" + c.line);
    }
    // An instance that never set its memory runs with the default, and says so.
    root.write("launcher/instances.json", R"({"instances": {"mc": {"name": "MC", "java": {"minecraft": "1.21"}}}})");
    auto run = launcher({"instance", "java", "MC", "--args", "-Xss1M"});
    EXPECT_TRUE(run.stdout_text.ends_with(
        "    Java: the one its version needs; memory: 4096 MiB (the default); JVM arguments: -Xss1M; window: the "
        "game's own\n"))
        << run.stdout_text;
    // The JSON record is the instance alone, as every instance change prints it.
    auto json = nlohmann::json::parse(launcher({"--json", "instance", "java", "MC", "--memory", "3072"}).stdout_text);
    EXPECT_EQ(json["java"]["memory_mb"], 3072);
}

TEST(InstanceCommand, LaunchOptions) {
    TempRoot root;
    root.env().set("VARNETH_LAUNCHER_LINUX_TOOLS", "");
    ASSERT_EQ(launcher({"instance", "create", "X"}).status.code, 0);
    EXPECT_EQ(launcher({"instance", "launch", "X", "--env", "1A=b"}).stderr_text,
              "error: 1A: a variable's name is letters, digits and _, not starting with a digit\n");
    EXPECT_EQ(launcher({"instance", "launch", "X", "--gamemode", "On", "--mangohud", "maybe"}).stderr_text,
              "error: On: say on or off\n");
    auto on = launcher({"instance", "launch", "X", "--gamemode", "on", "--env", "A=1 B=\"x y\""});
    EXPECT_EQ(on.status.code, 0) << on.stderr_text;
    EXPECT_EQ(on.stderr_text, "GameMode (gamemoderun) isn't on this computer: the switch does nothing until it is.\n");
    EXPECT_NE(on.stdout_text.find("  env:        A=1 B=\"x y\"\n"), std::string::npos) << on.stdout_text;
    EXPECT_NE(on.stdout_text.find("  gamemode:   on (not on this computer)\n"), std::string::npos) << on.stdout_text;
    auto shown = launcher({"--json", "instance", "launch", "X"});
    auto json = nlohmann::ordered_json::parse(shown.stdout_text);
    EXPECT_EQ(json["gamemode"], true);
    EXPECT_EQ(json["env"]["B"], "x y");
    EXPECT_EQ(json["found"]["gamemode"], false);
    // A new environment replaces the whole old one; an empty one clears it.
    auto env_of = [](std::vector<std::string> args) {
        args.insert(args.begin(), {"--json", "instance", "launch", "X"});
        return nlohmann::ordered_json::parse(launcher(args).stdout_text)["env"];
    };
    EXPECT_EQ(env_of({"--env", "C=3"}), (nlohmann::ordered_json{{"C", "3"}}));
    EXPECT_EQ(env_of({"--env", ""}), nlohmann::ordered_json::object());
    EXPECT_EQ(env_of({}), nlohmann::ordered_json::object());
}

TEST(InstanceCommand, OthersReadsOtherLaunchersFolders) {
    TempRoot root;
    root.write("prism/instances/Fab/instance.cfg", "InstanceType=OneSix\nname=Fabric Fun\n");
    root.write("prism/instances/Fab/mmc-pack.json", R"({"components": [
        {"uid": "net.minecraft", "version": "1.21.4"},
        {"uid": "net.fabricmc.fabric-loader", "version": "0.16.9"}]})");
    root.write("prism/instances/Fab/.minecraft/options.txt", "");
    root.write("prism/instances/Bare/instance.cfg", "name=Bare\n");
    root.write("prism/prismlauncher.cfg", "");
    auto folder = (root.path() / "prism").string();
    auto run = launcher({"instance", "others", "--folder", folder});
    EXPECT_EQ(run.stdout_text, "Bare  (Prism Launcher, Minecraft version not recorded: copy-from --minecraft <version>)\n    " +
                                   folder + "/instances/Bare/.minecraft\n"
                                   "Fabric Fun  (Prism Launcher, Minecraft 1.21.4 with fabric 0.16.9)\n    " +
                                   folder + "/instances/Fab/.minecraft\n");
    auto json = nlohmann::json::parse(launcher({"--json", "instance", "others", "--folder", folder}).stdout_text);
    EXPECT_EQ(json[1]["loader_version"], "0.16.9");
    EXPECT_EQ(json[0]["minecraft"], nullptr);
    auto empty = (root.path() / "empty").string();
    std::filesystem::create_directories(empty);
    EXPECT_TRUE(launcher({"instance", "others", "--folder", empty}).stdout_text.starts_with(
        "No other launcher's instance found in " + empty + ". Name a launcher's own folder"));
    // A folder of instances is found whatever the case of its name; a file of that name is not one.
    root.write("shouting/instances", "");
    root.write("shouting/INSTANCES/Loud/instance.cfg", "name=Loud\n");
    auto shouting = (root.path() / "shouting").string();
    EXPECT_EQ(launcher({"instance", "others", "--folder", shouting}).stdout_text,
              "Loud  (MultiMC, Minecraft version not recorded: copy-from --minecraft <version>)\n    " + shouting +
                  "/INSTANCES/Loud/.minecraft\n");
    auto file = root.write("file.txt", "").string();
    EXPECT_EQ(launcher({"instance", "others", "--folder", file}).stderr_text, "error: " + file + " isn't a folder.\n");
    auto nothing = launcher({"instance", "others"});
    EXPECT_TRUE(nothing.stdout_text.starts_with("No other launcher's instance found. Looked in:\n    ")) << nothing.stdout_text;
    EXPECT_TRUE(nothing.stdout_text.ends_with("\nKeep yours somewhere else? Name that folder with --folder.\n"));
}

// Two processes making instances at once: both succeed and neither record is lost.
TEST(InstanceCommand, TwoProcessesCreatingAtOnce) {
    TempRoot root;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        std::vector<base::Child> children;
        for (auto name : {"First", "Second"}) {
            children.push_back(base::spawn({.program = testing::built_program("varneth-launcher"),
                                            .args = {"instance", "create", fmt::format("{} {}", name, round)},
                                            .stdout_ = base::Stdio::Null})
                                   .value());
        }
        for (auto& child : children) {
            EXPECT_TRUE(child.wait().value().succeeded());
        }
    }
    auto store = nlohmann::json::parse(base::read_whole_file(root.launcher_home() / "instances.json").value());
    EXPECT_EQ(store["instances"].size(), 6u) << store.dump();
}

}  // namespace
}  // namespace varneth

namespace varneth {
namespace {

// A shortcut is made on the desktop and in the applications menu, found again by the
// instance's identifier, and moved to the trash on request.
TEST(InstanceCommand, ShortcutMadeAndRemoved) {
    TempRoot root;
    auto desk = root.path() / "desk";
    root.env().set("VARNETH_LAUNCHER_DESKTOP", desk.string());
    root.env().set("VARNETH_LAUNCHER_DESKTOP_EXEC", "/opt/var neth/launcher");
    root.env().set("VARNETH_LAUNCHER_TRASH", (root.path() / "trash").string());
    root.env().set("XDG_DATA_HOME", (root.path() / "data").string());
    testing::StandInPath stand_ins(root.path() / "bin");
    stand_ins.add_recorder("gio", 1);
    stand_ins.put_first_on_path(root.env());
    ASSERT_EQ(launcher({"instance", "create", "Sky: Isles"}).status.code, 0);
    auto shortcut = desk / "Sky- Isles (Varneth).desktop";
    auto entry = root.path() / "data" / "applications" / "varneth-instance-sky-isles.desktop";

    auto made = launcher({"instance", "shortcut", "sky-isles"});
    EXPECT_EQ(made.stdout_text, "Made: " + shortcut.string() + "\nMade: " + entry.string() + "\n") << made.stderr_text;
    auto text = base::read_whole_file(shortcut).value();
    EXPECT_NE(text.find("\nExec=\"/opt/var neth/launcher\" play --instance \"sky-isles\"\n"), std::string::npos) << text;
    EXPECT_EQ(base::read_whole_file(entry).value(), text);
    using Call = std::vector<std::string>;
    EXPECT_EQ(stand_ins.calls("gio"),
              (std::vector<Call>{Call{"set", "-t", "string", shortcut.string(), "metadata::trusted", "true"}}));

    auto removed = launcher({"--json", "instance", "shortcut", "Sky: Isles", "--remove"});
    EXPECT_EQ(nlohmann::json::parse(removed.stdout_text),
              nlohmann::json::parse(R"({"instance":"sky-isles","paths":[")" + entry.string() + R"(",")" +
                                    shortcut.string() + R"("]})"))
        << removed.stderr_text;
    EXPECT_TRUE(std::filesystem::exists(root.path() / "trash" / "Sky- Isles (Varneth).desktop"));
    EXPECT_EQ(launcher({"instance", "shortcut", "sky-isles", "--remove"}).stdout_text, "Sky: Isles has no shortcut.\n");
}

// Every entry under `folder` with what it is: a file's bytes, a link's target.
std::map<std::string, std::string> tree_of(fs::path const& folder) {
    std::map<std::string, std::string> tree;
    for (auto const& entry : fs::recursive_directory_iterator(folder)) {
        auto relative = fs::relative(entry.path(), folder).string();
        if (entry.is_symlink()) {
            tree[relative] = "link to " + fs::read_symlink(entry.path()).string();
        } else if (entry.is_regular_file()) {
            tree[relative] = "file " + base::read_whole_file(entry.path()).value();
        } else {
            tree[relative] = "folder";
        }
    }
    return tree;
}

std::vector<std::string> sorted_lines(std::string const& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

constexpr char const* k_mojang_list = R"({"latest":{"release":"1.21.4","snapshot":"1.21.4"},"versions":[
    {"id":"1.21.4","type":"release","url":"u1","sha1":"s1","releaseTime":"2024-12-03T10:12:57+00:00"},
    {"id":"1.20.1","type":"release","url":"u2","sha1":"s2","releaseTime":"2023-06-12T13:25:51+00:00"}]})";

// Mojang's version list, served on the loopback and named to the launcher.
struct MojangList {
    explicit MojangList(TempRoot& root) {
        server.reply("/mc/game/version_manifest_v2.json", k_mojang_list);
        root.env().set("VARNETH_ENDPOINT_MOJANG_METADATA", server.base_url());
    }
    testing::CannedServer server;
};

TEST(InstanceCopyFrom, CopiesAnotherLaunchersInstance) {
    TempRoot root;
    MojangList mojang(root);
    auto prism = root.home() / ".local/share/PrismLauncher";
    root.write(prism / "prismlauncher.cfg", "");
    root.write(prism / "instances/Survival/instance.cfg", "name=Survival\n");
    root.write(prism / "instances/Survival/mmc-pack.json", R"({"components": [
        {"uid": "net.minecraft", "version": "1.21.4"},
        {"uid": "net.fabricmc.fabric-loader", "version": "0.16.9"}]})");
    auto game = prism / "instances/Survival/.minecraft";
    root.write(game / "options.txt", "fov:0.5\n");
    root.write(game / "mods/sodium.jar", "jar");
    root.write(game / "saves/World/level.dat", "level");
    root.write(root.path() / "outside/secret.txt", "keys");
    fs::create_directory_symlink(root.path() / "outside", game / "shared-configs");
    fs::create_symlink("sodium.jar", game / "mods/again.jar");
    root.write(prism / "instances/Bare/instance.cfg", "name=Bare\n");
    root.write(prism / "instances/Bare/.minecraft/options.txt", "");
    // ATLauncher keeps one called Survival too, and one whose loader Varneth doesn't know.
    auto atlauncher = root.home() / ".local/share/ATLauncher/instances";
    root.write(atlauncher / "Survival/instance.json", R"({"id": "1.20.1", "launcher": {"name": "Survival"}})");
    root.write(atlauncher / "Old/instance.json",
               R"({"id": "1.20.1", "launcher": {"name": "Old", "loaderVersion": {"type": "LiteLoader", "version": "1.20.1-a"}}})");
    auto before = tree_of(prism);

    auto listed = launcher({"instance", "others", "--folder", prism.string()});
    EXPECT_NE(listed.stdout_text.find("Survival  (Prism Launcher, Minecraft 1.21.4 with fabric 0.16.9)\n"),
              std::string::npos)
        << listed.stdout_text;

    auto copy_home = root.varneth_home() / "instances" / "survival";
    struct Case {
        std::string name;
        std::vector<std::string> args;
        int status;
        std::string out;
        std::string err;
    };
    for (auto const& each : std::vector<Case>{
             {"another letter case", {"survival", "--folder", prism.string()}, 1, "",
              "error: No other launcher has an instance called survival: varneth-launcher instance others\n"},
             {"two launchers", {"Survival"}, 1, "",
              "error: More than one launcher has an instance called Survival: say which with --folder.\n"},
             {"no version recorded", {"Bare", "--folder", prism.string()}, 1, "",
              "error: Prism Launcher doesn't say which Minecraft version Bare plays here: name it with --minecraft.\n"},
             {"one folder", {"Survival", "--folder", prism.string()}, 0,
              "  Survival (survival)  Minecraft 1.21.4 (Java Edition) with Fabric 0.16.9\n    " + copy_home.string() + "\n",
              "warning: " + (game / "mods/again.jar").string() + " is a link: not copied.\nwarning: " +
                  (game / "shared-configs").string() + " is a link: not copied.\n"},
             {"the name is taken", {"Survival", "--folder", prism.string()}, 1, "",
              "error: There is already an instance called Survival. Choose another name. (`--as NAME`)\n"},
             {"a loader Varneth doesn't know", {"Old", "--folder", atlauncher.string()}, 0,
              "liteloader 1.20.1-a isn't installed for it yet: its mods are copied and wait for it.\n  Old (old)  "
              "Minecraft 1.20.1 (Java Edition)\n    " +
                  (root.varneth_home() / "instances/old").string() + "\n",
              ""},
         }) {
        SCOPED_TRACE(each.name);
        std::vector<std::string> args{"instance", "copy-from"};
        args.insert(args.end(), each.args.begin(), each.args.end());
        auto run = launcher(args);
        EXPECT_EQ(run.status.code, each.status);
        EXPECT_EQ(run.stdout_text, each.out);
        // Links are named in the order the folders are read.
        EXPECT_EQ(sorted_lines(run.stderr_text), sorted_lines(each.err));
    }

    EXPECT_EQ(base::read_whole_file(copy_home / "options.txt").value(), "fov:0.5\n");
    EXPECT_EQ(base::read_whole_file(copy_home / "mods/sodium.jar").value(), "jar");
    EXPECT_EQ(base::read_whole_file(copy_home / "saves/World/level.dat").value(), "level");
    EXPECT_FALSE(fs::exists(fs::symlink_status(copy_home / "mods/again.jar")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(copy_home / "shared-configs")));
    EXPECT_EQ(tree_of(prism), before);

    auto renamed = launcher({"--json", "instance", "copy-from", "Survival", "--folder", prism.string(), "--as", "Y"});
    ASSERT_EQ(renamed.status.code, 0) << renamed.stderr_text;
    auto json = nlohmann::ordered_json::parse(renamed.stdout_text);
    EXPECT_EQ(json["name"], "Y");
    EXPECT_EQ(json["java"]["loader"], nlohmann::ordered_json::parse(R"({"kind":"fabric","version":"0.16.9"})"));
    auto bare = launcher({"instance", "copy-from", "Bare", "--folder", prism.string(), "--minecraft", "latest"});
    EXPECT_EQ(bare.status.code, 0) << bare.stderr_text;
    auto list = launcher({"instance", "list"}).stdout_text;
    EXPECT_NE(list.find("  Survival (survival)  Minecraft 1.21.4 (Java Edition) with Fabric 0.16.9\n"), std::string::npos)
        << list;
    EXPECT_NE(list.find("  Bare (bare)  Minecraft 1.21.4 (Java Edition)\n"), std::string::npos) << list;
}

// A copy that fails half-way leaves no instance and no folder behind.
TEST(InstanceCopyFrom, FailedCopyLeavesNothing) {
    TempRoot root;
    MojangList mojang(root);
    auto other = root.path() / "mmc/instances/Piped";
    root.write(other / "instance.cfg", "name=Piped\n");
    root.write(other / "mmc-pack.json", R"({"components": [{"uid": "net.minecraft", "version": "1.20.1"}]})");
    root.write(other / ".minecraft/options.txt", "");
    // A file whose copy, under the new instance's longer folder name, is past the longest
    // path the system takes: the copy fails after it has begun.
    auto deep = other / ".minecraft";
    std::size_t const length = PATH_MAX - 1 - 8;  // the file's path; its copy's is some 16 longer
    while (deep.string().size() < length - 1 - NAME_MAX) deep /= std::string(200, 'd');
    auto file = deep / std::string(length - deep.string().size() - 1, 'f');
    root.write(file, "");
    auto run = launcher({"instance", "copy-from", "Piped", "--folder", (root.path() / "mmc").string()});
    EXPECT_EQ(run.status.code, 1);
    EXPECT_TRUE(run.stderr_text.starts_with("error: Could not copy " + (other / ".minecraft").string() + ": "))
        << run.stderr_text;
    EXPECT_TRUE(run.stderr_text.ends_with(": File name too long\n")) << run.stderr_text;
    EXPECT_EQ(launcher({"instance", "list"}).stdout_text.find("Piped"), std::string::npos);
    EXPECT_FALSE(fs::exists(root.varneth_home() / "instances" / "piped"));
}

TEST(InstanceImport, RoutesByKind) {
    TempRoot root;
    root.env().set("VARNETH_LAUNCHER_TRASH", (root.path() / "trash").string());
    testing::make_zip(root.path() / "pack.zip", {{"pack.mcmeta", "{}"}, {"data/x/tags/a.json", "{}"}});
    testing::make_zip(root.path() / "look.zip", {{"pack.mcmeta", "{}"}, {"assets/x/a.png", ""}});
    // The first command makes the launcher's own files; what follows must change nothing.
    ASSERT_EQ(launcher({"instance", "list"}).status.code, 0);
    auto before = tree_of(root.path());
    struct Case {
        std::string name;
        std::vector<std::string> args;
        std::string err;
    };
    for (auto const& each : std::vector<Case>{
             {"a data pack", {"pack.zip"},
              "error: pack.zip is a data pack: put it into a world with varneth-launcher worlds datapack-add <world> "
              "<file>\n"},
             {"a data pack with --json", {"pack.zip"},
              "error: pack.zip is a data pack: put it into a world with varneth-launcher worlds datapack-add <world> "
              "<file>\n"},
             {"a Java road, unclassified", {"pack.zip", "--java"},
              "error: It has no modrinth.index.json: not a .mrpack.\n"},
             {"a resource pack into a missing instance", {"look.zip", "--instance", "nowhere"},
              "error: No instance nowhere: varneth-launcher instance list shows them\n"},
         }) {
        SCOPED_TRACE(each.name);
        std::vector<std::string> args{"instance", "import"};
        if (each.name.ends_with("--json")) args.insert(args.begin(), "--json");
        args.insert(args.end(), each.args.begin(), each.args.end());
        auto run = base::run_capture({.program = testing::built_program("varneth-launcher"),
                                      .args = args,
                                      .cwd = root.path()})
                       .value();
        EXPECT_EQ(run.status.code, 1);
        EXPECT_EQ(run.stdout_text, "");
        EXPECT_EQ(run.stderr_text, each.err);
        EXPECT_EQ(tree_of(root.path()), before);
    }
    // A resource pack goes into the selected instance, the same line with --json.
    auto added = launcher({"--json", "instance", "import", (root.path() / "look.zip").string()});
    EXPECT_EQ(added.stdout_text, "Added look.zip to Varneth: turn it on with varneth-launcher packs on\n")
        << added.stderr_text;
    EXPECT_TRUE(fs::exists(root.varneth_home() / "resourcepacks/look.zip"));
}

// A zip of a game folder becomes a new instance of the file's name, with only the game
// folder's own files; one that can't be laid out leaves no instance behind.
TEST(InstanceImport, ASharedInstanceBecomesAnInstance) {
    TempRoot root;
    root.env().set("VARNETH_LAUNCHER_TRASH", (root.path() / "trash").string());
    testing::make_zip_entries(root.path() / "Shared World.zip", {{"options.txt", "fov:0.5\n"},
                                                                 {"saves/World/level.dat", "level"},
                                                                 {"config/look.toml", "a = 1"},
                                                                 {"config/elsewhere", "/etc/passwd", 0120777},
                                                                 {"mod-browser.json", "{}"},
                                                                 {"notes/readme.txt", "not a game file"}});
    testing::make_zip(root.path() / "broken.zip", {{"saves/World", "a file"}, {"saves/World/level.dat", "level"}});
    auto shared = root.varneth_home() / "instances" / "shared-world";
    auto json = launcher({"--json", "instance", "import", (root.path() / "Shared World.zip").string()});
    ASSERT_EQ(json.status.code, 0) << json.stderr_text;
    auto object = nlohmann::ordered_json::parse(json.stdout_text);
    EXPECT_EQ(object["name"], "Shared World");
    EXPECT_EQ(object["home"], shared.string());
    EXPECT_EQ(object["selected"], false);
    EXPECT_EQ(base::read_whole_file(shared / "options.txt").value(), "fov:0.5\n");
    EXPECT_EQ(base::read_whole_file(shared / "saves/World/level.dat").value(), "level");
    EXPECT_EQ(base::read_whole_file(shared / "config/look.toml").value(), "a = 1");
    EXPECT_FALSE(fs::exists(fs::symlink_status(shared / "config/elsewhere")));
    EXPECT_FALSE(fs::exists(shared / "mod-browser.json"));
    EXPECT_FALSE(fs::exists(shared / "notes"));
    auto listed = launcher({"instance", "list"}).stdout_text;
    EXPECT_NE(listed.find("  Shared World (shared-world)\n"), std::string::npos) << listed;

    // The same file again: its name is taken; a zip that can't be laid out leaves nothing.
    auto again = launcher({"instance", "import", (root.path() / "Shared World.zip").string()});
    EXPECT_EQ(again.status.code, 1);
    EXPECT_EQ(again.stderr_text,
              "error: There is already an instance called Shared World. Choose another name. (`--name NAME`)\n");
    auto named = launcher({"instance", "import", (root.path() / "Shared World.zip").string(), "--name", "Second"});
    ASSERT_EQ(named.status.code, 0) << named.stderr_text;
    auto second = root.varneth_home() / "instances" / "second";
    EXPECT_EQ(base::read_whole_file(second / "options.txt").value(), "fov:0.5\n");
    auto taken = launcher({"instance", "import", (root.path() / "Shared World.zip").string(), "--name", "second"});
    EXPECT_EQ(taken.stderr_text, "error: There is already an instance called second. Choose another name. (`--name NAME`)\n");
    // A pack goes into an instance: it has no name of its own to take.
    testing::make_zip(root.path() / "look.zip", {{"pack.mcmeta", R"({"pack": {"pack_format": 34}})"}});
    auto pack = launcher({"instance", "import", (root.path() / "look.zip").string(), "--name", "Look"});
    EXPECT_EQ(pack.status.code, 1);
    EXPECT_EQ(pack.stderr_text,
              "error: " + (root.path() / "look.zip").string() + " doesn't become an instance of its own, so it takes no --name.\n");
    listed = launcher({"instance", "list"}).stdout_text;
    auto broken = launcher({"instance", "import", (root.path() / "broken.zip").string()});
    EXPECT_EQ(broken.status.code, 1);
    EXPECT_EQ(broken.stdout_text, "");
    EXPECT_FALSE(fs::exists(root.varneth_home() / "instances" / "broken"));
    EXPECT_EQ(launcher({"instance", "list"}).stdout_text, listed);
}

TEST(InstanceImport, AJavaPackBecomesAJavaInstance) {
    TempRoot root;
    MojangList mojang(root);
    root.env().set("VARNETH_LAUNCHER_TRASH", (root.path() / "trash").string());
    auto index = [](std::string const& minecraft, std::string const& files) {
        return R"({"formatVersion": 1, "game": "minecraft", "versionId": "1", "name": "Fabric Days", "files": )" + files +
               R"(, "dependencies": {"minecraft": ")" + minecraft + R"(", "fabric-loader": "0.16.9"}})";
    };
    testing::make_zip(root.path() / "good.mrpack",
                      {{"modrinth.index.json", index("1.21.4", "[]")}, {"overrides/mods/own.jar", "jar"}});
    testing::make_zip(root.path() / "unknown.mrpack", {{"modrinth.index.json", index("0.1", "[]")}});
    testing::make_zip(root.path() / "bad.mrpack",
                      {{"modrinth.index.json",
                        index("1.21.4", R"([{"path": "../x.jar", "hashes": {"sha512": "00"}, "downloads": ["https://x"]}])")}});
    auto before = launcher({"instance", "list"}).stdout_text;
    auto home = root.varneth_home() / "instances" / "fabric-days";

    struct Case {
        std::string file;
        std::string err;
    };
    for (auto const& each : std::vector<Case>{
             // Mojang's list is asked before anything is made.
             {"unknown.mrpack", "error: Mojang's version list has no Minecraft 0.1\n"},
             // The instance was made, then the pack failed: it goes again.
             {"bad.mrpack", "error: ../x.jar isn't a place a pack may write to.\n"},
         }) {
        SCOPED_TRACE(each.file);
        auto run = launcher({"instance", "import", (root.path() / each.file).string(), "--java"});
        EXPECT_EQ(run.status.code, 1);
        EXPECT_EQ(run.stderr_text, each.err);
        EXPECT_EQ(launcher({"instance", "list"}).stdout_text, before);
        EXPECT_FALSE(fs::exists(home));
        // The instance made for the import never held the user's files: it is deleted,
        // not sent to the Trash.
        EXPECT_TRUE(!fs::exists(root.path() / "trash") || fs::is_empty(root.path() / "trash"));
    }

    auto made = launcher({"instance", "import", (root.path() / "good.mrpack").string(), "--java"});
    ASSERT_EQ(made.status.code, 0) << made.stderr_text;
    EXPECT_EQ(made.stdout_text, "Made the Java instance Fabric Days in " + home.string() +
                                    ": varneth-launcher play --instance \"Fabric Days\"\n");
    EXPECT_EQ(base::read_whole_file(home / "mods/own.jar").value(), "jar");
    auto listed = nlohmann::json::parse(launcher({"--json", "instance", "list"}).stdout_text);
    auto shown = std::find_if(listed.begin(), listed.end(), [](auto const& each) { return each["id"] == "fabric-days"; });
    ASSERT_NE(shown, listed.end());
    EXPECT_EQ((*shown)["java"]["minecraft"], "1.21.4");
    EXPECT_EQ((*shown)["java"]["loader"]["version"], "0.16.9");

    // The pack's name is taken now (by an instance, or a port of the same pack): the
    // next import of it takes the first free name.
    auto again = launcher({"instance", "import", (root.path() / "good.mrpack").string(), "--java"});
    ASSERT_EQ(again.status.code, 0) << again.stderr_text;
    EXPECT_EQ(again.stdout_text, "Made the Java instance Fabric Days (2) in " +
                                     (root.varneth_home() / "instances" / "fabric-days-2").string() +
                                     ": varneth-launcher play --instance \"Fabric Days (2)\"\n");
}

// One entry of a zip archive, read whole; empty when it isn't there.
std::string zip_entry(fs::path const& archive_path, std::string const& name) {
    int code = 0;
    zip_t* archive = zip_open(archive_path.c_str(), ZIP_RDONLY, &code);
    EXPECT_NE(archive, nullptr) << archive_path;
    if (archive == nullptr) return {};
    std::string bytes;
    zip_stat_t stat;
    if (zip_stat(archive, name.c_str(), 0, &stat) == 0) {
        bytes.resize(stat.size);
        zip_file_t* file = zip_fopen(archive, name.c_str(), 0);
        zip_fread(file, bytes.data(), stat.size);
        zip_fclose(file);
    }
    zip_discard(archive);
    return bytes;
}

// A Java Fabric instance with mods from Modrinth and one of the player's own: its
// export names its game, loader and Modrinth mods, carries the own jar, and imported
// back with --java (under a name of the user's) plays the same game with the same mods.
TEST(InstanceExport, AJavaInstanceImportsBackAsTheSameGame) {
    TempRoot root;
    MojangList mojang(root);
    testing::FakeModrinth modrinth;
    modrinth.point_endpoints(root.env());
    auto java_mod = [](std::string const& id) {
        return testing::FakeProject{
            .id = id, .slug = id, .title = id, .type = "mod",
            .versions = {testing::FakeVersion{.id = id + "-v", .number = "1.0", .game_versions = {"1.21.4"},
                                              .loaders = {"fabric"},
                                              .files = {testing::FakeFile{.name = id + ".jar", .bytes = "jar " + id}}}}};
    };
    modrinth.add_project(java_mod("sodium"));
    modrinth.add_project(java_mod("lithium"));
    root.write("launcher/instances.json", R"({"instances": {"mc": {"name": "MC", "java": {"minecraft": "1.21.4",
        "loader": {"kind": "fabric", "version": "0.16.9"}}}}})");
    auto home = root.varneth_home() / "instances/mc";
    root.write(home / "options.txt", "fov:70\n");
    root.write(home / "mods/own.jar", "own jar");
    for (auto const* mod : {"sodium", "lithium"}) {
        auto installed = launcher({"mods", "install", mod, "--instance", "MC"});
        ASSERT_EQ(installed.status.code, 0) << installed.stderr_text;
    }

    auto pack = root.path() / "mc.mrpack";
    auto exported = launcher({"instance", "export", "MC", "--out", pack.string()});
    ASSERT_EQ(exported.status.code, 0) << exported.stderr_text;
    EXPECT_EQ(exported.stdout_text,
              "Exported MC to " + pack.string() + ": 2 files, 2 listed by their Modrinth download.\n");
    auto index = nlohmann::ordered_json::parse(zip_entry(pack, "modrinth.index.json"));
    EXPECT_EQ(index["dependencies"], nlohmann::ordered_json::parse(R"({"minecraft": "1.21.4", "fabric-loader": "0.16.9"})"));
    ASSERT_EQ(index["files"].size(), 2u) << index.dump();
    auto const& listed = index["files"][0];
    EXPECT_EQ(listed["path"], "mods/sodium.jar");
    EXPECT_EQ(listed["hashes"]["sha512"], base::digest_hex(base::DigestKind::Sha512, "jar sodium"));
    EXPECT_TRUE(listed["hashes"].contains("sha1"));
    EXPECT_EQ(listed["env"], nlohmann::ordered_json::parse(R"({"client": "required", "server": "optional"})"));
    EXPECT_EQ(listed["downloads"], nlohmann::ordered_json::array({modrinth.file_url("sodium", "sodium-v", "sodium.jar")}));
    EXPECT_EQ(listed["fileSize"], 10u);
    EXPECT_EQ(zip_entry(pack, "overrides/mods/own.jar"), "own jar");
    EXPECT_EQ(zip_entry(pack, "overrides/mods/sodium.jar"), "");

    auto made = launcher({"--json", "instance", "import", pack.string(), "--java", "--name", "MC Again"});
    ASSERT_EQ(made.status.code, 0) << made.stderr_text;
    auto again = nlohmann::ordered_json::parse(made.stdout_text);
    EXPECT_EQ(again["name"], "MC Again");
    EXPECT_EQ(again["java"]["minecraft"], "1.21.4");
    EXPECT_EQ(again["java"]["loader"], nlohmann::ordered_json::parse(R"({"kind": "fabric", "version": "0.16.9"})"));
    fs::path copy = again["home"].get<std::string>();
    auto mods_of = [](fs::path const& folder) {
        std::map<std::string, std::string> mods;
        for (auto const& entry : fs::directory_iterator(folder / "mods")) {
            mods[entry.path().filename()] = base::read_whole_file(entry.path()).value();
        }
        return mods;
    };
    EXPECT_EQ(mods_of(copy), mods_of(home));
    EXPECT_EQ(mods_of(copy).size(), 3u);
    EXPECT_EQ(base::read_whole_file(copy / "options.txt").value(), "fov:70\n");
}

// One call of a tool of `varneth-launcher mcp`, as an agent's client makes it, the
// session closing after it: the text of its answer.
std::string mcp_tool_text(std::string const& name, nlohmann::ordered_json arguments) {
    nlohmann::ordered_json request = {{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/call"},
                                      {"params", {{"name", name}, {"arguments", std::move(arguments)}}}};
    auto run = base::run_capture({.program = "/bin/sh",
                                  .args = {"-c", R"(printf '%s\n' "$1" | "$0" mcp)",
                                           testing::built_program("varneth-launcher").string(), request.dump()}})
                   .value();
    auto answer = nlohmann::ordered_json::parse(run.stdout_text);
    EXPECT_FALSE(answer["result"]["isError"].get<bool>()) << run.stdout_text;
    return answer["result"]["content"][0]["text"].get<std::string>();
}

// A Java instance whose mods came from the browser, with what they need, exported and
// imported back under another name: the import is the browser's as the original is,
// so every command reads it alike, and its own export lists the same downloads.
TEST(InstanceExport, AJavaPackImportedBackKeepsWhatTheBrowserKnew) {
    TempRoot root;
    MojangList mojang(root);
    testing::FakeModrinth modrinth;
    modrinth.point_endpoints(root.env());
    auto java_mod = [](std::string const& id, std::string title, std::vector<std::string> needs) {
        return testing::FakeProject{
            .id = id, .slug = id, .title = std::move(title), .type = "mod",
            .versions = {testing::FakeVersion{.id = id + "-v", .number = "1.0", .game_versions = {"1.21.4"},
                                              .loaders = {"fabric"},
                                              .files = {testing::FakeFile{.name = id + ".jar", .bytes = "jar " + id}},
                                              .requires_projects = std::move(needs)}}};
    };
    modrinth.add_project(java_mod("fabric-api", "Fabric Core API", {}));
    modrinth.add_project(java_mod("copper-pipes", "Copper Pipes", {"fabric-api"}));
    modrinth.add_project(java_mod("pipe-addons", "Pipe Addons", {"copper-pipes", "fabric-api"}));
    testing::make_zip(root.path() / "glass.zip", {{"pack.mcmeta", R"({"pack": {"description": "Glass"}})"}});
    modrinth.add_project(testing::FakeProject{
        .id = "java-glass", .slug = "java-glass", .title = "Java Glass", .type = "resourcepack",
        .versions = {testing::FakeVersion{
            .id = "jg1", .number = "1.0", .game_versions = {"1.21.4"}, .loaders = {"minecraft"},
            .files = {testing::FakeFile{.name = "Java Glass.zip",
                                        .bytes = base::read_whole_file(root.path() / "glass.zip").value()}}}}});
    root.write("launcher/instances.json", R"({"instances": {"mod-box": {"name": "Mod Box", "java": {
        "minecraft": "1.21.4", "loader": {"kind": "fabric", "version": "0.16.9"}}}}})");
    auto home = root.varneth_home() / "instances/mod-box";
    root.write(home / "options.txt", "fov:70\n");
    auto in = [](std::vector<std::string> args, std::string const& instance) {
        args.insert(args.end(), {"--instance", instance});
        return launcher(std::move(args));
    };
    for (auto const* project : {"pipe-addons", "java-glass"}) {
        auto installed = in({"mods", "install", project}, "Mod Box");
        ASSERT_EQ(installed.status.code, 0) << installed.stderr_text;
    }
    auto index_files = [](fs::path const& pack) {
        return nlohmann::ordered_json::parse(zip_entry(pack, "modrinth.index.json"))["files"];
    };
    auto pack = root.path() / "modbox.mrpack";
    auto exported = launcher({"instance", "export", "Mod Box", "--out", pack.string()});
    ASSERT_EQ(exported.status.code, 0) << exported.stderr_text;
    EXPECT_EQ(exported.stdout_text,
              "Exported Mod Box to " + pack.string() + ": 1 files, 4 listed by their Modrinth download.\n");
    auto listed = index_files(pack);
    ASSERT_EQ(listed.size(), 4u);
    // What came in only because another mod needs it is marked so.
    EXPECT_EQ(listed[0]["dependency"], true);
    EXPECT_FALSE(listed[2].contains("dependency"));

    auto made = launcher({"instance", "import", pack.string(), "--java", "--name", "Mod Box Two"});
    ASSERT_EQ(made.status.code, 0) << made.stderr_text;
    EXPECT_EQ(made.stderr_text, "");

    // Read alike, in text and JSON: the same records, each on or off as the game meets it
    // (the resource pack no option chose is off in both forms).
    auto text = in({"mods", "list"}, "Mod Box");
    EXPECT_NE(text.stdout_text.find("Java Glass (off)  1.0  (Modrinth, java-glass)\n"), std::string::npos)
        << text.stdout_text;
    EXPECT_NE(text.stdout_text.find("Copper Pipes  1.0  (Modrinth, copper-pipes)\n"), std::string::npos)
        << text.stdout_text;
    EXPECT_NE(text.stdout_text.find("Needed by another mod or pack: "), std::string::npos) << text.stdout_text;
    EXPECT_EQ(in({"mods", "list"}, "Mod Box Two").stdout_text, text.stdout_text);
    auto rows = nlohmann::ordered_json::parse(in({"--json", "mods", "list"}, "Mod Box").stdout_text);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[3]["state"], "off");
    EXPECT_EQ(nlohmann::ordered_json::parse(in({"--json", "mods", "list"}, "Mod Box Two").stdout_text), rows);

    // Its own export lists the same downloads.
    auto again = root.path() / "modbox-two.mrpack";
    auto reexported = launcher({"instance", "export", "Mod Box Two", "--out", again.string()});
    ASSERT_EQ(reexported.status.code, 0) << reexported.stderr_text;
    EXPECT_EQ(index_files(again), listed);

    // An agent's install answers with the list's own rows; the dependency already there
    // is the browser's.
    auto answered = nlohmann::ordered_json::parse(
        mcp_tool_text("mods_install", {{"project", "copper-pipes"}, {"instance", "Mod Box Two"}}));
    EXPECT_EQ(answered, nlohmann::ordered_json::array({rows[0], rows[1]}));

    // Each command says once what became of each entry.
    auto two = root.varneth_home() / "instances/mod-box-two";
    auto sum = [](std::string const& bytes) { return "SHA-512:" + base::digest_hex(base::DigestKind::Sha512, bytes); };
    auto addons = in({"mods", "install", "pipe-addons"}, "Mod Box Two");
    EXPECT_EQ(addons.stdout_text, "Fabric Core API 1.0: already installed (mods/fabric-api.jar).\n"
                                  "Copper Pipes 1.0: already installed (mods/copper-pipes.jar).\n"
                                  "Pipe Addons 1.0: already installed (mods/pipe-addons.jar).\n");
    fs::remove(two / "mods/copper-pipes.jar");
    auto updated = in({"mods", "update"}, "Mod Box Two");
    EXPECT_EQ(updated.status.code, 0) << updated.stderr_text;
    EXPECT_EQ(updated.stdout_text, "Fabric Core API 1.0: up to date.\nCopper Pipes 1.0: mods/copper-pipes.jar\n"
                                   "Pipe Addons 1.0: up to date.\nJava Glass 1.0: up to date.\n");
    EXPECT_EQ(base::read_whole_file(two / "mods/copper-pipes.jar").value(), "jar copper-pipes");
    auto removed = in({"mods", "remove", "copper-pipes"}, "Mod Box Two");
    EXPECT_EQ(removed.stdout_text, "Removed Copper Pipes (mods/copper-pipes.jar).\n");
    EXPECT_FALSE(fs::exists(two / "mods/copper-pipes.jar"));
    auto back = in({"mods", "install", "copper-pipes"}, "Mod Box Two");
    EXPECT_EQ(back.stdout_text, "Fabric Core API 1.0: already installed (mods/fabric-api.jar).\n"
                                "Copper Pipes 1.0: mods/copper-pipes.jar (" + sum("jar copper-pipes") + ")\n");
}

// Each entry of a pack an import leaves out is named on standard error with why, on the
// road to a Java instance and to a Varneth one; the rest of the pack comes in.
TEST(InstanceImport, EachEntryLeftOutIsNamed) {
    TempRoot root;
    MojangList mojang(root);
    struct Row {
        testing::ZipEntry entry;
        // The line after "warning: " on each road; empty where the entry comes in.
        std::string java;
        std::string shared;
    };
    Row const rows[] = {
        {{"overrides/../../escaped-override.txt", "out"},
         "overrides/../../escaped-override.txt is no plain path inside the game folder: not imported.",
         "overrides/../../escaped-override.txt is no plain path inside the game folder: not imported."},
        {{"overrides/mod-browser.json", R"({"entries": []})"},
         "overrides/mod-browser.json would replace the launcher's list of what the browser installed: not imported.",
         "overrides/mod-browser.json would replace the launcher's list of what the browser installed: not imported."},
        {{"overrides/config/etc-link", "/etc", 0120777u}, "overrides/config/etc-link is a link: not imported.",
         "overrides/config/etc-link is a link: not imported."},
        {{"overrides/mods/own.jar", "jar"}, "", "overrides/mods/own.jar is no file of a Varneth game folder: not imported."},
        {{"notes.txt", "read me"}, "notes.txt is outside the pack's overrides: not imported.",
         "notes.txt is outside the pack's overrides: not imported."},
        {{"overrides/config/", ""}, "", ""},
        {{"overrides/config/a.cfg", "config"}, "", ""},
        {{"client-overrides/./options.txt", "client"},
         "client-overrides/./options.txt is no plain path inside the game folder: not imported.",
         "client-overrides/./options.txt is no plain path inside the game folder: not imported."},
    };
    nlohmann::ordered_json index = {
        {"formatVersion", 1}, {"game", "minecraft"}, {"versionId", "1"}, {"name", "Leftovers"},
        {"files",
         {{{"path", "mods/server.jar"},
           {"hashes", {{"sha512", std::string(128, '0')}}},
           {"env", {{"client", "unsupported"}, {"server", "required"}}},
           {"downloads", {"https://cdn.modrinth.com/data/p/versions/v/server.jar"}},
           {"fileSize", 3}}}},
        {"dependencies", {{"minecraft", "1.21.4"}}}};
    std::vector<testing::ZipEntry> entries{{"modrinth.index.json", index.dump()}};
    std::string java = "warning: mods/server.jar is for servers only: not imported.\n";
    std::string shared = java;
    for (auto const& row : rows) {
        entries.push_back(row.entry);
        if (!row.java.empty()) java += "warning: " + row.java + "\n";
        if (!row.shared.empty()) shared += "warning: " + row.shared + "\n";
    }
    auto pack = root.path() / "leftovers.mrpack";
    testing::make_zip_entries(pack, entries);
    struct Road {
        std::vector<std::string> args;
        std::string err;
        fs::path home;
    } const roads[] = {
        {{"instance", "import", pack.string(), "--java"}, java, root.varneth_home() / "instances/leftovers"},
        {{"instance", "import", pack.string(), "--name", "Shared"}, shared, root.varneth_home() / "instances/shared"},
    };
    for (auto const& road : roads) {
        SCOPED_TRACE(road.args.back());
        auto run = launcher(road.args);
        EXPECT_EQ(run.status.code, 0) << run.stderr_text;
        EXPECT_EQ(run.stderr_text, road.err);
        EXPECT_EQ(base::read_whole_file(road.home / "config/a.cfg").value(), "config");
        EXPECT_FALSE(fs::exists(road.home / "mod-browser.json"));
        EXPECT_FALSE(fs::exists(road.home / "config/etc-link"));
    }
    EXPECT_FALSE(fs::exists(root.varneth_home() / "escaped-override.txt"));
}

// An export with nothing in it names what is missing: an instance with only mods has
// something to share, one with only a world nobody picked is told to pick one.
TEST(InstanceExport, TheRefusalNamesWhatIsMissing) {
    TempRoot root;
    root.write("launcher/instances.json", R"({"instances": {
        "mods": {"name": "Only Mods", "java": {"minecraft": "1.21.4", "loader": {"kind": "fabric", "version": "0.16.9"}}},
        "world": {"name": "Only A World", "java": {"minecraft": "1.21.4"}},
        "bare": {"name": "Bare", "java": {"minecraft": "1.21.4"}}}})");
    root.write(root.varneth_home() / "instances/mods/mods/a.jar", "a");
    root.write(root.varneth_home() / "instances/mods/mods/b.jar", "b");
    root.write(root.varneth_home() / "instances/world/saves/World/level.dat", "level");
    fs::create_directories(root.varneth_home() / "instances/bare");
    struct Case {
        std::string instance;
        int status;
        std::string err;
    };
    for (auto const& each : std::vector<Case>{
             {"Only Mods", 0, ""},
             {"Only A World", 1,
              "error: Only A World has no settings, packs or mods to share, and no world was picked.\n"},
             {"Bare", 1, "error: Bare has nothing to share yet: no settings, packs, mods or worlds.\n"},
         }) {
        SCOPED_TRACE(each.instance);
        auto out = root.path() / (each.instance + ".zip");
        auto run = launcher({"instance", "export", each.instance, "--format", "zip", "--out", out.string()});
        EXPECT_EQ(run.status.code, each.status);
        EXPECT_EQ(run.stderr_text, each.err);
        EXPECT_EQ(fs::exists(out), each.status == 0);
    }
    EXPECT_EQ(zip_entry(root.path() / "Only Mods.zip", "mods/b.jar"), "b");
}

// SIGTERM or Ctrl-C while an export or a backup writes leaves nothing partial, under
// any name, beside where it was going. A sparse file of gibibytes of zeros keeps the
// writing going long enough to be cut off.
TEST(InstanceExport, ASignalMidWriteLeavesNothing) {
    TempRoot root;
    auto home = root.varneth_home();
    root.write(home / "saves/World/level.dat", "level");
    fs::resize_file(root.write(home / "config/zeros.bin", ""), std::uint64_t{8} << 30);
    fs::resize_file(root.write(home / "saves/World/region/r.0.0.mca", ""), std::uint64_t{8} << 30);
    struct Case {
        std::string what;
        std::vector<std::string> args;
        fs::path folder;
    };
    auto shared = root.path() / "share";
    std::vector<Case> const cases = {
        {"export", {"instance", "export", "varneth", "--out", (shared / "big.mrpack").string()}, shared},
        {"backup", {"worlds", "backup", "World"}, home / "backups"},
    };
    for (auto const& each : cases) {
        for (int signal : {SIGTERM, SIGINT}) {
            SCOPED_TRACE(each.what + " " + std::to_string(signal));
            // Each run starts from an empty folder: what one left is not taken for the next's.
            fs::remove_all(each.folder);
            auto run = base::spawn({.program = testing::built_program("varneth-launcher"), .args = each.args,
                                    .stdin_ = base::Stdio::Null, .stdout_ = base::Stdio::Null,
                                    .stderr_ = base::Stdio::Null});
            ASSERT_TRUE(run) << run.error();
            // Under way: something is being written in the folder.
            auto writing = [&] {
                std::error_code none_yet;
                for (auto const& entry : fs::directory_iterator(each.folder, none_yet)) {
                    std::error_code gone;
                    if (entry.file_size(gone) > 0) return true;
                }
                return false;
            };
            while (!writing()) {
                ASSERT_FALSE(run->try_wait().value()) << "it ended before it wrote";
                ::usleep(5'000);
            }
            ASSERT_EQ(::kill(run->pid(), signal), 0);
            auto status = run->wait();
            ASSERT_TRUE(status) << status.error();
            EXPECT_EQ(status->code, 128 + signal);
            std::vector<std::string> left;
            for (auto const& entry : fs::directory_iterator(each.folder)) left.push_back(entry.path().filename());
            EXPECT_EQ(left, std::vector<std::string>{});
        }
    }
}

// A FIFO inside an instance (options, packs, a world) is passed over with a word, and
// the export and the backup finish rather than wait on it for ever; one named like a
// data pack is no data pack the world lists.
TEST(InstanceExport, AFifoInsideDoesNotStopIt) {
    TempRoot root;
    auto home = root.varneth_home();
    root.write(home / "saves/World/level.dat", "level");
    root.write(home / "resourcepacks/look.zip", "pack");
    for (auto const* fifo : {"options.txt", "resourcepacks/pipe", "saves/World/datapacks/d.zip", "saves/World/pipe"}) {
        fs::create_directories((home / fifo).parent_path());
        ASSERT_EQ(::mkfifo((home / fifo).c_str(), 0644), 0) << fifo;
    }
    auto out = root.path() / "w.zip";
    auto exported = launcher({"instance", "export", "varneth", "--format", "zip", "--world", "World", "--out", out.string()});
    EXPECT_EQ(exported.status.code, 0) << exported.stderr_text;
    EXPECT_EQ(exported.stderr_text, "warning: options.txt is not a file or a folder: left out.\n"
                                    "warning: resourcepacks/pipe is not a file or a folder: left out.\n"
                                    "warning: saves/World/datapacks/d.zip is not a file or a folder: left out.\n"
                                    "warning: saves/World/pipe is not a file or a folder: left out.\n");
    EXPECT_EQ(zip_entry(out, "resourcepacks/look.zip"), "pack");
    EXPECT_EQ(zip_entry(out, "saves/World/level.dat"), "level");
    auto backup = launcher({"worlds", "backup", "World"});
    EXPECT_EQ(backup.status.code, 0) << backup.stderr_text;
    EXPECT_EQ(sorted_lines(backup.stderr_text), (std::vector<std::string>{
                            "warning: " + (home / "saves/World/datapacks/d.zip").string() + " is not a file or a folder: left out.",
                            "warning: " + (home / "saves/World/pipe").string() + " is not a file or a folder: left out.",
                        }));
    auto packs = launcher({"worlds", "datapack-list", "World"});
    EXPECT_EQ(packs.stdout_text, "No data packs in World\n") << packs.stderr_text;
}

// Zip bombs of each shape, on each road that unpacks a pack or an instance: refused by
// what their headers declare, before anything of them is written or the network is
// asked, with the sentence that says which. Their gibibytes are never written, here or by the launcher.
TEST(InstanceImport, BombsAreRefusedBeforeAnythingIsWritten) {
    TempRoot root;
    MojangList mojang(root);
    constexpr std::uint64_t k_gib = std::uint64_t{1} << 30;
    auto const index = R"({"formatVersion": 1, "game": "minecraft", "versionId": "1", "name": "Bomb", "files": [],
        "dependencies": {"minecraft": "1.21.4"}})";
    std::vector<testing::BombEntry> four{{.name = "modrinth.index.json", .bytes = index}};
    std::vector<testing::BombEntry> world{{.name = "saves/World/level.dat", .bytes = "level"}};
    for (int i = 0; i < 4; ++i) {
        four.push_back({.name = fmt::format("overrides/config/zeros{}.bin", i), .zeros = k_gib});
        world.push_back({.name = fmt::format("saves/World/region/r.{}.0.mca", i), .zeros = k_gib});
    }
    testing::make_zip_bomb(root.path() / "four.mrpack", four);
    testing::make_zip_bomb(root.path() / "Bomb World.zip", world);
    testing::make_zip_bomb(root.path() / "one.mrpack",
                           {{.name = "modrinth.index.json", .bytes = index},
                            {.name = "overrides/resourcepacks/look.zip", .bytes = testing::incompressible_bytes(8 << 20)},
                            {.name = "overrides/config/zeros.bin", .zeros = k_gib}});
    auto const listed = launcher({"instance", "list"}).stdout_text;
    struct Case {
        std::vector<std::string> args;
        std::string refusal;
    };
    auto const four_text = "four.mrpack unpacks to 4.0 GiB from 4.1 MiB: not imported.\n";
    for (auto const& each : std::vector<Case>{
             {{"instance", "import", "four.mrpack", "--java"}, four_text},
             {{"instance", "import", "four.mrpack"}, four_text},
             {{"modpack", "import", "four.mrpack"}, four_text},
             {{"instance", "import", "one.mrpack", "--java"},
              "overrides/config/zeros.bin unpacks to 1.0 GiB from 1.0 MiB: not imported.\n"},
             {{"instance", "import", "Bomb World.zip"}, "Bomb World.zip unpacks to 4.0 GiB from 4.1 MiB: not imported.\n"},
         }) {
        SCOPED_TRACE(::testing::PrintToString(each.args));
        auto args = each.args;
        args[2] = (root.path() / args[2]).string();
        auto run = launcher(args);
        EXPECT_EQ(run.status.code, 1);
        EXPECT_EQ(run.stdout_text, "");
        EXPECT_TRUE(run.stderr_text.ends_with("error: " + each.refusal)) << run.stderr_text;
        EXPECT_EQ(launcher({"instance", "list"}).stdout_text, listed);
        std::error_code none_yet;  // a refusal that comes first may leave no data folder at all
        for (auto const& entry : fs::recursive_directory_iterator(root.varneth_home(), none_yet)) {
            EXPECT_FALSE(entry.is_regular_file() && entry.file_size() > (1u << 20)) << entry.path();
            auto name = entry.path().filename().string();
            EXPECT_FALSE(name.starts_with(".pack-import.") || name.starts_with(".instance-import.")) << entry.path();
        }
        EXPECT_FALSE(fs::exists(root.varneth_home() / "instances/bomb"));
        EXPECT_FALSE(fs::exists(root.varneth_home() / "instances/bomb-world"));
        EXPECT_FALSE(fs::exists(root.varneth_home() / "ports/four"));
    }
    // Judged before the network is asked: offline, a bomb is refused at once all the same.
    EXPECT_EQ(mojang.server.seen(), std::vector<std::string>{});

    // A pack whose files need more room than the disk has is refused naming the folder
    // the instance would go into, not the hidden one it is made in.
    struct statvfs disk {};
    ASSERT_EQ(::statvfs(root.path().c_str(), &disk), 0);
    auto files = nlohmann::json::array();
    for (std::uint64_t i = 0; i < static_cast<std::uint64_t>(disk.f_bavail) * disk.f_frsize / k_gib + 2; ++i) {
        files.push_back({{"path", fmt::format("resourcepacks/{}.zip", i)}, {"fileSize", k_gib}});
    }
    auto roomless = nlohmann::json::parse(index);
    roomless["files"] = files;
    testing::make_zip_bomb(root.path() / "roomless.mrpack", {{.name = "modrinth.index.json", .bytes = roomless.dump()}});
    auto run = launcher({"instance", "import", (root.path() / "roomless.mrpack").string()});
    EXPECT_EQ(run.status.code, 1);
    EXPECT_TRUE(run.stderr_text.starts_with("error: " + (root.varneth_home() / "instances").string() + " has "))
        << run.stderr_text;
    EXPECT_TRUE(run.stderr_text.ends_with(" MiB: make room first.\n")) << run.stderr_text;
    EXPECT_EQ(launcher({"instance", "list"}).stdout_text, listed);
}

TEST(InstanceImport, AGameBuildIsInstalledAndSelected) {
    TempRoot root;
    root.write(root.launcher_home() / "versions/v0.5.0/assets/game.txt", "game files");
    root.write(root.launcher_home() / "versions/v0.5.0/.installed", "");
    auto source = root.write(root.path() / "game.c",
                             "#include <stdio.h>\nint main(void) { puts(\"varneth-game-executable;\"); return 0; }\n");
    auto program = root.path() / "varneth-client";
    ASSERT_EQ(std::system(("cc -o '" + program.string() + "' '" + source.string() + "'").c_str()), 0);

    // Unsigned, it is refused until the user says they trust it, and nothing is installed.
    auto refused = launcher({"instance", "import", program.string()});
    EXPECT_EQ(refused.status.code, 1);
    EXPECT_NE(refused.stderr_text.find("If you trust it, pass --trust-unsigned."), std::string::npos)
        << refused.stderr_text;
    auto imported = launcher({"instance", "import", program.string(), "--trust-unsigned"});
    ASSERT_EQ(imported.status.code, 0) << imported.stderr_text;
    ASSERT_TRUE(imported.stdout_text.starts_with("Imported the build as imported-")) << imported.stdout_text;
    auto version = imported.stdout_text.substr(22, imported.stdout_text.find(',') - 22);
    EXPECT_EQ(imported.stdout_text, "Imported the build as " + version + ", and selected it.\n");
    EXPECT_TRUE(fs::exists(root.launcher_home() / "versions" / version / "assets/game.txt"));
    EXPECT_EQ(launcher({"--json", "instance", "import", program.string(), "--trust-unsigned"}).stdout_text,
              "{\n  \"version\": \"" + version + "\"\n}\n");
}

}  // namespace
}  // namespace varneth
